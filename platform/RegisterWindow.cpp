/*
 * Keeps one process-wide table of register windows by physical address, under a single mutex.
 * Mapping hands out a shared pointer, so a window already mapped stays alive after it is withdrawn
 * or replaced.
 */
#include "platform/RegisterWindow.h"

#include <map>
#include <mutex>

#include "platform/Error.h"

namespace platform {

namespace {

struct Published {
  DWORD size;
  RegisterWindowPtr window;
};

struct Windows {
  std::mutex mutex;
  std::map<DWORD, Published> byAddress;
};

Windows& TheWindows() {
  static Windows windows;
  return windows;
}

}  // namespace

void PublishRegisterWindow(DWORD physicalAddress, DWORD size, RegisterWindowPtr window) {
  auto& w = TheWindows();
  std::lock_guard lock(w.mutex);
  w.byAddress[physicalAddress] = Published{size, std::move(window)};
}

void WithdrawRegisterWindow(DWORD physicalAddress) {
  auto& w = TheWindows();
  std::lock_guard lock(w.mutex);
  w.byAddress.erase(physicalAddress);
}

RegisterWindowPtr MapRegisterWindow(DWORD physicalAddress, DWORD size) {
  auto& w = TheWindows();
  std::lock_guard lock(w.mutex);
  auto it = w.byAddress.find(physicalAddress);
  // Only the exact start address matches: with 0x100 bytes published at 0x14000000, mapping
  // 0x14000010 fails, as does asking for 0x200 bytes.
  if (it == w.byAddress.end() || it->second.size < size) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  return it->second.window;
}

}  // namespace platform
