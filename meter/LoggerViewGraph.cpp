// The logger graph: the time window chosen from the record count, zoom and scroll, the
// last-10-seconds window, the value axis of each trace (three steps of a 1-2-5
// sequence) and the display columns that the screens plot.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

constexpr int kWindowPixels = 500;
// Both edges of the window count, so one point per pixel over 500 pixels needs 501 points.
constexpr int kMaxPoints = kWindowPixels + 1;
// Ten seconds over 500 pixels. OnGraphKey compares the current scale with this value exactly, so
// the finest row of LoggerGraphSecondsPerPixel must hold the same double.
constexpr double kLowestSecondsPerPixel = 0.02;
constexpr int kScopeBandHeight = 150;
constexpr int kMeterBandHeight = 300;

bool IsOneOf(int value, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The first step of the sequence step, 2 step, 5 step, 10 step ... whose three steps
// from a multiple of the step below low reach high; a step whose quotient does not fit
// in 32 bits is passed over.
void RangeValueAxis(float max, float min, double marginFactor, double startStep, float& top, float& bottom) {
  const float margin = static_cast<float>(static_cast<double>(max - min) * marginFactor);
  const float low = min - margin;
  const float high = margin + max;
  // Multiplying in turn by 2, 2.5 and 2 takes 1 to 2, 5 and 10, and then the cycle repeats a
  // decade higher.
  constexpr double kFactors[3] = {2.0, 2.5, 2.0};
  double step = startStep;
  // The steps reach any float's magnitude long before this bound.
  for (int n = 0; n < 400 && std::isfinite(step); step *= kFactors[n % 3], ++n) {
    // The quotient is tested before the cast below, because converting a double outside the
    // int32_t range is undefined. The limits are one wider since the cast drops the fraction.
    const double quotient = static_cast<double>(low) / step;
    if (!(quotient > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
          quotient < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
      continue;
    double b = static_cast<int32_t>(quotient) * step;
    // The cast rounds toward zero, so a negative low needs one more step down. With low -0.3 and
    // step 0.2 the quotient -1.5 becomes -1, b moves from -0.2 to -0.4 and t is 0.2.
    if (low < 0) b -= step;
    const double t = 3 * step + b;
    // With min 1, max 4 and margin factor 0.05, low is 0.85 and high 4.15: step 1 spans 0 to 3 and
    // fails, step 2 spans 0 to 6 and is taken. If no step fits, top and bottom keep their former
    // values.
    if (low >= b && high <= t) {
      top = static_cast<float>(t);
      bottom = static_cast<float>(b);
      return;
    }
  }
}

// A column height of a value within top and bottom; 0 when the range is empty.
int16_t HeightOf(float value, float top, float bottom, int fullHeight) {
  if (!(top > bottom)) return 0;
  const float h = (value - bottom) / (top - bottom) * static_cast<float>(fullHeight);
  // Clamped before the cast, since a value far outside the axis gives a height that does not fit
  // in int16_t.
  return static_cast<int16_t>(std::clamp(h, -32768.0f, 32767.0f));
}

}  // namespace

// ===== Time window

void CLoggerView::GetLoggerGraphRange(int /*count*/, int16_t zoom, int scroll) {
  // Picks the first row whose 500 pixels cover the record count; at 1 s per pixel that is up to
  // 500 records. Zoom then moves towards the start of the table, so the rows must run from fine to
  // coarse.
  const auto& table = LoggerGraphSecondsPerPixel;
  const auto row = std::find_if(table.begin(), table.end(),
                                [this](double spp) { return spp * kWindowPixels >= m_nRecordCount; });
  if (row == table.end()) {
    LOG_EXCEPTION("CLoggerView::GetLoggerGraphRange");
  } else {
    m_nRangeLevel = static_cast<int>(row - table.begin());
  }
  const double total = table[m_nRangeLevel] * kWindowPixels;
  m_nTotalSeconds = static_cast<int>(total);
  // Keeps the index below from going under zero. Only the local copy is limited; m_nZoom stays as
  // it is.
  if (m_nRangeLevel < zoom) zoom = static_cast<int16_t>(m_nRangeLevel);
  const double spp = table[m_nRangeLevel - zoom];
  // Holds the window inside the total span: with 500 s in total and a 100 s window, a scroll of
  // 450 becomes 400.
  if (total - spp * kWindowPixels < scroll) scroll = static_cast<int>(total - spp * kWindowPixels);
  m_nWindowStart = scroll;
  m_nLeftTickTime = static_cast<int>(spp * 50 + scroll);
  m_nRightTickTime = static_cast<int>(spp * 450 + scroll);
  m_nWindowEnd = static_cast<int>(spp * kWindowPixels + scroll);
  m_dSecondsPerPixel = spp;
}

// A count of 30 gives the window 19 to 29. The ticks, 1 s and 9 s into the window, fall on pixels
// 50 and 450 at 0.02 s per pixel, the same places GetLoggerGraphRange uses.
void CLoggerView::ApplyLastTenWindow(int count) {
  m_nWindowStart = std::max(count - 11, 0);
  m_nWindowEnd = m_nWindowStart + 10;
  m_nLeftTickTime = m_nWindowStart + 1;
  m_nRightTickTime = m_nWindowStart + 9;
  m_dSecondsPerPixel = kLowestSecondsPerPixel;
}

void CLoggerView::SelectWindow(int count, int lastTenRange, int rangeSetting) {
  if (rangeSetting == lastTenRange) {
    ApplyLastTenWindow(count);
  } else {
    GetLoggerGraphRange(count, m_nZoom, m_nScroll);
  }
}

int CLoggerView::ComputePlotColumns() const {
  if (!(m_dSecondsPerPixel > 0)) return 0;  // no window yet: nothing to plot
  // Six records from start 0 at 0.02 s per pixel give 5 / 0.02 - 1 = 249. A single record gives
  // -1, the lower limit, because a line needs two records.
  const double n = (m_nRecordCount - m_nWindowStart - 1) / m_dSecondsPerPixel - 1.0;
  return static_cast<int>(std::clamp(n, -1.0, static_cast<double>(kWindowPixels - 1)));
}

// ===== Value axes

void CLoggerView::AutoRangeScope(int quantity) {
  // Items 0 and 1 hold the first trace's quantity and source, items 2 and 3 the second's. The
  // quantity chooses the smallest step that the axis may start from.
  const CSettingArchive& s = GetSettingArchive();
  const int q = s.m_nScopeLoggerItems[quantity == 0 ? 0 : 2];
  const int source = s.m_nScopeLoggerItems[quantity == 0 ? 1 : 3];
  const bool fftSource = source == 2 && s.m_nMathMode == 2;
  const bool frequency = q == 5 || (fftSource && (q == 9 || q == 10));
  double step = 1e-15;
  if (IsOneOf(q, {2, 3, 7, 20, 22, 27, 28, 29, 30, 32, -2})) {
    step = 0.001;
  } else if (q == 5 || (fftSource && IsOneOf(q, {9, 10, 13, 14, 15, 17, 18, 19, 21, 23, 24, 25, 26}))) {
    step = 1e-6;
  }
  float& top = quantity == 0 ? m_fTopA : m_fTopB;
  float& bottom = quantity == 0 ? m_fBottomA : m_fBottomB;
  RangeValueAxis(quantity == 0 ? m_fMaxA : m_fMaxB, quantity == 0 ? m_fMinA : m_fMinB, 0.05, step, top, bottom);
  // The 5 % margin can push the bottom below zero when the lowest frequency is small, so the axis
  // is cut at zero.
  if (frequency) {
    top = std::max(top, 0.0f);
    bottom = std::max(bottom, 0.0f);
  }
}

void CLoggerView::AutoRangeMeter(int array) {
  float& top = array == 0 ? m_fMeterTop : m_fMeterTop2;
  float& bottom = array == 0 ? m_fMeterBottom : m_fMeterBottom2;
  RangeValueAxis(array == 0 ? m_fMeterMax : m_fMeterMax2, array == 0 ? m_fMeterMin : m_fMeterMin2, 0.02, 1e-15, top,
                 bottom);
  // Resistance, diode, continuity and frequency never go below zero.
  if (IsOneOf(GetSettingArchive().GetMeterFunction(), {1176, 1178, 1179, 2234})) bottom = std::max(bottom, 0.0f);
}

// ===== Display columns

struct CLoggerView::Trace {
  // The pointers are borrowed from the view's own arrays, so a Trace must not outlive the call
  // that builds it.
  const float* values;
  float top;
  float bottom;
  int16_t* columns;
};

// Works in two passes: it first takes points, each with a column and a height per trace, then
// fills the columns between neighbouring points by linear interpolation. The window and the axis
// ranges must be set before the call.
void CLoggerView::ComputeColumns(const Trace* traces, int traceCount, int count, int fullHeight, bool meter) {
  const int start = m_nWindowStart;
  const int end = m_nWindowEnd;
  const double p = m_dSecondsPerPixel;
  // Records exist up to the count; beyond it the cleared arrays hold zeros.
  const int lastIndex = LOGGER_MAX_RECORDS - 1;
  // The zero fill matters: the scope's pair limit can exceed the points taken, and the unused
  // entries are then skipped because their columns do not rise.
  int x[kMaxPoints] = {};
  int16_t h[2][kMaxPoints] = {};
  int points = 0;
  const auto take = [&](int i, int column) {
    x[points] = column;
    for (int t = 0; t < traceCount; ++t) {
      const float value = i <= lastIndex ? traces[t].values[i] : 0.0f;
      h[t][points] = HeightOf(value, traces[t].top, traces[t].bottom, fullHeight);
    }
    ++points;
  };
  if (p >= 1) {
    // The index is cut to a whole record, so with p 2.5 it runs 0, 2, 4, 6 and the columns 0, 0,
    // 1, 2. The repeated column is dropped in the second pass.
    for (int i = start; i <= end && i <= count && points < kMaxPoints; i = static_cast<int>(i + p))
      take(i, static_cast<int>((i - start) / p));
  } else {
    // Below one second per pixel each record is used and they lie 1 / p columns apart: 50 at 0.02,
    // so a ten-second window takes 11 points.
    for (int j = 0; start + j <= end && points < kMaxPoints; ++j) take(start + j, static_cast<int>(j * (1 / p)));
  }
  const double pairLimit = meter ? points - 1 : (end - start) / p - 1;
  for (int k = 0; k < pairLimit && k + 1 < kMaxPoints; ++k) {
    // Also keeps span from being zero in the division below.
    if (x[k] >= x[k + 1]) continue;
    const int span = x[k + 1] - x[k];
    for (int c = x[k]; c < x[k + 1] && c < kLoggerColumns; ++c) {
      // Heights 10 at column 0 and 60 at column 50 give (10 * 40 + 60 * 10) / 50 = 20 at column
      // 10.
      for (int t = 0; t < traceCount; ++t)
        traces[t].columns[c] = static_cast<int16_t>((h[t][k] * (x[k + 1] - c) + h[t][k + 1] * (c - x[k])) / span);
    }
  }
}

void CLoggerView::RescaleScopeGraph(int count) {
  const CSettingArchive& s = GetSettingArchive();
  SelectWindow(count, 2127, s.m_nScopeLoggerState);
  const Trace a{m_pfScopeA.get(), m_fTopA, m_fBottomA, m_psColumnsA.get()};
  const Trace b{m_pfScopeB.get(), m_fTopB, m_fBottomB, m_psColumnsB.get()};
  Trace traces[2];
  int traceCount = 0;
  const int statistics = s.m_nScopeLoggerStatistic;
  // With two items the statistic decides: 2163 plots both traces, 2164 only the first, 2165 only
  // the second, and another value none. A single item is plotted whatever the statistic.
  if (s.m_nScopeLoggerItemCount == 1 || (s.m_nScopeLoggerItemCount == 2 && statistics != 2165)) traces[traceCount++] = a;
  if (s.m_nScopeLoggerItemCount == 2 && statistics != 2164) traces[traceCount++] = b;
  if (s.m_nScopeLoggerItemCount == 2 && !IsOneOf(statistics, {2163, 2164, 2165})) traceCount = 0;
  ComputeColumns(traces, traceCount, count, kScopeBandHeight, false);
  InvalidateArea(LoggerArea::View, false);
}

// Plots the first meter array only and, unlike the scope version, leaves the redraw to its caller.
void CLoggerView::RescaleMeterGraph(int count) {
  SelectWindow(count, 2133, GetSettingArchive().m_nMeterLoggerState);
  const Trace main{m_pfMeter.get(), m_fMeterTop, m_fMeterBottom, m_psMeterColumns.get()};
  ComputeColumns(&main, 1, count, kMeterBandHeight, true);
}

// ===== Zoom and scroll keys of the scope logger

void CLoggerView::ShowLimitMessage() {
  m_nMessageId = 0;
  m_bMessage = 1;
  InvalidateArea(LoggerArea::Message, true);
  StartTimer(TIMER_LOGGER_MESSAGE, kLoggerMessagePeriod);
}

void CLoggerView::RefreshGraph() {
  RescaleScopeGraph(m_nRecordCount);
  for (LoggerArea area : {LoggerArea::Graph, LoggerArea::TimeAxis, LoggerArea::BottomBar}) InvalidateArea(area, true);
}

// Returns false only when the key is not meant for the scope graph. A key that is refused or has
// no effect still counts as handled.
bool CLoggerView::OnGraphKey(UINT key) {
  const CSettingArchive& s = GetSettingArchive();
  if (s.m_nLoggerKind != 2 || !IsOneOf(static_cast<int>(key), {39, 56, 68, 69})) return false;
  const bool wholeRecording = s.m_nScopeLoggerState == 2169;
  if (key == 56 || key == 39) {
    // Zooming needs a finished recording shown whole, since the last-ten-seconds window has a
    // fixed scale.
    if (!m_bScopeStopped || !wholeRecording) {
      ShowLimitMessage();
      return true;
    }
    m_nMessageId = 0;
    const bool atLimit = key == 56 ? m_dSecondsPerPixel == kLowestSecondsPerPixel : m_nZoom < 1;
    if (atLimit) {
      ShowLimitMessage();
      return true;
    }
    m_bMessage = 0;
    m_nZoom = static_cast<int16_t>(m_nZoom + (key == 56 ? 1 : -1));
    // At zoom 0 the window spans the whole time range, so no scroll offset can remain.
    if (m_nZoom == 0) m_nScroll = 0;
    RefreshGraph();
    return true;
  }
  if (!m_bScopeStopped) return true;
  bool limit = false;
  if (wholeRecording) {
    // At least one second, because a scale below 1 would be cut to 0. The repeat count multiplies
    // the step, so a held key moves faster: step 2 at count 10 moves 20 s.
    const int step = std::max(static_cast<int>(m_dSecondsPerPixel), 1);
    const int width = m_nWindowEnd - m_nWindowStart;
    if (key == 68) {
      const int target = m_nLogRepCnt * step + m_nScroll;
      // With 500 s in total, a width of 100 and a target of 410, the window would end at 510, so
      // the scroll stops at 400.
      limit = m_nTotalSeconds < width + target;
      if (limit) {
        m_nScroll = m_nTotalSeconds - width;
      } else if (m_nScroll < LOGGER_MAX_RECORDS) {
        m_nScroll = target;
      }
    } else {
      const int target = m_nScroll - m_nLogRepCnt * step;
      limit = target < 0;
      m_nScroll = limit ? 0 : target;
    }
  } else {
    // The last-10-seconds window does not move; only the later key says so.
    limit = key == 68;
  }
  if (limit) {
    // The next scroll starts slowly again after the edge was hit.
    if (wholeRecording) m_nLogRepCnt = 0;
    ShowLimitMessage();
  } else {
    m_bMessage = 0;
  }
  // Needed at the limit too, as the scroll may just have moved to the edge.
  RescaleScopeGraph(m_nRecordCount);
  if (!limit) {
    for (LoggerArea area : {LoggerArea::Graph, LoggerArea::TimeAxis, LoggerArea::BottomBar, LoggerArea::Message})
      InvalidateArea(area, true);
  }
  return true;
}
