// One acquisition through the processing of the sampling loop on the simulated board:
// the processing alone (record already read out, raw buffers -> display traces of both
// channels), the whole pass (arm, the FPGA model's record, read-out, processing), and the
// FPGA model's record generation alone, and the whole pipeline as a user runs it (both
// channels, four measurement readouts, math or FFT, and the frame composed with the
// status bar and the information line), once with the program's own intervals and once
// with every stage on every acquisition. The pipeline benchmarks process a record that
// changes at every acquisition, as a live signal's does (the board's signals carry noise),
// and keep beside them the same record processed again and again (`...SameRecord`), which
// leaves every row of the screen as it was. Counters report acquisitions per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchBoard.h"
#include "board/Board.h"
#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "hardware/tests/SamplingLoop.h"
#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "platform/Gdi.h"
#include "platform/Debug.h"
#include "platform/Screen.h"
#include "platform/Sync.h"
#include "settings/SettingArchive.h"

namespace {

enum Setup { kAuto1200, kNormal1200, kAuto12000, kAverage16, kRoll, kPeakDetect1200 };

// The two models: the flag the program keeps and the model word the board reports.
struct Model {
  uint16_t flag;
  int board;
};
constexpr Model k2GS{1, 0}, k1GS{0, 2};

// `paced`: each record takes its real time on the clock (the board setting "pace = 1").
board::BoardConfig ModelBoardConfig(double noise, const Model& model, bool paced = false) {
  board::BoardConfig config = ::BenchBoardConfig(noise);
  config.model = model.board;
  config.pace = paced;
  return config;
}

// The instrument on the simulated board, running at 1 ms/div on the 2 GS/s model unless
// told another model or time base. A `varying` one has noise on the board's signals
// (unless told none) and keeps a few read-out records to process in turn; otherwise the
// one read-out record is processed again.
class Instrument {
 public:
  explicit Instrument(Setup setup, bool varying = false, const Model& model = k2GS, int timeBase = -1,
                      bool noise = true, bool paced = false)
      : m_board(ModelBoardConfig(varying && noise ? kLiveNoise : 0.0, model, paced)) {
    m_board.Install();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    s.m_nModelFlag = model.flag;
    if (timeBase >= 0) s.m_nTimeBaseIndex = timeBase;
    hw.OpenDevices();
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
      case kPeakDetect1200: s.m_nAcquireType = 2; break;
      default: break;
    }
    hwtest::PrepareSamplingLoop(hw);
    hw.RunSamplingPass();
    if (setup == kRoll) hw.m_nTriggerColumn = 300;
    for (int record = 0; record < (varying ? kRecords : 1); ++record) {
      if (record > 0) hw.RunSamplingPass();
      m_raw.emplace_back(hw.m_Overlay.m_pRawCh1.get(), hw.m_Overlay.m_pRawCh1.get() + CScopeGraph::kRawSize);
      m_raw.back().insert(m_raw.back().end(), hw.m_Overlay.m_pRawCh2.get(),
                          hw.m_Overlay.m_pRawCh2.get() + CScopeGraph::kRawSize);
    }
    m_pass.triggered = 0x400;
  }
  ~Instrument() { hwtest::EndSamplingLoop(hw); }
  // The next kept read-out record back into the raw buffers, then its processing.
  void Process() {
    const std::vector<uint8_t>& raw = m_raw[m_next++ % m_raw.size()];
    std::copy_n(raw.begin(), CScopeGraph::kRawSize, hw.m_Overlay.m_pRawCh1.get());
    std::copy_n(raw.begin() + CScopeGraph::kRawSize, CScopeGraph::kRawSize, hw.m_Overlay.m_pRawCh2.get());
    hw.ProcessAcquisition(m_pass);
  }
  // The first kept record's channels.
  const uint8_t* Raw1() const { return m_raw[0].data(); }
  const uint8_t* Raw2() const { return m_raw[0].data() + CScopeGraph::kRawSize; }

