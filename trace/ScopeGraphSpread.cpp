// Sparse records: a raw record read at fewer stored samples than display points has its
// samples spread to their display spacing (the two ADCs of a channel shown alone
// interleaved), the points between them joined or emptied, and the record aligned to the
// delay (main window) or to the TDC count (zoom window).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hardware/Hardware.h"
#include "trace/ScopeGraph.h"
#include "trace/SinxInterpolate.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

// The geometry of one spread: stored samples n covering the screen, display points per
// sample, record points m and the points the spread and gap fill may use.
struct Spread {
  uint8_t* ch1;
  uint8_t* ch2;
  int32_t m;      // record length
  int32_t n;      // stored samples that cover the screen
  int32_t step;   // display points per stored sample (m for fewer than one sample)
  int32_t count;  // points the spread and the gap fill cover
  bool show1, show2, interleaved;
};

Spread MakeSpread(uint8_t* ch1, uint8_t* ch2, double ratio, int32_t m, bool show1, bool show2, bool fast) {
  Spread sp{ch1, ch2, m, 0, m, m, show1, show2, !(show1 && show2) && fast};
  const double inv = 1.0 / ratio;
  sp.n = static_cast<int32_t>(std::clamp(ratio * m, 0.0, static_cast<double>(m)));
  sp.step = inv >= m || !std::isfinite(inv) ? m : std::max(1, static_cast<int32_t>(inv + 0.5));
  return sp;
}

// Fewer than one stored sample per record: the two first samples become the record's
// two ends; returns the spacing of the gap fill.
int32_t SpreadTwoSamples(const Spread& sp) {
  const int32_t m = 5 * sp.m / 6;
  const double f = static_cast<double>(m) / sp.step;
  for (uint8_t* b : {sp.ch1, sp.ch2}) {
    const int32_t a = (6 * b[1] + 4 * b[0]) / 10;
    const int32_t first = b[0], second = b[1];
    b[m] = static_cast<uint8_t>(a + static_cast<int32_t>((second - a) * f));
    b[0] = static_cast<uint8_t>(a + static_cast<int32_t>((first - a) * f));
  }
  if (!sp.interleaved || sp.show1 == sp.show2) return m;
  if (sp.show1) {
    sp.ch1[m / 2] = sp.ch2[0];
  } else {
    sp.ch2[m / 2] = sp.ch1[m];
  }
  return m / 2;
}

// Places the n + 1 first samples at their display spacing, from the last one down;
// positions beyond the spread's count are not written. A sample landing exactly at the
// count is kept there, just past the record, as the right end of the last gap: without
// it the last points would be joined to whatever that position held before.
// Returns the gap spacing.
int32_t SpreadSamples(const Spread& sp) {
  const int32_t step = sp.step, half = step / 2;
  const auto put = [&sp](uint8_t* b, int64_t at, uint8_t v) {
    if (at >= 0 && at <= sp.count) b[at] = v;
  };
  const bool plain = !sp.interleaved || (sp.show1 && sp.show2);
  if (!plain && !sp.show1 && !sp.show2) return step;
  for (int32_t j = sp.n; j >= 0; --j) {
    const int64_t at = int64_t{j} * step;
    if (plain) {
      put(sp.ch1, at, sp.ch1[j]);
      put(sp.ch2, at, sp.ch2[j]);
    } else if (sp.show1) {
      put(sp.ch1, at, sp.ch1[j]);
      if (j > 0) put(sp.ch1, at - half, sp.ch2[j]);
    } else {
      put(sp.ch2, at, sp.ch2[j]);
      if (j > 0) put(sp.ch2, at - half, sp.ch1[j - 1]);
    }
  }
  return plain ? step : half;
}

// The points between the placed samples: joined (vectors) or emptied (dots). At step 5
// of an interleaved record the spacing alternates 3, 2, 3, 2 ... A gap next to an empty
// point (the blanked head or tail of a placed record) stays empty: a line to "no
// sample" would draw levels the signal never had. The last gap, whose right end lies past
// the record, reaches the point just past the record too: a delay alignment that moves the
// record left brings that point into it.
void FillGaps(const Spread& sp, int32_t s, bool vectors) {
  const bool alternate = sp.step == 5 && sp.interleaved && s == 2;
  int32_t spacing = alternate ? 3 : s;
  if (spacing < 1) return;
  for (int32_t k = 0; k < sp.count; k += spacing, spacing = alternate ? 5 - spacing : spacing) {
    for (uint8_t* b : {sp.ch1, sp.ch2}) {
      const bool inside = k + spacing <= sp.count;  // the gap's right end is a placed point
      const bool joined = inside && b[k] != 0 && b[k + spacing] != 0;
      for (int32_t i = 1; i < spacing && k + i <= sp.count; ++i) {
        if (!vectors || (inside && !joined)) {
          b[k + i] = 0;
        } else if (joined) {
          b[k + i] = static_cast<uint8_t>((b[k] * (spacing - i) + b[k + spacing] * i) / spacing);
        } else {
          b[k + i] = b[k];
        }
      }
    }
  }
}

