// The trigger-path modes of the self-calibration: the comparator words of both
// channels, the external-trigger level span and the ADC's DRDA settings.
#include <cmath>
#include <string>

#include "hardware/Hardware.h"
#include "hardware/SelfCalibration.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace self_calibration;

namespace {

constexpr int kSlopeFalling = 1117;
// Only the falling zero search starts from this fixed word; the falling positive and negative
// searches start from the channel's falling zero word.
constexpr WORD kFallZeroStart = 0x8800;

CSettingArchive& Settings() { return GetSettingArchive(); }

// The six comparator words of a channel, by element: rising zero, positive, negative,
// then falling zero, positive, negative.
struct TriggerWordAccess {
  WORD (CSettingArchive::*get)() const;
  void (CSettingArchive::*set)(WORD);
};
// The order follows the mode numbers, since the column is (mode - 6) % 6; moving an entry would
// make a mode adjust another word. Column 3, the falling zero, is read through a getter whose name
// does not follow the pattern of the others.
constexpr TriggerWordAccess kTriggerWords[2][6] = {
    {{&CSettingArchive::GetCh1TrigZeroRise, &CSettingArchive::SetCh1TrigZeroRise},
     {&CSettingArchive::GetCh1TrigPosRise, &CSettingArchive::SetCh1TrigPosRise},
     {&CSettingArchive::GetCh1TrigNegRise, &CSettingArchive::SetCh1TrigNegRise},
     {&CSettingArchive::GetTriggerCalCh1, &CSettingArchive::SetCh1TrigZeroFall},
     {&CSettingArchive::GetCh1TrigPosFall, &CSettingArchive::SetCh1TrigPosFall},
     {&CSettingArchive::GetCh1TrigNegFall, &CSettingArchive::SetCh1TrigNegFall}},
    {{&CSettingArchive::GetCh2TrigZeroRise, &CSettingArchive::SetCh2TrigZeroRise},
     {&CSettingArchive::GetCh2TrigPosRise, &CSettingArchive::SetCh2TrigPosRise},
     {&CSettingArchive::GetCh2TrigNegRise, &CSettingArchive::SetCh2TrigNegRise},
     {&CSettingArchive::GetTriggerCalCh2, &CSettingArchive::SetCh2TrigZeroFall},
     {&CSettingArchive::GetCh2TrigPosFall, &CSettingArchive::SetCh2TrigPosFall},
     {&CSettingArchive::GetCh2TrigNegFall, &CSettingArchive::SetCh2TrigNegFall}},
};

// Neither index is checked; the callers derive both from a mode between 6 and 17.
WORD Word(int channel, int element) {
  const TriggerWordAccess access = kTriggerWords[channel][element];
  return (Settings().*access.get)();
}
void SetWord(int channel, int element, WORD word) {
  const TriggerWordAccess access = kTriggerWords[channel][element];
  (Settings().*access.set)(word);
}

// Per level (zero, positive, negative): the target mean, the word's step, the kind of
// its completion word and the texts of its end.
struct TriggerLevel {
  float target;
  // The step is subtracted from the word when the mean is below the target and added when it is
  // above.
  int step;
  int kind;
  UINT messageId;
  // Indexed by channel; each text takes the rising word, the falling word and their average, in
  // that order.
  const char* logLines[2];
};
// Indexed by element % 3, so both edges of a level share an entry. The positive and negative
// targets lie 96 codes below and above the zero target of 128.
constexpr TriggerLevel kLevels[3] = {
    {128.0f, 2, 6, 3321,
     {"ch1_zero_rise after: %x | ch1_zero_fall:%x | ch1_zero_avg :%x \r\n",
      "ch2_zero_rise after: %x | ch2_zero_fall:%x | ch2_zero_avg :%x \r\n"}},
    {32.0f, 5, 7, 3320,
     {"ch1_Positive_rise : %x | ch1_Positive_fall:%x | ch1_Positive_avg :%x \r\n",
      "ch2_Positive_rise : %x | ch2_Positive_fall:%x | ch2_Positive_avg :%x \r\n"}},
    {224.0f, 5, 8, 3319,
     {"ch1_negative_rise : %x | ch1_negative_fall:%x | ch1_negative_avg :%x \r\n",
      "ch2_negative_rise : %x | ch2_negative_fall:%x | ch2_negative_avg :%x \r\n"}},
};

// The falling-edge zero word, which is also the word the DAC returns to.
WORD FallZero(int channel) { return Word(channel, 3); }

std::string FormatText(int id, unsigned a, unsigned b, unsigned c) {
  std::string text;
  return GetMenuManager().LoadStringFormat(text, id, a, b, c);
}

}  // namespace

