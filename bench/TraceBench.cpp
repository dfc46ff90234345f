// Sin(x)/x interpolation and the trace store's raw-sample stores on full-length records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/Debug.h"
#include "trace/ScopeGraph.h"
#include "trace/SinxInterpolate.h"

namespace {

// The stores are called on a graph whose Draw is empty, so a call to Draw would add no painting to
// the timings.
class BenchGraph : public CScopeGraph {
 public:
  void Draw() override {}
};

// Seeded random values low..high.
template <typename T>
std::vector<T> Random(size_t count, int low, int high) {
  // A fresh generator with a fixed seed on each call: the same count and range give the same
  // values, which keeps runs comparable.
  std::mt19937 random(3);
  // Draws int, since the standard does not allow uint8_t as this distribution's type; both bounds
  // are included.
  std::uniform_int_distribution<int> value(low, high);
  std::vector<T> values(count);
  for (auto& v : values) v = static_cast<T>(value(random));
  return values;
}
std::vector<uint16_t> RandomCodes(size_t count) { return Random<uint16_t>(count, 2, 510); }
std::vector<uint8_t> RandomBytes(size_t count) { return Random<uint8_t>(count, 0, 255); }

// Args: factor, output length (the calls the fast time-base builders make).
void BM_SinxInterpolate(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  const int start = 8;
  // Sized for the points consumed plus 8 ahead of the start index and 4 spare: factor 4 and length
  // 19,200 give 8 + 4,800 + 4 = 4,812.
  const auto input = RandomCodes(static_cast<size_t>(start + length / factor + 4));
  std::vector<uint16_t> output(static_cast<size_t>(length));
  for (auto _ : state) {
    SinxInterpolate(factor, length, input.data(), output.data(), start, 0);
    benchmark::DoNotOptimize(output.data());
    // Makes the compiler treat the output as read, so it cannot drop the stores of a result nobody
    // uses.
    benchmark::ClobberMemory();
  }
  // Counts output points, not input points, so rates at different factors compare by what is
  // produced.
  state.SetItemsProcessed(state.iterations() * length);
}
// Every length here is a multiple of its factor, so the division that sizes the input is exact.
BENCHMARK(BM_SinxInterpolate)
    ->Args({4, 19200})
    ->Args({10, 12000})
    ->Args({2, 12000})
    ->Args({50, 2400})
    ->Args({20, 2400});

// One store per byte of a record: count bytes through the store.
template <void (CScopeGraph::*Store)(int, uint8_t), int kCount>
void BM_StoreRecord(benchmark::State& state) {
  platform::DebugCapture quiet;
  BenchGraph graph;
  const auto bytes = RandomBytes(kCount);
  for (auto _ : state) {
    // The store is a template argument, so its address is known at compile time and the loop need
    // not go through a run-time pointer.
    for (int i = 0; i < kCount; ++i) (graph.*Store)(i, bytes[static_cast<size_t>(i)]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK_TEMPLATE(BM_StoreRecord, &CScopeGraph::StoreSampleCh1, CScopeGraph::kTracePoints);
BENCHMARK_TEMPLATE(BM_StoreRecord, &CScopeGraph::PutRawCh2, CScopeGraph::kTracePoints);
BENCHMARK_TEMPLATE(BM_StoreRecord, &CScopeGraph::PutZoomRawCh1, 24000);

// Four phases of a kind-3 read-out fill a 12000-point record, 3000 points each.
void BM_PhaseStoreRecord(benchmark::State& state) {
  platform::DebugCapture quiet;
  BenchGraph graph;
  // One block of bytes serves all four phases; only the phase argument differs from round to
  // round.
  const auto bytes = RandomBytes(3000);
  for (auto _ : state) {
    for (int16_t phase = 0; phase < 4; ++phase) {
      for (int i = 0; i < 3000; ++i) graph.PutRawCh1Phase(i, bytes[static_cast<size_t>(i)], 3, phase);
    }
    benchmark::ClobberMemory();
  }
  // Four phases of 3,000 points make the 12,000 counted here.
  state.SetItemsProcessed(state.iterations() * CScopeGraph::kTracePoints);
}
BENCHMARK(BM_PhaseStoreRecord);

// Times the three operations as one sum. Clearing comes last, so from the second iteration on the
// backup is taken just after a clear.
void BM_ClearAndBackup(benchmark::State& state) {
  platform::DebugCapture quiet;
  BenchGraph graph;
  for (auto _ : state) {
    graph.SaveTraceBackup();
    graph.RestoreTraceBackup();
    graph.ClearBuffers();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearAndBackup);

}  // namespace
