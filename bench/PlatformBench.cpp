// Costs of the platform calls on hot paths: path resolution (every file access)
// and the event hand-off between the sampling thread and its waker; and the read of a
// firmware package for its digest, which the launcher's plan of an update makes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Digest.h"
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

// A package of state.range(0) bytes read whole for its SHA-256, as the launcher's plan
// reads one before its try. Each read is of a package another than the last (a byte of it
// changes between reads, out of the timing), as each update brings its own; the file is
// in the host's cache, as one just copied to the unit is.
void BM_PackageDigest(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "quorlin-bench-package";
  std::filesystem::create_directories(root / "NAND Flash");
  platform::SetDeviceRoot(root);
  std::string package(static_cast<size_t>(state.range(0)), '\0');
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 4096);
  size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++read;
    package[read * 104729u % package.size()] = static_cast<char>(read);
    std::ofstream(root / "NAND Flash/UPDATE.BIN", std::ios::binary | std::ios::trunc) << package;
    state.ResumeTiming();
    benchmark::DoNotOptimize(platform::FileSha256("\\NAND Flash\\UPDATE.BIN"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_PackageDigest)->Arg(3 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
