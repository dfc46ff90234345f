// Level statistics: the worked examples on hand-made code traces, the sound handling of
// degenerate traces, and accuracy against synthetic signals whose answers are known.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "measure/MeasurementInternal.h"
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

constexpr int kZero = 256;

// A square wave of codes: high for `high` points out of `period`, starting at point `shift`.
WorkTrace SquareCodes(int period, int high, int highCode, int lowCode, int shift = 0) {
  WorkTrace trace{};
  for (int i = 0; i < kWorkPoints; ++i) {
    const int x = ((i - shift) % period + period) % period;
    trace[i] = static_cast<uint16_t>(x < high ? highCode : lowCode);
  }
  return trace;
}

// Every float of the record, for the checks that nothing is NaN or infinite: the results
// up to the power factor and the factors and levels after the crossing lists.
std::vector<float> AllFloats(const MeasureResult& r) {
  auto copy = [&r](size_t from, size_t to, std::vector<float>& out) {
    const size_t count = (to - from) / sizeof(float);
    const size_t size = out.size();
    out.resize(size + count);
    std::memcpy(out.data() + size, reinterpret_cast<const unsigned char*>(&r) + from, count * sizeof(float));
  };
  std::vector<float> values;
  copy(offsetof(MeasureResult, m_fFrequency), offsetof(MeasureResult, m_nUpCrossing), values);
  copy(offsetof(MeasureResult, m_fFreqPerPoint), offsetof(MeasureResult, m_bMaxClipped), values);
  return values;
}

class LevelStatisticsTest : public MeasureTest {};

// ---- Worked examples ----

TEST_F(LevelStatisticsTest, SquareWaveOfFiftyPointsGivesPeriodFrequencyAndDuty) {
  const MeasureResult& r = Statistics(SquareCodes(50, 25, 352, 160, 10));
  EXPECT_FLOAT_EQ(r.m_fPeriod, 50.0f);
  EXPECT_FLOAT_EQ(r.m_fFrequency, 0.02f);
  EXPECT_FLOAT_EQ(r.m_fPosDuty, 50.05f);
  EXPECT_FLOAT_EQ(r.m_fNegDuty, 50.05f);
  EXPECT_FLOAT_EQ(r.m_fPosWidth, 25.0f);
  EXPECT_FLOAT_EQ(r.m_fNegWidth, 25.0f);
  EXPECT_FLOAT_EQ(r.m_fTop, 96.0f);  // from the histogram: the period is 26 points or more
  EXPECT_FLOAT_EQ(r.m_fBase, -96.0f);
  EXPECT_FLOAT_EQ(r.m_fAmplitude, 192.0f);
  EXPECT_FLOAT_EQ(r.m_fPeakToPeak, 192.0f);
  EXPECT_FLOAT_EQ(r.m_fL50, 256.0f);
  EXPECT_EQ(r.m_nUpCount, 12);
  EXPECT_EQ(r.m_nDownCount, 12);
  EXPECT_EQ(engine->m_nEdgeMissingMain[0], 0);
  EXPECT_EQ(engine->m_nEdgeMissingMain[3], 0);
  EXPECT_FLOAT_EQ(r.m_fOvershoot, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fPreshoot, 0.0f);
}

TEST_F(LevelStatisticsTest, ShortPeriodTakesTopAndBaseAtTheExtremesPoints) {
  // 20-point period whose high phase is mostly 350 with one point of 360 (the maximum).
  WorkTrace trace = SquareCodes(20, 10, 350, 160);
  trace[45] = 360;
  const MeasureResult& r = Statistics(trace);
  EXPECT_FLOAT_EQ(r.m_fPeriod, 20.0f);
  EXPECT_FLOAT_EQ(r.m_fTMax, 45.0f);
  EXPECT_FLOAT_EQ(r.m_fTop, 360.0f - kZero);  // the code at T-Max, not the histogram's 350
  EXPECT_FLOAT_EQ(r.m_fBase, 160.0f - kZero);
  EXPECT_FLOAT_EQ(r.m_fAmplitude, 350.0f - 160.0f);  // not recomputed after the fallback
}

TEST_F(LevelStatisticsTest, TopWithFewerThanTenPointsFallsBackToMax) {
  // 100-point period: the high phase climbs one code a point, so no top code repeats.
  WorkTrace trace{};
  for (int i = 0; i < kWorkPoints; ++i) {
    const int x = i % 100;
    trace[i] = static_cast<uint16_t>(x < 50 ? 300 + x : 160);
  }
  const MeasureResult& r = Statistics(trace);
  EXPECT_FLOAT_EQ(r.m_fPeriod, 100.0f);
  EXPECT_FLOAT_EQ(r.m_fMax, 349.0f - kZero);
  EXPECT_FLOAT_EQ(r.m_fTop, r.m_fMax);
  EXPECT_FLOAT_EQ(r.m_fBase, 160.0f - kZero);
}

