// Readouts through the whole chain: records the simulated board makes, read out by the
// hardware object, placed on the screen by the trace store and measured by the engine,
// as the sampling loop runs them pass by pass on virtual time.
//
// What the readout sweeps share: the reading made here on its own, the failures they
// gather, the views they take and the chain they run.
//
// Each readout is checked against a reading made here on its own (no helper of the trace
// store or of the engine is used): the board's samples at the times the screen's columns
// cover, as the record's addresses, its trigger address and the screen's time base and
// delay place them, held from one to the next or, where a running screen draws a line
// through samples a column or more apart, on the sin(x)/x curve through them (running, High
// resolution's means of ten points and Peak detect's extremes of a column). Levels
// within 2 % of the samples' swing or one converter code, times within 2 % or one column,
// the words where the samples hold too few; everywhere Min <= Avg <= Max and
// Std Dev <= Pk-Pk / 2, and the markers only where the readout they follow measures: on
// the crossings it used, or on the level of samples that are there.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "measure/tests/ReadoutNumber.h"
#include "measure/tests/SampleMoments.h"
#include "platform/testing/TestSupport.h"
#include "remote/CorvantaSock.h"
#include "shell/ScopeView.h"

namespace hwtest {

using measure_test::Number;

constexpr const char* kNoSignal = "No signal";
constexpr const char* kNoEdges = "No edges";
constexpr int kColumns = 600;
constexpr int kModeMain = 110, kModeZoom = 111, kModeRoll = 112;  // the horizontal modes
constexpr int kCentre = 300;
// Result-table entries: +Duty, -Duty, Freq., Period, W-, W+, Avg, Max, Min, Pk-Pk, Std Dev, RMS DC.
constexpr int kDuty = 2, kNegDuty = 3, kFrequency = 5, kPeriod = 6, kNegWidth = 11, kPosWidth = 12, kAverage = 14,
              kMax = 18, kMin = 19, kPeakToPeak = 21, kDeviation = 23, kRmsDc = 26;
constexpr int kTimes[] = {kDuty, kFrequency, kPeriod};
constexpr int kEntries[] = {kDuty, kFrequency, kPeriod, kAverage, kMax, kMin, kPeakToPeak, kDeviation, kRmsDc};

inline double ColumnSeconds(int index) { return SecondsPerDivision(index) / 50.0; }

inline std::string TimeBaseName(int index) {
  const double s = SecondsPerDivision(index);
  std::ostringstream text;
  if (s < 1e-6) {
    text << s * 1e9 << " ns/div";
  } else if (s < 1e-3) {
    text << s * 1e6 << " us/div";
  } else if (s < 1.0) {
    text << s * 1e3 << " ms/div";
  } else {
    text << s << " s/div";
  }
  return text.str();
}

struct ModelCase {
  const char* name;
  int boardModel;
  WORD modelFlag;
  int finest;  // the finest time base the model offers
};
constexpr ModelCase kModels[] = {{"2 GS/s", 0, 1, 0}, {"1 GS/s", 2, 0, 1}};

struct TypeCase {
  const char* name;
  int16_t type;
};
constexpr int16_t kAverageType = 4;
constexpr TypeCase kTypes[] = {{"Normal", 0}, {"Peak detect", 2}, {"Average", kAverageType}, {"Hi-Res", 3}};

// The signals at 1 V/div: their period in divisions of the record's own time base.
struct Shape {
  const char* name;
  const char* waveform;
  double periodDivisions, duty, amplitude, offset;
};
constexpr Shape kShapes[] = {
    {"square", "square", 4.0, 0.5, 1.5, 0.5},
    {"sine", "sine", 2.5, 0.5, 1.6, 0.3},
    {"10 % pulse", "square", 3.0, 0.1, 1.5, 1.0},
    {"DC", "dc", 0.0, 0.5, 0.0, 1.25},
};
constexpr int kSquare = 0, kSine = 1, kPulse = 2, kDc = 3;

inline board::SignalSource SourceOf(const Shape& shape, int recordIndex) {
  board::SignalSource source;
  source.waveform = shape.waveform;
  source.frequency = shape.periodDivisions > 0 ? 1.0 / (shape.periodDivisions * SecondsPerDivision(recordIndex)) : 0.0;
  source.amplitude = shape.amplitude;
  source.offset = shape.offset;
  source.duty = shape.duty;
  source.probe = 1;
  return source;
}

// ===== The reading made here: the board's samples at the times of the screen's columns

// Where the board's record lies: its addresses, the trigger's and the time between two.
struct RecordPlace {
  int64_t length = 0, trigger = 0;
  double addressSeconds = 0;
  double phase = 0;  // addresses from the trigger address to the trigger itself
};

// A screen of 600 columns: column c covers the times [c - trigger, c + 1 - trigger)
// columns after the trigger point.
struct ScreenPlace {
  double columnSeconds = 0;
  double trigger = kCentre;
  bool held = false;  // each sample held until the next, whatever line the record's own screen draws
};

// What the samples at some times of a screen's columns hold, in volts and columns.
struct Reading {
  int samples = 0;       // sample times that fall on the record
  int wholeColumns = 0;  // columns all of whose times fall on the record
  double first = 0, last = 0;  // the columns of the first and the last sample
  double mean = 0, rms = 0, deviation = 0, max = 0, min = 0;
  std::vector<double> rising, falling;  // crossings of the middle level, in columns
  // Times in columns; 0: no two crossings of a kind (no rising then falling one).
  double period = 0, width = 0;
  // The next pulse's width, where the first one rises within two columns of the first
  // sample: the work trace reads the screen's first column as its second, and a rise in
  // it may or may not be found (0: none).
  double nextWidth = 0;
  // The shortest and the longest time from one crossing to the next of a kind: a period
  // read from one crossing to the next may be any of them where the samples' crossings
  // lie unevenly (a pulse narrower than a sample, caught by one sample or by none).
  double shortest = 0, longest = 0;
  bool surePeriod = false, sureNone = false;  // the word or a number beyond doubt
};

constexpr double kCodeVolts = 1.0 / 24.0;  // one converter code at 1 V/div

// Half a unit of the last digit a readout text shows, in its base unit: what its rounding
// may move the value by ("1.208 V": 0.5 mV).
inline double Rounding(const std::string& text) {
  const size_t start = std::min(text.find_first_not_of("<>"), text.size());
  const size_t end = std::min(text.find(' ', start), text.size());
  const std::string number = text.substr(start, end - start);
  const size_t point = number.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1);
  const std::optional<double> unit = Number("1" + text.substr(end));
  return unit ? 0.5 * std::pow(10.0, -decimals) * *unit : 0.0;
}

// The volts of a converter code: 0 V at code 128, rising volts falling codes.
inline double VoltsOf(int code) { return (128 - code) * kCodeVolts; }

// The board's samples of one record at the times of screen columns. A screen places `n`
// sample times in each column (the middle of each n-th of it, and where none of them meets
// the record, the middle of the part of the column it covers); columns of one width whose
// times start alike within a column share their samples from view to view, so each is
// read from the record once however many screens show it.
class RecordSamples {
 public:
  // What the screen shows between two samples: each sample held until the next (a record
  // with more samples than columns, or a stopped one shown finer than it was taken), or a
  // line through them, the sin(x)/x curve, where a running record has a sample a column
  // or fewer; or, where a stopped High-resolution record is drawn through them, the means of
  // ten of that line's points joined straight (half a column each: 0.55 of its point and
  // 0.45 of the next); or each sample a point in the middle of its address, none between
  // them (the running zoom pane draws a straight line from one to the next). Where a
  // running screen's points each take the sample at their own time (the start of their
  // share of the column): High resolution shows each ten of them (half a column) as their
  // mean (kHeldMeans); Peak detect shows a column's two points as the highest and the
  // lowest sample of its addresses, in the order they came (kExtremes). The running zoom
  // pane, finer than its samples, joins each sample, drawn where its address starts, to
  // the next by a straight line (kJoined).
  enum class Line { kHeld, kSinx, kSinxMeans, kPoints, kHeldMeans, kExtremes, kJoined };

