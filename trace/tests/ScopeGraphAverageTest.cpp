// High resolution, averaging, flatness levels and roll mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "trace/tests/TraceFixture.h"

namespace tracetest {
namespace {

using AverageTest = TraceFixture;

// A stopped High-resolution record of the 2 GS/s model in the main window, taken at time
// base `stop` and shown at `shown`.
void StoppedHighResolution(CSettingArchive& s, int stop, int shown) {
  s.m_nModelFlag = 1;
  s.m_nAcquireType = 3;
  s.m_bRunning = 0;
  s.m_nAcquisitionMode = kMain;
  s.m_nStopTimeBaseIndex = stop;
  s.m_nTimeBaseIndex = shown;
}
using RollTest = TraceFixture;

// Running at a slow time base, each group of ten points shows the mean of its codes. A
// group the record's samples fill in part (a record read as it fills, its front in the
// group's middle) shows the mean of its samples and its empty points stay empty (all ten
// counted drew 150 for five samples of 300 and five empty points, 3 V below them, and
// drew the empty points too).
TEST_F(AverageTest, HighResolutionAveragesGroupsOfTenAtSlowTimeBases) {
  s.m_nTimeBaseIndex = 17;
  for (int k = 0; k < 10; ++k) graph->m_pTraceCh1[10 + k] = static_cast<uint16_t>(250 + 2 * k);
  for (int k = 0; k < 10; ++k) graph->m_pTraceCh2[k] = static_cast<uint16_t>(k < 5 ? 296 + 2 * k : 0);
  graph->m_pTraceCh2[10] = 100;
  graph->ApplyHighResolution(3);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(graph->m_pTraceCh1[10 + k], 259);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(graph->m_pTraceCh2[k], k < 5 ? 300 : 0) << k;
  EXPECT_EQ(graph->m_pTraceCh2[10], 100);
  EXPECT_EQ(graph->m_pTraceCh2[11], 0);
}

TEST_F(AverageTest, HighResolutionLeavesTheFastTimeBasesAndOtherTypesAlone) {
  struct Case {
    int model2G;
    int shown2;
    int index;
    int type;
    bool averaged;
  };
  const Case cases[] = {
      {0, 1, 9, 3, true},  {0, 1, 8, 3, false}, {0, 0, 8, 3, true},  // one channel: T one lower
      {1, 1, 8, 3, true},  {1, 1, 7, 3, false}, {0, 1, 17, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "2G " << c.model2G << " index " << c.index << " type " << c.type);
    s.m_nModelFlag = static_cast<uint16_t>(c.model2G);
    s.m_Channel2.m_bShow = c.shown2;
    s.m_nTimeBaseIndex = c.index;
    std::fill_n(graph->m_pTraceCh1.get(), 10, uint16_t{200});
    graph->m_pTraceCh1[0] = 100;
    graph->ApplyHighResolution(c.type);
    EXPECT_EQ(graph->m_pTraceCh1[0], c.averaged ? 190 : 100);
  }
}

TEST_F(AverageTest, StoppedHighResolutionSpreadsASparseRecordOrAveragesADenseOne) {
  s.m_dDelay = 0.0;
  for (int i = 0; i < 400; ++i) graph->m_pTraceCh1[i] = static_cast<uint16_t>(i + 1);
  // Stopped at 2 us/div and shown at 20 ns/div: 0.02 samples a point, read from 50 samples
  // (a step) left of the screen; each sample spread over the 50 points of its time.
  StoppedHighResolution(s, 9, 3);
  ASSERT_DOUBLE_EQ(GetHardware().GetStoppedReadLead(), 50.0);
  graph->ApplyHighResolution(3);
  EXPECT_EQ(graph->m_pTraceCh1[0], 51);
  EXPECT_EQ(graph->m_pTraceCh1[49], 51);
  EXPECT_EQ(graph->m_pTraceCh1[50], 52);
  EXPECT_EQ(graph->m_pTraceCh1[5049], 151);
  // Stopped and shown at 1 ms/div: one sample a point or more, the mean of each group of
  // ten; the points of no sample (a record's empty head or tail) are left out of it and
  // stay empty, not averaged in as code 0 (a level far below the screen).
  s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex = 17;
  for (int i = 0; i < 10; ++i) graph->m_pTraceCh1[i] = static_cast<uint16_t>(10 * i + 10);
  for (int i = 10; i < 20; ++i) graph->m_pTraceCh1[i] = i < 16 ? 0 : 200;
  graph->ApplyHighResolution(3);
  EXPECT_EQ(graph->m_pTraceCh1[0], 55);
  EXPECT_EQ(graph->m_pTraceCh1[9], 55);
  EXPECT_EQ(graph->m_pTraceCh1[15], 0);
  EXPECT_EQ(graph->m_pTraceCh1[16], 200);
}

// A 2 GS/s record of 200 us/div shown stopped at 1 us/div and 500 ns/div: 2.5 and 1.25
// samples a group of ten points, read from ten samples (two and four columns) left of the
// screen. Each group shows the mean of the samples of its own time, wherever the screen
// stands: group g those from 10 + 2.5 g (or 1.25 g) on, the whole screen 3,000 (1,500)
// samples wide, not 2,400 (1,200) samples of two (one) a group ending at the screen's
// right edge. Past the samples read the points stay empty.
TEST_F(AverageTest, StoppedHighResolutionGroupsShowTheSamplesOfTheirTimes) {
  struct Case {
    int view;
    double perGroup;
  };
  for (const Case c : {Case{8, 2.5}, Case{7, 1.25}}) {
    for (const double delay : {0.0, -1.0, -2.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "view " << c.view << ", delay " << delay);
      StoppedHighResolution(s, 15, c.view);
      s.m_dDelay = delay;
      const double lead = GetHardware().GetStoppedReadLead();
      ASSERT_NEAR(lead, 10.0, 1.0);
      for (int i = 0; i < 12000; ++i) {
        graph->m_pTraceCh1[i] = static_cast<uint16_t>(i < 6000 ? i + 1 : 0);
        graph->m_pTraceCh2[i] = graph->m_pTraceCh1[i];
      }
      graph->ApplyHighResolution(3);
      for (const int g : {0, 1, 2, 3, 600, 1199}) {
        const double first = lead + c.perGroup * g;  // the group's samples, 1 coded as 2
        EXPECT_NEAR(graph->m_pTraceCh1[10 * g], first + c.perGroup / 2.0 + 0.5, 1.0) << "group " << g;
      }
    }
  }
  // Samples read up to the middle of the screen only: nothing after them.
  s.m_nTimeBaseIndex = 8;
  s.m_dDelay = 0.0;
  const double lead = GetHardware().GetStoppedReadLead();
  for (int i = 0; i < 12000; ++i) graph->m_pTraceCh1[i] = static_cast<uint16_t>(i < 1510 ? 100 : 0);
  graph->ApplyHighResolution(3);
  const int end = static_cast<int>((1510 - lead) / 0.25);  // the point of the first empty sample
  EXPECT_EQ(std::count(graph->m_pTraceCh1.get(), graph->m_pTraceCh1.get() + end - 10, uint16_t{100}), end - 10);
  EXPECT_EQ(std::count(graph->m_pTraceCh1.get() + end, graph->m_pTraceCh1.get() + 12000, uint16_t{0}), 12000 - end);
}

// Stopped at 1 ms/div and shown coarser (5 and 50 ms/div): the record's head and tail
// leave groups of ten points partly empty; each becomes the mean of the samples it holds
// and its empty points stay empty (the boxcar of all ten drew 90 for three samples of 300
// and seven empty points, codes below the screen the rescale then clamps).
TEST_F(AverageTest, StoppedHighResolutionViewedCoarserMeansTheSamplesOfAGroupOnly) {
  for (const int shown : {19, 22}) {
    SCOPED_TRACE(shown);
    StoppedHighResolution(s, 17, shown);
    s.m_dDelay = 0.0;
    std::fill_n(graph->m_pTraceCh1.get(), 12000, uint16_t{0});
    for (int i = 7; i < 13; ++i) graph->m_pTraceCh1[i] = static_cast<uint16_t>(i < 10 ? 300 : 200 + 10 * i);
    graph->ApplyHighResolution(3);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(graph->m_pTraceCh1[i], 0) << i;
    for (int i = 7; i < 10; ++i) EXPECT_EQ(graph->m_pTraceCh1[i], 300) << i;
    for (int i = 10; i < 13; ++i) EXPECT_EQ(graph->m_pTraceCh1[i], 310) << i;
    for (int i = 13; i < 20; ++i) EXPECT_EQ(graph->m_pTraceCh1[i], 0) << i;
  }
}

// One acquisition through the sampling thread's bookkeeping and the averaging step:
// the count goes up before the step until it reaches the target.
void Acquire(CSettingArchive& s, CScopeGraph& graph, uint16_t code) {
  std::fill_n(graph.m_pTraceCh1.get(), 1200, code);
  graph.AccumulateAverage(0, 4, 1);
  if (s.m_nAverageDone != s.m_nAverageCount) ++s.m_nAverageDone;
}

TEST_F(AverageTest, AverageShowsTheMeanUntilTheTargetThenTheExponentialAverage) {
  struct Step {
    uint16_t code;
    uint16_t shown;
  };
  // Target 8: sum / 1, sum / 2, ... sum / 8; then each acquisition replaces 1/8 of the sum.
  const Step steps[] = {
      {80, 80},   {160, 120}, {240, 160}, {320, 200}, {400, 240}, {480, 280}, {560, 320}, {640, 360},
      {800, 415},  // 2880 - 360 + 800 = 3320
      {800, 463},  // 3320 - 415 + 800 = 3705
  };
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_nAverageDone = 0;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++n);
    Acquire(s, *graph, step.code);
    EXPECT_EQ(graph->m_pTraceCh1[0], step.shown);
    EXPECT_EQ(graph->m_pTraceCh1[1199], step.shown);
  }
  EXPECT_EQ(graph->m_pAverageSumCh1[0], 3705);
  EXPECT_EQ(graph->m_pAverageSumCh2[0], 0);  // code 0: channel 1 only
}

