// Library files from the device: the whole-file check that comes before any load, and
// the language library's table read from a file that passed it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ElfImage.h"
#include "platform/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const BYTE> file(data, size);
  platform::ElfImage image;
  static const char* const kHookExports[] = {"InstallHook", "UninstallHook"};
  image.Check(file, kHookExports);
  static const char* const kTableExports[] = {platform::kStringTableSymbol, platform::kStringTableSizeSymbol};
  if (!image.Check(file, kTableExports)) return 0;
  const std::span<const BYTE> table = image.ObjectBytes(platform::kStringTableSymbol);
  const std::span<const BYTE> length = image.ObjectBytes(platform::kStringTableSizeSymbol);
  // Whatever the check accepted lies inside the file.
  for (std::span<const BYTE> part : {table, length})
    if (!part.empty() && (part.data() < data || part.data() + part.size() > data + size)) __builtin_trap();
  for (UINT id : {1000u, 1205u, 5032u}) platform::FindTableString(table, id);
  return 0;
}