  platform::DebugCapture m_log;
  static constexpr int kRecords = 8;
  board::Board m_board;
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
  std::vector<std::vector<uint8_t>> m_raw;  // both channels of each kept record
  size_t m_next = 0;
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

// The whole pass on a live signal (every record differs), in Auto with the Normal (0) and
// the Peak-detect (5) acquisition type: a Peak-detect read-out gives each step's extremes
// over all of its addresses, the Normal one a sample. Arg 1: the board's signals with
// noise (1) or without (0); arg 2: the 2 GS/s (2) or the 1 GS/s (1) model; arg 3: the time
// base (17: 1 ms/div, 14: 100 us/div, 20: 10 ms/div).
void BM_SamplingPassLive(benchmark::State& state) {
  Instrument instrument(static_cast<Setup>(state.range(0)), true, state.range(2) == 2 ? k2GS : k1GS,
                        static_cast<int>(state.range(3)), state.range(1) != 0);
  for (auto _ : state) {
    instrument.hw.RunSamplingPass();
    benchmark::DoNotOptimize(instrument.hw.m_Overlay.m_pTraceCh1.get());
  }
  Rate(state);
}
BENCHMARK(BM_SamplingPassLive)
    ->ArgNames({"setup", "noise", "GS/s", "timebase"})
    ->ArgsProduct({{kAuto1200, kPeakDetect1200}, {1, 0}, {2, 1}, {17, 14, 20}})
    ->Unit(benchmark::kMicrosecond);

// A record read as it fills, as a live signal's (noise), on the board's own time: the loop
// as the sampling thread runs it, a rest and a pass, at 50 ms/div (22) to 1 s/div (26), in
// each acquisition type, on both models, with the zoom pane (one step finer) or without,
// while a second thread asks
// for the record before each frame as the draw thread does (one every 15 ms). Counters:
// the passes for each frame and for each new column of the screen the passes read (a
// loop that reads as often as columns fill passes over the record again and again between
// two frames), and the loop's processor time as a share of a core. Time is the real time
// of a pass, waits included.
void BM_FillingRecordColumns(benchmark::State& state) {
  const auto setup = static_cast<Setup>(state.range(1));
  const Model& model = state.range(2) != 0 ? k2GS : k1GS;
  Instrument instrument(setup, true, model, static_cast<int>(state.range(0)), true, true);
  CHardware& hw = instrument.hw;
  if (state.range(3) != 0) {
    // The zoom pane programs the acquisition anew: its first record is read as it fills
    // (after its trigger) before the time is taken.
    instrument.s.m_nAcquisitionMode = 111;
    instrument.s.m_nZoomSteps = 0;
    hw.NotifySettingChanged();
    if (hw.RestWhileFilling() == CHardware::PassEnd::kReprogram) hw.ProgramAcquisition();
    hw.RunSamplingPass();
  }
  const int32_t perColumn = setup == kAuto12000 ? 20 : 2;  // display points a column
  int32_t last = -1;
  int64_t columns = 0;
  std::atomic<bool> done{false};
  std::atomic<int64_t> frames{0};
  std::thread drawing([&] {
    while (!done) {
      platform::Sleep(CHardwareOverlay::kFrameInterval);
      hw.AwaitFrameRecord();
      ++frames;
    }
  });
  const auto cpuUs = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
  };
  const auto wallUs = [] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
  };
  const double start = cpuUs(), startWall = wallUs();
  const int64_t startFrames = frames;
  for (auto _ : state) {
    if (hw.RestWhileFilling() == CHardware::PassEnd::kReprogram) hw.ProgramAcquisition();
    hw.RunSamplingPass();
    const int32_t filled = hw.m_nFilledPoints;
    if (filled >= 0 && filled / perColumn != last) {
      last = filled / perColumn;
      ++columns;
    }
  }
  const double used = cpuUs() - start, wall = wallUs() - startWall;
  const auto drawn = static_cast<double>(std::max<int64_t>(1, frames - startFrames));
  done = true;
  drawing.join();
  const auto passes = static_cast<double>(state.iterations());
  state.counters["passes/frame"] = passes / drawn;
  state.counters["passes/column"] = passes / static_cast<double>(std::max<int64_t>(1, columns));
  state.counters["cpu_%"] = 100.0 * used / std::max(1.0, wall);
}
BENCHMARK(BM_FillingRecordColumns)
    ->ArgNames({"timebase", "setup", "2gs", "zoom"})  // setup: 0 Normal, 2 High resolution, 3 Average, 5 Peak detect
    ->ArgsProduct({{22, 23, 24, 25, 26}, {kAuto1200, kAuto12000, kAverage16, kPeakDetect1200}, {1, 0}, {0, 1}})
    ->MinTime(5.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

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

// The fast time-base builders on the 2 GS/s model: one channel shown (both ADCs
// interleaved), 12,000-point records, time-base index 0..3, sin(x)/x interpolation.
void BM_FastTimeBaseBuilder(benchmark::State& state) {
  Instrument instrument(kAuto12000);
  CSettingArchive& s = instrument.s;
  CScopeGraph& graph = instrument.hw.m_Overlay;
  const auto index = static_cast<int16_t>(state.range(0));
  s.m_nTimeBaseIndex = index;
  std::vector<uint16_t> adc(2000);
  for (size_t i = 0; i < adc.size(); ++i) adc[i] = static_cast<uint16_t>(256 + (i % 16) * 8);
  for (auto _ : state) {
    std::copy(adc.begin(), adc.end(), graph.m_pTraceCh1.get());
    std::copy(adc.begin(), adc.end(), graph.m_pTraceCh2.get());
    graph.BuildRecordCh1For2GS(index, 3, 0, 0, 5927, 0);
    graph.BuildRecordCh2For2GS(index, 3, 0, 0, 5927, 0);
    benchmark::DoNotOptimize(graph.m_pTraceCh1.get());
  }
  Rate(state);
}
BENCHMARK(BM_FastTimeBaseBuilder)->ArgName("index")->DenseRange(0, 3);

// A stopped 12,000-point record shown at the next slower time base and another volts/div:
// the raw re-positioning and both channels' code mapping of one pass (arg 0), or the
// key-driven time zoom with joined dots (arg 1).
void BM_StoppedRescale(benchmark::State& state) {
  Instrument instrument(kAuto12000);
  CSettingArchive& s = instrument.s;
  CScopeGraph& graph = instrument.hw.m_Overlay;
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 17;
  s.m_nTimeBaseIndex = 18;
  graph.m_nRecordLength = 12000;
  instrument.hw.m_nLastTimeBaseIndex = 19;
  for (int i = 0; i < 12000; ++i) graph.m_pBackupTraceCh1[i] = graph.m_pBackupTraceCh2[i] = static_cast<uint16_t>(100 + i % 300);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      std::copy_n(instrument.Raw1(), CScopeGraph::kRawSize, graph.m_pRawCh1.get());
      std::copy_n(instrument.Raw2(), CScopeGraph::kRawSize, graph.m_pRawCh2.get());
      graph.RescaleStoppedRawRecord();
      graph.RescaleStoppedCh1(10, 0, 6, 5);
      graph.RescaleStoppedCh2(-10, 0, 4, 5);
    } else {
      graph.PanZoomStoppedTraces(2, -1);
    }
    benchmark::DoNotOptimize(graph.m_pTraceCh1.get());
  }
  Rate(state);
}
BENCHMARK(BM_StoppedRescale)->ArgName("zoom")->DenseRange(0, 1);

