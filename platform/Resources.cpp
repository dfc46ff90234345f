/*
 * Finds strings in a library's exported table and returns them as owned, shortened copies.
 * LoadString gets the table and its size word from the module, FindTableString searches the bytes,
 * and CutToBuffer trims the result. The resource handle is one atomic shared by all threads, not
 * one per thread.
 */
#include "platform/Resources.h"

#include <algorithm>
#include <atomic>

#include "platform/Text.h"

namespace platform {

namespace {

std::atomic<HMODULE> g_resourceHandle{nullptr};

// Works at any alignment, but checks no bounds: the caller makes sure that four bytes from `at`
// exist.
DWORD ReadWord(std::span<const BYTE> bytes, size_t at) {
  return DWORD(bytes[at]) | DWORD(bytes[at + 1]) << 8 | DWORD(bytes[at + 2]) << 16 | DWORD(bytes[at + 3]) << 24;
}

// Keeps at most kStringBufferChars - 1 UTF-16 code units, without splitting a pair.
std::string CutToBuffer(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::u16string wide = Utf8ToUtf16(text);
  size_t keep = kStringBufferChars - 1;
  if (wide.size() > keep) {
    // A high surrogate in the last kept place would lose its partner, so 1022 units stay instead
    // of 1023.
    if (wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
    wide.resize(keep);
  }
  return Utf16ToUtf8(wide);
}

}  // namespace

std::optional<std::string_view> FindTableString(std::span<const BYTE> table, UINT id) {
  if (table.size() < kStringTableHeaderBytes || ReadWord(table, 0) != kStringTableMagic ||
      ReadWord(table, 4) != kStringTableVersion)
    return std::nullopt;
  size_t count = ReadWord(table, 8);
  // Dividing the room left avoids an overflow in count times entry size: 48 bytes hold at most (48
  // - 12) / 12 = 3 entries. Every entry read below then lies inside the table.
  if (count > (table.size() - kStringTableHeaderBytes) / kStringTableEntryBytes) return std::nullopt;
  // Binary search over the ascending ids; an unsorted table only loses entries.
  size_t low = 0, high = count;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    size_t entry = kStringTableHeaderBytes + mid * kStringTableEntryBytes;
    DWORD entryId = ReadWord(table, entry);
    if (entryId < id) {
      low = mid + 1;
    } else if (entryId > id) {
      high = mid;
    } else {
      size_t offset = ReadWord(table, entry + 4);
      size_t length = ReadWord(table, entry + 8);
      // The offset is tested first, so the subtraction cannot wrap.
      if (offset > table.size() || length > table.size() - offset) return std::nullopt;
      // The view points into the table's own bytes and is valid only as long as they are.
      return std::string_view(reinterpret_cast<const char*>(table.data() + offset), length);
    }
  }
  return std::nullopt;
}

std::string LoadString(HMODULE module, UINT id) {
  if (!module) return {};
  // The table is no longer than its object, whatever its size word says.
  std::span<const BYTE> table = GetObjectBytes(module, kStringTableSymbol);
  std::span<const BYTE> size = GetObjectBytes(module, kStringTableSizeSymbol);
  if (table.empty() || size.size() != sizeof(DWORD)) return {};
  table = table.first(std::min<size_t>(table.size(), ReadWord(size, 0)));
  std::optional<std::string_view> text = FindTableString(table, id);
  return text ? CutToBuffer(*text) : std::string();
}

HMODULE GetResourceHandle() { return g_resourceHandle.load(); }

void SetResourceHandle(HMODULE module) { g_resourceHandle.store(module); }

std::string LoadResourceString(UINT id) { return LoadString(GetResourceHandle(), id); }

}  // namespace platform
