// An average's head at the post-trigger limit, through the whole chain: records the
// simulated board makes, read out by the hardware object and averaged by the trace store
// as the sampling loop runs them pass by pass on virtual time.
//
// At the finest time bases each record's trigger phase places its first sample on the
// screen a little apart from the last record's: the average's head is where its records
// begin, and each of its points a mean of the records' samples there. The records are
// read here from the board's own samples (no helper of the trace store is used).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/tests/ReadoutSweepChain.h"

namespace hwtest {
namespace {

// What the records since the average's restart hold on the screen: where the first of
// them begins and the levels of their samples, in columns and volts.
struct RecordsSeen {
  int records = 0;
  double first = kColumns, min = 1e9, max = -1e9;

  void Add(const Reading& r) {
    if (r.samples == 0) return;
    ++records;
    first = std::min(first, r.first);
    min = std::min(min, r.min);
    max = std::max(max, r.max);
  }
};

class AverageHeadChain : public ChainFixture, public ::testing::WithParamInterface<int> {
 protected:
  AverageHeadChain() : ChainFixture(kModels[GetParam()]) {}

  // The board's record the last pass read, on the screen: its samples, the line the screen
  // draws through them.
  Reading LastRecordOnScreen() {
    const RecordPlace place = Record();
    board::FpgaAcquisition& fpga = m_board.Acquisition();
    std::vector<WORD> words(static_cast<size_t>(place.length));
    for (int64_t a = 0; a < place.length; ++a) words[static_cast<size_t>(a)] = fpga.SampleAt(a);
    RecordSamples samples(place, [&words](int64_t a) { return words[static_cast<size_t>(a)]; },
                          RecordSamples::Line::kSinx);
    const ScreenPlace screen = Screen();
    return samples.Read(screen, 0, ManyOf(place, screen), 0.0);
  }
};

// Both models, Average at every time base from the finest to 100 ns/div, the delay at its
// post-trigger limit, the 10 % pulse on channel 1: after the average's restart, channel 1's
// trace holds points from where its first record begins on, none before, and every point
// lies within the levels of its records' samples. (The records' empty heads, which end
// where each one's trigger phase places its first sample, were averaged in as zeros: the
// head rose in steps from below the screen, and Freq.(1) read 29.412 MHz beside the
// 6.667 MHz pulse at 50 ns/div.)
TEST_P(AverageHeadChain, TheHeadAtThePostTriggerLimitIsTheMeanOfItsRecords) {
  Failures failures;
  for (int index = m_model.finest; index <= 5; ++index) {
    const std::string where = std::string(m_model.name) + ", " + TimeBaseName(index);
    Run(index, kAverageType, kShapes[kPulse], kShapes[kSine]);
    s.SetDelay(1e12);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    s.m_bRedrawRequest = 1;  // as the position keys restart the average
    hw.NotifySettingChanged();
    RecordsSeen seen;
    double lastStart = -1;
    // The passes from the one that restarts the average on: past its target, so that its
    // exponential stage runs as well.
    for (int pass = 0; pass < 40 && seen.records < s.m_nAverageCount + 4; ++pass) {
      Passes(1);
      if (s.m_bRedrawRequest != 0) continue;
      const double start = m_board.Acquisition().LastRecord().startMs;
      if (start == lastStart) continue;
      lastStart = start;
      seen.Add(LastRecordOnScreen());
    }
    if (seen.records < s.m_nAverageCount + 4) {
      failures.Add(where, where, "only " + std::to_string(seen.records) + " records in 40 passes");
      continue;
    }
    Drawn drawn;
    std::vector<double> levels;
    {
      std::lock_guard lock(g_csHardware);
      drawn = DrawnOf(hw.m_Overlay.m_pTraceCh1.get(), s.m_nRecordLength);
      for (int i = 0; i < s.m_nRecordLength; ++i)
        if (const uint16_t code = hw.m_Overlay.m_pTraceCh1[i]; code != 0) levels.push_back((code - 256.0) / 48.0);
    }
    // Two points a column; the records' first samples may stand a column apart from the
    // point that draws them, and the line the screen draws through a pulse a sample wide
    // swings a little past it.
    const double pointsPerColumn = s.m_nRecordLength / static_cast<double>(kColumns);
    const double tolerance = 0.15 * (seen.max - seen.min) + 2.0 * kCodeVolts;
    const std::string records = " (its " + std::to_string(seen.records) + " records from column " + Text(seen.first) +
                                ", " + Text(seen.min) + " to " + Text(seen.max) + " V)";
    if (drawn.points == 0) {
      failures.Add(where, where, "no point drawn" + records);
      continue;
    }
    const double firstColumn = drawn.first / pointsPerColumn;
    if (std::fabs(firstColumn - seen.first) > 2.0)
      failures.Add(where, where, "the head drawn from column " + Text(firstColumn) + records);
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    if (*low < seen.min - tolerance || *high > seen.max + tolerance)
      failures.Add(where, where, "points from " + Text(*low) + " to " + Text(*high) + " V" + records);
  }
  EXPECT_EQ(failures.Count(), 0) << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, AverageHeadChain, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
  return TestNameOf(kModels[info.param].name);
});

}  // namespace
}  // namespace hwtest