// A record taken at 1 ms/div, stopped and viewed five or seven steps coarser (arg 1: 50 or
// 200 ms/div, the record 40 or 10 columns wide), 1,200 or 12,000 points (arg 0): the stage
// that reads the record again at its own decimation over the window, converts its samples
// with the traces and measures both channels from them, on a new record every time (the
// board's signals carry noise, as a live signal's records differ).
void BM_StoppedOwnSamples(benchmark::State& state) {
  Instrument instrument(state.range(0) == 12000 ? kAuto12000 : kAuto1200);
  CSettingArchive& s = instrument.s;
  CHardware& hw = instrument.hw;
  CScopeGraph& graph = hw.m_Overlay;
  board::BoardConfig noisy = BenchBoardConfig(kLiveNoise);
  instrument.m_board.Acquisition().SetSignal(0, noisy.ch1);
  instrument.m_board.Acquisition().SetSignal(1, noisy.ch2);
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 17;
  s.m_nTimeBaseIndex = static_cast<int>(state.range(1));
  s.m_bMeasureOn = 1;
  CMeasurement& measurement = GetMeasurement();
  for (auto _ : state) {
    instrument.m_board.Acquisition().MakeRecord();
    hw.ReadOwnSamples(0);
    graph.ConvertRawCh1(s.m_nTimeBaseIndex, 2);
    graph.ConvertRawCh2(s.m_nTimeBaseIndex, 2);
    measurement.CalcMeasure(s.m_nRecordLength, graph.m_pTraceCh1.get(), graph.m_pTraceCh2.get(), graph.m_pTraceMath.get(),
                            0, 0, 0, 0, 3, 0);
    benchmark::DoNotOptimize(graph.m_pOwnSamples[0]->codes[0].data());
  }
  if (graph.m_pOwnSamples[0]->converted.points == 0) state.SkipWithError("the view read no own samples");
  Rate(state);
}
BENCHMARK(BM_StoppedOwnSamples)->ArgNames({"points", "view"})->ArgsProduct({{1200, 12000}, {22, 24}});

