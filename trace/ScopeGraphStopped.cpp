// Stopped records: the raw record placed on the screen for the current time base and
// delay (main, roll and zoom window), the codes mapped to the current volts/division and
// position, and the key-driven rebuilds from the backups (channel rescale, pan, time zoom
// and the zoom window's first traces).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "hardware/Hardware.h"
#include "trace/ScopeGraph.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

// A count computed in double precision as an integer: saturated at +-2,000,000, else
// truncated toward zero; then capped at cap.
int32_t CountOf(double count, int32_t cap) {
  if (std::isnan(count)) return 0;
  const double limited = std::clamp(count, -2000000.0, 2000000.0);
  return std::min(static_cast<int32_t>(limited), cap);
}

// The time-reference shift of a time-reference setting.
double ReferenceShift(int32_t reference) { return reference == 0 ? -250.0 : reference == 2 ? 250.0 : 0.0; }

// Moves points 0 .. n - 1 - k of both buffers to k .. n - 1 and empties the head.
void ShiftRight(uint8_t* a, uint8_t* b, int32_t n, int32_t k) {
  k = std::min(k, n);
  for (uint8_t* raw : {a, b}) {
    std::copy_backward(raw, raw + (n - k), raw + n);
    std::fill_n(raw, k, uint8_t{0});
  }
}

// Empties the first k points of both buffers of an n-point record.
void BlankHead(uint8_t* a, uint8_t* b, int32_t n, int32_t k) {
  k = std::min(k, n);
  for (uint8_t* raw : {a, b}) std::fill_n(raw, k, uint8_t{0});
}

// Empties the last k points of both buffers of an n-point record.
void BlankTail(uint8_t* a, uint8_t* b, int32_t n, int32_t k) {
  k = std::min(k, n);
  for (uint8_t* raw : {a, b}) std::fill(raw + (n - k), raw + n, uint8_t{0});
}

// Half-width of a stopped record in columns of its own time base, by stop index. From
// index 13 up to 21 the 2 GS/s model's record spans 20 divisions (500 columns each side,
// as the zoom window's placement counts it), the screen's 12 only from index 22 on.
double RecordHalfWidth(int32_t stop, bool twoG, bool single) {
  static constexpr double kOneG[] = {1500000, 600000, 300000, 150000, 60000, 30000, 15000,
                                     6000,    3000,   1500,   600,    300,   300};
  static constexpr double kTwoG[] = {12500000, 5000000, 2500000, 1250000, 500000, 250000, 125000,
                                     50000,    25000,   12500,   5000,    2500,   1250};
  double h = 300.0;
  if (stop >= 0 && stop <= 12) {
    h = twoG ? kTwoG[stop] : kOneG[stop];
  } else if (twoG && stop <= 21) {
    h = 500.0;
  }
  if (single && stop >= 0 && stop <= (twoG ? 13 : 11)) h *= 2.0;
  return h;
}

// Zoom extent tables by the current index: t1 for the left side, t2 for the right.
double ZoomLeftExtent(int32_t cur) {
  static constexpr double kT1[] = {25000, 10000, 5000, 2500, 1000, 500, 250, 100, 50, 25, 10, 5, 2.5, 1};
  return kT1[std::clamp(cur, 0, 13)];
}
double ZoomRightExtent(int32_t cur, bool twoG) {
  static constexpr double kOneG[] = {100000, 100000, 100000, 100000, 100000, 100000, 40000, 20000, 10000,
                                     4000,   2000,   1000,   500};
  static constexpr double kTwoG[] = {500000, 500000, 500000, 500000, 500000, 500000, 200000, 100000,
                                     50000,  20000,  10000,  5000,   2000,   1000,   500};
  return twoG ? kTwoG[std::clamp(cur, 0, 14)] : kOneG[std::clamp(cur, 0, 12)];
}

// V(a) / V(b) of volts/division indexes a (the data) and b (the display), walked one
// index at a time; T is the precision each step is kept in.
template <typename T>
T VoltRatio(int a, int b) {
  a = std::clamp(a, 0, 13);
  b = std::clamp(b, 0, 13);
  T g = 1;
  for (int i = a; i < b; ++i) g = static_cast<T>(static_cast<double>(g) * (i % 3 == 0 ? 2.5 : 2.0));
  for (int i = b; i < a; ++i) g = static_cast<T>(static_cast<double>(g) * (i % 3 == 0 ? 0.4 : 0.5));
  return g;
}

