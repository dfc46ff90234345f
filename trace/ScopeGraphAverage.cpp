// High resolution (boxcar and re-sampling of the stopped record), averaging with running
// sums and the exponential stage, and the flatness levels of the DC tuning.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "trace/ScopeGraph.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

constexpr int kPoints = 12000;

// Stopped, fewer samples than points (ratio r samples a point): each point takes the
// sample at its own time, the first point `lead` samples past the first one read; a point
// whose time has no sample read stays empty. With a sample or more a group (r >= 0.1),
// the groups of ten points then show the means of their samples.
void ResampleByTime(uint16_t* trace, double ratio, double lead) {
  const std::vector<uint16_t> samples(trace, trace + kPoints);
  for (int p = 0; p < kPoints; ++p) {
    const double at = std::floor(lead + (p + 0.5) * ratio);
    trace[p] = at >= 0.0 && at < kPoints ? samples[static_cast<size_t>(at)] : uint16_t{0};
  }
  if (ratio >= 0.1) Boxcar10(trace);
}

}  // namespace

void CScopeGraph::ApplyHighResolution(int32_t type) {
  if (type != 3) return;
  if (IsRunning() && Settings().m_nTimeBaseIndex < HighResolutionThreshold()) return;
  if (PlacedByTime()) {
    // The read-out takes every address from left of the screen on.
    const double r = GetHardware().GetReadSkipRatio(FALSE);
    const double lead = GetHardware().GetStoppedReadLead();
    ResampleByTime(m_pTraceCh1.get(), r, lead);
    ResampleByTime(m_pTraceCh2.get(), r, lead);
    return;
  }
  Boxcar10(m_pTraceCh1.get());
  Boxcar10(m_pTraceCh2.get());
}

void CScopeGraph::AccumulateAverage(int16_t shownCode, int32_t type, int32_t complete) {
  // A roll reads each sample once, as it comes: there are no records to average, and sums
  // taken only from full records would leave the screen blank while the roll fills it.
  if (type != 4 || AcquisitionMode() == kModeRoll) return;
  CSettingArchive& s = Settings();
  const bool slowSweep = s.m_nTimeBaseIndex >= 22;
  // The sums hold 1200 points, whatever point count a loaded settings image names.
  const int32_t points = Points(slowSweep ? 2 * int64_t{GetHardware().GetTriggerColumn()} : s.m_nRecordLength,
                                kAverageSize);
  const int32_t count = s.m_nAverageDone;
  const int32_t target = std::max<int32_t>(1, s.m_nAverageCount);
  const bool running = IsRunning();
  // The sums stand for the view they were taken at: a stopped record viewed at another
  // delay or time base keeps the trace read out there.
  if (!running && (s.GetDelay() != s.m_dStopDelay || s.m_nTimeBaseIndex != s.m_nStopTimeBaseIndex)) return;
  // A point where a record holds no sample (code 0: at the post-trigger limit each record's
  // trigger phase ends its empty head elsewhere) adds nothing to its sum: the point shows
  // the mean of the records that hold one there, or nothing where none does. (Counted as
  // zeros, the head rose in steps from below the screen, and its readouts read the steps
  // as edges.)
  const auto average = [&](int32_t* sum, uint16_t* missed, uint16_t* code) {
    const auto mean = [&](int32_t i, int32_t records) {
      const int32_t held = records - missed[i];
      code[i] = held > 0 ? static_cast<uint16_t>(sum[i] / held) : uint16_t{0};
    };
    if (running && complete) {
      const bool full = count == target;
      const int32_t records = std::max(1, full ? count : count + 1);
      for (int32_t i = 0; i < points; ++i) {
        if (code[i] == 0) {
          if (!full) missed[i] = static_cast<uint16_t>(std::min<int32_t>(missed[i] + 1, records));
        } else if (full && missed[i] > 0) {
          --missed[i];  // a record more held here: the point's mean is still a plain one
        } else if (full) {
          sum[i] -= static_cast<int16_t>(sum[i] / target);
        }
        sum[i] += code[i];
        mean(i, records);
      }
      return;
    }
    const bool byCount = count == target || (running && count != 0 && slowSweep);
    const int32_t records = std::max(1, byCount ? count : count + 1);
    for (int32_t i = 0; i < points; ++i) mean(i, records);
  };
  if (shownCode == 0 || shownCode == 2) average(m_pAverageSumCh1.get(), m_pAverageMissedCh1.get(), m_pTraceCh1.get());
  if (shownCode == 1 || shownCode == 2) average(m_pAverageSumCh2.get(), m_pAverageMissedCh2.get(), m_pTraceCh2.get());
}