  // `word`: the record's sample word at an address (of `place.length`, the addresses it
  // holds). `points`: a running screen's points a column (kHeldMeans).
  RecordSamples(const RecordPlace& place, std::function<WORD(int64_t)> word, Line line = Line::kHeld, int points = 0)
      : m_place(place), m_word(std::move(word)), m_line(line), m_points(points) {}

  // The samples at `perColumn` times of each column of a screen moved by `shift` seconds.
  Reading Read(const ScreenPlace& screen, int channel, int perColumn, double shift) {
    return ReadAs(screen, channel, perColumn, shift, screen.held ? Line::kHeld : m_line);
  }
  // The samples whose own times (the middles of their addresses) fall within the screen's
  // columns, each once: where a screen joins samples standing columns apart by straight
  // lines, the levels of those within it alone.
  Reading ReadPoints(const ScreenPlace& screen, int channel) { return ReadAs(screen, channel, 1, 0.0, Line::kPoints); }
  // The straight lines from each sample to the next, at `perColumn` times of each column.
  Reading ReadJoined(const ScreenPlace& screen, int channel, int perColumn) {
    return ReadAs(screen, channel, perColumn, 0.0, Line::kJoined);
  }

  const RecordPlace& Place() const { return m_place; }

  // A new view's columns: those of the last one are not shown again.
  void Forget() { m_columns.clear(); }

 private:
  Reading ReadAs(const ScreenPlace& screen, int channel, int perColumn, double shift, Line line) {
    // Column c covers the times of lattice column c + offset, columns `phase` columns after
    // the trigger point.
    const double from = shift / screen.columnSeconds - screen.trigger;
    const double offset = std::floor(from + 1e-9);
    const double phase = std::round((from - offset) * 1e6) / 1e6;
    Columns& columns = m_columns[{channel, screen.columnSeconds, perColumn, phase, line}];
    Reading r;
    double sum = 0, squares = 0, max = -1e300, min = 1e300;
    std::vector<const Column*> shown(kColumns);
    for (int c = 0; c < kColumns; ++c) {
      const auto k = static_cast<int64_t>(offset) + c;
      auto found = columns.find(k);
      if (found == columns.end())
        found = columns.emplace(k, ColumnAt((static_cast<double>(k) + phase) * screen.columnSeconds, screen.columnSeconds,
                                            channel, perColumn, line)).first;
      const Column& column = found->second;
      shown[static_cast<size_t>(c)] = &column;
      if (column.count == 0) continue;
      if (r.samples == 0) r.first = c + column.first;
      r.last = c + column.last;
      r.samples += column.count;
      r.wholeColumns += column.whole ? 1 : 0;
      sum += column.sum;
      squares += column.squares;
      max = std::max(max, column.max);
      min = std::min(min, column.min);
    }
    if (r.samples == 0) return r;
    const measure_test::Moments m = measure_test::MomentsOf(r.samples, sum, squares, max, min);
    r.mean = m.mean;
    r.rms = m.rms;
    r.deviation = m.deviation;
    r.max = m.max;
    r.min = m.min;
    // The crossings of the middle level between one sample and the next: only where the
    // level changes.
    const double middle = (r.max + r.min) / 2.0;
    std::optional<double> before;
    for (int c = 0; c < kColumns; ++c) {
      for (const auto& [at, v] : shown[static_cast<size_t>(c)]->changes) {
        if (before && *before <= middle && v > middle) r.rising.push_back(c + at);
        if (before && *before > middle && v <= middle) r.falling.push_back(c + at);
        before = v;
      }
    }
    Conclude(r);
    return r;
  }

  // The samples of one column: their count, sums and extremes, and where within the column
  // the first and the last stand and the level changes (the first sample counts as one).
  struct Column {
    int count = 0;
    bool whole = false;  // all its times fall on the record
    double sum = 0, squares = 0, max = -1e300, min = 1e300;
    double first = 0, last = 0;
    std::vector<std::pair<double, double>> changes;  // (place in the column, volts)

    void Add(double at, double v) {
      if (count == 0) first = at;
      last = at;
      ++count;
      sum += v;
      squares += v * v;
      max = std::max(max, v);
      min = std::min(min, v);
      if (changes.empty() || changes.back().second != v) changes.push_back({at, v});
    }
  };
  using Columns = std::unordered_map<int64_t, Column>;

  // The column covering [from, from + width) seconds after the trigger point.
  Column ColumnAt(double from, double width, int channel, int perColumn, Line line) const {
    Column column;
    const double trigger = static_cast<double>(m_place.trigger) + m_place.phase;
    const double start = -trigger * m_place.addressSeconds;
    const double stop = (static_cast<double>(m_place.length) - trigger) * m_place.addressSeconds;
    const double to = from + width;
    if (to <= start || from >= stop) return column;
    const auto add = [&column](double at, double v) { column.Add(at, v); };
    if (line == Line::kPoints) {
      // The addresses whose middles fall in [from, to).
      const double lowest = std::ceil(from / m_place.addressSeconds + trigger - 0.5);
      for (auto a = static_cast<int64_t>(std::max(0.0, lowest)); a < m_place.length; ++a) {
        const double t = (static_cast<double>(a) + 0.5 - trigger) * m_place.addressSeconds;
        if (t >= to) break;
        if (t >= from) add((t - from) / width, VoltsAt(static_cast<double>(a) + 0.5, channel, Line::kHeld));
      }
      column.whole = column.count > 0 && from >= start && to <= stop;
      return column;
    }
    if (line == Line::kExtremes) return ExtremesAt(from, width, channel, std::max(perColumn, kExtremeTimes));
    std::map<int, double> means;  // High resolution's, by the group's place in the column
    const auto mean = [&](double at) {
      const int group = static_cast<int>(std::floor(at * m_points / kMeanGroup));
      const auto found = means.find(group);
      return found != means.end() ? found->second : means[group] = MeanOfGroup(from, width, group, channel, start, stop);
    };
    const auto sample = [&](double at, double t) {
      // The line is drawn through two points a column, each in the middle of its half.
      const bool drawn = line == Line::kSinx || line == Line::kSinxMeans;
      if (drawn) t = from + (std::floor(at * 2.0) + 0.5) / 2.0 * width;
      const auto point = [&](double time) {
        const double address = time / m_place.addressSeconds + trigger;
        return VoltsAt(drawn ? DrawnAddress(address, width) : address, channel, line);
      };
      double v = line == Line::kHeldMeans ? mean(at) : point(t);
      if (line == Line::kSinxMeans) v = 0.55 * v + 0.45 * point(t + width / 2.0);
      add(at, v);
    };
    for (int j = 0; j < perColumn; ++j) {
      const double t = from + (j + 0.5) / perColumn * width;
      if (t >= start && t < stop) sample((j + 0.5) / perColumn, t);
    }
    column.whole = column.count == perColumn && from >= start && to <= stop;
    if (column.count == 0) sample(0.5, (std::max(from, start) + std::min(to, stop)) / 2.0);
    return column;
  }

  // Peak detect's column: the highest and the lowest of its samples held at `times` times
  // of it, two points in the order they came.
  static constexpr int kExtremeTimes = 20;
  Column ExtremesAt(double from, double width, int channel, int times) const {
    const Column held = ColumnAt(from, width, channel, times, Line::kHeld);
    if (held.count == 0) return held;
    const auto firstAt = [&held](double v) {
      return std::find_if(held.changes.begin(), held.changes.end(), [v](const auto& c) { return c.second == v; })->first;
    };
    std::pair<double, double> high{firstAt(held.max), held.max}, low{firstAt(held.min), held.min};
    if (low.first < high.first) std::swap(high, low);
    Column column;
    for (const auto& [at, v] : {high, low}) column.Add(at, v);
    column.whole = held.whole;
    return column;
  }

