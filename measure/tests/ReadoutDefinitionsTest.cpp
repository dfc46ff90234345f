// Every level readout of the pass within its own definition on the samples the screen
// shows: Min <= Base <= Top <= Max, Min <= Avg <= Max, Amplitude and Pk-Pk >= 0,
// Std Dev <= Pk-Pk / 2, RMS >= |Avg|, Crest = peak / RMS, Overshoot and Preshoot from the
// levels read; running and stopped at the same view read the same texts, clip marks too.
// Checked over tables of records: each acquisition type's record shape, running and
// stopped, windows whose samples are missing at either end (a running record at the
// delay's pre-trigger limit, a roll filling the screen), levels beyond the screen. And
// the answers the samples make clear: the levels of a record with missing samples are
// those of its samples; a single edge's Base and Top its two levels; a Peak-detect band's
// deviation and RMS those of both extremes of each step.
#include <cmath>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

constexpr double kVoltsPerCode = 1.0 / 48.0;  // 1 V/div, probe 1
constexpr int kZero = 256;

// Result indexes of the level readouts.
enum Entry { kAmpl = 13, kAvg = 14, kBase = 15, kCrest = 16, kMax = 18, kMin = 19, kOver = 20, kPkPk = 21,
             kPre = 22, kStd = 23, kTop = 24, kRmsAc = 25, kRmsDc = 26 };

// A readout as a user reads it: its clip mark ('<', '>' or none) and its number in volts
// (percent, or the plain number of a crest factor); nothing for a word.
struct Reading {
  char mark = 0;
  std::optional<double> value;
};

Reading Read(const std::string& text) {
  Reading r;
  std::string rest = text;
  if (!rest.empty() && (rest[0] == '<' || rest[0] == '>')) {
    r.mark = rest[0];
    rest.erase(0, 1);
  }
  std::istringstream in(rest);
  double value = 0;
  if (!(in >> value)) return r;
  std::string unit;
  in >> unit;
  if (unit == "mV") value *= 1e-3;
  if (unit == "uV") value *= 1e-6;
  if (unit == "kV") value *= 1e3;
  r.value = value;
  return r;
}

// The faults of table t against the definitions, each a line naming the readouts.
std::vector<std::string> DefinitionFaults(int t) {
  CResultTable& table = GetScopeView().ResultTable(t);
  std::vector<std::string> faults;
  auto get = [&](int e) { return Read(table.Text(e)); };
  const Reading ampl = get(kAmpl), avg = get(kAvg), base = get(kBase), crest = get(kCrest), max = get(kMax),
                min = get(kMin), over = get(kOver), pkpk = get(kPkPk), pre = get(kPre), std = get(kStd),
                top = get(kTop), rmsDc = get(kRmsDc);
  const Reading all[] = {ampl, avg, base, crest, max, min, over, pkpk, pre, std, top, rmsDc};
  for (const Reading& r : all) {
    if (!r.value) return {"a level readout reads a word: " + table.Text(kAvg) + ", " + table.Text(kMax)};
  }
  // One code's rounding either way.
  constexpr double slack = kVoltsPerCode + 1e-6;
  auto say = [&](const std::string& what, std::initializer_list<int> entries) {
    std::string line = what + ":";
    for (int e : entries) line += " [" + std::to_string(e) + "] " + table.Text(e);
    faults.push_back(line);
  };
  if (!(*min.value <= *base.value + slack && *base.value <= *top.value + slack && *top.value <= *max.value + slack))
    say("Min <= Base <= Top <= Max", {kMin, kBase, kTop, kMax});
  if (!(*min.value <= *avg.value + slack && *avg.value <= *max.value + slack)) say("Min <= Avg <= Max", {kMin, kAvg, kMax});
  if (*ampl.value < 0 || *pkpk.value < 0) say("Amplitude, Pk-Pk >= 0", {kAmpl, kPkPk});
  if (*std.value > *pkpk.value / 2 + slack) say("Std Dev <= Pk-Pk / 2", {kStd, kPkPk});
  if (*rmsDc.value < std::fabs(*avg.value) - slack) say("RMS >= |Avg|", {kRmsDc, kAvg});
  const double peak = std::max(std::fabs(*max.value), std::fabs(*min.value));
  if (peak > slack && *rmsDc.value <= 0) say("a peak beside an RMS of 0", {kMax, kMin, kRmsDc, kCrest});
  if (*rmsDc.value > 2 * slack && max.mark == 0 && min.mark == 0 &&
      std::fabs(*crest.value - peak / *rmsDc.value) > 0.02 * peak / *rmsDc.value + 0.01)
    say("Crest = peak / RMS", {kCrest, kMax, kMin, kRmsDc});
  // Overshoot and preshoot: shares of the amplitude read, from the levels read (0 below
  // 13 codes of amplitude).
  if (*over.value < -0.06 || *pre.value < -0.06) say("Overshoot, Preshoot >= 0", {kOver, kPre});
  if (*ampl.value >= 14 * kVoltsPerCode && ampl.mark == 0) {
    const double overshoot = (*max.value - *top.value) * 100 / *ampl.value;
    const double preshoot = (*base.value - *min.value) * 100 / *ampl.value;
    const double percentSlack = 2 * slack * 100 / *ampl.value + 0.01;
    if (std::fabs(*over.value - overshoot) > percentSlack || std::fabs(*pre.value - preshoot) > percentSlack)
      say("Overshoot, Preshoot from the levels read", {kOver, kPre, kMax, kTop, kBase, kMin, kAmpl});
  }
  return faults;
}

