// Settings words as the trace steps read them: ids of the sweeps and horizontal modes,
// the acquisition type and the record sizes that follow from it. Every count read from
// the settings record (which a loaded settings image can fill with any value) is
// limited here to the buffer it indexes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"
#include "trace/ScopeGraph.h"

namespace trace_steps {

constexpr int32_t kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kModeZoom = 111, kModeRoll = 112;

inline CSettingArchive& Settings() { return GetSettingArchive(); }
inline bool IsRunning() { return Settings().m_bRunning != 0; }
inline bool Is2G() { return Settings().GetModelFlag() != 0; }
inline int AcquisitionMode() { return Settings().GetAcquisitionMode(); }

// Normal (0), Peak detect (2) and Average (4) keep 1200 points, the other types 12000.
inline bool IsShortRecordType(int type) { return type == 0 || type == 2 || type == 4; }
inline int RecordPointsOfType() {
  return IsShortRecordType(Settings().m_nAcquireType) ? 1200 : CScopeGraph::kTracePoints;
}

// A point count limited to 0..limit.
inline int32_t Points(int64_t n, int32_t limit = CScopeGraph::kTracePoints) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, limit));
}

// The channels' shown flags while running, those of the stopped record while stopped.
inline bool ShownCh1() { return IsRunning() ? Settings().m_Channel1.m_bShow != 0 : Settings().m_bCh1Running != 0; }
inline bool ShownCh2() { return IsRunning() ? Settings().m_Channel2.m_bShow != 0 : Settings().m_bCh2Running != 0; }

// The shown flags of the stopped record.
inline bool ShownAtStopCh1() { return Settings().m_bCh1Running != 0; }
inline bool ShownAtStopCh2() { return Settings().m_bCh2Running != 0; }

// T(a) / T(b) of time-base indexes a and b (0 = 2 ns/div .. 31 = 50 s/div), walked one
// index at a time; indexes outside 0..31 count as the nearest end.
inline double TimeRatio(int a, int b) {
  a = std::clamp(a, 0, 31);
  b = std::clamp(b, 0, 31);
  double ratio = 1.0;
  for (int i = b; i > a; --i) ratio *= i % 3 == 1 ? 0.4 : 0.5;
  for (int i = b; i < a; ++i) ratio *= i % 3 == 0 ? 2.5 : 2.0;
  return ratio;
}

// The samples a High-resolution point shows the mean of.
inline constexpr int kHighResolutionGroup = 10;

// Every group of ten codes of a 12000-point trace becomes the mean of the codes it holds;
// its empty points (code 0: no sample, where a record starts or stops, or has filled so
// far) stay empty rather than count as 0 (a group half empty drew its samples at half
// their code, a step toward the screen's bottom edge). The ten codes are added in one
// expression, so that the additions need not wait for each other.
inline void Boxcar10(uint16_t* trace) {
  for (int g = 0; g < 1200; ++g) {
    uint16_t* group = trace + 10 * g;
    const unsigned sum = group[0] + group[1] + group[2] + group[3] + group[4] + group[5] + group[6] + group[7] +
                         group[8] + group[9];
    const unsigned held = (group[0] != 0) + (group[1] != 0) + (group[2] != 0) + (group[3] != 0) + (group[4] != 0) +
                          (group[5] != 0) + (group[6] != 0) + (group[7] != 0) + (group[8] != 0) + (group[9] != 0);
    if (held == 10) {
      std::fill_n(group, 10, static_cast<uint16_t>(sum / 10));
    } else if (held > 0) {
      for (int i = 0; i < 10; ++i)
        if (group[i] != 0) group[i] = static_cast<uint16_t>(sum / held);
    }
  }
}

// The time-base index from which High resolution filters its records: 8 on the 2 GS/s
// model, 9 on the others, one lower with one channel shown.
inline int HighResolutionThreshold() {
  const CSettingArchive& s = Settings();
  const bool one = (s.m_Channel1.m_bShow != 0) != (s.m_Channel2.m_bShow != 0);
  return (Is2G() ? 8 : 9) - (one ? 1 : 0);
}

// A stopped High-resolution record with fewer samples than points, taken at or above that
// index: ApplyHighResolution places its samples by their times, and until then the raw
// record holds the samples as read, not points.
inline bool PlacedByTime() {
  const CSettingArchive& s = Settings();
  const double ratio = GetHardware().GetReadSkipRatio(FALSE);
  return !IsRunning() && s.m_nAcquireType == 3 && s.m_nStopTimeBaseIndex >= HighResolutionThreshold() && ratio > 0.0 &&
         ratio < 1.0;
}

}  // namespace trace_steps
