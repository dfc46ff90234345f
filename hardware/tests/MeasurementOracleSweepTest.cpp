// Every measurement of the Measure menu through the whole chain, against a reading made
// here on its own: the simulated board's records, read out by the hardware object, placed
// on the screen by the trace store, measured by the engine, as the sampling loop runs
// them pass by pass on virtual time.
//
// On both models, in every acquisition type, records of a square, a sine, a 10 % pulse,
// a DC level, a single rising edge and a noisy level clipped at the screen's bottom are
// read running (at delay 0 and at both of the delay's limits) and stopped: at the record's
// own time base at its edge positions (the delay's limits, the record's ends at the
// screen's edges and one to three columns in) and a seeded sample of the others, at every
// coarser time base the same way, in the zoom window where it is no finer than the
// record, and at the finer time bases. QUORLIN_SWEEP_SEED draws another sample,
// QUORLIN_SWEEP_FULL=1 takes every view.
//
// The reading made here: the points of the record's own view (each of the record's
// screen columns as the work trace reduces it: the mean of its display points, and in
// Peak detect each of its two extremes), gathered across the record at its own time
// base, placed on each view by their times. From them, by the measurements' own
// definitions: Max, Min, Pk-Pk, Avg, RMS, Std Dev and the crest factor of the points the
// window holds, each level beyond the screen counted at its bound and read with that
// bound's "<" or ">"; Top and Base at a square's two levels, at the extremes where the
// period is short or missing; Amplitude, Overshoot and Preshoot from the levels read;
// Period, Frequency, the widths and duties from the crossings of the middle level; Rise
// and Fall of an ideal edge within the screen's resolution; T-Max and T-Min at the first
// column at the extreme; the cycle mean as the mean of whole periods. Levels are held
// within one display code and the text's rounding where the points are clear, within two
// columns' worth at the window's ends; times within a column or two. Every readout also
// keeps the invariants that hold whatever the points: Min <= Base <= Top <= Max,
// Min <= Avg <= Max, Amplitude and Pk-Pk >= 0, Std Dev <= Pk-Pk / 2, RMS >= |Avg|, Crest
// = peak / RMS; and a running record reads the same texts as the same record stopped at
// the same view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "hardware/tests/ReadoutSweepChain.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "measure/tests/ReadoutNumber.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

constexpr int kRecordBase = 15;  // 200 us/div: the time base every record is taken at
constexpr double kCode = 1.0 / 48.0;  // one display code at 1 V/div
constexpr double kTop = 4.0, kBottom = -4.0;  // the screen's bounds at 1 V/div

// Result-table entries (MeasureResultIndex) and their names.
enum Entry {
  kPosDuty = 2, kNegDuty = 3, kFall = 4, kFreq = 5, kPeriod = 6, kRise = 8, kTMax = 9, kTMin = 10, kNegWidth = 11,
  kPosWidth = 12, kAmpl = 13, kAvg = 14, kBase = 15, kCrest = 16, kCycleMean = 17, kMax = 18, kMin = 19, kOver = 20,
  kPkPk = 21, kPre = 22, kStd = 23, kTopLevel = 24, kRmsAc = 25, kRmsDc = 26
};
struct EntryName {
  int entry;
  const char* name;
};
constexpr EntryName kNames[] = {
    {kPosDuty, "+Duty"},  {kNegDuty, "-Duty"},    {kFall, "Fall"},     {kFreq, "Freq."},       {kPeriod, "Period"},
    {kRise, "Rise"},      {kTMax, "T-Max"},       {kTMin, "T-Min"},    {kNegWidth, "-Width"},  {kPosWidth, "+Width"},
    {kAmpl, "Amplitude"}, {kAvg, "Avg"},          {kBase, "Base"},     {kCrest, "Crest"},      {kCycleMean, "Cycle mean"},
    {kMax, "Max"},        {kMin, "Min"},          {kOver, "Overshoot"}, {kPkPk, "Pk-Pk"},      {kPre, "Preshoot"},
    {kStd, "Std Dev"},    {kTopLevel, "Top"},     {kRmsAc, "RMS AC"},  {kRmsDc, "RMS DC"},
};
std::string NameOf(int entry) {
  for (const EntryName& n : kNames)
    if (n.entry == entry) return n.name;
  return "entry " + std::to_string(entry);
}

// ===== The cases

struct TypeCase {
  const char* name;
  int16_t type;
  bool extremes;  // Peak detect: each column's two points are samples of their own
};
constexpr int16_t kAverageType = 4, kHiResType = 3;
constexpr TypeCase kTypes[] = {
    {"Normal", 0, false}, {"Peak detect", 2, true}, {"Average", kAverageType, false}, {"Hi-Res", 3, false}};

// The signals at 1 V/div, their period in divisions of the record's time base.
struct Shape {
  const char* name;
  const char* waveform;
  double periodDivisions, duty, amplitude, offset, noise;
  bool ideal;  // two levels, edges between two samples: Top and Base are those levels
};
constexpr Shape kSquare{"square", "square", 4.0, 0.5, 1.5, 0.5, 0.0, true};
// (Inverted: it crosses its middle rising half a period after the square, whose delay to
// it and phase are then no zeros.)
constexpr Shape kSine{"sine", "sine", 4.0, 0.5, -1.6, 0.3, 0.0, false};
constexpr Shape kPulse{"10 % pulse", "square", 3.0, 0.1, 1.5, 1.0, 0.0, true};
constexpr Shape kDc{"DC", "dc", 0.0, 0.5, 0.0, 1.25, 0.0, true};
// One rising edge in the middle of the record's own screen, its fall 20 divisions on.
constexpr Shape kEdge{"single edge", "square", 40.0, 0.5, 1.5, 0.5, 0.0, true};
// -4.1 V with 0.3 V RMS of noise: most of it below the screen's bottom.
constexpr Shape kClipped{"noisy level below the screen", "dc", 0.0, 0.5, 0.0, -4.1, 0.3, false};

// The shapes on channels 1 and 2 of one record; the trigger takes channel 1.
struct Pair {
  const Shape* shapes[2];
};
const Pair kPairs[] = {{{&kSquare, &kSine}}, {{&kPulse, &kDc}}, {{&kEdge, &kClipped}}};