  // High resolution's mean of the ten points of a group of the column starting `from`,
  // each the sample at its own time; points off the record are none (a group wholly off
  // it: its middle's sample).
  static constexpr int kMeanGroup = 10;
  double MeanOfGroup(double from, double width, int group, int channel, double start, double stop) const {
    const double trigger = static_cast<double>(m_place.trigger) + m_place.phase;
    const auto at = [&](double point) { return from + point / m_points * width; };
    double sum = 0;
    int held = 0;
    for (int k = 0; k < kMeanGroup; ++k) {
      const double t = at(group * kMeanGroup + k);
      if (t < start || t >= stop) continue;
      sum += VoltsAt(t / m_place.addressSeconds + trigger, channel, Line::kHeld);
      ++held;
    }
    const double middle = std::clamp(at((group + 0.5) * kMeanGroup), start, stop);
    return held > 0 ? sum / held : VoltsAt(middle / m_place.addressSeconds + trigger, channel, Line::kHeld);
  }

  // The place on the line that a point of the screen at `address` shows: the line's
  // points are made at fixed places between two samples, two a column's width (the middle
  // of each of the equal parts of the interval), and each is drawn on the screen's point
  // nearest its time.
  double DrawnAddress(double address, double columnWidth) const {
    const double parts = 2.0 * m_place.addressSeconds / columnWidth;
    const double u = address - 0.5;  // in samples from the first
    const double whole = std::floor(u);
    return whole + (std::floor((u - whole) * parts) + 0.5) / parts + 0.5;
  }

  // The volts the screen shows at `address` (in addresses from the record's first, the
  // sample of address a held over [a, a + 1)).
  double VoltsAt(double address, int channel, Line line) const {
    const auto volts = [&](int64_t a) {
      const WORD word = m_word(std::clamp<int64_t>(a, 0, m_place.length - 1));
      return VoltsOf(channel == 0 ? word & 0xFF : word >> 8);
    };
    // A time on an address's start reads that address's sample, also where the quotient
    // falls a hair short of the address: a pulse the trigger locks rises on an address,
    // and a screen's point on that time shows the pulse there.
    if (line == Line::kHeld) return volts(static_cast<int64_t>(std::floor(address + 1e-6)));
    if (line == Line::kJoined) {
      const double a = std::floor(address + 1e-6), part = std::max(0.0, address - a);
      return (1.0 - part) * volts(static_cast<int64_t>(a)) + part * volts(static_cast<int64_t>(a) + 1);
    }
    // A line through the samples, each standing in the middle of its address.
    const double u = address - 0.5;
    const auto a = static_cast<int64_t>(std::floor(u));
    // sin(x)/x under a Hamming window 2.35 samples wide, over the two samples on either
    // side, its weights made to add up to 1.
    const auto sinc = [](double x) { return std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); };
    double sum = 0, weights = 0;
    for (int64_t k = a - 1; k <= a + 2; ++k) {
      const double x = u - static_cast<double>(k);
      const double w = sinc(x) * (0.54 + 0.46 * std::cos(M_PI * x / 2.35));
      sum += w * volts(k);
      weights += w;
    }
    return sum / weights;
  }

  // A reading's times from its crossings: its period, its width and whether it holds a
  // period or none beyond doubt.
  static void Conclude(Reading& r) {
    // Crossings within two columns of the samples' ends may or may not be searched.
    const double low = r.first + 2.0, high = r.last - 2.0;
    const auto inner = [&](const std::vector<double>& list) {
      return std::count_if(list.begin(), list.end(), [&](double c) { return c > low && c < high; });
    };
    const std::vector<double>& kind = r.rising.size() >= 2 ? r.rising : r.falling;
    if (kind.size() >= 2) r.period = (kind.back() - kind.front()) / static_cast<double>(kind.size() - 1);
    for (const std::vector<double>* list : {&r.rising, &r.falling}) {
      for (size_t i = 1; i < list->size(); ++i) {
        const double spacing = (*list)[i] - (*list)[i - 1];
        r.shortest = r.shortest > 0 ? std::min(r.shortest, spacing) : spacing;
        r.longest = std::max(r.longest, spacing);
      }
    }
    const auto widthFrom = [&r](double up) {
      const auto down = std::find_if(r.falling.begin(), r.falling.end(), [&](double c) { return c > up; });
      return down != r.falling.end() ? *down - up : 0.0;
    };
    if (!r.rising.empty()) r.width = widthFrom(r.rising.front());
    if (r.rising.size() >= 2 && r.rising.front() <= low) r.nextWidth = widthFrom(r.rising[1]);
    // The engine's edge search wants a swing of ten converter codes; a period needs two
    // crossings of a kind: a period of eleven columns (22 points of a short record) is found
    // beyond doubt, and so is one of two columns (four points) or more between three
    // crossings of a kind; one of less than two beyond doubt not.
    const double swing = r.max - r.min;
    const size_t crossings = std::max(inner(r.rising), inner(r.falling));
    r.surePeriod = swing >= 12.0 * kCodeVolts && ((crossings >= 2 && r.period >= 11.0) || (crossings >= 3 && r.period >= 2.0));
    // None beyond doubt: one crossing makes no period at any middle level; two may, where
    // the engine's middle lies apart from the samples' own.
    r.sureNone = swing < 8.0 * kCodeVolts || r.rising.size() + r.falling.size() <= 1 || (r.period > 0 && r.period < 2.0);
  }

  RecordPlace m_place;
  std::function<WORD(int64_t)> m_word;
  Line m_line;
  int m_points = 0;
  // The columns read so far, by channel, width, times a column, phase and line.
  std::map<std::tuple<int, double, int, double, Line>, Columns> m_columns;
};

// The readings a screen allows: the samples at many times a column and at one, the screen
// where it stands and moved by a column (or a record address, where that is longer)
// either way; a readout may read anything between them. Many is 20, or where the record
// covers fewer than 600 columns (a view coarser than it), as many as give 12,000 times
// over it, as far as its addresses go: 20 times a column of a record drawn in four would
// miss the peaks of the 10,000 samples a column holds.
inline int ManyOf(const RecordPlace& record, const ScreenPlace& screen) {
  const double addressesPerColumn = screen.columnSeconds / record.addressSeconds;
  const double covered = static_cast<double>(record.length) / addressesPerColumn;
  return static_cast<int>(std::clamp(12000.0 / std::max(covered, 1.0), 20.0, std::max(20.0, addressesPerColumn)));
}
inline std::vector<Reading> Readings(RecordSamples& samples, const ScreenPlace& screen, int channel) {
  const RecordPlace& record = samples.Place();
  const double step = std::max(screen.columnSeconds, record.addressSeconds);
  const int many = ManyOf(record, screen);
  std::vector<Reading> readings;
  for (const double shift : {0.0, -step, step})
    for (const int perColumn : {many, 1}) readings.push_back(samples.Read(screen, channel, perColumn, shift));
  return readings;
}
// The readout names of the result-table entries checked here.
inline std::string ReadoutName(int entry) {
  switch (entry) {
    case kDuty: return "+Duty";
    case kFrequency: return "Freq.";
    case kPeriod: return "Period";
    case kAverage: return "Avg";
    case kMax: return "Max";
    case kMin: return "Min";
    case kPeakToPeak: return "Pk-Pk";
    case kDeviation: return "Std Dev";
    case kRmsDc: return "RMS DC";
    default: return "entry " + std::to_string(entry);
  }
}

// The readouts of one table and the markers that contradict the readings, as "what:
// read, expected" texts. readings[0] is the screen as it stands at many times a column.
class ReadoutCheck {
 public:
  ReadoutCheck(const std::vector<Reading>& readings, const std::vector<std::string>& texts, double columnSeconds)
      : m_readings(readings), m_want(readings.front()), m_texts(texts), m_column(columnSeconds) {}

  // A zoom window's check: where its samples hold no edges (a swing under ten converter
  // codes, or no period of ten points) while the main window's do (a period of ten of its
  // columns, and a swing of ten codes or columns without samples, which its span counts
  // at code 0), the zoom table's times and its Avg are those of the main window's samples
  // and the zoom Min and Max need not hold that Avg between them. `zoomPoints`: the most
  // points a zoom column may count (its work point, or where the view is coarser than the
  // record, as many of the record's own samples as it spans). Where the samples leave either
  // side of those limits open, either reading passes. `mainShown`: false where the main
  // window shows other samples than the board's record holds (then what the fallback may
  // take from it goes unchecked).
  void FallBackTo(const std::vector<Reading>& main, double mainColumnSeconds, double zoomPoints, bool mainShown) {
    m_fallback = &main;
    m_fallbackColumn = mainColumnSeconds;
    const Edges zoom = EdgesOf(m_readings, zoomPoints, false), mainEdges = EdgesOf(main, 1.0, true);
    if (zoom == Edges::kSure || mainEdges == Edges::kNone) {
      m_source = Source::kOwn;
    } else if (!mainShown) {
      m_source = Source::kUnknown;
    } else {
      m_source = zoom == Edges::kNone && mainEdges == Edges::kSure ? Source::kMain : Source::kEither;
    }
  }

