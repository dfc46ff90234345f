// The measurement pass of the main window and the rules that replace result texts by the
// result words.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "measure/MeasurementInternal.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "trace/TraceSteps.h"

using namespace measurement;

namespace {

constexpr int kModeXY = 114;
constexpr int kModeRoll = 112;
constexpr int kFormatXY = 116;
constexpr int kFFTSourceCh1 = 1090;
constexpr int kFFTSourceCh2 = 1091;
constexpr int kAcquirePeak = 2;

// Rise and fall times below two points read the time base's resolution.
constexpr const char* kResolution[32] = {
    "< 80.0ps", "< 0.2ns", "< 0.4ns", "< 0.8ns", "< 2.0ns",  "< 4.0ns",  "< 8.0ns",  "< 20.0ns",
    "< 40.0ns", "< 80.0ns", "< 0.2us", "< 0.4us", "< 0.8us", "< 2.0us",  "< 4.0us",  "< 8.0us",
    "< 20.0us", "< 40.0us", "< 80.0us", "< 0.2ms", "< 0.4ms", "< 0.8ms",  "< 2.0ms",  "< 4.0ms",
    "< 8.0ms",  "< 20.0ms", "< 40.0ms", "< 80.0ms", "< 0.2s", "< 0.4s",   "< 0.8s",   "< 2.0s",
};

// Codes of a block of the extremes scan.
constexpr int kScanBlock = 32;

// The fewest points of a period the word rules read edges in, and of a pulse whose level
// and crossings the means of a coarser grouping keep.
constexpr float kLeastPeriodPoints = 10.0f;
constexpr float kLeastWidthPoints = 3.0f;

// How many codes of a block of the record lie above high or, other than 0 (a missing
// sample), below low; both are codes. (Written without branches on 16-bit words, the
// loop is done eight codes at a time.)
int CodesBeyond(const uint16_t* codes, int high, int low) {
  const auto highCode = static_cast<uint16_t>(high), lowCode = static_cast<uint16_t>(low);
  uint16_t count = 0;
  for (int i = 0; i < kScanBlock; ++i) count += (codes[i] > highCode) | ((codes[i] != 0) & (codes[i] < lowCode));
  return count;
}

// Points of the record each reduction mode reads.
size_t ModePoints(int mode) { return mode == 0 ? 12000 : mode == 1 ? 1200 : kWorkPoints; }

// Whether the points of `fine` rise through the middle half of their swing three times
// or more, as many points apart each time but a tenth (two points at least): a period
// they hold. Noise about a level crosses it now and then. From point `junction` on (-1:
// none) the points are another record's, the one a record read as it fills is drawn
// over: the signal's phase moves there, and the spacing counts within each record. A rise
// within ten points of the junction gives no spacing, to the rise before it or after it:
// High resolution draws each ten points as their mean, and the ten that hold the junction
// mix the two records.
bool HoldsAPeriod(const FineTrace& fine, int junction) {
  const std::span<const uint16_t> codes(fine.trace.data(), static_cast<size_t>(fine.points));
  int high = 0, low = 512;
  for (const uint16_t code : codes) {
    if (code == 0) continue;
    high = std::max<int>(high, code);
    low = std::min<int>(low, code);
  }
  const int quarter = (high - low) / 4;
  bool below = false;
  int last = -1, rises = 0, shortest = INT32_MAX, longest = 0;
  for (int i = 0; i < fine.points; ++i) {
    const int code = codes[static_cast<size_t>(i)];
    if (i == junction) {
      below = false;
      last = -1;
    }
    if (code == 0) continue;
    if (code < low + quarter) {
      below = true;
    } else if (code > high - quarter && below) {
      below = false;
      const bool mixed = junction >= 0 && std::abs(i - junction) < 10;
      if (last >= 0 && !mixed) {
        shortest = std::min(shortest, i - last);
        longest = std::max(longest, i - last);
      }
      last = mixed ? -1 : i;
      ++rises;
    }
  }
  return rises >= 3 && longest - shortest <= std::max(2, shortest / 10);
}

}  // namespace

