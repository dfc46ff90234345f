// A stopped record viewed at any time base and horizontal position reads what its own
// samples inside the screen hold: a sweep over both models' record widths, records taken
// at 20, 50, 100, 200 us/div and 1 ms/div, views from three steps finer to five steps
// coarser, positions from a whole record left to a whole record right in steps of one
// division, and a square, a sine, a 10 % pulse and a DC level on both channels. Each
// readout is checked against a reading of its own, made here from the display points
// that hold samples (no helper of the engine is used): levels within 2 % of the samples'
// peak-to-peak or one code,
// times within 2 % or one display column, the no-edges word where fewer than two
// crossings of a kind lie on the screen or a period spans fewer than 10 of the record's
// points, and everywhere Min <= Avg <= Max and Std Dev <= Pk-Pk / 2.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/tests/MeasureTestSupport.h"
#include "measure/tests/ReadoutNumber.h"
#include "measure/tests/SampleMoments.h"

namespace measure_test {
namespace {

constexpr const char* kNoSignal = "No signal";
constexpr const char* kNoEdges = "No edges";
constexpr int kPoints = 1200;  // display points of the short record: two a screen column
constexpr int kPerColumn = kPoints / 600;

// Seconds per division of a time-base index (8 is 1 us/div; 1-2-5 steps).
double SecondsPerDivision(int index) {
  constexpr double kMantissa[] = {1.0, 2.0, 5.0};
  return kMantissa[(index - 8) % 3] * std::pow(10.0, (index - 8) / 3) * 1e-6;
}

// Signals in codes (0 V at 256) over the time in divisions of the record's own base.
double Wrap(double t, double period) { return t / period - std::floor(t / period); }
double SquareCodes(double t) { return Wrap(t + 0.3, 4.0) < 0.5 ? 352.0 : 160.0; }
double SineCodes(double t) { return 256.0 + 80.0 * std::sin(2.0 * std::numbers::pi * (t + 0.2) / 2.5); }
double PulseCodes(double t) { return Wrap(t + 0.7, 3.0) < 0.1 ? 400.0 : 180.0; }
double DcCodes(double) { return 300.0; }

struct Signal {
  const char* name;
  double (*codes)(double);
};
constexpr Signal kSignals[] = {
    {"square", SquareCodes}, {"sine", SineCodes}, {"10 % pulse", PulseCodes}, {"DC", DcCodes}};

// One view of a stopped record: the record taken at index `stop` with `halfWidth` of its
// own columns either side of its trigger, shown at index `shown` with the screen's middle
// `delay` shown columns after the trigger.
struct View {
  int stop, shown, halfWidth;
  double delay;
  // Own columns per shown column.
  double Spacing() const { return SecondsPerDivision(shown) / SecondsPerDivision(stop); }
};

// The display trace a view shows: the record's sample at each display point it covers
// (coarser: the record's own display point there; finer: the record's memory holds
// samples finer than the screen), 0 (no sample) elsewhere.
std::vector<uint16_t> Display(const View& v, double (*codes)(double)) {
  std::vector<uint16_t> trace(12000, 0);
  const double spacing = v.Spacing();
  for (int i = 0; i < kPoints; ++i) {
    double own = (static_cast<double>(i) / kPerColumn - 300.0 + v.delay) * spacing;
    if (spacing > 1.0) own = std::round(own * kPerColumn) / kPerColumn;
    if (own < -v.halfWidth || own >= v.halfWidth) continue;
    trace[static_cast<size_t>(i)] = static_cast<uint16_t>(std::lround(codes(own / 50.0)));
  }
  return trace;
}

// What the screen's samples hold, read here on their own.
struct Reading {
  bool sampled = false;
  double mean = 0, rms = 0, deviation = 0, max = 0, min = 0;  // codes from 0 V
  // Times in shown columns; a period of 0: no two crossings of a kind.
  double period = 0, width = 0;
  bool surePeriod = false, sureNone = false;  // the word or a number beyond doubt
  int first = 0, end = 0;  // display points holding samples
};

// The screen's first and last column are not measured: the work trace repeats their
// neighbours there, and the extremes scan leaves them out.
constexpr int kFirstMeasured = kPerColumn, kEndMeasured = kPoints - kPerColumn;

// `ownPoints`: the record's own points a shown column holds (its samples one by one where
// the view is coarser than the record, its columns elsewhere), in which a period must
// span 10 points to be read.
Reading Read(const std::vector<uint16_t>& trace, double ownPoints) {
  Reading r;
  std::vector<int> at;
  for (int i = kFirstMeasured; i < kEndMeasured; ++i)
    if (trace[static_cast<size_t>(i)] != 0) at.push_back(i);
  if (at.empty()) return r;
  r.sampled = true;
  r.first = at.front();
  r.end = at.back() + 1;
  std::vector<double> codes;
  for (int i : at) codes.push_back(trace[static_cast<size_t>(i)] - 256.0);
  const Moments m = MomentsOf(codes);
  r.mean = m.mean;
  r.rms = m.rms;
  r.deviation = m.deviation;
  r.max = m.max;
  r.min = m.min;
  // Crossings of the middle level between neighbouring samples, in shown columns.
  const double middle = (r.max + r.min) / 2.0 + 256.0;
  std::vector<double> rising, falling;
  for (size_t j = 1; j < at.size(); ++j) {
    const double a = trace[static_cast<size_t>(at[j - 1])], b = trace[static_cast<size_t>(at[j])];
    const double column = static_cast<double>(at[j]) / kPerColumn;
    if (a <= middle && b > middle) rising.push_back(column);
    if (a > middle && b <= middle) falling.push_back(column);
  }
  // Crossings within two columns of the samples' ends may or may not be searched.
  const double low = static_cast<double>(r.first) / kPerColumn + 2.0, high = static_cast<double>(r.end) / kPerColumn - 2.0;
  const auto inner = [&](const std::vector<double>& list) {
    return std::count_if(list.begin(), list.end(), [&](double c) { return c > low && c < high; });
  };
  const std::vector<double>& kind = rising.size() >= 2 ? rising : falling;
  if (kind.size() >= 2) r.period = (kind.back() - kind.front()) / static_cast<double>(kind.size() - 1);
  if (!rising.empty()) {
    const auto down = std::find_if(falling.begin(), falling.end(), [&](double c) { return c > rising.front(); });
    if (down != falling.end()) r.width = *down - rising.front();
  }
  const bool small = r.max - r.min < 20.0;
  r.surePeriod = !small && (inner(rising) >= 2 || inner(falling) >= 2) && r.period * ownPoints >= 11.0;
  r.sureNone = small || (rising.size() < 2 && falling.size() < 2) || r.period * ownPoints < 9.0;
  return r;
}

class StoppedRecordSweepTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    engine->m_strNoSignal = kNoSignal;
    engine->m_strNoEdges = kNoEdges;
    GetHardware().m_bBootComplete = 1;
  }
  void TearDown() override { GetHardware().m_bBootComplete = 0; }