  // The screen shows a running average of records the board no longer holds (a channel
  // the trigger does not lock, averaged at the record's own view): the samples of its last
  // record say nothing of it, and only the readouts' own bounds are checked.
  void ShowsRecordsGone() { m_recordsGone = true; }

  std::vector<std::string> Failures() {
    const bool none = std::all_of(m_readings.begin(), m_readings.end(), [](const Reading& r) { return r.samples == 0; });
    if (none) {
      for (int e : kEntries)
        if (Text(e) != kNoSignal) Fail(ReadoutName(e) + " reads " + Text(e) + " with no sample on the screen");
      return m_failures;
    }
    Levels();
    Times();
    return m_failures;
  }

  // The markers of channel 1's readouts (Avg(1) and Freq.(1), the markers following the
  // newer that reads a value): on the period's crossings, on the level of the samples,
  // or none. A zoom window's time markers stand in the pane whose samples its times read
  // (the main pane where the fallback gives the main window's), its level line in its own.
  std::vector<std::string> MarkerFailures(const CSettingArchive& s, bool following) {
    std::ostringstream text;
    const bool period = Number(Text(kFrequency)).has_value(), level = Number(Text(kAverage)).has_value();
    if (!period && !level) {
      if (following) text << "markers shown while Avg(1) reads " << Text(kAverage) << " and Freq.(1) " << Text(kFrequency);
    } else if (!following || s.m_nMarkerReadout != 0) {
      text << "no markers on channel 1 beside Avg(1) " << Text(kAverage) << " and Freq.(1) " << Text(kFrequency);
    } else if (period) {
      // Each time marker on a crossing of the samples of its pane, a period apart.
      const bool mainPane = m_fallback && s.m_bZoomMeasureFlag == 1;
      const bool paneAllowed = mainPane ? m_source != Source::kOwn : m_source != Source::kMain;
      const std::vector<Reading>& pane = mainPane ? *m_fallback : m_readings;
      const auto onCrossing = [&](double x) {
        if (mainPane && m_source == Source::kUnknown) return true;
        const double column = x + kCentre;
        for (const Reading& r : pane)
          for (const std::vector<double>* list : {&r.rising, &r.falling})
            for (double c : *list)
              if (std::fabs(c - column) <= 2.5) return true;
        return false;
      };
      if (s.m_nMarkerTimeKind != 0 || !paneAllowed || !onCrossing(s.m_dCursorX1) || !onCrossing(s.m_dCursorX2))
        text << "Freq.(1) " << Text(kFrequency) << " with its markers at columns " << s.m_dCursorX1 + kCentre << " and "
             << s.m_dCursorX2 + kCentre << (m_fallback ? mainPane ? " of the main pane" : " of the zoom pane" : "")
             << " (time kind " << s.m_nMarkerTimeKind << "), no crossing of the samples there";
    } else {
      // A level line on the average's level (codes of the trace: 48 a volt here); no time
      // lines, or running the cycle's two on the screen (both on one column where there is
      // no cycle).
      const double avg = *Number(Text(kAverage));
      const bool cycle = s.m_bRunning != 0 && s.m_nMarkerTimeKind == 10 && s.m_dCursorX1 >= -kCentre &&
                         s.m_dCursorX2 <= kColumns - kCentre && s.m_dCursorX1 <= s.m_dCursorX2;
      if ((s.m_nMarkerTimeKind != 9 && !cycle) || s.m_nMarkerLevelKind != 0 || std::fabs(-s.m_nCursorY1 - avg * 48.0) > 2.0 ||
          (m_fallback && s.m_bZoomMeasureFlag == 1))
        text << "Avg(1) " << Text(kAverage) << " with markers of time kind " << s.m_nMarkerTimeKind << ", level kind "
             << s.m_nMarkerLevelKind << " at row code " << -s.m_nCursorY1 << ", time lines at columns "
             << s.m_dCursorX1 + kCentre << " and " << s.m_dCursorX2 + kCentre
             << (m_fallback && s.m_bZoomMeasureFlag == 1 ? " of the main pane" : "");
    }
    if (!text.str().empty()) Fail(text.str());
    return m_failures;
  }

 private:
  const std::string& Text(int entry) const { return m_texts[static_cast<size_t>(entry)]; }
  void Fail(const std::string& what) { m_failures.push_back(what); }

