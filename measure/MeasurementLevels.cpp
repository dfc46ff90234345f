#include "measure/Measurement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "measure/MeasurementInternal.h"
#include "platform/Debug.h"

using namespace measurement;

namespace {

constexpr int kScreenTop = 448;
constexpr int kScreenBottom = 64;
// The fewest of the screen's work points (columns) a period is read in.
constexpr float kLeastShownPeriod = 2.0f;

// Every level beyond the window's bounds (`zoom`: the zoom window's) reads the screen's
// bound on its side, with the side kept for the clip sign, however it was found: a DC
// below the screen reads "<" and the bottom the same whether its codes are the samples'
// (a running record) or codes a step outside the screen (a stopped one), and its Max no
// level below its Min. A span that rests on a moved level is taken again from the bounds,
// and so is the RMS of a mean beyond them (its samples lie beyond them too).
void BoundToScreen(MeasureResult& r, int z, bool zoom) {
  struct Level {
    float MeasureResult::*value;
    int32_t MeasureResult::*side;
  };
  static constexpr Level kLevels[] = {
      {&MeasureResult::m_fMax, &MeasureResult::m_bMaxClipped},
      {&MeasureResult::m_fMin, &MeasureResult::m_bMinClipped},
      {&MeasureResult::m_fTop, &MeasureResult::m_bTopClipped},
      {&MeasureResult::m_fBase, &MeasureResult::m_bBaseClipped},
      {&MeasureResult::m_fAverage, &MeasureResult::m_bAverageClipped},
      {&MeasureResult::m_fCycleMean, &MeasureResult::m_bCycleMeanClipped},
  };
  const float high = static_cast<float>((zoom ? 640 : kScreenTop) - z);
  const float low = static_cast<float>((zoom ? -128 : kScreenBottom) - z);
  const float average = r.m_fAverage;
  bool moved[std::size(kLevels)] = {};
  for (size_t i = 0; i < std::size(kLevels); ++i) {
    const Level& level = kLevels[i];
    float& value = r.*level.value;
    if (value > high) {
      value = static_cast<float>(kScreenTop - z);
      r.*level.side = 1;
      moved[i] = true;
    } else if (value < low) {
      value = static_cast<float>(kScreenBottom - z);
      r.*level.side = -1;
      moved[i] = true;
    }
  }
  if (moved[0] || moved[1]) r.m_fPeakToPeak = r.m_fMax - r.m_fMin;
  if (moved[2] || moved[3]) r.m_fAmplitude = r.m_fTop - r.m_fBase;
  if (!moved[4]) return;
  r.m_fRmsDc = std::fabs(r.m_fAverage);
  // The deviation's levels stand where they stood from the mean.
  r.m_fDevLowLevel += r.m_fAverage - average;
  r.m_fDevHighLevel += r.m_fAverage - average;
}

// The start of the edge that ends at `end` (0: none found), from the search's `start` (0:
// none found) over points from `from` on: after the last point at the edge's starting
// level (`atStart`) before its end. The search steps two points: it misses a start whose
// points alternate (a period of two columns, a pulse a column wide), and takes one whose
// points came back to that level before the end, the start of an earlier edge that never
// got there (a rise from a runt's foot to the next pulse's top, hundreds of columns on).
// An edge held whole keeps the search's start; one whose start the points do not hold
// (under way at the window's first point) has none.
template <typename AtStart>
int EdgeStart(std::span<const uint16_t> v, int start, int end, int from, AtStart atStart) {
  if (end == 0) return start;
  // (Two points after the search's start the edge is under way: a point there at the
  // starting level is its first.)
  for (int k = end - 1; k >= (start == 0 ? from : start + 2); --k)
    if (atStart(v[k])) return k + 1;
  return start;
}

int ZeroCode(int k, int ch1Position, int ch2Position, int mathOffset) {
  const int position = k == 0 ? ch1Position : k == 1 ? ch2Position : mathOffset;
  return 256 - static_cast<int16_t>(position);
}

}  // namespace

// ===== Work traces =====

