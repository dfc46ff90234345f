// The FFT and the spectrum: the transform against the definition, the repair of its
// input, the dB codes, the windows, the zoom bins and the spread over the math trace.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "trace/ScopeGraphShared.h"
#include "trace/tests/BlockwiseFft.h"
#include "trace/tests/MathFFTFixture.h"

namespace {

constexpr int kN = 1024;

// The discrete Fourier transform from its definition, X[j] = sum x[k] e^(-2 pi i jk / N),
// in long double with the angle reduced exactly.
std::vector<std::complex<long double>> Dft(const std::vector<double>& re, const std::vector<double>& im) {
  std::vector<std::complex<long double>> turn(kN), out(kN);
  for (int m = 0; m < kN; ++m) turn[m] = std::polar(1.0L, -2.0L * std::numbers::pi_v<long double> * m / kN);
  for (int j = 0; j < kN; ++j) {
    std::complex<long double> sum = 0;
    for (int k = 0; k < kN; ++k) sum += std::complex<long double>(re[k], im[k]) * turn[(j * k) % kN];
    out[j] = sum;
  }
  return out;
}

std::vector<double> RandomValues(unsigned seed, double scale) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-scale, scale);
  std::vector<double> values(kN);
  for (auto& v : values) v = value(random);
  return values;
}

TEST(FftDouble, MatchesTheDefinition) {
  // Tolerance: 1e-10 of the sum of the input magnitudes (a bound of every |X[j]|).
  struct Case {
    const char* name;
    std::vector<double> re, im;
    bool imaginary;
  };
  std::vector<double> impulse(kN, 0.0), cosine(kN), zeros(kN, 0.0);
  impulse[3] = 1.0;
  for (int k = 0; k < kN; ++k) cosine[k] = std::cos(2 * std::numbers::pi * 37 * k / kN);
  const Case cases[] = {
      {"random real", RandomValues(1, 300.0), zeros, false},
      {"random complex", RandomValues(2, 1.0), RandomValues(3, 1.0), true},
      {"impulse", impulse, zeros, false},
      {"cosine at bin 37", cosine, zeros, false},
  };
  for (const auto& c : cases) {
    std::vector<double> in = c.re, re(kN), im(kN);
    fft_double(kN, in.data(), c.imaginary ? c.im.data() : nullptr, re.data(), im.data());
    const auto expected = Dft(c.re, c.im);
    double bound = 0;
    for (int k = 0; k < kN; ++k) bound += std::hypot(c.re[k], c.im[k]);
    double worst = 0;
    for (int j = 0; j < kN; ++j) {
      worst = std::max(worst, static_cast<double>(std::abs(std::complex<long double>(re[j], im[j]) - expected[j])));
    }
    EXPECT_LE(worst, 1e-10 * bound) << c.name;
  }
}

// The spectrum's magnitudes are therefore those of the blockwise recurrence bit for bit.
TEST(FftDouble, GivesTheBlockwiseRecurrenceBitForBit) {
  for (unsigned seed : {4u, 5u, 6u}) {
    std::vector<double> in = RandomValues(seed, 1000.0), re(kN), im(kN), wantRe(kN), wantIm(kN);
    BlockwiseFft(in.data(), wantRe.data(), wantIm.data());
    fft_double(kN, in.data(), nullptr, re.data(), im.data());
    for (auto& v : wantIm) v = -v;
    EXPECT_EQ(std::memcmp(re.data(), wantRe.data(), sizeof(double) * kN), 0) << seed;
    EXPECT_EQ(std::memcmp(im.data(), wantIm.data(), sizeof(double) * kN), 0) << seed;
  }
}

