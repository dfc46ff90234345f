// The logger graph: levels chosen from the count, zoom and scroll clamps, the
// last-10-seconds window, the value axes and the display columns, and the zoom and
// scroll keys of the scope logger.
#include "meter/tests/LoggerTestSupport.h"

namespace meter_test {
namespace {

class LoggerGraphTest : public LoggerFixture {};

// The level is the first row whose length holds all the records, so 10 stays on the 10 s row and
// 11 moves to 20 s. The window is 500 pixels wide, which gives 10 / 500 = 0.02 s a pixel, and the
// two ticks lie at a tenth and nine tenths of it.
TEST_F(LoggerGraphTest, CountSelectsTheLevel) {
  const struct {
    int count, level, total, end, left, right;
    double spp;
  } cases[] = {
      {0, 0, 10, 10, 1, 9, 0.02},           {10, 0, 10, 10, 1, 9, 0.02},
      {11, 1, 20, 20, 2, 18, 0.04},         {500, 5, 500, 500, 50, 450, 1.0},
      {501, 6, 1000, 1000, 100, 900, 2.0},  {691200, 20, 720000, 720000, 72000, 648000, 1440.0},
  };
  for (const auto& c : cases) {
    m_logger.m_nRecordCount = c.count;
    m_logger.GetLoggerGraphRange(0, 0, 0);
    EXPECT_EQ(m_logger.m_nRangeLevel, c.level) << c.count;
    EXPECT_EQ(m_logger.m_nTotalSeconds, c.total);
    EXPECT_EQ(m_logger.m_nWindowStart, 0);
    EXPECT_EQ(m_logger.m_nWindowEnd, c.end);
    EXPECT_EQ(m_logger.m_nLeftTickTime, c.left);
    EXPECT_EQ(m_logger.m_nRightTickTime, c.right);
    EXPECT_EQ(m_logger.m_dSecondsPerPixel, c.spp);
  }
  // Beyond the last row the level stays, with an exception line.
  m_logger.m_nRecordCount = 720001;
  m_logger.GetLoggerGraphRange(0, 0, 0);
  EXPECT_EQ(m_logger.m_nRangeLevel, 20);
  // The two pieces leave whatever stands between the brackets of the log line unchecked.
  EXPECT_TRUE(m_log.Contains("Exception / .\\LoggerView("));
  EXPECT_TRUE(m_log.Contains(") / CLoggerView::GetLoggerGraphRange\r\n"));
}

TEST_F(LoggerGraphTest, ZoomAndScrollAreClamped) {
  m_logger.m_nRecordCount = 500;  // level 5, 500 seconds
  // The second argument is the zoom, counted in rows below the level that the count chose; the
  // third is the scroll in seconds.
  m_logger.GetLoggerGraphRange(0, 9, 0);  // zoom beyond the level: row 0
  EXPECT_EQ(m_logger.m_dSecondsPerPixel, 0.02);
  EXPECT_EQ(m_logger.m_nWindowEnd, 10);
  m_logger.GetLoggerGraphRange(0, 2, 1000);  // row 3 (100 s): the window ends at the axis end
  // A 100 s window on a 500 s axis can start no later than 400, so a scroll of 1000 ends there.
  // The ticks move along, to 400 + 10 and 400 + 90.
  EXPECT_EQ(m_logger.m_nWindowStart, 400);
  EXPECT_EQ(m_logger.m_nWindowEnd, 500);
  EXPECT_EQ(m_logger.m_nLeftTickTime, 410);
  EXPECT_EQ(m_logger.m_nRightTickTime, 490);
  m_logger.GetLoggerGraphRange(0, 2, 120);
  EXPECT_EQ(m_logger.m_nWindowStart, 120);
  // Zoom and scroll change the window only; the axis length still comes from the count.
  EXPECT_EQ(m_logger.m_nTotalSeconds, 500);
}

// With state 2127 the window follows the last record. Records count from 0, so 300 of them end at
// second 299 and the window starts at 289. With fewer than that the start is held at 0, and 5
// records still get a full 10 s window.
TEST_F(LoggerGraphTest, LastTenSecondsWindow) {
  ScopeQuantities(1);
  Settings().m_nScopeLoggerState = 2127;
  m_logger.RescaleScopeGraph(5);
  EXPECT_EQ(m_logger.m_nWindowStart, 0);
  EXPECT_EQ(m_logger.m_nWindowEnd, 10);
  m_logger.RescaleScopeGraph(300);
  EXPECT_EQ(m_logger.m_nWindowStart, 289);
  EXPECT_EQ(m_logger.m_nWindowEnd, 299);
  EXPECT_EQ(m_logger.m_nLeftTickTime, 290);
  EXPECT_EQ(m_logger.m_nRightTickTime, 298);
  EXPECT_EQ(m_logger.m_dSecondsPerPixel, 0.02);
}

TEST_F(LoggerGraphTest, ScopeValueAxes) {
  const struct {
    int q, source, mathMode;
    float min, max, bottom, top;
  } cases[] = {
      {6, 0, 0, 0.0f, 0.0f, 0.0f, 3e-15f},     // time, all zero
      {2, 0, 0, 0.0f, 0.0f, 0.0f, 0.003f},     // duty cycle, all zero
      {21, 0, 0, 1.0f, 2.0f, 0.0f, 3.0f},      // 0.95 .. 2.05
      {21, 0, 0, -1.0f, 1.0f, -2.0f, 4.0f},    // -1.1 .. 1.1
      {5, 0, 0, -5.0f, -1.0f, 0.0f, 0.0f},     // frequency: never below zero
      {9, 2, 2, -1.0f, 1.0f, 0.0f, 4.0f},      // T-Max of the FFT: a frequency
      {21, 0, 0, 7.0f, 7.0f, 7.0f, 7.0f},      // all equal: a step of 5e-9 (the first that fits 32 bits)
  };
  for (const auto& c : cases) {
    ScopeQuantities(2, c.q, c.source, 21, 1);
    // Source 2 with math mode 2 is the FFT, where quantity 9 is a frequency and so gets the zero
    // clamp.
    Settings().m_nMathMode = c.mathMode;
    m_logger.m_fMinA = c.min;
    m_logger.m_fMaxA = c.max;
    m_logger.AutoRangeScope(0);
    EXPECT_FLOAT_EQ(m_logger.m_fBottomA, c.bottom) << c.q << " " << c.min << " " << c.max;
    EXPECT_FLOAT_EQ(m_logger.m_fTopA, c.top) << c.q << " " << c.min << " " << c.max;
  }
}

// The range -0.010 .. -0.008 is laid on -0.012 .. -0.006 with step 0.002. For function 1176 the
// bottom is raised to 0 and the top is left negative, so top lies below bottom; the columns of
// such a range are all zero, as EmptyValueRangeGivesZeroHeights checks. Function 1171 keeps the
// negative bottom.
TEST_F(LoggerGraphTest, MeterValueAxisClampsOnlyTheBottom) {
  Select(1176);
  m_logger.m_fMeterMin = -0.010f;
  m_logger.m_fMeterMax = -0.008f;
  m_logger.AutoRangeMeter(0);
  EXPECT_EQ(m_logger.m_fMeterBottom, 0.0f);
  EXPECT_LT(m_logger.m_fMeterTop, 0.0f);
  Select(1171);
  m_logger.AutoRangeMeter(0);
  EXPECT_FLOAT_EQ(m_logger.m_fMeterBottom, -0.012f);
  EXPECT_FLOAT_EQ(m_logger.m_fMeterTop, -0.006f);
}

TEST_F(LoggerGraphTest, ScopeColumnsInterpolateTheRecords) {
  ScopeQuantities(1, 21, 0);
  // A ramp of 500 records from 0 to 499 on the range 0 .. 600: one record a pixel.
  for (int i = 0; i < 500; ++i) m_logger.m_pfScopeA[i] = static_cast<float>(i);
  m_logger.m_fBottomA = 0.0f;
  m_logger.m_fTopA = 600.0f;
  m_logger.m_nRecordCount = 500;
  m_logger.RescaleScopeGraph(500);
  EXPECT_EQ(m_logger.m_psColumnsA[0], 0);
  // The height is the value's share of a 150-pixel band: 100 / 600 * 150 = 25.
  EXPECT_EQ(m_logger.m_psColumnsA[100], 25);
  EXPECT_EQ(m_logger.m_psColumnsA[400], 100);
  EXPECT_TRUE(m_logger.Invalidated(LoggerArea::View));
  // Ten records over 500 pixels (0.02 s a pixel): steps of 50 columns, interpolated.
  ScopeQuantities(2, 21, 0, 21, 1);
  // Even records are 0 and odd ones 600, so each step between records is a full rise or fall.
  // Column 25 lies halfway from record 0 to record 1 and must be 75, half of the 150 that column
  // 50 reaches.
  for (int i = 0; i <= 10; ++i) m_logger.m_pfScopeB[i] = static_cast<float>(i % 2) * 600.0f;
  m_logger.m_fBottomB = 0.0f;
  m_logger.m_fTopB = 600.0f;
  m_logger.m_nRecordCount = 10;
  m_logger.RescaleScopeGraph(10);
  EXPECT_EQ(m_logger.m_psColumnsB[0], 0);
  EXPECT_EQ(m_logger.m_psColumnsB[25], 75);
  EXPECT_EQ(m_logger.m_psColumnsB[50], 150);
  EXPECT_EQ(m_logger.m_psColumnsB[75], 75);
}

// Top minus bottom is the divisor of the column height. When it is zero (scope part) or negative
// (meter part), the columns are set to 0 and nothing is divided.
TEST_F(LoggerGraphTest, EmptyValueRangeGivesZeroHeights) {
  ScopeQuantities(1, 21, 0);
  for (int i = 0; i < 10; ++i) m_logger.m_pfScopeA[i] = 5.0f;
  m_logger.m_fBottomA = 1.0f;
  m_logger.m_fTopA = 1.0f;
  m_logger.m_nRecordCount = 10;
  m_logger.RescaleScopeGraph(10);
  for (int c = 0; c < 450; ++c) ASSERT_EQ(m_logger.m_psColumnsA[c], 0) << c;
  Settings().m_nLoggerKind = 1;
  for (int i = 0; i < 10; ++i) m_logger.m_pfMeter[i] = 5.0f;
  m_logger.m_fMeterBottom = 2.0f;
  m_logger.m_fMeterTop = 1.0f;
  m_logger.RescaleMeterGraph(10);
  for (int c = 0; c < 450; ++c) ASSERT_EQ(m_logger.m_psMeterColumns[c], 0) << c;
}

// The meter graph has one curve over the whole 300-pixel band, twice the scope's 150. The only
// non-zero record is number 5, at column 5 * 50 = 250; column 225 is halfway up to it.
TEST_F(LoggerGraphTest, MeterColumnsUseTheFullBand) {
  Select(1171);
  for (int i = 0; i <= 10; ++i) m_logger.m_pfMeter[i] = i == 5 ? 3.0f : 0.0f;
  m_logger.m_fMeterBottom = 0.0f;
  m_logger.m_fMeterTop = 3.0f;
  m_logger.RescaleMeterGraph(10);
  EXPECT_EQ(m_logger.m_psMeterColumns[250], 300);
  EXPECT_EQ(m_logger.m_psMeterColumns[225], 150);
  EXPECT_FALSE(m_logger.Invalidated(LoggerArea::View));
}

class LoggerKeyTest : public LoggerFixture {
 protected:
  // The zoom and scroll keys act only on a stopped scope recording, so each key test starts from
  // that state.
  LoggerKeyTest() {
    ScopeQuantities(1);
    m_logger.m_bScopeStopped = 1;
  }
  // True while the limit message is up with its three-second timer started last. The list of
  // timers keeps old entries, so a test that expects the message a second time has to see
  // m_bMessage cleared in between.
  bool LimitShown() const {
    return m_logger.m_bMessage == 1 && m_logger.m_nMessageId == 0 && !m_logger.timersStarted.empty() &&
           m_logger.timersStarted.back() == std::make_pair(TIMER_LOGGER_MESSAGE, 3000u);
  }
};

TEST_F(LoggerKeyTest, ZoomKeys) {
  m_logger.m_nRecordCount = 500;
  m_logger.RedrawScopeGraph();
  EXPECT_TRUE(m_logger.OnGraphKey(56));
  EXPECT_EQ(m_logger.m_nZoom, 1);
  // One row below 500 s is the 250 s row, and 250 / 500 = 0.5 s a pixel.
  EXPECT_EQ(m_logger.m_dSecondsPerPixel, 0.5);
  EXPECT_FALSE(LimitShown());
  m_logger.m_nZoom = 5;
  // The zoom was set by hand, so the graph is redrawn to bring the seconds per pixel in line
  // before the key looks at them.
  m_logger.RedrawScopeGraph();
  m_logger.OnGraphKey(56);  // already at 0.02 s a pixel
  EXPECT_TRUE(LimitShown());
  EXPECT_EQ(m_logger.m_nZoom, 5);
  m_logger.m_nScroll = 30;
  m_logger.m_nZoom = 1;
  m_logger.OnGraphKey(39);
  EXPECT_EQ(m_logger.m_nZoom, 0);
  // At zoom 0 the window covers the whole axis and leaves no room for a scroll of 30.
  EXPECT_EQ(m_logger.m_nScroll, 0);
  EXPECT_EQ(m_logger.m_bMessage, 0);
  m_logger.OnGraphKey(39);
  EXPECT_TRUE(LimitShown());
  // Running, or with the last-10-seconds range: only the message.
  m_logger.m_bScopeStopped = 0;
  // Without this the message of the key before would still count as shown.
  m_logger.m_bMessage = 0;
  m_logger.OnGraphKey(56);
  EXPECT_TRUE(LimitShown());
  EXPECT_EQ(m_logger.m_nZoom, 0);
  // Other logger kinds leave the keys to others.
  Settings().m_nLoggerKind = 1;
  EXPECT_FALSE(m_logger.OnGraphKey(56));
}

TEST_F(LoggerKeyTest, HeldScrollKeyMovesFurtherEachRepeatAndStopsAtTheEnd) {
  m_logger.m_nRecordCount = 500;  // 500 s axis
  m_logger.m_nZoom = 2;           // 100 s window, 0.2 s a pixel: step 1
  m_logger.RedrawScopeGraph();
  // Each repeat adds its own number times the step, so the sums of 0, 1, 2, 3, 4 build up and a
  // held key speeds up.
  const int expected[] = {0, 1, 3, 6, 10};
  for (int repeat = 0; repeat < 5; ++repeat) {
    m_nLogRepCnt = repeat;
    m_logger.OnGraphKey(68);
    EXPECT_EQ(m_logger.m_nScroll, expected[repeat]);
  }
  EXPECT_FALSE(LimitShown());
  m_nLogRepCnt = 500;
  m_logger.OnGraphKey(68);
  // 10 + 500 is past the end and is held at 500 - 100 = 400. Reaching an end also sets the repeat
  // counter back to 0, so the next press starts slowly again.
  EXPECT_EQ(m_logger.m_nScroll, 400);
  EXPECT_EQ(m_nLogRepCnt, 0);
  EXPECT_TRUE(LimitShown());
  EXPECT_EQ(m_logger.m_nWindowStart, 400);
  m_nLogRepCnt = 3;
  m_logger.OnGraphKey(69);
  EXPECT_EQ(m_logger.m_nScroll, 397);
  m_nLogRepCnt = 1000;
  m_logger.OnGraphKey(69);
  EXPECT_EQ(m_logger.m_nScroll, 0);
  EXPECT_EQ(m_nLogRepCnt, 0);
}

// In this range the window follows the newest record and the scroll is left alone. The back key
// does nothing at all, while the forward key still shows the limit message.
TEST_F(LoggerKeyTest, ScrollInTheLastTenSecondsRange) {
  Settings().m_nScopeLoggerState = 2127;
  m_logger.m_nRecordCount = 100;
  m_logger.m_nScroll = 7;
  m_nLogRepCnt = 2;
  m_logger.OnGraphKey(69);
  EXPECT_EQ(m_logger.m_nScroll, 7);
  EXPECT_EQ(m_logger.m_bMessage, 0);
  m_logger.OnGraphKey(68);
  EXPECT_EQ(m_logger.m_nScroll, 7);
  EXPECT_TRUE(LimitShown());
}

}  // namespace
}  // namespace meter_test