// Moves both buffers right (shift > 0) or left (shift < 0) by |shift| points inside the
// record's m + 1 points. The points the move uncovers at the record's edge hold the level
// of the sample next to them (vectors) or nothing (dots), not the bytes they held before,
// which stood a move's length elsewhere.
void MoveRecord(const Spread& sp, int32_t shift, bool vectors) {
  const int32_t k = std::abs(shift);
  if (k == 0 || k > sp.m) return;
  for (uint8_t* b : {sp.ch1, sp.ch2}) {
    if (shift > 0) {
      std::copy_backward(b, b + (sp.m + 1 - k), b + sp.m + 1);
      std::fill_n(b, k, vectors ? b[k] : uint8_t{0});
    } else {
      std::copy(b + k, b + sp.m + 1, b);
      std::fill(b + (sp.m + 1 - k), b + sp.m + 1, vectors ? b[sp.m - k] : uint8_t{0});
    }
  }
}

// Spreads the samples and fills the gaps, the record moved left by `lead` addresses (the
// part of its first sample's address before the window's first column): one sample more
// is spread, so that the points the move uncovers at the right hold the next one.
void MoveByLead(Spread sp, double lead, bool vectors) {
  const auto points = static_cast<int32_t>(std::lround(std::clamp(lead, 0.0, 1.0) * sp.step));
  if (points <= 0) {
    FillGaps(sp, SpreadSamples(sp), vectors);
    return;
  }
  const int32_t count = sp.count;
  ++sp.n;
  sp.count = std::min(count + sp.step, CScopeGraph::kZoomRawSize - 1);
  FillGaps(sp, SpreadSamples(sp), vectors);
  for (uint8_t* b : {sp.ch1, sp.ch2}) std::copy(b + points, b + std::max(sp.count + 1, points), b);
}

// Moves the spread points right by `by` points (left where negative) within its count:
// the points uncovered at the head are empty, those at the tail keep what they held.
void MoveSpread(const Spread& sp, int64_t by) {
  const int64_t k = std::min<int64_t>(std::llabs(by), sp.count);
  for (uint8_t* b : {sp.ch1, sp.ch2}) {
    if (by > 0) {
      std::copy_backward(b, b + (sp.count - k), b + sp.count);
      std::fill_n(b, k, uint8_t{0});
    } else {
      std::copy(b + k, b + sp.count, b);
    }
  }
}

// The delay remainder in points that aligns a main record of gap spacing s.
int32_t DelayAlignment(int32_t s, int32_t d, int32_t m) {
  if (s <= 2 || d == 0) return 0;
  const int64_t magnitude = std::llabs(int64_t{d});
  int64_t q;
  if (s == 5) {
    static constexpr int kFifths[] = {0, 1, 2, 1, 2, 0, 1, 2, 0, 1};
    q = kFifths[magnitude % 10];
  } else {
    q = magnitude % (s / 2);
  }
  q = std::clamp<int64_t>(q, 0, m / 2);
  return static_cast<int32_t>(d > 0 ? 2 * q : -2 * q);
}

// Zoom window length s and base offset t of the TDC alignment, by the zoom index.
struct ZoomWindow {
  int32_t s, t;
};
ZoomWindow TdcZoomWindow(int32_t z, int32_t count, bool twoG, bool both) {
  if (!twoG) {
    // Each base offset a quarter more than its window, as the main record's phase places
    // the samples (an offset of 350 at 400 drew the zoom 6.5 main columns off the main).
    static constexpr ZoomWindow kOneG[] = {{0, 0}, {400, 500}, {200, 250}, {100, 125}, {40, 50}, {20, 25}};
    return z >= 1 && z <= 5 ? kOneG[z] : ZoomWindow{count, 0};
  }
  static constexpr ZoomWindow kOne[] = {{500, 300}, {200, 120}, {100, 60}, {50, 30}, {20, 12}};
  static constexpr ZoomWindow kBoth[] = {{500, 350}, {200, 140}, {100, 70}, {50, 35}, {20, 18}};
  if (z >= 0 && z <= 4) return both ? kBoth[z] : kOne[z];
  return {count, 0};
}

}  // namespace

