// The logger's texts: scope and meter values, the scaled remote values, the readout
// parser, the time texts, the quantity labels and the meter function names.
#include "meter/tests/LoggerTestSupport.h"

namespace meter_test {
namespace {

class LoggerFormatTest : public LoggerFixture {};

// Zero has no magnitude to choose a prefix from, so its text depends on the quantity: plain V for
// quantity 21 but mHz for quantity 5. Other values are scaled to a prefix, -0.0123 to -12.300 mV,
// and beyond giga the number just grows, 2e12 to 2000.000 GV. The values 1e38, 2e38 and 3e38 are
// status codes and become words. Percent takes no prefix.
TEST_F(LoggerFormatTest, ScopeValues) {
  CSettingArchive& s = Settings();
  const struct {
    int q, source, mathMode;
    float value;
    int comma;
    const char* text;
  } cases[] = {
      {21, 0, 0, 0.0f, 0, "0.000 V"},
      {5, 0, 0, 0.0f, 0, "0.000 mHz"},
      {2, 0, 0, 50.0f, 0, "50.000 %"},
      {2, 0, 0, 5000.0f, 0, "5000.000 %"},
      {21, 0, 0, -0.0123f, 0, "-12.300 mV"},
      {21, 0, 0, 1.5e10f, 0, "15.000 GV"},
      {21, 0, 0, 2e12f, 0, "2000.000 GV"},
      {21, 0, 0, 2e38f, 1, "No signal"},
      {21, 0, 0, 1e38f, 0, "Undefined"},
      {21, 0, 0, 3e38f, 0, "No edges"},
      {6, 0, 0, 2.5e-6f, 1, "2,500 us"},
      {6, 0, 0, 4e-10f, 0, "400.000 ps"},
      {13, 2, 2, 0.0f, 0, "0.000 mdBV"},
      {13, 2, 1, 0.0f, 0, "0.000 V"},
      {5, 0, 0, 1234.0f, 1, "1,234 kHz"},
  };
  for (const auto& c : cases) {
    // The case is quantity A; quantity B stays fixed because only the text of A is checked.
    ScopeQuantities(2, c.q, c.source, 21, 1);
    // The math mode matters only for source 2: quantity 13 reads in dBV with mode 2 and in V with
    // mode 1.
    s.m_nMathMode = c.mathMode;
    s.m_nMathFunction = 1080;
    EXPECT_EQ(m_logger.FormatScopeValueA(c.value, c.comma), c.text) << c.q << " " << c.value;
  }
}

TEST_F(LoggerFormatTest, MeterValues) {
  const struct {
    int function;
    float stored;
    int ohm, comma;
    const char* text;
  } cases[] = {
      {1171, -9.9e10f, 1, 0, "OVERLOAD"},
      {1171, 0.0015f, 1, 0, "1.500 V"},
      {1171, 0.0015f, 1, 1, "1,500 V"},
      {1171, 0.0f, 1, 0, "0.000 mV"},
      {1177, 0.0f, 1, 0, "0.000 F"},
      {1177, 4.7e-12f, 1, 0, "4.700 nF"},
      {1180, 0.0235f, 1, 0, "23.500 'C"},
      {1180, 2.0f, 1, 0, "2000.000 'C"},
      {1176, 10.0f, 1, 0, "10.000 kOhm"},
      {1176, 10.0f, 0, 0, "10.000 k\xCE\xA9"},
      {1185, -0.0002f, 1, 0, "-200.000 mA"},
      {9999, 0.001f, 1, 0, "1.000 A"},
  };
  for (const auto& c : cases) {
    Select(c.function);
    EXPECT_EQ(m_logger.FormatMeterValue(c.stored, c.ohm, c.comma), c.text) << c.function << " " << c.stored;
  }
}

TEST_F(LoggerFormatTest, LastMeterValueWithoutRecords) {
  Select(1171);
  m_logger.m_nRecordCount = 0;
  // With no records there is no index count - 1 to read, so both texts are dashes.
  EXPECT_EQ(m_logger.FormatLastMeterValue(1, 0), "----");
  EXPECT_EQ(m_logger.FormatLastScaledValue(0), "----");
  m_logger.m_pfMeter[0] = 0.0015f;
  m_logger.m_pfMeter2[0] = 2.0f;
  // The count is what makes record 0 the last one; filling the arrays alone would still give
  // dashes.
  m_logger.m_nRecordCount = 1;
  EXPECT_EQ(m_logger.FormatLastMeterValue(1, 0), "1.500 V");
  Settings().m_MeterData.m_nSecondary = 1342;
  EXPECT_EQ(m_logger.FormatLastScaledValue(0), "2.000 kHz");
}

TEST_F(LoggerFormatTest, ScaledValues) {
  CMeterData& data = Settings().m_MeterData;
  const struct {
    int function;
    uint32_t secondary, thermocouple;
    float value;
    int comma;
    const char* text;
  } cases[] = {
      {1171, 1342, 1345, 2500.0f, 0, "2.500 MHz"}, {1171, 1342, 1345, 2.5f, 1, "2,500 kHz"},
      {1180, 1342, 1345, 0.5f, 0, "500.000 K"},    {1181, 1341, 1346, 0.0005f, 0, "500.000 mJ"},
      {1171, 1341, 1345, -2.0f, 0, "-2.000 kJ"},
  };
  for (const auto& c : cases) {
    Select(c.function);
    data.m_nSecondary = c.secondary;
    data.m_nThermocouple = c.thermocouple;
    EXPECT_EQ(m_logger.FormatScaledValue(c.value, c.comma), c.text);
  }
}

TEST_F(LoggerFormatTest, ReadoutParser) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {">45.67mV", 0.04567f}, {"1.000 kHz", 1000.0f}, {"Undefined", 1e38f}, {"No signal", 2e38f},
      {"No edges", 3e38f},    {"----", 0.0f},          {"abc", 0.0f},       {"-2.5us", -2.5e-6f},
      {"<3.3GHz", 3.3e9f},    {"12.5 %", 12.5f},       {"7.0pF", 7e-12f},   {"", 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CLoggerView::ParseReadoutText(c.text), c.value) << c.text;
}

// Records are a second apart, so the total is the count less one: 3662 records span 3661 s, or
// 0:01:01:01. A count of 0 is held at 0 and does not go negative.
TEST_F(LoggerFormatTest, TimeTexts) {
  const struct {
    int count;
    const char* text;
  } totals[] = {{0, " Total Time : 0:00:00:00 s"}, {1, " Total Time : 0:00:00:00 s"},
                {3662, " Total Time : 0:01:01:01 s"}, {691201, " Total Time : 8:00:00:00 s"}};
  for (const auto& c : totals) {
    m_logger.m_nRecordCount = c.count;
    EXPECT_EQ(m_logger.FormatTotalTime(0), c.text);
  }
  // The count is still 691201 from the last case; argument 1 asks for the selected language, 0 for
  // English.
  EXPECT_EQ(m_logger.FormatTotalTime(1), " Gesamtzeit : 8:00:00:00 s");
  EXPECT_EQ(CLoggerView::FormatElapsed(90061), "1:01:01:01 s");
  // The day field does not show a hundred days: they read as 0, while the 5 s left over are kept.
  EXPECT_EQ(CLoggerView::FormatElapsed(100 * 86400 + 5), "0:00:00:05 s");
  const struct {
    int seconds;
    const char* text;
  } shorts[] = {{59, "59 s"}, {61, "01:01 s"}, {3600, "01:00:00 s"}, {90000, "1:01:00:00 s"}, {0, "00 s"}};
  // The short form drops leading fields that are zero, but keeps two digits for the seconds. Both
  // tick times get the same value, so either argument must give the same text.
  for (const auto& c : shorts) {
    m_logger.m_nLeftTickTime = c.seconds;
    m_logger.m_nRightTickTime = c.seconds;
    EXPECT_EQ(m_logger.FormatElapsedShort(0), c.text);
    EXPECT_EQ(m_logger.FormatElapsedShort(1), c.text);
  }
}

// The screen label is in the selected language and the CSV label in English. Delay and phase name
// a pair of sources, and source 1 reverses it. An unknown quantity such as -1 leaves only the
// source on the screen but CPeriod in the CSV, and a source beyond 2 leaves empty brackets.
TEST_F(LoggerFormatTest, QuantityLabels) {
  const struct {
    int q, source;
    const char* screen;
    const char* csv;
  } cases[] = {
      {5, 0, "Frequ.(1)", "Freq(1)"},
      {1, 0, "Verz\xC3\xB6gerung (1->2)", "Delay(1->2)"},
      {1, 1, "Verz\xC3\xB6gerung (2->1)", "Delay(2->1)"},
      {7, 2, "Phasenverschie (M->1)", "Phase(M->1)"},
      {31, 0, "Verz\xC3\xB6gerung(1->M)", "Delay(1->M)"},
      {32, 2, "Phasenverschie(M->2)", "Phase(M->2)"},
      {27, 0, "Wirkleist.", "Act.Pwr"},
      {-1, 1, "(2)", "CPeriod(2)"},
      {21, 3, "Spz-Spz()", "Vpp()"},
  };
  for (const auto& c : cases) {
    // Both quantities are set alike, so the A and B labels can share one expected text.
    ScopeQuantities(2, c.q, c.source, c.q, c.source);
    EXPECT_EQ(m_logger.GetQuantityLabelA(), c.screen);
    EXPECT_EQ(m_logger.GetQuantityLabelB(), c.screen);
    EXPECT_EQ(m_logger.GetCsvLabelA(), c.csv);
    EXPECT_EQ(m_logger.GetCsvLabelB(), c.csv);
  }
}

TEST_F(LoggerFormatTest, MeterFunctionNames) {
  const struct {
    int function;
    const char* name;
    const char* unit;
  } cases[] = {{1171, "VDC", "V"},         {1173, "VAC+VDC", "V"},     {1176, "Resistance", "Ohm"},
               {1180, "Degree C", "Deg.C"}, {1187, "Percent RH", "%"}, {1189, "Kpa", "Kpa"},
               {2234, "Frequency", "Hz"},  {1, "Default", " "}};
  // A function outside the table is named Default and has a single space as unit, not an empty
  // text.
  for (const auto& c : cases) {
    Select(c.function);
    EXPECT_EQ(m_logger.GetMeterModeName(), c.name);
    EXPECT_EQ(m_logger.GetMeterUnit(), c.unit);
  }
  Select(1);
  EXPECT_EQ(m_logger.GetMeterFunctionLabel(), "Default");
  Select(1171);
  EXPECT_FALSE(m_logger.GetMeterFunctionLabel().empty());
  CMeterData& data = Settings().m_MeterData;
  EXPECT_EQ(m_logger.GetMeterSubModeTag(), "< Off >");
  data.m_nSecondary = 1342;
  EXPECT_EQ(m_logger.GetMeterSubModeTag(), "< Hz >");
  Select(1180);
  data.m_nThermocouple = 1346;
  EXPECT_EQ(m_logger.GetMeterSubModeTag(), "< J >");
  data.m_nThermocouple = 1345;
  EXPECT_EQ(m_logger.GetMeterSubModeTag(), "< K >");
}

}  // namespace
}  // namespace meter_test