namespace {

// Whether every point of `points` holds a sample the screen shows as it is (`shown`;
// otherwise any sample): a plain record's work points are then the plain means of their
// points. One subtraction and one maximum a point, which the compiler vectorizes.
bool AllPlain(std::span<const uint16_t> points, bool shown) {
  const uint16_t least = shown ? kScreenBottom : 1;
  const uint16_t span = shown ? kScreenTop - kScreenBottom : UINT16_MAX - 1;
  uint16_t farthest = 0;  // an empty point (0) or one below `least` wraps far above `span`
  for (const uint16_t code : points) farthest = std::max(farthest, static_cast<uint16_t>(code - least));
  return farthest <= span;
}

// The work points as the means of `Group` points each, every point a sample as it is.
template <int Group>
void PlainMeans(std::span<const uint16_t> trace, WorkTrace& work) {
  for (int i = 0; i < kWorkPoints; ++i) {
    uint16_t sum = 0;  // 20 codes of at most 512 stay within 16 bits
    for (int j = 0; j < Group; ++j) sum = static_cast<uint16_t>(sum + trace[Group * i + j]);
    work[i] = static_cast<uint16_t>(sum / Group);
  }
}

// Reduces a trace to its work trace; `shown`: each code as the screen shows it (ShownCode).
void Reduce(int mode, std::span<const uint16_t> trace, WorkTrace& work, bool shown) {
  const size_t needed = mode == 0 ? 12000 : mode == 1 ? 1200 : kWorkPoints;
  if (trace.size() < needed) {
    LOG_EXCEPTION("CMeasurement::ReduceToWorkTrace");
    work.fill(0);
    return;
  }
  // A record without an empty point or a sample beyond the screen (nearly every one):
  // plain means, without a test a point.
  if (AllPlain(trace.first(needed), shown)) {
    if (mode == 0) return PlainMeans<20>(trace, work);
    if (mode == 1) return PlainMeans<2>(trace, work);
    return PlainMeans<1>(trace, work);
  }
  const auto code = [&trace, shown](int i) { return shown ? ShownCode(trace[i]) : trace[i]; };
  // A work point is the mean of its points that hold samples (code 0 holds none: a pair
  // with one read half the level's code); without one it holds none either.
  const int group = mode == 0 ? 20 : mode == 1 ? 2 : 1;
  for (int i = 0; i < kWorkPoints; ++i) {
    int sum = 0, held = 0;  // 20 codes of at most 512
    for (int j = group * i; j < group * (i + 1); ++j) {
      if (trace[j] == 0) continue;
      sum += code(j);
      ++held;
    }
    work[i] = static_cast<uint16_t>(held == 0 ? 0 : sum / held);
  }
}

}  // namespace

void CMeasurement::ReduceToWorkTrace(int mode, std::span<const uint16_t> trace, WorkTrace& work) {
  Reduce(mode, trace, work, false);
}

void CMeasurement::ReduceToWorkTraces(int mode, std::span<const uint16_t> ch1, std::span<const uint16_t> ch2,
                                      WorkTrace& ch1Work, WorkTrace& ch2Work) {
  // A channel's levels are those of its samples as the screen shows them, running and
  // stopped alike (a stopped record holds them so).
  Reduce(mode, ch1, ch1Work, true);
  Reduce(mode, ch2, ch2Work, true);
  if (mode != 1) return;
  // The first and last pair straddle the record's ends: take their neighbours instead.
  for (WorkTrace* work : {&ch1Work, &ch2Work}) {
    (*work)[0] = (*work)[1];
    (*work)[kWorkPoints - 1] = (*work)[kWorkPoints - 2];
  }
}

// ===== Level statistics =====

void CMeasurement::CalcLevelStatistics(const WorkTrace& trace, const WorkTrace& histogramTrace, int k,
                                       int ch1Position, int ch2Position, int mathOffset) {
  LevelStatistics(false, trace, histogramTrace, k, ZeroCode(k, ch1Position, ch2Position, mathOffset));
}

void CMeasurement::CalcZoomLevelStatistics(const WorkTrace& trace, const WorkTrace& histogramTrace, int k,
                                           int ch1Position, int ch2Position, int mathOffset) {
  LevelStatistics(true, trace, histogramTrace, k, ZeroCode(k, ch1Position, ch2Position, mathOffset));
}

// The zoom window differs from the main window in its clipping bounds, its Top and Base
// ambiguity rule, its overshoot timing, crossings that look two points ahead, and that
// it keeps the extreme markers and leaves out the Top and Base fallbacks.
void CMeasurement::LevelStatistics(bool zoom, const WorkTrace& v, const WorkTrace& histogramTrace, int k, int z) {
  const MeasureWindow& window = zoom ? m_ZoomWindow : m_MainWindow;
  LevelStatisticsOf({Record(zoom), Kept(zoom), EdgeMissing(zoom)}, zoom, v, histogramTrace, k, z,
                    SampledRange(window), CrossingRange(window));
}

