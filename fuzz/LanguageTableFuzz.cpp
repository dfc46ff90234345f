// The string table of a language library, as read from the library file: every id it
// lists and a few it does not are looked up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const BYTE> table(data, size);
  for (UINT id : {0u, 1000u, 1205u, 5032u, 0xFFFFFFFFu}) platform::FindTableString(table, id);
  // The ids the entries name (as far as the bytes go), each looked up and its text read.
  for (size_t at = platform::kStringTableHeaderBytes; at + 4 <= size && at < 4096; at += platform::kStringTableEntryBytes) {
    const UINT id = UINT(data[at]) | UINT(data[at + 1]) << 8 | UINT(data[at + 2]) << 16 | UINT(data[at + 3]) << 24;
    if (auto text = platform::FindTableString(table, id)) {
      volatile char sum = 0;
      for (char c : *text) sum = static_cast<char>(sum + c);
    }
  }
  return 0;
}