TEST_F(LevelStatisticsTest, RiseTimeAndMarkersFromTheTenAndNinetyPercentLevels) {
  // Flat at 100 up to point 98, then 10 codes a point up to 400 at point 128, and back to
  // 100 from point 400.
  WorkTrace trace{};
  for (int i = 0; i < kWorkPoints; ++i) trace[i] = static_cast<uint16_t>(std::clamp(100 + 10 * (i - 98), 100, 400));
  for (int i = 400; i < kWorkPoints; ++i) trace[i] = 100;
  const MeasureResult& r = Statistics(trace);
  // L10 = 0.1 x 300 + 100 = 130: first even i with v[i] <= 130 < v[i+2] is 100, so start 101;
  // L90 = 370: the first odd j from 101 with v[j-2] <= 370 <= v[j] is 125, so end 124.
  EXPECT_FLOAT_EQ(r.m_fL10, 130.0f);
  EXPECT_FLOAT_EQ(r.m_fL90, 370.0f);
  EXPECT_FLOAT_EQ(r.m_fRiseMarker[0], 101.0f - 300.0f);
  EXPECT_FLOAT_EQ(r.m_fRiseMarker[1], 124.0f - 300.0f);
  EXPECT_FLOAT_EQ(r.m_fRise, 23.0f);
  EXPECT_EQ(engine->m_nEdgeMissingMain[0], 0);
}

TEST_F(LevelStatisticsTest, PointsWithoutSampleNeverBecomeTheMinimum) {
  WorkTrace trace = SquareCodes(50, 25, 352, 160);
  trace[0] = 0;
  trace[10] = 0;
  trace[77] = 150;
  const MeasureResult& r = Statistics(trace);
  EXPECT_FLOAT_EQ(r.m_fTMin, 512.0f);  // point 0 holds no sample: nothing replaces the start value
  trace[0] = 200;
  const MeasureResult& again = Statistics(trace);
  EXPECT_FLOAT_EQ(again.m_fTMin, 77.0f);
}

