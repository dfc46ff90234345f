// The self-calibration engine: the mode dispatch, the zero, offset, gain and DC-gain
// modes, the fine-time check, the 2 GS/s interleave calibration and the hardware
// object's calibration entry points.
#include "hardware/SelfCalibration.h"

#include <algorithm>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

// Histogram of the fine-time check: element n counts how often CheckCalibrationResult received the
// value n. The evaluation leaves the counts in place; ClearCheckBuffer zeroes them.
uint16_t g_wCalCheckBuffer[kCalCheckBufferSize];

namespace {

constexpr int kHorizontalMain = 110;
constexpr WORD kAdcBusy = 0x200;
// With Sleep(1) after each busy poll, this bounds the wait in Calibrate2GS at about 10 seconds or
// a little more.
constexpr int kAdcBusyPolls = 10000;
constexpr const char* kReadOnlyFiles[] = {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt",
                                          "\\NAND Flash\\CalDual.txt"};

CSettingArchive& Settings() { return GetSettingArchive(); }

CChannel& Record(int channel) { return channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2; }

// The zero word the settings record reports for a channel, interleave set and range.
uint16_t ChannelZeroValue(const CChannel& record, int interleaved, int range) {
  // Makes the same choice by m_nBandwidth as CalibrateZero does when it stores the word, so the
  // completion message reads the matching table.
  return record.m_nBandwidth == 1 ? record.GetZeroOffset10k(range, interleaved)
                                  : record.GetZeroOffset(range, interleaved);
}

}  // namespace

namespace self_calibration {

void RestoreMenu() {
  CSettingArchive& s = Settings();
  // Goes back only while menu 48 is still the current one; if another menu has been opened
  // meanwhile, it stays.
  if (s.m_nMenuCurrent == 48) s.m_nMenuCurrent = s.m_nMenuPrevious;
}

void ShowCalibrationMessage(const std::string& text) {
  GetScopeView().ShowMessageInMode(1, text, "Calibration Message");
}

void Save() { Settings().SaveEnv(kSettingsFilePath); }

void CentreChannel(int channel) { Settings().SetChannelPosition(channel, 0, 1); }

}  // namespace self_calibration

using namespace self_calibration;

// ===== The engine

CSelfCalibration::CSelfCalibration() { std::fill(std::begin(m_CoarseHistory), std::end(m_CoarseHistory), CoarseEntry{0.0, 0}); }

int CSelfCalibration::Range() const { return Record(m_Channel).m_nVoltIndex; }

void CSelfCalibration::Message(const std::string& text) const { ShowCalibrationMessage(text); }

// Files the result under the channel's present interleave state, so the two states keep separate
// marks. The pairs used here are 0/0 for zero, 1/1 coarse and 1/0 fine gain, 2/0 offset top, 2/1
// offset bottom and 5/2 DC gain.
void CSelfCalibration::Mark(int kind, int subKind, int passed) const {
  CSettingArchive& s = Settings();
  s.SetCalComp(kind, s.IsInterleavingMode(m_Channel) ? 1 : 0, m_Channel, subKind, passed);
}

void CSelfCalibration::SetCalMode(int mode) {
  m_nCalMode = mode;
  CSettingArchive& s = Settings();
  s.SetChannelPosition(m_Channel, 0, 0);
  // Every mode moves the channel position to 0, but only coarse gain needs more: coupling 1 and
  // the active gain code of the present range sent to the hardware as the starting point.
  if (mode != CAL_MODE_COARSE_GAIN) return;
  CChannel& record = Record(m_Channel);
  record.m_nCoupling = 1;
  s.SetHC595(1, 0);
  s.SetChannelGainHw(m_Channel, record.GetActiveGainCode(record.m_nVoltIndex));
}

// Advances the channel's calibration by one acquired record. The zero, offset and gain steps
// return 1 while they need a later record, keeping or advancing the mode so that the next call
// continues, and 0 once they have stored their result and gone idle. Hiding the channel cancels
// whatever mode is set.
int CSelfCalibration::Calibrating(const uint8_t* raw) {
  if (Record(m_Channel).m_bShow == 0) {
    m_nCalMode = CAL_MODE_IDLE;
    return 0;
  }
  const int mode = m_nCalMode;
  switch (mode) {
    case CAL_MODE_IDLE:
      m_nCoarseRepeat = 0;
      return 0;
    case CAL_MODE_ZERO: return CalibrateZero(raw);
    case CAL_MODE_OFFSET_TOP: return CalibrateOffsetTop(raw);
    case CAL_MODE_OFFSET_BOTTOM: return CalibrateOffsetBottom(raw);
    case CAL_MODE_COARSE_GAIN: return CalibrateCoarseGain(raw);
    case CAL_MODE_FINE_GAIN: return CalibrateFineGain(raw);
    case CAL_MODE_EXT_TRIG: return CalibrateExternalTrigger();
    case CAL_MODE_DC_GAIN: return CalibrateDcGain(raw);
    case CAL_MODE_DRDA_FAST:
    case CAL_MODE_DRDA_SLOW: return CalibrateDrda();
    default:
      // Matched as a range, so the trigger comparator modes must stay contiguous in the
      // enumeration, with no unrelated mode placed between the two ends.
      if (mode >= CAL_MODE_CH1_TRIG_ZERO_RISE && mode <= CAL_MODE_CH2_TRIG_NEG_FALL) {
        return CalibrateTriggerComparator(raw);
      }
      platform::LogException("SelfCalibration", 1244, "CSelfCalibration::Calibrating");
      return 1;
  }
}

