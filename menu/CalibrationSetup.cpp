/*
 * Brings the settings archive and the hardware object into the state a calibration run starts
 * from, keeping no state of its own. Small helpers set one aspect, such as coupling or sweep, and
 * larger set-ups chain them. Coupling words are written before the relays are latched. Channels
 * must be shown before ModeOnShownChannels, which reads their show flags at the time of the call.
 * Self-calibration is split into preparing the inputs, starting the passes and showing progress.
 */
#include "menu/CalibrationSetup.h"

#include <algorithm>
#include <iterator>

#include "hardware/Hardware.h"
#include "hardware/SelfCalibration.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace cal_setup {

namespace {

CSettingArchive& Settings() { return GetSettingArchive(); }

constexpr int kModeMain = 110;
constexpr int kXYOn = 116, kXYOff = 115;
constexpr int kPowerChannels12 = 1500;
constexpr UINT kProgressMs = 500;

}  // namespace

// Returns a reference to the record itself, so a write through it changes the settings directly.
CChannel& Record(int channel) { return *Settings().ChannelRecord(channel); }
int Range(int channel) { return Record(channel).m_nVoltIndex; }
bool AnyShown() { return Record(0).m_bShow || Record(1).m_bShow; }
// The source words run opposite to the channel index: channel 0 gives 1 and channel 1 gives 0.
int EdgeSourceOf(int channel) { return channel == 0 ? kSourceCh1 : kSourceCh2; }

void WakeUp() { GetHardware().NotifySettingChanged(); }
void StatusBar() { GetScopeView().UpdateStatusBar(); }
void Relays(Latch latch) { Settings().SetHC595(latch == Latch::OnChange ? 1 : 0, 0); }

void SetTimeBase(int index) {
  Settings().m_nTimeBaseIndex = index;
  Settings().SetTimeBaseHw(index);
}

void SweepAuto() {
  Settings().SetTriggerMode(kSweepAuto);
  Settings().m_nSavedTriggerMode = kSweepAuto;
}

// The wanted channel is shown before the other is hidden, so the set-up never passes through a
// state with both hidden. The index 1 - channel is the other one only for 0 and 1.
void ShowOnly(int channel) {
  Settings().SetChannelShow(channel, 1);
  Settings().SetChannelShow(1 - channel, 0);
}

void DcCoupling(int channel, Latch latch) {
  Record(channel).m_nCoupling = 1;
  Relays(latch);
}

void EdgeCoupling(int coupling, Latch latch) {
  Settings().m_nEdgeCoupling = coupling;
  Relays(latch);
}

void TriggerOn(int channel) {
  Settings().SetEdgeTriggerSource(EdgeSourceOf(channel));
  Settings().SetTriggerLevelHw(channel, 0);
}

void ModeOnShownChannels(int mode) { GetHardware().SetChannelCalMode(mode, Record(0).m_bShow, Record(1).m_bShow); }

// The two comparisons become the per-channel flags: channel 1 passes false, true.
void ModeOnChannel(int channel, int mode) { GetHardware().SetChannelCalMode(mode, channel == 0, channel == 1); }

// The range index is clamped before each lookup, so the working words come from a valid range.
void CopyGainWorkingWords(int channel) {
  CChannel& record = Record(channel);
  record.m_byCurGainCode = record.GetActiveGainCode(ClampRange(record.m_nVoltIndex));
  record.m_byCurFineGain = record.GetActiveFineGain(ClampRange(record.m_nVoltIndex));
}

void StartDcGain(int channel, bool interleaved) {
  Settings().m_bDcGainCalNonInterleaved = interleaved ? 0 : 1;
  // This path returns early and leaves the fine-gain working copies untouched.
  if (interleaved) {
    CChannel& record = Record(channel);
    record.m_byCurPotA = record.GetPotA(ClampRange(record.m_nVoltIndex));
    ModeOnShownChannels(20);
    return;
  }
  // Both channels are refreshed although the mode is then set on one only.
  for (int c = 0; c < 2; ++c) Record(c).m_byCurFineGain = Record(c).GetActiveFineGain(ClampRange(Range(c)));
  ModeOnChannel(channel, 20);
}

void ClearTimeCheck() {
  CHardware& hw = GetHardware();
  Settings().m_nTdcCalWord = 0;
  CSelfCalibration::ClearCheckBuffer();
  // The calibration buffer may not be allocated, so it is cleared only when present.
  if (hw.m_Overlay.m_pTdcCalData) std::fill_n(hw.m_Overlay.m_pTdcCalData.get(), CScopeGraph::kAverageSize, uint8_t{0});
}

void ClearInterleaveEngine() {
  CSelfCalibration& check = GetHardware().m_SelfCalCheck;
  check.m_nCalMode = 0;
  check.m_nZeroResult = check.m_nOffsetTopResult = check.m_nOffsetBottomResult = 0;
  check.m_nCoarseRepeat = check.m_nFineRetry = 0;
}