// Each vector width the processor has gives the recurrence's result, and with an
// imaginary input the two-lane result, bit for bit.
TEST(FftDouble, EveryVectorWidthGivesTheSameBits) {
  const std::vector<double> real = RandomValues(8, 500.0), imag = RandomValues(9, 2.0);
  std::vector<double> wantRe(kN), wantIm(kN), twoRe(kN), twoIm(kN);
  std::vector<double> in = real;
  BlockwiseFft(in.data(), wantRe.data(), wantIm.data());
  for (auto& v : wantIm) v = -v;
  ASSERT_TRUE(scopegraph::FftOnLanes(2, in.data(), imag.data(), twoRe.data(), twoIm.data()));
  int widths = 0;
  for (unsigned lanes : {2u, 4u, 8u}) {
    std::vector<double> re(kN), im(kN);
    in = real;
    if (!scopegraph::FftOnLanes(lanes, in.data(), nullptr, re.data(), im.data())) continue;
    ++widths;
    EXPECT_EQ(std::memcmp(re.data(), wantRe.data(), sizeof(double) * kN), 0) << lanes;
    EXPECT_EQ(std::memcmp(im.data(), wantIm.data(), sizeof(double) * kN), 0) << lanes;
    in = real;
    ASSERT_TRUE(scopegraph::FftOnLanes(lanes, in.data(), imag.data(), re.data(), im.data()));
    EXPECT_EQ(std::memcmp(re.data(), twoRe.data(), sizeof(double) * kN), 0) << lanes;
    EXPECT_EQ(std::memcmp(im.data(), twoIm.data(), sizeof(double) * kN), 0) << lanes;
  }
  EXPECT_GE(widths, 1);
  EXPECT_FALSE(scopegraph::FftOnLanes(3, in.data(), nullptr, wantRe.data(), wantIm.data()));
}

TEST(FftDouble, RepairsNotANumberAndInfinityInPlace) {
  std::vector<double> in(kN, 0.0), re(kN), im(kN);
  in[0] = std::numeric_limits<double>::quiet_NaN();
  in[1] = std::numeric_limits<double>::infinity();
  in[2] = -std::numeric_limits<double>::infinity();
  in[3] = 2.0;
  fft_double(kN, in.data(), nullptr, re.data(), im.data());
  EXPECT_EQ(in[0], 1.0);
  EXPECT_EQ(in[1], 0.0);
  EXPECT_EQ(in[2], 0.0);
  // Bin 0 is the sum of the repaired input.
  EXPECT_DOUBLE_EQ(re[0], 3.0);
  EXPECT_NEAR(im[0], 0.0, 1e-15);
}

TEST(FftDouble, RefusesNullBuffersAndOtherSizes) {
  std::vector<double> in(kN, 1.0), re(kN, 7.0), im(kN, 7.0);
  const struct {
    const char* name;
    unsigned n;
    double *in, *re, *im;
  } cases[] = {{"real input", kN, nullptr, re.data(), im.data()},
               {"real output", kN, in.data(), nullptr, im.data()},
               {"imaginary output", kN, in.data(), re.data(), nullptr},
               {"512 points", 512, in.data(), re.data(), im.data()}};
  for (const auto& c : cases) {
    platform::DebugCapture log;
    fft_double(c.n, c.in, nullptr, c.re, c.im);
    EXPECT_EQ(log.Text(), "fft_double fail\r\n") << c.name;
    EXPECT_EQ(std::count(re.begin(), re.end(), 7.0) + std::count(im.begin(), im.end(), 7.0), 2 * kN) << c.name;
  }
}

class SpectrumTest : public MathFFTTest {
 protected:
  // Channel 1 one deflection everywhere, channel 2 at its zero line.
  void Deflect(int a1) {
    FillChannel(0, [=](int) { return 256 + a1; });
    FillChannel(1, [](int) { return 256; });
  }
  int Main(int type, int source, int window, double scale, int offset) {
    return graph.SetFFTData(2, type, 0, 0, source, window, scale, offset, 17);
  }
  static constexpr int kRect = 1325, kCh1 = 1090;
};

TEST_F(SpectrumTest, ConstantTraceAtZeroGivesCodeOneEverywhere) {
  Deflect(0);
  for (int type : {0, 3}) {
    FillMath(9);
    EXPECT_EQ(Main(type, 1092, 1324, 4, 0), 0);
    const int filled = type == 0 ? 1201 : 12001;
    EXPECT_EQ(Count(graph.m_pTraceMath.get(), 0, filled, 1), filled) << type;
    EXPECT_EQ(graph.m_pTraceMath[filled], 9) << type;
  }
}

// x = a1 x 0.02 / 512 everywhere (1 V/div): bin 0 holds 1024 x that, the other bins 0.
TEST_F(SpectrumTest, MagnitudeOneSitsAtTheOffsetAndTenfoldMovesTwentyOverF) {
  const struct {
    int a1, scale, offset, code;
  } cases[] = {
      {25, 4, 0, 256},     // magnitude 1
      {25, 0, 10, 246},    // magnitude 1, offset 10
      {250, 3, 0, 356},    // magnitude 10 at 0.2: 20 / 0.2 codes higher
      {250, 5, -20, 296},  // magnitude 10 at 1.0
      {250, 0, 0, 511},    // 1000 codes higher: clipped
  };
  for (const auto& c : cases) {
    Deflect(c.a1);
    Main(0, kCh1, kRect, c.scale, c.offset);
    EXPECT_NEAR(graph.m_pFftMagnitude[0], c.a1 / 25.0, 1e-12) << c.a1;
    const uint16_t* math = graph.m_pTraceMath.get();
    EXPECT_EQ(math[0], c.code) << c.a1 << " " << c.scale;
    // Between the bins the codes fall in straight steps to bin 1's code 1.
    EXPECT_EQ(math[2], (c.code * 2 + 2) / 4) << c.a1;
    EXPECT_EQ(math[4], 1) << c.a1;
  }
}