// When point 0 holds the minimum only its value is taken there: the minimum's point keeps
// its start value 512; with a short or missing period Base is read at the lowest sample's
// point, not at point 512 (a single rising step read Base = Top and Preshoot 100 %).
TEST_F(LevelStatisticsTest, MinimumAtPointZeroKeepsTheMinimumPointAt512) {
  WorkTrace step{};
  for (int i = 0; i < kWorkPoints; ++i) step[i] = static_cast<uint16_t>(i < 300 ? 162 : 350);
  WorkTrace flat;
  flat.fill(200);
  struct Case {
    const char* name;
    WorkTrace trace;
    float tMax, base, preshoot;
  };
  const Case cases[] = {
      // Flat: no code replaces the maximum at point 0; Top and Base end at Max and Min.
      {"flat", flat, 0.0f, 200.0f - kZero, 0.0f},
      // Square of 50 points that starts low: Top and Base from the histogram.
      {"square starting low", SquareCodes(50, 25, 352, 160, 25), 25.0f, 160.0f - kZero, 0.0f},
      // One rising step at point 300: no period, so Base is the code at point 0 (162).
      {"single step", step, 300.0f, 162.0f - kZero, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeasureResult& r = Statistics(c.trace);
    EXPECT_FLOAT_EQ(r.m_fTMin, 512.0f);
    EXPECT_FLOAT_EQ(r.m_fTMax, c.tMax);
    EXPECT_FLOAT_EQ(r.m_fExtremeMarker[2], r.m_nUpCount >= 2 ? r.m_fPosWidthMarker[0] : 512.0f);
    EXPECT_FLOAT_EQ(r.m_fBase, c.base);
    EXPECT_FLOAT_EQ(r.m_fPreshoot, c.preshoot);
  }
}

// The Base search ends below the exact half of Min + Max: with an odd sum (100 + 301) the
// code 200 below the half 200.5 can be the Base, and the Top search starts at 200 as well.
TEST_F(LevelStatisticsTest, BaseSearchRunsToTheExactHalfOfAnOddSum) {
  WorkTrace trace{};
  for (int i = 0; i < kWorkPoints; ++i) trace[i] = static_cast<uint16_t>(i < 202 ? 150 : 200);
  trace[0] = 100;
  trace[1] = 301;
  for (bool zoom : {false, true}) {
    SCOPED_TRACE(zoom ? "zoom" : "main");
    const MeasureResult& r = zoom ? ZoomStatistics(trace) : Statistics(trace);
    EXPECT_FLOAT_EQ(r.m_fAmplitude, 0.0f);  // Top and Base both at 200
  }
}

TEST_F(LevelStatisticsTest, FlatTraceAtTheZeroCode) {
  WorkTrace trace;
  trace.fill(kZero);
  const MeasureResult& r = Statistics(trace);
  EXPECT_FLOAT_EQ(r.m_fAmplitude, 192.0f);  // Top 256 from the histogram, Base clipped to 64
  // Then Base falls back to Min, 0 V on the screen: it reads no clip sign.
  EXPECT_FLOAT_EQ(r.m_fBase, 0.0f);
  EXPECT_EQ(r.m_bBaseClipped, 0);
  EXPECT_EQ(r.m_bTopClipped, 0);
  EXPECT_FLOAT_EQ(r.m_fPeakToPeak, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fPeriod, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fFrequency, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fTop, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fBase, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fOvershoot, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fPreshoot, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fRmsDc, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fCrest, 0.0f);
  EXPECT_EQ(r.m_nUpCount, 0);
  EXPECT_EQ(r.m_nDownCount, 0);
  EXPECT_FLOAT_EQ(r.m_fMiddleCrossing[0], 0.0f);  // without crossings: the trigger point
  EXPECT_FLOAT_EQ(r.m_fMiddleCrossingLevel[0], 0.0f);
  EXPECT_EQ(engine->m_nEdgeMissingMain[0], 1);
  EXPECT_EQ(engine->m_nEdgeMissingMain[3], 1);
}

TEST_F(LevelStatisticsTest, MarkersMoveToTheCrossingsNearTheTriggerPoint) {
  // 120-point period, high on points 30..89 of each: rises at 30, 150, 270, 390, 510 and
  // falls at 90, 210, 330, 450, 570, an odd number of each.
  const MeasureResult& r = Statistics(SquareCodes(120, 60, 352, 160, 30));
  EXPECT_FLOAT_EQ(r.m_fPeriod, 120.0f);
  EXPECT_EQ(r.m_nUpCount, 5);
  EXPECT_EQ(r.m_nDownCount, 5);
  // The period ends at the first falling crossing after point 297, and starts at the middle
  // falling crossing of the list (the one before point 300).
  EXPECT_FLOAT_EQ(r.m_fPeriodMarker[0], -90.0f);
  EXPECT_FLOAT_EQ(r.m_fPeriodMarker[1], 30.0f);
  // The negative width spans the falling and the rising crossing around the trigger point.
  EXPECT_FLOAT_EQ(r.m_fNegWidthMarker[0], -90.0f);
  EXPECT_FLOAT_EQ(r.m_fNegWidthMarker[1], -30.0f);
  EXPECT_FLOAT_EQ(r.m_fMiddleCrossing[0], -30.0f);
  // With as many rising as falling crossings the cycle markers span the falling ones.
  EXPECT_FLOAT_EQ(r.m_fCycleMarker[0], 90.0f - 300.0f);
  EXPECT_FLOAT_EQ(r.m_fCycleMarker[1], 570.0f - 300.0f);
  // The main window puts the extreme markers on the first positive width.
  EXPECT_FLOAT_EQ(r.m_fExtremeMarker[1], r.m_fPosWidthMarker[0]);
  EXPECT_FLOAT_EQ(r.m_fExtremeMarker[0], r.m_fPosWidthMarker[0] + 30.0f);
  // The zoom window keeps them around T-Max and T-Min.
  const MeasureResult& zoom = ZoomStatistics(SquareCodes(120, 60, 352, 160, 30));
  EXPECT_FLOAT_EQ(zoom.m_fExtremeMarker[1], zoom.m_fTMax);
  EXPECT_FLOAT_EQ(zoom.m_fExtremeMarker[2], zoom.m_fTMin);
}

TEST_F(LevelStatisticsTest, TracesWithoutSpreadGiveFiniteResultsAndDeviationLevelsAtTheMean) {
  struct Case {
    const char* name;
    int code;
    int position;
  };
  for (const Case& c : {Case{"zero code", 256, 0}, Case{"no samples", 0, 0}, Case{"top of range", 510, 0},
                        Case{"offset", 300, -40}}) {
    SCOPED_TRACE(c.name);
    WorkTrace trace;
    trace.fill(static_cast<uint16_t>(c.code));
    for (int k = 0; k < 3; ++k) {
      const MeasureResult& r = Statistics(trace, k, c.position);
      EXPECT_FLOAT_EQ(r.m_fStdDeviation, 0.0f);
      EXPECT_FLOAT_EQ(r.m_fDevLowLevel, r.m_fAverage);
      EXPECT_FLOAT_EQ(r.m_fDevHighLevel, r.m_fAverage);
      for (float value : AllFloats(r)) ASSERT_TRUE(std::isfinite(value));
    }
  }
}

TEST_F(LevelStatisticsTest, ThirdTraceUsesTheMathOffsetAndTheChannelTwoSlots) {
  const WorkTrace trace = SquareCodes(50, 25, 300, 200);
  engine->m_KeptMain.m_nMaxCode[2] = 300;
  engine->m_KeptMain.m_nMinCode[2] = 200;
  engine->CalcLevelStatistics(trace, trace, 2, 17, -33, 50);
  const MeasureResult& r = engine->m_Main;
  EXPECT_FLOAT_EQ(r.m_fTop, 300.0f - (256 - 50));
  EXPECT_FLOAT_EQ(engine->m_KeptMain.m_fAcRmsCh2, r.m_fRmsAc);
  EXPECT_FLOAT_EQ(r.m_fPeriodPerTrace[2], 50.0f);
}

TEST_F(LevelStatisticsTest, CrossingListsStopAt120StoredEntries) {
  const MeasureResult& r = Statistics(SquareCodes(4, 2, 352, 160));
  EXPECT_EQ(r.m_nUpCount, 149);
  EXPECT_EQ(r.m_nUpCrossing[119], 4 * 119 + 4);
  for (float value : AllFloats(r)) ASSERT_TRUE(std::isfinite(value));
}

// The window counts points of the record the pass measures: 20 a work point in a
// 12000-point record, 2 in a 1200-point one.
TEST_F(LevelStatisticsTest, StoppedMagnifiedRecordCountsCrossingsInTheMeasurementWindow) {
  for (const int points : {12000, 1200}) {
    SCOPED_TRACE(points);
    SetUp();
    const int perWorkPoint = points / kWorkPoints;
    Settings().m_bRunning = 0;
    Settings().m_nStopTimeBaseIndex = 17;
    Settings().m_nTimeBaseIndex = 18;  // ratio 200
    Settings().m_nMeasureWindowStart = static_cast<int16_t>(100 * perWorkPoint);  // work points 102 ..
    Settings().m_nMeasureWindowEnd = static_cast<int16_t>(300 * perWorkPoint);    // .. 298
    engine->m_MainWindow = measurement::MainWindowOf(Settings(), points);
    const MeasureResult& r = Statistics(SquareCodes(50, 25, 352, 160));
    // Of the rising steps every 50 points, those at 150, 200 and 250 lie in points 102 .. 297.
    EXPECT_EQ(r.m_nUpCount, 3);
    EXPECT_EQ(r.m_nUpCrossing[0], 150);
    EXPECT_EQ(r.m_nUpCrossing[2], 250);
  }
}

// A stopped record shown at a coarser time base (or a zoom window moved partly off its
// record) fills only part of the screen: the work trace holds the record's samples at
// points `recordFirst` to `recordEnd`, a point of both (a mean of samples and empty
// points) at either edge and 0 (no sample) elsewhere. Every level the statistics give
// lies within the record's own levels, and the average, RMS and deviations are those
// of its samples.
TEST_F(LevelStatisticsTest, APartlyFilledWindowIsMeasuredOverItsSamples) {
  constexpr int kLow = 208, kHigh = 352;  // the record's levels: 0 V at 208 (position 48)
  constexpr int kPosition = 48;
  constexpr int kLowLevel = kLow - 256 + kPosition, kHighLevel = kHigh - 256 + kPosition;  // 0 and 144
  struct Case {
    const char* name;
    bool zoom;
    int points;            // record points measured (12000 or 1200)
    int start, stop;       // the window, in record points
    int recordFirst, recordEnd;  // work points holding samples
    int period, shift;     // the square wave's period and its first rising point
    float foundPeriod;     // the period the statistics find (0: none)
  };
  const Case cases[] = {
      {"one step coarser, in the middle", false, 12000, 4000, 8000, 200, 400, 50, 210, 50.0f},
      {"many steps coarser, a few points", false, 12000, 5800, 6200, 290, 310, 50, 275, 0.0f},
      {"from the screen's left", false, 12000, 0, 6000, 0, 300, 40, 5, 40.0f},
      {"to the screen's right, short record", false, 1200, 600, 1200, 300, 600, 60, 320, 60.0f},
      {"zoom window partly off its record", true, 12000, 3000, 12000, 150, 600, 50, 160, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = 0;
    s.m_nStopTimeBaseIndex = 17;
    s.m_nTimeBaseIndex = 18;  // ratio 200
    if (c.zoom) {
      s.m_nZoomMeasureWindowStart = static_cast<int16_t>(c.start);
      s.m_nZoomMeasureWindowEnd = static_cast<int16_t>(c.stop);
      engine->m_ZoomWindow = measurement::ZoomWindowOf(s, c.points);
    } else {
      s.m_nMeasureWindowStart = static_cast<int16_t>(c.start);
      s.m_nMeasureWindowEnd = static_cast<int16_t>(c.stop);
      engine->m_MainWindow = measurement::MainWindowOf(s, c.points);
    }
    WorkTrace trace{};
    const WorkTrace square = SquareCodes(c.period, c.period / 2, kHigh, kLow, c.shift);
    for (int i = c.recordFirst; i < c.recordEnd; ++i) trace[i] = square[i];
    if (c.recordFirst > 0) trace[c.recordFirst - 1] = kLow / 2;
    if (c.recordEnd < kWorkPoints) trace[c.recordEnd] = kLow / 2;
    // The samples' own statistics, relative to the zero code.
    double sum = 0.0, squares = 0.0;
    const int n = c.recordEnd - c.recordFirst;
    for (int i = c.recordFirst; i < c.recordEnd; ++i) {
      const double level = trace[i] - (256 - kPosition);
      sum += level;
      squares += level * level;
    }
    const double mean = sum / n, rms = std::sqrt(squares / n), deviation = std::sqrt(squares / n - mean * mean);
    // The pass keeps the extremes of the record's samples.
    KeptValues& kept = c.zoom ? engine->m_KeptZoom : engine->m_KeptMain;
    kept.m_nMaxCode[0] = kHigh;
    kept.m_nMinCode[0] = kLow;
    if (c.zoom) {
      engine->CalcZoomLevelStatistics(trace, trace, 0, kPosition, 0, 0);
    } else {
      engine->CalcLevelStatistics(trace, trace, 0, kPosition, 0, 0);
    }
    const MeasureResult& r = c.zoom ? engine->m_Zoom : engine->m_Main;
    EXPECT_FLOAT_EQ(r.m_fMax, kHighLevel);
    EXPECT_FLOAT_EQ(r.m_fMin, kLowLevel);
    // Two points at the record's edges may be left out (a reduction mixes them with
    // empty points): within what two points of the full swing move them, and 4 codes.
    const double within = 4.0 + 2.0 * (kHigh - kLow) / n;
    EXPECT_NEAR(r.m_fAverage, mean, within);
    EXPECT_NEAR(r.m_fRmsDc, rms, within);
    EXPECT_NEAR(r.m_fStdDeviation, deviation, within);
    EXPECT_NEAR(r.m_fRmsAc, deviation, within);
    const std::pair<const char*, float> levels[] = {
        {"Average", r.m_fAverage},          {"Top", r.m_fTop},
        {"Base", r.m_fBase},                {"deviation low level", r.m_fDevLowLevel},
        {"deviation high level", r.m_fDevHighLevel}, {"cycle mean", r.m_fCycleMean},
        {"RMS DC", r.m_fRmsDc},             {"middle crossing level", r.m_fMiddleCrossingLevel[0]},
    };
    for (const auto& [what, level] : levels) {
      EXPECT_GE(level, kLowLevel) << what;
      EXPECT_LE(level, kHighLevel) << what;
    }
    EXPECT_LE(r.m_fAmplitude, r.m_fPeakToPeak);
    for (float percent : {r.m_fOvershoot, r.m_fPreshoot}) {
      EXPECT_GE(percent, 0.0f);
      EXPECT_LE(percent, 100.0f);
    }
    // The extremes' points and the edges lie on the record.
    for (float point : {r.m_fTMax, r.m_fTMin}) {
      EXPECT_GE(point, c.recordFirst);
      EXPECT_LT(point, c.recordEnd);
    }
    EXPECT_FLOAT_EQ(r.m_fPeriod, c.foundPeriod);
    // Edges found (their missing flags clear) start on the record.
    const int16_t* missing = c.zoom ? engine->m_nEdgeMissingZoom : engine->m_nEdgeMissingMain;
    const std::pair<int16_t, float> edges[] = {{missing[0], r.m_fRiseMarker[0]}, {missing[3], r.m_fFallMarker[0]}};
    for (const auto& [edgeMissing, edgeStart] : edges) {
      if (edgeMissing == 0) {
        EXPECT_GE(edgeStart, c.recordFirst - measurement::kTriggerPoint);
      }
    }
  }
}

// A trace that starts high and ends after its second falling edge has no rising period:
// the period comes from the two falling crossings and spans the points from one to the
// next, as a rising period does (10 points a period read 10, the fewest a period may
// have), and the markers and the power measurements' pair span the same points. A second
// edge between the trace's last two points counts (a window of a few samples may hold
// no other).
TEST_F(LevelStatisticsTest, PeriodFromFallingCrossingsSpansCrossingToCrossing) {
  struct Case {
    int high, low, highAgain;  // runs from point 0; low from then to the end
  };
  for (const Case& c : {Case{7, 5, 5}, Case{30, 4, 6}, Case{3, 10, 10}, Case{100, 25, 26}, Case{1, 190, 200},
                        Case{300, 150, 149}, Case{588, 1, 10}}) {
    SCOPED_TRACE(testing::Message() << c.high << " " << c.low << " " << c.highAgain);
    WorkTrace trace{};
    for (int i = 0; i < kWorkPoints; ++i) {
      const bool high = i < c.high || (i >= c.high + c.low && i < c.high + c.low + c.highAgain);
      trace[i] = static_cast<uint16_t>(high ? 352 : 160);
    }
    const MeasureResult& r = Statistics(trace);
    const float period = static_cast<float>(c.low + c.highAgain);
    EXPECT_FLOAT_EQ(r.m_fPeriod, period);
    EXPECT_FLOAT_EQ(r.m_fPeriodEndCh1 - r.m_fPeriodStartCh1, period);
    EXPECT_FLOAT_EQ(r.m_fNegWidth, static_cast<float>(c.low));
  }
}

// ---- Zoom window ----

// The widths account for every point of a period, in the main window and in the zoom
// pane alike, whatever the points hold: each its own value of the signal, one sample
// held over two points (starting at either point of a pair), or samples 2, 3 or 5 points
// apart joined by straight lines. Over traces that repeat every P points (P whole: a
// sine, whose codes fall on the middle level on both edges at some phases, a square, a
// 10 % pulse and a sawtooth), each at every phase: a point above the middle level
// (Min + Max) / 2 is high, any other low; P points in a row hold the same count of high
// points wherever they start, so the Period is P, W+ that count, W- the rest of P, and
// +Duty + -Duty = 100.1 % (each duty carries its 0.05). The zoom pane's crossings look
// two points ahead, so this holds there where each run of high and of low points is two
// points long or more. Where P is no whole number of points, the two widths may come from
// cycles a point apart (a sample apart): they add up to the period within a point (a
// sample's points). (A point on the middle
// level at a rising edge counted in neither width: a sine the trigger locks there read
// +Duty and -Duty 48.050 % each; in the zoom pane, which counted a crossing one point
// after its step, a point on the middle made W- two points long: a 100-point sine read
// W+ 49, W- 53, Period 100.)
TEST_F(LevelStatisticsTest, TheWidthsOfARepeatingTraceAccountForEveryPointOfItsPeriod) {
  struct Shape {
    const char* name;
    int (*code)(double x);  // the code at a phase x in [0, 1) of the period
  };
  const Shape kShapes[] = {
      {"sine", [](double x) { return 256 + static_cast<int>(std::lround(96.0 * std::sin(2.0 * M_PI * x))); }},
      {"square", [](double x) { return x < 0.5 ? 352 : 160; }},
      {"10 % pulse", [](double x) { return x < 0.1 ? 352 : 160; }},
      {"sawtooth", [](double x) { return 160 + static_cast<int>(192.0 * x); }},
  };
  // What the points hold: a sample every `every` points, held over them or joined to the
  // next by a line, and the signal's periods in samples.
  struct Holding {
    const char* name;
    int every;
    bool lines;
    std::vector<double> periods;
  };
  const Holding kHoldings[] = {
      {"each point its own value", 1, false, {10.0, 12.0, 12.5, 25.0, 40.0, 37.5, 100.0}},
      {"a sample over two points", 2, false, {5.0, 6.0, 12.0, 12.5, 20.0, 50.0}},
      {"samples 2 points apart with lines", 2, true, {5.0, 6.0, 12.0, 12.5, 20.0, 50.0}},
      {"samples 3 points apart with lines", 3, true, {4.0, 10.0, 25.0, 40.0}},
      {"samples 5 points apart with lines", 5, true, {4.0, 10.0, 12.5, 40.0}},
  };
  for (const bool zoom : {false, true}) {
    for (const Holding& holding : kHoldings) {
      for (const Shape& shape : kShapes) {
        for (const double samples : holding.periods) {
          const double period = samples * holding.every;  // in points
          const bool whole = period == std::floor(period) && samples == std::floor(samples);
          for (int shift = 0; shift < static_cast<int>(std::ceil(period)); ++shift) {
            SCOPED_TRACE(testing::Message() << (zoom ? "zoom pane, " : "main window, ") << holding.name << ", "
                                            << shape.name << ", period " << period << " points, shift " << shift);
            const auto sampleCode = [&](double n) { return shape.code(std::fmod(n / samples + 1000.0, 1.0)); };
            WorkTrace trace{};
            for (int i = 0; i < kWorkPoints; ++i) {
              const double at = static_cast<double>(i - shift) / holding.every;
              const double n = std::floor(at);
              const double between = holding.lines ? at - n : 0.0;
              const double code = sampleCode(n) + (sampleCode(n + 1) - sampleCode(n)) * between;
              trace[static_cast<size_t>(i)] = static_cast<uint16_t>(std::lround(code));
            }
            const auto [low, high] = std::minmax_element(trace.begin(), trace.end());
            const double middle = (*low + *high) / 2.0;
            // The shortest run of points on one side of the middle.
            int shortest = kWorkPoints, run = 1;
            for (int i = 1; i < kWorkPoints; ++i) {
              if ((trace[i] > middle) == (trace[i - 1] > middle)) {
                ++run;
              } else {
                if (run < i) shortest = std::min(shortest, run);  // (the first run may be cut short)
                run = 1;
              }
            }
            if (zoom && shortest < 2) continue;
            const MeasureResult& r = zoom ? ZoomStatistics(trace) : Statistics(trace);
            const float sum = r.m_fPosWidth + r.m_fNegWidth;
            if (!whole) {
              EXPECT_NEAR(sum, r.m_fPeriod, static_cast<float>(holding.every))
                  << "W+ " << r.m_fPosWidth << ", W- " << r.m_fNegWidth;
              continue;
            }
            const auto highs = std::count_if(trace.begin(), trace.begin() + static_cast<int>(period),
                                             [middle](uint16_t code) { return code > middle; });
            EXPECT_FLOAT_EQ(r.m_fPeriod, static_cast<float>(period));
            EXPECT_FLOAT_EQ(r.m_fPosWidth, static_cast<float>(highs));
            EXPECT_FLOAT_EQ(r.m_fNegWidth, static_cast<float>(period - highs));
            EXPECT_NEAR(r.m_fPosDuty + r.m_fNegDuty, 100.1f, 1e-3f);
          }
        }
      }
    }
  }
}

TEST_F(LevelStatisticsTest, KeptExtremesBeyondTheBoundsAreClipped) {
  struct Case {
    bool zoom;
    int16_t keptMax, keptMin;
    int32_t maxClipped, minClipped;
    float max, min;  // absolute codes
  };
  // The zoom window clips only beyond its wider bounds 640 and -128.
  // Max above the screen, Min below it.
  for (const Case& c : {Case{false, 470, 40, 1, -1, 448, 64}, Case{false, 448, 64, 0, 0, 448, 64},
                        Case{true, 500, -100, 0, 0, 500, -100}, Case{true, 700, -200, 1, -1, 448, 64}}) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.keptMax);
    const WorkTrace trace = SquareCodes(50, 25, 352, 160);
    KeptValues& kept = c.zoom ? engine->m_KeptZoom : engine->m_KeptMain;
    kept.m_nMaxCode[0] = c.keptMax;
    kept.m_nMinCode[0] = c.keptMin;
    if (c.zoom) engine->CalcZoomLevelStatistics(trace, trace, 0, 0, 0, 0);
    else engine->CalcLevelStatistics(trace, trace, 0, 0, 0, 0);
    const MeasureResult& r = c.zoom ? engine->m_Zoom : engine->m_Main;
    EXPECT_EQ(r.m_bMaxClipped, c.maxClipped);
    EXPECT_EQ(r.m_bMinClipped, c.minClipped);
    EXPECT_FLOAT_EQ(r.m_fMax, c.max - kZero);
    EXPECT_FLOAT_EQ(r.m_fMin, c.min - kZero);
  }
}

