// The spectrum's 1,024-point FFT beside the same transform by FFTW (when the build found
// it), the recurrence run block by block as first written, and each math operation on
// 1,200 and 12,000 points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "trace/ScopeGraph.h"
#include "trace/tests/BlockwiseFft.h"

#ifdef QUORLIN_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kN = 1024;

class BenchGraph : public CScopeGraph {
 public:
  void Draw() override {}
};

std::vector<double> RandomSamples() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  std::vector<double> values(kN);
  for (auto& v : values) v = value(random);
  return values;
}

void BM_FftDouble(benchmark::State& state) {
  std::vector<double> in = RandomSamples(), re(kN), im(kN);
  for (auto _ : state) {
    fft_double(kN, in.data(), nullptr, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FftDouble);

// The recurrence run block by block as first written: the same results bit for bit.
void BM_FftBlockwiseRecurrence(benchmark::State& state) {
  std::vector<double> in = RandomSamples(), re(kN), im(kN);
  for (auto _ : state) {
    BlockwiseFft(in.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FftBlockwiseRecurrence);

#ifdef QUORLIN_HAVE_FFTW
// Executes a plan per iteration, then destroys it.
void RunPlan(benchmark::State& state, fftw_plan plan, fftw_complex* out) {
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
}

// The same transform: a forward complex DFT of 1,024 points of real input (the imaginary
// parts 0), planned once, then executed.
void BM_FftwComplex(benchmark::State& state) {
  const std::vector<double> samples = RandomSamples();
  fftw_complex* in = fftw_alloc_complex(kN);
  fftw_complex* out = fftw_alloc_complex(kN);
  const fftw_plan plan = fftw_plan_dft_1d(kN, in, out, FFTW_FORWARD, FFTW_MEASURE);
  for (int k = 0; k < kN; ++k) {
    in[k][0] = samples[static_cast<size_t>(k)];
    in[k][1] = 0.0;
  }
  RunPlan(state, plan, out);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK(BM_FftwComplex);

// FFTW's real-input transform, which skips the imaginary half: for reference.
void BM_FftwRealInput(benchmark::State& state) {
  const std::vector<double> samples = RandomSamples();
  double* in = fftw_alloc_real(kN);
  fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
  const fftw_plan plan = fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE);
  std::copy(samples.begin(), samples.end(), in);
  RunPlan(state, plan, out);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK(BM_FftwRealInput);
#else
void BM_FftwComplex(benchmark::State& state) { state.SkipWithError("built without FFTW (libfftw3-dev)"); }
BENCHMARK(BM_FftwComplex);
#endif

// The whole spectrum of the main window: windowing, transform, codes and spread.
void BM_SetFFTData(benchmark::State& state) {
  platform::DebugCapture quiet;
  BenchGraph graph;
  std::mt19937 random(5);
  std::uniform_int_distribution<int> code(200, 312);
  for (int i = 0; i < CScopeGraph::kTraceSize; ++i) graph.m_pTraceCh1[i] = static_cast<uint16_t>(code(random));
  const int type = static_cast<int>(state.range(0));
  for (auto _ : state) {
    graph.SetFFTData(0, type, 0, 0, 1090, 1324, 4, 0, 17);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SetFFTData)->Arg(0)->Arg(3);

// Args: operation id, points (1,200 with the 1,200-point flag, else the record length).
void BM_MathOperation(benchmark::State& state) {
  platform::DebugCapture quiet;
  BenchGraph graph;
  std::mt19937 random(6);
  std::uniform_int_distribution<int> code(100, 412);
  for (int i = 0; i < CScopeGraph::kTraceSize; ++i) {
    graph.m_pTraceCh1[i] = static_cast<uint16_t>(code(random));
    graph.m_pTraceCh2[i] = static_cast<uint16_t>(code(random));
  }
  const auto op = static_cast<int32_t>(state.range(0));
  const auto points = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    graph.SetMathData(2, 17, 17, 17, 15, 0, 0, 0, op, points == 1200 ? 1 : 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_MathOperation)
    ->ArgsProduct({{1080, 1081, 1082, 1083, 1084, 1085, 1174, 1175, 1182, 1183}, {1200, 12000}});

}  // namespace
