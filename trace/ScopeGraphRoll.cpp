// Roll mode: the newest samples of a roll read-out sit at the end of the record and the
// stretch in front of them stays empty.
#include <algorithm>

#include "trace/ScopeGraph.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

// Roll gap step of a 12000-point record by time-base index 22..31 (1000 elsewhere).
int32_t RollGapStep(int32_t index) {
  static constexpr int32_t kSteps[] = {1000, 500, 250, 100, 50, 25, 10, 5, 3, 1};
  return index >= 22 && index <= 31 ? kSteps[index - 22] : 1000;
}

}  // namespace

void CScopeGraph::RollRawRecord(int32_t n) {
  const int32_t m = RecordPointsOfType();
  // A count outside 0..M (a trigger address the FPGA reported as negative) moves nothing
  // outside the record.
  n = Points(n, m);
  // Every point in front of the samples is emptied, the one next to them too: it holds a
  // byte read for another point, which the screen would draw as a sample at a time it was
  // not taken.
  for (uint8_t* raw : {m_pRawCh1.get(), m_pRawCh2.get()}) {
    std::copy_backward(raw, raw + n, raw + m);
    std::fill_n(raw, m - n, uint8_t{0});
  }
}

void CScopeGraph::ClearRollGap(int16_t n) {
  if (!IsRunning()) return;
  const bool shortRecord = IsShortRecordType(Settings().m_nAcquireType);
  const int32_t m = shortRecord ? 1200 : kTracePoints;
  const int32_t s = RollGapStep(Settings().m_nTimeBaseIndex) / (shortRecord ? 10 : 1);
  const int32_t end = m - Points(n, m);
  const int32_t start = std::clamp<int32_t>(static_cast<int16_t>(end - 2 * s), 0, m);
  for (uint8_t* raw : {m_pRawCh1.get(), m_pRawCh2.get()}) {
    if (start < end) std::fill(raw + start, raw + end, uint8_t{0});
  }
}
