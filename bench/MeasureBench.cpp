// Cost of the measurement engine's work on one acquisition: the statistics of the two
// 600-point channel work traces with their power results, and the result texts after them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "measure/Measurement.h"
#include "platform/Debug.h"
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

}  // namespace
