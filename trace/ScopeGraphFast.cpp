// Fast time-base records: at the fastest time bases the few converted ADC codes of a
// channel become its display record, placed at the trigger phase that the TDC count
// measures and expanded by sin(x)/x interpolation, or written as persistent dots; with
// one channel shown the two ADCs' records are merged. At the upper fast time bases the
// 12,000-point records are expanded.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hardware/Hardware.h"
#include "trace/ScopeGraph.h"
#include "trace/SinxInterpolate.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

constexpr int kFactors2G[] = {500, 200, 100, 50, 20, 10, 5, 2};
constexpr int kFactors1G[] = {1000, 400, 200, 100, 40, 20, 10, 4, 2};
constexpr int kShort = 1200;
// Points an interpolation into the 1,200-point resolution produces.
constexpr int kInterpolated = 2400;
constexpr int kEdgeAlternate = 1118, kEdgeBoth = 1119;

// The buffers of one builder: the own channel's and the other channel's.
struct FastBuffers {
  uint16_t* own;
  uint16_t* other;
  const uint16_t* adc1;
  const uint16_t* adc2;
  uint16_t* work;
  uint16_t* interp;
  uint16_t* dots;
  uint16_t* altDots;
  uint16_t* second;
};

struct FastCall {
  int channel;  // 0 or 1
  bool twoG;
  int index;
  int factor;
  int type;
  bool both;
  uint16_t tdc;
  uint16_t status;
  int64_t head;  // codes before the record's first (ShiftRawHead)
};

// The trigger phase M, the windows outside w and the phase offset P.
struct Phase {
  int m, w, p;
};

int PhaseBase(const FastCall& c, bool dots) {
  if (c.twoG) {
    static constexpr int kBase[] = {50, 20, 10, 5, 2};
    return c.index < 5 ? kBase[c.index] : 0;
  }
  static constexpr int kCommon[] = {0, 240, 120, 60};
  if (c.index < 4) return kCommon[c.index];
  if (c.both) return c.index == 5 ? 12 : c.channel == 0 ? 24 : 30;
  return !dots && c.channel == 0 ? 32 : 30;
}

Phase TriggerPhase(const FastCall& c, bool dots) {
  CSettingArchive& s = Settings();
  const int hiResFrom = c.twoG ? (c.both ? 5 : 4) : (c.both ? 6 : 5);
  if (!IsRunning() && c.type == 3 && s.m_nStopTimeBaseIndex >= hiResFrom) return {0, -2, 0};
  const int f = c.factor;
  Phase ph{MapTriggerPoint(s.GetCalMax(), s.GetCalMin(), 4 * f / 5, c.tdc),
           WindowsOutsideCount(s.GetCalMax(), s.GetCalMin(), c.tdc), 0};
  const int64_t d = CHardware::DoubleToIntMod1e9(s.GetDelay());
  // The delay's part of an address, in points (two a column).
  int64_t points = 0;
  if (c.index <= 2) points = 2 * (std::llabs(d) % (f / 20));
  if (c.index == 3) points = 2 * std::llabs(d) % (f / 10);
  const int64_t g = d >= 0 ? PhaseBase(c, dots) - points : PhaseBase(c, dots) + points;
  const int64_t comp = c.both ? s.m_nHorizCompNonInter : s.m_nHorizCompInter;
  ph.p = static_cast<int16_t>(g - g * comp / 50);
  return ph;
}

// An interpolated point, read as empty outside the points the interpolation produced
// (a large compensation word can push the read window past them).
uint16_t Interpolated(const uint16_t* interp, int64_t i) { return i >= 0 && i < kInterpolated ? interp[i] : 0; }

// Writes v at i of a 12,000-point buffer; positions outside are skipped.
void PutPoint(uint16_t* buffer, int64_t i, uint16_t v) {
  if (i >= 0 && i < CScopeGraph::kTracePoints) buffer[i] = v;
}

