// Date records come from the device's slots and the USB stick; the raw-data copy names
// its file after the record's first bytes. The name must never leave the transfer
// folder or hold a byte a file name cannot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/StoragePaths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = storage::FileNameFromRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (name.size() > size) __builtin_trap();
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::string_view(":\\/*?\"<>|").find(c) != std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
