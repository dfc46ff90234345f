// "SysInfo.txt" on the NAND flash, as the update and the service keys read it: the
// unit's serial number decides which kernel image the update copies.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/ScopeViewUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  fuzz::WriteRootFile("NAND Flash/SysInfo.txt", data, size);
  if (const std::optional<std::string> serial = ReadUnitSerial()) {
    if (serial->size() != 10) __builtin_trap();
    for (size_t i = 0; i < serial->size(); ++i) {
      const auto c = static_cast<unsigned char>((*serial)[i]);
      if (i < 2 ? !std::isalpha(c) : !std::isdigit(c)) __builtin_trap();
    }
  }
  const int old = IsOldBoardSerial();
  if (old != 0 && old != 1) __builtin_trap();
  return 0;
}