// A record's shape, in codes, as each acquisition type's work trace holds it.
using Shape = std::function<std::vector<uint16_t>(int points)>;

std::vector<uint16_t> Of(int points, const std::function<double(int)>& code) {
  std::vector<uint16_t> record(12000, 0);
  for (int i = 0; i < points; ++i)
    record[static_cast<size_t>(i)] = static_cast<uint16_t>(std::clamp(std::lround(code(i)), 2L, 510L));
  return record;
}

// Gaussian noise of `sigma` codes about a level, seeded.
std::function<double(int)> Noisy(double level, double sigma, unsigned seed) {
  auto generator = std::make_shared<std::mt19937>(seed);
  auto noise = std::make_shared<std::normal_distribution<double>>(0.0, sigma);
  return [=](int) { return level + (*noise)(*generator); };
}

struct ShapeCase {
  const char* name;
  Shape shape;
};

// Periods are counted in the record's points: `points` / 600 a column.
const ShapeCase kShapes[] = {
    {"square 0-3 V, 4 periods", [](int n) { return Of(n, [n](int i) { return (i * 8 / n) % 2 ? kZero + 144 : kZero; }); }},
    {"one rising edge", [](int n) { return Of(n, [n](int i) { return i < n * 11 / 20 ? kZero : kZero + 144; }); }},
    {"sine 2 V, 3 periods",
     [](int n) { return Of(n, [n](int i) { return kZero + 96 * std::sin(2 * std::numbers::pi * 3 * i / n); }); }},
    // A step's highest and lowest sample, in the order they came (Peak detect).
    {"band of a fast sine",
     [](int n) { return Of(n, [](int i) { return kZero + (i % 2 ? -48 : 48) * (0.9 + 0.1 * std::sin(i * 0.37)); }); }},
    {"noisy level below the screen", [](int n) { return Of(n, Noisy(kZero - 197, 14, 7)); }},
    {"noisy level above the screen", [](int n) { return Of(n, Noisy(kZero + 205, 10, 8)); }},
    {"level far below the screen with noise", [](int n) { return Of(n, Noisy(kZero - 240, 4, 9)); }},
    {"square beyond both bounds",
     [](int n) { return Of(n, [n](int i) { return (i * 10 / n) % 2 ? kZero + 230 : kZero - 230; }); }},
    {"noisy square", [](int n) {
       auto noise = Noisy(0, 6, 10);
       return Of(n, [n, noise](int i) { return ((i * 6 / n) % 2 ? kZero + 100 : kZero - 20) + noise(i); });
     }},
};