// SinxInterpolate where the factor has a kernel. The 1 GS/s models at 2 ns/div with
// both channels shown ask for factor 100, which has none: the samples are then joined
// linearly at the same output positions.
void Expand(int f, int length, const uint16_t* in, uint16_t* out, int start) {
  if (SinxKernel(f)) {
    SinxInterpolate(f, length, in, out, start, 0);
    return;
  }
  for (int t = 0; t < length; ++t) {
    const int p = std::max(start + t / f, 0);
    const double frac = (t % f + 0.5) / f;
    out[t] = static_cast<uint16_t>(in[p] + (static_cast<double>(in[p + 1]) - in[p]) * frac);
  }
}

// The 1,200 interpolated points from `from` on into the display record: as they are for
// the 1,200-point types, every tenth point with the nine between joined for the others.
void CopyInterpolated(const FastBuffers& b, int64_t from, int type) {
  if (IsShortRecordType(type)) {
    for (int j = 0; j < kShort; ++j) b.own[j] = Interpolated(b.interp, from + j);
    return;
  }
  for (int j = 0; j < kShort; ++j) b.own[10 * j] = Interpolated(b.interp, from + j);
  for (int i = 0; i < CScopeGraph::kTracePoints; i += 10) {
    for (int k = 1; k < 10; ++k) {
      b.own[i + k] = i + 10 < CScopeGraph::kTracePoints
                         ? static_cast<uint16_t>((b.own[i + 10] * k + b.own[i] * (10 - k)) / 10)
                         : b.own[i];
    }
  }
  std::fill(b.own + CScopeGraph::kTracePoints, b.own + CScopeGraph::kPaddedTraceSize, uint16_t{0});
}

void BothInterpolated(const FastCall& c, const FastBuffers& b, const Phase& ph) {
  const int n = CScopeGraph::kTracePoints / c.factor;
  for (int i = 0; i <= n + 29; ++i) PutPoint(b.work, int64_t{73 - ph.w} * 8 - n / 2 + i, b.own[i]);
  Expand(c.factor / 10, kInterpolated, b.work, b.interp, 600 - n);
  CopyInterpolated(b, int64_t{600} + ph.p - ph.m, c.type);
}

void OneInterpolated(const FastCall& c, const FastBuffers& b, const Phase& ph) {
  const int n = CScopeGraph::kTracePoints / c.factor;
  for (int i = 0; i <= n + 29; ++i) {
    const int64_t at = 568 - 16 * int64_t{ph.w} - n + 2 * i;
    PutPoint(b.work, at, b.adc2[i]);
    PutPoint(b.work, at + 1, b.adc1[i]);
  }
  if (c.twoG && (c.index == 0 || c.index == 3)) {
    std::copy_backward(b.work, b.work + kShort, b.work + kShort + 600);
    Expand(c.factor / 10, 2 * kInterpolated, b.work, b.interp, kShort - 2 * n);
    for (int t = 0; t < kInterpolated; ++t) b.interp[t] = b.interp[2 * t];
  } else {
    Expand(c.factor / 20, kInterpolated, b.work, b.interp, 600 - 2 * n);
  }
  const int64_t from = int64_t{ph.p} - ph.m;
  if (IsShortRecordType(c.type)) {
    CopyInterpolated(b, 600 + from, c.type);
    return;
  }
  for (int i = 0; i < 1600; ++i) b.work[5200 + i] = Interpolated(b.interp, 400 + from + i);
  SinxInterpolate(10, CScopeGraph::kTracePoints, b.work, b.interp, 5400, 0);
  std::copy_n(b.interp, CScopeGraph::kTracePoints, b.own);
}

// Blanks the points of an interpolated record that show a time before the record, which
// begins half a sample before its first code (point j shows the code position
// 16 + 8w + (j + P - M + 1/2) / f); false where the record has no such head.
bool BlankHead(const FastCall& c, const FastBuffers& b, const Phase& ph) {
  if (c.head <= 0) return false;
  const double f = c.factor / 10.0;
  const double end = std::ceil((static_cast<double>(c.head) - 0.5 - 16.0 - 8.0 * ph.w) * f - ph.p + ph.m - 0.5);
  const auto points = static_cast<int>(std::clamp(end, 0.0, static_cast<double>(kShort)));
  std::fill_n(b.own, points * (IsShortRecordType(c.type) ? 1 : 10), uint16_t{0});
  return true;
}

