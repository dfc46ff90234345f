// High resolution (boxcar and re-sampling of the stopped record), averaging with running
// sums and the exponential stage, and the flatness levels of the DC tuning.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "trace/ScopeGraph.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

constexpr int kGroups = 1200;
// Positions of the sparse spread at or above this are neither read nor written.
constexpr uint32_t kSpreadLimit = 12032;

// Stopped, fewer than one stored sample per ten points: each sample is spread over
// `step` points, the start placed by the delay so the spread follows the delay.
void SpreadSparse(uint16_t* trace, double ratio, int64_t d) {
  const int64_t n = static_cast<int64_t>(ratio * 12000.0);
  const int64_t step = 1.0 / ratio >= 12000.0 ? 12000 : static_cast<int64_t>(1.0 / ratio + 0.5);
  const int64_t half = step / 2;
  int64_t start = step;
  if (half > 1) {
    const int64_t q = std::llabs(d) % half;
    if (q != 0) start = d > 0 ? step + 2 * q : step - 2 * q;
  }
  if (half > 10 && n <= 12 && std::llabs(d) % (half / 10) == 0) start = step - 1;
  for (int64_t k = n; k >= -1; --k) {
    const uint32_t from = static_cast<uint16_t>(k + start);
    for (int64_t j = 0; j < step; ++j) {
      const uint32_t to = static_cast<uint16_t>(k * step + j);
      if (to < kSpreadLimit && from < kSpreadLimit) trace[to] = trace[from];
    }
  }
}

// The adjusted sample count of the group means for w = r x 10 samples per group.
int64_t GroupSampleCount(int64_t n, int64_t w, int64_t d) {
  if (w == 2) {
    if (d > 0) return n + (d % 2 == 0 ? 2 : 4);
    return (-d) % 2 == 0 ? n + 2 : n;
  }
  if (w == 1) {
    const int64_t q = std::llabs(d) % 5;
    if (q == 0) return n + 10;
    return n + (d > 0 ? (q + 5) * 2 : (5 - q) * 2);
  }
  return n;
}

// Stopped with 0.1 <= r < 1: each group of ten points becomes the mean of w samples,
// taken from the top of the record down.
void GroupMeans(uint16_t* ch1, uint16_t* ch2, double ratio, int64_t d) {
  int64_t w = static_cast<int64_t>(ratio * 10.0);
  const int64_t n = GroupSampleCount(static_cast<int64_t>(ratio * 12000.0), w, d);
  if (w <= 0) return;
  int64_t a = 0;
  for (int g = kGroups - 1; g >= 0; --g) {
    a += w;
    for (uint16_t* trace : {ch1, ch2}) {
      uint16_t sum = 0;
      for (int64_t p = n - a; p < n - a + w; ++p) {
        if (p >= 0 && p < CScopeGraph::kRawSize) sum = static_cast<uint16_t>(sum + trace[p]);
      }
      std::fill_n(trace + 10 * g, 10, static_cast<uint16_t>(static_cast<int16_t>(sum) / w));
    }
    if (n == 3000) w = w == 2 ? 3 : w == 3 ? 2 : w;
  }
}

// Stopped and shown coarser than the record was taken: each group of ten points becomes
// the mean of the samples it holds, its empty points staying empty. The record's ends
// leave groups partly empty at any position, and an empty point is no level of the signal
// (a group of three samples and seven empty points drew three tenths of their level).
void BoxcarOfSamples10(uint16_t* trace) {
  for (int g = 0; g < kGroups; ++g) {
    uint16_t* group = trace + 10 * g;
    unsigned sum = 0, samples = 0;
    for (int i = 0; i < 10; ++i) {
      sum += group[i];
      samples += group[i] != 0 ? 1u : 0u;
    }
    if (samples == 0) continue;
    for (int i = 0; i < 10; ++i)
      if (group[i] != 0) group[i] = static_cast<uint16_t>(sum / samples);
  }
}

}  // namespace

void CScopeGraph::ApplyHighResolution(int32_t type) {
  CSettingArchive& s = Settings();
  const bool one = (s.m_Channel1.m_bShow != 0) != (s.m_Channel2.m_bShow != 0);
  const int threshold = (Is2G() ? 8 : 9) - (one ? 1 : 0);
  if (type != 3) return;
  if (IsRunning()) {
    if (s.m_nTimeBaseIndex < threshold) return;
    Boxcar10(m_pTraceCh1.get());
    Boxcar10(m_pTraceCh2.get());
    return;
  }
  const double r = GetHardware().GetReadSkipRatio(FALSE);
  const int32_t stopIndex = s.m_nStopTimeBaseIndex;
  const double delay = s.GetDelay();
  const int64_t d = std::isfinite(delay) ? static_cast<int64_t>(std::clamp(delay, -1e9, 1e9)) : 0;
  if (r < 0.1 && stopIndex >= threshold) {
    if (!(r > 0.0)) return;
    SpreadSparse(m_pTraceCh1.get(), r, d);
    SpreadSparse(m_pTraceCh2.get(), r, d);
  } else if (s.m_nTimeBaseIndex > stopIndex && r >= 1.0) {
    BoxcarOfSamples10(m_pTraceCh1.get());
    BoxcarOfSamples10(m_pTraceCh2.get());
  } else if (r >= 1.0 || stopIndex < threshold) {
    Boxcar10(m_pTraceCh1.get());
    Boxcar10(m_pTraceCh2.get());
  } else {
    GroupMeans(m_pTraceCh1.get(), m_pTraceCh2.get(), r, d);
  }
}

void CScopeGraph::AccumulateAverage(int16_t shownCode, int32_t type, int32_t complete) {
  if (type != 4) return;
  CSettingArchive& s = Settings();
  const bool slowSweep = s.m_nTimeBaseIndex >= 22 && AcquisitionMode() != kModeRoll;
  // The sums hold 1200 points, whatever point count a loaded settings image names.
  const int32_t points = Points(slowSweep ? 2 * int64_t{GetHardware().GetTriggerColumn()} : s.m_nRecordLength,
                                kAverageSize);
  const int32_t count = s.m_nAverageDone;
  const int32_t target = std::max<int32_t>(1, s.m_nAverageCount);
  const bool running = IsRunning();
  // The sums stand for the view they were taken at: a stopped record viewed at another
  // delay or time base keeps the trace read out there.
  if (!running && (s.GetDelay() != s.m_dStopDelay || s.m_nTimeBaseIndex != s.m_nStopTimeBaseIndex)) return;
  const auto average = [&](int32_t* sum, uint16_t* code) {
    if (running && complete) {
      int32_t divisor = count + 1;
      if (count == target) {
        for (int32_t i = 0; i < points; ++i) sum[i] -= static_cast<int16_t>(sum[i] / target);
        divisor = count;
      }
      for (int32_t i = 0; i < points; ++i) {
        sum[i] += code[i];
        code[i] = static_cast<uint16_t>(sum[i] / std::max(1, divisor));
      }
      return;
    }
    const bool byCount = count == target || (running && count != 0 && slowSweep);
    const int32_t divisor = std::max(1, byCount ? count : count + 1);
    for (int32_t i = 0; i < points; ++i) code[i] = static_cast<uint16_t>(sum[i] / divisor);
  };
  if (shownCode == 0 || shownCode == 2) average(m_pAverageSumCh1.get(), m_pTraceCh1.get());
  if (shownCode == 1 || shownCode == 2) average(m_pAverageSumCh2.get(), m_pTraceCh2.get());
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