// The pipeline as a user runs it: both channels, four measurement readouts, math (1) or
// FFT (2), the overlay frame, and the status bar and the information line painted on
// the display plane; on records that vary (a live signal) or on the same record.
class Pipeline {
 public:
  Pipeline(const benchmark::State& state, bool varying)
      : m_instrument(state.range(0) == 12000 ? kAuto12000 : kAuto1200, varying), m_generate(state.range(2) != 0) {
    CSettingArchive& s = m_instrument.s;
    s.SetMathMode(static_cast<int>(state.range(1)));
    s.m_bMeasureOn = 1;
    for (int slot = 0; slot < 4; ++slot) {
      s.m_nMeasureSlotKind[slot] = static_cast<int16_t>(slot % 2);
      s.m_nMeasureSlotParam[slot] = static_cast<int16_t>(1388 + slot % 2);
      s.m_nMeasureSlotFlags[slot] = static_cast<int16_t>(1 + slot / 2);
      m_readouts[slot].m_nSourceTable = s.m_nMeasureSlotKind[slot];
      m_readouts[slot].m_nOtherSource = s.m_nMeasureSlotParam[slot];
      m_readouts[slot].m_nResultIndex = s.m_nMeasureSlotFlags[slot] + 1;
    }
    m_instrument.hw.m_Overlay.OpenOverlay();
    m_instrument.hw.m_Overlay.ShowOverlay(0);
  }
  // One acquisition: the record (generated or the read-out one again) and its processing.
  void Acquire() {
    if (m_generate) {
      m_instrument.hw.RunSamplingPass();
    } else {
      m_instrument.Process();
    }
  }
  void DrawFrame() {
    CHardwareOverlay& overlay = m_instrument.hw.m_Overlay;
    overlay.m_dwLastFrameTick = platform::GetTickCount() - 15u;
    overlay.Draw();
  }
  void DrawBars() {
    m_bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
    m_line.DrawInfoLine(&m_dc, platform::CRect(0, 409, 640, 430));
  }
  void DrawReadouts() {
    for (int slot = 0; slot < 4; ++slot) {
      m_readouts[slot].Refresh();
      m_readouts[slot].Draw(&m_dc, platform::CRect(160 * slot, 409, 160 * (slot + 1), 430));
    }
  }
  // The measurement and math intervals as run out: the next pass does both.
  void DueEverything() {
    CHardware& hw = m_instrument.hw;
    const uint32_t past = platform::GetTickCount() - 1000u;
    hw.m_dwMeasureTime = past;
    hw.m_Overlay.m_dwLastMathUpdate = past;
    hw.m_nMathPassCount = 2;
  }