// The zoom pane's crossings look two points ahead and pass the middle where the point
// between does: a 50-point square reads 50 points whichever point its edges fall on (it
// read 51 with the high run 24 points long, a crossing counted one point after its step).
TEST_F(LevelStatisticsTest, ZoomPeriodLooksTwoPointsAhead) {
  for (const int high : {24, 25}) {
    SCOPED_TRACE(high);
    const WorkTrace trace = SquareCodes(50, high, 352, 160, 7);
    EXPECT_FLOAT_EQ(Statistics(trace).m_fPeriod, 50.0f);
    EXPECT_FLOAT_EQ(ZoomStatistics(trace).m_fPeriod, 50.0f);
  }
}

TEST_F(LevelStatisticsTest, ZoomKeepsTheHistogramTopAndComputesOvershootFromIt) {
  // Short period: the main window moves Top to the code at T-Max, the zoom window does not.
  WorkTrace trace = SquareCodes(20, 10, 350, 160);
  trace[45] = 380;
  const MeasureResult& zoom = ZoomStatistics(trace);
  EXPECT_FLOAT_EQ(zoom.m_fTop, 350.0f - kZero);
  EXPECT_NEAR(zoom.m_fOvershoot, 30.0f * 100.0f / 190.0f, 1e-4);
  EXPECT_FLOAT_EQ(Statistics(trace).m_fTop, 380.0f - kZero);
}

