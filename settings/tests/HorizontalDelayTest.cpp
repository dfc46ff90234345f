// The horizontal delay and its limits, the delay parts, the time reference, the zoom
// window position and the zoom ratio of a stopped record.
#include <gtest/gtest.h>

#include <array>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

using Parts = std::array<int32_t, 5>;  // s, ms, us, ns, ps

class HorizontalDelayTest : public FrontEndTest {
 protected:
  ~HorizontalDelayTest() override { GetHardware().m_bBootComplete = 0; }

  static Parts DelayParts() {
    const CSettingArchive& s = Settings();
    return {s.m_nDelayPartS, s.m_nDelayPartMs, s.m_nDelayPartUs, s.m_nDelayPartNs, s.m_nDelayPartPs};
  }
  static Parts EditParts() {
    const CSettingArchive& s = Settings();
    return {s.m_nDelayEditS, s.m_nDelayEditMs, s.m_nDelayEditUs, s.m_nDelayEditNs, s.m_nDelayEditPs};
  }
  // A delay at a time-base index through the delay parts and back.
  struct RoundTrip {
    int index, reference;
    double delay;
    Parts parts;
    double rebuilt;
  };
  static void ExpectRoundTrip(const RoundTrip& c) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.reference << " " << c.delay);
    Settings().m_nTimeBaseIndex = c.index;
    Settings().m_nTimeReference = c.reference;
    Settings().SetHorizontalDelay(c.index, c.delay);
    EXPECT_EQ(DelayParts(), c.parts);
    EXPECT_DOUBLE_EQ(Settings().m_dDelay, c.rebuilt);
  }
  static void UseMode(int mode) {
    GetHardware().m_bBootComplete = 1;
    Settings().m_nAcquisitionMode = static_cast<int16_t>(mode);
  }
};

TEST_F(HorizontalDelayTest, WorkedExamples) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;

  // A delay through the parts and back: rounded to whole columns, clipped by the limits.
  const RoundTrip roundTrips[] = {
      {0, 1, 123.4, {0, 0, 0, 4, 930}, 123.25},
      {0, 0, 123.4, {0, 0, 0, 14, 930}, 123.25},
      {31, 1, 1.7, {1, 1000, 0, 0, 0}, 2.0},  // the rounding does not carry
      {2, 1, -9876.5, {0, 0, -1, -975, -200}, -9876.0},
      {0, 1, -25000000000.0, {-1, 0, 0, 0, 0}, -25000000000.0},  // the minimum, -1 s
  };
  for (const RoundTrip& c : roundTrips) ExpectRoundTrip(c);

  // Seconds of 3 at index 8 (1 us/div) are past the largest delay.
  s.m_nTimeBaseIndex = 8;
  s.m_nTimeReference = 0;
  SetDelayParts({3, 0, 0, 0, 0});
  s.ClipDelayLimits();
  EXPECT_EQ(s.m_dDelay, 50000.0 - 250.0);

  // SetDelay clamps to the limits shifted by the reference.
  s.m_nTimeBaseIndex = 0;
  s.SetDelay(1e12);
  EXPECT_EQ(s.m_dDelay, 24999750.0);

  // Roll mode reads no delay but keeps it; the clamped delay leaves 300 columns.
  UseMode(112);
  s.m_dDelay = 5000.0;
  s.m_nTimeBaseIndex = 22;
  EXPECT_EQ(s.GetDelay(), 0.0);
  EXPECT_EQ(s.GetDelayClamped(), 0.0);
  EXPECT_EQ(s.m_dDelay, 5000.0);
  UseMode(110);
  EXPECT_EQ(s.GetDelay(), 5000.0);
  EXPECT_EQ(s.GetDelayClamped(), 300.0);

  // The zoom ratio of a stopped record.
  const struct {
    int stopped, shown;
    double ratio;
  } ratios[] = {{17, 17, 100}, {17, 18, 200}, {16, 25, 40000}, {10, 10, 5}, {0, 31, 200}};
  s.m_bRunning = 0;
  for (const auto& c : ratios) {
    s.m_nStopTimeBaseIndex = c.stopped;
    s.m_nTimeBaseIndex = c.shown;
    EXPECT_EQ(s.GetTimeBaseZoomRatio(), c.ratio) << c.stopped << " " << c.shown;
  }
  s.m_bRunning = 1;
  EXPECT_EQ(s.GetTimeBaseZoomRatio(), 200.0);

  // Zoom window limits: main index 20, 2 steps (zoom index 17).
  const struct {
    int main, steps, reference;
    double lo, hi;
  } pans[] = {
      {20, 2, 1, -2700, 2700}, {20, 2, 0, -200, 5200}, {20, 2, 2, -5200, 200}, {0, 0, 1, 0, 0}, {0, 0, 0, 250, 250}};
  for (const auto& c : pans) {
    SCOPED_TRACE(::testing::Message() << c.main << " " << c.steps << " " << c.reference);
    s.m_nTimeBaseIndex = c.main;
    s.m_nZoomSteps = static_cast<int16_t>(c.steps);
    s.m_nTimeReference = c.reference;
    EXPECT_EQ(s.GetMinPanPosition(), c.lo);
    EXPECT_EQ(s.GetMaxPanPosition(), c.hi);
  }
  // At main index 0 the zoom window is the main window: the position is forced.
  s.m_nTimeBaseIndex = 0;
  s.m_nZoomSteps = 0;
  s.m_nTimeReference = 1;
  s.SetZoomPosition(123.0, 0, 1);
  EXPECT_EQ(s.m_dHorizontalPosition, 0.0);
  s.m_nTimeReference = 0;
  s.SetZoomPosition(-77.0, 0, 1);
  EXPECT_EQ(s.m_dHorizontalPosition, 250.0);

  // A zoom position as edit parts, centre reference.
  s.m_nTimeReference = 1;
  s.SplitDelayIntoParts(0, 9876.5);
  EXPECT_EQ(EditParts(), (Parts{0, 0, 0, 395, 60}));
  s.SplitDelayIntoParts(21, 9876.5);
  EXPECT_EQ(EditParts(), (Parts{3, 950, 600, 0, 0}));
}