// ===== Zero and offset

int CSelfCalibration::CalibrateZero(const uint8_t* raw) {
  CSettingArchive& s = Settings();
  const bool fullRun = s.m_bSelfCalRunning != 0;
  // CalOffset stands first so that it runs on every record, even while a full run is still holding
  // back acceptance. In a full run a good result counts only from pass count 6 on; a standalone
  // calibration takes the first one.
  if (!CalOffset(m_Channel, raw, s.m_nRecordLength, 128.0, m_nZeroResult) ||
      (fullRun && GetScopeView().m_nSelfCalPassCount <= 5)) {
    Mark(0, 0, 0);
    return 1;
  }
  CChannel& record = Record(m_Channel);
  const int range = Range();
  if (record.m_nBandwidth == 1) {
    record.SetActiveZeroOffset10k(range, static_cast<uint16_t>(m_nZeroResult));
  } else {
    record.SetActiveZeroOffset(range, static_cast<uint16_t>(m_nZeroResult));
  }
  if (!fullRun) CentreChannel(m_Channel);
  // Cleared once stored, which is why the message below takes the value from the record and not
  // from this member.
  m_nZeroResult = 0;
  m_nCalMode = CAL_MODE_IDLE;
  const int interleaved = s.IsInterleavingMode(m_Channel) ? 1 : 0;
  if (!fullRun) {
    platform::Sleep(50);
    RestoreMenu();
    char text[160];
    std::snprintf(text, sizeof text, "\nChannel%d Zero Calibration Complete\n\n\nZero Value : 0x%X\n\n GetZeroValue : 0x%X\n",
                  m_Channel + 1, static_cast<unsigned>(record.m_wCurOffset),
                  static_cast<unsigned>(ChannelZeroValue(record, interleaved, range)));
    Message(text);
    s.SetMathMode(s.m_nSavedMathMode);
  }
  Mark(0, 0, 1);
  Save();
  s.m_bCalibrationChanged = 1;
  platform::DebugPrintf(">>>>>SetZeroValue : %d Int %d \r\n", static_cast<int>(record.m_wCurOffset), interleaved);
  return 0;
}

int CSelfCalibration::CalibrateOffsetTop(const uint8_t* raw) {
  // The targets lie evenly about the zero target of 128: 128 + 96 = 224 here and 128 - 96 = 32 for
  // the bottom. The result waits in its member until the bottom is found too, and success still
  // returns 1 because that stage needs further records.
  if (!CalOffset(m_Channel, raw, Settings().m_nRecordLength, 224.0, m_nOffsetTopResult)) {
    Mark(2, 0, 0);
    return 1;
  }
  Mark(2, 0, 1);
  m_nCalMode = CAL_MODE_OFFSET_BOTTOM;
  return 1;
}

int CSelfCalibration::CalibrateOffsetBottom(const uint8_t* raw) {
  CSettingArchive& s = Settings();
  if (!CalOffset(m_Channel, raw, s.m_nRecordLength, 32.0, m_nOffsetBottomResult)) {
    Mark(2, 1, 0);
    return 1;
  }
  CChannel& record = Record(m_Channel);
  const int range = Range();
  // Top and bottom are stored together, so a run that stops between the two stages leaves the
  // range's old pair untouched.
  record.SetOffsetTop(range, static_cast<uint16_t>(m_nOffsetTopResult));
  record.SetOffsetBottom(range, static_cast<uint16_t>(m_nOffsetBottomResult));
  if (s.m_bSelfCalRunning == 0) {
    CentreChannel(m_Channel);
    platform::Sleep(50);
    RestoreMenu();
    std::string text;
    GetMenuManager().LoadStringFormat(text, range == 0 ? 3316 : 3317, m_Channel + 1, m_nOffsetTopResult,
                                      m_nOffsetBottomResult);
    Message(text);
    s.SetMathMode(s.m_nSavedMathMode);
  }
  // Applies the hidden state again to a channel whose m_bShow is 0; a shown channel is not
  // touched.
  for (int channel = 0; channel < 2; ++channel) {
    if (Record(channel).m_bShow == 0) s.SetChannelShow(channel, 0);
  }
  m_nOffsetTopResult = 0;
  m_nOffsetBottomResult = 0;
  m_nCalMode = CAL_MODE_IDLE;
  Mark(2, 1, 1);
  s.m_bCalibrationChanged = 1;
  Save();
  return 0;
}

