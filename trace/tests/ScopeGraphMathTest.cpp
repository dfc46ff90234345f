// The math traces: the dispatcher's choices, the ten operations on worked examples, the
// gains kept while stopped, the integral's window and the clearing outside the
// measurement window, and the damaged inputs that must not break the computation.
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>

#include "trace/tests/MathFFTFixture.h"

namespace {

class MathTest : public MathFFTTest {
 protected:
  MathTest() {
    s.m_nMathMode = 1;
    s.m_nAcquireType = 3;  // 12,000 points
    s.m_nTimeBaseIndex = 15;
  }
  // Every scale family at one index (the operation reads its own).
  void SetScales(int index) {
    s.m_nMathAddScale = s.m_nMathMulScale = s.m_nMathDivScale = s.m_nMathDiffScale = s.m_nMathIntegScale = index;
  }
  void Constant(int x1, int x2) {
    FillChannel(0, [=](int) { return 256 + x1; });
    FillChannel(1, [=](int) { return 256 + x2; });
  }
  void Update() { graph.UpdateMathAndFFT(); }
  uint16_t* math() { return graph.m_pTraceMath.get(); }
  uint16_t* zoomMath() { return graph.m_pZoomTraceMath.get(); }
};

// The worked examples: both channels at one range and probe 1, 12,000 points.
TEST_F(MathTest, WorkedExamples) {
  enum Input { kConstant, kRamp };  // kRamp: channel 1 rises one code a point
  const struct {
    const char* name;
    int op, range, scale, timeBase, x1, x2, offset;
    Input input;
    int code;
  } cases[] = {
      {"sum at both zeros", 1080, 5, 17, 15, 0, 0, 0, kConstant, 256},
      {"sum at both zeros, offset 10", 1080, 5, 17, 15, 0, 0, 10, kConstant, 246},
      {"sum with unit gains", 1080, 5, 17, 15, 30, 40, 0, kConstant, 326},
      {"sum clipped high", 1080, 5, 17, 15, 200, 100, 0, kConstant, 511},
      {"sum clipped low", 1080, 5, 17, 15, -200, -100, 0, kConstant, 1},
      {"ch1 - ch2", 1081, 5, 17, 15, 30, 40, 0, kConstant, 246},
      {"ch2 - ch1", 1082, 5, 17, 15, 30, 40, 5, kConstant, 261},
      {"product of one division each", 1083, 5, 17, 15, 48, 48, 0, kConstant, 302},
      {"ch1 / ch2", 1084, 5, 17, 15, 48, 96, 0, kConstant, 280},
      {"ch2 / ch1", 1085, 5, 17, 15, 48, 96, 0, kConstant, 352},
      {"divisor 0", 1084, 5, 17, 15, 48, 0, 10, kConstant, 246},
      {"divide scale 44: T = 1", 1084, 5, 44, 15, 48, 96, 0, kConstant, 280},
      {"divide scale 43: T = 5e8", 1084, 5, 43, 15, 48, 96, 0, kConstant, 511},
      {"derivative, d/dt scale 27 (D = 4000)", 1182, 5, 27, 15, 0, 0, 0, kRamp, 281},
      {"derivative, d/dt scale 38 (D = 1)", 1182, 0, 38, 31, 0, 0, 0, kRamp, 276},
      {"derivative, d/dt scale 37 (D = 2)", 1182, 0, 37, 31, 0, 0, 0, kRamp, 266},
      {"derivative of channel 2 (flat)", 1183, 5, 27, 15, 0, 30, 0, kRamp, 256},
  };
  for (const auto& c : cases) {
    s.m_nMathFunction = c.op;
    s.m_Channel1.m_nVoltIndex = s.m_Channel2.m_nVoltIndex = c.range;
    SetScales(c.scale);
    s.m_nTimeBaseIndex = c.timeBase;
    s.m_nMathOffset = c.offset;
    if (c.input == kRamp) {
      FillChannel(0, [](int i) { return 256 + i; });
      FillChannel(1, [&](int) { return 256 + c.x2; });
    } else {
      Constant(c.x1, c.x2);
    }
    FillMath(9);
    Update();
    EXPECT_EQ(math()[600], c.code) << c.name;
    EXPECT_EQ(Count(math(), 0, 12000, c.code), 12000) << c.name;
  }
}

TEST_F(MathTest, StoppedGainsFollowOnlyTheMathScale) {
  s.m_nMathFunction = 1080;
  s.m_nMathAddScale = 14;  // 10 V a division: x codes count a tenth
  Constant(100, 0);
  Update();
  EXPECT_EQ(math()[0], 266);
  EXPECT_EQ(graph.m_fMathScaleCh1, 0.1f);
  EXPECT_EQ(graph.m_nMathScaleIndex, 14);

  s.m_bRunning = 0;
  const struct {
    const char* name;
    int scale, range, probe, code;
  } steps[] = {
      {"two steps down the scale: x 2.0 x 2.5", 16, 5, 1, 306},
      {"back at the kept index", 14, 5, 1, 266},
      {"a range change is not folded in", 14, 7, 1, 266},
      {"the probe is the live one", 14, 5, 10, 356},
  };
  for (const auto& step : steps) {
    s.m_nMathAddScale = step.scale;
    s.m_Channel1.m_nVoltIndex = step.range;
    s.m_Channel1.m_nProbe = step.probe;
    Update();
    EXPECT_EQ(math()[0], step.code) << step.name;
    EXPECT_EQ(graph.m_fMathScaleCh1, 0.1f) << step.name;
    EXPECT_EQ(graph.m_nMathScaleIndex, 14) << step.name;
  }
}

TEST_F(MathTest, StoppedBeforeAnyRunningCallReadsTheZeroLine) {
  s.m_bRunning = 0;
  Constant(40, 20);
  for (int op : {1080, 1081, 1083, 1084, 1085}) {
    graph.SetMathData(2, 17, 17, 17, 15, 0, 0, 12, op, 0);
    EXPECT_EQ(Count(math(), 0, 12000, 244), 12000) << op;
  }
}

TEST_F(MathTest, StoppedTracesUseTheStopPositions) {
  s.m_nMathFunction = 1080;
  s.m_bRunning = 0;
  graph.m_fMathScaleCh1 = graph.m_fMathScaleCh2 = 1.0f;
  graph.m_nMathScaleIndex = 17;
  s.m_nStopCh1Position = 10;
  s.m_nStopCh2Position = -4;
  s.m_Channel1.m_nPosition = 100;
  Constant(0, 0);
  Update();
  EXPECT_EQ(math()[5], 262);
}

TEST_F(MathTest, ShownChannelsAndThePointCount) {
  // The 1,200-point flag: computed points end at 1,200, the rest keeps its code.
  const struct {
    int type, timeBase, sinx;
    bool ch2Shown;
    int points;
  } cases[] = {
      {0, 10, 1, true, 1200}, {2, 10, 1, true, 1200},  {4, 10, 1, true, 1200}, {3, 10, 1, true, 12000},
      {3, 4, 0, true, 1200},  {3, 4, 0, false, 12000}, {0, 4, 0, false, 1200}, {3, 3, 0, false, 1200},
      {3, 3, 1, true, 12000}, {1, 5, 0, true, 12000},
  };
  s.m_nMathFunction = 1182;  // with one channel shown the operation is that channel's
  s.m_nMathDiffScale = 38;
  Constant(20, 0);
  for (const auto& c : cases) {
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.m_nTimeBaseIndex = c.timeBase;
    s.m_bSinc = c.sinx;
    s.m_Channel2.m_bShow = c.ch2Shown ? 1 : 0;
    FillMath(9);
    Update();
    EXPECT_EQ(math()[c.points - 1], 256) << c.type << " " << c.timeBase << " " << c.sinx << " " << c.ch2Shown;
    EXPECT_EQ(math()[c.points], 9) << c.type << " " << c.timeBase;
    EXPECT_EQ(Count(math(), 0, c.points, 256), c.points) << c.type << " " << c.timeBase;
  }
}

TEST_F(MathTest, NoChannelShownClearsBothTraces) {
  s.m_nMathFunction = 1080;
  s.m_nMeasureWindowStart = 100;  // would clear, but the no-channel case clears no window
  graph.m_fMathScaleCh1 = 3.0f;
  FillMath(9);
  s.m_Channel1.m_bShow = s.m_Channel2.m_bShow = 0;
  Update();
  EXPECT_EQ(Count(math(), 0, 12000, 0), 12000);
  EXPECT_EQ(math()[12000], 9);
  EXPECT_EQ(Count(zoomMath(), 0, 12000, 0), 12000);
  EXPECT_EQ(graph.m_fMathScaleCh1, 3.0f);

  // Stopped, the flags saved at the stop count, not the live ones.
  s.m_Channel1.m_bShow = s.m_Channel2.m_bShow = 1;
  s.m_bRunning = 0;
  s.m_bCh1Running = s.m_bCh2Running = 0;
  FillMath(9);
  Update();
  EXPECT_EQ(Count(math(), 0, 12000, 0), 12000);
}

TEST_F(MathTest, ZoomModeComputesTheZoomTraceToo) {
  s.m_nMathFunction = 1080;
  FillChannel(0, [](int) { return 256; });
  FillChannel(1, [](int) { return 256; });
  std::fill_n(graph.m_pZoomTraceCh1.get(), 12000, 266);
  FillMath(9);
  Update();
  EXPECT_EQ(zoomMath()[7], 9);  // main mode: the zoom trace is left alone
  s.m_nAcquisitionMode = 111;
  Update();
  EXPECT_EQ(math()[7], 256);
  EXPECT_EQ(Count(zoomMath(), 0, 12000, 266), 12000);
}

TEST_F(MathTest, DerivativeEdgesRepeatTheValuesAWindowIn) {
  s.m_nMathFunction = 1182;
  s.m_Channel1.m_nVoltIndex = 0;
  s.m_nMathDiffScale = 38;
  s.m_nTimeBaseIndex = 31;
  for (int type : {3, 0}) {
    s.m_nAcquireType = static_cast<int16_t>(type);
    const int n = type == 3 ? 12000 : 1200, w = type == 3 ? 60 : 6;
    FillChannel(0, [=](int i) { return 256 + i * i / (n * n / 7200); });  // ever steeper up to 7,456
    Update();
    for (int i = 0; i < w / 2; ++i) {
      EXPECT_EQ(math()[i], math()[i + w]) << type << " " << i;
      EXPECT_EQ(math()[n - 1 - i], math()[n - 1 - i - w]) << type << " " << i;
    }
    EXPECT_LT(math()[w], math()[n - w]) << type;
  }
}

TEST_F(MathTest, IntegralOfAConstantIsARampCentredOnTheZeroLine) {
  s.m_nMathFunction = 1174;
  s.m_nMathIntegScale = 17;  // unit gain at 1 V/div
  s.m_nTimeBaseIndex = 12;   // 20 us/div: a hundredth of 2 ms/div
  s.m_nMathOffset = 16;
  Constant(1, 0);
  Update();
  // From 240 - 60 to 240 + 60 in straight steps.
  EXPECT_NEAR(math()[0], 180, 1);
  EXPECT_NEAR(math()[6000], 240, 1);
  EXPECT_NEAR(math()[11999], 300, 1);
  EXPECT_TRUE(std::is_sorted(math(), math() + 12000));
  // Ten times the gain with 1,200 points: the same ramp over a tenth of the points.
  s.m_nAcquireType = 0;
  Update();
  EXPECT_NEAR(math()[0], 180, 1);
  EXPECT_NEAR(math()[1199], 300, 1);
}

TEST_F(MathTest, StoppedIntegralWritesOnlyTheMeasurementWindow) {
  s.m_nMathFunction = 1175;
  s.m_nMathIntegScale = 17;
  s.m_bRunning = 0;
  graph.m_fMathScaleCh1 = graph.m_fMathScaleCh2 = 0.01f;
  graph.m_nMathScaleIndex = 17;
  s.m_nStopTimeBaseIndex = 17;
  s.m_nTimeBaseIndex = 19;
  ASSERT_GT(s.GetTimeBaseZoomRatio(), 166);
  s.m_nMeasureWindowStart = 3000;
  s.m_nMeasureWindowEnd = 9000;
  Constant(0, 1);
  FillMath(9);
  Update();
  EXPECT_EQ(Count(math(), 0, 3000, 0), 3000);
  EXPECT_EQ(Count(math(), 9000, 12000, 0), 3000);
  // The extremes of the written part sit around the zero line.
  EXPECT_NEAR(math()[3000] + math()[8999], 2 * 256, 2);
  EXPECT_TRUE(std::is_sorted(math() + 3000, math() + 9000));
  EXPECT_EQ(math()[12000], 9);
}

TEST_F(MathTest, MeasurementWindowClearsTheRestOfTheRecord) {
  s.m_nMathFunction = 1080;
  Constant(0, 0);
  const struct {
    int type, start, end, firstKept, endKept;
  } cases[] = {
      {3, 0, 12000, 0, 12000},
      {3, 100, 11000, 100, 11000},
      {0, 100, 1000, 100, 1000},
      {0, 0, 12000, 0, 1200},  // 1,200 - 12,000 is below 1: nothing cleared at the end
      {0, 0, -5, 0, 0},        // a negative end from a damaged image clears from 0
      {3, 12000, 12000, 12000, 12000},
  };
  for (const auto& c : cases) {
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.m_nMeasureWindowStart = static_cast<int16_t>(c.start);
    s.m_nMeasureWindowEnd = static_cast<int16_t>(c.end);
    const int n = c.type == 3 ? 12000 : 1200;
    FillMath(9);
    Update();
    EXPECT_EQ(Count(math(), 0, c.firstKept, 0), c.firstKept) << c.start << " " << c.end;
    EXPECT_EQ(Count(math(), c.firstKept, c.endKept, 256), c.endKept - c.firstKept) << c.start << " " << c.end;
    EXPECT_EQ(Count(math(), c.endKept, n, 0), n - std::max(c.endKept, 0)) << c.start << " " << c.end;
  }
}

// ---- Damaged and extreme inputs

TEST_F(MathTest, UnknownOperationChangesNothing) {
  graph.m_fMathScaleCh1 = 2.0f;
  graph.m_fMathScaleCh2 = 3.0f;
  graph.m_nMathScaleIndex = 20;
  Constant(10, 10);
  FillMath(9);
  s.m_nMathFunction = 1086;
  Update();
  graph.SetMathData(2, 17, 17, 5, 15, 0, 0, 0, 0, 0);
  EXPECT_EQ(Count(math(), 0, 12000, 9), 12000);
  EXPECT_EQ(graph.m_fMathScaleCh1, 2.0f);
  EXPECT_EQ(graph.m_fMathScaleCh2, 3.0f);
  EXPECT_EQ(graph.m_nMathScaleIndex, 20);
  EXPECT_TRUE(log.Contains("Exception / .\\ScopeGraph(")) << log.Text();
  EXPECT_TRUE(log.Contains("/ CScopeGraph::SetMathData\r\n")) << log.Text();
}

TEST_F(MathTest, ScaleIndexOutsideItsTableIsLimited) {
  const struct {
    int op, damaged, limit;
    int32_t CSettingArchive::*scale;
  } cases[] = {
      {1080, 99, 44, &CSettingArchive::m_nMathAddScale},      {1080, -7, 0, &CSettingArchive::m_nMathAddScale},
      {1083, INT_MAX, 44, &CSettingArchive::m_nMathMulScale}, {1084, INT_MIN, 0, &CSettingArchive::m_nMathDivScale},
      {1174, 45, 44, &CSettingArchive::m_nMathIntegScale},    {1182, 62, 61, &CSettingArchive::m_nMathDiffScale},
  };
  FillChannel(0, [](int i) { return 256 + i % 97; });
  FillChannel(1, [](int i) { return 200 + i % 13; });
  for (const auto& c : cases) {
    s.m_nMathFunction = c.op;
    s.*c.scale = c.limit;
    Update();
    const std::vector<uint16_t> expected(math(), math() + 12000);
    const float ratio = graph.m_fMathScaleCh1;
    FillMath(9);
    s.*c.scale = c.damaged;
    Update();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), math())) << c.op << " " << c.damaged;
    EXPECT_EQ(graph.m_fMathScaleCh1, ratio) << c.op << " " << c.damaged;
    EXPECT_EQ(graph.m_nMathScaleIndex, c.limit) << c.op << " " << c.damaged;
  }
  // The FFT scale as well: 9 reads as 6.
  s.m_nMathMode = 2;
  s.m_nFFTScale = 6;
  s.m_nFFTState = 77;
  Update();
  EXPECT_EQ(s.m_nFFTState, 0);
  const std::vector<uint16_t> expected(math(), math() + 12000);
  s.m_nFFTScale = 9;
  Update();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), math()));
}