TEST_F(HorizontalDelayTest, DelayLimitsByIndexAndModel) {
  const struct {
    int index, model;
    double max, min;
  } cases[] = {
      {0, 1, 25000000, -25000000000.0},
      {0, 0, 3000000, -25000000000.0},
      {11, 0, 600, -5000000},
      {13, 1, 1000, -1000000},
      {14, 1, 1000, -500000},
      {22, 1, 600, -500000},
      {23, 0, 600, -250000},
      {31, 1, 600, -500},
      {32, 1, 600, -500000},
      {-1, 1, 600, -500000},
      {0x10000 + 31, 1, 600, -500},  // the low 16 bits count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.model);
    Settings().m_nTimeBaseIndex = c.index;
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    EXPECT_EQ(Settings().GetMaxDelay(), c.max);
    EXPECT_EQ(Settings().GetMinDelay(), c.min);
  }
}

TEST_F(HorizontalDelayTest, ShownLimitsFollowTheStoppedRecord) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;
  s.m_nTimeBaseIndex = 31;
  s.m_nStopTimeBaseIndex = 12;
  s.m_bRunning = 1;
  EXPECT_EQ(s.GetMaxDelayShown(), 600.0);
  EXPECT_EQ(s.GetMinDelayShown(), -500.0);
  s.m_bRunning = 0;
  EXPECT_EQ(s.GetMaxDelayShown(), 2500.0);
  EXPECT_EQ(s.GetMinDelayShown(), -2500000.0);
  s.m_dStopDelay = -1e12;
  EXPECT_EQ(s.GetStopDelayClamped(), -500.0);  // the live index's limits
  s.m_dStopDelay = 1e12;
  EXPECT_EQ(s.GetStopDelayClamped(), 300.0);
}

