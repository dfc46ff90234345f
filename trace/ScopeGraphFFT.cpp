// The FFT spectrum of the trace store: 1,024 points of the display traces, combined as
// the FFT source says, windowed, transformed, turned into codes on a dB scale and spread
// over the first 1,200 (or 12,000) points of the math trace.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "trace/ScopeGraph.h"
#include "trace/ScopeGraphShared.h"

namespace {

constexpr unsigned kFftPoints = 1024;
constexpr int kFftBits = 10;
constexpr int kBins = 600;        // magnitudes kept
constexpr int kSpreadBins = 300;  // bins 0..300 are spread over the trace
constexpr int kSpreadPoints = 4;  // trace points per bin at stride 1

// ---- The transform
//
// The radix-2 transform with twiddle factors by the recurrence. Speed without changing a
// bit of the result:
// - The factors of one block size are the same in each of its blocks, so they are
//   generated once by the recurrence (one sine and cosine pair per block size) and
//   kept: the butterflies then do the very operations, in the same order, as when every
//   block ran the recurrence.
// - The block sizes run two per pass, on as many butterflies at once as the processor has
//   vector lanes; each lane computes its butterfly as the scalar code would. The first
//   pass reads the input in bit-reversed order, one vector per lane group.
// The recurrence started at -2 delta and -delta climbs to e^(+i n delta); the forward
// transform turns by e^(-i n delta), so the sines are kept negated (exactly).

// Where the first pass stores the row of lane group g: 4 rev8(g), the ten-bit reversal
// of g (see FirstTwoBlockSizes). For block size b, the twiddle factors at b / 2 .. b - 1
// (from block size 16 on, each size's factors start on a 64-byte boundary).
struct alignas(64) FftTables {
  std::array<uint16_t, kFftPoints / 4> rowStart;
  alignas(64) std::array<double, kFftPoints> twiddleRe;
  alignas(64) std::array<double, kFftPoints> twiddleIm;
};

FftTables MakeFftTables() {
  FftTables t{};
  for (unsigned g = 0; g < kFftPoints / 4; ++g) {
    unsigned r = 0;
    for (int bit = 0; bit < kFftBits; ++bit) r |= ((g >> bit) & 1u) << (kFftBits - 1 - bit);
    t.rowStart[g] = static_cast<uint16_t>(r);
  }
  for (unsigned block = 2; block <= kFftPoints; block <<= 1) {
    const double delta = 2.0 * std::numbers::pi / static_cast<double>(block);
    const double sm2 = std::sin(-2 * delta), sm1 = std::sin(-delta);
    const double cm2 = std::cos(-2 * delta), cm1 = std::cos(-delta);
    const double w = 2 * cm1;
    double ar1 = cm1, ar2 = cm2, ai1 = sm1, ai2 = sm2;
    const unsigned half = block / 2;
    for (unsigned n = 0; n < half; ++n) {
      const double ar0 = w * ar1 - ar2;
      ar2 = ar1;
      ar1 = ar0;
      const double ai0 = w * ai1 - ai2;
      ai2 = ai1;
      ai1 = ai0;
      t.twiddleRe[half + n] = ar0;
      t.twiddleIm[half + n] = -ai0;
    }
  }
  return t;
}

const FftTables& Tables() {
  static const FftTables tables = MakeFftTables();
  return tables;
}

// One butterfly on each lane: (j, k) becomes (j + w k, j - w k), every lane computing its
// butterfly with the scalar operations in the scalar order.
template <typename V>
[[gnu::always_inline]] inline void Fly(const V& wr, const V& wi, V& rj, V& ij, V& rk, V& ik) {
  const V tr = wr * rk - wi * ik;
  const V ti = wr * ik + wi * rk;
  rk = rj - tr;
  ik = ij - ti;
  rj = rj + tr;
  ij = ij + ti;
}

// The lanes of a vector of doubles.
template <typename V>
constexpr unsigned kLanes = sizeof(V) / sizeof(double);

template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const double* from) {
  __builtin_memcpy(&v, from, sizeof(V));
}
template <typename V>
[[gnu::always_inline]] inline void Store(double* to, const V& v) {
  __builtin_memcpy(to, &v, sizeof(V));
}