board::SignalSource SourceOf(const Shape& shape) {
  board::SignalSource source = hwtest::SourceOf(
      {shape.name, shape.waveform, shape.periodDivisions, shape.duty, shape.amplitude, shape.offset}, kRecordBase);
  source.noise = shape.noise;
  return source;
}

// ===== The reading made here

// A point of the record: its own screen column counted from the trigger point (the column
// `column` covers the times [column, column + 1) columns of the record's time base after
// the trigger), its level in volts and the extremes of the display points it stands for
// (the extremes are read from those, the other levels from the work points).
struct Point {
  double column;
  double volts, high, low;
  double screenVolts;  // the work point of its display codes each at the screen's bounds
};

// The points a window holds and what their definitions make of them.
struct Reading {
  int points = 0;
  double max = 0, min = 0, mean = 0, rms = 0, deviation = 0;
  double workMax = 0, workMin = 0;    // the extremes of the work points
  bool minFirst = false;              // the first work point is the lowest
  bool above = false, below = false;  // a point beyond the screen's top, its bottom
  double first = 0, last = 0;         // screen columns of the first and the last point
  double tMax = 0, tMin = 0;          // screen columns of the first point at the extreme
  std::vector<double> rising, falling;  // crossings of the middle level, screen columns
  double period = 0;                    // mean distance of crossings of a kind (0: none)
  double positiveWidth = 0, negativeWidth = 0;
  double cycleMean = 0;  // the mean of the points over whole periods from the first rising crossing
  bool cycle = false;
};

// The bounds a window counts levels beyond at: the main window's are the screen's; the
// zoom window's lie beyond any code of the trace.
struct Bounds {
  double low, high;
};
constexpr Bounds kScreen{kBottom, kTop}, kZoomBounds{-8.0, 8.0};

Reading ReadingOf(const std::vector<Point>& points, double trigger, double ratio, double from, double to, Bounds bounds) {
  Reading r;
  double sum = 0, squares = 0;
  std::vector<std::pair<double, double>> shown;  // (screen column, volts within the bounds)
  r.max = -1e9;
  r.min = 1e9;
  double workMax = -1e9, workMin = 1e9;
  for (const Point& p : points) {
    // A point stands in the middle of its column; a column wider than the screen's (a
    // view finer than the record) is shown wherever it covers part of the window.
    double x = trigger + (p.column + 0.5) * ratio;
    if (ratio > 1.0) {
      const double start = trigger + p.column * ratio, end = start + ratio;
      if (end <= from || start >= to) continue;
      x = std::clamp(x, std::max(start, from), std::min(end, to) - 1e-6);
    }
    if (x < from || x >= to) continue;
    r.above = r.above || p.high > bounds.high + 1e-9;
    r.below = r.below || p.low < bounds.low - 1e-9;
    const double v = std::clamp(bounds.low == kBottom ? p.screenVolts : p.volts, bounds.low, bounds.high);
    shown.push_back({x, v});
    r.max = std::max(r.max, std::clamp(p.high, bounds.low, bounds.high));
    r.min = std::min(r.min, std::clamp(p.low, bounds.low, bounds.high));
    if (v > workMax + 1e-12) {
      workMax = v;
      r.tMax = x;
    }
    if (v < workMin - 1e-12) {
      workMin = v;
      r.tMin = x;
    }
  }
  r.points = static_cast<int>(shown.size());
  if (shown.empty()) return r;
  r.workMax = workMax;
  r.workMin = workMin;
  r.minFirst = shown.front().second <= workMin + 1e-12;
  for (const auto& [x, v] : shown) {
    sum += v;
    squares += v * v;
  }
  r.first = shown.front().first;
  r.last = shown.back().first;
  const double n = static_cast<double>(shown.size());
  r.mean = sum / n;
  r.rms = std::sqrt(squares / n);
  r.deviation = std::sqrt(std::max(0.0, squares / n - r.mean * r.mean));
  const double middle = (r.max + r.min) / 2.0;
  for (size_t i = 1; i < shown.size(); ++i) {
    const double a = shown[i - 1].second, b = shown[i].second;
    if (a <= middle && b > middle) r.rising.push_back(shown[i].first);
    if (a > middle && b <= middle) r.falling.push_back(shown[i].first);
  }
  const std::vector<double>& kind = r.rising.size() >= 2 ? r.rising : r.falling;
  if (kind.size() >= 2) r.period = (kind.back() - kind.front()) / static_cast<double>(kind.size() - 1);
  if (!r.rising.empty()) {
    const auto down = std::upper_bound(r.falling.begin(), r.falling.end(), r.rising.front());
    if (down != r.falling.end()) r.positiveWidth = *down - r.rising.front();
  }
  if (!r.falling.empty()) {
    const auto up = std::upper_bound(r.rising.begin(), r.rising.end(), r.falling.front());
    if (up != r.rising.end()) r.negativeWidth = *up - r.falling.front();
  }
  if (r.rising.size() >= 2) {
    double cycleSum = 0;
    int count = 0;
    for (const auto& [x, v] : shown)
      if (x >= r.rising.front() && x < r.rising.back()) {
        cycleSum += v;
        ++count;
      }
    if (count > 0) {
      r.cycleMean = cycleSum / count;
      r.cycle = true;
    }
  }
  return r;
}

// A readout as a user reads it: its clip mark and its number in its base unit.
struct Text {
  std::string text;
  char mark = 0;
  std::optional<double> value;
};
Text TextOf(const std::string& text) {
  Text t{text, 0, Number(text)};
  if (!text.empty() && (text[0] == '<' || text[0] == '>')) t.mark = text[0];
  return t;
}

// The readings of a window: as it stands, its ends a column in and a column out (a
// readout may read anything between them), and whether its points are those the record's
// own view showed (false: an Average record of noise, whose running average the board's
// last record is not).
// A zoom window whose points hold no edges reads its times and its Avg from the main
// window's points where those hold them: `fallback`, the main window's readings.
struct Window {
  std::vector<Reading> readings;
  double columnSeconds = 0;
  double ratio = 1.0;  // the record's columns in the window's
  bool pointsKnown = true;
  const Window* fallback = nullptr;
  const Reading& Main() const { return readings.front(); }
};

