// A stopped record's window that holds only a few of its samples (the record moved until
// its end stands a column inside the screen, or viewed so coarse that it shrinks to a
// column) measures those samples: their level, a deviation of 0, Min = Avg = Max, the
// no-edges word for every time; a window without one reads the no-signal word. Both
// record sizes, the record's own time base, a finer and two coarser views, either end of
// the screen, both channels at different levels.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

constexpr const char* kNoSignal = "No signal";
constexpr const char* kNoEdges = "No edges";
constexpr double kVoltsPerCode = 1.0 / 48.0;  // 1 V/div, probe 1

// A readout's number in its base unit (V, Hz, s, %); nothing for a word or a clip mark.
std::optional<double> Number(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  if (!(in >> value)) return std::nullopt;
  std::string unit;
  in >> unit;
  if (unit.size() == 2 && unit[0] == 'm') return value * 1e-3;
  if (unit.size() == 2 && unit[0] == 'u') return value * 1e-6;
  return value;
}

class StoppedWindowSamplesTest : public BootedMeasureTest {
 protected:  static std::string Text(int table, int entry) { return GetScopeView().ResultTable(table).Text(entry); }
};

TEST_F(StoppedWindowSamplesTest, AFewSamplesReadTheirLevel) {
  struct Place {
    const char* name;
    bool atRight;  // the samples stand at the screen's right end (else its left end)
  };
  constexpr Place kPlaces[] = {{"left end", false}, {"right end", true}};
  constexpr int kCodes[2] = {256 + 48, 256 - 96};  // channel 1 at 1 V, channel 2 at -2 V
  std::vector<std::string> failures;
  for (const int points : {1200, 12000}) {
    for (const int shown : {13, 14, 15, 19}) {
      for (const Place& place : kPlaces) {
        for (const int samples : {0, 1, 2, 3, 25}) {
          MeasureTest::SetUp();
          engine->m_strNoSignal = kNoSignal;
          engine->m_strNoEdges = kNoEdges;
          CSettingArchive& s = Settings();
          s.m_bRunning = 0;
          s.m_nStopTimeBaseIndex = 14;
          s.m_nTimeBaseIndex = static_cast<int16_t>(shown);
          const int first = place.atRight ? points - samples : 0;
          std::vector<uint16_t> ch1(12000, 0), ch2(12000, 0);
          for (int i = first; i < first + samples; ++i) {
            ch1[static_cast<size_t>(i)] = kCodes[0];
            ch2[static_cast<size_t>(i)] = kCodes[1];
          }
          // The window the record's placement gives: from its first sample to its end.
          s.m_nMeasureWindowStart = static_cast<int16_t>(samples == 0 ? points : first);
          s.m_nMeasureWindowEnd = static_cast<int16_t>(samples == 0 ? points : first + samples);
          engine->CalcMeasure(points, ch1.data(), ch2.data(), ch1.data(), 0, 0, 0, 0, 3, 0);
          std::ostringstream where;
          where << points << " points, index 14 viewed at " << shown << ", " << samples << " samples at the "
                << place.name << ", ";
          for (int t = 0; t < 2; ++t) {
            const std::string channel = where.str() + "channel " + std::to_string(t + 1) + ": ";
            const auto fail = [&](const std::string& what) { failures.push_back(channel + what); };
            if (samples == 0) {
              for (int e : {5, 14, 18, 19, 21, 23})
                if (Text(t, e) != kNoSignal) fail("entry " + std::to_string(e) + " reads " + Text(t, e));
              continue;
            }
            const double level = (kCodes[t] - 256) * kVoltsPerCode;
            // Avg, Max and Min at the samples' level; Pk-Pk and Std Dev 0.
            const std::pair<int, double> wanted[] = {{14, level}, {18, level}, {19, level}, {21, 0.0}, {23, 0.0}};
            for (const auto& [entry, volts] : wanted) {
              const std::optional<double> got = Number(Text(t, entry));
              if (!got || std::abs(*got - volts) > kVoltsPerCode + 1e-6)
                fail("entry " + std::to_string(entry) + " reads " + Text(t, entry) + ", the samples " +
                     std::to_string(volts) + " V");
            }
            for (int e : {2, 5, 6})
              if (Text(t, e) != kNoEdges) fail("entry " + std::to_string(e) + " reads " + Text(t, e));
          }
        }
      }
    }
  }
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 30); ++i) shown += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " readouts wrong, the first:\n" << shown;
}

}  // namespace
}  // namespace measure_test
