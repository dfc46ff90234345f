// The math traces of the trace store: the dispatcher that computes the math trace or the
// FFT spectrum after an acquisition, and the ten math operations (sum, differences,
// product, quotients, integral and derivative) over the display traces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "hardware/Hardware.h"
#include "trace/ScopeGraph.h"
#include "trace/ScopeGraphShared.h"

namespace {

using scopegraph::Deflection;

constexpr int kWorkPoints = CScopeGraph::kTracePoints;  // entries of the integral's work buffer
constexpr int kPointsPerColumnBlock = 20;               // points of a display column at 12,000 points

// ---- Scale ladders

// Multiplies value by factor, once per step of a 1-2-5 ladder, in single precision.
// Once the product is 0 or infinite no further step changes it, so a far index from a
// damaged settings image costs no more than a near one.
template <typename Factor>
float Walk(float value, int64_t first, int64_t last, int64_t step, Factor factor) {
  for (int64_t i = first; step > 0 ? i <= last : i >= last; i += step) {
    if (value == 0.0f || std::isinf(value)) break;
    value = static_cast<float>(value * factor(i));
  }
  return value;
}

// ladder(a -> b) from value: up along the 1-2-5 scale table (2.5 where i mod 3 = 0, else
// 2.0), down by 0.4 and 0.5 likewise.
float Ladder(float value, int64_t a, int64_t b) {
  if (a < b) return Walk(value, a, b - 1, 1, [](int64_t i) { return i % 3 == 0 ? 2.5 : 2.0; });
  return Walk(value, b, a - 1, 1, [](int64_t i) { return i % 3 == 0 ? 0.4 : 0.5; });
}

// Time per division of index t over that of index 18 (2 ms/div).
float TimeBaseRatio(int64_t t) {
  constexpr int64_t kReference = 18;
  if (t > kReference) return Walk(1.0f, kReference, t - 1, 1, [](int64_t i) { return i % 3 == 0 ? 2.5 : 2.0; });
  return Walk(1.0f, kReference, t + 1, -1, [](int64_t i) { return i % 3 == 1 ? 0.4 : 0.5; });
}

// 1 / value(s) of the multiply and divide scale tables, as decimal constants; 1 outside.
constexpr double kReciprocalScale[] = {2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3,
                                       1e-2, 2e-2, 5e-2, 1e-1, 2e-1, 5e-1, 1e0,  2e0,  5e0,  1e1,  2e1,
                                       5e1,  1e2,  2e2,  5e2,  1e3,  2e3,  5e3,  1e4,  2e4,  5e4,  1e5,
                                       2e5,  5e5,  1e6,  2e6,  5e6,  1e7,  2e7,  5e7,  1e8,  2e8,  5e8};
constexpr int kReciprocalCount = static_cast<int>(std::size(kReciprocalScale));
static_assert(kReciprocalCount == 44);
double ReciprocalScale(int s) { return s >= 0 && s < kReciprocalCount ? kReciprocalScale[s] : 1.0; }

// ---- Conversions

// A math result to a sample code: clipped to +-255, truncated, 0 at 256. A result that
// is not a number lies on the math zero line.
uint16_t MathCode(double m, int32_t mathOffset) {
  if (std::isnan(m)) m = -static_cast<double>(mathOffset);
  m = std::clamp(m, -255.0, 255.0);
  return static_cast<uint16_t>(static_cast<int>(m) + 256);
}

// The integer part of v within the 32-bit range; notANumber for a value that is none.
int64_t SaturatedInt(double v, int64_t notANumber) {
  if (std::isnan(v)) return notANumber;
  constexpr double kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int64_t>(std::clamp(v, kLow, kHigh));
}

// ---- The call's common state

struct MathWindow {
  const uint16_t* source[2];  // channel 1, channel 2
  uint16_t* math;
  int timeBase;
  bool zoom;
};

struct MathCall {
  CSettingArchive& s;
  int32_t* work;  // 12,000 entries, for the integral
  int n;          // points computed
  bool points1200;
  int32_t mathOffset;
  int32_t scaleIndex;
  int32_t position[2];
  float gain[2];
};

// ---- D, E: operations point by point

template <typename Point>
void PointByPoint(const MathCall& c, const MathWindow& w, Point point) {
  const uint16_t* ch1 = w.source[0];
  const uint16_t* ch2 = w.source[1];
  for (int i = 0; i < c.n; ++i) {
    const auto x1 = static_cast<double>(Deflection(ch1[i], c.position[0]));
    const auto x2 = static_cast<double>(Deflection(ch2[i], c.position[1]));
    w.math[i] = MathCode(point(x1, x2), c.mathOffset);
  }
}

void Sum(const MathCall& c, const MathWindow& w) {
  const double g1 = c.gain[0], g2 = c.gain[1], off = c.mathOffset;
  PointByPoint(c, w, [=](double x1, double x2) { return g2 * x2 + g1 * x1 - off; });
}

void Ch1MinusCh2(const MathCall& c, const MathWindow& w) {
  const double g1 = c.gain[0], g2 = c.gain[1], off = c.mathOffset;
  PointByPoint(c, w, [=](double x1, double x2) { return g1 * x1 - g2 * x2 - off; });
}

void Ch2MinusCh1(const MathCall& c, const MathWindow& w) {
  const double g1 = c.gain[0], g2 = c.gain[1], off = c.mathOffset;
  PointByPoint(c, w, [=](double x1, double x2) { return g2 * x2 - g1 * x1 - off; });
}

// 46.08 codes per multiply-scale unit of channel 1 volts x channel 2 volts.
void Product(const MathCall& c, const MathWindow& w) {
  const float h1 = static_cast<float>(0.1 * c.gain[0]);
  const float h2 = static_cast<float>(0.1 * c.gain[1]);
  const double scale = 1.0 / ReciprocalScale(c.scaleIndex), off = c.mathOffset;
  PointByPoint(c, w, [=](double x1, double x2) { return (x2 * h2) * (x1 * h1) * scale * 2.0 - off; });
}

// 48 codes per division of the divide scale; a divisor of exactly 0 puts the point on
// the math zero line.
template <bool kCh1OverCh2>
void Quotient(const MathCall& c, const MathWindow& w) {
  const double g1 = c.gain[0], g2 = c.gain[1], off = c.mathOffset;
  const double factor = ReciprocalScale(c.scaleIndex) * 48.0;
  PointByPoint(c, w, [=](double x1, double x2) {
    const double dividend = kCh1OverCh2 ? x1 * g1 : x2 * g2;
    const double divisor = kCh1OverCh2 ? x2 * g2 : x1 * g1;
    if (divisor == 0.0) return -off;
    return dividend / divisor * factor - off;
  });
}

// ---- F: derivative

// The slope in units of the d/dt scale, 48 codes a division, over a window of 60 points
// (6 with 1,200 points); the first and the last half windows repeat the values a window
// further in. The divisor is the d/dt scale / 50 itself, never 0.
template <int kChannel>
void Derivative(const MathCall& c, const MathWindow& w) {
  const auto span = static_cast<float>(static_cast<double>(c.s.GetTimeDivision(w.timeBase)) * 0.02 * 3.0);
  const double divisor = c.s.GetMathDiffScaleDouble() * 0.02;
  const int width = c.points1200 ? 6 : 60, half = width / 2;
  if (c.n < 2 * width) return;
  const double volts = c.s.GetVoltDivision(kChannel);
  const uint16_t* source = w.source[kChannel];
  const int32_t position = c.position[kChannel];
  const auto y = [&](int j) { return static_cast<double>(Deflection(source[j], position)) * volts * 0.02; };
  for (int i = half; i < c.n - half; ++i) {
    w.math[i] =
        MathCode((y(i + half) - y(i - half)) / static_cast<double>(span) / divisor - c.mathOffset, c.mathOffset);
  }
  for (int i = 0; i < half; ++i) w.math[i] = w.math[i + width];
  for (int i = c.n - half; i < c.n; ++i) w.math[i] = w.math[i - width];
}

// ---- G: integral

// Points that lie before the record's first sample when the delay reaches past the
// record (they count as the channel's zero); the zoom window moves them by its position.
int64_t HeadPoints(const MathCall& c, bool zoom) {
  const double excess = c.s.GetDelay() - (c.s.GetMaxDelay() - 300);
  if (!(excess > 0)) return 0;
  const int perColumn = c.n / 600;
  double head = excess * perColumn;
  if (zoom) head = head - perColumn * c.s.GetHorizontalPosition();
  return std::max<int64_t>(SaturatedInt(head, 0), 0);
}

// The points the integral centres and writes: the whole record, or while stopped at a
// magnification above 1.66 the measurement window; never past the computed points.
void IntegralWindow(const MathCall& c, int& first, int& end) {
  int c0 = 0, c1 = c.n / kPointsPerColumnBlock;
  if (!c.s.m_bRunning && c.s.GetTimeBaseZoomRatio() > 166) {
    const int a = c.s.m_nMeasureWindowStart, b = c.s.m_nMeasureWindowEnd;
    if (a >= kWorkPoints)
      c0 = 0;
    else if (a >= 0)
      c0 = a / kPointsPerColumnBlock;
    if (b <= 0)
      c1 = 0;
    else if (b < kWorkPoints)
      c1 = b / kPointsPerColumnBlock;
  }
  first = std::min(kPointsPerColumnBlock * c0, c.n);
  end = std::min(kPointsPerColumnBlock * c1, c.n);
}

// The running sum of the channel's deflection from a start that puts the integral of the
// whole record around 0, drawn with the midpoint of its extremes on the math zero line
// and clipped to 60..450.
template <int kChannel>
void Integral(const MathCall& c, const MathWindow& w) {
  float gain = c.gain[kChannel] * TimeBaseRatio(w.timeBase);
  if (c.points1200) gain = static_cast<float>(gain * 10.0);
  const int64_t head = HeadPoints(c, w.zoom);
  const uint16_t* source = w.source[kChannel];
  const int32_t position = c.position[kChannel];

  double total = static_cast<double>(head) * position;
  for (int64_t i = head; i < c.n; ++i) total += static_cast<double>(Deflection(source[i], position));
  double sum = static_cast<double>(gain) * total * -0.5;
  const float headStep = static_cast<float>(position) * gain;
  for (int i = 0; i < c.n; ++i) {
    const float step = i < head ? headStep : static_cast<float>(Deflection(source[i], position)) * gain;
    sum += static_cast<double>(step);
    c.work[i] = static_cast<int32_t>(SaturatedInt(sum + 256 - c.mathOffset, 256 - int64_t{c.mathOffset}));
  }

  int first = 0, end = 0;
  IntegralWindow(c, first, end);
  int64_t high = -50000, low = 50000;
  for (int i = first; i < end; ++i) {
    high = std::max<int64_t>(high, c.work[i]);
    low = std::min<int64_t>(low, c.work[i]);
  }
  const int64_t mid = (low + high) / 2;
  for (int i = first; i < end; ++i) {
    w.math[i] = static_cast<uint16_t>(std::clamp<int64_t>(c.work[i] - mid - c.mathOffset + 256, 60, 450));
  }
}

// ---- The operations

struct MathOperation {
  int32_t id;
  int32_t CSettingArchive::*scale;  // the scale index the dispatcher passes
  int scaleLast;                    // the last index of that scale's table
  void (*compute)(const MathCall&, const MathWindow&);
};
constexpr int kLadderLast = 44, kDiffLadderLast = 61;
constexpr MathOperation kOperations[] = {
    {1080, &CSettingArchive::m_nMathAddScale, kLadderLast, Sum},
    {1081, &CSettingArchive::m_nMathAddScale, kLadderLast, Ch1MinusCh2},
    {1082, &CSettingArchive::m_nMathAddScale, kLadderLast, Ch2MinusCh1},
    {1083, &CSettingArchive::m_nMathMulScale, kLadderLast, Product},
    {1084, &CSettingArchive::m_nMathDivScale, kLadderLast, Quotient<true>},
    {1085, &CSettingArchive::m_nMathDivScale, kLadderLast, Quotient<false>},
    {1174, &CSettingArchive::m_nMathIntegScale, kLadderLast, Integral<0>},
    {1175, &CSettingArchive::m_nMathIntegScale, kLadderLast, Integral<1>},
    {1182, &CSettingArchive::m_nMathDiffScale, kDiffLadderLast, Derivative<0>},
    {1183, &CSettingArchive::m_nMathDiffScale, kDiffLadderLast, Derivative<1>},
};

const MathOperation* FindOperation(int32_t id) {
  for (const auto& op : kOperations)
    if (op.id == id) return &op;
  return nullptr;
}

// Gains of the two channels in math codes per channel code. Running: the ratios of the
// channels' volts/div to the math scale are recomputed and kept; stopped: the kept ratios
// are carried to the current math scale index. The probe factors are the live ones.
void ComputeGains(CScopeGraph& g, MathCall& c, int32_t rangeCh1, int32_t rangeCh2) {
  const float probe1 = static_cast<float>(c.s.m_Channel1.m_nProbe);
  const float probe2 = static_cast<float>(c.s.m_Channel2.m_nProbe);
  if (c.s.m_bRunning) {
    g.m_fMathScaleCh1 = Ladder(1.0f, rangeCh1, c.scaleIndex);
    g.m_fMathScaleCh2 = Ladder(1.0f, rangeCh2, c.scaleIndex);
    g.m_nMathScaleIndex = c.scaleIndex;
    c.gain[0] = probe1 * g.m_fMathScaleCh1;
    c.gain[1] = probe2 * g.m_fMathScaleCh2;
    return;
  }
  c.gain[0] = Ladder(probe1 * g.m_fMathScaleCh1, g.m_nMathScaleIndex, c.scaleIndex);
  c.gain[1] = Ladder(probe2 * g.m_fMathScaleCh2, g.m_nMathScaleIndex, c.scaleIndex);
}

// Outside the measurement window a re-positioned stopped record holds no samples: the
// math trace reads 0 there.
void ClearOutsideWindow(uint16_t* math, int records, int start, int end) {
  if (start >= 1 && start <= kWorkPoints) std::fill_n(math, start, 0);
  const int tail = records - end;
  if (tail >= 1 && tail <= kWorkPoints) {
    const int from = std::max(end, 0);
    if (from < records) std::fill(math + from, math + records, 0);
  }
}

}  // namespace