  // The lowest and highest a value takes over the readings.
  template <typename Of>
  static std::pair<double, double> Span(const std::vector<Reading>& readings, Of of) {
    double low = 1e300, high = -1e300;
    for (const Reading& r : readings) {
      if (r.samples == 0) continue;
      low = std::min(low, of(r));
      high = std::max(high, of(r));
    }
    return {low, high};
  }
  // Whether every reading holds edges as the zoom pass counts them, none does, or either.
  enum class Edges { kSure, kNone, kEither };
  // A period counts one to `mostPoints` points a column.
  static Edges EdgesOf(const std::vector<Reading>& readings, double mostPoints, bool emptyColumnsSpan) {
    bool sure = true, none = true;
    for (const Reading& r : readings) {
      const double swing = (r.max - r.min) / kCodeVolts;
      // The main span counts a column without samples as code 0: a span beyond 20.
      const bool empty = r.samples == 0 || r.first >= 2.0 || r.last <= kColumns - 2.0;
      const bool full = r.samples > 0 && r.first < 0.1 && r.last > kColumns - 0.1;
      const auto inner = [&](const std::vector<double>& list) {
        return std::count_if(list.begin(), list.end(), [&](double c) { return c > r.first + 2.0 && c < r.last - 2.0; });
      };
      const bool swings = swing > 11.0 - 1e-6 || (emptyColumnsSpan && empty);
      const bool flat = swing < 9.0 + 1e-6 && (!emptyColumnsSpan || full);
      const bool crosses = (inner(r.rising) >= 2 || inner(r.falling) >= 2) && r.period >= 11.0;
      // Too few crossings for a period, as a reading's sureNone counts them.
      const bool seldom = r.rising.size() + r.falling.size() <= 1 || (r.period > 0 && r.period * mostPoints <= 9.0);
      sure = sure && r.samples > 0 && swings && crosses;
      none = none && (r.samples == 0 || flat || seldom);
    }
    return sure ? Edges::kSure : none ? Edges::kNone : Edges::kEither;
  }
  static bool Edged(const std::vector<Reading>& readings) {
    return std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r.surePeriod; });
  }
  static bool Edgeless(const std::vector<Reading>& readings) {
    return std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r.sureNone; });
  }

  void Levels() {
    // Samples that cover a whole column wherever the screen stands within a column are
    // on the screen beyond doubt.
    const bool sure = !m_recordsGone &&
                      std::all_of(m_readings.begin(), m_readings.end(), [](const Reading& r) { return r.samples > 0; }) &&
                      m_want.wholeColumns > 0;
    const double tolerance = std::max(0.02 * (m_want.max - m_want.min), kCodeVolts) + 1e-4;
    std::optional<double> got[CResultTable::kEntries];
    const struct {
      int entry;
      double (*of)(const Reading&);
    } levels[] = {
        {kAverage, [](const Reading& r) { return r.mean; }},
        {kMax, [](const Reading& r) { return r.max; }},
        {kMin, [](const Reading& r) { return r.min; }},
        {kPeakToPeak, [](const Reading& r) { return r.max - r.min; }},
        {kDeviation, [](const Reading& r) { return r.deviation; }},
        {kRmsDc, [](const Reading& r) { return r.rms; }},
    };
    // The zoom window's Avg reads the main window's samples where the fallback holds and
    // the zoom window holds a period of its own; without one, its own samples.
    const Source averageSource = m_source == Source::kMain ? FallbackAverage() : m_source;
    const bool averageKnown = averageSource != Source::kUnknown;
    std::vector<Reading> average;
    if (averageSource != Source::kMain) average = m_readings;
    if (averageSource != Source::kOwn) average.insert(average.end(), m_fallback->begin(), m_fallback->end());
    for (const auto& [entry, of] : levels) {
      got[entry] = Number(Text(entry));
      if (!sure || (entry == kAverage && !averageKnown)) continue;
      const auto [low, high] = Span(entry == kAverage ? average : m_readings, of);
      std::ostringstream text;
      const double slack = tolerance + Rounding(Text(entry));
      if (!got[entry] || *got[entry] < low - slack || *got[entry] > high + slack) {
        text << ReadoutName(entry) << " reads " << Text(entry) << ", its samples " << low;
        if (high > low + 1e-9) text << " to " << high;
        text << " V";
        Fail(text.str());
      }
    }
    // The main window's Avg need not lie between the zoom window's Min and Max.
    const bool mainAverage = averageSource == Source::kMain || !averageKnown || (averageSource == Source::kEither && got[kAverage] && [&] {
                               const auto [low, high] = Span(*m_fallback, [](const Reading& r) { return r.mean; });
                               return *got[kAverage] >= low - tolerance && *got[kAverage] <= high + tolerance;
                             }());
    if (got[kMin] && got[kAverage] && got[kMax] && !mainAverage &&
        !(*got[kMin] <= *got[kAverage] && *got[kAverage] <= *got[kMax]))
      Fail("Min " + Text(kMin) + " <= Avg " + Text(kAverage) + " <= Max " + Text(kMax) + " does not hold");
    if (got[kDeviation] && got[kPeakToPeak] && *got[kDeviation] > *got[kPeakToPeak] / 2.0 + 1e-3)
      Fail("Std Dev " + Text(kDeviation) + " beyond Pk-Pk / 2, Pk-Pk " + Text(kPeakToPeak));
  }

  void Times() {
    if (m_recordsGone) return;
    // A window that may hold no sample may read none.
    const bool maybeEmpty = std::any_of(m_readings.begin(), m_readings.end(), [](const Reading& r) { return r.samples == 0; });
    if (maybeEmpty && std::all_of(std::begin(kTimes), std::end(kTimes), [&](int e) { return Text(e) == kNoSignal; })) return;
    // The zoom window's times are the main window's where the fallback holds; where it may
    // or may not, either set of times passes.
    if (m_source == Source::kOwn) return Times(m_readings, m_column);
    if (m_source == Source::kMain) return Times(*m_fallback, m_fallbackColumn);
    if (m_source == Source::kUnknown) return;
    std::vector<std::string> kept;
    std::swap(kept, m_failures);
    Times(m_readings, m_column);
    std::vector<std::string> own;
    std::swap(own, m_failures);
    Times(*m_fallback, m_fallbackColumn);
    const bool mainFails = !m_failures.empty();
    m_failures = std::move(kept);
    if (!own.empty() && mainFails) m_failures.insert(m_failures.end(), own.begin(), own.end());
  }
  void Times(const std::vector<Reading>& readings, double column) {
    const Reading& want = readings.front();
    const bool none = Edgeless(readings);
    const bool sure = Edged(readings);
    if (none) {
      // Samples on slivers of columns only may be shown as none.
      const bool slivers = want.wholeColumns == 0;
      for (int e : kTimes)
        if (Text(e) != kNoEdges && !(slivers && Text(e) == kNoSignal))
          Fail(ReadoutName(e) + " reads " + Text(e) + " where the samples cross too seldom");
      return;
    }
    const std::optional<double> period = Number(Text(kPeriod)), frequency = Number(Text(kFrequency));
    const std::optional<double> duty = Number(Text(kDuty));
    if (!period || !frequency || !duty) {
      if (sure)
        Fail("the times read " + Text(kFrequency) + ", " + Text(kPeriod) + ", " + Text(kDuty) + " where the samples cross " +
             std::to_string(want.rising.size()) + " times rising");
      return;
    }
    // One period of those the samples hold from one crossing to the next.
    const double shortest = Span(readings, [](const Reading& r) { return r.period > 0 ? r.shortest : 1e9; }).first;
    const double longest = Span(readings, [](const Reading& r) { return r.period > 0 ? r.longest : 1e9; }).second;
    if (shortest > 1e8) return;  // no reading holds a period
    const double low = shortest * column, high = longest * column;
    const double slack = std::max(0.02 * high, column);
    std::ostringstream text;
    if (*period < low - slack || *period > high + slack)
      text << "Period " << Text(kPeriod) << ", its samples " << low << " to " << high << " s; ";
    if (1.0 / *frequency < low - slack || 1.0 / *frequency > high + slack)
      text << "Freq. " << Text(kFrequency) << ", its samples " << 1.0 / high << " to " << 1.0 / low << " Hz; ";
    if (want.width > 0 && want.period > 0) {
      // The first pulse's width (or the next one's, where the first may be missed) over
      // one of the periods the samples hold.
      const double next = want.nextWidth > 0 ? want.nextWidth : want.width;
      const double seconds = want.shortest * column, width = std::max(want.width, next) * column;
      const double most = width / seconds * 100.0;
      const double least = std::min(want.width, next) * column / (want.longest * column) * 100.0;
      const double dutySlack = (std::max(0.02 * width, column) + most / 100.0 * slack) / seconds * 100.0 + 0.1;
      if (*duty < least - dutySlack || *duty > most + dutySlack) {
        text << "+Duty " << Text(kDuty) << ", its samples " << least;
        if (most > least + 1e-9) text << " to " << most;
        text << " %";
      }
    }
    if (!text.str().empty()) Fail(text.str());
    WidthsAccountForThePeriod(readings);
  }
  // Where in every reading the samples cross the middle level a whole number of columns
  // apart, every crossing of a kind as far from the next, the points of the zoom pane
  // repeat that often and any period of them holds the same points above the middle: W+
  // and W- add up to the Period, +Duty and -Duty to 100.1 % (each carries its 0.05), as far
  // as the texts' rounding. (The pane counted a crossing a point after its two-point step:
  // a point on the middle level made its W- two points long.)
  void WidthsAccountForThePeriod(const std::vector<Reading>& readings) {
    if (m_fallback == nullptr) return;
    const auto whole = [](const Reading& r) {
      return r.period > 0 && r.longest - r.shortest < 1e-6 && std::fabs(r.shortest - std::round(r.shortest)) < 1e-6;
    };
    if (!std::all_of(readings.begin(), readings.end(), whole)) return;
    const std::optional<double> up = Number(Text(kPosWidth)), down = Number(Text(kNegWidth)),
                                period = Number(Text(kPeriod)), upDuty = Number(Text(kDuty)),
                                downDuty = Number(Text(kNegDuty));
    if (!up || !down || !period || !upDuty || !downDuty) return;
    const double widthSlack = Rounding(Text(kPosWidth)) + Rounding(Text(kNegWidth)) + Rounding(Text(kPeriod)) + 1e-12;
    if (std::fabs(*up + *down - *period) > widthSlack)
      Fail("W+ " + Text(kPosWidth) + " and W- " + Text(kNegWidth) + " beside Period " + Text(kPeriod));
    const double dutySlack = Rounding(Text(kDuty)) + Rounding(Text(kNegDuty)) + 1e-9;
    if (std::fabs(*upDuty + *downDuty - 100.1) > dutySlack)
      Fail("+Duty " + Text(kDuty) + " and -Duty " + Text(kNegDuty) + " add up to " + std::to_string(*upDuty + *downDuty) +
           " %");
  }

  const std::vector<Reading>& m_readings;
  const Reading& m_want;
  const std::vector<std::string>& m_texts;
  double m_column;
  // Which samples the times and the Avg read: a zoom window's own, the main window's,
  // either, or its own or the main window's where the main window's are unknown.
  enum class Source { kOwn, kMain, kEither, kUnknown };
  const std::vector<Reading>* m_fallback = nullptr;
  double m_fallbackColumn = 0;
  Source m_source = Source::kOwn;
  bool m_recordsGone = false;
  std::vector<std::string> m_failures;

  // Whose samples a zoom window's Avg reads where its times are the main window's: its own
  // where it holds no period beyond doubt (a swing under the edge search's, or a single
  // crossing), the main window's where it holds one beyond doubt (a period too short for
  // its times), else either.
  Source FallbackAverage() const {
    const auto none = [](const Reading& r) {
      return r.max - r.min < 9.0 * kCodeVolts || r.rising.size() + r.falling.size() <= 1;
    };
    const auto some = [](const Reading& r) { return r.surePeriod; };
    if (std::all_of(m_readings.begin(), m_readings.end(), none)) return Source::kOwn;
    if (std::all_of(m_readings.begin(), m_readings.end(), some)) return Source::kMain;
    return Source::kEither;
  }
};

