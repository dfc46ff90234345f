// The meter settings record: range suffixes of the module commands, relative mode and
// the setters that apply the meter function again.
#include "meter/MeterView.h"
#include "meter/tests/MeterTestSupport.h"

namespace meter_test {
namespace {

// Data() gives the record inside the shared settings, so a setter called on it can act on the
// fixture's view. The getter tests build a local CMeterData instead and leave the shared one
// alone.
class MeterDataTest : public MeterFixture {
 protected:
  CMeterData& Data() { return Settings().m_MeterData; }
};

TEST_F(MeterDataTest, DefaultsGiveAutomaticRangesWithoutRelativeOrSecondary) {
  const CMeterData data;
  EXPECT_STREQ(data.GetStrVoltRange(), "");
  EXPECT_STREQ(data.GetStrOhmRange(), "");
  EXPECT_STREQ(data.GetStrCapRange(), "");
  EXPECT_FALSE(data.IsRelative());
  EXPECT_FALSE(data.IsSecondaryOn());
  EXPECT_EQ(data.m_nThermocouple, 1345u);
  // Automatic ranging is a regular state and logs nothing. An id of no range is different: 0 as a
  // capacitance range logs an exception and gives " 1000n", so a zeroed record is not a default
  // one.
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(MeterDataTest, RangeSuffixesOfTheModuleCommands) {
  const struct {
    uint32_t CMeterData::*field;
    const char* (CMeterData::*suffix)() const;
    uint32_t id;
    // The leading space lets the suffix follow the command word directly: CONF:RES with 2106
    // becomes CONF:RES 10k.
    const char* text;
    const char* where;  // the logged function for an id of no range
  } cases[] = {
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 2100, " 0.1", nullptr},
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 2101, " 1", nullptr},
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 2102, " 10", nullptr},
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 2103, " 100", nullptr},
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 2104, " 1000", nullptr},
      {&CMeterData::m_nVoltRange, &CMeterData::GetStrVoltRange, 1193, " 1", "CMeterData::GetStrVoltRange"},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2105, " 1000", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2106, " 10k", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2107, " 100k", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2108, " 1M", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2109, " 10M", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2110, " 100M", nullptr},
      {&CMeterData::m_nOhmRange, &CMeterData::GetStrOhmRange, 2111, " 1000", "CMeterData::GetStrOhmRange"},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 2111, " 1000n", nullptr},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 2112, " 10u", nullptr},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 2113, " 100u", nullptr},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 2114, " 1000u", nullptr},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 2115, " 10M", nullptr},
      {&CMeterData::m_nCapRange, &CMeterData::GetStrCapRange, 0, " 1000n", "CMeterData::GetStrCapRange"},
  };
  // An id counts for its own quantity. 2111 gives " 1000n" quietly as m_nCapRange, but as
  // m_nOhmRange it gives the fallback " 1000" and one logged exception.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CMeterData data;
    data.*c.field = c.id;
    m_log.Clear();
    EXPECT_STREQ((data.*c.suffix)(), c.text);
    EXPECT_EQ(ExceptionLines(), c.where ? 1 : 0);
    if (c.where) {
      EXPECT_TRUE(m_log.Contains("Exception / .\\MeterData("));
      // What stands inside the parentheses is not compared, so it may change without breaking the
      // test.
      EXPECT_TRUE(m_log.Contains(std::string(") / ") + c.where + "\r\n"));
    }
  }
}

TEST_F(MeterDataTest, RelativeModeRestartsTheStatisticsEitherWay) {
  CMeterView& view = *GetMeterView();
  view.m_dReading = 2.0;
  view.m_dReference = 0.5;
  view.m_nAvgCount = 5;
  // 1191 switches relative mode off, 1192 on. Both zero the average count, but the reference
  // changes just on switching on: it stays 0.5 here and becomes the reading 2.0 below.
  Data().SetRelative(1191);
  EXPECT_EQ(view.m_nAvgCount, 0);
  EXPECT_EQ(view.m_dReference, 0.5);
  EXPECT_FALSE(Data().IsRelative());

  // Needed again because the first call left 0, and the check below would then pass without a
  // restart.
  view.m_nAvgCount = 5;
  Data().SetRelative(1192);
  EXPECT_TRUE(Data().IsRelative());
  EXPECT_EQ(view.m_dReference, 2.0);
  EXPECT_EQ(view.m_nAvgCount, 0);
}

TEST_F(MeterDataTest, RangeSettersStoreAndEndRelativeModeUnlessALoggerRuns) {
  const struct {
    void (CMeterData::*setter)(int);
    uint32_t CMeterData::*field;
    int id;
    int loggerKind;
    uint32_t relative;
  } cases[] = {
      {&CMeterData::SetVoltRange, &CMeterData::m_nVoltRange, 2103, 0, 1191},
      {&CMeterData::SetOhmRange, &CMeterData::m_nOhmRange, 2106, 0, 1191},
      {&CMeterData::SetCapRange, &CMeterData::m_nCapRange, 2115, 0, 1191},
      {&CMeterData::SetThermocoupleType, &CMeterData::m_nThermocouple, 1346, 0, 1191},
      {&CMeterData::SetVoltRange, &CMeterData::m_nVoltRange, 2101, 1, 1192},
      {&CMeterData::SetOhmRange, &CMeterData::m_nOhmRange, 4711, 2, 1192},  // stored unchecked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Settings().m_nMeterFunction = 1176;
    Settings().m_nLoggerKind = c.loggerKind;
    // Relative mode starts switched on so that its end can be seen: logger kind 0 turns it to
    // 1191, while kinds 1 and 2 leave 1192.
    Data().m_nRelative = 1192;
    (Data().*c.setter)(c.id);
    EXPECT_EQ(Data().*c.field, static_cast<uint32_t>(c.id));
    EXPECT_EQ(Data().m_nRelative, c.relative);
    // Storing a range does not select its quantity: 2103 is a voltage range, yet function 1176
    // stays.
    EXPECT_EQ(Settings().m_nMeterFunction, 1176);
  }
}

}  // namespace
}  // namespace meter_test