void CScopeGraph::SetMathData(int32_t shown, int32_t rangeCh1, int32_t rangeCh2, int32_t scaleIndex, int32_t timeBase,
                              int32_t positionCh1, int32_t positionCh2, int32_t mathOffset, int32_t operation,
                              int32_t points1200) {
  if (shown == 3) {
    std::fill_n(m_pTraceMath.get(), kTracePoints, 0);
    std::fill_n(m_pZoomTraceMath.get(), kTracePoints, 0);
    return;
  }
  CSettingArchive& s = GetSettingArchive();
  const auto work = std::make_unique<int32_t[]>(kWorkPoints);
  const scopegraph::Positions position = scopegraph::PositionsInForce(s, positionCh1, positionCh2);
  MathCall call{s, work.get(), 0, points1200 != 0, mathOffset, scaleIndex, {position.ch1, position.ch2}, {0, 0}};
  call.n = call.points1200 ? 1200 : std::clamp(m_nRecordLength, 0, kTracePoints);
  const bool zoom = s.GetAcquisitionMode() == scopegraph::kModeZoom;
  const int zoomTimeBase = s.CalcOffsetTimeBaseIndex();

  if (const MathOperation* op = FindOperation(operation)) {
    ComputeGains(*this, call, rangeCh1, rangeCh2);
    op->compute(call, {{m_pTraceCh1.get(), m_pTraceCh2.get()}, m_pTraceMath.get(), timeBase, false});
    if (zoom)
      op->compute(call, {{m_pZoomTraceCh1.get(), m_pZoomTraceCh2.get()}, m_pZoomTraceMath.get(), zoomTimeBase, true});
  } else {
    SCOPE_GRAPH_EXCEPTION("CScopeGraph::SetMathData");
  }

  const int records = scopegraph::IsShortRecordType(s.m_nAcquireType) ? 1200 : kTracePoints;
  ClearOutsideWindow(m_pTraceMath.get(), records, s.m_nMeasureWindowStart, s.m_nMeasureWindowEnd);
  if (zoom) ClearOutsideWindow(m_pZoomTraceMath.get(), records, s.m_nZoomMeasureWindowStart, s.m_nZoomMeasureWindowEnd);
}

