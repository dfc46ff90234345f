// What the shell's tests share.
#pragma once
#include <cstring>
#include <memory>

#include "settings/SettingArchive.h"

// Puts the one settings record back to its defaults.
inline void ResetSettings() {
  const auto fresh = std::make_unique<CSettingArchive>();
  std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
}
