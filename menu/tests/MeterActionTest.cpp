/*
 * Presses the meter's soft keys and checks what they leave in the shared settings, the popups and
 * the views. The fixture gives each key a short option list; a test sets the function, range or
 * logger kind in the settings, calls Update so that the key takes it over, then presses and reads
 * the result. Tests with a table run the fixture's SetUp and TearDown for each row.
 */
#include "menu/tests/ActionTestSupport.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"

using namespace platform;

namespace {

class MeterTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // SetUp runs again for each table row on the same key objects, so lists and index start over
    // here.
    for (CScopeButton* key : std::initializer_list<CScopeButton*>{&function, &relative, &volt, &ohm}) {
      key->m_vecOption.clear();
      key->m_nIndex = 0;
    }
    AddOptions(function, {1172, 1171, 1173, 1176, 1177, 1178, 1179, 1180, 1181, 2234});
    AddOptions(relative, {1192, 1191});
    AddOptions(volt, {1194, 2100, 2101, 2102, 2103, 2104});
    AddOptions(ohm, {1194, 2105, 2106, 2107, 2108, 2109, 2110});
    GetLoggerView()->m_nRecordCount = 0, GetLoggerView()->m_bUnsaved = 0;
  }

  CMeterFunction function;
  CMeterRelative relative;
  CMeterVoltRange volt;
  CMeterOhmRange ohm;
};

TEST_F(MeterTest, VoltRangeStepsFromTheTopRangeToOneHundredMillivoltsInAcDc) {
  struct Case {
    int32_t function;
    uint32_t stored;
    uint32_t expected;
  } cases[] = {{1173, 2104, 2100}, {1171, 2104, 1194}, {1172, 2104, 1194}, {1173, 2103, 2104}, {1173, 1194, 2100}};
  // The list wraps from 2104 to 1194 for functions 1171 and 1172, but 1173 passes over 1194 and
  // lands on 2100.
  for (const Case& c : cases) {
    SetUp();
    s.m_nMeterFunction = c.function;
    s.m_MeterData.m_nVoltRange = c.stored;
    volt.Update();
    Press(volt);
    EXPECT_EQ(s.m_MeterData.m_nVoltRange, c.expected) << c.function << " " << c.stored;
    volt.Update();
    EXPECT_EQ(Shown(volt), c.expected);
    TearDown();
  }
}

TEST_F(MeterTest, RangeChangeSwitchesRelativeOffUnlessLogging) {
  struct Case {
    int32_t loggerKind;
    uint32_t relative;
  } cases[] = {{0, 1191}, {1, 1192}};
  // The same step to range 2107 turns relative from 1192 to 1191 with logger kind 0 and leaves it
  // at 1192 with kind 1.
  for (const Case& c : cases) {
    SetUp();
    s.m_nMeterFunction = 1176, s.m_nLoggerKind = c.loggerKind;
    s.m_MeterData.m_nRelative = 1192;
    PressTo(ohm, 2107);
    EXPECT_EQ(s.m_MeterData.m_nOhmRange, 2107u);
    EXPECT_EQ(s.m_MeterData.m_nRelative, c.relative) << c.loggerKind;
    TearDown();
  }
}

TEST_F(MeterTest, RelativeKeyStoresItsChoice) {
  PressTo(relative, 1192);
  EXPECT_EQ(s.m_MeterData.m_nRelative, 1192u);
  PressTo(relative, 1191);
  EXPECT_EQ(s.m_MeterData.m_nRelative, 1191u);
  relative.Update();
  EXPECT_EQ(Shown(relative), 1191u);
}

TEST_F(MeterTest, FunctionKeyOpensTheChooserOrAsksFirst) {
  struct Case {
    int32_t loggerKind, records, unsaved;
    bool chooser;
  } cases[] = {{0, 900, 1, true}, {1, 600, 1, true}, {1, 601, 0, true}, {1, 601, 1, false}};
  // The question needs all three: logger kind 1, more than 600 records and unsaved data. So 600
  // unsaved records still open the chooser, and 601 saved ones do too.
  for (const Case& c : cases) {
    SetUp();
    s.m_nLoggerKind = c.loggerKind;
    GetLoggerView()->m_nRecordCount = c.records, GetLoggerView()->m_bUnsaved = c.unsaved;
    const int32_t shown = GetScopeView().m_nMessage2Shown;
    Press(function);
    EXPECT_EQ(PopupShown(IDD_METER_SOURCE), c.chooser) << c.records;
    EXPECT_EQ(GetScopeView().m_nMessage2Shown, shown + (c.chooser ? 0 : 1));
    if (!c.chooser) {
      EXPECT_EQ(s.m_nMenuCurrent, 44);
      EXPECT_EQ(GetScopeView().m_nLastMessage2Text, 3050);
      EXPECT_EQ(GetScopeView().m_nLastMessage2Caption, 3207);
    }
    // A second press closes what is open.
    Press(function);
    EXPECT_FALSE(PopupShown(IDD_METER_SOURCE));
    TearDown();
  }
}

TEST_F(MeterTest, FunctionKeyShowsTheFunctionInForce) {
  s.m_nMeterFunction = 1177;
  Press(function);
  function.Update();
  EXPECT_EQ(Shown(function), 1177u);
  EXPECT_EQ(s.m_nMenuCurrent, 38);
  // Only the logger kind changes here, and the next Update moves the current menu from 38 to 34.
  s.m_nLoggerKind = 1;
  function.Update();
  EXPECT_EQ(s.m_nMenuCurrent, 34);
}

TEST_F(MeterTest, RestartTestResetsTheStatistics) {
  CMeterRestartTest restart;
  GetMeterView()->m_dMin = -1.0, GetMeterView()->m_dMax = 1.0;
  Press(restart);
  // The extremes end up crossed, minimum high and maximum low, so a reading between them lies
  // beyond both.
  EXPECT_EQ(GetMeterView()->m_dMin, kMeterOverRange);
  EXPECT_EQ(GetMeterView()->m_dMax, -kMeterOverRange);
}

}  // namespace