struct Acquire {
  const char* name;
  int type;    // the acquisition type setting
  int points;  // its record's points
};

constexpr Acquire kTypes[] = {
    {"Normal", 0, 1200}, {"Peak detect", 2, 1200}, {"High resolution", 3, 12000}, {"Average", 4, 1200}};

// Where the record leaves the screen without samples: none, its head (a record at the
// delay's pre-trigger limit, a re-armed Normal record moved left), its tail (a roll
// filling the screen from the left).
struct Missing {
  const char* name;
  double head, tail;  // shares of the record without a sample
};

constexpr Missing kMissing[] = {{"whole", 0, 0}, {"head missing", 0.5, 0}, {"tail missing", 0, 0.6},
                                {"both ends missing", 0.3, 0.3}};

// A record as the stopped record keeps it: each code beyond the screen a code beyond its
// bound, 0 (no sample) as it is.
std::vector<uint16_t> AsStopped(std::vector<uint16_t> record) {
  for (uint16_t& code : record) {
    if (code != 0) code = static_cast<uint16_t>(std::clamp<int>(code, 63, 449));
  }
  return record;
}

class ReadoutDefinitionsTest : public BootedMeasureTest {
 protected:
  // The pass over channel 1 (and the same record on channel 2), running or stopped at the
  // record's own view (stopped, as the stopped record keeps it), or stopped and shown
  // `finer` time base steps finer than it was taken; the main window's pass, or the zoom
  // window's with the record in both windows.
  void Measure(const std::vector<uint16_t>& record, const Acquire& type, bool running, int finer = 0,
               bool zoom = false) {
    CSettingArchive& s = Settings();
    s.m_bRunning = running ? 1 : 0;
    s.m_nAcquireType = static_cast<int16_t>(type.type);
    if (finer > 0) s.m_nTimeBaseIndex = 10;
    s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex + finer;
    s.m_nMeasureWindowStart = s.m_nZoomMeasureWindowStart = 0;
    s.m_nMeasureWindowEnd = s.m_nZoomMeasureWindowEnd = static_cast<int16_t>(type.points);
    const std::vector<uint16_t> kept = running ? record : AsStopped(record);
    const uint16_t* codes = kept.data();
    if (zoom) {
      engine->ZoomCalcMeasureOn(type.points, codes, codes, codes, codes, codes, codes, 0, 0, 0, 0, 3, 0);
    } else {
      engine->CalcMeasure(type.points, codes, codes, codes, 0, 0, 0, 0, 3, 0);
    }
  }
  static std::string Text(int entry) { return GetScopeView().ResultTable(0).Text(entry); }
  static std::vector<uint16_t> Cut(std::vector<uint16_t> record, const Acquire& type, const Missing& m) {
    const int head = static_cast<int>(m.head * type.points), tail = static_cast<int>(m.tail * type.points);
    std::fill(record.begin(), record.begin() + head, 0);
    std::fill(record.begin() + (type.points - tail), record.begin() + type.points, 0);
    return record;
  }
};

TEST_F(ReadoutDefinitionsTest, EveryLevelReadoutKeepsItsDefinitionRunningAndStopped) {
  std::vector<std::string> failures;
  for (const ShapeCase& shape : kShapes) {
    for (const Acquire& type : kTypes) {
      const std::vector<uint16_t> whole = shape.shape(type.points);
      for (const Missing& missing : kMissing) {
        const std::vector<uint16_t> record = Cut(whole, type, missing);
        std::vector<std::string> texts[2];
        for (const bool running : {true, false}) {
          MeasureTest::SetUp();
          Measure(record, type, running);
          const std::string where = std::string(shape.name) + ", " + type.name + ", " + missing.name + ", " +
                                    (running ? "running" : "stopped") + ": ";
          for (const std::string& fault : DefinitionFaults(0)) failures.push_back(where + fault);
          for (int e = kAmpl; e <= kRmsDc; ++e) texts[running ? 0 : 1].push_back(Text(e));
        }
        for (size_t i = 0; i < texts[0].size(); ++i) {
          if (texts[0][i] != texts[1][i])
            failures.push_back(std::string(shape.name) + ", " + type.name + ", " + missing.name + ": [" +
                               std::to_string(kAmpl + i) + "] reads " + texts[0][i] + " running, " + texts[1][i] +
                               " stopped");
        }
      }
    }
  }
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 40); ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " faults, the first:\n" << shown;
}

