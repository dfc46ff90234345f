// What the area files of the hardware object share: the sweep and mode ids the
// acquisition arithmetic tests for, and the settings record.
#pragma once
#include <cstdint>

#include "settings/SettingArchive.h"

namespace hardware_area {

// Sweep ids and acquisition modes of the settings record.
constexpr int32_t kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int16_t kModeZoom = 111, kModeRoll = 112;

inline CSettingArchive& Settings() { return GetSettingArchive(); }

}  // namespace hardware_area