TEST_F(SpectrumTest, StoppedRecordsUseTheStopPositions) {
  Deflect(0);
  s.m_bRunning = 0;
  s.m_nStopCh1Position = 25;
  graph.SetFFTData(2, 0, -100, -100, kCh1, kRect, 4, 0, 17);
  EXPECT_EQ(graph.m_pTraceMath[0], 256);
}

TEST_F(SpectrumTest, SourcesCombineTheChannels) {
  // a1 = 20, a2 = 5 at 1 V/div (s1 = s2 = 0.02); bin 0 = 1024 x.
  FillChannel(0, [](int) { return 276; });
  FillChannel(1, [](int) { return 261; });
  const struct {
    int source;
    double bin0;
  } cases[] = {{1090, 0.8}, {1091, 0.2},  {1092, 1.0},    {1093, 0.6},
               {1094, 0.6}, {1095, 0.08}, {1096, 0.0032}, {1097, 0.0002}};
  for (const auto& c : cases) {
    Main(0, c.source, kRect, 4, 0);
    EXPECT_NEAR(graph.m_pFftMagnitude[0], c.bin0, 1e-12) << c.source;
  }
  // A channel at its zero line as divisor: infinity, repaired to 0 by the FFT.
  FillChannel(1, [](int) { return 256; });
  Main(0, 1096, kRect, 4, 0);
  EXPECT_EQ(graph.m_pFftMagnitude[0], 0.0);
}

TEST_F(SpectrumTest, WindowsWeighTheInput) {
  // w at k = 0, 256 and 512 (the cosines at 3.141592 / 1024 steps), on x = 1/1024.
  const struct {
    int window;
    double w0, w256, w512;
  } cases[] = {{1324, 0.0, 0.5, 1.0},
               {1325, 1.0, 1.0, 1.0},
               {1326, 0.08, 0.54, 1.0},
               {1327, 0.0, 0.34, 1.0},
               {1328, -0.0417934, 0.0830238, 1.000001}};
  Deflect(25);
  for (const auto& c : cases) {
    Main(0, kCh1, c.window, 4, 0);
    EXPECT_NEAR(graph.m_pFftWork[0] * kN, c.w0, 1e-6) << c.window;
    EXPECT_NEAR(graph.m_pFftWork[256] * kN, c.w256, 1e-6) << c.window;
    EXPECT_NEAR(graph.m_pFftWork[512] * kN, c.w512, 1e-6) << c.window;
  }
}

TEST_F(SpectrumTest, ZoomBinsZeroToTwoStandOnBinsThreeAndFour) {
  FillChannel(0, [](int i) { return 256 + static_cast<int>(40 * std::sin(i * 0.05) + 30 * std::cos(i * 0.021)); });
  FillChannel(1, [](int i) { return 250 + i % 7; });
  graph.SetFFTData(2, 0, 3, -4, 1093, 1324, 2, 0, 17);
  const std::vector<double> main(graph.m_pFftMagnitude.get(), graph.m_pFftMagnitude.get() + 600);
  graph.SetZoomFFTData(2, 0, 3, -4, 1093, 1324, 2, 0, 17);
  const double* zoom = graph.m_pFftMagnitude.get();
  const double top = std::max(main[3], main[4]);
  EXPECT_EQ(zoom[0], 1.02 * top);
  EXPECT_EQ(zoom[1], 1.01 * top);
  EXPECT_EQ(zoom[2], top);
  EXPECT_TRUE(std::equal(main.begin() + 3, main.end(), zoom + 3));
  // The main spectrum keeps its own bins 0..2.
  EXPECT_NE(main[0], zoom[0]);
}

