// Costs of the platform calls on hot paths: path resolution (every file access)
// and the event hand-off between the sampling thread and its waker.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace {

void BM_ResolveDevicePath(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / "quorlin-bench-root";
  std::filesystem::create_directories(root / "NAND Flash");
  platform::SetDeviceRoot(root);
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolveDevicePath("\\Nand Flash\\QuorlinEnv.dat"));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_ResolveDevicePath);

void BM_EventSetAndWait(benchmark::State& state) {
  auto event = platform::CreateEvent(false, false);
  for (auto _ : state) {
    event->Set();
    benchmark::DoNotOptimize(platform::WaitForSingleObject(event, 0));
  }
}
BENCHMARK(BM_EventSetAndWait);

void BM_FormatRegisterLine(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::Format("tmsr : 0x%X - TriggerSetting-----------------------------\r\n", 0x8123));
}
BENCHMARK(BM_FormatRegisterLine);

}  // namespace