void ShowForHorizontalCalibration(bool interleaved) {
  CSettingArchive& s = Settings();
  if (interleaved) {
    ShowOnly(0);
  } else {
    s.SetChannelShow(0, 1);
    s.SetChannelShow(1, 1);
  }
  s.SetVoltDivisionHw(0, 7, 0);
}

void RisingEdgeOnChannel1(Latch latch) {
  CSettingArchive& s = Settings();
  s.SetTriggerSetting(0);
  s.m_nTriggerType = kTypeEdge;
  s.SetEdgeTriggerSource(kSourceCh1);
  EdgeCoupling(1, latch);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelHw(0, 0);
  s.SetTriggerLevelHw(1, 0);
}

void ResetHorizontalSearch() {
  Settings().m_nHorizCalDirection = 1;
  Settings().m_nHorizCalRetries = 0;
  GetHardware().m_bHorizCalAccepted = 0;
}

void PrepareExternalTrigger(Latch latch) {
  CSettingArchive& s = Settings();
  SetTimeBase(15);
  s.SetEdgeTriggerSource(kSourceExternal);
  EdgeCoupling(1, latch);
  SweepAuto();
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelPosition(0);
  // All four search words are overwritten, so nothing from an earlier search carries over.
  static constexpr uint16_t kStart[4] = {kExtTriggerStartWord, 18300, 0, 0};
  std::copy(std::begin(kStart), std::end(kStart), s.m_nExtTrigCal);
  s.m_nExtTriggerCalWord = 0;
}

void StartExternalTriggerSearch() {
  // Blocks the calling thread for 100 ms before the search mode is set.
  platform::Sleep(100);
  for (int i = 0; i < 2; ++i) platform::DebugWrite(" >>>>>>>>>>>>>>CalStart>>>>>>>>>>>>>>>>>>>>>>>> \r\n");
  WakeUp();
  StatusBar();
  ModeOnShownChannels(18);
}

void SetProbes(int factor, int voltProbe, int sensitivity) {
  CSettingArchive& s = Settings();
  s.SetChannelProbeValue(0, factor);
  s.SetChannelProbeValue(1, factor);
  // Only the probe word matching the selected power input is written; the other keeps its value.
  if (s.m_nPowerVoltAmp == kPowerChannels12) {
    s.m_nPowerVoltProbe = static_cast<int16_t>(voltProbe);
  } else {
    s.m_nPowerSensitivity = static_cast<int16_t>(sensitivity);
  }
}

void SetCalFileAttributes(DWORD attributes) {
  for (const CalFile& file : kCalFiles) {
    platform::SetFileAttributes(file.current, attributes);
    platform::SetFileAttributes(file.backup, attributes);
  }
}

void SetCalTableAttributes(DWORD attributes) {
  for (const CalFile& file : kCalFiles) platform::SetFileAttributes(file.current, attributes);
}

void PrepareSelfCalibrationInputs(Latch latch) {
  CSettingArchive& s = Settings();
  s.m_nPersistence = 1;
  s.m_bClearRequest = 1;
  // Saved before SetMathMode(0), as the mode in use could not be read back afterwards.
  s.m_nSavedMathMode = s.m_nMathMode;
  s.SetMathMode(0);
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
  s.SetAutoScaleTracking(0);
  // X-Y is left only when it is on; the main acquisition mode is set again below in either case.
  if (s.m_nXYMode == kXYOn) {
    s.SetXYMode(kXYOff);
    s.SetAcquisitionMode(kModeMain);
  }
  GetPopupManager().Close();
  s.SetAcquisitionMode(kModeMain);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelShow(channel, 1);
  for (int channel = 0; channel < 2; ++channel) DcCoupling(channel, latch);
}

// The pass count and range flag are reset before StartCal. The time base index stays as it is and
// only its hardware words are written again, then the sampling thread is notified.
void StartSelfCalibrationPasses() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  CScopeView& view = GetScopeView();
  view.m_nSelfCalPassCount = 0;
  view.m_bSelfCalRangeDue = 1;
  hw.StartCal();
  s.SetTimeBaseHw(s.m_nTimeBaseIndex);
  hw.NotifySettingChanged();
  s.m_bSelfCalRunning = 1;
  CMenuManager& menu = GetMenuManager();
  menu.m_nSelfCalKeyEnable[0] = 0;
  menu.m_nSelfCalKeyEnable[1] = 0;
}

void ShowSelfCalibrationProgress() {
  CScopeView& view = GetScopeView();
  Settings().m_nSamplingCounter = 0;
  view.UpdateStatusBar();
  view.DrawProgressFrame();
  // Started after the frame is drawn, so the first tick, 500 ms later, finds it on screen.
  view.SetTimer(TIMER_PROGRESS, kProgressMs);
}

}  // namespace cal_setup