// Stores lane l of v0..v3 as the row of four points at to + rev10(l) (offsets 0, 512, 256
// and 768 on four lanes, 0 and 512 on two).
template <typename V>
[[gnu::always_inline]] inline void StoreRows(const V& v0, const V& v1, const V& v2, const V& v3, double* to) {
  constexpr unsigned kHalf = kFftPoints / 2, kQuarter = kFftPoints / 4;
  if constexpr (sizeof(V) == 4 * sizeof(double)) {
    const V low01 = __builtin_shufflevector(v0, v1, 0, 4, 2, 6), high01 = __builtin_shufflevector(v0, v1, 1, 5, 3, 7);
    const V low23 = __builtin_shufflevector(v2, v3, 0, 4, 2, 6), high23 = __builtin_shufflevector(v2, v3, 1, 5, 3, 7);
    Store(to, __builtin_shufflevector(low01, low23, 0, 1, 4, 5));
    Store(to + kHalf, __builtin_shufflevector(high01, high23, 0, 1, 4, 5));
    Store(to + kQuarter, __builtin_shufflevector(low01, low23, 2, 3, 6, 7));
    Store(to + kHalf + kQuarter, __builtin_shufflevector(high01, high23, 2, 3, 6, 7));
  } else {
    Store(to, __builtin_shufflevector(v0, v1, 0, 2));
    Store(to + 2, __builtin_shufflevector(v2, v3, 0, 2));
    Store(to + kHalf, __builtin_shufflevector(v0, v1, 1, 3));
    Store(to + kHalf + 2, __builtin_shufflevector(v2, v3, 1, 3));
  }
}

// Block sizes 2 and 4 straight from the input: the four points of output group g are the
// inputs at rev8(g) + 0, 512, 256 and 768 (the ten-bit reversal of 4g + q). Groups whose
// reversals are neighbours run in the lanes, so each input is one vector load; the lanes'
// four results then turn into rows, each the four points of one group.
template <typename V>
[[gnu::always_inline]] inline void FirstTwoBlockSizes(const FftTables& t, const double* __restrict realIn,
                                                     const double* __restrict imagIn, double* __restrict re,
                                                     double* __restrict im) {
  constexpr unsigned kQuarter = kFftPoints / 4, kHalf = kFftPoints / 2;
  const V pr = V{} + t.twiddleRe[1], pi = V{} + t.twiddleIm[1];
  const V q0r = V{} + t.twiddleRe[2], q0i = V{} + t.twiddleIm[2];
  const V q1r = V{} + t.twiddleRe[3], q1i = V{} + t.twiddleIm[3];
  for (unsigned b = 0; b < kQuarter; b += kLanes<V>) {
    V r0, r1, r2, r3, m0{}, m1{}, m2{}, m3{};
    Load(r0, realIn + b);
    Load(r1, realIn + b + kHalf);
    Load(r2, realIn + b + kQuarter);
    Load(r3, realIn + b + kHalf + kQuarter);
    if (imagIn) {
      Load(m0, imagIn + b);
      Load(m1, imagIn + b + kHalf);
      Load(m2, imagIn + b + kQuarter);
      Load(m3, imagIn + b + kHalf + kQuarter);
    }
    Fly(pr, pi, r0, m0, r1, m1);
    Fly(pr, pi, r2, m2, r3, m3);
    Fly(q0r, q0i, r0, m0, r2, m2);
    Fly(q1r, q1i, r1, m1, r3, m3);
    // Lane l is group rev8(b + l) = rev8(b) + rev8(l): its four points start at 4 times that.
    StoreRows(r0, r1, r2, r3, re + t.rowStart[b]);
    StoreRows(m0, m1, m2, m3, im + t.rowStart[b]);
  }
}