// The untruncated quotient of the d/dt scale: 0.4 V/s (60 codes over 3 s at 1 V/div)
// over D = scale / 50.
TEST_F(MathTest, DerivativeDivisorIsNeverZero) {
  s.m_nMathFunction = 1182;
  s.m_nTimeBaseIndex = 31;
  FillChannel(0, [](int i) { return 256 + i; });
  const struct {
    int scale, code;
  } cases[] = {{7, 256}, {9, 256}, {40, 258}, {43, 276}, {46, 456}, {47, 511}, {61, 511}};
  for (const auto& c : cases) {
    s.m_nMathDiffScale = c.scale;
    Update();
    EXPECT_NEAR(math()[600], c.code, 1) << c.scale;
  }
}

TEST_F(MathTest, NoNumberOrInfinityReachesACode) {
  // A time base outside the table has no time per division: 0 / 0 and x / 0.
  FillChannel(0, [](int) { return 300; });
  graph.SetMathData(2, 17, 17, 38, 40, 0, 0, 8, 1182, 0);
  EXPECT_EQ(math()[600], 248);  // flat: on the zero line
  FillChannel(0, [](int i) { return 256 + i; });
  graph.SetMathData(2, 17, 17, 38, 40, 0, 0, 8, 1182, 0);
  EXPECT_EQ(math()[600], 511);
  // Gains beyond the float range: infinite gains times 0 deflections.
  Constant(0, 0);
  for (int op : {1080, 1083, 1084}) {
    graph.SetMathData(2, INT_MIN, INT_MIN, INT_MAX, 15, 0, 0, 8, op, 0);
    EXPECT_EQ(math()[600], 248) << op;
  }
  s.m_Channel1.m_nProbe = 1000;
  graph.SetMathData(2, -200, -200, INT_MAX, 15, 0, 0, 8, 1174, 0);
  EXPECT_GE(*std::min_element(math(), math() + 12000), 60);
  EXPECT_LE(*std::max_element(math(), math() + 12000), 450);
}