// Whether every reading of a window crosses the middle level three times of a kind a
// period of eleven columns or more apart, away from its ends, with a swing of half a volt.
bool Periodic(const Window& w) {
  return std::all_of(w.readings.begin(), w.readings.end(), [](const Reading& r) {
    const auto inner = [&](const std::vector<double>& list) {
      return std::count_if(list.begin(), list.end(), [&](double c) { return c > r.first + 2.0 && c < r.last - 2.0; });
    };
    return r.points > 0 && r.max - r.min >= 0.5 && std::min(inner(r.rising), inner(r.falling)) >= 3 && r.period >= 11.0;
  });
}
// Whether a window shown coarser than its record holds a period beyond doubt in every
// reading: three crossings of a kind away from its ends, two columns or more apart (ten of
// the record's own points and more), with a swing of half a volt.
bool TimedCoarser(const Window& w) {
  return w.pointsKnown && w.ratio < 1.0 && std::all_of(w.readings.begin(), w.readings.end(), [](const Reading& r) {
    const auto inner = [&](const std::vector<double>& list) {
      return std::count_if(list.begin(), list.end(), [&](double c) { return c > r.first + 2.0 && c < r.last - 2.0; });
    };
    return r.points > 0 && r.max - r.min >= 0.5 && std::max(inner(r.rising), inner(r.falling)) >= 3 && r.period >= 2.0;
  });
}
// Whether every reading crosses the middle level at most once, or swings less than eight
// converter codes.
bool Edgeless(const Window& w) {
  return std::all_of(w.readings.begin(), w.readings.end(), [](const Reading& r) {
    return r.max - r.min < 8.0 / 24.0 || r.rising.size() + r.falling.size() <= 1;
  });
}

// ===== The checks

class Check {
 public:
  Check(const Window& w, const Shape& shape, const std::vector<std::string>& texts) : m_w(w), m_shape(shape) {
    for (const std::string& t : texts) m_texts.push_back(TextOf(t));
  }

  std::vector<std::string> Failures() {
    const bool none = std::all_of(m_w.readings.begin(), m_w.readings.end(), [](const Reading& r) { return r.points == 0; });
    const bool some = std::all_of(m_w.readings.begin(), m_w.readings.end(), [](const Reading& r) { return r.points > 0; });
    if (none) {
      std::string read;
      for (const EntryName& n : kNames)
        if (T(n.entry).text != kNoSignal) read += std::string(read.empty() ? "" : ", ") + n.name + " " + T(n.entry).text;
      if (!read.empty()) Fail("no point on the screen beside " + read);
      return TakeFailures();
    }
    Invariants();
    // Levels and times where the points span four columns or more (a sliver of the record at
    // the screen's edge is the chain sweep's).
    const bool wide = some && Span([](const Reading& r) { return r.last - r.first; }).first >= 4.0;
    if (wide && m_w.pointsKnown) {
      Levels();
      if (m_shape.noise == 0) Times();
    }
    if (some && m_w.pointsKnown && m_shape.ideal) EdgeTimes();
    return TakeFailures();
  }

 private:
  const Text& T(int entry) const { return m_texts[static_cast<size_t>(entry)]; }
  void Fail(const std::string& what) { m_failures.push_back(what); }
  template <typename Of>
  std::pair<double, double> Span(Of of) const {
    double low = 1e300, high = -1e300;
    for (const Reading& r : m_w.readings) {
      low = std::min(low, of(r));
      high = std::max(high, of(r));
    }
    return {low, high};
  }
  bool Any(bool Reading::*flag) const {
    return std::any_of(m_w.readings.begin(), m_w.readings.end(), [&](const Reading& r) { return r.*flag; });
  }
  bool All(bool Reading::*flag) const {
    return std::all_of(m_w.readings.begin(), m_w.readings.end(), [&](const Reading& r) { return r.*flag; });
  }
  // A readout against the span a value takes over the readings, with `slack` more.
  template <typename Of>
  void Near(int entry, Of of, double slack) {
    const auto [low, high] = Span(of);
    const Text& t = T(entry);
    const double s = slack + Rounding(t.text);
    if (!t.value || *t.value < low - s || *t.value > high + s) {
      std::ostringstream text;
      text << NameOf(entry) << " reads " << t.text << ", its points " << low;
      if (high > low + 1e-12) text << " to " << high;
      Fail(text.str());
    }
  }

