// What the FFT spectrum and the math traces of the trace store share.
#pragma once
#include <cstdint>

#include "platform/Debug.h"
#include "settings/SettingArchive.h"

// The exception line of these computations names the trace store's module.
#define SCOPE_GRAPH_EXCEPTION(where) ::platform::LogException("ScopeGraph", __LINE__, where)

namespace scopegraph {

constexpr int kModeZoom = 111;

// Acquisition types 0 normal, 2 peak detect and 4 average keep 1,200-point records.
inline bool IsShortRecordType(int type) { return type == 0 || type == 2 || type == 4; }

// The channel positions in force: the live ones given while running, the ones saved at
// the stop while stopped.
struct Positions {
  int32_t ch1;
  int32_t ch2;
};
inline Positions PositionsInForce(const CSettingArchive& s, int32_t liveCh1, int32_t liveCh2) {
  if (s.m_bRunning) return {liveCh1, liveCh2};
  return {s.m_nStopCh1Position, s.m_nStopCh2Position};
}

// fft_double's transform on vectors of the given number of lanes (2, 4 or 8), which
// fft_double takes as wide as the processor has them: false, and nothing done, when the
// processor lacks that width. Every width gives the same result bit for bit.
bool FftOnLanes(unsigned lanes, double* realIn, const double* imagIn, double* realOut, double* imagOut);

// A channel's deflection from its own zero line, in channel codes.
inline int64_t Deflection(uint16_t code, int32_t position) { return int64_t{code} + position - 256; }

}  // namespace scopegraph