// ===== Trigger comparators (modes 6-17)

int CSelfCalibration::CalibrateTriggerComparator(const uint8_t* raw) {
  // Each call is one pass of a search: it loads the word, judges the record and then moves the
  // word, goes on to the falling edge, or finishes with the mean of both edges.
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const int mode = m_nCalMode;
  const int channel = mode >= CAL_MODE_CH2_TRIG_ZERO_RISE ? 1 : 0;
  // Mode 13 gives channel 1 and element 1, the rising positive word; mode 16 gives element 4, the
  // falling positive word of the same channel.
  const int element = (mode - CAL_MODE_CH1_TRIG_ZERO_RISE) % 6;
  const bool rising = element < 3;
  const int levelIndex = element % 3;
  const TriggerLevel& level = kLevels[levelIndex];
  const bool zeroLevel = levelIndex == 0;

  WORD word = Word(channel, element);
  // Counts the passes of a zero search and stops at 5, as only the comparison with 2 matters. The
  // other levels neither count nor wait.
  if (zeroLevel && s.m_nTrigZeroCalWord < 5) ++s.m_nTrigZeroCalWord;
  s.SetTriggerLevelDac(word);
  const int type = s.m_nAcquireType;
  const bool shortRecord = type == 0 || type == 2 || type == 4;
  // The mean covers 20 samples around index 600 or 200 samples around index 6000, depending on the
  // acquisition type; the record must reach that far. It was taken before this call, so it
  // reflects what the DAC held earlier and not the write just above.
  const double m = shortRecord ? AverageSampleRange(raw, 590, 610) : AverageSampleRange(raw, 5900, 6100);
  const float low = level.target - 0.1f, high = level.target + 0.1f;
  if (m < low || m > high) {
    // A mean of 40 against the positive target of 32 raises the word by 5. The new word is stored
    // as well as sent, because the next pass starts by reading it back.
    word = static_cast<WORD>(m < low ? word - level.step : word + level.step);
    SetWord(channel, element, word);
    s.SetTriggerLevelDac(word);
  } else if (rising) {
    // In this waiting case the word stays as it is and control falls through to the common end,
    // which requests another pass.
    if (zeroLevel && s.m_nTrigZeroCalWord <= 2) {
      // Accepted at the earliest on the third pass.
    } else {
      if (zeroLevel) {
        s.SetEdgeSlope(kSlopeFalling);
        // The counter restarts so that the falling edge also needs at least three passes; left as
        // it was, its first matching record would be accepted.
        s.m_nTrigZeroCalWord = 0;
        SetWord(channel, 3, kFallZeroStart);
      } else if (levelIndex == 1) {
        // The DAC goes to a zero word and gets 50 ms before the slope changes. Channel 1 uses its
        // falling zero word and channel 0 its rising one; a completed zero calibration leaves both
        // words equal.
        s.SetTriggerLevelDac(channel == 0 ? Word(0, 0) : FallZero(1));
        platform::Sleep(50);
        s.SetEdgeSlope(kSlopeFalling);
        SetWord(channel, 4, FallZero(channel));
        s.SetTriggerLevelDac(Word(channel, 4));
      } else {
        s.SetEdgeSlope(kSlopeFalling);
        s.SetTriggerLevelDac(FallZero(channel));
        SetWord(channel, 5, FallZero(channel));
      }
      hw.NotifySettingChanged();
      GetScopeView().UpdateStatusBar();
      // Adding 3 keeps channel and level and selects the falling edge: mode 7 continues as mode
      // 10. The rising word stays stored for the averaging at the end.
      hw.SetChannelCalMode(mode + 3, channel == 0, channel == 1);
    }
  } else if (!zeroLevel || s.m_nTrigZeroCalWord > 2) {
    // The falling-edge word is accepted: the mean of both edges is the calibrated word.
    const WORD rise = Word(channel, levelIndex);
    const WORD fall = Word(channel, element);
    // The sum is formed in int, so two 16-bit words cannot overflow it: 0x8800 and 0x8810 add up
    // to 0x11010 and give 0x8808.
    const auto avg = static_cast<WORD>((rise + fall) / 2);
    const int subKind = channel == 0 ? 1 : 3;
    if (zeroLevel) {
      // Cleared for the next zero calibration, which would otherwise start with its waiting passes
      // already counted.
      s.m_nTrigZeroCalWord = 0;
      m_nCalMode = CAL_MODE_IDLE;
      platform::Sleep(50);
      RestoreMenu();
      s.SetMathMode(s.m_nSavedMathMode);
      platform::DebugPrintf(level.logLines[channel], rise, fall, avg);
      // Both edges take the average before the save, so the file holds it.
      SetWord(channel, 0, avg);
      SetWord(channel, 3, avg);
      Save();
      Mark(level.kind, subKind, 1);
      s.m_bCalibrationChanged = 1;
      std::string text;
      Message(GetMenuManager().LoadStringFormat(text, static_cast<int>(level.messageId), avg));
      s.SetTriggerLevelHw(channel, 0);
      return 0;
    }
    m_nCalMode = CAL_MODE_IDLE;
    // The DAC leaves the positive or negative word under test and returns to the channel's zero
    // word before the 50 ms pause.
    s.SetTriggerLevelDac(FallZero(channel));
    platform::Sleep(50);
    RestoreMenu();
    std::string text;
    Message(GetMenuManager().LoadStringFormat(text, static_cast<int>(level.messageId), avg));
    s.SetMathMode(s.m_nSavedMathMode);
    Save();
    Mark(level.kind, subKind, 1);
    s.m_bCalibrationChanged = 1;
    platform::DebugPrintf(level.logLines[channel], rise, fall, avg);
    SetWord(channel, levelIndex, avg);
    SetWord(channel, element, avg);
    if (channel == 1 && levelIndex == 1) {
      platform::DebugPrintf("ch2_Positive_rise after: %x | ch2_Positive_fall:%x | ch2_Positive_avg :%x \r\n",
                            Word(1, 1), Word(1, 4), avg);
    }
    return 0;
  }
  // Passes that have not finished a calibration end here, including the one that has just changed
  // to the falling edge. A trigger missing at this point ends the mode, and the 0 tells the caller
  // to stop.
  s.m_bRedrawRequest = 1;
  return TriggerComparatorFailed() ? 0 : 1;
}

