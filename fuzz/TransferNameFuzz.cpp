// The name a transfer to the stick takes from a slot's date record: whatever the
// record holds, the name (an extension follows it) stays one file name inside the
// transfer folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "menu/ButtonActionSaveRecall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = TransferNameFromDateRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (name.size() > 25) __builtin_trap();
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view(":\\/*?\"<>| ").find(c) != std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