TEST_F(HorizontalDelayTest, TouchedDelayRaisesTheLimitOrTheValueNotice) {
  CSettingArchive& s = Settings();
  s.m_nTimeBaseIndex = 17;
  s.m_nModelFlag = 1;
  s.m_nTimeReference = 2;
  const int32_t now = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  const auto setAll = [&s] {
    for (int32_t* stamp :
         {&s.m_nCh1OffsetNoticeTime, &s.m_nCh2OffsetNoticeTime, &s.m_nEventNoticeTime, &s.m_nCursorNoticeTime,
          &s.m_nHorizontalLimitNoticeTime, &s.m_nMathNoticeTime, &s.m_nCh1PositionNoticeTime,
          &s.m_nCh2PositionNoticeTime, &s.m_nDelayValueNoticeTime, &s.m_nTimeBaseNoticeTime}) {
      *stamp = 5;
    }
  };
  setAll();
  const int bars = GetScopeView().m_nStatusBarUpdates;
  s.SetDelayTouched(2000.0);
  EXPECT_EQ(s.m_dDelay, 1250.0);
  EXPECT_EQ(s.m_nHorizontalLimitNoticeTime, now);
  EXPECT_EQ(s.m_nDelayValueNoticeTime, 0);
  EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, bars + 1);

  setAll();
  s.SetDelayTouched(-12.5);
  EXPECT_EQ(s.m_dDelay, -12.5);
  EXPECT_EQ(s.m_nDelayValueNoticeTime, now);
  for (int32_t stamp :
       {s.m_nCh1OffsetNoticeTime, s.m_nCh2OffsetNoticeTime, s.m_nEventNoticeTime, s.m_nCursorNoticeTime,
        s.m_nHorizontalLimitNoticeTime, s.m_nMathNoticeTime, s.m_nCh1PositionNoticeTime, s.m_nCh2PositionNoticeTime}) {
    EXPECT_EQ(stamp, 0);
  }
  EXPECT_EQ(s.m_nTimeBaseNoticeTime, 5);  // not one of the delay notice's

  setAll();
  s.SetDelay(-1e9);
  EXPECT_EQ(s.m_dDelay, -500000.0 + 250.0);
  EXPECT_EQ(s.m_nHorizontalLimitNoticeTime, 5);  // the plain setter raises no notice
  EXPECT_EQ(s.m_nDelayValueNoticeTime, 5);
}

TEST_F(HorizontalDelayTest, TimeReferenceWakesTheAcquisition) {
  // Before the hardware start the wake-up event is reached by its name.
  const platform::EventHandle keyPad = platform::CreateEvent(false, false, "KeyPad_Event");
  platform::ResetEvent(keyPad);
  Settings().m_bSettingChanged = 0;
  Settings().SetTimeReference(2);
  EXPECT_EQ(Settings().m_nTimeReference, 2);
  EXPECT_EQ(Settings().m_bSettingChanged, 1);
  EXPECT_EQ(platform::WaitForSingleObject(keyPad, 0), platform::WAIT_OBJECT_0);
}