TEST_F(MathTest, IntegralSumSaturates) {
  // 1000 x ~5e10 x 25000 per code: the running sum leaves the 32-bit range at once.
  s.m_Channel1.m_nProbe = 1000;
  Constant(200, 0);
  graph.SetMathData(2, 12, 12, 44, 31, 0, 0, 0, 1174, 0);
  EXPECT_EQ(math()[0], 60);
  EXPECT_EQ(math()[11999], 450);
  EXPECT_EQ(Count(math(), 0, 12000, 60) + Count(math(), 0, 12000, 450), 12000);
}

TEST_F(MathTest, IntegralWindowEndsAtTheComputedPoints) {
  // 1,200 points while stopped at a measurement window of a 12,000-point record: the
  // centring sees only the computed points, as if the window ended at 1,200.
  s.m_nMathFunction = 1174;
  s.m_nAcquireType = 0;
  s.m_nTimeBaseIndex = 19;
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 17;
  ASSERT_GT(s.GetTimeBaseZoomRatio(), 166);
  graph.m_fMathScaleCh1 = graph.m_fMathScaleCh2 = 0.0001f;
  graph.m_nMathScaleIndex = 26;
  s.m_nMathIntegScale = 26;
  Constant(30, 0);
  s.m_nMeasureWindowStart = 600;
  s.m_nMeasureWindowEnd = 1200;
  Update();
  const std::vector<uint16_t> expected(math() + 600, math() + 1200);
  s.m_nMeasureWindowEnd = 9000;
  FillMath(9);
  Update();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), math() + 600));
  EXPECT_EQ(math()[1200], 9);  // nothing written past the computed points
}

TEST_F(MathTest, CallersHoldingTheLockMayUpdate) {
  s.m_nMathFunction = 1080;
  Constant(3, 4);
  std::lock_guard lock(g_csHardware);  // as the sampling thread does
  Update();
  EXPECT_EQ(math()[0], 263);
}

}  // namespace