// The levels a running record's samples make clear, wherever it leaves the screen without
// samples: a 0 V to 3 V square reads the mean and deviation of its samples, Min 0, Max
// 3 V, Base 0 and Top 3 V, the points without a sample left out (they read Avg -25.9 V
// and a deviation of 27 V beside Min 0 and Max 3 V).
TEST_F(ReadoutDefinitionsTest, ARunningRecordReadsTheSamplesItHolds) {
  std::vector<std::string> failures;
  for (const Acquire& type : kTypes) {
    for (const Missing& missing : kMissing) {
      MeasureTest::SetUp();
      const std::vector<uint16_t> record = Cut(kShapes[0].shape(type.points), type, missing);
      Measure(record, type, true);
      // The samples' own mean and deviation.
      double sum = 0, squares = 0, count = 0;
      for (const uint16_t code : record) {
        if (code == 0) continue;
        sum += (code - kZero) * kVoltsPerCode;
        squares += std::pow((code - kZero) * kVoltsPerCode, 2);
        ++count;
      }
      const double mean = sum / count, deviation = std::sqrt(squares / count - mean * mean);
      const std::pair<int, double> wanted[] = {{kAvg, mean}, {kMin, 0.0}, {kMax, 3.0},
                                               {kBase, 0.0}, {kTop, 3.0}, {kStd, deviation}};
      for (const auto& [entry, volts] : wanted) {
        const Reading got = Read(Text(entry));
        // The column the levels leave out at the record's end moves them a little.
        if (!got.value || got.mark != 0 || std::fabs(*got.value - volts) > 0.05)
          failures.push_back(std::string(type.name) + ", " + missing.name + ": [" + std::to_string(entry) + "] " +
                             Text(entry) + ", the samples " + std::to_string(volts) + " V");
      }
    }
  }
  std::string shown;
  for (const std::string& f : failures) shown += f + "\n";
  EXPECT_TRUE(failures.empty()) << shown;
}

// A level with one point inside the window that holds no sample (a record read as it fills
// draws one between its parts at the delay's pre-trigger limit): the levels are those of
// the same level whole, running and stopped, in every acquisition type (a flat 1.25 V
// read Std Dev 133.531 mV beside Pk-Pk 0 and Avg 1.245 V).
TEST_F(ReadoutDefinitionsTest, APointWithoutASampleInsideTheWindowIsNoLevel) {
  std::vector<std::string> failures;
  for (const Acquire& type : kTypes) {
    const std::vector<uint16_t> whole(static_cast<size_t>(type.points), static_cast<uint16_t>(kZero + 60));
    std::vector<uint16_t> holed = whole;
    holed[holed.size() / 2 - 1] = 0;
    for (const bool running : {true, false}) {
      std::vector<std::string> texts[2];
      for (const std::vector<uint16_t>* record : {&whole, static_cast<const std::vector<uint16_t>*>(&holed)}) {
        MeasureTest::SetUp();
        Measure(*record, type, running);
        for (const int entry : {kAvg, kStd, kRmsDc, kRmsAc, kMax, kMin, kPkPk})
          texts[record == &whole ? 0 : 1].push_back(Text(entry));
      }
      if (texts[0] != texts[1])
        failures.push_back(std::string(type.name) + (running ? ", running" : ", stopped") + ": Avg, Std Dev, RMS DC, " +
                           "RMS AC, Max, Min, Pk-Pk read " + texts[1][0] + ", " + texts[1][1] + ", " + texts[1][2] + ", " +
                           texts[1][3] + ", " + texts[1][4] + ", " + texts[1][5] + ", " + texts[1][6] + " with the point, " +
                           texts[0][0] + ", " + texts[0][1] + ", " + texts[0][2] + ", " + texts[0][3] + ", " + texts[0][4] +
                           ", " + texts[0][5] + ", " + texts[0][6] + " without");
    }
  }
  std::string shown;
  for (const std::string& f : failures) shown += f + "\n";
  EXPECT_TRUE(failures.empty()) << shown;
}