// ===== The chain

// What a drawn trace holds: the points with a sample (code 0 is none), in volts at 1 V/div
// with the channel at position 0 (0 V at code 256, 48 codes a division).
struct Drawn {
  int points = 0, first = 0, last = 0;
  double mean = 0, min = 0, max = 0;
};
inline Drawn DrawnOf(const uint16_t* trace, int length) {
  Drawn d;
  double sum = 0;
  d.min = 1e9;
  d.max = -1e9;
  for (int i = 0; i < length; ++i) {
    if (trace[i] == 0) continue;
    const double v = (trace[i] - 256.0) / 48.0;
    if (d.points++ == 0) d.first = i;
    d.last = i;
    sum += v;
    d.min = std::min(d.min, v);
    d.max = std::max(d.max, v);
  }
  if (d.points > 0) d.mean = sum / d.points;
  return d;
}

// Failures gathered by the view and the readout they concern: the count of each kind
// and its first case, so that a fault that shows in thousands of views reads as one line.
class Failures {
 public:
  void Add(const std::string& group, const std::string& where, const std::string& what) {
    const std::string kind = group + ": " + what.substr(0, what.find(' ', what.find(' ') + 1));
    auto found = std::find_if(m_kinds.begin(), m_kinds.end(), [&](const Kind& k) { return k.name == kind; });
    if (found == m_kinds.end()) {
      m_kinds.push_back({kind, 0, where + ": " + what});
      found = m_kinds.end() - 1;
    }
    ++found->count;
    ++m_count;
  }
  int Count() const { return m_count; }
  // The kinds, the most frequent first, as far as `most` of them.
  std::string Summary(size_t most = 80) const {
    std::vector<Kind> kinds = m_kinds;
    std::stable_sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) { return a.count > b.count; });
    std::ostringstream text;
    for (size_t i = 0; i < kinds.size() && i < most; ++i)
      text << kinds[i].count << " x " << kinds[i].name << "; first: " << kinds[i].first << "\n";
    if (kinds.size() > most) text << kinds.size() - most << " kinds more\n";
    return text.str();
  }

 private:
  struct Kind {
    std::string name;
    int count;
    std::string first;
  };
  std::vector<Kind> m_kinds;
  int m_count = 0;
};

// The positions of a window a sweep takes at one time base: those every run takes (its
// edge cases) and the others, of which a run may take a sample.
struct PositionSet {
  std::vector<double> always, others;

