// The registry's store file under the device root: every entry read is one the store
// could write again, and a text whose every line is an entry reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::RegistryText parsed = platform::ParseRegistryText(text);
  std::string written;
  for (const platform::RegistryEntry& entry : parsed.entries) {
    if (entry.key.empty() || entry.key.find_first_of("\t\r\n") != std::string::npos ||
        entry.name.find_first_of("\t\r\n") != std::string::npos)
      __builtin_trap();
    written += entry.key;
    if (entry.hasValue) {
      written += "\t" + entry.name + "\t" + std::to_string(entry.type) + "\t";
      for (unsigned char c : entry.data) written += platform::Format("%02X", c);
    }
    written += "\n";
  }
  // A whole text holds no more than its entries: read again, they come back the same.
  const platform::RegistryText again = platform::ParseRegistryText(written);
  if (again.badLine != 0 || again.entries.size() != parsed.entries.size()) __builtin_trap();
  for (size_t i = 0; i < again.entries.size(); ++i)
    if (again.entries[i].key != parsed.entries[i].key || again.entries[i].name != parsed.entries[i].name ||
        again.entries[i].type != parsed.entries[i].type || again.entries[i].data != parsed.entries[i].data)
      __builtin_trap();
  return 0;
}
