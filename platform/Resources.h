// String resources of loaded libraries, and the resource handle: the module that
// string loads read while it is set (the language library while the menus load their
// captions).
//
// A string library exports one table, `QuorlinStringTable` (bytes) with its length
// `QuorlinStringTableSize` (unsigned int). Layout, all words 32-bit little-endian:
//   "QSTB" magic, version 1, entry count N,
//   N entries of (string id, byte offset from the table start, byte length), ascending ids,
//   the UTF-8 texts.
// A library lives on writable flash, so every offset and length is checked before use:
// a damaged table gives empty texts, never a read outside it.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"
#include "platform/Types.h"

namespace platform {

inline constexpr const char* kStringTableSymbol = "QuorlinStringTable";
inline constexpr const char* kStringTableSizeSymbol = "QuorlinStringTableSize";
inline constexpr DWORD kStringTableMagic = 0x42545351;  // "QSTB"
inline constexpr DWORD kStringTableVersion = 1;
inline constexpr size_t kStringTableHeaderBytes = 12;
inline constexpr size_t kStringTableEntryBytes = 12;

// Texts are loaded into buffers of this many characters (UTF-16 code units, as on the
// device), so a loaded text keeps at most kStringBufferChars - 1 of them.
inline constexpr size_t kStringBufferChars = 1024;

// The text of id in a serialized table; nullopt when the id is missing or the table
// is malformed.
std::optional<std::string_view> FindTableString(std::span<const BYTE> table, UINT id);

// The string of id in a loaded library, cut to the buffer size at the first NUL or at
// kStringBufferChars - 1 characters (never inside a character); invalid UTF-8 becomes
// U+FFFD. Empty when the library, its table or the id is missing.
std::string LoadString(HMODULE module, UINT id);

// The module that LoadResourceString reads (null: none, every load gives an empty text).
HMODULE GetResourceHandle();
void SetResourceHandle(HMODULE module);
std::string LoadResourceString(UINT id);

// Makes a module the resource handle while it lives and restores the previous one.
class ResourceHandleScope {
 public:
  explicit ResourceHandleScope(HMODULE module) : m_previous(GetResourceHandle()) { SetResourceHandle(module); }
  ~ResourceHandleScope() { SetResourceHandle(m_previous); }
  ResourceHandleScope(const ResourceHandleScope&) = delete;
  ResourceHandleScope& operator=(const ResourceHandleScope&) = delete;

 private:
  HMODULE m_previous;
};

}  // namespace platform
