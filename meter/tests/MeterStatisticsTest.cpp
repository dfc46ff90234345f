// Readouts and statistics: extremes with their time stamps, the average in the
// module's format, the over-range texts, the reference of relative mode and the
// invalidation of the readout areas.
#include <algorithm>

#include "meter/tests/MeterTestSupport.h"

namespace meter_test {
namespace {

// Checks what a run of readings leaves in the statistics: extremes, time stamps, average, reply
// records and the areas marked for redrawing. Each test starts from freshly reset statistics on
// function 1171 and feeds values through EvaluateReading or calls UpdateAverage, CaptureReference
// or ResetMeterStatistics itself. The virtual clock moves only through Advance, so time stamps can
// be compared as exact texts.
class MeterStatisticsTest : public MeterFixture {
 protected:
  MeterStatisticsTest() {
    Select(1171);
    m_core.m_strUnit = "V";
    // The reset puts the maximum at -9.9E+37 and the minimum at +9.9E+37, so the first normal
    // reading replaces both.
    m_core.ResetMeterStatistics();
  }
  void Feed(double v) { m_core.EvaluateReading(RecordingCore::ReplyText(v), v); }
  RecordingCore m_core;
};

TEST_F(MeterStatisticsTest, FirstReadingSetsBothExtremesAndEqualReadingsKeepTheirTimeStamps) {
  Feed(1.5);
  EXPECT_EQ(m_core.m_strMax, "1.500 V");
  EXPECT_EQ(m_core.m_strMin, "1.500 V");
  EXPECT_EQ(m_core.m_strMaxTime, "at 11 Dez 2026  08:30:05");
  EXPECT_EQ(m_core.m_strMinTime, "at 11 Dez 2026  08:30:05");
  EXPECT_EQ(Settings().m_nClockMonth, 12);
  EXPECT_STREQ(m_core.m_DmmReply.szMax, "+1.500000E+00\r");
  EXPECT_STREQ(m_core.m_DmmReply.szMin, "+1.500000E+00\r");

  m_clock.Advance(2000);
  // Equal to both extremes, so neither stamp may move to 08:30:07.
  Feed(1.5);
  EXPECT_EQ(m_core.m_strMaxTime, "at 11 Dez 2026  08:30:05");
  Feed(2.5);
  EXPECT_EQ(m_core.m_strMax, "2.500 V");
  EXPECT_EQ(m_core.m_strMaxTime, "at 11 Dez 2026  08:30:07");
  EXPECT_EQ(m_core.m_strMinTime, "at 11 Dez 2026  08:30:05");
  EXPECT_STREQ(m_core.m_DmmReply.szMax, "+2.500000E+00\r");
  EXPECT_STREQ(m_core.m_DmmReply.szMin, "+1.500000E+00\r");
  EXPECT_STREQ(m_core.m_DmmReply.szFetch, "+2.500000E+00\r");
  // (1.5 + 1.5 + 2.5) / 3 = 1.8333, shown with three decimals.
  EXPECT_EQ(m_core.m_strAvg, "1.833 V");
}

TEST_F(MeterStatisticsTest, AverageKeptInTheModuleFormat) {
  const struct {
    std::initializer_list<double> readings;
    const char* text;
  } cases[] = {
      {{12.3456}, "+1.234560E+01\r\n"},
      {{0.0}, "+0.000000E+00\r\n"},
      {{1.0, -1.0}, "+0.000000E+00\r\n"},
      {{-0.5}, "-5.000000E-01\r\n"},
      {{2e-7, 4e-7}, "+3.000000E-07\r\n"},
  };
  for (const auto& c : cases) {
    // Clears the sum and count, otherwise the average would run on over the earlier cases.
    m_core.ResetMeterStatistics();
    for (double v : c.readings) m_core.UpdateAverage(v);
    EXPECT_STREQ(m_core.m_DmmReply.szAvg, c.text);
    EXPECT_STREQ(m_core.GetDmmReply().szAvg, c.text);
  }
  // While over range the record keeps the last average.
  m_core.m_bOverload = 1;
  m_core.UpdateAverage(9.9E+37);
  EXPECT_EQ(m_core.m_strAvg, "----");
  // This is the average of the table's last case, (2e-7 + 4e-7) / 2; a case added after it changes
  // this text.
  EXPECT_STREQ(m_core.m_DmmReply.szAvg, "+3.000000E-07\r\n");
}

TEST_F(MeterStatisticsTest, OverRangeShowsDashesAndClearsTheTimeStamps) {
  Feed(1.0);
  Feed(9.9E+37);
  EXPECT_EQ(m_core.m_strReading, "OVERLOAD");
  EXPECT_EQ(m_core.m_strMax, "----");
  EXPECT_EQ(m_core.m_strMin, "----");
  EXPECT_EQ(m_core.m_strMaxTime, "");
  EXPECT_EQ(m_core.m_strMinTime, "");
  EXPECT_EQ(m_core.m_strAvg, "----");
  EXPECT_EQ(m_core.m_dMax, 1.0);  // the extremes themselves stay
  EXPECT_EQ(m_core.m_nAvgCount, 2);
  EXPECT_STREQ(m_core.m_DmmReply.szMax, "+1.000000E+00\r");
  // The fetch record takes the over-range reply, while the maximum record keeps the last good one.
  EXPECT_STREQ(m_core.m_DmmReply.szFetch, "+9.900000E+37\r");
}

TEST_F(MeterStatisticsTest, ReferenceCaptureRestartsAndTakesThePresentReading) {
  Select(1172);
  Feed(2.0);
  m_core.m_strUnit = "Hz";  // left by the frequency step of the alternation
  // The reference comes from the present reading, which survives the restart of the statistics.
  // The unit must be put back before the text is formatted, or it would read in Hz.
  m_core.CaptureReference();
  EXPECT_EQ(m_core.m_dReference, 2.0);
  EXPECT_EQ(m_core.m_strUnit, "V");
  EXPECT_EQ(m_core.m_strReference, "2.000 V");
  EXPECT_EQ(m_core.m_nAvgCount, 0);
  EXPECT_EQ(m_core.m_dMax, -9.9E+37);

  Feed(9.9E+37);
  m_core.CaptureReference();
  EXPECT_EQ(m_core.m_strReference, "OVERLOAD");
  // An over-range capture changes only the text; the numeric reference stays at the earlier 2.0.
  EXPECT_EQ(m_core.m_dReference, 2.0);
}

TEST_F(MeterStatisticsTest, StatisticsStartTimeIsTheLocalTime) {
  // 61 seconds after 08:30:05 is 08:31:06, which tells this reset from the one in the constructor.
  m_clock.Advance(61000);
  m_core.ResetMeterStatistics();
  EXPECT_EQ(m_core.m_stStart.wMinute, 31);
  EXPECT_EQ(m_core.m_stStart.wSecond, 6);
  EXPECT_EQ(m_core.m_tStart, platform::SystemTimeToEpochMs(m_core.m_stStart) / 1000);
  EXPECT_EQ(m_core.m_dMin, 9.9E+37);
  EXPECT_EQ(m_core.m_dSum, 0.0);
}

TEST_F(MeterStatisticsTest, ReadoutAreasAreInvalidatedUnlessHelpRunsOrAnUpdateIsPrepared) {
  using A = MeterArea;
  const struct {
    bool help, update;
    // The order is compared too. The second case repeats 1.0 and sets no new extreme, yet both
    // time areas are still expected.
    std::vector<MeterArea> areas;
  } cases[] = {
      {false, false, {A::Statistics, A::MaxTime, A::Statistics, A::MinTime, A::Statistics, A::Reading}},
      {false, true, {A::Statistics, A::MaxTime, A::Statistics, A::MinTime, A::Statistics}},
      {true, false, {}},
  };
  for (const auto& c : cases) {
    Settings().m_bHelpMode = c.help;
    m_core.updateRunning = c.update;
    m_core.invalidated.clear();
    Feed(1.0);
    EXPECT_EQ(m_core.invalidated, c.areas) << c.help << c.update;
  }
  // The last case left help mode on, which would suppress the invalidation tested next.
  Settings().m_bHelpMode = 0;
  Settings().m_MeterData.m_nRelative = 1192;
  m_core.invalidated.clear();
  Feed(1.0);
  EXPECT_EQ(m_core.invalidated.front(), A::Relative);
}

}  // namespace
}  // namespace meter_test