// One rising edge on the screen, no whole period: Base is its low level and Top its high
// one, Preshoot and Overshoot 0 (Base read the high level, 3.000 V = Top, Preshoot 100 %),
// wherever the edge stands.
TEST_F(ReadoutDefinitionsTest, ASingleEdgeReadsItsTwoLevels) {
  std::vector<std::string> failures;
  for (const Acquire& type : kTypes) {
    for (const int percent : {20, 50, 80}) {
      for (const bool running : {true, false}) {
        MeasureTest::SetUp();
        const int edge = type.points * percent / 100;
        Measure(Of(type.points, [edge](int i) { return i < edge ? kZero : kZero + 144; }), type, running);
        const std::pair<int, double> wanted[] = {{kBase, 0.0}, {kTop, 3.0}, {kPre, 0.0}, {kOver, 0.0}};
        for (const auto& [entry, value] : wanted) {
          const Reading got = Read(Text(entry));
          if (!got.value || std::fabs(*got.value - value) > 0.05)
            failures.push_back(std::string(type.name) + ", the edge at " + std::to_string(percent) + " %, " +
                               (running ? "running" : "stopped") + ": [" + std::to_string(entry) + "] " + Text(entry));
        }
      }
    }
  }
  std::string shown;
  for (const std::string& f : failures) shown += f + "\n";
  EXPECT_TRUE(failures.empty()) << shown;
}

// Peak detect's record holds each step's highest and lowest sample: a ±1 V band reads a
// deviation and RMS of about 1 V and a crest factor of about 1 (they read 0, 0 and
// 48,000,000, the mean of each pair taken for a level), running and stopped.
TEST_F(ReadoutDefinitionsTest, APeakDetectBandCountsBothExtremesOfEachStep) {
  const Acquire& peak = kTypes[1];
  const std::vector<uint16_t> band = Of(peak.points, [](int i) { return kZero + (i % 2 ? -48 : 48); });
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    MeasureTest::SetUp();
    Measure(band, peak, running);
    for (const int entry : {kStd, kRmsDc, kRmsAc}) {
      const Reading got = Read(Text(entry));
      ASSERT_TRUE(got.value) << Text(entry);
      EXPECT_NEAR(*got.value, 1.0, 0.05) << entry << ": " << Text(entry);
    }
    const Reading crest = Read(Text(kCrest));
    ASSERT_TRUE(crest.value) << Text(kCrest);
    EXPECT_NEAR(*crest.value, 1.0, 0.05) << Text(kCrest);
  }
}

// A stopped record shown finer than it was taken: its last column is the line toward the
// next sample beyond the screen, no sample of it. A screen flat at 2 V whose last point
// holds -1 V reads Avg 2 V and no deviation, the levels over the points Min and Max read
// (Peak detect read Avg 1.997 V and Std Dev 86 mV beside Pk-Pk 0), in either reduction.
TEST_F(ReadoutDefinitionsTest, ARecordShownFinerLeavesItsLastColumnOutOfItsLevels) {
  const Acquire cases[] = {kTypes[0], kTypes[1], {"Normal of 12000", 0, 12000}, {"Peak detect of 12000", 2, 12000}};
  for (const Acquire& type : cases) {
    SCOPED_TRACE(type.name);
    MeasureTest::SetUp();
    const int last = type.points - 1;
    const std::vector<uint16_t> record = Of(type.points, [last](int i) { return i == last ? kZero - 48 : kZero + 96; });
    Measure(record, type, false, 4);
    for (const std::string& fault : DefinitionFaults(0)) ADD_FAILURE() << fault;
    const std::pair<int, double> wanted[] = {{kMax, 2.0}, {kMin, 2.0}, {kAvg, 2.0}, {kStd, 0.0}, {kRmsDc, 2.0}};
    for (const auto& [entry, volts] : wanted) {
      const Reading got = Read(Text(entry));
      ASSERT_TRUE(got.value) << entry << ": " << Text(entry);
      EXPECT_NEAR(*got.value, volts, 1e-3) << entry << ": " << Text(entry);
    }
  }
}

