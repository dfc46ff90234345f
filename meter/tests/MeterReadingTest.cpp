// Reading evaluation: the reading texts of every function and range, sensor scaling,
// the settling rule, over range, the beeper, relative mode and the frequency bar range.
#include <cmath>

#include "meter/tests/MeterTestSupport.h"

namespace meter_test {
namespace {

// Feeds module readings to a recording core and checks the texts, counters, beeps and bar scale
// that come out. Some tests choose the function through Select, set m_strUnit by hand and send
// values through Feed into EvaluateReading, which takes the reply text and the number together.
// Others call SubUnitConvert, IsOverRange, UpdateBeeper or UpdateFrequencyScale directly to check
// one step alone. The core and the settings carry over from case to case within a test, so the
// order of the cases and the resets in the loops matter.
constexpr const char* kOhm = "\xCE\xA9";
// The literal is split before C because a hex escape takes in all hex digits that follow it, and C
// is one.
constexpr const char* kCelsius = "\xC2\xB0" "C";

class MeterReadingTest : public MeterFixture {
 protected:
  // Feeds module readings as FETCH? replies of the present function.
  void Feed(std::initializer_list<double> values) {
    // The text and the number must carry the same reading; ReplyText keeps seven significant
    // digits, enough for the values used here.
    for (double v : values) m_core.EvaluateReading(RecordingCore::ReplyText(v), v);
  }
  RecordingCore m_core;
};

TEST_F(MeterReadingTest, ReadingTextsFollowFunctionRangeScalingAndSettling) {
  const struct {
    int function;
    // 1194 leaves all three range settings automatic. Select sorts the other ids by number: 2100
    // to 2104 set the voltage range, 2105 to 2110 resistance and 2111 to 2115 capacitance.
    int range;
    const char* unit;
    std::initializer_list<double> readings;  // module readings, the last one shown
    // On fixed ranges the leading zeros follow the size before rounding. On 2104, 1.23 gets two
    // zeros and gives 001.2; 9.99 also gets two but rounds to 10.0, giving 0010.0.
    std::string shown;
  } cases[] = {
      // Voltage, automatic range: decimals by size.
      {1171, 1194, "V", {1.0}, "1.0000 V"},
      {1171, 1194, "V", {1.5}, "1.500 V"},
      {1171, 1194, "V", {10.0}, "10.000 V"},
      {1171, 1194, "V", {10.5}, "10.50 V"},
      {1171, 1194, "V", {-0.5}, "-0.5000 V"},
      {1173, 1194, "V", {150.0}, "150.0 V"},
      // Voltage, fixed ranges.
      {1171, 2100, "V", {0.0123}, "12.30 mV"},
      {1172, 2101, "V", {0.5}, "0.5000 V"},
      {1171, 2102, "V", {5.0}, "5.000 V"},
      {1171, 2103, "V", {5.5}, "05.50 V"},
      {1171, 2104, "V", {1.23}, "001.2 V"},
      {1171, 2104, "V", {9.99}, "0010.0 V"},
      {1171, 2104, "V", {-1.23}, "-001.2 V"},
      // Resistance: the magnitude; the first two readings settle.
      {1176, 1194, kOhm, {56789}, "56.789 kΩ"},
      {1176, 1194, kOhm, {123}, "123.0 Ω"},
      {1176, 1194, kOhm, {5, 5, -5}, "000.0 Ω"},
      {1176, 1194, kOhm, {0.5}, "OVERLOAD"},
      {1176, 1194, kOhm, {5, 5, 0.5}, "000.5 Ω"},
      {1176, 1194, kOhm, {456789}, "456.79 kΩ"},
      {1176, 1194, kOhm, {1234567}, "1.235 MΩ"},
      {1176, 1194, kOhm, {2.5e8}, "250.00 MΩ"},
      {1176, 2105, kOhm, {12.34}, "012.3 Ω"},
      {1176, 2106, kOhm, {2345}, "2.345 kΩ"},
      {1176, 2107, kOhm, {5000}, "05.00 kΩ"},
      {1176, 2108, kOhm, {150000}, "0.150 MΩ"},
      {1176, 2108, kOhm, {150e6}, "150.0 MΩ"},
      {1176, 2109, kOhm, {5e6}, "5.000 MΩ"},
      {1176, 2110, kOhm, {5e6}, "05.00 MΩ"},
      // Capacitance.
      {1177, 1194, "F", {4.7e-6}, "4.700 uF"},
      {1177, 1194, "F", {47e-9}, "047.0 nF"},
      {1177, 1194, "F", {47e-6}, "47.00 uF"},
      {1177, 1194, "F", {470e-6}, "470.0 uF"},
      {1177, 1194, "F", {2e-3}, "2.000 mF"},
      {1177, 1194, "F", {0.02}, ""},
      {1177, 2111, "F", {4.7e-7}, "470.0 nF"},
      {1177, 2112, "F", {4.7e-6}, "4.700 uF"},
      {1177, 2113, "F", {4.7e-6}, "04.70 uF"},
      {1177, 2114, "F", {4.7e-6}, "004.7 uF"},
      {1177, 2115, "F", {5e-3}, "5.000 mF"},
      // Diode and continuity: the magnitude in the base unit.
      {1178, 1194, "V", {1.2, 1.2, 0.0005}, "0.001 V"},
      {1178, 1194, "V", {1.2, 1.2, 0.612}, "0.612 V"},
      {1179, 1194, kOhm, {1.2, 1.2, 0.0004}, "000.0 Ω"},
      {1179, 1194, kOhm, {9.9}, "009.9 Ω"},
      // Sensors: temperature volts x 1000, pressure x 6.89476.
      {1180, 1194, kCelsius, {0.0235}, "023.5 °C"},
      {1180, 1194, kCelsius, {-0.010}, "-010.0 °C"},
      {1180, 1194, kCelsius, {1.0}, "OVERLOAD"},
      {1189, 1194, "kPa", {1.0}, "6.89 kPa"},
      {1184, 1194, "A", {0.0005}, "0.00 A"},
      {1185, 1194, "A", {1500}, "1.50 kA"},
      // Frequency: scaled, two decimals.
      {2234, 1194, "Hz", {4567.8}, "4.57 kHz"},
      {2234, 1194, "Hz", {50}, "50.00 Hz"},
      // The module's over-range value.
      {1171, 1194, "V", {9.9E+37}, "OVERLOAD"},
      {1171, 1194, "V", {-9.9E+37}, "OVERLOAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.range << " -> " << c.shown);
    Select(c.function, c.range);
    m_core.m_strUnit = c.unit;
    // A reply marked 4 counts as the main reading only in function 2234; elsewhere it would go to
    // the secondary readout and leave m_strReading alone.
    m_core.m_nReplyFunction = c.function == 2234 ? 4 : 0;
    // Restarts the settling rule for each case. A lone 0.5 on 1176 shows OVERLOAD, but after two
    // readings of 5 it shows 000.5 Ω, so a count left by the case before would change the result.
    m_core.m_nReadingCount = 0;
    // With the flag left set, the next normal reading would be taken as a return into range and
    // restart the statistics.
    m_core.m_bOverload = 0;
    Feed(c.readings);
    // The text is not cleared between cases, so the empty result for 0.02 F proves that the
    // evaluation itself blanked the 2.000 mF shown before.
    EXPECT_EQ(m_core.m_strReading, c.shown);
  }
}

// Tests the formatter alone, without the settling rule: -5 on 1176 gives 005.0 Ω here, while the
// same value fed after two settling readings shows 000.0 Ω. Capacitance is the counterexample that
// keeps its sign.
TEST_F(MeterReadingTest, MagnitudeFunctionsDropTheSign) {
  const struct {
    int function;
    const char* unit;
    double value;
    const char* shown;
  } cases[] = {{1176, kOhm, -5, "005.0 Ω"}, {1178, "V", -0.6, "0.600 V"}, {1179, kOhm, -3, "003.0 Ω"},
               {1177, "F", -4.7e-9, "-004.7 nF"}};
  for (const auto& c : cases) {
    Select(c.function);
    m_core.m_strUnit = c.unit;
    EXPECT_EQ(m_core.SubUnitConvert(c.value), c.shown);
  }
}

TEST_F(MeterReadingTest, AnIdOfNoRangeFormatsLikeTheSmallestFixedRange) {
  Select(1171);
  // Written directly because Select ignores ids outside its bands and would leave 1194, whose
  // automatic format shows 1.5 as 1.500 V instead of 1.5000 V.
  Settings().m_MeterData.m_nVoltRange = 1193;
  m_core.m_strUnit = "V";
  EXPECT_EQ(m_core.SubUnitConvert(1.5), "1.5000 V");
  Settings().m_nMeterFunction = 1176;
  Settings().m_MeterData.m_nOhmRange = 7;
  m_core.m_strUnit = kOhm;
  EXPECT_EQ(m_core.SubUnitConvert(1.5), "001.5 Ω");
}

// The limits themselves are over range, so 1180 accepts only values between -50 and 1000. The 1181
// limits are the same points after x 9/5 + 32: -58 and 1832. The values are already scaled; a
// module reading of 1.0 on 1180 becomes 1000 and therefore overloads.
TEST_F(MeterReadingTest, OverRangeLimitsOfTheTemperatures) {
  const struct {
    int function;
    double value;
    bool over;
  } cases[] = {{1180, -50, true},   {1180, -49.9, false}, {1180, 999.9, false}, {1180, 1000, true},
               {1181, -58, true},   {1181, 1831.9, false}, {1181, 1832, true},  {1171, 9.8E+37, false},
               {1171, 9.9E+37, true}, {1171, -9.9E+37, true}, {1176, 1e30, false}};
  for (const auto& c : cases) {
    Select(c.function);
    EXPECT_EQ(m_core.IsOverRange(c.value), c.over) << c.function << " " << c.value;
  }
}

// Continuity sounds below 10, so 9.9 switches the buzzer on and 10.0 off. For the diode, 0.6 gives
// one 50 ms beep and a repeat stays silent; the over-range value switches the buzzer off and arms
// the next beep.
TEST_F(MeterReadingTest, BeeperFollowsContinuityAndDiodeReadings) {
  const struct {
    int function;
    std::initializer_list<double> readings;
    std::vector<int> buzzer;
    std::vector<DWORD> beeps;
  } cases[] = {
      {1179, {9.9, 10.0}, {1, 0}, {}},
      // One beep for a good junction, until the probes are opened.
      {1178, {0.6, 0.6, 9.9E+37, 0.6}, {0}, {50, 50}},
      {1178, {0.03, 1.5, -0.2}, {1, 0, 0}, {}},
      {1171, {0.6, 9.9E+37}, {0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    Select(c.function);
    // The recorder only appends, so both lists are emptied to compare the calls of this case
    // alone. g_bDiodeBeeped is not reset here; the fixture clears it once per test.
    m_core.buzzer.clear();
    m_core.beeps.clear();
    for (double v : c.readings) m_core.UpdateBeeper(v);
    EXPECT_EQ(m_core.buzzer, c.buzzer);
    EXPECT_EQ(m_core.beeps, c.beeps);
  }
}

// The restart has to come before the new reading is added. If it came after, 2.0 would be wiped
// out and the count would be 0 instead of 1.
TEST_F(MeterReadingTest, ReturnIntoRangeRestartsTheStatisticsBeforeTheReadingCounts) {
  Select(1171);
  m_core.m_strUnit = "V";
  Feed({1.0, 3.0});
  EXPECT_EQ(m_core.m_nAvgCount, 2);
  Feed({9.9E+37, 9.9E+37});
  EXPECT_EQ(m_core.m_bOverload, 1);
  EXPECT_EQ(m_core.m_nAvgCount, 4);  // over-range readings still count
  EXPECT_EQ(m_core.m_strMax, "----");
  EXPECT_EQ(m_core.m_strMaxTime, "");
  EXPECT_EQ(m_core.m_strAvg, "----");
  Feed({2.0});
  EXPECT_EQ(m_core.m_bOverload, 0);
  EXPECT_EQ(m_core.m_nAvgCount, 1);
  EXPECT_EQ(m_core.m_dSum, 2.0);
  // The earlier 3.0 would still be the maximum, and 1.0 the minimum, if the statistics had not
  // restarted.
  EXPECT_EQ(m_core.m_dMax, 2.0);
  EXPECT_EQ(m_core.m_dMin, 2.0);
  EXPECT_EQ(m_core.m_strAvg, "2.000 V");
}

TEST_F(MeterReadingTest, RelativeModeShowsTheAbsoluteAndSubtractsTheReference) {
  Select(1171);
  m_core.m_strUnit = "V";
  Settings().m_MeterData.m_nRelative = 1192;
  // 1.5 - 1.0 is exact in binary, so the difference can be compared with EXPECT_EQ. The decimals
  // follow the difference, not the absolute value: 0.5 gets four and 1.5 gets three.
  m_core.m_dReference = 1.0;
  Feed({1.5});
  EXPECT_EQ(m_core.m_strAbsolute, "1.500 V");
  EXPECT_EQ(m_core.m_dReading, 0.5);
  EXPECT_EQ(m_core.m_strReading, "0.5000 V");
  Feed({9.9E+37});
  EXPECT_EQ(m_core.m_strAbsolute, "OVERLOAD");
}

TEST_F(MeterReadingTest, FrequencyRepliesOutsideTheFrequencyFunctionFeedTheSecondaryReadout) {
  Select(1172);
  m_core.m_strUnit = "Hz";
  m_core.m_nReplyFunction = 4;
  Feed({4567.8});
  // The secondary text stays in plain Hz; the main readout would show the same value as 4.57 kHz.
  EXPECT_EQ(m_core.m_strSecondary, "4567.8 Hz");
  EXPECT_EQ(m_core.m_dSecondary, 4567.8);
  EXPECT_EQ(m_core.m_nReadingCount, 0);
  EXPECT_EQ(m_core.m_strReading, "");
  m_core.m_bOverload = 1;
  // Over range replaces only the text. The number keeps the last good frequency, and 12.0 is not
  // stored.
  m_core.SetSecondaryText(12.0);
  EXPECT_EQ(m_core.m_strSecondary, "----");
  EXPECT_EQ(m_core.m_dSecondary, 4567.8);
}

TEST_F(MeterReadingTest, ReadingsDroppedInTheFrequencyAlternationAndOnADataConflict) {
  // The V AC step of the frequency function is counted but not shown.
  Select(2234);
  m_core.m_nReplyFunction = 1;
  Feed({1.0});
  EXPECT_EQ(m_core.m_nReadingCount, 1);
  EXPECT_EQ(m_core.m_strReading, "");
  EXPECT_EQ(m_core.m_DmmReply.szFetch[0], '\0');

  // The module answers another class than configured while the secondary readout logs.
  Select(1171);
  Settings().m_MeterData.m_nSecondary = 1342;
  Settings().m_nLoggerKind = 1;
  m_core.m_nReplyFunction = 4;
  m_core.m_nConfiguredFunction = 2;
  // The log is compared as a whole, so anything written earlier has to go first.
  m_log.Clear();
  Feed({1.0});
  EXPECT_EQ(m_log.Text(), "!Warning - DMM Data Conflict\r\n");
  // Still the 1 from the first part: a conflicting reply is dropped before it is counted.
  EXPECT_EQ(m_core.m_nReadingCount, 1);
  EXPECT_EQ(m_core.m_strSecondary, "");
}

// The full scale is in Hz and the label in prefixed units, so 4567.8 gives 10000 and 10 with k.
// The steps change at exactly 100 and 100000, and NaN ends in the lowest range.
TEST_F(MeterReadingTest, FrequencyBarRangeFollowsTheReading) {
  const struct {
    double reading;
    const char* prefix;
    double fullScale, label;
  } cases[] = {{4567.8, "k", 10000, 10}, {100000, "K", 400000, 400}, {99999, "k", 100000, 100},
               {100, "k", 1000, 1},      {99.9, "", 100, 100}, {std::nan(""), "", 100, 100}};
  Select(2234);
  for (const auto& c : cases) {
    m_core.m_dReading = c.reading;
    m_core.UpdateFrequencyScale();
    EXPECT_EQ(m_core.m_strPrefix, c.prefix) << c.reading;
    EXPECT_EQ(m_core.m_dFullScale, c.fullScale) << c.reading;
    EXPECT_EQ(m_core.m_dScaleLabel, c.label) << c.reading;
  }
  // Over range, or another function: the range stays.
  m_core.m_bOverload = 1;
  m_core.m_dReading = 5;
  m_core.UpdateFrequencyScale();
  EXPECT_EQ(m_core.m_strPrefix, "");
  EXPECT_EQ(m_core.m_dFullScale, 100);
  Select(1171);
  // Cleared so that only the function can hold the range; in 2234 a reading of 5000 would move the
  // full scale to 10000.
  m_core.m_bOverload = 0;
  m_core.m_dReading = 5000;
  m_core.UpdateFrequencyScale();
  EXPECT_EQ(m_core.m_dFullScale, 100);
}

// 1184 also reads in A but is expected to be false, so the unit does not decide the bar type.
TEST_F(MeterReadingTest, BipolarBarOnlyForDirectVoltageAndCurrent) {
  for (int function : {1171, 1172, 1173, 1176, 1184, 1185, 1186, 2234}) {
    Select(function);
    EXPECT_EQ(m_core.IsBipolarFunction(), function == 1171 || function == 1185 || function == 1186) << function;
  }
}

}  // namespace
}  // namespace meter_test