TEST_F(HorizontalDelayTest, DelayPartsAtEachBand) {
  Settings().m_nModelFlag = 1;
  const RoundTrip cases[] = {
      {1, 1, 10.37, {0, 0, 0, 1, 0}, 10.0},                 // 100 ps columns: nothing to round
      {3, 1, 3.3, {0, 0, 0, 1, 200}, 3.0},                  // 1320 ps to 1200 ps: 3 columns of 400
      {3, 1, 2.5, {0, 0, 0, 1, 200}, 3.0},                  // 1000 ps: the remainder of 1 ns + 0 ps rounds up
      {3, 1, -2.5, {0, 0, 0, -1, 200}, -2.0},               // -1000 ps is cut toward zero
      {4, 2, 1000, {0, 0, 0, 750, 0}, 1000},                // 750 columns of 1 ns after the +250 shift
      {9, 1, -12345.678, {0, 0, -493, -800, 0}, -12345.0},  // 40 ns columns: -827 ns cut toward zero
      {12, 1, 7.6, {0, 0, 3, 200, 0}, 8.0},                 // 3040 ns rounds to 3200 ns, 8 columns of 400
      {13, 0, 400, {0, 0, 650, 0, 0}, 400},                 // 1 us columns
      {20, 1, -3.3, {0, 0, -600, 0, 0}, -3.0},              // 200 us columns
      {21, 1, 1.7, {0, 0, 800, 0, 0}, 2.0},                 // 680 us to 800 us
      {25, 1, -44.4, {0, -440, 0, 0, 0}, -44.0},            // 10 ms columns
      {30, 0, -50, {80, 0, 0, 0, 0}, -50},                  // 200 columns of 400 ms after the -250 shift
      {0, 1, 1e12, {1, 0, 0, 0, 0}, 25000000},              // beyond a second: the sign only
      {5, 1, -1e12, {-2000, 0, 0, 0, 0}, -500000000},
      {6, 1, 2.6e8, {1, 40, 0, 0, 0}, 250000},  // 1.04 s: seconds 1, over the maximum
  };
  for (const RoundTrip& c : cases) ExpectRoundTrip(c);
}

// A delay of 10 ms .. 1 s at the fastest indexes keeps its millisecond digits, and a
// delay far outside the limits at the slow indexes is clipped, not wrapped to a small
// value by dropping whole 1e9 counts of the band's unit.
TEST_F(HorizontalDelayTest, DelayPartsKeepEveryDigit) {
  Settings().m_nModelFlag = 1;
  const RoundTrip cases[] = {
      {0, 1, -1e9, {0, -40, 0, 0, 0}, -1e9},  // -40 ms
      {0, 1, -12345678901.0, {0, -493, -827, -156, -40}, -12345678901.0},
      {2, 1, -4.9995e9, {0, -999, -900, 0, 0}, -4.9995e9},  // 200 ps columns, -999.9 ms
      {21, 1, -1e7, {-4000, 0, 0, 0, 0}, -500000},          // -4000 s at 400 us columns: the minimum
      {31, 1, 2e9, {2000000000, 0, 0, 0, 0}, 600},          // 2e9 s: the maximum
      {17, 1, 1e12, {20000000, 0, 0, 0, 0}, 1000},          // 2e7 s: the maximum
  };
  for (const RoundTrip& c : cases) ExpectRoundTrip(c);
}

TEST_F(HorizontalDelayTest, RebuildFromThePartsAtTheFastestIndexes) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;
  s.m_nTimeBaseIndex = 0;
  s.m_nTimeReference = 1;
  const struct {
    Parts parts;
    double delay;
  } cases[] = {
      {{0, -999, -999, -999, -981}, -25000000000.0},  // within half a column of -1 s
      {{0, -999, -999, -999, -980}, -24999999999.5},
      {{0, 1, 0, 0, 0}, 25000000},  // any positive millisecond is past 1 ms
      {{-1, 0, 0, 0, 0}, -25000000000.0},
      {{0, 0, 0, 0, 10}, 0.25},
  };
  for (const auto& c : cases) {
    SetDelayParts(c.parts);
    s.ClipDelayLimits();
    EXPECT_EQ(s.m_dDelay, c.delay) << c.parts[1] << " " << c.parts[4];
  }
}

TEST_F(HorizontalDelayTest, ClipDelayLimitsLogsPartsAndClipping) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;
  s.m_nTimeReference = 1;
  s.m_nTimeBaseIndex = 4;
  SetDelayParts({0, 0, 0, 5, 0});
  m_log.Clear();
  s.ClipDelayLimits();
  EXPECT_EQ(m_log.Text(),
            ">>> 0[s] 0[ms] 0[us] 5[ns] 0[ps]\r\n"
            ">>>1. dPreLimit:1000000.000000,dPostLimit:-1000000000.000000,dTpOffset:5.000000,tpOffset:5.000000\r\n");
  s.m_nTimeBaseIndex = 22;
  SetDelayParts({0, 700, 0, 0, 0});
  m_log.Clear();
  s.ClipDelayLimits();
  EXPECT_EQ(s.m_dDelay, 600.0);
  EXPECT_EQ(m_log.Text(),
            ">>> clipping 1\r\n"
            ">>>1. dPreLimit:600.000000,dPostLimit:-500000.000000,dTpOffset:600.000000,tpOffset:700.000000\r\n");
  SetDelayParts({-600, 0, 0, 0, 0});
  m_log.Clear();
  s.ClipDelayLimits();
  EXPECT_EQ(s.m_dDelay, -500000.0);
  EXPECT_TRUE(m_log.Contains(">>> clipping 2\r\n"));
}