// A screen flat at 2 V but for one point at -1 V at either end of the record, where a
// window's levels may or may not read it (the line toward a sample beyond a screen shown
// finer, the pairs at the ends of a record of pair means): every level readout reads it or
// none does. Min reads -1 V exactly where it moves the mean or the deviation, Max 2 V, and
// the readouts keep their definitions, in every acquisition type and reduction, main and
// zoom window, running and stopped (a running High-resolution record whose last column
// held the edge read Std Dev 6 mV beside Pk-Pk 0, Peak detect 86 mV).
TEST_F(ReadoutDefinitionsTest, MaxAndMinReadThePointsTheLevelsRead) {
  const Acquire types[] = {kTypes[0], kTypes[1], kTypes[2], kTypes[3], {"Normal of 12000", 0, 12000},
                           {"Peak detect of 12000", 2, 12000}};
  struct View {
    const char* name;
    bool running;
    int finer;  // time base steps finer than the record was taken
  };
  const View views[] = {{"running", true, 0}, {"stopped", false, 0}, {"stopped, shown finer", false, 4}};
  std::vector<std::string> failures;
  for (const Acquire& type : types) {
    for (const int edge : {0, 1, type.points - 2, type.points - 1}) {
      for (const View& view : views) {
        for (const bool zoom : {false, true}) {
          MeasureTest::SetUp();
          Measure(Of(type.points, [edge](int i) { return i == edge ? kZero - 48 : kZero + 96; }), type, view.running,
                  view.finer, zoom);
          const std::string where = std::string(type.name) + ", the edge at point " + std::to_string(edge) + ", " +
                                    view.name + (zoom ? ", zoom window: " : ", main window: ");
          for (const std::string& fault : DefinitionFaults(0)) failures.push_back(where + fault);
          const Reading avg = Read(Text(kAvg)), std = Read(Text(kStd)), max = Read(Text(kMax)), min = Read(Text(kMin));
          if (!avg.value || !std.value || !max.value || !min.value) {
            failures.push_back(where + "a level reads a word");
            continue;
          }
          const bool levelsRead = std::fabs(*avg.value - 2.0) > 1e-4 || *std.value > 1e-4;
          const bool minRead = std::fabs(*min.value + 1.0) < 1e-3;
          if (levelsRead != minRead || (!minRead && std::fabs(*min.value - 2.0) > 1e-3) ||
              std::fabs(*max.value - 2.0) > 1e-3)
            failures.push_back(where + "Avg " + Text(kAvg) + ", Std Dev " + Text(kStd) + " beside Min " + Text(kMin) +
                               ", Max " + Text(kMax));
        }
      }
    }
  }
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 40); ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " faults, the first:\n" << shown;
}

// A noisy level partly beyond the screen's bottom reads the same texts running and
// stopped, its mean marked as a bound ("<"): its samples beyond the screen are known only
// to lie there (running it read "<-4.000 V" and a deviation of 203 mV, stopped "-3.937 V"
// without a mark and 98 mV).
TEST_F(ReadoutDefinitionsTest, ALevelPartlyBeyondTheScreenReadsABoundRunningAndStopped) {
  const Acquire& normal = kTypes[0];
  const std::vector<uint16_t> record = kShapes[4].shape(normal.points);
  std::string texts[2][2];
  for (const bool running : {true, false}) {
    MeasureTest::SetUp();
    Measure(record, normal, running);
    texts[running ? 0 : 1][0] = Text(kAvg);
    texts[running ? 0 : 1][1] = Text(kStd);
    EXPECT_EQ(Read(Text(kAvg)).mark, '<') << Text(kAvg);
    EXPECT_EQ(Read(Text(kMin)).mark, '<') << Text(kMin);
  }
  EXPECT_EQ(texts[0][0], texts[1][0]);
  EXPECT_EQ(texts[0][1], texts[1][1]);
}

}  // namespace
}  // namespace measure_test