bool CSelfCalibration::TriggerComparatorFailed() {
  // The mode is read again instead of being passed in, because the caller may have moved on to the
  // falling edge in the same pass.
  const int mode = m_nCalMode;
  if (mode < CAL_MODE_CH1_TRIG_ZERO_RISE || mode > CAL_MODE_CH2_TRIG_NEG_FALL) return false;
  CHardware& hw = GetHardware();
  // A set trigger flag means that the search can go on; the lines below run only when it is clear.
  if (hw.GetTriggeredFlag() != 0) return false;
  CSettingArchive& s = Settings();
  RestoreMenu();
  s.m_bCalibrationChanged = 1;
  CPopupManager& popups = GetPopupManager();
  if (popups.m_nCurrentId != 0) popups.Close();
  const int channel = mode >= CAL_MODE_CH2_TRIG_ZERO_RISE ? 1 : 0;
  const int element = (mode - CAL_MODE_CH1_TRIG_ZERO_RISE) % 6;
  // The DAC returns to the zero word of the edge that was being adjusted; the word of the failed
  // search keeps its last value.
  s.SetTriggerLevelDac(element < 3 ? Word(channel, 0) : FallZero(channel));
  Mark(kLevels[element % 3].kind, 0, 0);
  platform::DebugPrintf("Failed, calmode: %d \r\n", mode);
  Message("Trigger Calibration Failed. Please repeat.\r\n");
  m_nCalMode = CAL_MODE_IDLE;
  return true;
}

// ===== External-trigger level span (mode 18)

int CSelfCalibration::CalibrateExternalTrigger() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  // The sweep position and both span limits are references into the settings, so they carry the
  // sweep from one call to the next. The end is only read and therefore copied.
  uint16_t& sweep = s.m_nExtTrigCal[0];
  const uint16_t end = s.m_nExtTrigCal[1];
  uint16_t& first = s.m_nExtTrigCal[2];
  uint16_t& last = s.m_nExtTrigCal[3];
  const WORD w = sweep;
  hw.Spi().WriteTriggerDac(w, 1);
  s.m_nTriggerDacValue = w;
  // The word falls by one per call. w keeps the value just sent, and the tests below must not
  // confuse it with the sweep, which already holds the next word.
  sweep = static_cast<uint16_t>(w - 1);
  const int triggered = hw.GetTriggeredFlag();
  // Until something triggers, first follows the next word; afterwards last follows the triggering
  // words downward while first stays. If 34001 does not trigger and 34000 to 33000 do, first ends
  // at 34000 and last at 33000. Both must be 0 when a sweep starts, and a trigger counts only
  // after a word without one.
  if (!triggered && last == 0) first = sweep;
  if (triggered && first != 0) last = w;
  if (w <= end) {
    platform::Sleep(50);
    RestoreMenu();
    // first still equals the sweep when no word has triggered, so there is no span to take a
    // middle from.
    if (sweep == last || sweep == first) {
      Message(FormatText(3306, s.m_nTrigLevelCalZero, s.m_nTrigLevelCalPos, s.m_nTrigLevelCalNeg));
      Mark(9, 0, 0);
    } else if (w < 0x4000) {
      std::string text;
      Message(GetMenuManager().LoadStringFormat(text, 3305));
      Mark(9, 0, 0);
    } else {
      // The zero level is the middle of the triggering span: 34000 and 33000 give 33500, and with
      // the fixed distance of 1002 the positive and negative levels become 34502 and 32498.
      const auto zero = static_cast<uint16_t>((first + last) / 2);
      s.m_nTrigLevelCalZero = zero;
      s.m_nTrigLevelCalPos = static_cast<uint16_t>(zero + 1002);
      s.m_nTrigLevelCalNeg = static_cast<uint16_t>(zero - 1002);
      Save();
      Mark(9, 0, 1);
    }
    s.m_bCalibrationChanged = 1;
    Message(FormatText(3304, s.m_nTrigLevelCalZero, s.m_nTrigLevelCalPos, s.m_nTrigLevelCalNeg));
    s.SetTriggerLevelPosition(0);
    m_nCalMode = CAL_MODE_IDLE;
  }
  platform::DebugPrintf(" >>>Ready %d ---- Cal_Pos_400mV %d Cal_Neg_400mV %d Cal_Pos_100mV %d Cal_Neg_100mV %d \r\n",
                        triggered, sweep, end, first, last);
  return 1;
}