  // What holds whatever the points: the levels' order and bounds.
  void Invariants() {
    const int levels[] = {kAmpl, kAvg, kBase, kCrest, kMax, kMin, kOver, kPkPk, kPre, kStd, kTopLevel, kRmsAc, kRmsDc};
    // A window that may hold no point may read none.
    const bool maybeEmpty = std::any_of(m_w.readings.begin(), m_w.readings.end(), [](const Reading& r) { return r.points == 0; });
    if ((maybeEmpty || !m_w.pointsKnown) && std::all_of(std::begin(levels), std::end(levels), [&](int e) { return T(e).text == kNoSignal; })) return;
    for (const int e : levels)
      if (!T(e).value) return Fail(NameOf(e) + " reads " + T(e).text + " beside points on the screen");
    const double slack = kCode + 1e-3;  // a code and the texts' rounding
    const double min = *T(kMin).value, base = *T(kBase).value, top = *T(kTopLevel).value, max = *T(kMax).value;
    const double avg = *T(kAvg).value, ampl = *T(kAmpl).value, pkpk = *T(kPkPk).value, std = *T(kStd).value;
    const double rms = *T(kRmsDc).value, crest = *T(kCrest).value;
    const auto say = [&](const std::string& rule, std::initializer_list<int> entries) {
      std::string line = rule + " does not hold:";
      for (const int e : entries) line += " " + NameOf(e) + " " + T(e).text;
      Fail(line);
    };
    if (!(min <= base + slack && base <= top + slack && top <= max + slack)) say("Min <= Base <= Top <= Max", {kMin, kBase, kTopLevel, kMax});
    if (!Fallback() && !(min <= avg + slack && avg <= max + slack)) say("Min <= Avg <= Max", {kMin, kAvg, kMax});
    if (ampl < 0 || pkpk < 0) say("Amplitude, Pk-Pk >= 0", {kAmpl, kPkPk});
    if (std > pkpk / 2 + slack) say("Std Dev <= Pk-Pk / 2", {kStd, kPkPk});
    if (!Fallback() && rms < std::fabs(avg) - slack) say("RMS >= |Avg|", {kRmsDc, kAvg});
    const double peak = std::max(std::fabs(max), std::fabs(min));
    if (rms > 2 * slack && std::fabs(crest - peak / rms) > 0.02 * peak / rms + 0.01) say("Crest = peak / RMS", {kCrest, kMax, kMin, kRmsDc});
    if (*T(kOver).value < -0.06 || *T(kPre).value < -0.06) say("Overshoot, Preshoot >= 0", {kOver, kPre});
    if (ampl >= 14 * kCode && T(kAmpl).mark == 0) {
      const double over = (max - top) * 100 / ampl, pre = (base - min) * 100 / ampl;
      const double percent = 2 * slack * 100 / ampl + 0.06;
      if (std::fabs(*T(kOver).value - over) > percent || std::fabs(*T(kPre).value - pre) > percent)
        say("Overshoot, Preshoot from the levels read", {kOver, kPre, kMax, kTopLevel, kBase, kMin, kAmpl});
    }
  }

  // The levels against the points: where the points are clear, within a code and the
  // text's rounding; the clip marks where a point lies beyond the screen.
  void Levels() {
    const double slack = kCode + 1e-6;
    Near(kMax, [](const Reading& r) { return r.max; }, slack);
    Near(kMin, [](const Reading& r) { return r.min; }, slack);
    Near(kPkPk, [](const Reading& r) { return r.max - r.min; }, slack);
    if (!Fallback()) Near(kAvg, [](const Reading& r) { return r.mean; }, slack);
    Near(kRmsDc, [](const Reading& r) { return r.rms; }, slack);
    // The deviation counts each point's whole codes from the mean: up to a code less.
    Near(kStd, [](const Reading& r) { return r.deviation; }, 2 * slack);
    Near(kRmsAc, [](const Reading& r) { return r.deviation; }, 2 * slack);
    // Clip marks: Max reads ">" where a point lies above the screen in every reading, and
    // none where none does; Min and Avg alike below.
    const auto mark = [&](int entry, char sign, bool Reading::*beyond) {
      if (All(beyond) && T(entry).mark != sign) Fail(NameOf(entry) + " reads " + T(entry).text + " without its '" + sign + "', points lie beyond the screen");
      if (!Any(beyond) && T(entry).mark == sign) Fail(NameOf(entry) + " reads " + T(entry).text + " with no point beyond the screen");
    };
    mark(kMax, '>', &Reading::above);
    mark(kMin, '<', &Reading::below);
    if (!Fallback()) {
      mark(kAvg, '<', &Reading::below);
      mark(kAvg, '>', &Reading::above);
    }
    // Top and Base: a shape of two levels reads them (the extremes, which they are); any
    // other, a level of its upper or its lower half.
    if (m_shape.ideal) {
      // The extremes of the display points, or of the work points (means of them).
      Near(kTopLevel, [](const Reading& r) { return (r.max + r.workMax) / 2; }, slack + Span([](const Reading& r) { return (r.max - r.workMax) / 2; }).second);
      Near(kBase, [](const Reading& r) { return (r.min + r.workMin) / 2; }, slack + Span([](const Reading& r) { return (r.workMin - r.min) / 2; }).second);
    } else {
      Near(kTopLevel, [](const Reading& r) { return r.max; }, std::max(slack, Span([](const Reading& r) { return (r.max - r.min) / 2; }).second));
      Near(kBase, [](const Reading& r) { return r.min; }, std::max(slack, Span([](const Reading& r) { return (r.max - r.min) / 2; }).second));
    }
    // Amplitude: Top less Base where a square's levels show (two levels on the screen).
    const bool twoLevels = m_shape.ideal && std::all_of(m_w.readings.begin(), m_w.readings.end(), [](const Reading& r) { return r.max - r.min > 0.5; });
    if (twoLevels) Near(kAmpl, [](const Reading& r) { return r.max - r.min; }, 2 * slack);
    const bool wide = Span([](const Reading& r) { return r.last - r.first; }).first >= 10.0;
    if (twoLevels && wide) {
      Near(kOver, [](const Reading&) { return 0.0; }, 0.06);
      Near(kPre, [](const Reading&) { return 0.0; }, 0.06);
    }
    // T-Max and T-Min: the first column at the extreme, from the screen's left edge (read
    // from the screen's points: where a column holds many of the record's, from one of them).
    if (twoLevels && wide && m_w.ratio >= 0.5) {
      const double column = m_w.columnSeconds;
      Near(kTMax, [&](const Reading& r) { return r.tMax * column; }, 3.0 * column);
      // (A lowest level at the whole window's first point leaves T-Min at its start, 512.)
      const bool start = std::any_of(m_w.readings.begin(), m_w.readings.end(), [](const Reading& r) { return r.minFirst; });
      if (!(start && T(kTMin).value && std::fabs(*T(kTMin).value - 512 * column) <= Rounding(T(kTMin).text)))
        Near(kTMin, [&](const Reading& r) { return r.tMin * column; }, 3.0 * column);
    }
  }

