// Settings words as the trace steps read them: ids of the sweeps and horizontal modes,
// the acquisition type and the record sizes that follow from it. Every count read from
// the settings record (which a loaded settings image can fill with any value) is
// limited here to the buffer it indexes.
#pragma once
#include <algorithm>
#include <cstdint>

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

}  // namespace trace_steps
