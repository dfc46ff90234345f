// One acquisition through the processing of the sampling loop on the simulated board:
// the processing alone (record already read out, raw buffers -> display traces of both
// channels), the whole pass (arm, the FPGA model's record, read-out, processing), and the
// FPGA model's record generation alone. Counters report acquisitions per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "board/Board.h"
#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "platform/Sync.h"
#include "settings/SettingArchive.h"

namespace {

enum Setup { kAuto1200, kNormal1200, kAuto12000, kAverage16, kRoll };

// The instrument on the simulated board, running at 1 ms/div on the 2 GS/s model.
class Instrument {
 public:
  explicit Instrument(Setup setup) {
    m_board.Install();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    s.m_nModelFlag = 1;
    hw.OpenDevices();
    hw.m_bBootComplete = 1;
    hw.m_hKeyPadEvent = platform::CreateEvent(false, false, "KeyPad_Event");
    hw.m_hSampleEvent = platform::CreateEvent(false, false, "SampleAPP_Event");
    hw.m_b2GSCalRequest = 0;
    hw.m_bUsbStarted = 1;
    g_nSkipCount = 0;
    switch (setup) {
      case kNormal1200: s.m_nTriggerMode = 1157; break;
      case kAuto12000:
        s.m_nAcquireType = 3;
        s.m_nRecordLength = 12000;
        break;
      case kAverage16:
        s.m_nAcquireType = 4;
        s.m_nAverageCount = 16;
        break;
      case kRoll:
        s.m_nAcquisitionMode = 112;
        s.m_nTimeBaseIndex = 25;
        break;
      default: break;
    }
    hw.ProgramAcquisition();
    hw.RunSamplingPass();
    if (setup == kRoll) hw.m_nTriggerColumn = 300;
    m_raw1.assign(hw.m_Overlay.m_pRawCh1.get(), hw.m_Overlay.m_pRawCh1.get() + CScopeGraph::kRawSize);
    m_raw2.assign(hw.m_Overlay.m_pRawCh2.get(), hw.m_Overlay.m_pRawCh2.get() + CScopeGraph::kRawSize);
    m_pass.triggered = 0x400;
  }
  ~Instrument() {
    hw.m_bBootComplete = 0;
    hw.m_hKeyPadEvent = platform::EventHandle();
    hw.m_hSampleEvent = platform::EventHandle();
  }
  // The read-out record back into the raw buffers, then its processing.
  void Process() {
    std::copy(m_raw1.begin(), m_raw1.end(), hw.m_Overlay.m_pRawCh1.get());
    std::copy(m_raw2.begin(), m_raw2.end(), hw.m_Overlay.m_pRawCh2.get());
    hw.ProcessAcquisition(m_pass);
  }

  platform::DebugCapture m_log;
  board::Board m_board;
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
  std::vector<uint8_t> m_raw1, m_raw2;
  CHardware::AcquisitionPass m_pass;
};

void Rate(benchmark::State& state) {
  state.counters["acquisitions/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}

void BM_Processing(benchmark::State& state) {
  Instrument instrument(static_cast<Setup>(state.range(0)));
  for (auto _ : state) {
    instrument.Process();
    benchmark::DoNotOptimize(instrument.hw.m_Overlay.m_pTraceCh1.get());
  }
  Rate(state);
}
BENCHMARK(BM_Processing)
    ->ArgName("setup")  // 0 Auto 1200, 1 Normal 1200, 2 Auto 12000, 3 Average 16, 4 roll
    ->DenseRange(kAuto1200, kRoll);

void BM_SamplingPass(benchmark::State& state) {
  Instrument instrument(static_cast<Setup>(state.range(0)));
  for (auto _ : state) {
    instrument.hw.RunSamplingPass();
    benchmark::DoNotOptimize(instrument.hw.m_Overlay.m_pTraceCh1.get());
  }
  Rate(state);
}
BENCHMARK(BM_SamplingPass)->ArgName("setup")->DenseRange(kAuto1200, kAverage16);

// The FPGA model: one triggered record and the read-out of n points of both channels.
void BM_RecordGeneration(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  Instrument instrument(kAuto1200);
  board::FpgaAcquisition& model = instrument.m_board.Acquisition();
  const int64_t step = 1000000 / points;
  WORD sum = 0;
  for (auto _ : state) {
    model.MakeRecord();
    for (int i = 0; i < points; ++i) sum = static_cast<WORD>(sum + model.SampleAt(i * step));
  }
  benchmark::DoNotOptimize(sum);
  Rate(state);
}
BENCHMARK(BM_RecordGeneration)->Arg(1200)->Arg(12000);

}  // namespace