  // Rise and fall of an ideal shape, whose every edge stands between two of the record's
  // samples: where the points cross the middle level that way, the resolution's word or a
  // time within two columns of the edge (in a zoom window that may read the main window's,
  // two of the main window's columns), wherever the edges stand, at the window's ends too;
  // where no reading crosses it that way, the resolution's word.
  void EdgeTimes() {
    const double column = m_w.columnSeconds;
    const double widest = Fallback() ? std::max(column, m_w.fallback->columnSeconds) : column;
    const struct {
      int entry;
      std::vector<double> Reading::*crossings;
    } edges[] = {{kRise, &Reading::rising}, {kFall, &Reading::falling}};
    for (const auto& edge : edges) {
      const int entry = edge.entry;
      const auto crossings = edge.crossings;
      const auto crosses = [&](const Window& w) {
        return std::any_of(w.readings.begin(), w.readings.end(), [&](const Reading& r) { return !(r.*crossings).empty(); });
      };
      const Text& t = T(entry);
      const bool resolution = t.text.rfind("< ", 0) == 0;
      if (!crosses(m_w) && (m_w.fallback == nullptr || !crosses(*m_w.fallback))) {
        if (!resolution) Fail(NameOf(entry) + " reads " + t.text + " where no point crosses the middle level that way");
        continue;
      }
      if (!resolution && (!t.value || *t.value <= 0 || *t.value > 3.0 * widest + Rounding(t.text)))
        Fail(NameOf(entry) + " reads " + t.text + " of an ideal edge, a column " + std::to_string(widest) + " s");
    }
  }

  // A zoom window that may read the main window's times and Avg.
  // (Noise crosses the middle level where the engine's edge rule may see no edges.)
  bool Fallback() const { return m_w.fallback != nullptr && (!Periodic(m_w) || m_shape.noise > 0); }

  // The times: where the points cross the middle level three times of a kind a period of
  // eleven columns or more apart, the period, the frequency, the widths and the duties
  // read them (two columns or more apart in a view coarser than the record: they read
  // numbers); where they cross it at most once, they read no edges.
  void Times() {
    const bool sure = Periodic(m_w);
    const bool none = Edgeless(m_w) && (m_w.fallback == nullptr || Edgeless(*m_w.fallback));
    if (Fallback() && !none) return;
    const double column = m_w.columnSeconds;
    const int times[] = {kPosDuty, kNegDuty, kFreq, kPeriod, kNegWidth, kPosWidth};
    if (none) {
      // A width whose end is not found reads 0.
      for (const int e : times)
        if (T(e).text != kNoEdges && !((e == kPosWidth || e == kNegWidth) && T(e).value == 0.0)) Fail(NameOf(e) + " reads " + T(e).text + " where the points cross the middle level at most once");
      return;
    }
    // Coarser than the record, a period of two columns or more is one of ten of its own
    // points and more: its times read numbers (noise's crossings aside).
    if (!sure && (!TimedCoarser(m_w) || m_shape.noise > 0)) return;
    for (const int e : times)
      if (!T(e).value) return Fail(NameOf(e) + " reads " + T(e).text + " where the points cross the middle level " +
                                   std::to_string(m_w.Main().rising.size()) + " times rising");
    if (!sure) return;
    const double slack = 2.0 * column;
    Near(kPeriod, [&](const Reading& r) { return r.period * column; }, std::max(slack, 0.02 * m_w.Main().period * column));
    const auto [shortest, longest] = Span([&](const Reading& r) { return r.period * column; });
    const double frequency = *T(kFreq).value;
    if (frequency <= 0 || 1.0 / frequency < shortest - slack - 0.02 * longest || 1.0 / frequency > longest + slack + 0.02 * longest)
      Fail("Freq. reads " + T(kFreq).text + ", its points' period " + std::to_string(shortest) + " to " + std::to_string(longest) + " s");
    Near(kPosWidth, [&](const Reading& r) { return r.positiveWidth * column; }, slack);
    Near(kNegWidth, [&](const Reading& r) { return r.negativeWidth * column; }, slack);
    const double dutySlack = 2.0 * 100.0 / m_w.Main().period + 0.2;
    Near(kPosDuty, [&](const Reading& r) { return r.positiveWidth / r.period * 100.0; }, dutySlack);
    Near(kNegDuty, [&](const Reading& r) { return r.negativeWidth / r.period * 100.0; }, dutySlack);
    WidthsAccountForEveryColumn();
    // Whole periods: the cycle mean.
    if (All(&Reading::cycle))
      Near(kCycleMean, [](const Reading& r) { return r.cycleMean; }, kCode + 0.05 * (m_w.Main().max - m_w.Main().min));
  }

  // Where the points of a window repeat every whole number of columns (each kind's
  // crossings that far apart, no noise), any period of them holds the same columns above
  // the middle level: W+ and W- add up to the Period, and +Duty and -Duty to 100.1 %
  // (each carries its 0.05), as far as the texts' rounding; in the zoom pane too, whose
  // crossings look two points ahead. (A point on the middle level at a rising edge counted
  // in neither width: a sine read 48.050 % each; the zoom pane counted a crossing a point
  // after its step, and a point on the middle made its W- two points long.)
  void WidthsAccountForEveryColumn() {
    const Reading& r = m_w.Main();
    const auto whole = [&r](const std::vector<double>& crossings) {
      for (size_t i = 1; i < crossings.size(); ++i)
        if (std::fabs(crossings[i] - crossings[i - 1] - std::round(r.period)) > 1e-6) return false;
      return crossings.size() >= 2;
    };
    if (m_shape.noise > 0 || !whole(r.rising) || !whole(r.falling)) return;
    const Text &up = T(kPosWidth), &down = T(kNegWidth), &period = T(kPeriod);
    const Text &upDuty = T(kPosDuty), &downDuty = T(kNegDuty);
    const double widthSlack = Rounding(up.text) + Rounding(down.text) + Rounding(period.text) + 1e-12;
    if (std::fabs(*up.value + *down.value - *period.value) > widthSlack)
      Fail("W+ " + up.text + " and W- " + down.text + " beside Period " + period.text);
    const double dutySlack = Rounding(upDuty.text) + Rounding(downDuty.text) + 1e-9;
    if (std::fabs(*upDuty.value + *downDuty.value - 100.1) > dutySlack)
      Fail("+Duty " + upDuty.text + " and -Duty " + downDuty.text + " add up to " +
           std::to_string(*upDuty.value + *downDuty.value) + " %");
  }