// Block sizes 2h and 4h in one pass: the butterflies of both sizes that touch the four
// points j, j + h, j + 2h, j + 3h of a 4h block run while those points stay in registers.
// Every butterfly still takes the values the size-by-size order gives it, so the result
// is the same bit for bit.
template <typename V>
[[gnu::always_inline]] inline void TwoBlockSizes(const FftTables& t, unsigned half, double* __restrict re,
                                                double* __restrict im) {
  const double* ar1 = t.twiddleRe.data() + half;
  const double* ai1 = t.twiddleIm.data() + half;
  const double* ar2 = t.twiddleRe.data() + 2 * half;
  const double* ai2 = t.twiddleIm.data() + 2 * half;
  for (unsigned i = 0; i < kFftPoints; i += 4 * half) {
    double* r = re + i;
    double* m = im + i;
    for (unsigned j = 0; j < half; j += kLanes<V>) {
      V r0, r1, r2, r3, m0, m1, m2, m3, wr, wi;
      Load(r0, r + j);
      Load(r1, r + j + half);
      Load(r2, r + j + 2 * half);
      Load(r3, r + j + 3 * half);
      Load(m0, m + j);
      Load(m1, m + j + half);
      Load(m2, m + j + 2 * half);
      Load(m3, m + j + 3 * half);
      Load(wr, ar1 + j);
      Load(wi, ai1 + j);
      Fly(wr, wi, r0, m0, r1, m1);
      Fly(wr, wi, r2, m2, r3, m3);
      Load(wr, ar2 + j);
      Load(wi, ai2 + j);
      Fly(wr, wi, r0, m0, r2, m2);
      Load(wr, ar2 + j + half);
      Load(wi, ai2 + j + half);
      Fly(wr, wi, r1, m1, r3, m3);
      Store(r + j, r0);
      Store(r + j + half, r1);
      Store(r + j + 2 * half, r2);
      Store(r + j + 3 * half, r3);
      Store(m + j, m0);
      Store(m + j + half, m1);
      Store(m + j + 2 * half, m2);
      Store(m + j + 3 * half, m3);
    }
  }
}

// Not-a-number becomes 1.0, then an infinite value 0.0. The common case, every value
// finite, costs one vector pass: x - x is 0 for a finite x and not a number otherwise.
template <typename V>
[[gnu::always_inline]] inline void RepairInput(double* x) {
  decltype(V{} != V{}) notFinite{};
  for (unsigned i = 0; i < kFftPoints; i += kLanes<V>) {
    V v;
    Load(v, x + i);
    const V zero = v - v;
    notFinite |= zero != zero;
  }
  bool any = false;
  for (unsigned l = 0; l < kLanes<V>; ++l) any |= notFinite[l] != 0;
  if (!any) return;
  for (unsigned i = 0; i < kFftPoints; ++i) {
    if (std::isnan(x[i])) x[i] = 1.0;
    if (std::isinf(x[i])) x[i] = 0.0;
  }
}

// The whole transform: the first four block sizes on Narrow vectors (at most four
// lanes), the larger ones on Wide vectors (at most sixteen).
template <typename Narrow, typename Wide>
[[gnu::always_inline]] inline void Transform(double* realIn, const double* imagIn, double* re, double* im) {
  static_assert(kFftBits == 10, "sizes 2 .. 1,024 pair up after the first two");
  RepairInput<Wide>(realIn);
  const FftTables& t = Tables();
  FirstTwoBlockSizes<Narrow>(t, realIn, imagIn, re, im);
  TwoBlockSizes<Narrow>(t, 4, re, im);
  for (unsigned half = 16; half < kFftPoints; half *= 4) TwoBlockSizes<Wide>(t, half, re, im);
}