namespace measurement {

namespace {

// The points of a record of `points` points (12000 or 1200) one work-trace point (600
// across the screen) reduces, and a bound of a window in the record's points as the
// work-trace point that holds it.
int PerWorkPoint(int points) { return points >= 2 * kWorkPoints ? points / kWorkPoints : 1; }
int WorkPoint(int bound, int points) { return bound / PerWorkPoint(points); }

// The window's bounds in work-trace points, 2 points inside its samples; `first` and
// `end` are those of the whole record.
PointRange NarrowedRange(const MeasureWindow& w, int first, int end) {
  if (w.start >= w.points) {
    first = 1;
  } else if (w.start >= 0) {
    first = WorkPoint(w.start, w.points) + 2;
  }
  end = w.stop <= 0 ? 1 : w.stop >= w.points ? end : WorkPoint(w.stop, w.points) - 2;
  return {first, end};
}

}  // namespace

bool ScalePreviewShown() { return GetHardware().m_bKeyAdjusting != 0; }

namespace {

// The window of the record on the screen. A stopped record's is narrowed wherever the
// record leaves part of it empty: at any coarser time base, whatever the magnification
// (one step coarser from 50 us/div leaves about 100 empty columns at a ratio of 100), and
// after a shift that blanked its head. A running record's is the whole record; the
// samples it holds bound both alike (SamplesOf).
MeasureWindow StoppedWindow(const CSettingArchive& s, int start, int stop, int points, bool finer) {
  if (s.m_bRunning != 0) return {false, 0, points, points, false};
  return {start > 0 || stop < points, start, stop, points, finer};
}

}  // namespace

MeasureWindow MainWindowOf(const CSettingArchive& s, int points) {
  return StoppedWindow(s, s.m_nMeasureWindowStart, s.m_nMeasureWindowEnd, points,
                       s.m_nTimeBaseIndex < s.m_nStopTimeBaseIndex);
}

MeasureWindow ZoomWindowOf(const CSettingArchive& s, int points) {
  // The zoom pane shows its record finer than the main window took it, running or
  // stopped: its last column is the line toward a sample beyond the pane (running, an
  // edge there read Max 2.208 V where the samples under the pane hold -0.5 V).
  MeasureWindow w = StoppedWindow(s, s.m_nZoomMeasureWindowStart, s.m_nZoomMeasureWindowEnd, points, true);
  w.finer = true;
  return w;
}

double RecordSpacing(const CSettingArchive& s, int shown) {
  if (s.m_bRunning != 0 || shown <= s.m_nStopTimeBaseIndex) return 1.0;
  return 1.0 / trace_steps::TimeRatio(s.m_nStopTimeBaseIndex, shown);
}

MeasureWindow SamplesOf(const uint16_t* trace, const MeasureWindow& w, int reduction) {
  const int points = static_cast<int>(ModePoints(reduction));
  // A window counted in other points than those the reduction reads (pairs of the first
  // 1200 of 12000) is left as it is. Running or stopped, the points without a sample
  // (code 0: the head of a record at the delay's pre-trigger limit, the part of the
  // screen a roll or a re-armed record has not filled yet) are no level of the signal.
  if (w.points != points) return w;
  int first = std::clamp(w.start, 0, points), end = std::clamp(w.stop, first, points);
  while (first < end && trace[first] == 0) ++first;
  while (end > first && trace[end - 1] == 0) --end;
  // No sample at all: a window beyond the record.
  if (first == end) first = end = points;
  return {first > 0 || end < points, first, end, points, w.finer};
}

FineTrace FineTraceOf(const uint16_t* trace, const MeasureWindow& w, int reduction, double spacing, bool eachSample,
                      bool shown) {
  FineTrace fine;
  const int perWorkPoint = reduction == 0 ? 20 : reduction == 1 ? 2 : 1;
  // A window counted in other points than those the reduction reads (pairs of the first
  // 1200 of 12000) is left as it is.
  if (w.points != kWorkPoints * perWorkPoint) return fine;
  // At the record's own time base or a finer one a fine point is a work point; coarser,
  // the display points one of the record's own work points spans. A whole window at a
  // work point a fine point is the work trace itself.
  // The two points of a Peak-detect step are its highest and its lowest sample: both are
  // levels of the signal, their mean none.
  const int group =
      eachSample ? 1 : std::clamp(static_cast<int>(std::lround(perWorkPoint / spacing)), 1, perWorkPoint);
  if (group == perWorkPoint && !w.narrowed) return fine;
  // Every point of the window that holds samples, wherever the record stands on the
  // screen; fewer samples than a group are one fine point, their mean. A whole window
  // leaves out what the work trace's levels and the extremes leave out (SampledRange): of
  // a stopped record shown finer than it was taken, and of the zoom pane running or
  // stopped, the last column, the line toward the next sample beyond the screen. A
  // running main window, and a stopped one at its own time base, keeps it: there it is a
  // sample.
  const int first = std::clamp(w.start, 0, w.points);
  const int end = std::clamp(w.narrowed ? w.stop : SampledRange(w).end * perWorkPoint, first, w.points);
  if (end == first) return fine;
  const int each = std::min(group, end - first);
  fine.points = std::min((end - first) / each, static_cast<int>(fine.trace.size()));
  fine.workPoints = static_cast<float>(group) / static_cast<float>(perWorkPoint);
  fine.firstWorkPoint = static_cast<float>(first) / static_cast<float>(perWorkPoint);
  for (int i = 0; i < fine.points; ++i) {
    const uint16_t* codes = trace + first + i * each;
    int sum = 0;
    for (int j = 0; j < each; ++j) sum += shown ? ShownCode(codes[j]) : codes[j];
    fine.trace[i] = static_cast<uint16_t>(sum / each);
  }
  return fine;
}

FineTrace FineTraceOf(const OwnSamples& own, int channel, bool eachSample) {
  FineTrace fine;
  const OwnSamples::Placement& at = own.converted;
  if (at.points < 1) return fine;
  const int each = eachSample ? 1 : std::clamp(at.group, 1, at.points);
  fine.points = std::min(at.points / each, static_cast<int>(fine.trace.size()));
  fine.workPoints = static_cast<float>(at.workPoints * each);
  fine.firstWorkPoint = static_cast<float>(at.firstWorkPoint);
  fine.levelsOnly = at.finer;
  const uint16_t* codes = own.codes[channel == 0 ? 0 : 1].data();
  for (int i = 0; i < fine.points; ++i) {
    int sum = 0;
    for (int j = 0; j < each; ++j) sum += codes[i * each + j];
    fine.trace[i] = static_cast<uint16_t>(sum / each);
  }
  return fine;
}

namespace {

// The points of the full record the level statistics of a whole window w read in
// reduction mode `reduction`: those its work points reduce, or with `eachSample` (each
// display point a sample of its own, read one by one) those its fine trace holds.
PointRange LevelPoints(const MeasureWindow& w, int reduction, bool eachSample) {
  const int perWorkPoint = reduction == 0 ? 20 : reduction == 1 ? 2 : 1;
  const int end = SampledRange(w).end * perWorkPoint;
  // Pair means leave out the record's first and last pair: their work points take their
  // neighbours' levels. Each point a level of its own, the levels read them all.
  if (reduction == 1 && !eachSample) return {2, std::min(end, 2 * (kWorkPoints - 1))};
  return {0, end};
}

}  // namespace

PointRange ExtremesRange(const MeasureWindow& w, int reduction, bool eachSample) {
  // A whole window: the points its levels read, its first and last column too where they
  // hold samples, so that Max and Min bound every level (an edge in the last column read
  // Std Dev 26 mV beside Pk-Pk 0).
  if (!w.narrowed) return LevelPoints(w, reduction, eachSample);
  const int points = static_cast<int>(ModePoints(reduction));
  if (w.points != points) {
    // Counted in other points than the reduction reads: in work points, as the crossings.
    const int scale = points / kWorkPoints;
    const PointRange r = NarrowedRange(w, 1, kWorkPoints - 1);
    return {r.first * scale, r.end * scale};
  }
  // Every point that holds a sample, the screen's first column too: a margin left out
  // would miss a peak the screen shows at the record's end, or its only sample.
  if (w.start >= w.points || w.stop <= 0) return {0, 0};
  return {std::max(w.start, 0), std::min(w.stop, points)};
}

PointRange CrossingRange(const MeasureWindow& w) {
  return w.narrowed ? NarrowedRange(w, 0, kWorkPoints - 2) : PointRange{0, kWorkPoints - 2};
}

PointRange SampledRange(const MeasureWindow& w) {
  // A whole window of a record shown finer than it was taken: all but the last column.
  // That column is the line toward the next sample beyond the screen, no sample of it:
  // levels read there would read a level the screen does not hold. At the record's own
  // time base, running or stopped, it is a sample.
  if (!w.narrowed) return {0, w.finer ? kWorkPoints - 1 : kWorkPoints};
  // A window that starts or ends beyond the record holds no sample.
  if (w.start >= w.points || w.stop <= 0) return {0, 0};
  // Every work point whose codes are all samples, and no other: a margin left out at
  // either end would weigh the levels by the part of the period it leaves out, the more
  // the coarser the base (two of the 60 points at 500 us/div of a record taken at 50).
  const int perPoint = PerWorkPoint(w.points);
  const int first = std::clamp(w.start <= 0 ? 0 : (w.start + perPoint - 1) / perPoint, 0, kWorkPoints);
  const int end = w.stop >= w.points ? kWorkPoints : std::clamp(WorkPoint(w.stop, w.points), 0, kWorkPoints);
  return {first, std::max(first, end)};
}

Pass::Pass(CMeasurement& engine, int activeChannels, int thirdTraceMode, int ch1Position, int ch2Position,
           int mathOffsetArg, int fftOffsetArg)
    : m(engine),
      s(GetSettingArchive()),
      view(GetScopeView()),
      table{&view.m_ResultCh1, &view.m_ResultCh2, &view.m_ResultMath},
      active(activeChannels),
      ch1Active(activeChannels == 1 || activeChannels == 3),
      ch2Active(activeChannels == 2 || activeChannels == 3),
      both(activeChannels == 3),
      stopped(s.m_bRunning == 0),
      peak(s.m_nAcquireType == kAcquirePeak),
      thirdMode(thirdTraceMode),
      mathSetting(s.m_nMathMode),
      fft(s.m_nMathMode == kMathFFT),
      mathFunction(s.m_nMathFunction),
      position{static_cast<int16_t>(ch1Position), static_cast<int16_t>(ch2Position), 0},
      mathOffset(static_cast<int16_t>(mathOffsetArg)),
      fftOffset(static_cast<int16_t>(fftOffsetArg)),
      timeBase(s.m_nTimeBaseIndex) {
  std::lock_guard lock(m.m_csWords);
  noSignal = m.m_strNoSignal;
  noEdges = m.m_strNoEdges;
  undefined = m.m_strUndefined;
}

int Pass::Span(int k) const { return view.m_nMeasureMax[k] - view.m_nMeasureMin[k]; }
int Pass::Period(int k) const { return view.m_nMeasurePeriod[k]; }

void Pass::TakeNumbers(const MeasureResult& r, int k) {
  // Without a sample there is no level and no period: a span of 0, never a negative one.
  const float own = ownPeriod[&r == &m.m_Zoom ? 1 : 0][k];
  const float period = own >= 0.0f ? own : r.m_fPeriod;
  view.m_nMeasurePeriod[k] = sampled[k] ? static_cast<int16_t>(period) : int16_t{0};
  view.m_nMeasureMax[k] = sampled[k] ? static_cast<int16_t>(r.m_fMax) : int16_t{0};
  view.m_nMeasureMin[k] = sampled[k] ? static_cast<int16_t>(r.m_fMin) : int16_t{0};
  rise[k] = static_cast<int>(r.m_fRise);
  fall[k] = static_cast<int>(r.m_fFall);
  if (k < 2) {
    // The auto-scale tracking reads the channels' edge times.
    view.m_nEdgeTimes[k] = static_cast<int16_t>(rise[k]);
    view.m_nEdgeTimes[k + 2] = static_cast<int16_t>(fall[k]);
  }
  TakeEdgesFound(&r == &m.m_Zoom, k);
}

void Pass::TakeEdgesFound(bool zoom, int k) {
  const int16_t* missing = zoom ? m.m_nEdgeMissingZoom : m.m_nEdgeMissingMain;
  edgeMissing[k][0] = missing[k] != 0;
  edgeMissing[k][1] = missing[3 + k] != 0;
}

void Pass::Set(int t, std::initializer_list<int> entries, const std::string& text) {
  for (int e : entries) table[t]->SetText(e, text);
}

void Pass::SetAll(int t, const std::string& text) { table[t]->Fill(31, text); }

void Pass::Copy(int to, int from, std::initializer_list<int> entries) {
  for (int e : entries) table[to]->CopyEntry(e, *table[from]);
}

ResultValue Pass::Value(int formatter, bool zoom, int index, const ResultFormatSettings& settings) const {
  const MeasureResult& r = zoom ? m.m_Zoom : m.m_Main;
  return CMeasurement::ValueOf(r, index, formatter == kC1 ? 0 : formatter == kC2 ? 1 : 2,
                               formatter == kC1 || formatter == kC2 ? 0 : mathFunction, settings);
}

void Pass::FormatAll(int t, bool zoom) {
  const ResultFormatSettings settings = CMeasurement::FormatSettingsNow();
  for (int k = 0; k <= 30; ++k) table[t]->SetValue(k, Value(t, zoom, k, settings));
}

void Pass::FormatInto(int t, bool zoom, std::initializer_list<int> entries) { FormatWith(t, zoom, t, entries); }

void Pass::ChooseModes(int points, int timeBaseIndex) {
  const int tb = timeBase;
  const bool shown1 = s.m_Channel1.m_bShow != 0, shown2 = s.m_Channel2.m_bShow != 0;
  if (points >= 12000) {
    const bool pairs = s.m_bSinc == 0 && ((shown1 && shown2 && tb < 5) || (shown1 != shown2 && tb < 4));
    reduction = !shown1 && !shown2 ? 2 : pairs ? 1 : 0;
  } else {
    reduction = points >= 1200 ? 1 : 2;
  }
  if (timeBaseIndex >= 0 && timeBaseIndex < 32) resolution = kResolution[timeBaseIndex];
}

void Pass::ScanExtremes(const uint16_t* trace, int k, KeptValues& kept, double timeOffset, PointRange range) {
  const int divisor = reduction == 0 ? 20 : reduction == 1 ? 2 : 1;
  const auto [first, end] = range;
  int maxCode = 0, minCode = 512;
  maxPoint[k] = 0;
  minPoint[k] = 600;
  // A block of the record with no code above the maximum so far and none below the
  // minimum so far (missing samples, code 0, aside) changes neither: such blocks are
  // passed over, the others walked point by point.
  for (int i = first; i < end;) {
    if (end - i >= kScanBlock && CodesBeyond(trace + i, maxCode, minCode) == 0) {
      i += kScanBlock;
      continue;
    }
    for (const int stop = std::min(i + kScanBlock, end); i < stop; ++i) {
      const int code = trace[i];
      // Both tests for every code: the first sample is the minimum so far as well.
      if (code > maxCode) {
        maxCode = code;
        maxPoint[k] = i / divisor;
      }
      if (code != 0 && code < minCode) {
        minCode = code;
        minPoint[k] = i / divisor;
      }
    }
  }
  // A delay of many screens puts the time outside the 16-bit word: it stops at the
  // word's end.
  const auto timeOf = [&](int point) {
    const double time = std::trunc(point - kTriggerPoint - timeOffset);
    return static_cast<int16_t>(std::clamp(time, double{INT16_MIN}, double{INT16_MAX}));
  };
  sampled[k] = maxCode != 0;
  kept.m_nTimeOfMax[k] = timeOf(maxPoint[k]);
  kept.m_nTimeOfMin[k] = timeOf(minPoint[k]);
  kept.m_nMaxCode[k] = static_cast<int16_t>(maxCode);
  kept.m_nMinCode[k] = static_cast<int16_t>(minCode);
}

void Pass::Bound(bool zoom, const uint16_t* trace, bool spectrum) {
  const MeasureWindow& w = window[zoom ? 1 : 0];
  (zoom ? m.m_ZoomWindow : m.m_MainWindow) = spectrum ? w : SamplesOf(trace, w, reduction);
}

void Pass::MeasureAtOwnSpacing(bool zoom, const uint16_t* trace, int k, int ch1Position, int ch2Position, int offset) {
  const OwnSamples& own = *GetHardware().m_Overlay.m_pOwnSamples[zoom ? 1 : 0];
  const bool recorded = k == 0 ? s.m_bCh1Running != 0 : k == 1 && s.m_bCh2Running != 0;
  float& period = ownPeriod[zoom ? 1 : 0][std::clamp(k, 0, 2)];
  const auto measure = [&](const FineTrace& fine) {
    return m.MeasureAtOwnSpacing(zoom, fine, k, ch1Position, ch2Position, offset);
  };
  if (stopped && recorded && own.converted.points > 0) {
    // A channel recorded and shown at another time base than its record was taken at: its
    // extremes and levels are its own samples' over the window, not those of the screen's
    // points read from them many samples apart or drawn between them; coarser, its times
    // too.
    const std::span<const uint16_t> codes(own.codes[k].data(), static_cast<size_t>(own.converted.points));
    int maxCode = 0, minCode = 512;
    for (const uint16_t code : codes) {
      maxCode = std::max<int>(maxCode, code);
      if (code != 0) minCode = std::min<int>(minCode, code);
    }
    KeptValues& kept = zoom ? m.m_KeptZoom : m.m_KeptMain;
    kept.m_nMaxCode[k] = static_cast<int16_t>(maxCode);
    kept.m_nMinCode[k] = static_cast<int16_t>(minCode);
    // Whether the pass's own window holds samples (the zoom pass's main window does not say).
    if (zoom == zoomPass) sampled[k] = maxCode != 0;
    const MeasureResult before = zoom ? m.m_Zoom : m.m_Main;
    const FineTrace fine = FineTraceOf(own, k, peak);
    period = measure(fine);
    if (TooCoarse(zoom, fine, peak ? 1 : own.converted.group))
      MeasureEachPoint(zoom, before, FineTraceOf(own, k, true), measure, period);
    return;
  }
  const MeasureWindow& w = zoom ? m.m_ZoomWindow : m.m_MainWindow;
  const double at = spacing[zoom ? 1 : 0];
  const MeasureResult before = zoom ? m.m_Zoom : m.m_Main;
  const FineTrace fine = FineTraceOf(trace, w, reduction, at, peak, k < 2);
  period = measure(fine);
  const int perWorkPoint = reduction == 0 ? 20 : reduction == 1 ? 2 : 1;
  const int group =
      peak ? 1 : fine.points > 0 ? static_cast<int>(std::lround(fine.workPoints * perWorkPoint)) : perWorkPoint;
  if (TooCoarse(zoom, fine, group)) {
    // A running record read as it fills: its points, then those of the record before it.
    const int filled = GetHardware().m_nFilledPoints;
    const int junction = !zoom && !stopped && filled > w.start && filled < w.stop ? filled - w.start : -1;
    MeasureEachPoint(zoom, before, FineTraceOf(trace, w, reduction, at, true, k < 2), measure, period, junction);
  }
}

bool Pass::TooCoarse(bool zoom, const FineTrace& fine, int group) const {
  // Each point its own sample already, or a finer view whose times are its screen's. The
  // zoom pane draws its record finer than the main window took it (its points are no
  // samples of their own), and takes a period too short for it from the main window.
  if (zoom || group <= 1 || fine.levelsOnly) return false;
  const MeasureResult& r = m.m_Main;
  // No swing the edge search would read.
  if (r.m_fMax - r.m_fMin < 20.0f) return false;
  // The measured points a work point of the screen holds.
  const float perWorkPoint = fine.points > 0 ? 1.0f / fine.workPoints : 1.0f;
  const float shortestWidth = std::min(r.m_fPosWidth, r.m_fNegWidth) * perWorkPoint;
  return r.m_fPeriod * perWorkPoint < kLeastPeriodPoints || shortestWidth < kLeastWidthPoints;
}

void Pass::MeasureEachPoint(bool zoom, const MeasureResult& before, const FineTrace& each,
                            const std::function<float(const FineTrace&)>& measure, float& period, int junction) {
  MeasureResult& r = zoom ? m.m_Zoom : m.m_Main;
  KeptValues& kept = zoom ? m.m_KeptZoom : m.m_KeptMain;
  if (!HoldsAPeriod(each, junction)) return;
  const MeasureResult grouped = r;
  const KeptValues keptGrouped = kept;
  r = before;
  const float found = measure(each);
  // A period of ten points or more: the points hold it. Fewer (noise crossing its middle
  // now and then, a period the screen cannot show) leave the grouped points' reading.
  if (found >= kLeastPeriodPoints) {
    period = found;
    return;
  }
  r = grouped;
  kept = keptGrouped;
}

void Pass::AbsentChannelRules() {
  // W4
  if (!both) {
    for (int t : {kC1, kC2}) Set(t, {7, 1, 27, 28, 29, 30}, noSignal);
  }
  // W5
  if (active == 4) {
    SetAll(kC1, noSignal);
    SetAll(kC2, noSignal);
  }
  if (s.GetAcquisitionMode() == kModeRoll) {
    if (!s.m_Channel1.m_bShow) SetAll(kC1, noSignal);
    if (!s.m_Channel2.m_bShow) SetAll(kC2, noSignal);
  }
}

void Pass::InactiveChannelRule() {
  if (active == 1) SetAll(kC2, noSignal);
  if (active == 2) SetAll(kC1, noSignal);
}

void Pass::NoSampleRule() {
  const bool activeTrace[3] = {ch1Active, ch2Active, thirdMode != 0};
  for (int k = 0; k < 3; ++k) {
    if (!activeTrace[k] || sampled[k]) continue;
    SetAll(k, noSignal);
    Set(k, {31, 32}, noSignal);
    if (k < 2) Set(1 - k, {1, 7}, noSignal);
  }
}

void Pass::FormatWith(int formatter, bool zoom, int t, std::initializer_list<int> entries) {
  const ResultFormatSettings settings = CMeasurement::FormatSettingsNow();
  for (int e : entries) table[t]->SetValue(e, Value(formatter, zoom, e, settings));
}

void Pass::DutyWordRule(int t) { Set(t, {2, 3}, noEdges); }

void Pass::ResolutionRule(int t, int k) {
  if (rise[k] < 2) table[t]->SetText(8, resolution);
  if (fall[k] < 2) table[t]->SetText(4, resolution);
  MissingEdgeRule(t, k);
}

void Pass::MissingEdgeRule(int t, int k) {
  // Rise (entry 8) and fall (entry 4).
  if (edgeMissing[k][0]) table[t]->SetText(8, resolution);
  if (edgeMissing[k][1]) table[t]->SetText(4, resolution);
}

void PairDelayPhase(const MeasureResult& r, int s, int o, float& delay, float& phase) {
  delay = r.m_fMiddleCrossing[o] - r.m_fMiddleCrossing[s];
  const float period = r.m_fPeriodPerTrace[s];
  phase = 0.0f;
  if (delay == 0.0f || period == 0.0f) return;
  phase = delay / period * 360.0f;
  if (phase > 180.0f) {
    phase -= 360.0f;
  } else if (phase <= -180.0f) {
    phase += 360.0f;
  }
}

}  // namespace measurement

