/*
 * Holds one mutex-guarded table of colours, zero until set, which SetSysColors writes and
 * GetSysColor reads, both through the same id check.
 */
#include "platform/SysColor.h"

#include <array>
#include <mutex>

namespace platform {

namespace {

struct SysColorTable {
  std::mutex mutex;
  std::array<COLORREF, kSysColorCount> colors{};
};

SysColorTable& Table() {
  static SysColorTable table;
  return table;
}

// The element of an id, or -1 when there is none.
int ElementOf(int id) {
  // 0x4000000F gives 15; 27 or a negative id gives -1.
  const int element = id & ~SYS_COLOR_INDEX_FLAG;
  return element >= 0 && element < kSysColorCount ? element : -1;
}

}  // namespace

BOOL SetSysColors(int count, const int* elements, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!elements || !colors))) return FALSE;
  // Every id is checked before the first write, so a bad one changes nothing. A repeated element
  // keeps its last colour.
  for (int i = 0; i < count; ++i) {
    if (ElementOf(elements[i]) < 0) return FALSE;
  }
  SysColorTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (int i = 0; i < count; ++i) table.colors[ElementOf(elements[i])] = colors[i];
  return TRUE;
}

COLORREF GetSysColor(int element) {
  const int index = ElementOf(element);
  if (index < 0) return 0;
  SysColorTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.colors[index];
}

}  // namespace platform