// A re-scaled code kept one code outside the visible window at either side.
uint16_t ClampCode(double y) {
  if (y > 448.0) return 449;
  if (y < 64.0) return 63;
  return static_cast<uint16_t>(y);
}

// The code mapping of the periodic rescale, on the non-empty points of one trace.
void MapCodes(uint16_t* trace, int32_t n, double gain, int32_t stopPosition, int32_t position) {
  for (int32_t i = 0; i < n; ++i) {
    if (trace[i] != 0) trace[i] = ClampCode((trace[i] - (256.0 - stopPosition)) * gain + (256.0 - position));
  }
}

// The single-precision mapping of the key-driven rescale.
void MapCodesFromBackup(uint16_t* trace, int32_t n, float gain, int32_t position, int32_t shift) {
  for (int32_t i = 0; i < n; ++i) {
    if (trace[i] == 0) continue;
    const float product = static_cast<float>(trace[i] + position - 256) * gain;
    const double v = std::trunc(static_cast<double>(product)) - shift - position + 256;
    trace[i] = ClampCode(v);
  }
}

// The traces one pan or time zoom works on: channel 1, channel 2, math, with their
// backups; the math trace takes part only while the math display is on.
struct TraceSet {
  uint16_t* trace[3];
  const uint16_t* backup[3];
  bool mathOn;
  bool roll;
  int16_t base;
};

void Pan(const TraceSet& set, int32_t n, int32_t points) {
  const int32_t k = static_cast<int32_t>(std::min<int64_t>(std::llabs(n), std::max(points - 1, 0)));
  for (int t = 0; t < (set.mathOn ? 3 : 2); ++t) {
    uint16_t* trace = set.trace[t];
    if (n > 0) {
      std::copy(trace + k, trace + points, trace);
      std::fill(trace + (points - k), trace + points, uint16_t{0});
    } else {
      std::copy_backward(trace, trace + (points - k), trace + points);
      std::fill_n(trace, k, uint16_t{0});
    }
  }
}

void TimeZoom(const TraceSet& set, int32_t n, int32_t points, bool vectors) {
  const int target = static_cast<int16_t>(set.base + n);
  if (target == set.base) {
    for (int t = 0; t < 3; ++t) std::copy_n(set.backup[t], CScopeGraph::kTracePoints, set.trace[t]);
    return;
  }
  double f = 1.0;
  for (int i = std::min<int>(set.base, target); i < std::max<int>(set.base, target); ++i) f *= i % 3 == 0 ? 0.4 : 0.5;
  const int32_t r = static_cast<int32_t>(f * 1000.0);
  const int32_t off = static_cast<int32_t>((1.0 - f) * (set.roll ? 600.0 : 300.0));
  const double step = 1.0 / f;
  const int32_t cnt = static_cast<int32_t>(points * f);
  if (cnt == 0) return;
  const int first = off * points / 600;
  const int traces = set.mathOn ? 3 : 2;
  if (target > set.base) {  // compression into the middle (in roll mode against the right edge)
    for (int t = 0; t < 3; ++t) std::fill_n(set.trace[t], CScopeGraph::kTracePoints, uint16_t{0});
    for (int32_t j = 0; j < cnt; ++j) {
      const int32_t from = std::min(points - 1, static_cast<int32_t>(j * step + 0.4));
      const int32_t to = first + j;
      if (to >= points) continue;
      for (int t = 0; t < traces; ++t) set.trace[t][to] = set.backup[t][from];
    }
    return;
  }
  // Expansion of the middle part (in roll mode the newest part) over the whole screen.
  for (int t = 0; t < traces; ++t) std::fill_n(set.trace[t], CScopeGraph::kTracePoints, uint16_t{0});
  uint16_t end[3] = {};  // a point landing exactly at N: the right end of the last interval
  for (int32_t j = 0; j <= cnt; ++j) {
    const int32_t from = std::min(points - 1, first + j);
    const int32_t to = static_cast<int32_t>(j * step + 0.4);
    for (int t = 0; t < traces; ++t) {
      if (to < points) set.trace[t][to] = set.backup[t][from];
      if (to == points) end[t] = set.backup[t][from];
    }
  }
  if (!vectors) return;
  int32_t k = static_cast<int32_t>(step + 0.4);
  for (int32_t q = 0; q < points; q += k, k = r == 400 ? 5 - k : k) {
    if (k <= 1 || q + k > points) continue;
    for (int t = 0; t < traces; ++t) {
      uint16_t* trace = set.trace[t];
      const int32_t right = q + k == points ? end[t] : trace[q + k];
      for (int32_t u = 1; u < k; ++u) trace[q + u] = static_cast<uint16_t>((trace[q] * (k - u) + right * u) / k);
    }
  }
}

}  // namespace

