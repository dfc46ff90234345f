// The auto-scale key's action: an undo point, a fixed acquisition set-up, a probing
// pause at a sensitive range, the channels the measurement engine finds a signal on,
// and the hand-over of the search for the final scales to the sampling thread.
#include "hardware/Hardware.h"
#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int kSweepSingle = 1155;
constexpr int kSweepAuto = 1156;
constexpr int kTriggerEdge = 1103;
constexpr int kSlopeRising = 1116;
constexpr int kModeMain = 110;
constexpr int kModeRoll = 112;
constexpr int kFormatYT = 115;
constexpr int kPeakDetect = 2;
constexpr int kRecordLength = 1200;
constexpr int kLongRecordLength = 12000;
constexpr int kStartTimeBase = 18;   // 2 ms/div
constexpr int kProbeRange = 11;      // 10 mV/div
constexpr int kRollMinTimeBase = 22;
constexpr int kHoldoff = 6;
// These numbers are not the channel indexes used elsewhere here (0 and 1): the trigger source of
// channel index 0 is 1 and that of index 1 is 0, so an index must be mapped before it goes to
// SetEdgeTriggerSource.
constexpr int kSourceCh1 = 1, kSourceCh2 = 0, kSourceThird = 2;  // edge trigger sources
constexpr DWORD kFpgaStatus = 0x60;  // window C
constexpr WORD kTriggered = 0x400;
constexpr int kNoSignal = 3;
constexpr int kSlowSignalCount = 10000;

// Starts a stopped acquisition and clears its traces.
void StartIfStopped(CSettingArchive& s) {
  if (s.m_bRunning) return;
  s.SetRunStop(1);
  s.m_bDisplayCleared = 0;
  GetHardware().m_Overlay.ClearBuffers();
}

// Each write of a coupling or bandwidth field here is followed by SetHC595; keep the pair together
// when adding another.
void SetDcCoupling(CSettingArchive& s, CChannel& channel) {
  channel.m_nCoupling = 1;
  s.SetHC595(1, 0);
}

// Valid only after RunAutoScale has stored the two flags, which it does before it forces both
// channels on.
void RestoreShownChannels(CSettingArchive& s) {
  s.SetChannelShow(0, s.m_bCh1ShownBeforeAutoScale);
  s.SetChannelShow(1, s.m_bCh2ShownBeforeAutoScale);
}

}  // namespace

