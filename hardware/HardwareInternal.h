// What the area files of the hardware object share: the sweep and mode ids the
// acquisition arithmetic tests for, and the settings record.
#pragma once
#include <cstdint>

#include "settings/SettingArchive.h"

namespace hardware_area {

// Sweep ids and acquisition modes of the settings record.
constexpr int32_t kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int16_t kModeMain = 110, kModeZoom = 111, kModeRoll = 112;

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

// The counts of steps other threads take against the sampling loop (Single arms, setting
// changes): the steps begun in the high half, those still under way in the low half. A
// note the loop took of such a count stands while the count is still at it with no step
// under way (a note taken while one was under way never stands).
constexpr uint64_t kStepBegun = uint64_t{1} << 32, kStepsUnderWay = kStepBegun - 1;
inline bool NoteStands(uint64_t note, uint64_t count) { return (note & kStepsUnderWay) == 0 && note == count; }

}  // namespace hardware_area