float CMeasurement::MeasureAtOwnSpacing(bool zoom, const FineTrace& fine, int k, int ch1Position, int ch2Position,
                                       int mathOffset) {
  if (fine.points < 1) return -1.0f;
  // The statistics run on a scratch record: the extremes' times and the edges stay those
  // of the screen's points.
  MeasureResult scratch = Record(zoom);
  KeptValues kept = Kept(zoom);
  int16_t edgeMissing[6] = {};
  const std::span<const uint16_t> codes(fine.trace.data(), static_cast<size_t>(fine.points));
  LevelStatisticsOf({scratch, kept, edgeMissing}, zoom, codes, codes, k,
                    ZeroCode(k, ch1Position, ch2Position, mathOffset), {0, fine.points}, {0, fine.points - 2});
  MeasureResult& r = Record(zoom);
  // The levels the histogram gives (Top, Base and what rests on them) as well as the sums:
  // a window of a few samples holds no whole work point of the screen, and a finer one
  // draws lines between them.
  static constexpr float MeasureResult::*kLevels[] = {
      &MeasureResult::m_fAverage,     &MeasureResult::m_fRmsDc,        &MeasureResult::m_fRmsAc,
      &MeasureResult::m_fStdDeviation, &MeasureResult::m_fDevLowLevel, &MeasureResult::m_fDevHighLevel,
      &MeasureResult::m_fCrest,       &MeasureResult::m_fTop,          &MeasureResult::m_fBase,
      &MeasureResult::m_fAmplitude,   &MeasureResult::m_fOvershoot,    &MeasureResult::m_fPreshoot,
      &MeasureResult::m_fPreshootCopy, &MeasureResult::m_fCycleMean,   &MeasureResult::m_fMax,
      &MeasureResult::m_fMin,         &MeasureResult::m_fPeakToPeak,
  };
  for (float MeasureResult::*field : kLevels) r.*field = scratch.*field;
  r.m_bMaxClipped = scratch.m_bMaxClipped;
  r.m_bMinClipped = scratch.m_bMinClipped;
  r.m_bTopClipped = scratch.m_bTopClipped;
  r.m_bBaseClipped = scratch.m_bBaseClipped;
  r.m_bAverageClipped = scratch.m_bAverageClipped;
  r.m_bCycleMeanClipped = scratch.m_bCycleMeanClipped;
  Kept(zoom) = kept;
  if (fine.levelsOnly) return -1.0f;
  r.m_fPeriod = scratch.m_fPeriod * fine.workPoints;
  r.m_fPosWidth = scratch.m_fPosWidth * fine.workPoints;
  r.m_fNegWidth = scratch.m_fNegWidth * fine.workPoints;
  r.m_fFrequency = r.m_fPeriod != 0.0f ? 1.0f / r.m_fPeriod : 0.0f;
  r.m_fPeriodPerTrace[std::clamp(k, 0, 2)] = r.m_fPeriod;
  // The duties: a work point of the screen would mix two samples (a square's edge point
  // halfway between its levels).
  r.m_fPosDuty = scratch.m_fPosDuty;
  r.m_fNegDuty = scratch.m_fNegDuty;
  // The markers stand on the crossings these times were read from: a fine point's marker
  // (its index less 300) as the screen's work point that holds it.
  const auto onScreen = [&fine](float marker) {
    return fine.firstWorkPoint + (marker + kTriggerPoint) * fine.workPoints - kTriggerPoint;
  };
  for (int end = 0; end < 2; ++end) {
    r.m_fPeriodMarker[end] = onScreen(scratch.m_fPeriodMarker[end]);
    r.m_fPosWidthMarker[end] = onScreen(scratch.m_fPosWidthMarker[end]);
    r.m_fNegWidthMarker[end] = onScreen(scratch.m_fNegWidthMarker[end]);
  }
  r.m_fPeriodMarkerLevel = scratch.m_fPeriodMarkerLevel;
  // The power measurements read the period's crossings as points of the work traces: the
  // pair this trace's period wrote (the other channel's stays as it was).
  static constexpr float MeasureResult::*kPeriodPair[] = {
      &MeasureResult::m_fPeriodStartCh1, &MeasureResult::m_fPeriodEndCh1, &MeasureResult::m_fPeriodStartCh2,
      &MeasureResult::m_fPeriodEndCh2};
  for (float MeasureResult::*field : kPeriodPair) {
    if (scratch.*field != r.*field) r.*field = std::round(fine.firstWorkPoint + scratch.*field * fine.workPoints);
  }
  // A view many times coarser than the record draws a period its samples hold well in
  // less than two of the screen's columns: the screen shows no period there, and the
  // word rules read none.
  return r.m_fPeriod < kLeastShownPeriod ? 0.0f : scratch.m_fPeriod;
}