// ---- Accuracy on synthetic signals ----

// Statistics of channel 1 scaled to volts and milliseconds at a volts/division index and
// time-base index.
struct Scaled {
  int voltIndex;
  int timeBaseIndex;
};

class SyntheticSignalTest : public MeasureTest {
 protected:
  const MeasureResult& Measure(const Signal& signal, Scaled scale, double noise = 0.0, unsigned seed = 1) {
    static constexpr double kVoltsPerDiv[] = {50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002};
    static constexpr double kMsPerDiv[] = {0.1, 0.2, 0.5, 1, 2, 5, 10};  // indexes 14..20
    Acquisition a;
    a.voltsPerDivision = kVoltsPerDiv[scale.voltIndex];
    a.msPerDivision = kMsPerDiv[scale.timeBaseIndex - 14];
    a.noiseCodes = noise;
    a.seed = seed;
    trace = Sample(signal, a);
    Settings().m_Channel1.m_nVoltIndex = scale.voltIndex;
    Statistics(trace);
    engine->SetScaleFactors(scale.voltIndex, scale.voltIndex, scale.timeBaseIndex);
    engine->ScaleResults(1, engine->m_Main.m_fVoltsPerCodeCh1, 1);
    return engine->m_Main;
  }
  WorkTrace trace{};
};