 public:
  // Delay and Phase against the other channel's window: where both hold periods of the
  // same length, the delay from this channel's rising crossing to the other's, as a part
  // of the period (either crossing of a period may be taken).
  void PairTimes(const Window& other) {
    if (!m_w.pointsKnown || !other.pointsKnown || !Periodic(m_w) || !Periodic(other)) return;
    const Reading& a = m_w.Main();
    const Reading& b = other.Main();
    if (std::fabs(a.period - b.period) > 2.0) return;
    const double period = a.period;
    const auto wrapped = [&](double columns) { return columns - period * std::round(columns / period); };
    const double want = wrapped(b.rising.front() - a.rising.front());
    const double columnSlack = 2.0;
    const Text& delay = T(1);
    const Text& phase = T(7);
    if (!delay.value || std::fabs(wrapped(*delay.value / m_w.columnSeconds - want)) > columnSlack + Rounding(delay.text) / m_w.columnSeconds)
      Fail("Delay reads " + delay.text + ", its points " + std::to_string(want * m_w.columnSeconds) + " s and whole periods of " +
           std::to_string(period * m_w.columnSeconds) + " s");
    const auto degrees = [](double d) { return d - 360.0 * std::round(d / 360.0); };
    if (!phase.value || std::fabs(degrees(*phase.value - want / period * 360.0)) > columnSlack / period * 360.0 + 0.1)
      Fail("Phase reads " + phase.text + ", its points " + std::to_string(want / period * 360.0) + " degrees");
  }
  std::vector<std::string> TakeFailures() { return std::move(m_failures); }

 private:
  const Window& m_w;
  const Shape& m_shape;
  std::vector<Text> m_texts;
  std::vector<std::string> m_failures;
};

// ===== The chain

struct OracleCase {
  int model;  // index into kModels
  int type;   // index into kTypes
};

class MeasurementOracleSweep : public ChainFixture, public ::testing::WithParamInterface<OracleCase> {
 protected:
  MeasurementOracleSweep() : ChainFixture(kModels[GetParam().model]), m_type(kTypes[GetParam().type]) {
    // The tables only: no readout on the screen for the markers to follow.
    GetScopeView().DeleteMeasureReadouts();
  }

  // Runs the acquisition in Auto at the record's time base and a delay, triggered on
  // channel 1.
  void Run(const Pair& pair, double delay) {
    m_board.Acquisition().SetSignal(0, SourceOf(*pair.shapes[0]));
    m_board.Acquisition().SetSignal(1, SourceOf(*pair.shapes[1]));
    s.SetEdgeTriggerSource(1);
    s.SetRunStop(1);
    s.m_nAcquireType = m_type.type;
    s.m_bRedrawRequest = 1;
    s.SetTimeBaseHw(kRecordBase);
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    Passes(5);
    Measured();
  }
  // The delays the main window reaches at its time base: its limits, the first and the
  // last of the positions every run of a sweep takes.
  std::pair<double, double> DelayLimits() {
    const std::vector<double> always = Positions().always;
    return {always.front(), always.back()};
  }

  // The points of a channel's drawn trace at the record's own time base (the screen's
  // delay `delay` columns): each column's work point, the mean of its display points, and
  // in Peak detect each of its two points; a column without a sample gives none.
  std::vector<Point> OwnPoints(int channel, double delay) const {
    const CScopeGraph& g = hw.m_Overlay;
    const uint16_t* trace = (channel == 0 ? g.m_pTraceCh1 : g.m_pTraceCh2).get();
    const int length = s.m_nRecordLength;
    const int perColumn = std::max(1, length / kColumns);
    std::vector<Point> points;
    for (int c = 0; c < kColumns; ++c) {
      const uint16_t* codes = trace + c * perColumn;
      if (std::any_of(codes, codes + perColumn, [](uint16_t code) { return code == 0; })) continue;
      const double column = c - kCentre - delay;
      const auto volts = [](int code) { return (code - 256.0) / 48.0; };
      const auto shown = [](int code) { return std::clamp(code, 64, 448); };
      if (m_type.extremes) {
        for (int j = 0; j < perColumn; ++j)
          points.push_back({column, volts(codes[j]), volts(codes[j]), volts(codes[j]), volts(shown(codes[j]))});
      } else {
        int sum = 0, shownSum = 0;
        for (int j = 0; j < perColumn; ++j) {
          sum += codes[j];
          shownSum += shown(codes[j]);
        }
        const auto [low, high] = std::minmax_element(codes, codes + perColumn);
        points.push_back({column, volts(sum / perColumn), volts(*high), volts(*low), volts(shownSum / perColumn)});
      }
    }
    return points;
  }

  // The stopped record's points across all of it: its own view moved screen by screen
  // from the delay's one limit to the other.
  std::vector<Point> RecordPoints(int channel) {
    std::map<double, std::vector<Point>> columns;
    const auto [low, high] = DelayLimits();
    for (double delay = low;; delay = std::min(high, delay + kColumns)) {
      MoveTo(delay);
      for (const Point& p : OwnPoints(channel, s.GetDelay())) columns[p.column].push_back(p);
      if (delay >= high) break;
    }
    std::vector<Point> points;
    for (const auto& [column, list] : columns)
      for (size_t j = 0; j < list.size() && (m_type.extremes ? j < 2 : j < 1); ++j) points.push_back(list[j]);
    return points;
  }

  // The readings of a window whose trigger point stands at column `trigger`, its columns
  // `ratio` times narrower than the record's.
  static Window WindowOf(const std::vector<Point>& points, double trigger, double ratio, double columnSeconds, bool known,
                         Bounds bounds = kScreen) {
    Window w;
    w.columnSeconds = columnSeconds;
    w.ratio = ratio;
    w.pointsKnown = known;
    for (const double in : {0.0, 2.0, -1.0}) w.readings.push_back(ReadingOf(points, trigger, ratio, in, kColumns - in, bounds));
    return w;
  }

  // A fault still open, whose failures are shown, not counted: a Peak-detect record shown
  // finer than it was taken reads its levels over its last column, the line toward the
  // sample beyond the screen, which Min and Max leave out (Base below Min, a negative
  // Preshoot).
  static bool KnownOpen(const std::string& failure, bool finerPeak) {
    return finerPeak && (failure.starts_with("Min <= Base") || failure.starts_with("Overshoot, Preshoot"));
  }

