// What the menu reads of the logger view: its record count, the unsaved-data flag and the
// stopped flags of the two logging kinds.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Gdi.h"

// placeholder: stands for the logger view's fields until the logger view exists; the
// logger view keeps these words itself then.
struct CLoggerViewLink {
  std::atomic<int32_t> m_nRecordCount{0};
  std::atomic<int32_t> m_bUnsaved{0};
  std::atomic<int16_t> m_bScopeStopped{1};
  std::atomic<int16_t> m_bMeterStopped{1};
  // placeholder: invalidates a rectangle of the logger view's window; only counts.
  void InvalidateRect(const platform::CRect&) { ++m_nInvalidations; }
  std::atomic<int32_t> m_nInvalidations{0};
};

// placeholder: the one link, built on first use.
inline CLoggerViewLink& GetLoggerViewLink() {
  static CLoggerViewLink link;
  return link;
}
