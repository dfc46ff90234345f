// The USB manager of the application shell.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Files.h"
#include "settings/SettingArchive.h"

// placeholder: only the start of the notification threads, which the sampling thread
// asks for on its first pass, and the storage state the savers check; the manager
// itself comes with the application shell.
class CUsbManager {
 public:
  // placeholder: counts the requests.
  void StartNotifyThreads() { ++m_nNotifyStarts; }
  std::atomic<int32_t> m_nNotifyStarts{0};

  // Results of GetUsbStorageState.
  enum StorageState { kMounted = 0, kNoDevice = 1, kNotMounted = 2, kNotHost = 3, kNoFreeSpace = 4 };
  // placeholder: the USB port must be in host mode (1218); the stick is mounted while
  // "\Hard Disk" exists; with checkFreeSpace, less than kMinFreeBytes free is state 4.
  // A test may force a state (m_nStorageState >= 0) or the lack of space.
  static constexpr uint64_t kMinFreeBytes = 1 << 20;
  int GetUsbStorageState(int checkFreeSpace) {
    ++m_nStorageQueries;
    if (m_nStorageState > kMounted) return m_nStorageState;
    if (checkFreeSpace && m_bNoFreeSpace) return kNoFreeSpace;
    if (m_nStorageState == kMounted) return kMounted;
    if (GetSettingArchive().m_nUsbMode != 1218) return kNotHost;
    if (!platform::DirectoryExists("\\Hard Disk")) return kNoDevice;
    if (checkFreeSpace && platform::GetFreeDiskSpace("\\Hard Disk") < kMinFreeBytes) return kNoFreeSpace;
    return kMounted;
  }
  std::atomic<int32_t> m_nStorageState{-1};
  std::atomic<int32_t> m_bNoFreeSpace{0};
  std::atomic<int32_t> m_nStorageQueries{0};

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
