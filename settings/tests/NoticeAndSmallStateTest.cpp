/*
 * Checks the small independent parts of the settings record: notice time stamps, measurement slots
 * and windows, the model flag, trigger details and a few pure helpers. The tests that need a
 * record take a fresh one from NewRecord, write fields directly or through a setter, and read the
 * result back the other way. The notice tests share one table of named fields: StampAll fills them
 * all with an old stamp, one call runs, and each field must then be stamped, zeroed or unchanged.
 * Where a fallback is logged, a DebugCapture is created just before the calls so that it sees
 * their output.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "settings/tests/SettingsTestSupport.h"

using namespace settings_test;
using platform::SystemTime;

namespace {

// The year and the 999 milliseconds are fixed because the stamp counts neither. The day of the
// week is left to the caller.
SystemTime At(WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SystemTime t;
  t.wYear = 2024;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = 999;
  return t;
}

TEST(TimeStamp, CountsSecondsWithThirtyOneDayMonths) {
  // The stamp is (month * 31 + day) days plus the time of day in seconds. Here 2 * 31 + 2 = 64
  // days are 5529600 seconds, and 10:20:30 adds 37230, which makes 5566830.
  EXPECT_EQ(CSettingArchive::MakeTimeStamp(At(2, 2, 10, 20, 30)), 5566830);
  // 31 January is day 62 and 1 February day 63, so midnight between them is one second wide. After
  // a shorter month the count would jump instead.
  EXPECT_EQ(CSettingArchive::MakeTimeStamp(At(2, 1, 0, 0, 0)) - CSettingArchive::MakeTimeStamp(At(1, 31, 23, 59, 59)),
            1);
  // Across the new year the difference is far outside the 3-second window.
  EXPECT_EQ(CSettingArchive::MakeTimeStamp(At(1, 1, 0, 0, 1)) - CSettingArchive::MakeTimeStamp(At(12, 31, 23, 59, 59)),
            -32140798);

  // Splitting reverses the sum: 5566830 holds 64 whole days, which are month 2 and day 2, and the
  // remaining 37230 seconds are 10:20:30. The year becomes 0 because the stamp has none. The day
  // of the week and the milliseconds must survive, so the target starts with recognisable values
  // in them.
  SystemTime t = At(7, 7, 7, 7, 7);
  t.wDayOfWeek = 4;
  CSettingArchive::SplitTimeStamp(t, 5566830);
  EXPECT_EQ(t.wYear, 0);
  EXPECT_EQ(t.wMonth, 2);
  EXPECT_EQ(t.wDay, 2);
  EXPECT_EQ(t.wHour, 10);
  EXPECT_EQ(t.wMinute, 20);
  EXPECT_EQ(t.wSecond, 30);
  EXPECT_EQ(t.wDayOfWeek, 4);
  EXPECT_EQ(t.wMilliseconds, 999);
}

// Every notice field by name, so that the rules below read like the notice table.
using Field = int32_t CSettingArchive::*;
// The names are the keys by which the rules refer to fields. A notice missing here is neither
// stamped nor checked, and a name misspelt in a rule matches no field, so the real field would be
// expected to keep its old stamp.
const std::map<std::string, Field> kNotices = {
    {"Delay", &CSettingArchive::m_nDelayNoticeTime},
    {"Ch1Position", &CSettingArchive::m_nCh1PositionNoticeTime},
    {"Ch2Position", &CSettingArchive::m_nCh2PositionNoticeTime},
    {"TriggerLevel", &CSettingArchive::m_nTriggerLevelNoticeTime},
    {"TimeBase", &CSettingArchive::m_nTimeBaseNoticeTime},
    {"Zoom", &CSettingArchive::m_nZoomNoticeTime},
    {"Ch1Offset", &CSettingArchive::m_nCh1OffsetNoticeTime},
    {"Ch2Offset", &CSettingArchive::m_nCh2OffsetNoticeTime},
    {"DelayValue", &CSettingArchive::m_nDelayValueNoticeTime},
    {"Cursor", &CSettingArchive::m_nCursorNoticeTime},
    {"HorizontalLimit", &CSettingArchive::m_nHorizontalLimitNoticeTime},
    {"Math", &CSettingArchive::m_nMathNoticeTime},
    {"TriggerLimit", &CSettingArchive::m_nTriggerLimitNoticeTime},
    {"Event", &CSettingArchive::m_nEventNoticeTime},
    {"Input", &CSettingArchive::m_nInputNoticeTime},
};

// One setter's whole effect on the notices. A field that is neither the setter's own nor in the
// cleared list is expected to stay as it was, so the lists have to be complete in both directions.
struct StampRule {
  void (CSettingArchive::*setter)(SystemTime);
  int32_t (CSettingArchive::*getter)() const;
  const char* own;
  std::set<std::string> cleared;
};

// The relation is not symmetric: stamping TimeBase clears Delay, but stamping Delay leaves
// TimeBase alone. TriggerLevel clears nothing and no rule clears it. Input is in no list either,
// so every setter here must leave it.
const StampRule kStampRules[] = {
    {&CSettingArchive::SetTriggerLevelNoticeTime, &CSettingArchive::GetTriggerLevelNoticeTime, "TriggerLevel", {}},
    {&CSettingArchive::SetDelayNoticeTime, &CSettingArchive::GetDelayNoticeTime, "Delay",
     {"Ch1Position", "Ch2Position", "Zoom", "Ch1Offset", "Ch2Offset", "Cursor", "HorizontalLimit", "Math",
      "TriggerLimit"}},
    {&CSettingArchive::SetTimeBaseNoticeTime, &CSettingArchive::GetTimeBaseNoticeTime, "TimeBase",
     {"Delay", "Ch1Position", "Ch2Position", "Zoom", "Ch1Offset", "Ch2Offset", "Cursor", "HorizontalLimit", "Math",
      "TriggerLimit"}},
    {&CSettingArchive::SetZoomNoticeTime, &CSettingArchive::GetZoomNoticeTime, "Zoom",
     {"Delay", "Ch1Position", "Ch2Position", "TimeBase", "Ch1Offset", "Ch2Offset", "HorizontalLimit", "Math",
      "TriggerLimit"}},
    {&CSettingArchive::SetCursorNoticeTime, &CSettingArchive::GetCursorNoticeTime, "Cursor",
     {"Delay", "Ch1Position", "Ch2Position", "Ch1Offset", "Ch2Offset", "DelayValue", "HorizontalLimit", "Math",
      "TriggerLimit", "Event"}},
    {&CSettingArchive::SetHorizontalLimitNoticeTime, &CSettingArchive::GetHorizontalLimitNoticeTime,
     "HorizontalLimit",
     {"Delay", "Ch1Position", "Ch2Position", "Ch1Offset", "Ch2Offset", "DelayValue", "Cursor", "Math", "TriggerLimit",
      "Event"}},
    {&CSettingArchive::SetCh1PositionNoticeTime, &CSettingArchive::GetCh1PositionNoticeTime, "Ch1Position",
     {"Delay", "Ch2Position", "Ch1Offset", "Ch2Offset", "DelayValue", "Cursor", "HorizontalLimit", "Math",
      "TriggerLimit", "Event"}},
    {&CSettingArchive::SetCh2PositionNoticeTime, &CSettingArchive::GetCh2PositionNoticeTime, "Ch2Position",
     {"Delay", "Ch1Position", "Ch1Offset", "Ch2Offset", "DelayValue", "Cursor", "HorizontalLimit", "Math",
      "TriggerLimit", "Event"}},
    {&CSettingArchive::SetMathNoticeTime, &CSettingArchive::GetMathNoticeTime, "Math",
     {"Delay", "Ch1Position", "Ch2Position", "Ch1Offset", "Ch2Offset", "DelayValue", "Cursor", "HorizontalLimit",
      "TriggerLimit", "Event"}},
    {&CSettingArchive::SetCh1OffsetNoticeTime, &CSettingArchive::GetCh1OffsetNoticeTime, "Ch1Offset",
     {"Delay", "Ch1Position", "Ch2Position", "Zoom", "Ch2Offset", "DelayValue", "Cursor", "HorizontalLimit", "Math",
      "Event"}},
    {&CSettingArchive::SetCh2OffsetNoticeTime, &CSettingArchive::GetCh2OffsetNoticeTime, "Ch2Offset",
     {"Delay", "Ch1Position", "Ch2Position", "Zoom", "Ch1Offset", "DelayValue", "Cursor", "HorizontalLimit", "Math",
      "Event"}},
    {&CSettingArchive::SetEventNoticeTime, &CSettingArchive::GetEventNoticeTime, "Event",
     {"Ch1Position", "Ch2Position", "Ch1Offset", "Ch2Offset", "DelayValue", "Math"}},
};

// It must differ from 0 and from the new stamp, so that kept, cleared and stamped can be told
// apart. The time used below gives 97 days and 18367 seconds, 8399167.
constexpr int32_t kOlder = 77;  // a stamp already present before the setter runs

// Writes the fields directly, since going through the setters would clear some stamps while
// setting others.
void StampAll(CSettingArchive& record) {
  for (const auto& [name, field] : kNotices) record.*field = kOlder;
}

TEST(NoticeStamps, EachSetterStampsItsNoticeAndClearsItsList) {
  auto record = NewRecord();
  const SystemTime now = At(3, 4, 5, 6, 7);
  for (const StampRule& rule : kStampRules) {
    // Stamped anew for each rule, because the setter before has left zeros behind.
    StampAll(*record);
    (record.get()->*rule.setter)(now);
    EXPECT_EQ((record.get()->*rule.getter)(), CSettingArchive::MakeTimeStamp(now)) << rule.own;
    for (const auto& [name, field] : kNotices) {
      // The setter's own notice was compared with the new stamp above and would fit neither of the
      // two values expected below.
      if (name == rule.own) continue;
      EXPECT_EQ(record.get()->*field, rule.cleared.count(name) ? 0 : kOlder) << rule.own << " -> " << name;
    }
  }
}

TEST(NoticeStamps, ClearingKeepsTheListedExceptions) {
  auto record = NewRecord();
  // The two sets are read in opposite senses: this one names what survives, the next one what is
  // cleared.
  const std::set<std::string> keptByClear = {"TriggerLevel", "Zoom", "Input"};
  const std::set<std::string> clearedByHorizontal = {"Delay", "TimeBase", "Zoom", "Math", "Event"};
  StampAll(*record);
  record->ClearNoticeTimes();
  for (const auto& [name, field] : kNotices) EXPECT_EQ(record.get()->*field, keptByClear.count(name) ? kOlder : 0) << name;
  // The first clearing left only three stamps standing, so the second needs a full set again to
  // show what it keeps.
  StampAll(*record);
  record->ClearHorizontalNoticeTimes();
  for (const auto& [name, field] : kNotices)
    EXPECT_EQ(record.get()->*field, clearedByHorizontal.count(name) ? 0 : kOlder) << name;
  EXPECT_EQ(NewRecord()->GetInputNoticeTime(), 0);
}

// Writing and reading treat a bad slot number differently. A write to 4 or -1 is dropped, while a
// read of 7, -2 or 4 answers with slot 0.
TEST(MeasureSlots, OnlyTheFourSlotsAreAddressed) {
  auto record = NewRecord();
  record->SetMeasureSlot(3, 1, 1389, 12);
  record->SetMeasureSlot(4, 2, 1390, 30);
  record->SetMeasureSlot(-1, 2, 1390, 30);
  EXPECT_EQ(record->GetMeasureSlotKind(3), 1);
  EXPECT_EQ(record->GetMeasureSlotParam(3), 1389);
  EXPECT_EQ(record->GetMeasureSlotFlags(3), 12);
  EXPECT_EQ(record->m_Reserved3904[0], 0);  // the word after the slots is untouched
  // Slot 0 gets values unlike those of slot 3, so the out-of-range reads below show which slot
  // they came from.
  record->SetMeasureSlot(0, 0, 1388, 5);
  EXPECT_EQ(record->GetMeasureSlotKind(7), 0);
  EXPECT_EQ(record->GetMeasureSlotParam(-2), 1388);
  EXPECT_EQ(record->GetMeasureSlotFlags(4), 5);
  record->ClearMeasureSlots();
  // Kind 3 is what a cleared slot holds. Clearing changes the kind and leaves the parameter, so
  // slot 3 still has 1389 afterwards.
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(record->GetMeasureSlotKind(slot), 3);
  EXPECT_EQ(record->GetMeasureSlotParam(3), 1389);
}

// The range is 0 to 12000 with both ends allowed. The value has to be clamped before it is
// narrowed to 16 bits: 70000 would wrap to 4464, which lies inside the range and would pass
// unnoticed.
TEST(MeasureWindows, ValuesAreClampedToTheRecord) {
  auto record = NewRecord();
  const struct {
    int value;
    int16_t stored;
  } cases[] = {{12001, 12000}, {-5, 0}, {0, 0}, {600, 600}, {12000, 12000}, {70000, 12000}};
  for (const auto& c : cases) {
    record->SetMeasureWindowStart(c.value);
    record->SetMeasureWindowEnd(c.value);
    record->SetZoomMeasureWindowStart(c.value);
    record->SetZoomMeasureWindowEnd(c.value);
    EXPECT_EQ(record->m_nMeasureWindowStart, c.stored) << c.value;
    EXPECT_EQ(record->m_nMeasureWindowEnd, c.stored) << c.value;
    EXPECT_EQ(record->m_nZoomMeasureWindowStart, c.stored) << c.value;
    EXPECT_EQ(record->m_nZoomMeasureWindowEnd, c.stored) << c.value;
  }
}

TEST(Model, CodeSetsTheFlagAndLogsTheModel) {
  auto record = NewRecord();
  const struct {
    int code;
    WORD flag;
    const char* line;
  } cases[] = {
      {0, 1, "\r\n>>>>> MODEL[0] S/s:2GS/s Memory Depth:2M\r\n"},
      {1, 0, "\r\n>>>>> MODEL[1] S/s:1GS/s Memory Depth:120K\r\n"},
      {2, 0, "\r\n>>>>> MODEL[2] S/s:1GS/s Memory Depth:120KM\r\n"},
      {5, 1, "\r\n>>>>> MODEL[DEFAULT] S/s:2GS/s Memory Depth:2M\r\n"},
      {-1, 1, "\r\n>>>>> MODEL[DEFAULT] S/s:2GS/s Memory Depth:2M\r\n"},
  };
  for (const auto& c : cases) {
    // Starts from the opposite flag, so the setter has to write it even where the expected value
    // is the one a record might already have.
    record->m_nModelFlag = c.flag ? 0 : 1;
    // Created inside the loop so that the text holds this one call's output, which is compared
    // whole. Codes 5 and -1 end with the same flag as code 0, and only the logged line tells them
    // apart.
    platform::DebugCapture capture;
    record->SetModel(c.code);
    EXPECT_EQ(record->GetModelFlag(), c.flag) << c.code;
    EXPECT_EQ(capture.Text(), c.line);
  }
}

TEST(SmallState, HelpAntiAliasingHoldoffBitAndDelayParts) {
  auto record = NewRecord();
  record->m_nHelpKey = 3;
  record->m_nHelpPage = 9;
  record->StartHelpMode();
  EXPECT_EQ(record->m_bHelpMode, 1);
  EXPECT_EQ(record->m_nHelpKey, 0);
  EXPECT_EQ(record->m_nHelpPage, 0);

  // Only exactly 1 switches anti-aliasing on; other nonzero values leave it off.
  for (int value : {0, 2, -1}) {
    record->SetAntiAliasing(value);
    EXPECT_EQ(record->m_bAntiAliasing, 0) << value;
  }
  record->SetAntiAliasing(1);
  EXPECT_EQ(record->m_bAntiAliasing, 1);

  // Bit 10 is 0x0400. Any nonzero argument sets it, so 7 gives 0x8413 and not a shifted 7, and 0
  // clears it; the other bits stay.
  record->m_TriggerModeRegister = 0x8013;
  record->SetTmsrBit10(7);
  EXPECT_EQ(record->m_TriggerModeRegister, 0x8413);
  record->SetTmsrBit10(0);
  EXPECT_EQ(record->m_TriggerModeRegister, 0x8013);

  EXPECT_TRUE(record->IsDelayPartsZero());
  record->m_nDelayPartPs = 1;
  EXPECT_FALSE(record->IsDelayPartsZero());
}

TEST(SmallState, MeasureSourceTellsTheDialogAboutFftSources) {
  auto record = NewRecord();
  const struct {
    int source;
    int mathMode;
    // 1 only when source 2 meets math mode 2; either of them alone does not count as an FFT
    // source.
    int flag;
  } cases[] = {{2, 2, 1}, {2, 1, 0}, {0, 2, 0}, {3, 2, 0}};
  for (const auto& c : cases) {
    record->m_nMathMode = c.mathMode;
    record->SetMeasureSource(c.source);
    EXPECT_EQ(record->m_nMeasureSource, c.source);
    // An FFT source greys out the frequency; T-Max stays.
    CMeasurementDlg* dialog = GetPopupManager().m_pMeasurement;
    // The dialog is shared by all rows, so the second row also shows that the frequency is enabled
    // again once the source is no longer an FFT.
    EXPECT_EQ(dialog->ConvMeasure2Wnd(1035)->IsWindowEnabled(), !c.flag) << c.source << "/" << c.mathMode;
    EXPECT_TRUE(dialog->ConvMeasure2Wnd(1037)->IsWindowEnabled());
  }
}

TEST(SmallState, TvModeAndLineFollowTheStandard) {
  auto record = NewRecord();
  const struct {
    int16_t standard;
    int element;   // the standard's element of the per-standard mode table
    int16_t mode;  // mode stored there (0: keep the default)
    int16_t wantMode;
    int16_t wantLine;
  } cases[] = {
      {1142, 0, 0, 1147, 1},    {1142, 0, 1150, 1150, 1},   {1144, 1, 1150, 1150, 314}, {1143, 2, 1149, 1149, 1},
      {1143, 2, 1150, 1150, 314}, {2116, 3, 1150, 1150, 264}, {1145, 4, 0, 1147, 1},      {1145, 4, 1149, 1149, 2},
      {1145, 4, 2123, 2123, 2}, {1145, 4, 2124, 2124, 1},   {2121, 5, 0, 1151, 1},      {2117, 6, 2124, 2124, 1},
      {2118, 7, 0, 1151, 1},    {2119, 8, 1149, 1149, 1},
  };
  for (const auto& c : cases) {
    // A new record for each row, so the table still has its defaults where the row's mode is 0.
    auto fresh = NewRecord();
    fresh->m_nTVTriggerStandard = c.standard;
    if (c.mode) fresh->m_nTVTriggerModePerStandard[c.element] = c.mode;
    EXPECT_EQ(fresh->GetTVTriggerMode(), c.wantMode) << c.standard;
    EXPECT_EQ(fresh->GetTVTriggerCustomLine(), c.wantLine) << c.standard << "/" << c.mode;
  }
  // Each line element is reached by its own standard and mode.
  record->m_nTVTriggerStandard = 2118;
  record->m_nTVTriggerModePerStandard[7] = 2124;
  record->m_nTVCustomLine[10] = 640;
  EXPECT_EQ(record->GetTVTriggerCustomLine(), 640);

  record->m_nTVTriggerStandard = 999;
  platform::DebugCapture capture;
  EXPECT_EQ(record->GetTVTriggerMode(), 1147);
  EXPECT_EQ(record->GetTVTriggerCustomLine(), 1);
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetTVTriggerMode\r\n")) << capture.Text();
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetTVTriggerCustomLine\r\n")) << capture.Text();
}

// Qualifier 1331 has only a lower limit and 1332 only an upper one; the missing side reads 1. 1333
// and 1334 have pairs of their own. All six fields differ, so a wrong pick shows. An unknown
// qualifier gives 1 for both and is logged.
TEST(SmallState, GlitchLimitsFollowTheQualifier) {
  auto record = NewRecord();
  record->m_nGlitchMin1 = 11;
  record->m_nGlitchMax1 = 12;
  record->m_nGlitchMin2 = 21;
  record->m_nGlitchMax2 = 22;
  record->m_nGlitchMin3 = 31;
  record->m_nGlitchMax3 = 32;
  const struct {
    int16_t qualifier;
    int32_t min, max;
  } cases[] = {{1331, 11, 1}, {1332, 1, 12}, {1333, 21, 22}, {1334, 31, 32}};
  for (const auto& c : cases) {
    record->m_nGlitchTriggerQualifier = c.qualifier;
    EXPECT_EQ(record->GetGlitchTriggerQualifierMin(), c.min) << c.qualifier;
    EXPECT_EQ(record->GetGlitchTriggerQualifierMax(), c.max) << c.qualifier;
  }
  record->m_nGlitchTriggerQualifier = 1330;
  platform::DebugCapture capture;
  EXPECT_EQ(record->GetGlitchTriggerQualifierMin(), 1);
  EXPECT_EQ(record->GetGlitchTriggerQualifierMax(), 1);
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetGlitchTriggerQualifierMin\r\n")) << capture.Text();
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetGlitchTriggerQualifierMax\r\n")) << capture.Text();
}

// The product is returned unless it exceeds the first argument, and equal is allowed. 100 * 2 =
// 200 is larger and gives the marker -1000000000. The comparison is signed: -200 is less than
// -100, so it is returned although its magnitude has doubled.
TEST(SmallState, ScaleIfNotLarger) {
  EXPECT_EQ(CSettingArchive::ScaleIfNotLarger(100, 0.5), 50.0);
  EXPECT_EQ(CSettingArchive::ScaleIfNotLarger(100, 1.0), 100.0);
  EXPECT_EQ(CSettingArchive::ScaleIfNotLarger(100, 2.0), -1000000000.0);
  EXPECT_EQ(CSettingArchive::ScaleIfNotLarger(-100, 2.0), -200.0);
}

TEST(SmallState, VoltDivisionIncludesTheProbe) {
  auto record = NewRecord();
  record->m_Channel1.m_nVoltIndex = 13;
  record->m_Channel1.m_nProbe = 10;
  EXPECT_FLOAT_EQ(record->GetVoltDivision(0), 0.02f);
  EXPECT_FLOAT_EQ(record->GetVoltDivision(1), 1.0f);
  // A probe factor of 5 is not known, so the result is 0 and the call is logged.
  record->m_Channel1.m_nProbe = 5;
  platform::DebugCapture capture;
  EXPECT_EQ(record->GetVoltDivision(0), 0.0f);
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::GetVoltDivision\r\n")) << capture.Text();
}

// The first character is bit 31, so "101" sets bits 31 and 29. A character other than 1 sets
// nothing but still takes a place, which is why the 1 in "0x1" lands on bit 29.
TEST(BinaryString, SetsBitsFromTheTop) {
  EXPECT_EQ(BinaryStringToInt("101"), 0xA0000000u);
  EXPECT_EQ(BinaryStringToInt(""), 0u);
  EXPECT_EQ(BinaryStringToInt("0x1"), 0x20000000u);
  EXPECT_EQ(BinaryStringToInt(std::string(32, '1')), 0xFFFFFFFFu);
  EXPECT_EQ(BinaryStringToInt(std::string(31, '0') + "11"), 1u);  // the 33rd character is not read
  // Reading stops at the embedded zero; otherwise the last 1 would set bit 29 too. The length 3
  // keeps that zero in the string, and the split literal keeps \\0 and 1 from merging into one
  // octal escape.
  EXPECT_EQ(BinaryStringToInt(std::string("1\0" "1", 3)), 0x80000000u);
}

}  // namespace
