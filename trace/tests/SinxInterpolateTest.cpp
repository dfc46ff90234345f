// Sin(x)/x interpolation and the trigger-phase mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "platform/Debug.h"
#include "trace/SinxInterpolate.h"

namespace {

constexpr int kFactors[] = {50, 40, 25, 20, 10, 8, 5, 4, 2};

// The Hamming-windowed sin(x)/x that the large kernels follow, computed here on its own:
// value n of a kernel of factor f lies (n - 2f + 1/2) / f input samples from the point.
double WindowedSinc(int f, int n) {
  const double x = (n - 2.0 * f + 0.5) / f;
  const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return 1.004 * sinc * (0.54 + 0.46 * std::cos(std::numbers::pi * x / 2.35));
}

TEST(SinxKernelTest, EveryKernelIsASymmetricInterpolator) {
  for (int f : kFactors) {
    const float* k = SinxKernel(f);
    ASSERT_NE(k, nullptr) << f;
    double sum = 0.0;
    for (int n = 0; n < 4 * f; ++n) {
      EXPECT_EQ(k[n], k[4 * f - 1 - n]) << f << " " << n;
      sum += k[n];
    }
    EXPECT_NEAR(sum, f, 5e-4) << f;
    // Zeros one input sample from the centre: a sign change between blocks 0 and 1 and
    // between blocks 2 and 3; blocks 0 and 3 are all negative.
    EXPECT_LT(k[f - 1], 0.0f) << f;
    EXPECT_GT(k[f], 0.0f) << f;
    EXPECT_GT(k[3 * f - 1], 0.0f) << f;
    EXPECT_LT(k[3 * f], 0.0f) << f;
    for (int n = 0; n < f; ++n) EXPECT_LT(k[n], 0.0f) << f << " " << n;
    // The peak is the last value of block 1 and the first of block 2.
    EXPECT_EQ(*std::max_element(k, k + 4 * f), k[2 * f - 1]) << f;
    // The four weights of each phase add up to 1 within about 0.3 %.
    for (int phase = 0; phase < f; ++phase) {
      const double weights = k[phase] + k[f + phase] + k[2 * f + phase] + k[3 * f + phase];
      EXPECT_NEAR(weights, 1.0, 0.0034) << f << " " << phase;
    }
  }
  EXPECT_EQ(SinxKernel(3), nullptr);
  EXPECT_EQ(SinxKernel(0), nullptr);
}

TEST(SinxKernelTest, LargeKernelsHoldTheirTellingValues) {
  // The leading values of block 0, the smallest value and the peak, as printed (factor 50
  // to four decimals, the others to six).
  const struct {
    int f;
    std::vector<double> leading;
    double smallest, peak, printed;
  } tables[] = {{20, {-0.006486, -0.005577}, -0.091508, 1.002848, 5e-7},
                {25, {-0.006306, -0.004320}, -0.091820, 1.003381, 5e-7},
                {40, {-0.006045, -0.002569}, -0.092531, 1.003983, 5e-7},
                {50, {-0.0060, -0.0020, -0.0036, -0.0053}, -0.0927, 1.0041, 5e-5}};
  for (const auto& t : tables) {
    const float* k = SinxKernel(t.f);
    for (size_t n = 0; n < t.leading.size(); ++n) EXPECT_NEAR(k[n], t.leading[n], t.printed) << t.f << " " << n;
    EXPECT_NEAR(*std::min_element(k, k + 4 * t.f), t.smallest, t.printed) << t.f;
    EXPECT_NEAR(*std::max_element(k, k + 4 * t.f), t.peak, t.printed) << t.f;
    EXPECT_NEAR(k[2 * t.f - 1], t.peak, t.printed) << t.f;
    EXPECT_GT(std::abs(k[0]), std::abs(k[1])) << t.f;
    // Beyond the telling values the kernel follows the windowed sin(x)/x.
    for (int n = 1; n < 4 * t.f - 1; ++n) EXPECT_NEAR(k[n], WindowedSinc(t.f, n), 0.002) << t.f << " " << n;
  }
}

TEST(SinxInterpolateTest, ReferenceStep) {
  std::vector<uint16_t> in(16, 300);
  std::fill(in.begin() + 4, in.begin() + 8, 100);
  std::vector<uint16_t> out(8, 0xFFFF);
  SinxInterpolate(2, 8, in.data(), out.data(), 5, 0);
  EXPECT_EQ(out, (std::vector<uint16_t>{99, 99, 95, 83, 141, 258, 316, 304}));
}

// out[t] from in[s + m - 1 .. s + m + 2] with m = t / f, written out from the kernel
// blocks as the one-point formula of the interpolator.
std::vector<uint16_t> OnePointAtATime(int f, int length, const std::vector<uint16_t>& in, int start) {
  const float* k = SinxKernel(f);
  std::vector<uint16_t> out(length);
  for (int t = 0; t < length; ++t) {
    const int m = t / f, phase = t % f, s = start + m;
    float sum = k[f + phase] * in[s + 1];
    sum += k[2 * f + phase] * in[s];
    sum += k[3 * f + phase] * in[s - 1];
    sum += k[phase] * in[s + 2];
    out[t] = static_cast<uint16_t>(std::fmin(511.0f, std::fmax(0.0f, sum)));
  }
  return out;
}

TEST(SinxInterpolateTest, MatchesTheOnePointFormulaAtEveryFactor) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> code(0, 510);
  std::vector<uint16_t> in(1300);
  for (auto& c : in) c = static_cast<uint16_t>(code(random));
  for (int f : kFactors) {
    const int length = 1200 - f / 2;  // not a whole number of input samples
    std::vector<uint16_t> out(length + 8, 0xABCD);
    SinxInterpolate(f, length, in.data(), out.data(), 3, 0);
    const auto expected = OnePointAtATime(f, length, in, 3);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << f;
    for (int t = length; t < length + 8; ++t) EXPECT_EQ(out[t], 0xABCD) << f;  // nothing past length
  }
}