// The dot paths: every sample written at its point of the persistent dot record (of
// the other trigger edge while the edges are split), then the record shown.
void Dots(const FastCall& c, const FastBuffers& b, const Phase& ph) {
  CSettingArchive& s = Settings();
  const int slope = s.GetEdgeSlope();
  const bool split = (slope == kEdgeAlternate || slope == kEdgeBoth) && s.m_bVectors != 0;
  const bool alternate = split && GetHardware().m_nStatusFlag2000 == 0;
  uint16_t* target = alternate ? b.altDots : b.dots;
  const int f = c.factor;
  const int h = f / 20;
  const int count = 1500 / f - ph.w + 2;
  for (int g = 0; g < count; ++g) {
    for (int q = 0; q < 8; ++q) {
      const int sample = 8 * g + q;
      const int idx = static_cast<int16_t>((q * f) / 10 + (4 * f * (g - 2 - ph.w)) / 5 - ph.p + ph.m);
      if (c.both) {
        if (idx > 0) PutPoint(target, idx, b.own[sample]);
      } else if (c.status & 8) {
        if (idx - h > 0) PutPoint(target, idx - h, b.adc2[sample]);
        if (idx > 0) PutPoint(target, idx, b.adc1[sample]);
      } else if (idx > 0) {
        PutPoint(target, idx, b.adc1[sample]);
        PutPoint(target, idx + h, b.adc2[sample + 1]);
      }
    }
  }
  if (alternate) std::copy_n(b.altDots, kShort, b.second);
  std::copy_n(b.dots, kShort, b.own);
}

// Type 3 holds each code over its points, type 1 joins the codes; the others stay.
void UpperBoth(const FastCall& c, const FastBuffers& b) {
  const int f = c.factor;
  const int n = std::clamp(GetHardware().GetPointCount(0, 0), 0, CScopeGraph::kTraceSize);
  if (c.type == 3) {
    for (int i = n - 1; i >= 0; --i) {
      for (int k = 0; k < f; ++k) {
        if (int64_t{i} * f + k < CScopeGraph::kTraceSize) b.own[i * f + k] = b.own[i];
      }
    }
    Boxcar10(b.own);
    return;
  }
  if (c.type != 1) return;
  for (int i = n - 1; i >= 0; --i) {
    if (int64_t{i} * f < CScopeGraph::kTraceSize) b.own[i * f] = b.own[i];
  }
  const int end = CScopeGraph::kTracePoints + 1;
  for (int i = 0; i < CScopeGraph::kTracePoints; i += f) {
    for (int k = 1; k < f && i + k < end; ++k) {
      b.own[i + k] = i + f < end ? static_cast<uint16_t>((b.own[i + f] * k + b.own[i] * (f - k)) / f) : b.own[i];
    }
  }
  std::fill(b.own + CScopeGraph::kTracePoints - 1, b.own + CScopeGraph::kPaddedTraceSize, uint16_t{0});
}

void UpperOne(const FastCall& c, const FastBuffers& b) {
  const int f = c.factor;
  const int points = CScopeGraph::kTracePoints;
  if (c.type != 1 && c.type != 3) {
    if (f != 20) return;
    for (int i = 0; i < kShort / 2; ++i) {
      b.work[2 * i] = b.adc2[i];
      b.work[2 * i + 1] = b.adc1[i];
    }
    std::copy_n(b.work, kShort, b.own);
    return;
  }
  const int n = std::clamp(GetHardware().GetPointCount(0, 0), 0, points / 2);
  for (int i = 0; i < n; ++i) {
    b.work[2 * i] = b.own[i];
    b.work[2 * i + 1] = b.other[i];
  }
  const int tailFrom = c.type == 3 ? points : points - 1;
  uint16_t* scratch = b.other;
  if (f == 2) {
    std::copy_n(b.work, points, b.own);
  } else if (c.twoG && c.index == 6) {
    // Interpolated by 4 to 19,200 points, of which five of every eight make the record.
    std::copy_n(b.work, c.type == 3 ? 4801 : 4800, scratch + 7200);
    SinxInterpolate(4, 19200, scratch, b.interp, 7200, 0);
    int kept = 0;
    for (int m = 0; m < 19200 && kept < points; ++m) {
      if (m % 2 == 0 || m % 8 == 7) b.work[kept++] = b.interp[m];
    }
    std::copy_n(b.work, points, b.own);
    std::fill(b.own + tailFrom, b.own + CScopeGraph::kPaddedTraceSize, uint16_t{0});
  } else if (c.type == 3) {
    const int hold = f / 2;
    for (int i = std::min(2 * n, points) - 1; i >= 0; --i) {
      for (int k = 0; k < hold && i * hold + k < CScopeGraph::kTraceSize; ++k) b.own[i * hold + k] = b.work[i];
    }
    std::fill(b.own + points, b.own + CScopeGraph::kPaddedTraceSize, uint16_t{0});
  } else {
    const int nAdc = points / f;
    std::copy_n(b.work, 2 * nAdc, scratch + 6000 - nAdc);
    Expand(f / 2, points, scratch, b.interp, 6000 - nAdc);
    std::copy_n(b.interp, points, b.own);
    std::fill(b.own + tailFrom, b.own + CScopeGraph::kPaddedTraceSize, uint16_t{0});
  }
  if (c.type == 3) Boxcar10(b.own);
}