// 0.5 V/div (96 codes a volt), 1 ms/div (50 points a millisecond).
constexpr Scaled kHalfVoltMs{6, 17};
// One work-trace point at 1 ms/div, with room for float rounding: crossings and widths are
// found to the point.
constexpr double kOnePoint = 0.02 * 1.001;

TEST_F(SyntheticSignalTest, NoisySquareWave) {
  // 1 kHz, -1 V .. +1 V, noise of 1.5 codes.
  const MeasureResult& r = Measure(Pulses(1.0, 0.5, -1.0, 1.0), kHalfVoltMs, 1.5, 7);
  EXPECT_NEAR(r.m_fPeriod, 1.0, kOnePoint);
  EXPECT_NEAR(r.m_fFrequency, 1.0, 0.021);
  EXPECT_NEAR(r.m_fAmplitude, 2.0, 0.03);
  EXPECT_NEAR(r.m_fTop, 1.0, 0.02);
  EXPECT_NEAR(r.m_fBase, -1.0, 0.02);
  EXPECT_NEAR(r.m_fAverage, 0.0, 0.01);
  EXPECT_NEAR(r.m_fRmsDc, 1.0, 0.01);
  EXPECT_NEAR(r.m_fPosDuty, 50.0, 2.1);
  EXPECT_NEAR(r.m_fNegDuty, 50.0, 2.1);
}

