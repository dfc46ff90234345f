// Registry values that the program reads as codes: the module's calibration security
// code (it goes into a command line of the module), the service menu's hidden key
// sequence and the kernel version text. Whatever a value holds, the codes that come out
// are well formed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "menu/ButtonActionFactoryCal.h"
#include "menu/ButtonActionUtility.h"
#include "platform/Registry.h"
#include "settings/SettingArchive.h"

namespace {

void SetValue(const char* keyPath, const char* name, uint8_t type, const uint8_t* data, size_t size) {
  constexpr DWORD kTypes[] = {platform::REG_SZ, platform::REG_BINARY, platform::REG_DWORD};
  platform::HKEY key = nullptr;
  if (platform::RegCreateKey(keyPath, &key) != platform::ERROR_SUCCESS) return;
  platform::RegSetValue(key, name, kTypes[type % 3], data, static_cast<DWORD>(size));
  platform::RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  if (size < 1) return 0;
  const uint8_t type = data[0];
  ++data, --size;
  SetValue("\\Software\\Quorlin\\Meter", "CalSecurityCode", type, data, size);
  SetValue(kServiceRegistryKey, kHiddenMenuKeysValue, type >> 2, data, size);
  SetValue("\\TARV\\Kernel", "Version", type >> 4, data, size);

  const std::string code = GetSettingArchive().GetMeterCalSecurityCode();
  if (code.size() != 4 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    __builtin_trap();
  for (int key : ReadHiddenMenuKeys())
    if (key < 0) __builtin_trap();
  if (ReadKernelVersion().size() > 100) __builtin_trap();
  return 0;
}