  Instrument m_instrument;
  const bool m_generate;
  CScopeStatusBar m_bar;
  CScopeInfoLine m_line;
  CMeasureReadout m_readouts[4];
  platform::CDC m_dc{platform::Screen::Instance().Display(), {0, 0}, {0, 0, 640, 480}};
  platform::Surface m_picture{platform::kScreenWidth, platform::kScreenHeight};
};

// Arg 0 the points (1,200 or 12,000), arg 1 math (1) or FFT (2), arg 2 with the board's
// record generation (1: the whole sampling pass) or a read-out record processed again
// (0). Measurements and the math update run at their own intervals, as on the
// instrument; a frame is composed for every acquisition.
void RunPipeline(benchmark::State& state, bool varying) {
  Pipeline pipeline(state, varying);
  for (auto _ : state) {
    pipeline.Acquire();
    pipeline.DrawFrame();
    pipeline.DrawBars();
    benchmark::DoNotOptimize(CHardwareOverlay::GetFrameBuffer());
  }
  Rate(state);
}
void BM_Pipeline(benchmark::State& state) { RunPipeline(state, true); }
void BM_PipelineSameRecord(benchmark::State& state) { RunPipeline(state, false); }

// The same with every stage on every acquisition: the measurement pass and the math or
// FFT update, the overlay frame, the four readout boxes, the status bar and the
// information line, and the screen picture composed from both planes.
void RunPipelineEveryStage(benchmark::State& state, bool varying) {
  Pipeline pipeline(state, varying);
  for (auto _ : state) {
    pipeline.DueEverything();
    pipeline.Acquire();
    pipeline.DrawFrame();
    pipeline.DrawReadouts();
    pipeline.DrawBars();
    platform::Screen::Instance().Compose(pipeline.m_picture);
    benchmark::DoNotOptimize(pipeline.m_picture.Row(0));
  }
  Rate(state);
}
void BM_PipelineEveryStage(benchmark::State& state) { RunPipelineEveryStage(state, true); }
void BM_PipelineEveryStageSameRecord(benchmark::State& state) { RunPipelineEveryStage(state, false); }

void PipelineArgs(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"points", "analyser", "board"})->ArgsProduct({{1200, 12000}, {1, 2}, {0, 1}});
}
BENCHMARK(BM_Pipeline)->Apply(PipelineArgs);
BENCHMARK(BM_PipelineSameRecord)->Apply(PipelineArgs);
BENCHMARK(BM_PipelineEveryStage)->Apply(PipelineArgs);
BENCHMARK(BM_PipelineEveryStageSameRecord)->Apply(PipelineArgs);

// The overlay frame alone, drawn again and again from the pipeline's record after one
// acquisition (the args as for the pipeline).
void BM_OverlayFrame(benchmark::State& state) {
  Pipeline pipeline(state, false);
  pipeline.Acquire();
  for (auto _ : state) {
    pipeline.DrawFrame();
    benchmark::DoNotOptimize(CHardwareOverlay::GetFrameBuffer());
  }
  Rate(state);
}
BENCHMARK(BM_OverlayFrame)->ArgNames({"points", "analyser", "board"})->ArgsProduct({{1200, 12000}, {1, 2}, {0}});

}  // namespace