TEST_F(SyntheticSignalTest, SineWithOffset) {
  // 500 Hz (100 points), 1.5 V amplitude on 0.5 V: six whole periods on the screen.
  const MeasureResult& r = Measure(Sine(2.0, 1.5, 0.5), kHalfVoltMs);
  const double rmsAc = 1.5 / std::sqrt(2.0);
  const double rmsDc = std::sqrt(0.25 + rmsAc * rmsAc);
  EXPECT_NEAR(r.m_fFrequency, 0.5, 0.005);
  EXPECT_NEAR(r.m_fPeriod, 2.0, kOnePoint);
  EXPECT_NEAR(r.m_fAverage, 0.5, 0.005);
  EXPECT_NEAR(r.m_fRmsAc, rmsAc, 0.01 * rmsAc);
  EXPECT_NEAR(r.m_fRmsDc, rmsDc, 0.01 * rmsDc);
  // Deviations are counted in whole codes, which shortens them by under half a code on average.
  EXPECT_NEAR(r.m_fStdDeviation, rmsAc, 0.02 * rmsAc);
  EXPECT_NEAR(r.m_fPeakToPeak, 3.0, 0.02);
  EXPECT_NEAR(r.m_fMax, 2.0, 0.01);
  EXPECT_NEAR(r.m_fMin, -1.0, 0.01);
  EXPECT_NEAR(r.m_fCrest, 2.0 / rmsDc, 0.01 * 2.0 / rmsDc);
  EXPECT_NEAR(r.m_fCycleMean, 0.5, 0.02);
  EXPECT_NEAR(r.m_fPosDuty, 50.0, 1.1);
}

TEST_F(SyntheticSignalTest, PulseTrainDutyAndWidths) {
  for (double duty : {0.1, 0.25, 0.5, 0.8}) {
    SCOPED_TRACE(duty);
    // 500 Hz: 100 points a period, -1 V .. 1 V.
    const MeasureResult& r = Measure(Pulses(2.0, duty, -1.0, 1.0), kHalfVoltMs, 0.8, 11);
    EXPECT_NEAR(r.m_fPosDuty, 100.0 * duty, 1.1);
    EXPECT_NEAR(r.m_fNegDuty, 100.0 * (1 - duty), 1.1);
    EXPECT_NEAR(r.m_fPosWidth, 2.0 * duty, kOnePoint);
    EXPECT_NEAR(r.m_fNegWidth, 2.0 * (1 - duty), kOnePoint);
    EXPECT_NEAR(r.m_fFrequency, 0.5, 0.005);
    EXPECT_NEAR(r.m_fAverage, -1.0 + 2.0 * duty, 0.02);
    EXPECT_NEAR(r.m_fAmplitude, 2.0, 0.03);
  }
}