TEST(SinxInterpolateTest, ConstantsEdgesAndClamps) {
  std::vector<uint16_t> in(200, 200);
  std::vector<uint16_t> out(500);
  SinxInterpolate(10, 500, in.data(), out.data(), 5, 0);
  for (uint16_t c : out) EXPECT_TRUE(c == 199 || c == 200) << c;
  for (int f : kFactors) {
    SinxInterpolate(f, 400, std::vector<uint16_t>(210, 300).data(), out.data(), 5, 0);
    for (int t = 0; t < 400; ++t) EXPECT_NEAR(out[t], 300, 300 * 0.004) << f;
  }
  // A full-scale step overshoots past 511 and undershoots below 0: both are clamped; a
  // run of 0 (no sample) pulls its neighbours toward 0 like any code.
  std::vector<uint16_t> step(40, 0);
  std::fill(step.begin() + 20, step.end(), 511);
  SinxInterpolate(4, 80, step.data(), out.data(), 5, 0);
  EXPECT_EQ(*std::max_element(out.begin(), out.begin() + 80), 511);
  EXPECT_EQ(*std::min_element(out.begin(), out.begin() + 80), 0);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 80, 511) + std::count(out.begin(), out.begin() + 80, 0) > 40, true);
}

TEST(SinxInterpolateTest, OffsetShiftsTheOutputAndNothingIsWrittenOutside) {
  std::vector<uint16_t> in(100);
  std::iota(in.begin(), in.end(), 100);
  std::vector<uint16_t> plain(60), shifted(66, 0xABCD);
  SinxInterpolate(5, 60, in.data(), plain.data(), 10, 0);
  SinxInterpolate(5, 60, in.data(), shifted.data(), 10, 7);
  for (int t = 7; t < 60; ++t) EXPECT_EQ(shifted[t], plain[t - 7]) << t;
  for (int t = 60; t < 66; ++t) EXPECT_EQ(shifted[t], 0xABCD);
  // With an offset the rounds before start write the first points from earlier samples.
  EXPECT_NE(shifted[0], 0xABCD);
}