// ===== Re-positioning of the stopped raw record

void CScopeGraph::ShiftStoppedRawRecord() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  if (!ShownAtStopCh1()) std::fill_n(m_pRawCh1.get(), kRawSize, uint8_t{0});
  if (!ShownAtStopCh2()) std::fill_n(m_pRawCh2.get(), kRawSize, uint8_t{0});
  const int32_t n = RecordPointsOfType();
  const int32_t p = n / 600;
  const double f = 600.0 * TimeRatio(s.m_nStopTimeBaseIndex, s.m_nTimeBaseIndex);
  const double k0 = s.m_dStopDelay * f / 600.0;
  const int64_t c = int64_t{hw.GetTriggerColumn()} * p;
  int32_t shift;
  if (c < n) {
    shift = CountOf(static_cast<double>(n - c), n);
    if (shift >= 1) BlankHead(m_pRawCh1.get(), m_pRawCh2.get(), n, shift);
  } else {
    shift = CountOf((s.GetDelay() + 600.0 - k0 - f) * p, n);
    if (shift >= 1) ShiftRight(m_pRawCh1.get(), m_pRawCh2.get(), n, shift);
  }
  s.SetMeasureWindowStart(shift);
  s.SetMeasureWindowEnd(kTracePoints);
}

void CScopeGraph::RescaleStoppedRawRecord() {
  CSettingArchive& s = Settings();
  const int32_t n = RecordPointsOfType();
  const int32_t p = n / 600;
  const int32_t stop = s.m_nStopTimeBaseIndex;
  const double h = RecordHalfWidth(stop, Is2G(), s.m_nTriggerMode == kSweepSingle);
  const double h2 = h * TimeRatio(stop, s.m_nTimeBaseIndex);
  const double ds = s.m_dStopDelay;
  // Whole columns in a double: a stop delay at the finest time bases' post-trigger limit
  // lies 25,000,000,000 columns on, past any 32-bit count.
  const double ds2 = std::trunc(ds * (1.0 / h) * h2);
  const double k = h2 > h ? h2 / h : 1.0;
  const double d = s.GetDelay();
  double head = (d + 300.0 - ds2 / k - h2) * p;
  double tail = (300.0 - d + ds2 - h2) * p;
  const double limit = s.GetMaxDelayShown() - (Is2G() && stop < 22 ? 500.0 : 300.0);
  if (ds > limit) {
    const double e = (ds - limit) * p * (1.0 / h) * h2;
    head += e;
    tail -= e;
  }
  const int32_t headPoints = CountOf(head, kTracePoints);
  const int32_t tailPoints = CountOf(tail, kTracePoints);
  // A record placed by its samples' times later holds samples, not points, here: its head
  // and tail come from those times (the read-out leaves what lies past its end empty).
  const bool samples = PlacedByTime();
  if (headPoints >= 1 && !samples) ShiftRight(m_pRawCh1.get(), m_pRawCh2.get(), n, headPoints);
  s.SetMeasureWindowStart(headPoints);
  if (tailPoints >= 1) {
    if (!samples) BlankTail(m_pRawCh1.get(), m_pRawCh2.get(), n, tailPoints);
    s.SetMeasureWindowEnd(n - tailPoints);
  } else {
    s.SetMeasureWindowEnd(kTracePoints);
  }
}

