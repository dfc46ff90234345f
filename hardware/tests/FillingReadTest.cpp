// A running record read as it fills is read again at every frame: each read takes from
// the data port only the points after those whose addresses the board had filled at the
// last read, and the screen shows what a read of the whole filled part showed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hardware/tests/ReadoutSweepChain.h"

namespace hwtest {
namespace {

constexpr WORD kReadOutBit = 0x0020;  // the command word's bit that starts a read-out

// The start address and decimation of each read-out the program started since the FPGA's
// writes were cleared, in order.
struct ReadOut {
  int64_t start = 0, decimation = 0;
};
std::vector<ReadOut> ReadOuts(const board::Fpga& fpga) {
  std::vector<ReadOut> found;
  DWORD high = 0, low = 0, decimation = 0;
  for (const board::RegisterWrite& w : fpga.Writes()) {
    if (w.window != 'A') continue;
    if (w.offset == 0x70) high = w.value & 0xFFFF;
    if (w.offset == 0x74) low = w.value & 0xFFFF;
    if (w.offset == 0x64) decimation = w.value & 0xFFFF;
    if (w.offset == 0x60 && (w.value & kReadOutBit)) found.push_back({int64_t{high} << 16 | low, decimation});
  }
  return found;
}

// What the screen shows of a pass: both channels' traces of the main window and of the
// zoom pane.
std::vector<uint16_t> Shown(const CScopeGraph& graph) {
  std::vector<uint16_t> shown;
  for (const uint16_t* trace : {graph.m_pTraceCh1.get(), graph.m_pTraceCh2.get(), graph.m_pZoomTraceCh1.get(),
                                graph.m_pZoomTraceCh2.get()})
    shown.insert(shown.end(), trace, trace + CScopeGraph::kTracePoints);
  return shown;
}

class FillingRead : public ChainFixture, public ::testing::WithParamInterface<int> {
 protected:
  FillingRead() : ChainFixture(kModels[GetParam()]) {
    // Noise on both channels: a Peak-detect step's extremes are drawn from the record's noise.
    for (int channel = 0; channel < 2; ++channel) {
      board::SignalSource source = SourceOf(kShapes[channel == 0 ? kSquare : kSine], 15);
      source.noise = 0.1;
      m_board.Acquisition().SetSignal(channel, source);
    }
  }
  int64_t WriteAddress() { return int64_t{hw.m_Daq.ReadWindowC(0x58)} << 16 | hw.m_Daq.ReadWindowC(0x5C); }
};

// At 500 ms/div and 1 s/div, in every acquisition type, with the zoom pane and without:
// pass after pass over the filling record, the traces of both windows are those that the
// same pass shows when it reads the whole filled part again (the oracle: the reads kept
// forgotten), and the read-out of the main record starts past the record's start, at the
// step that holds the first address the board had not filled at the last read.
TEST_P(FillingRead, EachPassShowsWhatAWholeReadShowsAndReadsOnlyWhatFilledSince) {
  constexpr int kPasses = 10;
  for (const int index : {25, 26}) {
    for (const TypeCase& type : kTypes) {
      for (const bool zoom : {false, true}) {
        SCOPED_TRACE(TimeBaseName(index) + ", " + type.name + (zoom ? ", zoom pane" : ""));
        s.m_nAcquireType = type.type;
        s.m_nAcquisitionMode = static_cast<int16_t>(zoom ? 111 : 110);
        s.m_nZoomSteps = 0;
        StartFillingRecord(index);
        ASSERT_EQ(hw.m_bRecordComplete, 0);
        std::optional<int64_t> filledBefore;
        int movedOn = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
          Advance(static_cast<uint64_t>(SecondsPerDivision(index) * 1000.0 / 3.0));
          m_board.GetFpga().ClearWrites();
          Passes(1);
          ASSERT_EQ(hw.m_bRecordComplete, 0) << "pass " << pass << ": the record was full";
          const std::vector<uint16_t> shown = Shown(hw.m_Overlay);
          const std::vector<ReadOut> kept = ReadOuts(m_board.GetFpga());
          // The oracle: the same pass once more, reading the whole filled part.
          const CHardware::KeptRead reads[] = {hw.m_keptMain, hw.m_keptZoomFilled, hw.m_keptZoomWindow};
          hw.m_keptMain = hw.m_keptZoomFilled = hw.m_keptZoomWindow = {};
          m_board.GetFpga().ClearWrites();
          Passes(1);
          const std::vector<ReadOut> whole = ReadOuts(m_board.GetFpga());
          hw.m_keptMain = reads[0];
          hw.m_keptZoomFilled = reads[1];
          hw.m_keptZoomWindow = reads[2];
          EXPECT_TRUE(shown == Shown(hw.m_Overlay)) << "pass " << pass << ": the traces differ from a whole read's";
          ASSERT_FALSE(kept.empty());
          ASSERT_FALSE(whole.empty());
          const ReadOut first = whole.front();
          if (filledBefore && *filledBefore - first.start >= first.decimation) {
            ++movedOn;
            EXPECT_GT(kept.front().start, first.start) << "pass " << pass << ": the record read from its start again";
            EXPECT_LE(kept.front().start, *filledBefore) << "pass " << pass << ": a point the board had not filled was kept";
            EXPECT_GT(kept.front().start + first.decimation, *filledBefore)
                << "pass " << pass << ": points the board had filled were read again";
          }
          filledBefore = WriteAddress();
        }
        EXPECT_GE(movedOn, kPasses / 2) << "too few passes found a step filled since the last";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FillingRead, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return TestNameOf(kModels[info.param].name); });

}  // namespace
}  // namespace hwtest
