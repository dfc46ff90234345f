// What the shell's tests share, and the USB storage state that other modules' tests set.
#pragma once
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/UsbManager.h"

// Puts the one settings record back to its defaults.
inline void ResetSettings() {
  const auto fresh = std::make_unique<CSettingArchive>();
  std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
}

// Makes the one USB manager answer state (0 to 4) from then on, as the events and the
// settings that lead there would: 3 leaves host mode, 4 a mounted stick without free space.
inline void SetUsbStorageStateForTest(int state) {
  GetSettingArchive().m_nUsbMode = state == kUsbNotHost ? kUsbModeOff : kUsbModeHost;
  GetUsbManager().m_iStorageState = state == kUsbStorageFull || state == kUsbNotHost ? kUsbStorageMounted : state;
  platform::SetFreeDiskSpaceLimit(state == kUsbStorageFull ? std::optional<uint64_t>(0) : std::nullopt);
}