void CScopeGraph::RescaleZoomRawRecord() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const bool twoG = Is2G();
  const bool running = IsRunning();
  const bool single = s.m_nTriggerMode == kSweepSingle;
  const int32_t n = RecordPointsOfType();
  const int32_t p = n / 600;
  const int32_t cur = s.m_nTimeBaseIndex;
  const int32_t stop = s.m_nStopTimeBaseIndex;
  const double ds = s.m_dStopDelay;
  const double d = s.GetDelay();
  // The record's half-width in main-window columns.
  double w = twoG && stop < 22 ? 500.0 : 300.0;
  if (!running) {
    for (int i = std::min(cur, 31); i > std::max(stop, -1); --i) {
      if (i > (twoG ? 13 : 11)) w *= i % 3 == 1 ? 0.4 : 0.5;
    }
  }
  const double ratio = running ? 1.0 : TimeRatio(stop, cur);
  const double sC = ReferenceShift(s.m_nTimeReference);
  const double sS = running ? 0.0 : ReferenceShift(s.m_nStopTimeReference);
  double x = ds * ratio;
  if (x > s.GetMaxDelay() + sC) {
    x = s.GetMaxDelay() + sC;
  } else if (x < s.GetMinDelay() + sC) {
    x = s.GetMinDelay() + sC;
  }
  const double z = TimeRatio(cur, s.CalcOffsetTimeBaseIndex());
  const double position = s.GetHorizontalPosition();
  const double a = (sC - sS) * z + position;
  double m = 0.0;
  if (!running) {
    const double mx = s.GetMaxDelayShown();
    m = std::trunc(ds > mx * 0.5 && ds < mx - 300.0 ? d - mx * ratio * 0.5 : d - x);
  }
  const double zs = !running && single ? z * 2.0 : z;
  const double b = (m - sS) * zs;
  const double zl = cur <= 13 ? zs * ZoomLeftExtent(cur) : zs;
  const double q = stop > cur ? TimeRatio(stop, cur) : 1.0;
  const int32_t head = CountOf((b - a - (q * zl * w - 300.0)) * p, kTracePoints);
  uint8_t* ch1 = m_pZoomRawCh1.get();
  uint8_t* ch2 = m_pZoomRawCh2.get();
  if (head >= 1) ShiftRight(ch1, ch2, n, head);
  s.SetZoomMeasureWindowStart(head);
  const double c1 = (sC - sS) * zs + position;
  const double c2 = (m - sS) * zs;
  const double v = !running && stop > cur ? zs : zs * ZoomRightExtent(cur, twoG) * 0.002;
  const int32_t tail = CountOf((c1 - c2 - (v * q * w - 300.0)) * p, kTracePoints);
  if (tail >= 1) {
    BlankTail(ch1, ch2, n, tail);
    s.SetZoomMeasureWindowEnd(n - tail);
  } else {
    s.SetZoomMeasureWindowEnd(kTracePoints);
  }
  if (twoG || running || cur < 22) return;
  // A slow stopped record: blank what lies right of the stopped record's trigger end.
  const double wr = w / 300.0;
  const auto word = [](double value) { return static_cast<int16_t>(static_cast<int32_t>(std::clamp(value, -2e9, 2e9))); };
  const int16_t e = static_cast<int16_t>(hw.GetZoomTimeRatio(1));
  const int16_t ea = static_cast<int16_t>(e - word(d - ds * wr));
  const int16_t ta = static_cast<int16_t>(hw.m_nZoomTriggerAddress / 100);
  const int16_t eb = static_cast<int16_t>(ea - word((ta - 300) * wr) - 300);
  const int16_t ec = word(eb * zl);
  if (ec <= 0) return;
  const int64_t from = n - int64_t{ec} * n / 600 - 1;
  if (from >= 0 && from < n) BlankTail(ch1, ch2, n, static_cast<int32_t>(n - from));
}

// ===== Stopped code mapping, pan and time zoom

void CScopeGraph::RescaleStoppedCh1(int32_t position, int32_t stopPosition, int16_t voltIndex, int16_t stopVoltIndex) {
  const double gain = VoltRatio<double>(stopVoltIndex, voltIndex);
  const int32_t n = Points(m_nRecordLength);
  MapCodes(m_pTraceCh1.get(), n, gain, stopPosition, position);
  if (AcquisitionMode() == kModeZoom) MapCodes(m_pZoomTraceCh1.get(), n, gain, stopPosition, position);
  for (const auto& own : m_pOwnSamples) MapCodes(own->codes[0].data(), own->converted.points, gain, stopPosition, position);
}

void CScopeGraph::RescaleStoppedCh2(int32_t position, int32_t stopPosition, int16_t voltIndex, int16_t stopVoltIndex) {
  const double gain = VoltRatio<double>(stopVoltIndex, voltIndex);
  const int32_t n = Points(m_nRecordLength);
  MapCodes(m_pTraceCh2.get(), n, gain, stopPosition, position);
  if (AcquisitionMode() == kModeZoom) MapCodes(m_pZoomTraceCh2.get(), n, gain, stopPosition, position);
  for (const auto& own : m_pOwnSamples) MapCodes(own->codes[1].data(), own->converted.points, gain, stopPosition, position);
}

