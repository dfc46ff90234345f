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
  // placeholder: storage arrival (1) or removal (0) from the main frame; only remembers it.
  void StorageDeviceChanged(int arrived) {
    m_nLastStorageChange = arrived;
    ++m_nStorageChanges;
  }
  std::atomic<int32_t> m_nLastStorageChange{-1};
  std::atomic<int32_t> m_nStorageChanges{0};
};

// placeholder: the one USB manager, built on first use.
inline CUsbManager& GetUsbManager() {
  static CUsbManager manager;
  return manager;
}
