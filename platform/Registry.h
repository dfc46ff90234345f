// A small persistent key/value store kept in "\Windows\Registry.dat" under the device
// root: keys are backslash paths, values are strings, binary blocks or 32-bit words. Key
// paths and value names are found regardless of ASCII case and keep the case of their
// first write.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Types.h"

namespace platform {

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

struct RegKey;
using HKEY = RegKey*;

// The store's file holds one line a value: key TAB name TAB type TAB hex bytes (the type
// in decimal, two hex digits a byte); a key without values has only its path. Keys and
// names are UTF-8 text without control characters, a key path more than its separators.
// A line of any other form is left out, and the text is then not read whole: badLine
// names the first such line (from 1).
struct RegistryEntry {
  std::string key, name;
  DWORD type = 0;
  std::string data;
  bool hasValue = true;  // false: the line only names a key
};
struct RegistryText {
  std::vector<RegistryEntry> entries;  // the well-formed lines
  size_t badLine = 0;                  // 0: every line was an entry
};
RegistryText ParseRegistryText(std::string_view text);
// The longest store that is read: a longer one is not one of ours.
constexpr size_t kMaxRegistryBytes = 1 << 20;
// The store's file (a save writes it whole again beside the old one, then renames it).
inline constexpr const char* kRegistryStoreFile = "\\Windows\\Registry.dat";

// The writers refuse what the store's reader would not take back: a key path or value
// name that is no such text (ERROR_INVALID_PARAMETER; "/" is taken for "\" and a
// path of separators only names no key), and a change that would take the store past
// kMaxRegistryBytes (ERROR_NOT_ENOUGH_MEMORY). A change whose store cannot be written
// (ERROR_WRITE_FAULT) is refused too. A refused change leaves the store as it was, in
// memory as on the medium: a later save of another change does not write it.
LONG RegCreateKey(const std::string& keyPath, HKEY* key);  // opens, creating when missing
LONG RegOpenKey(const std::string& keyPath, HKEY* key);    // ERROR_FILE_NOT_FOUND when missing
LONG RegCloseKey(HKEY key);
LONG RegSetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size);
// *size is the buffer size on entry and the value size on return; a small buffer
// gives ERROR_MORE_DATA; data may be null to ask for the size.
LONG RegQueryValue(HKEY key, const std::string& name, DWORD* type, void* data, DWORD* size);

LONG RegSetString(HKEY key, const std::string& name, const std::string& value);
LONG RegQueryString(HKEY key, const std::string& name, std::string& value);
LONG RegDeleteValue(HKEY key, const std::string& name);

}  // namespace platform