void CScopeGraph::RescaleStoppedChannel(int32_t channel, int32_t steps) {
  std::lock_guard lock(g_csHardware);
  CHardware& hw = GetHardware();
  const bool first = channel == 0;
  uint16_t* trace = first ? m_pTraceCh1.get() : m_pTraceCh2.get();
  uint16_t* zoom = first ? m_pZoomTraceCh1.get() : m_pZoomTraceCh2.get();
  std::copy_n(first ? m_pBackupTraceCh1.get() : m_pBackupTraceCh2.get(), kTracePoints, trace);
  std::copy_n(first ? m_pBackupZoomTraceCh1.get() : m_pBackupZoomTraceCh2.get(), kTracePoints, zoom);
  const int32_t b = first ? hw.m_nBackupVoltIndexCh1 : hw.m_nBackupVoltIndexCh2;
  const float gain = VoltRatio<float>(b, static_cast<int>(std::clamp<int64_t>(int64_t{b} - steps, -100, 100)));
  const int32_t position = (first ? Settings().m_Channel1 : Settings().m_Channel2).m_nPosition;
  const int32_t shift = first ? hw.m_nStoppedShiftCh1 : hw.m_nStoppedShiftCh2;
  const int32_t n = Points(m_nRecordLength);
  MapCodesFromBackup(trace, n, gain, position, shift);
  if (AcquisitionMode() == kModeZoom) MapCodesFromBackup(zoom, n, gain, position, shift);
}

void CScopeGraph::PanZoomStoppedTraces(int32_t mode, int32_t n) {
  std::lock_guard lock(g_csHardware);
  const TraceSet set{{m_pTraceCh1.get(), m_pTraceCh2.get(), m_pTraceMath.get()},
                     {m_pBackupTraceCh1.get(), m_pBackupTraceCh2.get(), m_pBackupTraceMath.get()},
                     Settings().m_nMathMode != 0,
                     AcquisitionMode() == kModeRoll,
                     GetHardware().m_nLastTimeBaseIndex};
  if (mode == 1) Pan(set, n, Points(m_nRecordLength));
  if (mode == 2) TimeZoom(set, n, Points(m_nRecordLength), Settings().m_bVectors != 0);
}

void CScopeGraph::PanZoomStoppedZoomTraces(int32_t mode, int32_t n) {
  std::lock_guard lock(g_csHardware);
  const TraceSet set{{m_pZoomTraceCh1.get(), m_pZoomTraceCh2.get(), m_pZoomTraceMath.get()},
                     {m_pBackupZoomTraceCh1.get(), m_pBackupZoomTraceCh2.get(), m_pBackupZoomTraceMath.get()},
                     Settings().m_nMathMode != 0,
                     false,
                     GetHardware().m_nLastOffsetTimeBaseIndex};
  if (mode == 1) Pan(set, n, Points(m_nRecordLength));
  if (mode == 2) TimeZoom(set, n, Points(m_nRecordLength), Settings().m_bVectors != 0);
}

void CScopeGraph::InitZoomTraces() {
  std::lock_guard lock(g_csHardware);
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const int32_t cur = s.m_nTimeBaseIndex;
  const int16_t z = s.CalcOffsetTimeBaseIndex();
  hw.m_nLastOffsetTimeBaseIndex = static_cast<int16_t>(cur);
  for (int i = z; i < std::min(cur, 31); ++i) hw.m_dZoomPanSteps = hw.m_dZoomPanSteps - 1.0;
  std::copy_n(m_pTraceCh1.get(), kTracePoints, m_pBackupZoomTraceCh1.get());
  std::copy_n(m_pTraceCh2.get(), kTracePoints, m_pBackupZoomTraceCh2.get());
  std::copy_n(m_pTraceMath.get(), kTracePoints, m_pBackupZoomTraceMath.get());
  if (IsRunning()) {
    hw.m_dZoomPan = s.GetHorizontalPosition() * (IsShortRecordType(s.m_nAcquireType) ? 4.0 : 40.0);
    PanZoomStoppedZoomTraces(2, static_cast<int32_t>(std::clamp(hw.m_dZoomPanSteps.load(), -100.0, 100.0)));
  }
  std::copy_n(m_pZoomTraceCh1.get(), kTracePoints, m_pBackupZoomTraceCh1.get());
  std::copy_n(m_pZoomTraceCh2.get(), kTracePoints, m_pBackupZoomTraceCh2.get());
  std::copy_n(m_pZoomTraceMath.get(), kTracePoints, m_pBackupZoomTraceMath.get());
  hw.m_nLastOffsetTimeBaseIndex = z;
  hw.m_dZoomPanSteps = 0.0;
}