  static std::string Text(int table, int entry) { return GetScopeView().ResultTable(table).Text(entry); }

  // Checks table t against the reading of its samples; failures go into `failures`.
  static void Check(int t, const Reading& want, const View& v, const std::string& where,
                    std::vector<std::string>& failures) {
    const auto fail = [&](const std::string& what) { failures.push_back(where + ": " + what); };
    constexpr int kEntries[] = {2, 5, 6, 14, 18, 19, 21, 23, 26};
    if (!want.sampled) {
      for (int e : kEntries)
        if (Text(t, e) != kNoSignal) fail("entry " + std::to_string(e) + " reads " + Text(t, e) + " off the record");
      return;
    }
    constexpr double kVoltsPerCode = 1.0 / 48.0;  // 1 V/div, probe 1
    const auto level = [&](int entry, const char* name, double codes) -> double {
      const std::optional<double> got = Number(Text(t, entry));
      if (!got) {
        fail(std::string(name) + " reads " + Text(t, entry));
        return codes * kVoltsPerCode;
      }
      const double tolerance = std::max(0.02 * (want.max - want.min), 1.0) * kVoltsPerCode;
      if (std::fabs(*got - codes * kVoltsPerCode) > tolerance + 1e-4) {
        std::ostringstream text;
        text << name << " " << Text(t, entry) << ", its samples " << codes * kVoltsPerCode << " V";
        fail(text.str());
      }
      return *got;
    };
    const double avg = level(14, "Avg", want.mean), rms = level(26, "RMS DC", want.rms);
    const double deviation = level(23, "Std Dev", want.deviation), max = level(18, "Max", want.max);
    const double min = level(19, "Min", want.min), peak = level(21, "Pk-Pk", want.max - want.min);
    (void)rms;
    if (!(min <= avg + 1e-9 && avg <= max + 1e-9)) fail("Min <= Avg <= Max does not hold");
    if (deviation > peak / 2.0 + 1e-9) fail("Std Dev " + Text(t, 23) + " beyond Pk-Pk / 2 " + Text(t, 21));

    // Times: the word, or within 2 % or one shown column of the samples' own.
    const double column = SecondsPerDivision(v.shown) / 50.0;
    const std::optional<double> period = Number(Text(t, 6)), frequency = Number(Text(t, 5));
    const std::optional<double> duty = Number(Text(t, 2));
    if (want.sureNone) {
      for (int e : {2, 5, 6})
        if (Text(t, e) != kNoEdges) fail("entry " + std::to_string(e) + " reads " + Text(t, e) + ", not the word");
      return;
    }
    if (!period || !frequency || !duty) {
      if (want.surePeriod) fail("times read " + Text(t, 5) + ", " + Text(t, 6) + ", " + Text(t, 2));
      return;
    }
    const double seconds = want.period * column, slack = std::max(0.02 * seconds, column);
    if (std::fabs(*period - seconds) > slack)
      fail("Period " + Text(t, 6) + ", its samples " + std::to_string(seconds * 1e6) + " us");
    if (std::fabs(1.0 / *frequency - seconds) > slack)
      fail("Freq. " + Text(t, 5) + ", its samples " + std::to_string(1.0 / seconds) + " Hz");
    if (want.width > 0) {
      const double width = want.width * column, share = width / seconds * 100.0;
      const double dutySlack = (std::max(0.02 * width, column) + share / 100.0 * slack) / seconds * 100.0 + 0.1;
      if (std::fabs(*duty - share) > dutySlack)
        fail("+Duty " + Text(t, 2) + ", its samples " + std::to_string(share) + " %");
    }
  }
};