// Works in one pass on the GUI thread, whose other messages wait through the pauses: at least 800
// + 400 ms, and 200 ms more when the acquisition was stopped. DetectAutoScaleChannel then decides
// the end: 0, 1 or 2 turns the tracking on and leaves the busy word set; any other result shows a
// message, clears the busy word and puts the shown channels and acquire type back.
void CScopeView::RunAutoScale() {
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();

  // Set-up.
  m_bTrackPositionTried[0] = m_bTrackPositionTried[1] = 0;
  s.m_bAutoScaleCh1Pending = s.m_bAutoScaleCh2Pending = 0;
  CMenuManager& menu = GetMenuManager();
  menu.PressButton(menu.GetPage(MenuPage::Autoscale), 0);
  // Tracking stays off through set-up and probing, so an earlier run cannot go on changing scales
  // meanwhile; only a found signal turns it on again.
  s.SetAutoScaleTracking(0);
  s.m_bAutoScaleBusy = 1;
  s.m_nHoldoff = kHoldoff;
  if (!s.m_bRunning) {
    StartIfStopped(s);
    // A roll acquisition restarts no faster than index 22: index 18 is raised to 22, index 25
    // stays.
    if (s.m_nAcquisitionMode == kModeRoll && s.m_nTimeBaseIndex < kRollMinTimeBase) s.SetTimeBaseHw(kRollMinTimeBase);
    platform::Sleep(200);
  }
  // Must come before both channels are switched on for probing, or the user's choice of shown
  // channels would be lost.
  s.m_bCh1ShownBeforeAutoScale = s.m_Channel1.m_bShow;
  s.m_bCh2ShownBeforeAutoScale = s.m_Channel2.m_bShow;
  s.SetChannelShow(0, 1);
  s.SetChannelShow(1, 1);
  for (CChannel* channel : {&s.m_Channel1, &s.m_Channel2}) {
    if (channel->m_nBandwidth == 0) continue;
    channel->m_nBandwidth = 0;
    s.SetHC595(1, 0);
  }
  s.ClearNoticeTimes();
  // Kept before the sweep is forced to Auto below; the no-signal case reads it to put the sweep
  // back.
  s.m_nAutoScaleTriggerMode = static_cast<int16_t>(s.m_nTriggerMode);
  s.StorePrevSetting();

  s.SetMathMode(0);
  s.m_bMeasureOn = 0;
  s.m_bCursorReadout = 0;
  s.m_nTriggerType = kTriggerEdge;
  s.SetTriggerSetting(0);
  s.m_nAutoTrackStep = 0;
  s.m_nEdgeCoupling = 1;
  s.SetHC595(1, 0);
  s.SetEdgeSlope(kSlopeRising);
  s.SetAcquisitionMode(kModeMain);
  s.m_nHoldoff = kHoldoff;
  // Used twice: before probing, and again once a signal is found, so that the tracking starts from
  // centred traces and trigger levels.
  const auto centreChannels = [&] {
    s.SetTriggerLevelHw(0, 0);
    s.SetTriggerLevelHw(1, 0);
    s.SetChannelPosition(0, 0, 1);
    s.SetChannelPosition(1, 0, 1);
  };
  centreChannels();
  s.m_Channel1.m_bInvert = s.m_Channel2.m_bInvert = 0;
  s.SetEdgeSlope(kSlopeRising);

  s.m_bClearRequest = 1;
  s.m_nPersistence = 0;
  hw.m_Overlay.ClearDisplay();
  if (s.m_nTriggerMode != kSweepAuto) {
    s.SetTriggerMode(kSweepAuto);
    s.m_nSavedTriggerMode = kSweepAuto;
    if (!s.m_bRunning) s.SetRunStop(1);
    s.RefreshHardware();
  }
  if (!s.m_bVectors) {
    s.m_bVectors = 1;
    s.m_bRedrawRequest = 1;
    hw.m_Overlay.PanZoomStoppedTraces(2, hw.m_nStoppedPanSteps);
  }
  s.m_bSinc = 1;
  s.SetXYMode(kFormatYT);
  s.SetAcquisitionMode(kModeMain);
  s.m_nRecordLength = kRecordLength;
  s.m_nAcquireType = kPeakDetect;
  s.SetTimeReference(1);
  s.SetDelay(0);
  s.SetTimeBaseHw(kStartTimeBase);
  s.SetDelay(0);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
  s.SetEdgeTriggerSource(kSourceThird);
  s.SetEdgeSlope(kSlopeRising);
  s.SetTriggerLevelPosition(0);
  s.RefreshHardware();
  hw.NotifySettingChanged();

  // Probing: acquire with this set-up, then at the sensitive range.
  platform::Sleep(800);
  // Read before the range changes, so it tells whether the set-up with the third source triggered.
  // If it did, setTriggerSource below does nothing and that source is kept.
  const bool triggered = (hw.Daq().ReadWindowC(kFpgaStatus) & kTriggered) != 0;
  s.SetVoltDivisionHw(0, kProbeRange, 0);
  s.SetVoltDivisionHw(1, kProbeRange, 0);
  platform::Sleep(400);
  s.m_bAutoScaleBusy = 1;
  s.SetMeasureSource(s.m_Channel1.m_bShow ? 0 : s.m_Channel2.m_bShow ? 1 : 3);
  if (s.m_Channel1.m_bShow || s.m_Channel2.m_bShow) {
    s.SetCursorSource(s.m_Channel1.m_bShow ? 1 : 2, 0);
  } else {
    s.SetCursorSource(4, 0);
    s.m_nCursorMode = 0;
    s.m_bCursorReadout = 0;
  }

  platform::DebugPrintf("before GetActiveChanngel()\r\n");
  const int r = GetMeasurement().DetectAutoScaleChannel();
  const auto setTriggerSource = [&](int source) {
    if (!triggered) s.SetEdgeTriggerSource(source);
  };
  // Keeps channel `on` and drops the other. With on = 1: off is 0, channel 1 is hidden and gets
  // its previous range back, the cursor source becomes 2, the measure source 1, math 1183 and FFT
  // 1091, and the trigger source 0 unless the set-up had triggered.
  const auto singleChannel = [&](int on) {
    const int off = 1 - on;
    SetDcCoupling(s, on == 0 ? s.m_Channel1 : s.m_Channel2);
    s.SetChannelShow(off, 0);
    s.SetCursorSource(on + 1, 0);
    s.SetMeasureSource(on);
    s.m_nMathFunction = on == 0 ? 1182 : 1183;
    GetPopupManager().m_pMathSource->SelectSource(s.m_nMathFunction);
    s.m_nFFTSource = on == 0 ? 1090 : 1091;
    GetPopupManager().m_pFFTSource->SelectSource(s.m_nFFTSource);
    setTriggerSource(on == 0 ? kSourceCh1 : kSourceCh2);
    s.SetVoltDivisionHw(off, off == 0 ? s.m_nPrevCh1VoltDivIndex : s.m_nPrevCh2VoltDivIndex, 0);
    (off == 0 ? s.m_bAutoScaleCh1Pending : s.m_bAutoScaleCh2Pending) = 1;
    s.m_nAutoScaleState = static_cast<int16_t>(on);
  };
  switch (r) {
    case 0:
    case 1:
      singleChannel(r);
      break;
    // Signals on both channels: both stay shown at the probing range, and the trigger goes to
    // channel 2 unless the set-up had triggered.
    case 2:
      SetDcCoupling(s, s.m_Channel1);
      SetDcCoupling(s, s.m_Channel2);
      setTriggerSource(kSourceCh2);
      s.m_nAutoScaleState = 2;
      break;
    case kNoSignal: {
      RestoreShownChannels(s);
      s.m_bAutoScaleBusy = 0;
      s.SetVoltDivisionHw(0, s.m_nPrevCh1VoltDivIndex, 0);
      s.SetVoltDivisionHw(1, s.m_nPrevCh2VoltDivIndex, 0);
      s.SetTimeBaseHw(s.m_nPrevTimeBaseIndex);
      setTriggerSource(s.m_nPrevEdgeTriggerSource);
      // A Single sweep comes back as Auto; any other sweep comes back unchanged.
      const int sweep = s.m_nAutoScaleTriggerMode == kSweepSingle ? kSweepAuto : s.m_nAutoScaleTriggerMode;
      s.SetTriggerMode(sweep);
      s.m_nSavedTriggerMode = sweep;
      s.m_nAutoScaleState = kNoSignal;
      break;
    }
    default:
      break;
  }
  platform::DebugPrintf("after GetActiveChanngel() = %d\r\n", r);

  if (r >= 0 && r < kNoSignal) {
    if (!s.m_bRunning) {
      StartIfStopped(s);
      s.SetTriggerMode(kSweepAuto);
      s.m_nSavedTriggerMode = kSweepAuto;
    }
    if (s.m_nAcquisitionMode != kModeMain) {
      // The roll time base is remembered before the pre-roll one replaces it; the reverse order
      // would store the wrong index.
      if (s.m_nAcquisitionMode == kModeRoll) {
        s.m_nRollModeTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
        s.SetTimeBaseHw(s.m_nPreRollTimeBaseIndex);
      }
      s.SetXYMode(kFormatYT);
      s.m_bClearRequest = 1;
      s.SetAcquisitionMode(kModeMain);
    }
    s.SetSelectedXCursor(4);
    s.SetSelectedYCursor(4);
    centreChannels();
    s.SetDelay(0);
    s.SetAutoScaleTracking(1);
    s.RefreshHardware();
    // Joins two 16-bit halves, widened first so the shift keeps its bits: high 0 and low 5000 give
    // 5000, which is below the limit and sets step 1; high 1 gives at least 65536, which leaves
    // the step at 0.
    const uint32_t count = uint32_t{hw.m_wCounterHigh} << 16 | hw.m_wCounterLow;
    if (count < kSlowSignalCount) {
      s.m_nAutoTrackStep = 1;
      s.m_nEdgeCoupling = 1;
      s.SetHC595(1, 0);
    }
  } else {
    s.m_nRecordLength = kRecordLength;
    s.m_nAcquireType = 0;
    ShowMessage(3010, 3201);
    s.m_bAutoScaleBusy = 0;
    s.SetAutoScaleTracking(0);
    RestoreShownChannels(s);
    const int previous = s.m_nPrevAcquireType;
    const bool longRecord = previous == 3;
    // Only type 3 gets the long record: previous 3 gives 12000 points and type 3, previous 2 gives
    // 1200 and type 2, previous 1 gives 1200 and type 0.
    s.m_nRecordLength = longRecord ? kLongRecordLength : kRecordLength;
    s.m_nAcquireType = static_cast<int16_t>(previous == 1 ? 0 : previous);
  }
  hw.NotifySettingChanged();
}