TEST_F(SyntheticSignalTest, RiseAndFallOfLinearEdges) {
  // 250 Hz (200 points), -1 .. 1 V, linear edges: 10 % to 90 % takes 0.8 of an edge.
  for (double edge : {0.3, 0.5, 1.0}) {
    SCOPED_TRACE(edge);
    const MeasureResult& r = Measure(Pulses(4.0, 0.5, -1.0, 1.0, edge, edge), kHalfVoltMs);
    // The edge searches step over two points: within 2 points.
    EXPECT_NEAR(r.m_fRise, 0.8 * edge, 2 * kOnePoint);
    EXPECT_NEAR(r.m_fFall, 0.8 * edge, 2 * kOnePoint);
    EXPECT_NEAR(r.m_fFrequency, 0.25, 0.0025);
    EXPECT_EQ(engine->m_nEdgeMissingMain[0], 0);
    EXPECT_EQ(engine->m_nEdgeMissingMain[3], 0);
  }
}

TEST_F(SyntheticSignalTest, SawtoothRampPeriod) {
  // 400 Hz (125 points), -1 .. 1 V.
  const MeasureResult& r = Measure(Sawtooth(2.5, -1.0, 1.0), kHalfVoltMs);
  EXPECT_NEAR(r.m_fPeriod, 2.5, kOnePoint);
  EXPECT_NEAR(r.m_fFrequency, 0.4, 0.004);
  EXPECT_NEAR(r.m_fPeakToPeak, 2.0, 0.03);
}

TEST_F(SyntheticSignalTest, OvershootAndPreshootOfRingingEdges) {
  // -1 .. 1 V square at 500 Hz, 10 % of the amplitude over the top for 3 points after each
  // rise and 5 % under the base for 3 points after each fall.
  const Signal square = Pulses(2.0, 0.5, -1.0, 1.0);
  const Signal ringing = [square](double t) {
    const double x = Phase(t, 2.0) * 2.0;
    if (x < 0.06) return 1.2;
    if (x >= 1.0 && x < 1.06) return -1.1;
    return square(t);
  };
  const MeasureResult& r = Measure(ringing, kHalfVoltMs);
  // One code is 0.5 % of the 192-code amplitude.
  EXPECT_NEAR(r.m_fOvershoot, 10.0, 0.6);
  EXPECT_NEAR(r.m_fPreshoot, 5.0, 0.6);
  EXPECT_FLOAT_EQ(r.m_fPreshootCopy, r.m_fPreshoot);
  EXPECT_NEAR(r.m_fTop, 1.0, 0.01);
  EXPECT_NEAR(r.m_fBase, -1.0, 0.01);
  EXPECT_NEAR(r.m_fMax, 1.2, 0.01);
}

TEST_F(SyntheticSignalTest, GaussianNoiseRms) {
  // 20 codes of noise around 0 V at 0.5 V/div: 0.2083 V.
  const MeasureResult& r = Measure(Constant(0.0), kHalfVoltMs, 20.0, 3);
  const double sigma = 20.0 / 96.0;
  // The RMS of the samples themselves, computed here from the trace.
  double squares = 0.0;
  for (uint16_t code : trace) squares += (code - 256.0) * (code - 256.0);
  const double sampleRms = std::sqrt(squares / kWorkPoints) / 96.0;
  EXPECT_NEAR(r.m_fRmsDc, sampleRms, 0.002 * sampleRms);
  // 600 samples give the spread to within 3 standard errors (3 / sqrt(1200), about 9 %).
  EXPECT_NEAR(r.m_fRmsAc, sigma, 0.09 * sigma);
  EXPECT_NEAR(r.m_fRmsDc, sigma, 0.09 * sigma);
  // Deviations counted in whole codes lose up to another 4 % at this spread.
  EXPECT_NEAR(r.m_fStdDeviation, sigma, 0.13 * sigma);
  EXPECT_NEAR(r.m_fAverage, 0.0, 3 * sigma / std::sqrt(600.0));
  EXPECT_LT(r.m_fDevLowLevel, r.m_fAverage);
  EXPECT_GT(r.m_fDevHighLevel, r.m_fAverage);
}

TEST_F(SyntheticSignalTest, FlatTraceHasNoFrequency) {
  const MeasureResult& r = Measure(Constant(0.75), kHalfVoltMs);
  EXPECT_FLOAT_EQ(r.m_fFrequency, 0.0f);
  EXPECT_FLOAT_EQ(r.m_fPeriod, 0.0f);
  EXPECT_NEAR(r.m_fAverage, 0.75, 0.005);
  EXPECT_NEAR(r.m_fRmsDc, 0.75, 0.005);
  EXPECT_FLOAT_EQ(r.m_fRmsAc, 0.0f);
  EXPECT_NEAR(r.m_fMax, 0.75, 0.005);
}

TEST_F(SyntheticSignalTest, ClippedSquareWaveSetsTheClipFlags) {
  // -5 V .. 5 V at 1 V/div leaves the screen on both sides.
  const MeasureResult& r = Measure(Pulses(1.0, 0.5, -5.0, 5.0), Scaled{5, 17});
  EXPECT_EQ(r.m_bMaxClipped, 1);
  EXPECT_EQ(r.m_bMinClipped, -1);
  EXPECT_NEAR(r.m_fMax, 4.0, 1e-5);  // the screen's top edge, 4 divisions up
  EXPECT_NEAR(r.m_fMin, -4.0, 1e-5);
  EXPECT_NEAR(r.m_fFrequency, 1.0, 0.021);  // the crossings are still found
}

}  // namespace
}  // namespace measure_test
