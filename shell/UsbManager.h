// The USB manager of the application shell.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the start of the notification threads, which the sampling thread
// asks for on its first pass; the manager itself comes with the application shell.
class CUsbManager {
 public:
  // placeholder: counts the requests.
  void StartNotifyThreads() { ++m_nNotifyStarts; }
  std::atomic<int32_t> m_nNotifyStarts{0};

  // placeholder: the USB storage state: 0 mounted, 1 no device, 2 present but not
  // mounted, 3 the USB mode is not host, 4 no free space (only with checkSpace 1). Here
  // the state word a test sets, and 4 when asked with 1 and the stick reports no space.
  int GetUsbStorageState(int checkSpace) {
    ++m_nStorageQueries;
    if (m_nStorageState == 0 && checkSpace && m_bNoFreeSpace) return 4;
    return m_nStorageState;
  }
  std::atomic<int32_t> m_nStorageState{0};
  std::atomic<int32_t> m_bNoFreeSpace{0};
  std::atomic<int32_t> m_nStorageQueries{0};
};

// placeholder: the one USB manager, built on first use.
inline CUsbManager& GetUsbManager() {
  static CUsbManager manager;
  return manager;
}