TEST(SinxInterpolateTest, NeverReadsBelowTheFirstSample) {
  // start 0: the oldest tap of output points 0 .. f - 1 would be index -1. The sample in
  // front of the input must not change anything.
  for (int f : kFactors) {
    std::vector<uint16_t> a(60, 250), b(60, 250);
    a[0] = 0;
    b[0] = 511;
    std::vector<uint16_t> outA(100), outB(100);
    SinxInterpolate(f, 100, a.data() + 1, outA.data(), 0, 0);
    SinxInterpolate(f, 100, b.data() + 1, outB.data(), 0, 0);
    EXPECT_EQ(outA, outB) << f;
  }
  std::vector<uint16_t> in(40, 250), out(40);
  SinxInterpolate(2, 40, in.data(), out.data(), -30, 0);  // a start far before the input
  for (uint16_t c : out) EXPECT_NEAR(c, 250, 1);
}

TEST(SinxInterpolateTest, UnsupportedFactorWritesNothing) {
  platform::DebugCapture log;
  std::vector<uint16_t> in(100, 200), out(50, 7);
  SinxInterpolate(3, 50, in.data(), out.data(), 5, 0);
  EXPECT_EQ(out, std::vector<uint16_t>(50, 7));
  EXPECT_TRUE(log.Contains("Exception / .\\SinxInterpolate(")) << log.Text();
}

TEST(TriggerPhaseTest, MapTriggerPoint) {
  const struct {
    int top, bottom, scale;
    uint16_t count;
    int phase;
  } cases[] = {
      {6350, 5505, 400, 5927, 200},
      {6350, 5505, 400, 5505, 0},
      {6350, 5505, 400, 6349, 400},        // 844 x 400 / 845 = 399.5
      {6350, 5505, 800, 5600, 90},         // 95 x 800 / 845 = 89.9
      {6350, 5505, 400, 5927 - 845, 200},  // one window below: folded once
      {6350, 5505, 400, 5927 + 845, 200},  // one window above
      {6350, 5505, 400, 65535, 0},         // counts above 65500 read as 65500: folded to 5505
      {6000, 5000, 48, 5500, 24},
      // Calibration words equal or in the wrong order: the default window.
      {5000, 5000, 400, 5927, 200},
      {5505, 6350, 400, 5927, 200},
      {0, 0, 400, 5927, 200},
      // A window narrower than 20 folds by 20: after 10000 steps the count stays outside.
      {105, 100, 10, 130, -19},
      // Calibration words at the ends of the int range: the width does not overflow.
      {INT32_MAX, -INT32_MAX, 100, 0, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapTriggerPoint(c.top, c.bottom, c.scale, c.count), c.phase)
        << c.top << " " << c.bottom << " " << c.scale << " " << c.count;
  }
  EXPECT_EQ(MapTriggerPoint(6350, 5505, 400, 65535), MapTriggerPoint(6350, 5505, 400, 65500));
}

TEST(TriggerPhaseTest, WindowsOutsideCount) {
  const struct {
    int top, bottom;
    uint16_t count;
    int windows;
  } cases[] = {
      {6350, 5505, 5927, 0}, {6350, 5505, 5505, 0},    {6350, 5505, 6349, 0},  {6350, 5505, 5504, 1},
      {6350, 5505, 4660, 2}, {6350, 5505, 4661, 1},    {6350, 5505, 6350, -1}, {6350, 5505, 7195, -2},
      {6350, 5505, 0, 7},    {6350, 5505, 65535, -10}, {30000, 29990, 0, 10},  {30000, 29990, 29989, 1},
      {5505, 5505, 4660, 2}, {5000, 6000, 6350, -1},
      // Extreme calibration words: a one-count window far above, a window from the int minimum.
      {INT32_MAX, INT32_MAX - 1, 0, 10}, {100, INT32_MIN, 200, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsOutsideCount(c.top, c.bottom, c.count), c.windows) << c.top << " " << c.bottom << " " << c.count;
  }
}

}  // namespace