TEST_F(StoppedRecordSweepTest, EveryViewReadsTheSamplesOnItsScreen) {
  struct Model {
    const char* name;
    int (*halfWidth)(int stop);  // own columns either side of the record's trigger
  };
  const Model models[] = {
      {"1 GS/s", [](int) { return 300; }},
      {"2 GS/s", [](int stop) { return stop == 12 ? 1250 : 500; }},
  };
  std::vector<std::string> failures;
  int views = 0;
  for (const Model& model : models) {
    for (const int stop : {12, 13, 14, 15, 17}) {
      for (int steps = -3; steps <= 5; ++steps) {
        View v{stop, stop + steps, model.halfWidth(stop), 0.0};
        // The record's width in shown columns, and the positions one division apart.
        const double width = 2.0 * v.halfWidth / v.Spacing();
        const int divisions = static_cast<int>(std::ceil(width / 50.0));
        for (int position = -divisions; position <= divisions; ++position) {
          v.delay = 50.0 * position;
          for (size_t first = 0; first < std::size(kSignals); ++first) {
            const Signal& one = kSignals[first];
            const Signal& two = kSignals[(first + 1) % std::size(kSignals)];
            MeasureTest::SetUp();
            engine->m_strNoSignal = kNoSignal;
            engine->m_strNoEdges = kNoEdges;
            CSettingArchive& s = Settings();
            s.m_bRunning = 0;
            s.m_nStopTimeBaseIndex = static_cast<int16_t>(v.stop);
            s.m_nTimeBaseIndex = static_cast<int16_t>(v.shown);
            const std::vector<uint16_t> ch1 = Display(v, one.codes), ch2 = Display(v, two.codes);
            const double ownPoints = v.Spacing() > 1.0 ? kPerColumn : 1.0;
            const Reading r1 = Read(ch1, ownPoints), r2 = Read(ch2, ownPoints);
            // The window the stopped record's placement gives: the points it covers.
            s.m_nMeasureWindowStart = static_cast<int16_t>(r1.sampled ? r1.first : kPoints);
            s.m_nMeasureWindowEnd = static_cast<int16_t>(r1.sampled ? r1.end : kPoints);
            engine->CalcMeasure(kPoints, ch1.data(), ch2.data(), ch1.data(), 0, 0, 0, 0, 3, 0);
            ++views;
            std::ostringstream where;
            where << model.name << ", record at " << SecondsPerDivision(v.stop) * 1e6 << " us/div viewed at "
                  << SecondsPerDivision(v.shown) * 1e6 << " us/div, position " << position << " div, ";
            Check(0, r1, v, where.str() + one.name + " on channel 1", failures);
            Check(1, r2, v, where.str() + two.name + " on channel 2", failures);
          }
        }
      }
    }
  }
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 40); ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " readouts of " << views << " views wrong, the first:\n"
                                << shown;
}

}  // namespace
}  // namespace measure_test
