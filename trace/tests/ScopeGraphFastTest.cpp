// Fast time-base records: trigger-aligned interpolation and dots, the phase from the TDC
// count, and the bounds of every buffer with extreme calibration words.
#include <gtest/gtest.h>

#include "trace/tests/TraceFixture.h"

namespace tracetest {
namespace {

class FastTest : public TraceFixture {
 protected:
  FastTest() {
    s.m_nTimeBaseIndex = 0;
    s.m_dDelay = 0.0;
    s.m_nHorizCompInter = s.m_nHorizCompNonInter = 0;
    s.m_nCalMax = 6350;
    s.m_nCalMin = 5505;
  }
  // ADC codes 5 x sample position, so a point's code tells which position it shows.
  void Ramp() {
    for (int i = 0; i < 2000; ++i) {
      graph->m_pTraceCh1[i] = static_cast<uint16_t>(5 * i);
      graph->m_pTraceCh2[i] = static_cast<uint16_t>(5 * i);
    }
  }
  void Build(int channel, int model, int index, int type, int shown, int dotMode, uint16_t tdc, uint16_t status = 0) {
    s.m_nModelFlag = static_cast<uint16_t>(model);
    const auto i = static_cast<int16_t>(index), t = static_cast<int16_t>(type), c = static_cast<int16_t>(shown),
               d = static_cast<int16_t>(dotMode);
    if (model == 1) {
      channel == 0 ? graph->BuildRecordCh1For2GS(i, t, c, d, tdc, status)
                   : graph->BuildRecordCh2For2GS(i, t, c, d, tdc, status);
    } else {
      channel == 0 ? graph->BuildRecordCh1For1GS(i, t, c, d, tdc, status)
                   : graph->BuildRecordCh2For1GS(i, t, c, d, tdc, status);
    }
  }
};

TEST_F(FastTest, InterpolatedPointsShowTheSamplePositionOfTheTriggerPhase) {
  struct Case {
    const char* what;
    int model, type;
    uint16_t tdc;
    int point;
    double position;  // in ADC samples from the first converted code
  };
  const Case cases[] = {
      // 2 GS/s, 2 ns/div: M = 200, w = 0, P = 50: 16 + (j + 50 - 200 + 1/2) / 50.
      {"2 GS/s, TDC 5927, point 0", 1, 0, 5927, 0, 13.01},
      {"2 GS/s, TDC 5927, point 500", 1, 0, 5927, 500, 23.01},
      // TDC 5000: one window below, folded to 5845, M = 161: 8 samples later.
      {"2 GS/s, TDC 5000, point 0", 1, 0, 5000, 0, 16 + 8 + (50 - 161 + 0.5) / 50},
      {"2 GS/s, TDC 5000, point 1000", 1, 0, 5000, 1000, 16 + 8 + (1000 + 50 - 161 + 0.5) / 50},
      // 12,000 points: every tenth point from the 1,200-point record.
      {"2 GS/s, 12000 points, point 5000", 1, 3, 5927, 5000, 23.01},
      // 1 GS/s, 2 ns/div: no kernel for factor 100, the samples are joined linearly at
      // the same positions: M = 400, P = 0: 16 + (j - 400 + 1/2) / 100.
      {"1 GS/s, TDC 5927, point 0", 0, 0, 5927, 0, 12.005},
      {"1 GS/s, TDC 5927, point 1000", 0, 0, 5927, 1000, 22.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ramp();
    log.Clear();
    Build(0, c.model, 0, c.type, 2, 0, c.tdc);
    EXPECT_NEAR(graph->m_pTraceCh1[c.point], 5 * c.position, 1.5);
    EXPECT_FALSE(log.Contains("Exception")) << log.Text();
    if (c.type == 3) {
      EXPECT_EQ(graph->m_pTraceCh1[12000], 0);
      EXPECT_EQ(graph->m_pTraceCh1[12031], 0);
    }
  }
}

TEST_F(FastTest, OneChannelMergesBothAdcsHalfASampleApart) {
  // ADC 2's sample i stands at position i, ADC 1's at i + 1/2: codes 10 x position.
  struct Case {
    const char* what;
    int model, index, point;
    double position;
  };
  const Case cases[] = {
      // 2 GS/s, 2 ns/div (quarter-point phase): M = 200, P = 50: 16 + (j - 150 + 1/4) / 50.
      {"2 GS/s index 0, point 0", 1, 0, 0, 16 + (0 - 150 + 0.25) / 50},
      {"2 GS/s index 0, point 1000", 1, 0, 1000, 16 + (1000 - 150 + 0.25) / 50},
      // 1 GS/s, 5 ns/div: M = 160, G = 240 = P: 16 + (j + 80 + 1/2) / 40.
      {"1 GS/s index 1, point 0", 0, 1, 0, 16 + (0 + 80 + 0.5) / 40},
      {"1 GS/s index 1, point 400", 0, 1, 400, 16 + (400 + 80 + 0.5) / 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2000; ++i) {
      graph->m_pTraceCh1[i] = static_cast<uint16_t>(10 * i + 5);
      graph->m_pTraceCh2[i] = static_cast<uint16_t>(10 * i);
    }
    s.m_nTimeBaseIndex = c.index;
    Build(1, c.model, c.index, 0, 1, 0, 5927);  // channel 2 alone
    EXPECT_NEAR(graph->m_pTraceCh2[c.point], 10 * c.position, 2.0);
  }
}

TEST_F(FastTest, UpperFastRangeExpandsTheLongRecords) {
  // 2 GS/s, 100 ns/div, both channels: 1201 codes per ADC, factor 10.
  struct Case {
    int type;
    int point;
    uint16_t code;
  };
  const Case cases[] = {
      {1, 0, 200},   {1, 15, 250},  {1, 11990, 300}, {1, 11999, 0},  // joined; the last point has no sample
      {3, 15, 300},  {3, 11990, 300}, {3, 11999, 300},                // held, then the 10-point boxcar
      {0, 15, 200},                                                   // 1,200-point types: unchanged
  };
  s.m_nTimeBaseIndex = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " point " << c.point);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    std::fill_n(graph->m_pTraceCh1.get(), 12032, uint16_t{200});
    graph->m_pTraceCh1[1] = 300;
    graph->m_pTraceCh1[1199] = 300;
    graph->m_pTraceCh1[1200] = 300;
    Build(0, 1, 5, c.type, 2, 0, 5927);
    EXPECT_EQ(graph->m_pTraceCh1[c.point], c.code);
  }
}

TEST_F(FastTest, StoppedHighResolutionTakesNoPhase) {
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 5;
  Ramp();
  Build(0, 1, 0, 3, 2, 0, 5927);  // M = 0, w = -2, P = 0: (j + 1/2) / 50
  EXPECT_NEAR(graph->m_pTraceCh1[5000], 5 * 10.01, 1.5);
}

TEST_F(FastTest, DotsLandOneSampleApartAndKeepTheEarlierPoints) {
  // 2 GS/s, 20 ns/div (f = 5), TDC 5927: M = 20, P = 5: sample s lands at 5 s - 65.
  for (int i = 0; i < 300; ++i) graph->m_pTraceCh1[i] = static_cast<uint16_t>(100 + i);
  std::fill_n(graph->m_pFastPointsCh1.get(), 12000, uint16_t{7});
  std::fill_n(graph->m_pInterleaveTraceCh1.get(), 1200, uint16_t{9});
  s.m_nTimeBaseIndex = 3;
  Build(0, 1, 3, 0, 2, 1, 5927);
  const uint16_t* own = graph->m_pTraceCh1.get();
  EXPECT_EQ(own[5], 114);
  EXPECT_EQ(own[10], 115);
  EXPECT_EQ(own[1195], 352);
  for (int at : {0, 1, 4, 6, 9, 1199}) EXPECT_EQ(own[at], 7) << at;
  EXPECT_EQ(graph->m_pInterleaveTraceCh1[5], 9);  // edges not split: the second record stays
}

TEST_F(FastTest, OtherShownCodesLeaveTheRecordAlone) {
  const struct {
    int channel, shown;
  } cases[] = {{0, 1}, {0, 3}, {1, 0}, {1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.shown);
    Ramp();
    Build(c.channel, 1, 0, 0, c.shown, 0, 5927);
    EXPECT_EQ(graph->m_pTraceCh1[100], 500);
    EXPECT_EQ(graph->m_pTraceCh2[100], 500);
  }
}

TEST_F(FastTest, ExtremeWordsAndCountsStayInsideEveryBuffer) {
  // Compensation words far beyond what a calibration writes, TDC counts many windows
  // outside, every index, type, shown code and mode of both models: nothing is read or
  // written outside a buffer (checked under the address sanitizer); reads outside the
  // interpolated points count as empty.
  for (int model : {0, 1}) {
    for (int index = 0; index <= 8; ++index) {
      s.m_nTimeBaseIndex = index;
      for (int32_t comp : {30000, -30000, 0}) {
        s.m_nHorizCompInter = s.m_nHorizCompNonInter = comp;
        for (uint16_t tdc : {uint16_t{1}, uint16_t{5927}, uint16_t{65500}}) {
          for (int type : {0, 1, 3}) {
            for (int shown : {0, 1, 2}) {
              for (int dots : {0, 1}) {
                for (uint16_t status : {uint16_t{0}, uint16_t{8}}) {
                  Ramp();
                  Build(0, model, index, type, shown, dots, tdc, status);
                  Build(1, model, index, type, shown, dots, tdc, status);
                }
              }
            }
          }
        }
      }
    }
  }
  s.m_nHorizCompNonInter = 30000;
  s.m_nTimeBaseIndex = 0;
  Ramp();
  Build(0, 1, 0, 0, 2, 0, 5927);  // P = 50 - 30000: the read window lies before the points
  EXPECT_TRUE(AllZero(graph->m_pTraceCh1.get(), 0, 1200));
}

}  // namespace
}  // namespace tracetest