// Records whose empty heads end at different points (at the post-trigger limit each
// record's trigger phase places its first sample): each point shows the mean of the
// records that hold a sample there, worked out here from the records themselves; where
// more records than the target hold one, a value between theirs; where none does,
// nothing. (The empty points counted as zeros: the head rose in steps from below the
// screen, point 0 of seven records, one holding 100 there, showed 100 / 7.)
TEST_F(AverageTest, AnAveragesPointsAreTheMeansOfTheRecordsHoldingASampleThere) {
  constexpr int kHeads[] = {40, 10, 30, 0, 20, 50, 5};  // the first point each record holds
  constexpr int kRecords = static_cast<int>(std::size(kHeads)), kChecked = 80;
  const auto codeOf = [](int record, int point) { return static_cast<uint16_t>(100 + 7 * record + point % 13); };
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 4;
  s.m_nAverageDone = 0;
  for (int k = 0; k < kRecords; ++k) {
    SCOPED_TRACE(testing::Message() << "record " << k + 1);
    for (int i = 0; i < 1200; ++i) graph->m_pTraceCh1[i] = i < kHeads[k] ? uint16_t{0} : codeOf(k, i);
    graph->AccumulateAverage(0, 4, 1);
    if (s.m_nAverageDone != s.m_nAverageCount) ++s.m_nAverageDone;
    for (int i = 0; i < kChecked; ++i) {
      int held = 0, sum = 0, low = INT32_MAX, high = 0;
      for (int r = 0; r <= k; ++r) {
        if (i < kHeads[r]) continue;
        ++held;
        sum += codeOf(r, i);
        low = std::min<int>(low, codeOf(r, i));
        high = std::max<int>(high, codeOf(r, i));
      }
      const int shown = graph->m_pTraceCh1[i];
      if (held == 0) {
        EXPECT_EQ(shown, 0) << "point " << i << ": no record holds a sample";
      } else if (held <= s.m_nAverageCount) {
        EXPECT_EQ(shown, sum / held) << "point " << i << ", held by " << held << " records";
      } else {
        EXPECT_TRUE(shown >= low && shown <= high)
            << "point " << i << " shows " << shown << ", its records " << low << " to " << high;
      }
    }
  }
  // Stopped at the view the records were taken at: the same means.
  std::vector<uint16_t> running(graph->m_pTraceCh1.get(), graph->m_pTraceCh1.get() + kChecked);
  s.m_bRunning = 0;
  s.m_dStopDelay = s.m_dDelay;
  s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex;
  graph->AccumulateAverage(0, 4, 1);
  EXPECT_TRUE(std::equal(running.begin(), running.end(), graph->m_pTraceCh1.get()));
}