// ===== Gain

int CSelfCalibration::CalibrateCoarseGain(const uint8_t* raw) {
  if (!CalCoarseGain(raw)) {
    Mark(1, 1, 0);
    return 1;
  }
  CChannel& record = Record(m_Channel);
  // Stores the code found by the coarse stage before the fine stage starts. The return value stays
  // 1 because fine gain continues on the next record.
  record.SetGainCode(Range(), record.GetActiveGainCode(Range()));
  Mark(1, 1, 1);
  m_nCalMode = CAL_MODE_FINE_GAIN;
  return 1;
}

int CSelfCalibration::CalibrateFineGain(const uint8_t* raw) {
  if (!CalFineGain(raw)) {
    Mark(1, 0, 0);
    return 1;
  }
  CSettingArchive& s = Settings();
  CChannel& record = Record(m_Channel);
  const int range = Range();
  // Both values are read before the recentring and the pause, so the message and the current-value
  // fields below carry the same pair.
  const uint8_t code = record.GetActiveGainCode(range);
  const uint8_t fine = record.GetActiveFineGain(range);
  record.SetActiveFineGain(range, fine);
  CentreChannel(m_Channel);
  platform::Sleep(200);
  RestoreMenu();
  std::string text;
  Message(GetMenuManager().LoadStringFormat(text, 3301, m_Channel + 1, code, fine));
  s.SetMathMode(s.m_nSavedMathMode);
  record.m_byCurGainCode = code;
  record.m_byCurFineGain = fine;
  s.m_nEdgeCoupling = 1;
  s.SetHC595(1, 0);
  m_nCalMode = CAL_MODE_IDLE;
  Mark(1, 0, 1);
  Save();
  s.m_bCalibrationChanged = 1;
  return 0;
}

int CSelfCalibration::CalibrateDcGain(const uint8_t* raw) {
  if (!CalDcGain(raw)) {
    Mark(5, 2, 0);
    return 1;
  }
  CSettingArchive& s = Settings();
  CChannel& record = Record(m_Channel);
  const uint8_t fine = record.GetActiveFineGain(Range());
  // This mode ends in a fine gain value only: it goes to the hardware and into the range's entry,
  // while the coarse gain code is not written here.
  s.SetChannelGainFineHw(m_Channel, fine);
  record.SetActiveFineGain(Range(), fine);
  CentreChannel(m_Channel);
  platform::Sleep(50);
  RestoreMenu();
  char text[160];
  std::snprintf(text, sizeof text, "\nChannel%d Gain Calibration Complete\n\n\nDC Gain --> Fine Gain Value : 0x%X\n\n DCGainAVG = %f",
                m_Channel + 1, static_cast<unsigned>(fine), m_dDcGainResult);
  Message(text);
  s.SetMathMode(s.m_nSavedMathMode);
  m_nCalMode = CAL_MODE_IDLE;
  Mark(5, 2, 1);
  Save();
  s.m_bCalibrationChanged = 1;
  return 0;
}

// ===== Fine-time check

void CSelfCalibration::ClearCheckBuffer() { std::fill(std::begin(g_wCalCheckBuffer), std::end(g_wCalCheckBuffer), 0); }

