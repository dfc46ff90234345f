// Scripted key feeds (a file named on the command line).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::KeyFeedStep> steps;
  std::string error;
  const bool ok = platform::ParseKeyFeed(std::string_view(reinterpret_cast<const char*>(data), size), steps, error);
  if (!ok && error.empty()) __builtin_trap();
  return 0;
}