void BuildFastRecord(CScopeGraph& g, int channel, bool twoG, int16_t index, int16_t type, int16_t shown,
                     int16_t dotMode, uint16_t tdc, uint16_t status) {
  const int last = twoG ? 7 : 8;
  if (index < 0 || index > last || Settings().m_nTimeBaseIndex > last) return;
  const bool both = shown == 2;
  if (!both && shown != channel) return;
  const bool first = channel == 0;
  const FastBuffers b{first ? g.m_pTraceCh1.get() : g.m_pTraceCh2.get(),
                      first ? g.m_pTraceCh2.get() : g.m_pTraceCh1.get(),
                      g.m_pTraceCh1.get(),
                      g.m_pTraceCh2.get(),
                      first ? g.m_pWorkCh1.get() : g.m_pWorkCh2.get(),
                      first ? g.m_pInterpCh1.get() : g.m_pInterpCh2.get(),
                      first ? g.m_pFastPointsCh1.get() : g.m_pFastPointsCh2.get(),
                      first ? g.m_pFastPointsAltCh1.get() : g.m_pFastPointsAltCh2.get(),
                      first ? g.m_pInterleaveTraceCh1.get() : g.m_pInterleaveTraceCh2.get()};
  const FastCall c{channel, twoG, index, (twoG ? kFactors2G : kFactors1G)[index], type, both, tdc, status, g.m_nRawHead};
  const int alignedLast = twoG ? (both ? 4 : 3) : (both ? 5 : 4);
  if (index > alignedLast) {
    both ? UpperBoth(c, b) : UpperOne(c, b);
    return;
  }
  if (dotMode == 1) {
    Dots(c, b, TriggerPhase(c, true));
  } else if (dotMode == 0) {
    const Phase ph = TriggerPhase(c, false);
    both ? BothInterpolated(c, b, ph) : OneInterpolated(c, b, ph);
    if (BlankHead(c, b, ph)) g.m_bHeadPlaced = true;
  }
}

}  // namespace

int CScopeGraph::UpperFastExpansion(bool twoG, int index, int type) {
  const int last = twoG ? 7 : 8;
  const int upperFrom = twoG ? 5 : 6;  // with both channels shown; one channel from one index finer
  if (IsShortRecordType(type) || index < upperFrom - 1 || index > last) return 1;
  return (twoG ? kFactors2G : kFactors1G)[index];
}

void CScopeGraph::BuildRecordCh1For2GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc,
                                       uint16_t status) {
  BuildFastRecord(*this, 0, true, index, type, shown, dotMode, tdc, status);
}

void CScopeGraph::BuildRecordCh2For2GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc,
                                       uint16_t status) {
  BuildFastRecord(*this, 1, true, index, type, shown, dotMode, tdc, status);
}

void CScopeGraph::BuildRecordCh1For1GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc,
                                       uint16_t status) {
  BuildFastRecord(*this, 0, false, index, type, shown, dotMode, tdc, status);
}

void CScopeGraph::BuildRecordCh2For1GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc,
                                       uint16_t status) {
  BuildFastRecord(*this, 1, false, index, type, shown, dotMode, tdc, status);
}