TEST_F(AverageTest, AverageWithoutNewSamplesDividesTheStoredSums) {
  struct Case {
    int running;
    int complete;
    int index;
    int16_t count;
    uint16_t shown;
  };
  const Case cases[] = {
      {0, 1, 17, 8, 100},   // stopped at the target: sum / count
      {0, 1, 17, 3, 200},   // stopped below it: sum / (count + 1)
      {1, 0, 22, 3, 266},   // a slow record still filling: sum / count
      {1, 0, 22, 0, 800},   // ... but never by 0
      {1, 0, 17, 3, 200},
  };
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  GetHardware().m_nTriggerColumn = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.running << " index " << c.index << " count " << c.count);
    s.m_bRunning = c.running;
    s.m_nTimeBaseIndex = c.index;
    s.m_nAverageDone = c.count;
    std::fill_n(graph->m_pAverageSumCh2.get(), 1200, 800);
    graph->AccumulateAverage(1, 4, c.complete);
    EXPECT_EQ(graph->m_pTraceCh2[0], c.shown);
    EXPECT_EQ(graph->m_pAverageSumCh2[0], 800);
  }
}

// The sums hold the record at the view it was running at: a stopped record moved since
// the stop (by the port's TIME as by the keys) or viewed at another time base shows the
// trace read out at that view, and at the stop's own view the mean again.
TEST_F(AverageTest, AStoppedRecordViewedElsewhereKeepsTheTraceReadThere) {
  struct Case {
    double delay;
    int index;
    uint16_t shown;
  };
  const Case cases[] = {{0.0, 17, 100}, {700.0, 17, 30}, {-1.0, 17, 30}, {0.0, 16, 30}, {0.0, 18, 30}};
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_nAverageDone = 8;
  s.m_bRunning = 0;
  s.m_dStopDelay = 0.0;
  s.m_nStopTimeBaseIndex = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << " index " << c.index);
    s.m_dDelay = c.delay;
    s.m_nTimeBaseIndex = c.index;
    std::fill_n(graph->m_pAverageSumCh1.get(), 1200, 800);
    std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{30});  // as read out at this view
    graph->AccumulateAverage(0, 4, 1);
    EXPECT_EQ(graph->m_pTraceCh1[0], c.shown);
    EXPECT_EQ(graph->m_pTraceCh1[1199], c.shown);
    EXPECT_EQ(graph->m_pAverageSumCh1[0], 800);
  }
}