// Two lanes anywhere; four with AVX, eight for the larger sizes with AVX-512.
using Lanes2 = double __attribute__((vector_size(16)));
void Transform2(double* realIn, const double* imagIn, double* re, double* im) {
  Transform<Lanes2, Lanes2>(realIn, imagIn, re, im);
}
bool Always() { return true; }

#if defined(__x86_64__)
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));
__attribute__((target("avx"))) void Transform4(double* realIn, const double* imagIn, double* re, double* im) {
  Transform<Lanes4, Lanes4>(realIn, imagIn, re, im);
}
__attribute__((target("avx512f"))) void Transform8(double* realIn, const double* imagIn, double* re, double* im) {
  Transform<Lanes4, Lanes8>(realIn, imagIn, re, im);
}
bool HasAvx() { return __builtin_cpu_supports("avx"); }
bool HasAvx512() { return __builtin_cpu_supports("avx512f"); }
#endif

// The vector widths, widest first.
struct Width {
  unsigned lanes;
  void (*run)(double* realIn, const double* imagIn, double* re, double* im);
  bool (*available)();
};
constexpr Width kWidths[] = {
#if defined(__x86_64__)
    {8, Transform8, HasAvx512},
    {4, Transform4, HasAvx},
#endif
    {2, Transform2, Always},
};

const Width& Widest() {
  static const Width& widest =
      *std::find_if(std::begin(kWidths), std::end(kWidths), [](const Width& w) { return w.available(); });
  return widest;
}

// ---- Sources, windows and scales

// x[k] of each source from a1, a2 (channel deflections in codes) and s1, s2 (volts per
// code step of 50 codes a division); the order of the operations is part of the result.
using SourceValue = double (*)(double a1, double a2, double s1, double s2);
struct FftSource {
  int id;
  SourceValue value;
};
constexpr FftSource kSources[] = {
    {1090, [](double a1, double, double s1, double) { return a1 * s1 / 512; }},
    {1091, [](double, double a2, double, double s2) { return a2 * s2 / 512; }},
    {1092, [](double a1, double a2, double s1, double s2) { return (a2 * s2 + a1 * s1) / 512; }},
    {1093, [](double a1, double a2, double s1, double s2) { return (a1 * s1 - a2 * s2) / 512; }},
    {1094, [](double a1, double a2, double s1, double s2) { return (a2 * s2 - a1 * s1) / 512; }},
    {1095, [](double a1, double a2, double s1, double s2) { return a2 * a1 * s2 * s1 / 512; }},
    {1096, [](double a1, double a2, double s1, double s2) { return (a1 * s1 / a2) * s2 / 512; }},
    {1097, [](double a1, double a2, double s1, double s2) { return (a2 * s2 / a1) * s1 / 512; }},
};

// π as the window formulas write it, to six decimals.
constexpr double kWindowStep = 3.141592 / 1024;

using WindowValue = double (*)(double k);
struct FftWindow {
  int id;
  WindowValue value;  // nullptr: rectangular, the input stays as it is
};
constexpr FftWindow kWindows[] = {
    {1324, [](double k) { return 0.5 * (1 - std::cos(2 * k * kWindowStep)); }},
    {1325, nullptr},
    {1326, [](double k) { return 0.54 - 0.46 * std::cos(2 * k * kWindowStep); }},
    {1327, [](double k) { return 0.42 - 0.5 * std::cos(2 * k * kWindowStep) + 0.08 * std::cos(4 * k * kWindowStep); }},
    {1328,
     [](double k) {
       return 0.2810639 - 0.5208972 * std::cos(2 * k * kWindowStep) + 0.1980399 * std::cos(4 * k * kWindowStep);
     }},
};

// The coefficients of each window, worked out once from its formula.
const std::array<double, kFftPoints>& WindowCoefficients(const FftWindow& window) {
  using Table = std::array<double, kFftPoints>;
  static const auto tables = [] {
    std::array<Table, std::size(kWindows)> all{};
    for (size_t w = 0; w < std::size(kWindows); ++w)
      if (kWindows[w].value)
        for (unsigned k = 0; k < kFftPoints; ++k) all[w][k] = kWindows[w].value(k);
    return all;
  }();
  return tables[static_cast<size_t>(&window - kWindows)];
}