void CScopeGraph::ResetAverage() {
  std::fill_n(m_pAverageSumCh1.get(), kAverageSize, 0);
  std::fill_n(m_pAverageSumCh2.get(), kAverageSize, 0);
  std::fill_n(m_pAverageMissedCh1.get(), kAverageSize, uint16_t{0});
  std::fill_n(m_pAverageMissedCh2.get(), kAverageSize, uint16_t{0});
}

namespace {

// The mean of codes [from, to); 0 for an empty window.
int32_t WindowMean(const uint16_t* sum, int32_t from, int32_t to) {
  if (to <= from) return 0;
  int64_t total = 0;
  for (int32_t i = from; i < to; ++i) total += sum[i];
  return static_cast<int32_t>(total / (to - from));
}

struct FlatLevels {
  int32_t& top;
  int32_t& base;
  int32_t& low;
  int32_t& high;
  float& max;
  float& min;
};

void FlatnessCycle(uint16_t* sum, int32_t n, FlatLevels levels, const char* line) {
  for (int32_t i = 0; i < n; ++i) sum[i] = static_cast<uint16_t>(sum[i] / 17);
  const int32_t v1 = WindowMean(sum, 10 * n / 12, 11 * n / 12);
  const int32_t v2 = WindowMean(sum, 0, n / 12);
  uint32_t v3 = 512, v4 = 0;
  for (int32_t i = 2 * n / 12; i < 10 * n / 12; ++i) {
    v3 = std::min<uint32_t>(v3, sum[i]);
    v4 = std::max<uint32_t>(v4, sum[i]);
  }
  const float span = static_cast<float>(v1 - v2);
  levels.top = v1;
  levels.base = v2;
  levels.low = static_cast<int32_t>(v3);
  levels.high = static_cast<int32_t>(v4);
  levels.max = static_cast<float>(static_cast<int32_t>(v4) - v1) * 100.0f / span;
  levels.min = static_cast<float>(static_cast<int32_t>(v3) - v1) * 100.0f / span;
  platform::DebugPrintf(line, v1, v2, static_cast<int>(v3), static_cast<int>(v4), n);
}

}  // namespace

void CScopeGraph::MeasureFlatness() {
  CSettingArchive& s = Settings();
  const int32_t n = Points(s.m_nRecordLength);
  if (s.m_nAdcPhaseCount < 16) {
    ++s.m_nAdcPhaseCount;
    for (int32_t i = 0; i < n; ++i) {
      m_pFlatSumCh1[i] = static_cast<uint16_t>(m_pFlatSumCh1[i] + m_pTraceCh1[i]);
      m_pFlatSumCh2[i] = static_cast<uint16_t>(m_pFlatSumCh2[i] + m_pTraceCh2[i]);
    }
    return;
  }
  if (s.m_Channel1.m_bShow) {
    FlatnessCycle(m_pFlatSumCh1.get(), n,
                  {m_nFlatTopCh1, m_nFlatBaseCh1, m_nFlatLowCh1, m_nFlatHighCh1, m_fFlatMaxCh1, m_fFlatMinCh1},
                  "CH1 V1: %d V2: %d V3: %d V4: %d >> sampleCount : %d\r\n");
  }
  if (s.m_Channel2.m_bShow) {
    FlatnessCycle(m_pFlatSumCh2.get(), n,
                  {m_nFlatTopCh2, m_nFlatBaseCh2, m_nFlatLowCh2, m_nFlatHighCh2, m_fFlatMaxCh2, m_fFlatMinCh2},
                  "CH2 V1: %d V2: %d V3: %d V4: %d >> sampleCount : %d\r\n");
  }
  s.m_nAdcPhaseCount = 0;
}
