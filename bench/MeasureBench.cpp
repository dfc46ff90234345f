// Cost of the measurement engine's work on one acquisition: the statistics of the two
// 600-point channel work traces with their power results (of a square and a sine, and of
// noise that changes record by record), and the result texts after them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <vector>

#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "shell/ScopeView.h"
#include "platform/Debug.h"
#include "platform/Gdi.h"
#include "settings/SettingArchive.h"

namespace {

// A noisy square wave on channel 1 and a sine on channel 2, 100 points a period.
struct Traces {
  WorkTrace ch1{}, ch2{};
  Traces() {
    for (int i = 0; i < kWorkPoints; ++i) {
      ch1[i] = static_cast<uint16_t>((i % 100 < 40 ? 352 : 160) + (i * 7919) % 5 - 2);
      ch2[i] = static_cast<uint16_t>(std::lround(256 + 120 * std::sin(2 * 3.14159265358979 * i / 100.0)));
    }
  }
};

void KeepExtremes(CMeasurement& engine, const Traces& traces) {
  for (int k = 0; k < 2; ++k) {
    const WorkTrace& trace = k == 0 ? traces.ch1 : traces.ch2;
    int16_t high = 0, low = 512;
    for (uint16_t code : trace) {
      high = std::max<int16_t>(high, static_cast<int16_t>(code));
      low = std::min<int16_t>(low, static_cast<int16_t>(code));
    }
    engine.m_KeptMain.m_nMaxCode[k] = high;
    engine.m_KeptMain.m_nMinCode[k] = low;
  }
}

void StatisticsPass(CMeasurement& engine, const Traces& traces) {
  engine.SetScaleFactors(6, 6, 17);
  engine.PreparePowerTraces(traces.ch1, traces.ch2, 0, 0);
  engine.CalcLevelStatistics(traces.ch1, traces.ch1, 0, 0, 0, 0);
  engine.ScaleResults(1, engine.m_Main.m_fVoltsPerCodeCh1, 3);
  engine.CalcLevelStatistics(traces.ch2, traces.ch2, 1, 0, 0, 0);
  engine.ScaleResults(2, engine.m_Main.m_fVoltsPerCodeCh2, 3);
  engine.CalcPower(engine.m_Main.m_fVoltsPerCodeCh1, engine.m_Main.m_fVoltsPerCodeCh2);
}

void BM_StatisticsOfTwoChannels(benchmark::State& state) {
  platform::DebugCapture quiet;
  CMeasurement engine;
  const Traces traces;
  KeepExtremes(engine, traces);
  for (auto _ : state) {
    StatisticsPass(engine, traces);
    benchmark::DoNotOptimize(engine.m_Main);
  }
}
BENCHMARK(BM_StatisticsOfTwoChannels);

void BM_StatisticsAndResultTexts(benchmark::State& state) {
  platform::DebugCapture quiet;
  CMeasurement engine;
  const Traces traces;
  KeepExtremes(engine, traces);
  std::string texts[31];
  for (auto _ : state) {
    StatisticsPass(engine, traces);
    for (int index = 0; index <= 30; ++index) engine.FormatResultCh2(texts[index], index);
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_StatisticsAndResultTexts);

// Noise about a level on both channels (no signal), a new record every iteration, from 512
// drawn once: each point falls above or below the mean at random, record after record.
void BM_StatisticsOfNoise(benchmark::State& state) {
  platform::DebugCapture quiet;
  CMeasurement engine;
  std::vector<Traces> records(512);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (Traces& record : records) {
    for (int i = 0; i < kWorkPoints; ++i) {
      record.ch1[i] = static_cast<uint16_t>(std::lround(256 + noise(random)));
      record.ch2[i] = static_cast<uint16_t>(std::lround(200 + noise(random)));
    }
  }
  KeepExtremes(engine, records[0]);
  size_t next = 0;
  for (auto _ : state) {
    StatisticsPass(engine, records[next]);
    next = (next + 1) % records.size();
    benchmark::DoNotOptimize(engine.m_Main);
  }
}
BENCHMARK(BM_StatisticsOfNoise);

// Records of 1,200 or 12,000 points (the trace store's lengths) with a period of
// `columns` screen columns (a division: 50; a few columns are measured on the record's
// points), both channels shown, markers on and four readouts: frequency and
// peak-to-peak of each channel.
class PassScene {
 public:
  explicit PassScene(int points, int columns = 50)
      : m_points(points), m_ch1(12000), m_ch2(12000), m_math(12000) {
    const int period = points / 600 * columns;
    for (int i = 0; i < 12000; ++i) {
      m_ch1[i] = static_cast<uint16_t>((i % period < period * 2 / 5 ? 352 : 160) + (i * 7919) % 5 - 2);
      m_ch2[i] = static_cast<uint16_t>(std::lround(256 + 120 * std::sin(2 * 3.14159265358979 * i / period)));
    }
    CSettingArchive& settings = GetSettingArchive();
    settings.m_nRecordLength = points;
    settings.m_bMeasureOn = 1;
    CScopeView& view = GetScopeView();
    const int readouts[4][2] = {{5, 0}, {21, 0}, {5, 1}, {21, 1}};
    for (int slot = 0; slot < 4; ++slot) {
      m_readouts[slot].m_nResultIndex = readouts[slot][0];
      m_readouts[slot].m_nSourceTable = static_cast<int16_t>(readouts[slot][1]);
      view.m_pReadout[slot] = &m_readouts[slot];
    }
  }
  ~PassScene() {
    for (CMeasureReadout*& readout : GetScopeView().m_pReadout) readout = nullptr;
  }
  void Pass() { Pass(m_ch1.data(), m_ch2.data()); }
  void Pass(const uint16_t* ch1, const uint16_t* ch2) {
    m_engine.CalcMeasure(m_points, ch1, ch2, m_math.data(), 0, 0, 0, 0, 3, 0);
  }
  // The four boxes refreshed and drawn as a paint of the scope view does.
  void Readouts() {
    for (int slot = 0; slot < 4; ++slot) {
      m_readouts[slot].Refresh();
      m_readouts[slot].Draw(&m_dc, platform::CRect(160 * slot, 409, 160 * (slot + 1), 430));
    }
  }

  const int m_points;
  std::vector<uint16_t> m_ch1, m_ch2, m_math;
  CMeasurement m_engine;
  CMeasureReadout m_readouts[4];
  platform::SurfacePtr m_surface = std::make_shared<platform::Surface>(640, 480);
  platform::CDC m_dc{m_surface, {0, 0}, {0, 0, 640, 480}};
};

// The whole measurement pass.
void BM_MeasurementPass(benchmark::State& state) {
  platform::DebugCapture quiet;
  PassScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    scene.Pass();
    benchmark::DoNotOptimize(scene.m_engine.m_Main);
  }
}
BENCHMARK(BM_MeasurementPass)->ArgNames({"points", "columns"})->ArgsProduct({{1200, 12000}, {50, 6}});

// The pass on 12,000-point records as a live signal gives them, one after another: the
// square's phase moves a few points and its noise is new at every record (64 records
// drawn once, taken in turn). With `empty` 1, each record holds one point without a
// sample, as one read as it fills does between its parts.
void BM_MeasurementPassOfLiveRecords(benchmark::State& state) {
  platform::DebugCapture quiet;
  PassScene scene(12000);
  constexpr int kRecords = 64, kPeriod = 1000;
  std::vector<std::vector<uint16_t>> ch1(kRecords, std::vector<uint16_t>(12000)), ch2 = ch1;
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (int r = 0; r < kRecords; ++r) {
    const int shift = r * 37;
    for (int i = 0; i < 12000; ++i) {
      const bool high = (i + shift) % kPeriod < kPeriod * 2 / 5;
      ch1[r][i] = static_cast<uint16_t>(std::lround((high ? 352 : 160) + noise(random)));
      ch2[r][i] = static_cast<uint16_t>(
          std::lround(256 + 120 * std::sin(2 * 3.14159265358979 * (i + shift) / kPeriod) + noise(random)));
    }
    if (state.range(0) != 0) ch1[r][6000 + r] = ch2[r][6000 + r] = 0;
  }
  int next = 0;
  for (auto _ : state) {
    scene.Pass(ch1[next].data(), ch2[next].data());
    next = (next + 1) % kRecords;
    benchmark::DoNotOptimize(scene.m_engine.m_Main);
  }
}
BENCHMARK(BM_MeasurementPassOfLiveRecords)->ArgName("empty")->Arg(0)->Arg(1);

// The pass followed by the four readout boxes, as every acquisition of the every-stage
// pipeline does.
void BM_MeasurementPassAndReadouts(benchmark::State& state) {
  platform::DebugCapture quiet;
  PassScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.Pass();
    scene.Readouts();
    benchmark::DoNotOptimize(scene.m_surface->Row(409));
  }
}
BENCHMARK(BM_MeasurementPassAndReadouts)->Arg(1200)->Arg(12000);

// The four readout boxes alone, the texts as one pass left them.
void BM_ReadoutBoxes(benchmark::State& state) {
  platform::DebugCapture quiet;
  PassScene scene(1200);
  scene.Pass();
  for (auto _ : state) {
    scene.Readouts();
    benchmark::DoNotOptimize(scene.m_surface->Row(409));
  }
}
BENCHMARK(BM_ReadoutBoxes);

}  // namespace
