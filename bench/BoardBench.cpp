// The simulated board's part of one acquisition on the 2 GS/s model: the FPGA model makes
// its record at the start pulse and the program reads it out of the data port through the
// DAQ device, with the read-out frame the sampling loop writes around it.
// Arg 0 the acquisition type: Normal (0) and Peak detect (2) read 1,200 points, the second
// as 600 steps giving their extremes (1,000 addresses each at 1 ms/div, 100 at 100 us/div,
// 200 samples at 10 us/div), High resolution (3) 12,000; arg 1 the signals without (0) or
// with (1) noise, which draws a new value for every sample (a live signal: every record
// differs); arg 2 the time-base index (17 1 ms/div, 14 100 us/div, 11 10 us/div). Counters report acquisitions per second; the
// time per iteration is the board's time per acquisition.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchBoard.h"
#include "board/Board.h"
#include "hardware/Hardware.h"
#include "hardware/tests/SamplingLoop.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

constexpr DWORD kCommand = 0x60, kDecimation = 0x64, kStartHigh = 0x70, kStartLow = 0x74;
constexpr DWORD kDataPort = 0x10, kStatus = 0x60;

// The instrument on the simulated board, its acquisition programmed for `points`.
class BoardRig {
 public:
  BoardRig(int type, bool noisy, int timeBase) : m_board(BenchBoardConfig(noisy ? kLiveNoise : 0.0)) {
    m_board.Install();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    s.m_nModelFlag = 1;
    s.m_nAcquireType = static_cast<int16_t>(type);
    s.m_nTimeBaseIndex = timeBase;
    if (type == 3) s.m_nRecordLength = 12000;
    hw.OpenDevices();
    hwtest::PrepareSamplingLoop(hw);
    hw.RunSamplingPass();
  }
  ~BoardRig() { hwtest::EndSamplingLoop(hw); }

  // One record made and read out as the sampling loop reads a complete one.
  void Acquire(std::vector<WORD>& words) {
    m_board.Acquisition().MakeRecord();
    CDaqDevice& daq = hw.Daq();
    daq.WriteWindowA(kStartHigh, hw.GetReadStartAddress(0, 0, 0));
    daq.WriteWindowA(kStartLow, hw.GetReadStartAddress(1, 0, 0));
    daq.WriteWindowA(kDecimation, static_cast<DWORD>(hw.GetReadSkip(0, 0, 0)) & 0xFFFF);
    daq.WriteWindowA(kCommand, hw.BuildAcquisitionCommand(TRUE));
    benchmark::DoNotOptimize(daq.ReadWindowC(kStatus));
    daq.ReadWindowC(kDataPort, words);
    daq.WriteWindowA(kCommand, hw.BuildAcquisitionCommand(FALSE));
  }

  platform::DebugCapture m_log;
  board::Board m_board;
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
};

void BM_BoardRecord(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  BoardRig rig(type, state.range(1) != 0, static_cast<int>(state.range(2)));
  std::vector<WORD> words(type == 3 ? 12000 : 1200);
  for (auto _ : state) {
    rig.Acquire(words);
    benchmark::DoNotOptimize(words.data());
  }
  state.counters["acquisitions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardRecord)
    ->ArgNames({"type", "noise", "tdiv"})
    ->ArgsProduct({{0, 2, 3}, {0, 1}, {17, 14, 11}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