void CScopeGraph::SpreadSparseRawRecord() {
  CSettingArchive& s = Settings();
  const int32_t stop = s.m_nStopTimeBaseIndex;
  const double ratio = GetHardware().GetReadSkipRatio(0);
  // High resolution places the samples by their times itself (ApplyHighResolution): the
  // record holds the samples as read.
  if (!(ratio > 0.0) || s.m_nAcquireType == 3) return;
  Spread sp = MakeSpread(m_pRawCh1.get(), m_pRawCh2.get(), ratio, RecordPointsOfType(), ShownAtStopCh1(),
                         ShownAtStopCh2(), stop < (Is2G() ? 14 : 15));
  if (sp.n >= sp.m) return;
  int32_t spacing = sp.step;
  if (1.0 / ratio >= sp.m) {
    spacing = SpreadTwoSamples(sp);
  } else {
    spacing = SpreadSamples(sp);
  }
  FillGaps(sp, spacing, s.m_bVectors != 0);
  MoveRecord(sp, DelayAlignment(spacing, CHardware::DoubleToIntMod1e9(s.GetDelay()), sp.m), s.m_bVectors != 0);
}

void CScopeGraph::SpreadSparseZoomRecord(uint16_t tdc) {
  CSettingArchive& s = Settings();
  m_bZoomHeadPlaced = false;
  const bool running = IsRunning();
  const bool twoG = Is2G();
  const double ratio = GetHardware().GetZoomReadSkipRatio(0);
  if (!(ratio > 0.0)) return;
  const int32_t index = running ? s.m_nTimeBaseIndex : s.m_nStopTimeBaseIndex;
  const bool show1 = running ? s.m_Channel1.m_bShow != 0 : ShownAtStopCh1();
  const bool show2 = running ? s.m_Channel2.m_bShow != 0 : ShownAtStopCh2();
  const bool both = show1 && show2;
  Spread sp = MakeSpread(m_pZoomRawCh1.get(), m_pZoomRawCh2.get(), ratio, RecordPointsOfType(), show1, show2,
                         index < 14);
  if (index < (twoG ? 5 : 6)) {  // the fastest records hold twice the samples
    sp.n *= 2;
    sp.count *= 2;
  }
  if (1.0 / ratio > sp.m) {
    FillGaps(sp, SpreadTwoSamples(sp), s.m_bVectors != 0);
  } else {
    MoveByLead(sp, GetHardware().GetZoomReadLead(), s.m_bVectors != 0);
  }
  // TDC alignment at the fastest record indexes.
  const int32_t last = twoG ? 4 : 5;
  if (!(index < last || (both && index == last))) return;
  const int32_t z = s.CalcOffsetTimeBaseIndex();
  ZoomWindow win = TdcZoomWindow(z, sp.count, twoG, both);
  const int a = MapTriggerPoint(s.GetCalMax(), s.GetCalMin(), 4 * win.s / 5, tdc);
  const int b = WindowsOutsideCount(s.GetCalMax(), s.GetCalMin(), tdc);
  const int64_t d = CHardware::DoubleToIntMod1e9(s.GetDelay());
  const int32_t modulus = z <= 2 ? win.s / 20 : z == 3 ? win.s / 10 : 0;
  if (modulus > 0) {
    const int64_t q = (z == 3 ? 2 * std::llabs(d) : std::llabs(d)) % modulus;
    win.t = static_cast<int32_t>(d >= 0 ? win.t - 2 * q : win.t + 2 * q);
  }
  const int64_t w = both ? s.m_nHorizCompNonInter : s.m_nHorizCompInter;
  int64_t u = static_cast<int16_t>(win.t - (int64_t{win.t} * w) / (twoG ? 400 : 120));
  int64_t v = (4 * int64_t{b} * win.s) / 5 + win.s - a;
  if (s.m_nAcquireType == 1 || s.m_nAcquireType == 3) {
    v *= 10;
    u *= 10;
  }
  const int64_t shift = v + u;
  // A running window that starts before the record's first sample was read from that
  // sample, and its trace moves right by the points before it: the move and the
  // alignment are made here at once, so that the samples the alignment puts left of the
  // window's start by the read alone come back onto the pane (moved left first, they were
  // lost: at the post-trigger limit the pane drew from its middle on, where the main pane
  // drew the record from a few columns before its middle).
  const double head = running && s.GetDelay() > s.GetMaxDelay() - 300.0 ? ZoomHeadPoints(s.m_nRecordLength) : 0.0;
  m_bZoomHeadPlaced = head > 0.0 && head <= 12000.0;
  if (m_bZoomHeadPlaced) {
    MoveSpread(sp, static_cast<int64_t>(head) - shift);
  } else if (shift >= 0) {
    MoveSpread(sp, -shift);
  }
  const bool type10 = s.m_nAcquireType == 1 || s.m_nAcquireType == 3;
  if (twoG && !s.m_bSinc && running && z < (both ? 5 : 4) && type10) {
    for (uint8_t* buffer : {sp.ch1, sp.ch2}) {
      for (int i = 0; i < 1200; ++i) buffer[i] = buffer[10 * i];
    }
  }
}