void CMeasurement::KeepMathLevels(const WorkTrace& work, int offset) {
  const KeptValues& kept = m_KeptMain;
  const int zero = 256 - offset;
  long sum = 0;
  for (uint16_t code : work) sum += code - zero;
  const auto word = [](long value) {
    return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
  };
  CScopeView& view = GetScopeView();
  view.m_nMathLevelMean = word(sum / kWorkPoints);
  view.m_nMathLevelMin = word(kept.m_nMinCode[2] - zero);
  view.m_nMathLevelMax = word(kept.m_nMaxCode[2] - zero);
}

void CMeasurement::CalcMeasure(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                               int ch1Position, int ch2Position, int mathOffset, int fftOffset, int activeChannels,
                               int mathMode) {
  CalcMeasureTakenAt(GetSettingArchive().m_nTimeBaseIndex, points, ch1, ch2, math, ch1Position, ch2Position,
                     mathOffset, fftOffset, activeChannels, mathMode);
}

void CMeasurement::CalcMeasureTakenAt(int takenAt, int points, const uint16_t* ch1, const uint16_t* ch2,
                                      const uint16_t* math, int ch1Position, int ch2Position, int mathOffset,
                                      int fftOffset, int activeChannels, int mathMode) {
  if (ScalePreviewShown()) return;
  const int32_t followed = m_nLastMarkerSlot;
  CalcMeasureOnce(points, ch1, ch2, math, ch1Position, ch2Position, mathOffset, fftOffset, activeChannels, mathMode,
                  takenAt);
  // The markers are placed before the pass knows which readout they follow. When that
  // changed with this record (a readout that said "No Edges" measures now, as after a
  // time/div step), they are placed again on the same record at once, not a measurement
  // interval later beside readouts that already say the new values.
  if (m_nLastMarkerSlot != followed)
    CalcMeasureOnce(points, ch1, ch2, math, ch1Position, ch2Position, mathOffset, fftOffset, activeChannels,
                    mathMode, takenAt);
}