  PositionSet Rounded() const { return Mapped([](double x) { return std::round(x); }); }
  // Each position as `origin` less it.
  PositionSet From(double origin) const { return Mapped([&](double x) { return origin - x; }); }
  // Only the positions `reached` holds, each once, in order; none of `always` among the others.
  template <typename Reached>
  void Keep(Reached reached) {
    for (std::vector<double>* list : {&always, &others}) {
      std::erase_if(*list, [&](double x) { return !reached(x); });
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::erase_if(others, [&](double x) { return std::binary_search(always.begin(), always.end(), x); });
  }
  std::vector<double> All() const {
    std::vector<double> all = always;
    all.insert(all.end(), others.begin(), others.end());
    std::sort(all.begin(), all.end());
    return all;
  }

 private:
  template <typename Map>
  PositionSet Mapped(Map map) const {
    PositionSet mapped;
    for (const double x : always) mapped.always.push_back(map(x));
    for (const double x : others) mapped.others.push_back(map(x));
    return mapped;
  }
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The views a run of a sweep takes: the edge cases always, and of the other positions of
// each window at each time base as many as a seed draws (fewer under the sanitizers, which
// read the same paths many times slower); QUORLIN_SWEEP_FULL=1 takes every view. The seed
// is QUORLIN_SWEEP_SEED where it is set, else a fixed one, so that every run of a build
// reads the same views; each shard draws from it and the shard's name, and prints it.
class ViewSample {
 public:
  static constexpr int kDrawn = kSanitized ? 2 : 8;
  static constexpr uint64_t kDefaultSeed = 11;

  ViewSample() {
    const char* full = std::getenv("QUORLIN_SWEEP_FULL");
    m_full = full != nullptr && std::string(full) == "1";
    const char* seed = std::getenv("QUORLIN_SWEEP_SEED");
    m_seed = seed != nullptr && *seed != '\0' ? std::stoull(seed) : kDefaultSeed;
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a of the shard's name
    for (const char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    m_draw.seed(m_seed ^ hash);
    std::cout << "[   SWEEP  ] " << Note() << "\n";
  }

  // The positions every run takes and `count` others drawn (all of them where the whole
  // space runs), in order.
  std::vector<double> Take(const PositionSet& set, int count = kDrawn) {
    if (m_full) return set.All();
    std::vector<double> others = set.others, taken = set.always;
    for (int i = 0; i < count && !others.empty(); ++i) {
      const size_t pick = m_draw() % others.size();
      taken.push_back(others[pick]);
      others.erase(others.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    std::sort(taken.begin(), taken.end());
    return taken;
  }
  std::string Note() const {
    return m_full ? "every view (QUORLIN_SWEEP_FULL=1)"
                  : "edge cases and a sample drawn from seed " + std::to_string(m_seed) + " (QUORLIN_SWEEP_SEED=" +
                        std::to_string(m_seed) + " draws it again, QUORLIN_SWEEP_FULL=1 takes every view)";
  }

 private:
  bool m_full = false;
  uint64_t m_seed = 0;
  std::mt19937_64 m_draw;
};

// The shapes on channels 1 and 2 of one record: each shape on either channel.
constexpr int kPairs[][2] = {{kSquare, kSine}, {kPulse, kDc}, {kSine, kSquare}, {kDc, kPulse}};

// `tdc`: the TDC count of every trigger (0: any of the unit's window, as asynchronous
// triggers give).
inline board::BoardConfig BoardOf(const ModelCase& model, int tdc = 0) {
  board::BoardConfig config;
  config.model = model.boardModel;
  config.frontEnd.tdcFixed = tdc;
  config.ch1 = SourceOf(kShapes[kSquare], 15);
  config.ch2 = SourceOf(kShapes[kSine], 15);
  return config;
}

class ChainFixture : public SamplingFixture {
 protected:
  explicit ChainFixture(const ModelCase& model, int tdc = 0) : SamplingFixture(BoardOf(model, tdc)), m_model(model) {
    // The calibration tables the board's unit ships with: its trigger comparators switch
    // at the levels the instrument sets.
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    for (const char* name : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"})
      std::filesystem::copy_file(std::filesystem::path(SHIPPED_CALIBRATION_DIR) / name,
                                 m_root.Host(std::string("NAND Flash/") + name));
    s.m_nModelFlag = model.modelFlag;
    s.ReloadCalibration();
    // The unit's fine-time (TDC) window, as its self-calibration measures it.
    s.m_nCalMin = m_board.Config().frontEnd.tdcMin;
    s.m_nCalMax = m_board.Config().frontEnd.tdcMax;
    s.m_nTimeReference = 1;  // centre
    CMeasurement& engine = GetMeasurement();
    engine.m_strNoSignal = kNoSignal;
    engine.m_strNoEdges = kNoEdges;
    for (int channel = 0; channel < 2; ++channel) {
      s.SetChannelProbeValue(channel, 1);
      s.SetChannelShow(channel, 1);
      s.SetVoltDivisionHw(channel, 5, 0);  // 1 V/div
      s.SetChannelPosition(channel, 0, 1);
    }
    // Avg(1) and Freq.(1) on the screen with the markers on: they follow the newer of the
    // two that reads a value.
    CScopeView& view = GetScopeView();
    view.DeleteMeasureReadouts();
    view.CreateMeasureReadout(0, 0, kAverage, 0);
    view.CreateMeasureReadout(0, 0, kFrequency, 0);
    s.m_bMeasureOn = 1;
    // Each sweep starts on one reading of the clock, whatever ran before it in the process:
    // the first set-up of a process takes the clock 10 ms further than a later one, which
    // moves the phase of a signal the trigger does not lock in every record after it (a
    // view of the 10 % pulse far before its trigger read another record in a run of all
    // the sweeps than in a run of its own).
    if (Now() < kSetUpEndsMs) Advance(kSetUpEndsMs - Now());
  }
  static constexpr uint64_t kSetUpEndsMs = 1000;
  ~ChainFixture() override { GetScopeView().DeleteMeasureReadouts(); }

  // Moves the clock and waits until the board has completed the record whose time that
  // reached: the completion runs on the pacer's thread, and a pass that found it still
  // to come would read another record than the same pass on another run.
  void Advance(uint64_t ms) {
    m_clock.Advance(ms);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_board.Acquisition().PacerSettled()) {
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the board never completed its record";
      std::this_thread::yield();
    }
  }

  // Runs the acquisition in Auto at time base `index` with the shapes on channels 1 and
  // 2, triggered on the channel whose shape crosses the level.
  void Run(int index, int16_t type, const Shape& one, const Shape& two) {
    m_board.Acquisition().SetSignal(0, SourceOf(one, index));
    m_board.Acquisition().SetSignal(1, SourceOf(two, index));
    s.SetEdgeTriggerSource(one.periodDivisions > 0 ? 1 : 0);
    s.SetRunStop(1);
    // As the Acquire menu's keys choose the type: an average starts anew.
    s.m_nAcquireType = type;
    s.m_bRedrawRequest = 1;
    s.SetTimeBaseHw(index);
    s.SetDelay(0.0);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    Passes(5);
  }
  // RUN/STOP as its key stops the acquisition.
  void Stop() {
    s.SetRunStop(0);
    hw.WriteAcquisitionCommand();
    hw.NotifySettingChanged();
    s.m_bCh1Running = s.m_Channel1.m_bShow;
    s.m_bCh2Running = s.m_Channel2.m_bShow;
    Passes(1);
    m_samples.reset();  // a new record
  }

  // Shows the stopped record at time base `index` (as the time-base keys do).
  void ViewAt(int index) {
    if (m_samples) m_samples->Forget();
    s.SetTimeBaseHw(index);
    s.ClipDelayLimits();
    hw.NotifySettingChanged();
  }
  // Moves the screen to a delay (as the position keys do) and lets the loop show and
  // measure it.
  bool MoveTo(double delay) {
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    return Measured();
  }
  // Runs passes until one has measured what they read (the passes that see a change
  // program the view, and a time-base change discards the next two): false when ten
  // passes measured nothing.
  bool Measured() {
    Advance(400);  // past the readouts' interval
    const int before = GetMeasurement().m_nMeasurePasses;
    for (int pass = 0; pass < 10; ++pass) {
      Passes(1);
      if (GetMeasurement().m_nMeasurePasses != before) return true;
    }
    return false;
  }

  RecordPlace Record() {
    const board::FpgaAcquisition::Record record = m_board.Acquisition().LastRecord();
    return {static_cast<int64_t>(record.length), static_cast<int64_t>(record.triggerAddress), record.addressSeconds,
            record.triggerPhase};
  }
  ScreenPlace Screen() const {
    return {ColumnSeconds(s.m_nTimeBaseIndex), m_rollTrigger ? *m_rollTrigger : kCentre + s.GetDelay() + m_triggerShift};
  }
  // The board's samples of the stopped record, kept from its first reading on: it is read
  // at thousands of views.
  std::vector<Reading> ReadScreen(const ScreenPlace& screen, int channel) {
    std::vector<Reading> readings = Readings(Samples(), screen, channel);
    if (m_earlier) {
      const std::vector<Reading> earlier = Readings(*m_earlier, screen, channel);
      readings.insert(readings.end(), earlier.begin(), earlier.end());
    }
    return readings;
  }
  // The first of them: the screen where it stands at many times a column.
  Reading ReadShown(const ScreenPlace& screen, int channel) {
    RecordSamples& samples = Samples();
    return samples.Read(screen, channel, ManyOf(samples.Place(), screen), 0.0);
  }
  RecordSamples& Samples() {
    if (!m_samples) {
      const RecordPlace record = Record();
      board::FpgaAcquisition& fpga = m_board.Acquisition();
      std::vector<WORD> words(static_cast<size_t>(record.length));
      for (int64_t a = 0; a < record.length; ++a) words[static_cast<size_t>(a)] = fpga.SampleAt(a);
      m_samples.emplace(record, [words = std::move(words)](int64_t a) { return words[static_cast<size_t>(a)]; });
    }
    return *m_samples;
  }
  static std::vector<std::string> Texts(int table) {
    CScopeView& view = GetScopeView();
    std::lock_guard lock(view.m_csResults);
    std::vector<std::string> texts;
    for (int e = 0; e < CResultTable::kEntries; ++e) texts.push_back(view.ResultTable(table).Text(e));
    return texts;
  }

  // What the drawn trace of a channel holds (for the failure texts, beside the readouts):
  // its points with samples, their levels and the measurement window.
  std::string DrawnText(int channel, bool zoom = false) const {
    const CScopeGraph& g = hw.m_Overlay;
    const uint16_t* trace = zoom ? (channel == 0 ? g.m_pZoomTraceCh1 : g.m_pZoomTraceCh2).get()
                                 : (channel == 0 ? g.m_pTraceCh1 : g.m_pTraceCh2).get();
    const Drawn d = DrawnOf(trace, s.m_nRecordLength);
    std::ostringstream text;
    text << "; the trace holds " << d.points << " points";
    if (d.points > 0) text << " from " << d.first << " to " << d.last << ", " << d.min << " to " << d.max << " V, mean " << d.mean;
    if (zoom) {
      text << "; zoom window " << s.m_nZoomMeasureWindowStart << " to " << s.m_nZoomMeasureWindowEnd;
    } else {
      text << "; window " << s.m_nMeasureWindowStart << " to " << s.m_nMeasureWindowEnd;
    }
    return text.str();
  }

  // Where the board's samples stand on the screen (for the failure texts).
  static std::string SampledText(const Reading& r) {
    std::ostringstream text;
    if (r.samples == 0) return "; no sample on the screen";
    text << "; samples from column " << r.first << " to " << r.last;
    return text.str();
  }

  // The shifts of a screen (columns from its middle to the trigger point) that put the
  // record's ends at every column within a division of either screen edge, and the screen
  // at one-division steps elsewhere (where the record is more than 40 divisions wide, 40
  // steps spread over it); `column` is the screen's column time. Those a run always takes:
  // each end on either screen edge, one to three columns in and a division in, and where
  // the screen holds one to three of the record's samples.
  PositionSet Shifts(double column) {
    const RecordPlace record = Record();
    // The record's ends in columns from the trigger point, and an address in columns.
    const double head = -static_cast<double>(record.trigger) * record.addressSeconds / column;
    const double tail = static_cast<double>(record.length - record.trigger) * record.addressSeconds / column;
    const double address = record.addressSeconds / column;
    std::vector<int> always = {0, 1, 2, 3, 50};
    for (int samples = 1; samples <= 3; ++samples) {
      const int edge = static_cast<int>(std::ceil(samples * address));
      if (edge <= 50) always.insert(always.end(), {edge - 1, edge});
    }
    PositionSet shifts;
    for (const double end : {head, tail}) {
      for (int edge = 0; edge <= 50; ++edge) {
        auto& set = std::find(always.begin(), always.end(), edge) != always.end() ? shifts.always : shifts.others;
        set.push_back(edge - kCentre - end);
        set.push_back(kColumns - edge - kCentre - end);
      }
    }
    const double first = -50.0 - kCentre - tail, last = kColumns + 50.0 - kCentre - head;
    const double step = std::max(50.0, std::ceil((last - first) / 40.0 / 50.0) * 50.0);
    for (double x = first; x <= last; x += step) shifts.others.push_back(x);
    return shifts;
  }
  // The delays of the main window those shifts give, as far as the delay's limits at this
  // time base reach; every run takes the limits and the trigger point in the middle.
  PositionSet Positions() {
    const double kept = s.m_dDelay;
    const auto reached = [&](double d) {
      s.SetDelay(d);
      return s.GetDelay() == d;
    };
    PositionSet delays = Shifts(ColumnSeconds(s.m_nTimeBaseIndex)).Rounded();
    delays.always.push_back(0.0);
    for (const double limit : {-1e12, 1e12}) {
      s.SetDelay(limit);
      delays.always.push_back(s.GetDelay());
    }
    delays.Keep(reached);
    s.SetDelay(kept);
    return delays;
  }
  // The zoom window's positions those shifts give, as far as its limits reach (taken
  // always); `widened`: position 0 too (the zoom window about the main window's middle,
  // taken always) and one-division steps from limit to limit.
  PositionSet ZoomPositions(bool widened = true) {
    const double zoomColumn = ColumnSeconds(s.CalcOffsetTimeBaseIndex());
    const double ratio = ColumnSeconds(s.m_nTimeBaseIndex) / zoomColumn;
    const double kept = s.GetHorizontalPosition();
    const auto reached = [&](double p) {
      s.SetZoomPosition(p, s.m_nZoomSteps, 1);
      return s.GetHorizontalPosition() == p;
    };
    PositionSet positions = Shifts(zoomColumn).From(s.GetDelay() * ratio).Rounded();
    if (widened) positions.always.push_back(0.0);
    double limits[2] = {};
    for (int i = 0; i < 2; ++i) {
      s.SetZoomPosition(i == 0 ? -1e12 : 1e12, s.m_nZoomSteps, 1);
      limits[i] = s.GetHorizontalPosition();
      positions.always.push_back(limits[i]);
    }
    // From limit to limit, where the record does not reach: one-division steps, or 40
    // spread over them.
    const double step = std::max(50.0, std::ceil((limits[1] - limits[0]) / 40.0 / 50.0) * 50.0);
    for (double p = limits[0] + step; widened && p < limits[1]; p += step) positions.others.push_back(std::round(p));
    positions.Keep(reached);
    s.SetZoomPosition(kept, s.m_nZoomSteps, 1);
    return positions;
  }
  static std::vector<double> Sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
  }
  // The zoom window as its key shows it, `steps` time bases finer than the main window:
  // false where the main window's time base leaves no finer one.
  bool Zoom(int steps) {
    s.SetZoomSteps(steps);
    if (s.m_nZoomSteps != steps) return false;
    s.SetAcquisitionMode(kModeZoom);
    s.SetZoomPosition(0.0, s.m_nZoomSteps, 1);
    hw.NotifySettingChanged();
    return true;
  }
  void Unzoom() {
    s.SetAcquisitionMode(kModeMain);
    hw.NotifySettingChanged();
  }
  bool MoveZoomTo(double position) {
    s.SetZoomPosition(position, s.m_nZoomSteps, 1);
    hw.NotifySettingChanged();
    return Measured();
  }
  // The zoom window's columns: from the main window's middle, `position` zoom columns on.
  // The zoom pane holds each sample until the next.
  ScreenPlace ZoomScreen() {
    const double zoomColumn = ColumnSeconds(s.CalcOffsetTimeBaseIndex());
    return {zoomColumn,
            kCentre - s.GetHorizontalPosition() + (s.GetDelay() + m_triggerShift) * ColumnSeconds(s.m_nTimeBaseIndex) / zoomColumn,
            true};
  }

  // The zoom window's readings. A running pane whose samples stand more than a column apart
  // draws each where its address starts and a straight line to the next, not the sample
  // held until the next: its levels are those of the lines, and where it holds many
  // samples, much those of the samples within it alone (the lines at its edges run toward
  // samples beyond it, where a held sample stands). A pane of a few samples flat but for
  // one reads the lines: a lone sample's level spans half its neighbours' addresses, not
  // its own (a square's last high sample at the record's start read Std Dev 0.41 V held,
  // 0.25 V on the lines the pane draws).
  std::vector<Reading> ZoomReadings(int channel) {
    const ScreenPlace zoom = ZoomScreen();
    std::vector<Reading> readings = ReadScreen(zoom, channel);
    if (s.m_bRunning && Samples().Place().addressSeconds > zoom.columnSeconds) {
      for (const Reading& r : {Samples().ReadPoints(zoom, channel),
                               Samples().ReadJoined(zoom, channel, ManyOf(Samples().Place(), zoom))})
        if (r.samples > 0) readings.push_back(r);
    }
    return readings;
  }

  // Checks both channels' readouts (and channel 1's markers in the main window) against
  // the samples on the main window or the zoom window, the shapes on channels 1 and 2.
  // `record`: the record's own time base; `mainShown`: for each channel, whether the main
  // window shows the board's last record (not a running average of records it no longer
  // holds), so that the zoom window's fallback to it can be checked.
  void CheckView(Failures& failures, const std::string& where, const std::string& group, bool zoom,
                 const Shape* const (&shapes)[2], int record, const bool (&mainShown)[2] = {true, true}) {
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<Reading> main = ReadScreen(Screen(), channel);
      const std::vector<Reading> want = zoom ? ZoomReadings(channel) : main;
      const std::vector<std::string> texts = Texts(channel);
      const double column = ColumnSeconds(zoom ? s.CalcOffsetTimeBaseIndex() : s.m_nTimeBaseIndex);
      ReadoutCheck check(want, texts, column);
      if (zoom) {
        check.FallBackTo(main, ColumnSeconds(s.m_nTimeBaseIndex), std::max(1.0, column / ColumnSeconds(record)),
                         mainShown[channel]);
      } else if (!mainShown[channel]) {
        check.ShowsRecordsGone();
      }
      std::vector<std::string> found = check.Failures();
      if (channel == 0 && m_markersChecked) found = check.MarkerFailures(s, GetMeasurement().m_bMarkersFollowAReading);
      for (const std::string& f : found)
        failures.Add(group + ", " + shapes[channel]->name,
                     where + ", " + shapes[channel]->name + " on channel " + std::to_string(channel + 1),
                     f + DrawnText(channel, zoom) + SampledText(want.front()));
    }
  }

  platform::test::TempRoot m_root;
  const ModelCase& m_model;
  std::optional<RecordSamples> m_samples;
  // A running record still filling: its samples as far as it had filled when the pass
  // that read it began (m_samples: when it ended).
  std::optional<RecordSamples> m_earlier;
  bool m_markersChecked = true;  // channel 1's markers as well as the readouts
  // Roll mode: the trigger point's column, the record's last sample on the screen's last.
  std::optional<double> m_rollTrigger;
  // Columns of the main window the screen shows the trigger point right of where the delay
  // puts it (the running sweep's reading of the trigger position it programs).
  double m_triggerShift = 0;
};

// The zoom window's steps finer than the main window.
constexpr int kZoomSteps = 2;

inline std::string Text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}


struct CoarseCase {
  int model;  // index into kModels
  int type;   // index into kTypes
};

// The cases of both models with each of `count` values of the case's second field.
template <typename Case>
inline std::vector<Case> EveryModelWith(int count) {
  std::vector<Case> cases;
  for (int model = 0; model < 2; ++model)
    for (int i = 0; i < count; ++i) cases.push_back({model, i});
  return cases;
}

// A test name of a case's words: every character but letters and digits as '_'.
inline std::string TestNameOf(std::string words) {
  for (char& c : words)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return words;
}

inline std::string CoarseCaseName(const ::testing::TestParamInfo<CoarseCase>& info) {
  return TestNameOf(std::string(kModels[info.param.model].name) + "_" + kTypes[info.param.type].name);
}

}  // namespace hwtest