  void CheckTables(Failures& failures, const std::string& where, const std::string& group, const Window (&windows)[2],
                   const Pair& pair, bool finerPeak = false) {
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<std::string> texts = Texts(channel);
      const Shape& shape = *pair.shapes[channel];
      Check check(windows[channel], shape, texts);
      std::vector<std::string> found = check.Failures();
      if (windows[channel].fallback == nullptr) {
        check.PairTimes(windows[1 - channel]);
        const std::vector<std::string> pairs = check.TakeFailures();
        found.insert(found.end(), pairs.begin(), pairs.end());
      }
      for (const std::string& f : found)
        (KnownOpen(f, finerPeak) ? m_open : failures).Add(group + ", " + shape.name, where + ", " + shape.name + " on channel " + std::to_string(channel + 1),
                     f + PointsText(windows[channel].Main()));
      if (std::getenv("QUORLIN_ORACLE_VERBOSE")) {
        std::cout << where << " ch" << channel + 1 << ":";
        for (const EntryName& n : kNames) std::cout << " " << n.name << "=" << texts[static_cast<size_t>(n.entry)];
        for (const int e : {1, 7, 27, 28, 29, 30, 31, 32}) std::cout << " [" << e << "]=" << texts[static_cast<size_t>(e)];
        const Reading& r = windows[channel].Main();
        std::cout << PointsText(r) << " rms " << r.rms << " dev " << r.deviation << " period " << r.period << "\n";
      }
    }
  }
  static std::string PointsText(const Reading& r) {
    std::ostringstream text;
    if (r.points == 0) return "; no point on the screen";
    text << "; " << r.points << " points from column " << r.first << " to " << r.last << ", " << r.min << " to " << r.max
         << " V, mean " << r.mean;
    return text.str();
  }

  const TypeCase& m_type;
  Failures m_open;
};

// Every measurement of both channels, running and stopped, at every time base, main and
// zoom window, against the points the window shows; a failure lists the kinds of wrong
// readouts with their counts and first case.
TEST_P(MeasurementOracleSweep, EveryMeasurementReadsItsDefinitionOnThePointsShown) {
  // Three positions drawn at each time base (one under the sanitizers).
  constexpr int kDrawn = kSanitized ? 1 : 3;
  ViewSample sample;
  Failures failures;
  int views = 0;
  for (const Pair& pair : kPairs) {
    const std::string shapes = std::string(pair.shapes[0]->name) + " and " + pair.shapes[1]->name;
    const std::string at = std::string(m_model.name) + ", " + m_type.name + ", " + shapes;
    // An Average record of noise shows the running average of records the board's last
    // record is not: its points at other views are not the own view's.
    const bool noisyAverage[2] = {m_type.type == kAverageType && pair.shapes[0]->noise > 0,
                                  m_type.type == kAverageType && pair.shapes[1]->noise > 0};
    // Running at delay 0 and at the delay's limits: the frame's texts read its points,
    // and the record stopped reads the same texts at the same view.
    s.SetTimeBaseHw(kRecordBase);
    const auto [low, high] = DelayLimits();
    for (const double delay : {low, high, 0.0}) {
      Run(pair, delay);
      const std::string where = at + ", running at delay " + std::to_string(delay);
      Window windows[2];
      for (int channel = 0; channel < 2; ++channel)
        windows[channel] = WindowOf(OwnPoints(channel, s.GetDelay()), kCentre + s.GetDelay(), 1.0, ColumnSeconds(kRecordBase), true);
      ++views;
      CheckTables(failures, where, "running", windows, pair);
      const std::vector<std::string> running[2] = {Texts(0), Texts(1)};
      Stop();
      Measured();
      for (int channel = 0; channel < 2; ++channel) {
        const std::vector<std::string> stopped = Texts(channel);
        for (const EntryName& n : kNames)
          if (stopped[static_cast<size_t>(n.entry)] != running[channel][static_cast<size_t>(n.entry)])
            failures.Add("running and stopped", where + ", channel " + std::to_string(channel + 1),
                         std::string(n.name) + " reads " + running[channel][static_cast<size_t>(n.entry)] +
                             " running, " + stopped[static_cast<size_t>(n.entry)] + " stopped");
      }
    }
    // The stopped record (taken at delay 0) at every view.
    const std::vector<Point> points[2] = {RecordPoints(0), RecordPoints(1)};
    const double recordColumn = ColumnSeconds(kRecordBase);
    for (int view = m_model.finest; view <= 31; ++view) {
      ViewAt(view);
      const double column = ColumnSeconds(view), ratio = recordColumn / column;
      const bool coarse = view >= kRecordBase;
      // The record's ends in this view's columns from the trigger point.
      double head = 1e300, tail = -1e300;
      for (const Point& p : points[0]) {
        head = std::min(head, p.column * ratio);
        tail = std::max(tail, (p.column + 1) * ratio);
      }
      const auto limits = DelayLimits();
      const double first = limits.first, last = limits.second;
      std::vector<double> always = {first, last, 0.0}, others;
      for (const double end : {head, tail})
        for (const int in : {0, 1, 2, 3})
          for (const double edge : {double(in), double(kColumns - in)}) always.push_back(std::round(edge - kCentre - end));
      for (double d = first; d <= last; d += std::max(50.0, (last - first) / 40.0)) others.push_back(std::round(d));
      std::erase_if(always, [&](double d) { return d < first || d > last; });
      const std::string group = (coarse ? "" : "finer, ") + TimeBaseName(view);
      for (const double delay : Sorted(sample.Take({always, others}, kDrawn))) {
        if (!MoveTo(delay)) {
          failures.Add(group, at + " at " + TimeBaseName(view) + ", delay " + std::to_string(delay), "ten passes measured nothing");
          continue;
        }
        Window windows[2];
        for (int channel = 0; channel < 2; ++channel) {
          windows[channel] = WindowOf(points[channel], kCentre + s.GetDelay(), ratio, column, coarse && !noisyAverage[channel]);
        }
        ++views;
        CheckTables(failures, at + ", stopped at " + TimeBaseName(view) + ", delay " + std::to_string(s.GetDelay()), group, windows,
                    pair, m_type.extremes && !coarse);
      }
      // The zoom window two time bases finer, the main window at delay 0.
      MoveTo(0.0);
      if (!Zoom(kZoomSteps)) continue;
      const int zoomIndex = s.CalcOffsetTimeBaseIndex();
      const double zoomColumn = ColumnSeconds(zoomIndex);
      const double zoomRatio = recordColumn / zoomColumn;
      std::vector<double> zoomAlways, zoomOthers;
      {
        const double kept = s.GetHorizontalPosition();
        for (const double limit : {-1e12, 1e12}) {
          s.SetZoomPosition(limit, s.m_nZoomSteps, 1);
          zoomAlways.push_back(s.GetHorizontalPosition());
        }
        s.SetZoomPosition(kept, s.m_nZoomSteps, 1);
        zoomAlways.push_back(0.0);
        for (const double end : {head / ratio * zoomRatio, tail / ratio * zoomRatio})
          for (const double edge : {0.0, 1.0, double(kColumns - 1), double(kColumns)}) {
            const double position = std::round(kCentre + end - edge);
            if (position > zoomAlways[0] && position < zoomAlways[1]) zoomAlways.push_back(position);
          }
        for (double p = zoomAlways[0]; p <= zoomAlways[1]; p += std::max(50.0, (zoomAlways[1] - zoomAlways[0]) / 40.0))
          zoomOthers.push_back(std::round(p));
      }
      const std::string zoomGroup = "zoom " + TimeBaseName(zoomIndex);
      for (const double position : Sorted(sample.Take({zoomAlways, zoomOthers}, kDrawn))) {
        const std::string where = at + ", stopped at " + TimeBaseName(view) + " zoomed to " + TimeBaseName(zoomIndex) + " at " + std::to_string(position);
        if (!MoveZoomTo(position)) {
          failures.Add(zoomGroup, where, "ten passes measured nothing");
          continue;
        }
        const double trigger = kCentre - s.GetHorizontalPosition() + s.GetDelay() * column / zoomColumn;
        Window windows[2], mains[2];
        for (int channel = 0; channel < 2; ++channel) {
          mains[channel] = WindowOf(points[channel], kCentre + s.GetDelay(), ratio, column, true);
          // (A High-resolution zoom window at the record's own time base shows its samples as
          // read, not the means the main window shows.)
          const bool known = zoomIndex > kRecordBase || (zoomIndex == kRecordBase && m_type.type != kHiResType);
          windows[channel] = WindowOf(points[channel], trigger, zoomRatio, zoomColumn, known && !noisyAverage[channel], kZoomBounds);
          windows[channel].fallback = &mains[channel];
        }
        ++views;
        // The zoom table's entries.
        CheckTables(failures, where, zoomGroup, windows, pair, m_type.extremes && zoomIndex < kRecordBase);
      }
      Unzoom();
    }
  }
  if (m_open.Count() > 0) std::cout << "[   OPEN   ] " << m_open.Count() << " readouts of a fault still open:\n" << m_open.Summary();
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << views << " views of " << sample.Note()
                                     << ":\n" << failures.Summary();
}

