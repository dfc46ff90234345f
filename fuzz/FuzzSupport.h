// What the harnesses share: a scratch device root for the program's files, the debug
// output kept out of the fuzzer's own, and virtual time so that no sleep waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"

namespace fuzz {

// Made once per process: the root (removed at exit), a debug capture and the clock.
inline void Prepare() {
  static const bool ready = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlin-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    static const std::filesystem::path root = pattern;
    std::atexit([] { std::filesystem::remove_all(root); });
    std::filesystem::create_directories(root / "NAND Flash");
    if (!platform::SetDeviceRoot(root, false)) std::abort();
    platform::Clock::Instance().UseVirtual(platform::SystemTime{2024, 1, 1, 1}, true);
    return true;
  }();
  (void)ready;
}

// The debug lines of one input, dropped after it.
inline platform::DebugCapture& DebugLines() {
  static platform::DebugCapture capture;
  return capture;
}

// Writes bytes to a file under the root (a path relative to it, '/' separated).
inline void WriteRootFile(const std::string& relative, const uint8_t* data, size_t size) {
  std::ofstream out(platform::DeviceRoot() / relative, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