// ===== DRDA settings (modes 21 and 22)

int CSelfCalibration::CalibrateDrda() {
  // Twenty calls pass after each change of the setting and the twenty-first evaluates it, so the
  // measured trace does not date from the previous value.
  if (++m_nDrdaPassCount <= 20) return 1;
  m_nDrdaPassCount = 0;
  CSettingArchive& s = Settings();
  // Read once before the mode is set to idle below; reading it afterwards would always select the
  // slow set.
  const bool fast = m_nCalMode == CAL_MODE_DRDA_FAST;
  int32_t& setting = fast ? s.m_nDrdaFast : s.m_nDrdaSlow;
  double* averages = fast ? m_dDrdaFast : m_dDrdaSlow;
  // The setting doubles as the array index. The unsigned conversion turns a negative value into a
  // large one, which fails the test below instead of indexing before the array.
  const auto word = static_cast<uint16_t>(setting);
  if (word < 7) {
    const int n = s.m_nRecordLength;
    // The math trace is read byte by byte, so the limits count bytes: n = 1000 averages bytes 200
    // to 799.
    const auto* bytes = reinterpret_cast<const uint8_t*>(GetHardware().m_Overlay.m_pTraceMath.get());
    const double avg = AverageSampleRange(bytes, n * 20 / 100, n * 80 / 100);
    averages[word] = avg;
    platform::DebugPrintf("CAL_MODE_DRDA_FAST avg %f %f - Fast %d Slow %d Count %d\r\n", avg, avg,
                          static_cast<int>(s.m_nDrdaFast), static_cast<int>(s.m_nDrdaSlow),
                          static_cast<int>(m_nDrdaPassCount));
    // Settings 0 to 6 are measured in turn. The value 7 stands for no setting but sends the next
    // evaluation to the selection, which comes 168 calls after a start from 0 with a cleared pass
    // count.
    setting = word + 1;
    platform::Sleep(20);
    return 1;
  }
  // A mean of bytes cannot exceed 255, so this start value loses to any average below it. If none
  // is lower, best keeps the index of an earlier run.
  m_nDrdaBest = 255;
  m_nCalMode = CAL_MODE_IDLE;
  int32_t& best = fast ? m_nDrdaBestFast : m_nDrdaBestSlow;
  for (int i = 0; i < 7; ++i) {
    if (averages[i] < static_cast<double>(m_nDrdaBest)) {
      m_nDrdaBest = static_cast<uint32_t>(averages[i]);
      best = i;
    }
  }
  RestoreMenu();
  // best may come from an earlier run, so the index is limited to the seven entries before it is
  // used.
  const double minimum = averages[std::clamp(best, 0, 6)];
  char text[160];
  std::snprintf(text, sizeof text,
                fast ? "DRDA Setting Calibration Fast complete. \r\n\r\nMinimum DRDA %f  - \r\nFast %d\r\n"
                     : "DRDA Setting Calibration Slow complete. \n\nMinimum DRDA %f  - \nSlow %d\r\n",
                minimum, best);
  platform::DebugWrite(text);
  Message(text);
  // Replaces the end value 7 with the chosen index before the save, so that the file receives a
  // usable setting.
  setting = best;
  Save();
  s.m_bCalibrationChanged = 1;
  GetMenuManager().RedrawSoftKeyBar();
  return 0;
}