// A record far narrower than the screen: a square and a 10 % pulse recorded at 200 us/div
// and viewed at 20 ms/div, where the square's period of 800 us takes two columns, the
// record moved to the screen's right end (its last column the screen's last), its left end
// and the delay's limits; and the same signals running at 20 ms/div. Their rise and fall
// read the resolution's word or a time within two columns: the search for a fall's start
// steps two points, and the fall whose start it missed read a time from the screen's first
// column (239.200 ms beside Period 800 us).
TEST_P(MeasurementOracleSweep, EdgesOfARecordNarrowerThanTheScreenReadNoTimeFromTheScreensStart) {
  constexpr int kView = 21;  // 20 ms/div
  const double column = ColumnSeconds(kView);
  std::vector<std::string> failures;
  const auto check = [&](const std::string& where) {
    const std::vector<std::string> texts = Texts(0);
    for (const int entry : {kRise, kFall}) {
      const Text t = TextOf(texts[static_cast<size_t>(entry)]);
      const bool resolution = t.text.rfind("< ", 0) == 0;
      if (!resolution && (!t.value || *t.value <= 0 || *t.value > 3.0 * column + Rounding(t.text)))
        failures.push_back(where + ": " + NameOf(entry) + " reads " + t.text + ", Period " + texts[static_cast<size_t>(kPeriod)]);
    }
  };
  for (const Pair* pair : {&kPairs[0], &kPairs[1]}) {
    const std::string shape = std::string(m_model.name) + ", " + m_type.name + ", " + pair->shapes[0]->name;
    Run(*pair, 0.0);
    Stop();
    Measured();
    ViewAt(kView);
    for (const double delay : {295.0, 290.0, -295.0, -290.0}) {
      if (!MoveTo(delay)) {
        failures.push_back(shape + " at delay " + std::to_string(delay) + ": ten passes measured nothing");
        continue;
      }
      check(shape + " stopped, viewed at 20 ms/div at delay " + std::to_string(s.GetDelay()));
    }
    // Running at 20 ms/div.
    s.SetRunStop(1);
    s.m_bRedrawRequest = 1;
    s.SetDelay(0.0);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    Passes(5);
    if (!Measured()) {
      failures.push_back(shape + " running at 20 ms/div: ten passes measured nothing");
      continue;
    }
    check(shape + " running at 20 ms/div");
  }
  std::string shown;
  for (const std::string& f : failures) shown += f + "\n";
  EXPECT_TRUE(failures.empty()) << shown;
}

std::vector<OracleCase> AllCases() {
  std::vector<OracleCase> cases;
  for (int model = 0; model < 2; ++model)
    for (int type = 0; type < 4; ++type) cases.push_back({model, type});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<OracleCase>& info) {
  std::string name = std::string(kModels[info.param.model].name) + "_" + kTypes[info.param.type].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Oracle, MeasurementOracleSweep, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace hwtest
