// The FFT spectrum of the trace store: 1,024 points of the display traces, combined as
// the FFT source says, windowed, transformed, turned into codes on a dB scale and spread
// over the first 1,200 (or 12,000) points of the math trace.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "trace/ScopeGraph.h"
#include "trace/ScopeGraphShared.h"

namespace {

constexpr unsigned kFftPoints = 1024;
constexpr int kFftBits = 10;
constexpr int kBins = 600;        // magnitudes kept
constexpr int kSpreadBins = 300;  // bins 0..300 are spread over the trace
constexpr int kSpreadPoints = 4;  // trace points per bin at stride 1

// ---- The transform

// The bit-reversal order and the twiddle factors of every block size. The factors of
// one block size are the same in each of its blocks, so they are generated once by the
// recurrence (one sine and cosine pair per block size) and kept: the butterflies then
// do the very operations, in the same order, as when every block ran the recurrence.
// The recurrence started at -2 delta and -delta climbs to e^(+i n delta); the forward
// transform turns by e^(-i n delta), so the sines are kept negated (exactly).
struct FftTables {
  std::array<uint16_t, kFftPoints> reversed;
  // Block size b uses entries b / 2 - 1 .. b - 2.
  std::array<double, kFftPoints - 1> twiddleRe;
  std::array<double, kFftPoints - 1> twiddleIm;
};

FftTables MakeFftTables() {
  FftTables t{};
  for (unsigned i = 0; i < kFftPoints; ++i) {
    unsigned r = 0;
    for (int bit = 0; bit < kFftBits; ++bit) r |= ((i >> bit) & 1u) << (kFftBits - 1 - bit);
    t.reversed[i] = static_cast<uint16_t>(r);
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
      t.twiddleRe[half - 1 + n] = ar0;
      t.twiddleIm[half - 1 + n] = -ai0;
    }
  }
  return t;
}

const FftTables& Tables() {
  static const FftTables tables = MakeFftTables();
  return tables;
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
void SpreadSpectrum(const uint16_t* codes, int span, uint16_t* math, int mathSize) {
  std::array<uint16_t, kSpreadBins * kSpreadPoints * 10 + 1> spread{};
  for (int g = 0; g <= kSpreadBins; ++g) spread[static_cast<size_t>(span * g)] = codes[g];
  for (int g = 0; g < kSpreadBins; ++g) {
    const int left = codes[g], right = codes[g + 1];
    for (int t = 1; t < span; ++t)
      spread[static_cast<size_t>(span * g + t)] = static_cast<uint16_t>((left * (span - t) + right * t) / span);
  }
  std::copy_n(spread.data(), std::min(kSpreadBins * span + 1, mathSize), math);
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
    for (unsigned k = 0; k < kFftPoints; ++k) x[k] = window->value(k) * x[k];
  }
  const double factor = kScaleFactors[ScaleIndex(a.scale, traces.where)];

  std::array<double, kFftPoints> re{}, im{};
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
  for (unsigned i = 0; i < n; ++i) {
    if (std::isnan(realIn[i])) realIn[i] = 1.0;
    if (std::isinf(realIn[i])) realIn[i] = 0.0;
  }
  const FftTables& t = Tables();
  for (unsigned i = 0; i < n; ++i) {
    realOut[t.reversed[i]] = realIn[i];
    imagOut[t.reversed[i]] = imagIn ? imagIn[i] : 0.0;
  }
  double* __restrict re = realOut;
  double* __restrict im = imagOut;
  for (unsigned block = 2; block <= n; block <<= 1) {
    const unsigned half = block / 2;
    const double* ar = t.twiddleRe.data() + half - 1;
    const double* ai = t.twiddleIm.data() + half - 1;
    for (unsigned i = 0; i < n; i += block) {
      double* reJ = re + i;
      double* imJ = im + i;
      double* reK = reJ + half;
      double* imK = imJ + half;
      for (unsigned j = 0; j < half; ++j) {
        const double tr = ar[j] * reK[j] - ai[j] * imK[j];
        const double ti = ar[j] * imK[j] + ai[j] * reK[j];
        reK[j] = reJ[j] - tr;
        imK[j] = imJ[j] - ti;
        reJ[j] += tr;
        imJ[j] += ti;
      }
    }
  }
}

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