TEST_F(SpectrumTest, StrideTenReadsEveryTenthPointAndFillsTwelveThousandAndOne) {
  // Only every tenth point carries the deflection.
  FillChannel(0, [](int i) { return i % 10 == 0 ? 281 : 256; });
  FillChannel(1, [](int) { return 256; });
  FillMath(9);
  for (int type : {1, 3}) {
    graph.SetFFTData(2, type, 0, 0, kCh1, kRect, 4, 0, 17);
    EXPECT_EQ(graph.m_pTraceMath[0], 256) << type;  // magnitude 1: all 1,024 read points carry it
    EXPECT_EQ(graph.m_pTraceMath[40], 1) << type;   // bin 1, 40 points on
    EXPECT_EQ(graph.m_pTraceMath[12000], 1) << type;
    EXPECT_EQ(graph.m_pTraceMath[12001], 9) << type;
  }
  for (int type : {0, 2, 4}) {
    FillMath(9);
    graph.SetFFTData(2, type, 0, 0, kCh1, kRect, 4, 0, 17);
    EXPECT_LT(graph.m_pTraceMath[0], 256) << type;  // a tenth of the points: magnitude 0.1
    EXPECT_NE(graph.m_pTraceMath[1200], 9) << type;
    EXPECT_EQ(graph.m_pTraceMath[1201], 9) << type;
  }
}

TEST_F(SpectrumTest, ZoomTraceAtStrideTenEndsAtItsLastCode) {
  FillChannel(0, [](int i) { return 256 + (i / 5) % 30; });
  FillChannel(1, [](int) { return 256; });
  graph.SetFFTData(2, 3, 0, 0, kCh1, kRect, 4, 0, 17);
  graph.SetZoomFFTData(2, 3, 0, 0, kCh1, kRect, 4, 0, 17);
  // Past bin 3 the zoom spectrum equals the main one up to the zoom trace's last code.
  EXPECT_TRUE(
      std::equal(graph.m_pTraceMath.get() + 160, graph.m_pTraceMath.get() + 12000, graph.m_pZoomTraceMath.get() + 160));
}

TEST_F(SpectrumTest, NoChannelShownClearsTheTraceAndSkipsTheTransform) {
  FillMath(9);
  graph.m_pFftWork[5] = 42.0;
  EXPECT_EQ(graph.SetFFTData(3, 0, 0, 0, kCh1, kRect, 4, 0, 17), 0);
  EXPECT_EQ(graph.SetZoomFFTData(3, 0, 0, 0, kCh1, kRect, 4, 0, 17), 0);
  EXPECT_EQ(Count(graph.m_pTraceMath.get(), 0, 12000, 0), 12000);
  EXPECT_EQ(graph.m_pTraceMath[12000], 9);
  EXPECT_EQ(Count(graph.m_pZoomTraceMath.get(), 0, 12000, 0), 12000);
  EXPECT_EQ(graph.m_pFftWork[5], 42.0);
}

TEST_F(SpectrumTest, UnknownSourceOrWindowIsLoggedAndLeftOut) {
  Deflect(25);
  std::fill_n(graph.m_pFftWork.get(), kN, 2.0 / kN);
  Main(0, 1089, kRect, 4, 0);  // the buffer keeps what it held: magnitude 2
  EXPECT_TRUE(log.Contains("Exception / .\\ScopeGraph(")) << log.Text();
  EXPECT_TRUE(log.Contains("/ CScopeGraph::SetFFTData\r\n")) << log.Text();
  EXPECT_NEAR(graph.m_pFftMagnitude[0], 2.0, 1e-12);
  log.Clear();
  graph.SetZoomFFTData(2, 0, 0, 0, kCh1, 1329, 4, 0, 17);  // no window: as rectangular
  EXPECT_TRUE(log.Contains("/ CScopeGraph::SetZoomFFTData\r\n")) << log.Text();
  EXPECT_NEAR(graph.m_pFftWork[0] * kN, 1.0, 1e-12);
}

TEST_F(SpectrumTest, ScaleOutsideItsTableIsLoggedAndLimited) {
  Deflect(250);  // magnitude 10
  const struct {
    double scale;
    int code;
  } cases[] = {{7.0, 266}, {1e9, 266}, {-1.0, 511}, {std::numeric_limits<double>::quiet_NaN(), 266}};
  for (const auto& c : cases) {
    log.Clear();
    Main(0, kCh1, kRect, c.scale, 0);
    EXPECT_TRUE(log.Contains("/ CScopeGraph::SetFFTData\r\n")) << c.scale;
    EXPECT_EQ(graph.m_pTraceMath[0], c.code) << c.scale;
  }
}

}  // namespace