TEST_F(HorizontalDelayTest, ZoomPositionWithinItsLimits) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;
  s.m_nTimeBaseIndex = 20;
  s.m_nZoomSteps = 2;  // zoom index 17, x = 10, k = 11
  s.m_nTimeReference = 1;
  const int32_t now = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  const struct {
    int mode, quiet;
    double position, stored;
    int32_t notice;
  } cases[] = {
      {111, 0, 100.0, 100.0, 0},   {111, 0, 2700.0, 2700.0, 0},   {111, 0, 2700.5, 2700.0, now},
      {111, 1, 2700.5, 2700.0, 5}, {110, 0, -9999.0, -2700.0, 5}, {111, 0, -2700.0, -2700.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    UseMode(c.mode);
    s.m_nTimeBaseNoticeTime = 5;
    s.SetZoomPosition(c.position, s.m_nZoomSteps, c.quiet);
    EXPECT_EQ(s.m_dHorizontalPosition, c.stored);
    EXPECT_EQ(s.m_nTimeBaseNoticeTime, c.notice);
  }
  // The delay range of the record shown: at index 31 (-500 .. 600) with 7 steps (zoom
  // index 23, x = 500, k = 501) the low side also stops at -500 x 501.
  s.m_nTimeBaseIndex = 31;
  s.m_nZoomSteps = 7;
  EXPECT_EQ(s.GetMinPanPosition(), -149700.0);
  s.SetZoomPosition(-149000.0, 7, 1);
  EXPECT_EQ(s.m_dHorizontalPosition, -149000.0);
  s.m_nTimeReference = 2;  // limits -274700 .. 24700
  s.SetZoomPosition(-260000.0, 7, 1);
  EXPECT_EQ(s.m_dHorizontalPosition, -250500.0);
}

TEST_F(HorizontalDelayTest, EditPartsBackToTheZoomPosition) {
  CSettingArchive& s = Settings();
  s.m_nModelFlag = 1;
  const struct {
    int main, steps, reference;
    double position;
    Parts parts;
    double stored;
  } cases[] = {
      {3, 2, 1, 9876.5, {0, 0, 0, 395, 60}, 2700.0},    // zoom index 0, x = 10: at most 2700
      {31, 9, 1, 9876.5, {3, 950, 600, 0, 0}, 9876.5},  // zoom index 21, x = 2500
      {24, 2, 0, -33.3, {0, 86, 680, 0, 0}, -33.3},     // 216.7 x 400 us: 86680 us
      {14, 0, 2, 12.34, {0, 0, -237, 0, 0}, -200.0},    // zoom index 13, x = 2: -800 .. -200
      {5, 0, 1, -600.0, {0, 0, 0, -600, 0}, -300.0},    // zoom index 4, x = 2: -300 .. 300
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.main << " " << c.steps << " " << c.position);
    s.m_nTimeBaseIndex = c.main;
    s.m_nZoomSteps = static_cast<int16_t>(c.steps);
    s.m_nTimeReference = c.reference;
    s.SplitDelayIntoParts(s.CalcOffsetTimeBaseIndex(), c.position);
    EXPECT_EQ(EditParts(), c.parts);
    s.ComputeDelayFromParts();
    EXPECT_DOUBLE_EQ(s.m_dHorizontalPosition, c.stored);
  }
}

}  // namespace