void CMeasurement::CalcMeasureOnce(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                                   int ch1Position, int ch2Position, int mathOffset, int fftOffset,
                                   int activeChannels, int mathMode, int timeBase) {
  CScopeView& view = GetScopeView();
  // One pass at a time, and no reader sees a table half written.
  std::lock_guard lock(view.m_csResults);
  ++m_nMeasurePasses;
  Pass p(*this, static_cast<int16_t>(activeChannels), static_cast<int16_t>(mathMode), ch1Position, ch2Position,
         mathOffset, fftOffset);
  CSettingArchive& s = p.s;
  p.timeBase = timeBase;
  const int tb = timeBase;
  p.ChooseModes(points, tb);
  p.spacing[0] = RecordSpacing(s, tb);
  m_MainWindow = p.window[0] = MainWindowOf(s, points);

  if (s.GetAcquisitionMode() == kModeXY && s.m_nXYMode == kFormatXY) {
    for (int t : {kC1, kC2, kM}) p.SetAll(t, p.undefined);
    return;
  }

  MeasureResult& r = m_Main;
  const size_t needed = ModePoints(p.reduction);
  WorkTrace work1, work2;
  SetScaleFactors(s.m_Channel1.m_nVoltIndex, s.m_Channel2.m_nVoltIndex, tb);
  ReduceToWorkTraces(p.reduction, std::span(ch1, needed), std::span(ch2, needed), work1, work2);
  const double delay = s.GetDelay();

  // Channel 1.
  p.Bound(false, ch1);
  p.ScanExtremes(ch1, 0, m_KeptMain, delay, m_MainWindow);
  PreparePowerTraces(work1, work2, p.position[0], p.position[1]);
  CalcLevelStatistics(work1, work1, 0, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(false, ch1, 0, p.position[0], p.position[1], p.mathOffset);
  p.PlaceTraceMarkers(r, 0);
  p.TakeNumbers(r, 0);
  ScaleResults(1, r.m_fVoltsPerCodeCh1, p.active);
  if (p.ch1Active) {
    p.FormatAll(kC1, false);
    // W1
    const bool noEdges = p.NoEdges(0, 20);
    if (noEdges) {
      p.Set(kC1, {7, 1, 27, 28, 29, 30, 5, 6}, p.noEdges);
      p.DutyWordRule(kC1);
    }
    if (p.Span(0) < 20) p.Set(kC1, {11, 12}, p.noEdges);
    p.ResolutionRule(kC1, 0);
    if (p.sampled[0]) p.KeepTimeCursors(noEdges, p.Span(0));
  }

  // Channel 2.
  p.Bound(false, ch2);
  p.ScanExtremes(ch2, 1, m_KeptMain, delay, m_MainWindow);
  CalcLevelStatistics(work2, work2, 1, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(false, ch2, 1, p.position[0], p.position[1], p.mathOffset);
  p.PlaceTraceMarkers(r, 1);
  p.TakeNumbers(r, 1);
  PairDelayPhase(r, 1, 0, r.m_fDelay, r.m_fPhase);
  ScaleResults(2, r.m_fVoltsPerCodeCh2, p.active);
  CalcPower(r.m_fVoltsPerCodeCh1, r.m_fVoltsPerCodeCh2);
  if (p.ch2Active) p.FormatAll(kC2, false);

  // W2
  if (r.m_fPeriodPerTrace[1] == 0.0f) p.Set(kC2, {7}, p.noEdges);
  if (p.ch2Active) {
    if (p.both) {
      PairDelayPhase(r, 0, 1, r.m_fDelay, r.m_fPhase);
      r.m_fDelay *= r.m_fTimePerPoint;
      p.FormatInto(kC1, false, {1, 7});
      if (r.m_fPeriodPerTrace[0] == 0.0f) p.Set(kC1, {7}, p.noEdges);
    }
    // W3
    p.Copy(kC1, kC2, {27, 28, 29, 30});
    const bool noEdges = p.NoEdges(1, 20);
    if (noEdges) {
      p.Set(kC1, {7, 1}, p.noEdges);
      p.Set(kC2, {7, 1, 5, 6}, p.noEdges);
      p.DutyWordRule(kC2);
      p.ResetPairMarkers();
    }
    if (p.Span(1) < 20) p.Set(kC2, {11, 12}, p.noEdges);
    if (p.NoEdges(0, 10) || p.NoEdges(1, 10) || noEdges) {
      p.Set(kC1, {27, 28, 29, 30}, p.noEdges);
      p.Set(kC2, {27, 28, 29, 30}, p.noEdges);
    }
    p.ResolutionRule(kC2, 1);
    if (p.sampled[1]) p.KeepTimeCursors(noEdges, p.Span(1));
  }

  p.AbsentChannelRules();

  if (p.thirdMode != 0) {
    SetMathScaleFactor(p.mathSetting, tb);
    ReduceToWorkTrace(p.reduction, std::span(math, needed), work1);
    p.Bound(false, math, p.fft);
    p.ScanExtremes(math, 2, m_KeptMain, 0.0, m_MainWindow);
    const int offset = p.thirdMode == kMathOn ? p.mathOffset : p.fftOffset;
    CalcLevelStatistics(work1, work1, 2, offset, offset, offset);
    if (!p.fft) p.MeasureAtOwnSpacing(false, math, 2, offset, offset, offset);
    KeepMathLevels(work1, offset);
    p.PlaceTraceMarkers(r, 2);
    p.TakeNumbers(r, 2);
    if (p.fft) {
      r.m_fTMax += 300.0f;
      r.m_fTMin += 300.0f;
    }
    ScaleMathResults(r.m_fUnitsPerCodeMath);
    ThirdTraceTexts(p, false);
    PairTexts(p);
  }

  // W10
  if (p.ch1Active && p.NoEdges(0, 20)) {
    for (int t : {kC1, kC2}) p.Set(t, {1, 7}, p.noEdges);
    if (!p.fft) {
      p.Set(kC1, {31, 32}, p.noEdges);
      p.Set(kM, {1, 7}, p.noEdges);
    }
  }
  // W11
  if (p.ch2Active) {
    if (p.NoEdges(1, 20)) {
      for (int t : {kC2, kC1}) p.Set(t, {1, 7}, p.noEdges);
      if (!p.fft) {
        p.Set(kC2, {31, 32}, p.noEdges);
        p.Set(kM, {31, 32}, p.noEdges);
      }
    }
    if (p.both && !p.fft && p.NoEdges(2, 20)) {
      p.Set(kC1, {31, 32}, p.noEdges);
      p.Set(kC2, {31, 32}, p.noEdges);
      p.Set(kM, {1, 7, 31, 32}, p.noEdges);
    }
  }
  MathOffRule(p);

  // W13
  p.InactiveChannelRule();
  if (p.both) {
    p.Copy(kC1, kC2, {27, 28, 29, 30});
    const bool noEdges = p.NoEdges(1, 10);
    if (noEdges) {
      p.Set(kC1, {7, 1}, p.noEdges);
      p.Set(kC2, {7, 1, 5, 6}, p.noEdges);
    }
    if (p.NoEdges(0, 10) || noEdges) {
      for (int t : {kC1, kC2, kM}) p.Set(t, {27, 28, 29, 30}, p.noEdges);
    }
    if (noEdges) {
      p.ResetPairMarkers();
    } else {
      p.PlacePairMarkers(r);
    }
    if (p.sampled[0] && p.sampled[1]) p.KeepTimeCursors(noEdges, p.Span(1));
  }

  p.NoSampleRule();
  p.FollowReadouts(2757, "CMeasurement::CalcMeasure");
}

// W6 to W8: the third trace's texts from the main (zoom false) or zoom record.
void CMeasurement::ThirdTraceTexts(Pass& p, bool zoom) {
  if (p.mathSetting == kMathOn) {
    const int fn = p.mathFunction;
    bool measured = true;
    if (fn >= 1080 && fn <= 1085) {
      measured = p.both;
    } else if (fn == 1174 || fn == 1182) {
      measured = p.ch1Active;
    } else if (fn == 1175 || fn == 1183) {
      measured = p.ch2Active;
    } else {
      return;  // an unknown function keeps the texts
    }
    if (!measured) {
      p.SetAll(kM, p.noSignal);
      return;
    }
    p.FormatAll(kM, zoom);
    p.ResolutionRule(kM, 2);
  } else if (p.mathSetting == kMathFFT) {
    const bool otherSource = (p.active == 1 && p.s.m_nFFTSource != kFFTSourceCh1) ||
                             (p.active == 2 && p.s.m_nFFTSource != kFFTSourceCh2);
    if (otherSource) {
      p.SetAll(kM, p.noSignal);
    } else {
      p.FormatAll(kM, zoom);
    }
    // A spectrum keeps only its extremes, levels and power entries.
    for (int e = 0; e <= 30; ++e) {
      if (e == 9 || e == 10 || e == 14 || e == 18 || e == 19 || e == 21 || e >= 27) continue;
      p.table[kM]->SetText(e, p.undefined);
    }
  } else {
    p.SetAll(kM, p.noSignal);
  }
}

// The four pairs with the third trace and W9.
void CMeasurement::PairTexts(Pass& p) {
  MeasureResult& r = m_Main;
  // One pair from trace s to trace o into entries (delay, phase) of table t.
  auto pair = [&](int s, int o, int t, int delayEntry, bool pairFields) {
    float& delay = pairFields ? r.m_fPairDelay : r.m_fDelay;
    float& phase = pairFields ? r.m_fPairPhase : r.m_fPhase;
    PairDelayPhase(r, s, o, delay, phase);
    delay *= r.m_fTimePerPoint;
    const int phaseEntry = delayEntry == 1 ? 7 : 32;
    p.FormatInto(t, false, {delayEntry, phaseEntry});
    if (p.fft) {
      p.Set(t, {delayEntry, phaseEntry}, p.undefined);
    } else if (r.m_fPeriodPerTrace[s] == 0.0f) {
      p.Set(t, {delayEntry, phaseEntry}, p.noEdges);
    }
  };
  if (p.ch1Active) {
    pair(2, 0, kM, 1, false);
    pair(0, 2, kC1, 31, true);
  }
  if (p.ch2Active) {
    pair(2, 1, kM, 31, true);
    pair(1, 2, kC2, 31, true);
  }
  PairShownRule(p);
}

// W9 step 2: pairs with a channel that is not shown.
void CMeasurement::PairShownRule(Pass& p) {
  if (p.both) return;
  if (!p.s.m_Channel1.m_bShow) {
    p.Set(kM, {7, 1}, p.noSignal);
    p.Set(kC1, {31, 32}, p.noSignal);
  }
  if (!p.s.m_Channel2.m_bShow) {
    p.Set(kM, {31, 32}, p.noSignal);
    p.Set(kC2, {31, 32}, p.noSignal);
  }
}

// W12: math off.
void CMeasurement::MathOffRule(Pass& p) {
  if (p.mathSetting != kMathOff) return;
  p.SetAll(kM, p.noSignal);
  for (int t : {kC1, kC2, kM}) p.Set(t, {31, 32}, p.noSignal);
}
