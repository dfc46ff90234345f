// The registry's store file under the device root.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const platform::RegistryEntry& entry :
       platform::ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size)))
    if (entry.key.find('\n') != std::string::npos || entry.name.find('\t') != std::string::npos) __builtin_trap();
  return 0;
}