TEST_F(AverageTest, AverageAtSlowTimeBasesCoversThePartTheSweepHasReached) {
  s.m_nAcquireType = 4;
  s.m_nTimeBaseIndex = 22;
  s.m_nAverageCount = 8;
  s.m_nAverageDone = 0;
  GetHardware().m_nTriggerColumn = 150;
  std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{50});
  graph->AccumulateAverage(2, 4, 1);
  EXPECT_EQ(graph->m_pAverageSumCh1[299], 50);
  EXPECT_EQ(graph->m_pAverageSumCh1[300], 0);
  EXPECT_EQ(graph->m_pAverageSumCh2[0], 0);  // channel 2's trace was empty
}

// A roll reads each sample once: in Average it shows the samples it read, running while the
// screen fills and once it is full, and stopped (the sums, taken from full records only,
// drew nothing while the screen filled: a blank screen reading "No signal").
TEST_F(AverageTest, RollShowsTheSamplesItReadInAverage) {
  struct Case {
    int running;
    int complete;
    int16_t count;
  };
  const Case cases[] = {{1, 0, 0}, {1, 0, 3}, {1, 1, 0}, {1, 1, 8}, {0, 0, 0}, {0, 1, 8}};
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_nAcquisitionMode = kRoll;
  s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex = 26;
  GetHardware().m_nTriggerColumn = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.running << " complete " << c.complete << " count " << c.count);
    s.m_bRunning = c.running;
    s.m_nAverageDone = c.count;
    std::fill_n(graph->m_pAverageSumCh1.get(), 1200, 0);
    std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{0});
    std::fill_n(graph->m_pTraceCh1.get() + 1000, 200, uint16_t{300});  // the roll's last 200 points
    graph->AccumulateAverage(0, 4, c.complete);
    EXPECT_EQ(graph->m_pTraceCh1[999], 0);
    EXPECT_EQ(graph->m_pTraceCh1[1000], 300);
    EXPECT_EQ(graph->m_pTraceCh1[1199], 300);
  }
}

TEST_F(AverageTest, AverageNeverRunsPastItsSumsWhateverTheSettingsSay) {
  s.m_nAcquireType = 4;
  s.m_nRecordLength = 12000;  // as a loaded settings image may say
  s.m_nAverageCount = 0;      // and a target of 0
  s.m_nAverageDone = 0;
  GetHardware().m_nTriggerColumn = -3000;
  std::fill_n(graph->m_pTraceCh1.get(), 12000, uint16_t{50});
  graph->AccumulateAverage(0, 4, 1);
  EXPECT_EQ(graph->m_pTraceCh1[1199], 50);
  EXPECT_EQ(graph->m_pAverageSumCh1[1199], 50);
  EXPECT_EQ(graph->m_pTraceCh1[1200], 50);  // past the sums: left as it was
  s.m_nTimeBaseIndex = 23;  // a negative trigger column averages nothing
  graph->AccumulateAverage(0, 4, 1);
  EXPECT_EQ(graph->m_pAverageSumCh1[0], 50);
}