void CMeasurement::LevelStatisticsOf(const StatisticsOutputs& out, bool zoom, std::span<const uint16_t> v,
                                     std::span<const uint16_t> histogramTrace, int k, int z, PointRange sampled,
                                     PointRange crossings) {
  MeasureResult& r = out.record;
  KeptValues& kept = out.kept;
  int16_t* edgeMissing = out.edgeMissing;
  k = std::clamp(k, 0, 2);
  ClearRecord(r);

  // Every sum, histogram, level and edge is taken over the points that hold samples
  // (from `from` to `to`, `to` excluded): a stopped record shown at a coarser time base
  // or a zoom window moved partly off its record leaves the rest of the screen empty, and
  // its empty points are no level of the signal.
  // Within them, a point without a sample (code 0: the point a record read as it fills
  // leaves between its parts) is no level either: the sums and their count skip it as Min
  // does.
  const int from = sampled.first, to = sampled.end;
  const auto holds = [&histogramTrace](int i) { return histogramTrace[i] != 0; };
  int held = 0;
  for (int i = from; i < to; ++i) held += holds(i) ? 1 : 0;
  const float sampledPoints = static_cast<float>(std::max(held, 1));

  // One walk over the samples for their sum and square sum, the histogram and the
  // extremes' points.
  uint16_t bins[kWorkPoints] = {};
  auto bin = [&bins](int code) -> int { return code >= 0 && code < kWorkPoints ? bins[code] : 0; };
  float averageSum = 0.0f;
  float rmsDcSum = 0.0f;
  const int size = static_cast<int>(v.size());
  const int firstPoint = std::min(from, size - 1);  // a point even of an empty run
  int maxCode = histogramTrace[firstPoint];
  int maxPoint = firstPoint;
  int minCode = 0;
  // The whole window's first point gives the minimum's value only, its point staying at
  // 512; a narrowed window's first point is a sample (point 0 too, where its samples
  // start at the screen's left), and the extremes' points never name a point without one.
  int minPoint = from == 0 && to == size && size == kWorkPoints ? 512 : firstPoint;
  // The point of the lowest sample, the first point too: the level the short-period
  // fallback takes for Base (T-Min's start, 512, names no point of the run, and its
  // code, a level of the other half of a single edge, read Base = Top).
  int lowPoint = firstPoint;
  for (int i = from; i < to; ++i) {
    const int64_t d = holds(i) ? v[i] - z : 0;
    averageSum += static_cast<float>(d);
    rmsDcSum += static_cast<float>(d * d);
    const int code = histogramTrace[i];
    if (code < kWorkPoints) ++bins[code];
    const bool minCandidate = code >= 1 && code <= 510;  // 0 is no sample
    if (minCandidate && (histogramTrace[lowPoint] == 0 || code < histogramTrace[lowPoint])) lowPoint = i;
    if (i == from) {
      if (minCandidate) minCode = code;
    } else if (code > maxCode) {
      maxCode = code;
      maxPoint = i;
    } else if (code < minCode && minCandidate) {
      minCode = code;
      minPoint = i;
    }
  }
  r.m_fTMax = static_cast<float>(maxPoint);
  r.m_fTMin = static_cast<float>(minPoint);

  // Max and Min of the whole record, limited to the screen.
  int maxLevel = kept.m_nMaxCode[k];
  int minLevel = kept.m_nMinCode[k];
  const int maxBound = zoom ? 640 : kScreenTop;
  const int minBound = zoom ? -128 : kScreenBottom;
  if (maxLevel > maxBound) {
    maxLevel = kScreenTop;
    r.m_bMaxClipped = 1;
  }
  if (minLevel < minBound) {
    minLevel = kScreenBottom;
    r.m_bMinClipped = -1;
  }

  // Base: the most frequent code below the middle; Top: the most frequent from it up.
  int top = 0, base = 0, topCount = 0, baseCount = 0;
  // The Base search runs up to the exact half of Min + Max (an odd sum includes the code
  // below the half); the Top search starts at its integer half.
  const double half = (minLevel + maxLevel) / 2.0;
  const int middle = (minLevel + maxLevel) / 2;
  if (half > kScreenBottom) {
    for (int c = kScreenBottom; c < half; ++c) {
      if (bin(c) > baseCount) {
        base = c;
        baseCount = bin(c);
      }
    }
  }
  if (middle < kScreenTop) {
    for (int c = middle; c < kScreenTop; ++c) {
      if (bin(c) > topCount) {
        top = c;
        topCount = bin(c);
      }
    }
  }
  if (zoom) {
    // A second code as frequent as the Top makes both levels ambiguous.
    for (int c = 0; c < 256; ++c) {
      if (bin(c + 256) == topCount && top != c + 256) top = maxLevel;
      if (bin(c) == topCount && base != c) base = minLevel;
    }
    if (topCount < 10) top = maxLevel;
    if (baseCount < 10) base = minLevel;
  }
  // Top and Base beyond the window's bounds (the zoom window's, as for Max and Min: a zoom
  // level just below the screen read Base "<-4.000 V" above its Min -4.021 V) read the
  // screen's bound.
  const int topBound = zoom ? maxBound : kScreenTop, baseBound = zoom ? minBound : kScreenBottom;
  if (top >= topBound) {
    top = kScreenTop;
    r.m_bTopClipped = 1;
  }
  if (base <= baseBound) {
    base = kScreenBottom;
    r.m_bBaseClipped = -1;
  }
  // No sample on the screen in the upper half (a level beyond the screen): Top is the
  // highest level there is, never below Base (it read 0, and the Amplitude a negative span).
  if (topCount == 0) {
    top = std::max(maxLevel, base);
    if (top >= topBound) {
      top = kScreenTop;
      r.m_bTopClipped = 1;
    }
  }

  // Amplitude and peak-to-peak; levels relative to the zero code.
  const int amplitude = top - base;
  r.m_fAmplitude = static_cast<float>(amplitude);
  r.m_fPeakToPeak = static_cast<float>(maxLevel - minLevel);
  r.m_fTop = static_cast<float>(top - z);
  r.m_fBase = static_cast<float>(base - z);
  r.m_fMax = static_cast<float>(maxLevel - z);
  r.m_fMin = static_cast<float>(minLevel - z);
  r.m_fAverage = averageSum / sampledPoints;
  // A mean over samples some of which lie beyond the screen on one side (read at its
  // bound) is a bound on that side: the samples lie further out. Beyond both, no side.
  r.m_bAverageClipped = r.m_bCycleMeanClipped = r.m_bMaxClipped + r.m_bMinClipped;

  // One walk for the deviations from the mean: their square sum, and the square sums of
  // their whole codes below and above the mean (the standard deviation's shares).
  float rmsAcSum = 0.0f;
  int64_t below = 0, above = 0;
  {
    const float mean = r.m_fAverage + static_cast<float>(z);
    int64_t squares = 0;
    for (int i = from; i < to; ++i) {
      if (!holds(i)) continue;
      const float deviation = static_cast<float>(v[i] - z) - r.m_fAverage;
      rmsAcSum += deviation * deviation;
      const int64_t d = static_cast<int64_t>(std::fabs(static_cast<float>(v[i]) - mean));
      // All squares, and those below the mean masked by the side: a noisy trace crosses
      // its mean at random, which a branch on the side would mispredict.
      squares += d * d;
      below += d * d & -static_cast<int64_t>(v[i] <= mean);
    }
    above = squares - below;
  }

  // Overshoot and preshoot against Top and Base (zoom: the histogram's; main: the levels as
  // read, after the fallbacks and the screen's bounds) over an amplitude.
  auto overshoot = [&r](float amplitude) {
    if (amplitude < 13.0f) {
      r.m_fOvershoot = r.m_fPreshootCopy = r.m_fPreshoot = 0.0f;
      return;
    }
    r.m_fOvershoot = (r.m_fMax - r.m_fTop) * 100.0f / amplitude;
    r.m_fPreshoot = r.m_fPreshootCopy = (r.m_fBase - r.m_fMin) * 100.0f / amplitude;
  };
  if (zoom) overshoot(static_cast<float>(amplitude));

  // Levels.
  r.m_fL90 = static_cast<float>(0.9 * amplitude + r.m_fBase + z);
  r.m_fL50 = static_cast<float>((r.m_fMin + r.m_fMax) / 2.0 + z);
  r.m_fL10 = static_cast<float>(0.1 * amplitude + r.m_fBase + z);
  const float l90 = r.m_fL90;
  const float mid = r.m_fL50;
  const float l10 = r.m_fL10;

  // Fall edge from L90 to L10.
  {
    int start = 0, end = 0;
    for (int i = from; i < to - 2; i += 2) {
      if (v[i] >= l90 && v[i + 2] < l90) {
        start = i + 1;
        break;
      }
    }
    for (int j = std::max(start, from + 2); j < to; ++j) {
      if (v[j - 2] >= l10 && v[j] < l10) {
        end = j - 1;
        break;
      }
    }
    start = EdgeStart(v, start, end, from, [l90](int code) { return code >= l90; });
    r.m_fFall = static_cast<float>(end - start);
    r.m_fFallMarker[0] = static_cast<float>(start - kTriggerPoint);
    r.m_fFallMarker[1] = static_cast<float>(end - kTriggerPoint);
    edgeMissing[3 + k] = end == 0 || start == 0 ? 1 : 0;
  }
  // Rise edge from L10 to L90, its end looked for in steps of 2.
  {
    int start = 0, end = 0;
    for (int i = from; i < to - 2; i += 2) {
      if (v[i] <= l10 && v[i + 2] >= l10) {
        start = i + 1;
        break;
      }
    }
    int j = start;
    while (j < from + 2) j += 2;
    for (; j < to; j += 2) {
      if (v[j - 2] <= l90 && v[j] >= l90) {
        end = j - 1;
        break;
      }
    }
    start = EdgeStart(v, start, end, from, [l10](int code) { return code <= l10; });
    r.m_fRise = static_cast<float>(end - start);
    r.m_fRiseMarker[0] = static_cast<float>(start - kTriggerPoint);
    r.m_fRiseMarker[1] = static_cast<float>(end - kTriggerPoint);
    edgeMissing[k] = end == 0 || start == 0 ? 1 : 0;
  }

  // The period's crossing pair of a channel, read by the power measurements.
  auto setPeriodPair = [&r](bool channel1, int start, int end) {
    (channel1 ? r.m_fPeriodStartCh1 : r.m_fPeriodStartCh2) = static_cast<float>(start);
    (channel1 ? r.m_fPeriodEndCh1 : r.m_fPeriodEndCh2) = static_cast<float>(end);
  };
  // Zoom crossings compare with the point two ahead; the point between the two then tells
  // on which side of it the middle is passed, so that the widths and the period count the
  // points above and at or below the middle as the main window's do, whatever the pane's
  // points hold. (Taken a point after the step, a crossing made W- two points too long
  // where a point lay on the middle, a period one point too long where the point between
  // was high, and W+ + W- missed the period in a fifth of the traces.)
  const int ahead = zoom ? 2 : 1;
  const int stride = zoom ? 2 : 1;
  // The first point above the middle after a step from i that rises across it, and the
  // first at or below it after one that falls.
  const auto firstHigh = [&](int i) { return ahead == 2 && v[i + 1] > mid ? i + 1 : i + ahead; };
  const auto firstLow = [&](int i) { return ahead == 2 && v[i + 1] <= mid ? i + 1 : i + ahead; };

  // First rising crossing U, the positive width and the period from it.
  int up = 0;
  bool haveUp = false;
  for (int i = from; i <= to - 2; ++i) {
    if (v[i] <= mid && v[i + 1] > mid) {
      up = i;
      haveUp = true;
      break;
    }
  }
  if (haveUp) {
    int j = up;
    while (j <= to - 2 && !(v[j] > mid && v[j + 1] <= mid)) ++j;
    if (j <= to - 2) {
      r.m_fPosWidth = static_cast<float>(j - up);
      r.m_fPosWidthMarker[0] = static_cast<float>(up - kTriggerPoint);
      r.m_fPosWidthMarker[1] = static_cast<float>(j - kTriggerPoint);
      r.m_fPosWidthEndLevel = static_cast<float>(v[j + 1] - z);
      const int last = zoom ? to - 3 : to - 2;
      for (int e = j; e <= last; e += stride) {
        if (v[e] <= mid && v[e + ahead] > mid) {
          const int lastLow = firstHigh(e) - 1;
          r.m_fPeriod = static_cast<float>(lastLow - up);
          r.m_fPeriodMarker[0] = static_cast<float>(up - 299);
          r.m_fPeriodMarker[1] = static_cast<float>(lastLow - 299);
          r.m_fPeriodMarkerLevel = static_cast<float>(v[lastLow] - z);
          if (k < 2) setPeriodPair(k == 0, up, lastLow);
          break;
        }
      }
    }
  }

  // One cycle from U: the first rising crossing at least 15 points on.
  float cycleSum = 0.0f;
  r.m_fCycleLength = 0.0f;
  for (int x = std::max(up + 15, from + 1); x < to - 2; ++x) {
    if (v[x] < mid && v[x + 1] >= mid && v[x - 1] < mid && v[x + 2] >= mid) {
      r.m_fCycleLength = static_cast<float>(x - up + 1);
      r.m_fCycleMarker[0] = static_cast<float>(up - 299);
      r.m_fCycleMarker[1] = static_cast<float>(x - 299);
      for (int i = up; i < x; ++i) cycleSum += static_cast<float>(v[i] - z);
      break;
    }
  }

  // First falling crossing D, the negative width, and the period from falling
  // crossings when the rising ones gave none.
  int down = 0;
  bool haveDown = false;
  for (int i = from; i <= to - 1 - ahead; i += stride) {
    if (v[i] > mid && v[i + ahead] <= mid) {
      down = firstLow(i);
      haveDown = true;
      break;
    }
  }
  if (haveDown) {
    // The negative width ends where the points rise above the middle, as the positive one
    // starts: a point on the middle level counts low on either edge (ended at a point on
    // it, the rising edge's point on the middle counted in neither width, and a sine the
    // trigger locks there read +Duty and -Duty 48.050 % each).
    int x = down;
    for (; x <= to - 2; x += stride) {
      if (v[x - 1] <= mid && v[x + ahead - 1] > mid) {
        const int end = firstHigh(x - 1);
        r.m_fNegWidth = static_cast<float>(end - down);
        r.m_fNegWidthMarker[0] = static_cast<float>(down - kTriggerPoint);
        r.m_fNegWidthMarker[1] = static_cast<float>(end - kTriggerPoint);
        r.m_fNegWidthEndLevel = static_cast<float>(v[end] - z);
        break;
      }
    }
    if (r.m_fPeriod == 0.0f) {
      // Up to the last crossing the samples hold, as the first one was looked for.
      for (; x <= to - 1 - ahead; x += stride) {
        if (v[x] > mid && v[x + ahead] <= mid) {
          // D is the first point at or below the middle after its crossing: the period ends
          // at the same place of the next crossing and spans the samples from one crossing
          // to the next, not one fewer.
          const int next = firstLow(x);
          r.m_fPeriod = static_cast<float>(next - down);
          r.m_fPeriodMarker[0] = static_cast<float>(down - 299);
          r.m_fPeriodMarker[1] = static_cast<float>(next - 299);
          r.m_fPeriodMarkerLevel = static_cast<float>(v[next - 1] - z);
          setPeriodPair(k == 0, down, next);
          break;
        }
      }
    }
  }

  // Period markers on the crossings nearest the trigger point.
  if (r.m_fPeriod > 0.0f && r.m_fPeriod < 390.0f) {
    const double p = r.m_fPeriod;
    // The first falling (rising) crossing s in [from, to) and the next after it from point
    // 297 on. Both ends or neither: a start whose next crossing lies beyond the samples
    // (the record's end) would pair with an end of the other kind, half a period away.
    auto markNear = [&](int searchFirst, int searchEnd, bool rising) {
      auto crosses = [&](int i) {
        if (i < from || i + 1 >= to) return false;
        return rising ? (v[i] <= mid && v[i + 1] > mid) : (v[i] > mid && v[i + 1] <= mid);
      };
      for (int s = searchFirst; s < searchEnd; ++s) {
        if (!crosses(s)) continue;
        for (int e = std::max(297, s + 1); e < 0.75 * p + 303; ++e) {
          if (crosses(e)) {
            r.m_fPeriodMarker[0] = static_cast<float>(s - 299);
            r.m_fPeriodMarker[1] = static_cast<float>(e - 299);
            r.m_fPeriodMarkerLevel = static_cast<float>(v[s + 1] - z);
            return true;
          }
        }
        return false;
      }
      return false;
    };
    if (!markNear(297 - static_cast<int>(0.75 * p), 303 - static_cast<int>(0.25 * p), false)) {
      markNear(297 - static_cast<int>(0.5 * p), 303, true);
    }
  }

  // One cycle from D when U gave none.
  if (r.m_fCycleLength == 0.0f) {
    for (int x = std::max(down + 15, from + 1); x < to - 2; x += 2) {
      if (v[x] > mid && v[x + 1] < mid && v[x - 1] > mid && v[x + 2] < mid) {
        r.m_fCycleLength = static_cast<float>(x - down + 1);
        r.m_fCycleMarker[0] = static_cast<float>(down - 299);
        r.m_fCycleMarker[1] = static_cast<float>(x - 299);
        for (int i = down; i < x; ++i) cycleSum += static_cast<float>(v[i] - z);
        break;
      }
    }
  }

  // Standard deviation, split into the shares below and above the mean.
  {
    const int64_t total = above + below;
    r.m_fStdDeviation = std::sqrt(static_cast<float>(total) / sampledPoints);
    if (total == 0) {
      // A trace without spread has both deviation levels at its mean.
      r.m_fDevLowLevel = r.m_fDevHighLevel = r.m_fAverage;
    } else {
      r.m_fDevLowLevel = r.m_fAverage - r.m_fStdDeviation * static_cast<float>(above) / static_cast<float>(total);
      r.m_fDevHighLevel = r.m_fAverage + r.m_fStdDeviation * static_cast<float>(below) / static_cast<float>(total);
    }
  }

  // Cycle mean, RMS values and crest factor.
  r.m_fCycleMean = r.m_fCycleLength != 0.0f ? cycleSum / r.m_fCycleLength : 0.0f;
  r.m_fRmsAc = std::sqrt(std::fabs(std::trunc(rmsAcSum / sampledPoints)));
  r.m_fRmsDc = std::sqrt(rmsDcSum / sampledPoints);
  if (r.m_fRmsDc == 0.0f) {
    r.m_fCrest = r.m_fMax * 1000000.0f;
  } else {
    // The extremes as they are read: beyond the screen, its bound (BoundToScreen), as the
    // levels the RMS sums.
    const float high = static_cast<float>((zoom ? 640 : kScreenTop) - z);
    const float low = static_cast<float>((zoom ? -128 : kScreenBottom) - z);
    const auto shown = [&](float level) {
      return level > high ? static_cast<float>(kScreenTop - z) : level < low ? static_cast<float>(kScreenBottom - z) : level;
    };
    const float max = shown(r.m_fMax), min = shown(r.m_fMin);
    const float peak = std::fabs(max) > std::fabs(min) ? max : min;
    r.m_fCrest = std::fabs(peak / r.m_fRmsDc);
  }
  (k == 0 ? kept.m_fAcRmsCh1 : kept.m_fAcRmsCh2) = r.m_fRmsAc;

  // Frequency and duties.
  if (r.m_fPeriod != 0.0f) {
    r.m_fFrequency = 1.0f / r.m_fPeriod;
    r.m_fPosDuty = r.m_fPosWidth * 100.0f / r.m_fPeriod + 0.05f;
    r.m_fNegDuty = r.m_fNegWidth * 100.0f / r.m_fPeriod + 0.05f;
  }

  // Extreme markers around T-Max and T-Min.
  r.m_fExtremeMarker[0] = r.m_fTMax - r.m_fPosWidth / 2.0f;
  r.m_fExtremeMarker[1] = r.m_fTMax;
  r.m_fExtremeMarker[2] = r.m_fTMin;
  r.m_fExtremeMarker[3] = r.m_fTMin + r.m_fNegWidth / 2.0f;

  // Crossing lists, over the part of the window that holds samples.
  {
    const auto [first, end] = crossings;
    int upCount = 0, downCount = 0;
    for (int i = first; i < end; i += 2) {
      if (v[i] <= mid && v[i + 2] > mid) {
        if (upCount < kMaxCrossings) r.m_nUpCrossing[upCount] = static_cast<uint16_t>(i + 2);
        ++upCount;
      }
      if (v[i] >= mid && v[i + 2] < mid) {
        if (downCount < kMaxCrossings) r.m_nDownCrossing[downCount] = static_cast<uint16_t>(i + 2);
        ++downCount;
      }
    }
    r.m_nUpCount = static_cast<int16_t>(upCount);
    r.m_nDownCount = static_cast<int16_t>(downCount);
  }
  const int upCount = r.m_nUpCount;
  const int downCount = r.m_nDownCount;
  // Entry n of a list; beyond the last stored entry, the last stored one.
  auto upAt = [&r, upCount](int n) -> int {
    return r.m_nUpCrossing[std::clamp(n, 0, std::min(upCount, kMaxCrossings) - 1)];
  };
  auto downAt = [&r, downCount](int n) -> int {
    return r.m_nDownCrossing[std::clamp(n, 0, std::min(downCount, kMaxCrossings) - 1)];
  };

  // Per trace: the middle rising crossing (the trigger point when there is none).
  const int middleCrossing = upCount > 0 ? upAt(upCount / 2) : kTriggerPoint;
  r.m_fMiddleCrossing[k] = static_cast<float>(middleCrossing - kTriggerPoint);
  r.m_fMiddleCrossingLevel[k] = middleCrossing < size ? static_cast<float>(v[middleCrossing] - z) : 0.0f;
  r.m_fPeriodPerTrace[k] = r.m_fPeriod;

  // Markers from the middle of the crossing lists.
  if (upCount >= 2) {
    const int h = upCount / 2;
    if (upCount % 2 == 0) {
      r.m_fPeriodMarker[0] = static_cast<float>(upAt(h - 1) - kTriggerPoint);
      r.m_fPeriodMarker[1] = static_cast<float>(upAt(h) - kTriggerPoint);
      r.m_fPeriodMarkerLevel = static_cast<float>(v[upAt(h) - 1] - z);
    }
    if (upCount > 4) r.m_fNegWidthMarker[1] = static_cast<float>(upAt(h) - kTriggerPoint);
    if (!zoom) {
      const float start = r.m_fPosWidthMarker[0];
      r.m_fExtremeMarker[0] = start + r.m_fPosWidth / 2.0f;
      r.m_fExtremeMarker[1] = start;
      r.m_fExtremeMarker[2] = start;
      r.m_fExtremeMarker[3] = start - r.m_fNegWidth / 2.0f;
    }
  }
  if (downCount >= 2) {
    const int h = downCount / 2;
    if (downCount % 2 == 0) {
      if (upCount >= 2) {
        const int hu = upCount / 2;
        r.m_fPeriodMarker[0] = static_cast<float>(upAt(hu - 1) - kTriggerPoint);
        r.m_fPeriodMarker[1] = static_cast<float>(upAt(hu) - kTriggerPoint);
        r.m_fPeriodMarkerLevel = static_cast<float>(v[upAt(hu) - 1] - z);
      }
    } else {
      // Both ends on falling crossings: a start alone, with the end left on a rising
      // crossing, would span half a period or one and a half.
      r.m_fPeriodMarker[0] = static_cast<float>(downAt(h - 1) - kTriggerPoint);
      r.m_fPeriodMarker[1] = static_cast<float>(downAt(h) - kTriggerPoint);
      r.m_fPeriodMarkerLevel = static_cast<float>(v[downAt(h) - 1] - z);
    }
    if (downCount >= 5) {
      const int n = static_cast<int>(r.m_fNegWidthMarker[1]);
      for (int j = 3; j >= -1; --j) {
        if (h - j < 0) continue;
        if (downAt(h - j) - kTriggerPoint < n && downAt(h - j + 1) - kTriggerPoint > n) {
          r.m_fNegWidthMarker[0] = static_cast<float>(downAt(h - j) - kTriggerPoint);
        }
      }
    }
  }

  // Top and Base fallbacks for short periods and unclear edges, then overshoot.
  if (!zoom) {
    // A level taken in place of Top or Base brings its side of the screen (a code of the
    // trace none: the bounds below give it one where it lies beyond them).
    const auto topOf = [&r](float level, int32_t side) {
      r.m_fTop = level;
      r.m_bTopClipped = side;
    };
    const auto baseOf = [&r](float level, int32_t side) {
      r.m_fBase = level;
      r.m_bBaseClipped = side;
    };
    if (r.m_fPeriod < 26.0f) {
      if (topCount < 10) {
        topOf(r.m_fMax, r.m_bMaxClipped);
        baseOf(r.m_fMin, r.m_bMinClipped);
      } else {
        topOf(static_cast<float>(v[maxPoint] - z), 0);
        baseOf(static_cast<float>(v[lowPoint] - z), 0);
      }
    } else {
      if (topCount < 10) topOf(r.m_fMax, r.m_bMaxClipped);
      if (baseCount < 10) baseOf(r.m_fMin, r.m_bMinClipped);
    }
    if (std::fabs(r.m_fRiseMarker[0] - r.m_fFallMarker[0]) < 4.0f) {
      topOf(r.m_fMax, r.m_bMaxClipped);
      baseOf(r.m_fMin, r.m_bMinClipped);
    }
  }

  // Cycle markers over the whole list of the more frequent crossing.
  if (upCount >= 2 || downCount >= 2) {
    if (upCount <= downCount) {
      r.m_fCycleMarker[0] = static_cast<float>(downAt(0) - kTriggerPoint);
      r.m_fCycleMarker[1] = static_cast<float>(downAt(downCount) - kTriggerPoint);
    } else {
      r.m_fCycleMarker[0] = static_cast<float>(upAt(0) - kTriggerPoint);
      r.m_fCycleMarker[1] = static_cast<float>(upAt(upCount) - kTriggerPoint);
    }
  }
  BoundToScreen(r, z, zoom);
  // A Base below the screen taken from a sample there (the short-period fallback) reads
  // the screen's bottom, as Min does: the shares rest on the levels read (a noisy level
  // below the screen read Preshoot -2.500 % beside Base and Min both "<-4.000 V").
  if (!zoom) overshoot(r.m_fAmplitude);
}