void CScopeGraph::UpdateMathAndFFT() {
  std::lock_guard lock(g_csHardware);
  CSettingArchive& s = GetSettingArchive();
  CScopeGraph& store = GetHardware().m_Overlay;
  const CChannel& ch1 = s.m_Channel1;
  const CChannel& ch2 = s.m_Channel2;
  const bool shown1 = s.m_bRunning ? ch1.m_bShow != 0 : s.m_bCh1Running != 0;
  const bool shown2 = s.m_bRunning ? ch2.m_bShow != 0 : s.m_bCh2Running != 0;
  const int shown = shown1 && shown2 ? 2 : shown1 ? 0 : shown2 ? 1 : 3;

  if (s.m_nMathMode == 1) {
    const MathOperation* op = FindOperation(s.m_nMathFunction);
    const int32_t scaleIndex = op ? std::clamp(s.*op->scale, 0, op->scaleLast) : 0;
    bool points1200 = scopegraph::IsShortRecordType(s.m_nAcquireType);
    const int timeBase = s.m_nTimeBaseIndex;
    const bool bothLive = ch1.m_bShow != 0 && ch2.m_bShow != 0;
    if (timeBase < 5 && s.m_bSinc == 0 && (timeBase != 4 || bothLive)) points1200 = true;
    store.SetMathData(shown, ch1.m_nVoltIndex + 12, ch2.m_nVoltIndex + 12, scaleIndex, timeBase, ch1.m_nPosition,
                      ch2.m_nPosition, s.m_nMathOffset, s.m_nMathFunction, points1200 ? 1 : 0);
  } else if (s.m_nMathMode == 2) {
    const auto fft = [&](int (CScopeGraph::*spectrum)(int, int, int, int, int, int, double, int, int)) {
      const double scale = std::clamp(s.m_nFFTScale, 0, 6);
      return (store.*spectrum)(shown, s.m_nAcquireType, ch1.m_nPosition, ch2.m_nPosition, s.m_nFFTSource,
                               s.m_nFFTWindow, scale, s.m_nFFTOffset, s.m_nTimeBaseIndex);
    };
    s.m_nFFTState = fft(&CScopeGraph::SetFFTData);
    if (s.GetAcquisitionMode() == scopegraph::kModeZoom) fft(&CScopeGraph::SetZoomFFTData);
  }
}