TEST_F(AverageTest, FlatnessAddsSixteenAcquisitionsThenMeasuresTheShownChannels) {
  // A step from 100 to 300 with one peak and one dip in the middle part.
  std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{300});
  std::fill_n(graph->m_pTraceCh1.get(), 100, uint16_t{100});
  graph->m_pTraceCh1[500] = 330;
  graph->m_pTraceCh1[600] = 290;
  std::fill_n(graph->m_pTraceCh2.get(), 1200, uint16_t{10});
  // The previous mean: with it the sixteen acquisitions divide to the codes themselves.
  std::copy_n(graph->m_pTraceCh1.get(), 1200, graph->m_pFlatSumCh1.get());
  s.m_Channel2.m_bShow = 0;
  s.m_nAdcPhaseCount = 0;
  for (int i = 0; i < 16; ++i) graph->MeasureFlatness();
  EXPECT_EQ(s.m_nAdcPhaseCount, 16);
  EXPECT_EQ(log.Text(), "");
  graph->MeasureFlatness();
  EXPECT_EQ(log.Text(), "CH1 V1: 300 V2: 100 V3: 290 V4: 330 >> sampleCount : 1200\r\n");
  EXPECT_EQ(graph->m_nFlatTopCh1, 300);
  EXPECT_EQ(graph->m_nFlatBaseCh1, 100);
  EXPECT_EQ(graph->m_nFlatLowCh1, 290);
  EXPECT_EQ(graph->m_nFlatHighCh1, 330);
  EXPECT_FLOAT_EQ(graph->m_fFlatMaxCh1, 15.0f);
  EXPECT_FLOAT_EQ(graph->m_fFlatMinCh1, -5.0f);
  EXPECT_EQ(s.m_nAdcPhaseCount, 0);
  EXPECT_EQ(graph->m_pFlatSumCh2[0], 160);  // hidden: added, not divided
}

TEST_F(AverageTest, FlatnessOfAFlatRecordIsNotANumber) {
  std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{256});
  s.m_Channel2.m_bShow = 0;
  s.m_nAdcPhaseCount = 16;
  graph->MeasureFlatness();
  EXPECT_FALSE(std::isfinite(graph->m_fFlatMaxCh1));
}

TEST_F(RollTest, RollMovesTheSamplesToTheEndAndBlanksTheGap) {
  struct Case {
    int running;
    int type;
    int index;
    int n;
    int zeroTo;   // positions 0 .. zeroTo - 1 are zero
  };
  // The point next to the samples is emptied too, wherever the gap step leaves it: it held
  // a byte read for another point (drawn, a stray sample at the roll's front).
  const Case cases[] = {
      {1, 3, 25, 0, 12000},     // an empty roll
      {1, 0, 23, 300, 900},     // samples at 900..1199, the gap step's 800..899 too
      {0, 0, 23, 300, 900},     // stopped: no gap step
      {1, 0, 31, 300, 900},     // index 31 with 1200 points: a gap step of 0
      {1, 0, 31, 1199, 1},      // all but one point
      {1, 4, 22, 1200, 0},      // a full roll moves nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index << " n " << c.n);
    s.m_bRunning = c.running;
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.m_nTimeBaseIndex = c.index;
    FillRaw(0xEE);
    for (int i = 0; i < c.n; ++i) graph->m_pRawCh1[i] = static_cast<uint8_t>(i % 200 + 1);
    graph->RollRawRecord(c.n);
    graph->ClearRollGap(static_cast<int16_t>(c.n));
    const int m = c.type == 3 ? 12000 : 1200;
    EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), 0, c.zeroTo));
    EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), 0, c.zeroTo));
    if (c.n > 0) {
      EXPECT_EQ(graph->m_pRawCh1[m - c.n], 1);
      EXPECT_EQ(graph->m_pRawCh1[m - 1], (c.n - 1) % 200 + 1);
    }
    EXPECT_EQ(graph->m_pRawCh1[m], 0xEE);  // nothing past the record
  }
}

TEST_F(RollTest, CountsOutsideTheRecordNeverWriteOutsideIt) {
  s.m_nAcquireType = 0;
  s.m_nTimeBaseIndex = 22;
  for (int n : {-700, -1, 1201, 40000}) {
    SCOPED_TRACE(n);
    FillRaw(0xEE);
    graph->RollRawRecord(n);
    graph->ClearRollGap(static_cast<int16_t>(n));
    EXPECT_EQ(graph->m_pRawCh1[1200], 0xEE);
    EXPECT_EQ(graph->m_pRawCh2[12031], 0xEE);
  }
}

}  // namespace
}  // namespace tracetest