// Takes one fine-time value per call and evaluates before counting. Starting from zero, 2501
// counted values bring the word past 2500, and the following call evaluates the histogram, resets
// the word and then counts its own value as the first of the next series.
void CSelfCalibration::CheckCalibrationResult(int count) {
  CSettingArchive& s = Settings();
  CMenuManager& menu = GetMenuManager();
  if (s.m_bSelfCalPending) {
    s.m_bSelfCalPending = 0;
    menu.RedrawSoftKeyBar();
  }
  if (s.m_nTdcCalWord > 2500) {
    // An edge needs two neighbouring occupied bins, so a lone stray count does not widen the span.
    // With counts in bins 7, 40 to 91 and 95, first becomes 40 and last 91.
    const auto occupied = [](int i) { return g_wCalCheckBuffer[i] != 0; };
    int first = -1, last = -1;
    for (int i = 0; i <= kCalCheckBufferSize - 2 && first < 0; ++i) {
      if (occupied(i) && occupied(i + 1)) first = i;
    }
    for (int i = kCalCheckBufferSize - 1; i >= 2 && last < 0; --i) {
      if (occupied(i) && occupied(i - 1)) last = i;
    }
    // A span starting in bin 0 is refused just like one not found (-1). The stored limits and tag
    // then keep their earlier values, while the completion steps below run either way.
    if (first > 0 && last > 0 && first < last) {
      s.m_nCalMax = last;
      s.m_nCalMin = first;
      s.m_nCalCheckWord = static_cast<int16_t>(GetHardware().m_byCalCheckTag.load());
      s.m_bCalCheckStored = 1;
    }
    platform::DebugPrintf("diff: %d // max : %d // min : %d \r\n", s.GetCalMax() - s.GetCalMin(), s.GetCalMax(),
                          s.GetCalMin());
    s.m_nTdcCalWord = 0;
    s.m_bTdcCalDone = 0;
    CScopeView& view = GetScopeView();
    view.KillTimer(4);
    menu.PressButton(menu.m_pSelfCalEndKey, 0);
    view.ShowCalibrationComplete();
    s.m_bCalibrationChanged = 1;
    s.m_bCheckResultChanged = 1;
    for (auto& buffer : GetHardware().m_pSampleBuf) {
      if (buffer) std::fill_n(buffer.get(), CHardware::kSampleBufBytes, 0);
    }
    s.m_bSelfCalPending = 1;
    for (auto& enable : menu.m_nSelfCalKeyEnable) enable = 1;
    menu.RedrawSoftKeyBar();
    // Once read-only, these files refuse writing until the attribute is cleared again.
    for (const char* path : kReadOnlyFiles) platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_READONLY);
    s.m_bSelfCalRunning = 0;
    s.SetTriggerLevelHw(0, s.m_Channel1.m_nTriggerLevel);
    s.SetTriggerLevelHw(1, s.m_Channel2.m_nTriggerLevel);
  }
  // Values beyond the histogram are dropped and do not advance the word, so they also delay the
  // evaluation.
  if (count < kCalCheckBufferSize) {
    ++g_wCalCheckBuffer[count];
    ++s.m_nTdcCalWord;
  }
}

// ===== 2 GS/s interleave calibration

void CSelfCalibration::Calibrate2GS() {
  ++m_nCalibrate2GSRuns;
  CHardware& hw = GetHardware();
  // A conversion is started only when the busy bit is clear. If it is already set, no start word
  // is written, but the wait below still runs.
  if (hw.Daq().ReadWindowC(0x60) & kAdcBusy) {
    platform::DebugWrite(">>>> FAIL > 2GS/S TRY AGAIN !! \r\n");
  } else {
    hw.Spi().WriteAdcRegister(0, hw.m_bNewAdc ? 15548 : 31932, 1);
  }
  // Ends when the busy bit clears or the polls run out. In both cases the normal ADC mode word is
  // written back afterwards, which must not happen before this wait.
  for (int poll = 0; poll < kAdcBusyPolls && (hw.Daq().ReadWindowC(0x60) & kAdcBusy); ++poll) platform::Sleep(1);
  hw.Spi().WriteAdcRegister(0, hw.GetAdcModeWord(), 1);
  RestoreMenu();
}

// ===== Entry points of the hardware object

void CHardware::EnableSelfCalibration(BOOL enable) {
  // Assigns the mode directly on both engines, without the channel position move that SetCalMode
  // makes.
  for (CSelfCalibration& engine : m_SelfCal) engine.m_nCalMode = enable ? CAL_MODE_ZERO : CAL_MODE_IDLE;
}

void CHardware::SetChannelCalMode(int mode, BOOL channel1, BOOL channel2) {
  // A channel whose flag is FALSE keeps its mode and position, so the two engines can be in
  // different modes.
  if (channel1) m_SelfCal[0].SetCalMode(mode);
  if (channel2) m_SelfCal[1].SetCalMode(mode);
}

void CHardware::StartCal() {
  platform::DebugWrite(">>>>>>> Start Cal\r\n");
  Settings().SetAcquisitionMode(kHorizontalMain);
  NotifySettingChanged();
}

void CHardware::EndCal() {
  platform::DebugWrite(">>>>>>> End Cal\r\n");
  CSettingArchive& s = Settings();
  // Sets fixed values rather than those in force before StartCal. The zero and offset steps pass
  // this record length to CalOffset, so changing it also changes how much of a record they cover.
  s.m_nRecordLength = 1200;
  s.m_nAcquireType = 1;
  NotifySettingChanged();
}