// The dB scale: the spectrum moves 1 / factor codes per dB.
constexpr double kScaleFactors[] = {0.02, 0.04, 0.1, 0.2, 0.4, 1.0, 2.0};
constexpr int kScaleLast = 6;

template <typename Table>
auto Find(const Table& table, int id) -> decltype(&table[0]) {
  for (const auto& entry : table)
    if (entry.id == id) return &entry;
  return nullptr;
}

// The scale index; one outside the table is logged and limited to it as the setter
// limits the setting (not-a-number counts as above).
int ScaleIndex(double scale, const char* where) {
  if (scale >= 0.0 && scale <= kScaleLast) return static_cast<int>(scale);
  SCOPE_GRAPH_EXCEPTION(where);
  return scale < 0.0 ? 0 : kScaleLast;
}

// The code of a magnitude: (1 / f) dB x 20 above offset; 1 below 1 (a magnitude of 0
// included), 511 above 511.
uint16_t SpectrumCode(double magnitude, double factor, int offset) {
  const double v = (1 / factor) * std::log10(magnitude) * 20.0 + (256 - offset);
  if (!(v >= 1.0)) return 1;
  if (v > 511.0) return 511;
  return static_cast<uint16_t>(v);
}

struct SpectrumTraces {
  const uint16_t* ch1;
  const uint16_t* ch2;
  uint16_t* math;
  int mathSize;       // codes the math trace holds
  const char* where;  // the operation's name in the exception lines
  bool zoom;
};

struct SpectrumArgs {
  int shown, type, positionCh1, positionCh2, source, window;
  double scale;
  int offset;
};

// Bins 0..2 of the zoom spectrum just above the level of bins 3 and 4.
void LiftZoomBins(double* m) {
  const double top = m[3] > m[4] ? m[3] : m[4];
  m[0] = 1.02 * top;
  m[1] = 1.01 * top;
  m[2] = top;
}

// Spreads the codes of bins 0..300 over trace points 0 .. 300 x span, span points to a
// bin, with linear interpolation in between; only the points the trace holds are
// written (the zoom trace has no room for the last point at stride 10).
// Span is an int or a std::integral_constant: with the span known when compiling, the
// per-point division becomes a multiplication.
template <typename Span>
void SpreadSpectrumBy(const uint16_t* codes, Span span, uint16_t* math, int mathSize) {
  std::array<uint16_t, kSpreadBins * kSpreadPoints * 10 + 1> spread{};
  for (int g = 0; g <= kSpreadBins; ++g) spread[static_cast<size_t>(span * g)] = codes[g];
  for (int g = 0; g < kSpreadBins; ++g) {
    const int left = codes[g], right = codes[g + 1];
    for (int t = 1; t < span; ++t)
      spread[static_cast<size_t>(span * g + t)] = static_cast<uint16_t>((left * (span - t) + right * t) / span);
  }
  std::copy_n(spread.data(), std::min(kSpreadBins * span + 1, mathSize), math);
}

void SpreadSpectrum(const uint16_t* codes, int span, uint16_t* math, int mathSize) {
  if (span == kSpreadPoints)
    SpreadSpectrumBy(codes, std::integral_constant<int, kSpreadPoints>{}, math, mathSize);
  else if (span == kSpreadPoints * 10)
    SpreadSpectrumBy(codes, std::integral_constant<int, kSpreadPoints * 10>{}, math, mathSize);
  else
    SpreadSpectrumBy(codes, span, math, mathSize);
}

