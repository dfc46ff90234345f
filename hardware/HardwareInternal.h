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

// L: the first stopped time-base index whose record is spread, not built by the fast
// time-base builders; one less when the stopped record holds a single channel.
inline int32_t StoppedLimitIndex(int type) {
  const CSettingArchive& s = Settings();
  const bool twoG = s.GetModelFlag() != 0;
  int32_t limit = type == 3 ? (twoG ? 8 : 9) : (twoG ? 5 : 6);
  if (!s.m_bRunning && (s.m_bCh1Running != 0) != (s.m_bCh2Running != 0)) --limit;
  return limit;
}

}  // namespace hardware_area