int Spectrum(CScopeGraph& g, const SpectrumTraces& traces, const SpectrumArgs& a) {
  if (a.shown == 3) {
    std::fill_n(traces.math, CScopeGraph::kTracePoints, 0);
    return 0;
  }
  const CSettingArchive& s = GetSettingArchive();
  const int stride = scopegraph::IsShortRecordType(a.type) ? 1 : 10;
  const scopegraph::Positions position = scopegraph::PositionsInForce(s, a.positionCh1, a.positionCh2);
  const double s1 = static_cast<double>(s.GetVoltDivision(0)) * 0.02;
  const double s2 = static_cast<double>(s.GetVoltDivision(1)) * 0.02;

  double* x = g.m_pFftWork.get();
  if (const FftSource* source = Find(kSources, a.source)) {
    for (unsigned k = 0; k < kFftPoints; ++k) {
      const size_t at = static_cast<size_t>(k) * stride;
      const auto a1 = static_cast<double>(scopegraph::Deflection(traces.ch1[at], position.ch1));
      const auto a2 = static_cast<double>(scopegraph::Deflection(traces.ch2[at], position.ch2));
      x[k] = source->value(a1, a2, s1, s2);
    }
  } else {
    SCOPE_GRAPH_EXCEPTION(traces.where);  // the buffer keeps what it holds
  }
  const FftWindow* window = Find(kWindows, a.window);
  if (!window) {
    SCOPE_GRAPH_EXCEPTION(traces.where);
  } else if (window->value) {
    const auto& coefficients = WindowCoefficients(*window);
    for (unsigned k = 0; k < kFftPoints; ++k) x[k] = coefficients[k] * x[k];
  }
  const double factor = kScaleFactors[ScaleIndex(a.scale, traces.where)];

  std::array<double, kFftPoints> re, im;  // every bin is written by the transform
  fft_double(kFftPoints, x, nullptr, re.data(), im.data());
  double* m = g.m_pFftMagnitude.get();
  for (int i = 0; i < kBins; ++i) m[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
  if (traces.zoom) LiftZoomBins(m);

  std::array<uint16_t, kSpreadBins + 1> codes{};
  for (int i = 0; i <= kSpreadBins; ++i) codes[i] = SpectrumCode(m[i], factor, a.offset);
  SpreadSpectrum(codes.data(), kSpreadPoints * stride, traces.math, traces.mathSize);
  return 0;
}

}  // namespace

void fft_double(unsigned n, double* realIn, const double* imagIn, double* realOut, double* imagOut) {
  if (!realIn || !realOut || !imagOut || n != kFftPoints) {
    platform::DebugPrintf("%s", "fft_double fail\r\n");
    return;
  }
  Widest().run(realIn, imagIn, realOut, imagOut);
}

namespace scopegraph {
bool FftOnLanes(unsigned lanes, double* realIn, const double* imagIn, double* realOut, double* imagOut) {
  for (const Width& width : kWidths) {
    if (width.lanes != lanes) continue;
    if (!width.available()) return false;
    width.run(realIn, imagIn, realOut, imagOut);
    return true;
  }
  return false;
}
}  // namespace scopegraph

int CScopeGraph::SetFFTData(int shown, int type, int positionCh1, int positionCh2, int source, int window, double scale,
                            int offset, int timeBase) {
  const SpectrumTraces traces = {m_pTraceCh1.get(), m_pTraceCh2.get(),         m_pTraceMath.get(),
                                 kPaddedTraceSize,  "CScopeGraph::SetFFTData", false};
  return Spectrum(*this, traces, {shown, type, positionCh1, positionCh2, source, window, scale, offset});
}

int CScopeGraph::SetZoomFFTData(int shown, int type, int positionCh1, int positionCh2, int source, int window,
                                double scale, int offset, int timeBase) {
  const SpectrumTraces traces = {m_pZoomTraceCh1.get(), m_pZoomTraceCh2.get(),         m_pZoomTraceMath.get(),
                                 kTracePoints,          "CScopeGraph::SetZoomFFTData", true};
  return Spectrum(*this, traces, {shown, type, positionCh1, positionCh2, source, window, scale, offset});
}
