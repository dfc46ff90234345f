// The measuring-and-adjusting steps of the self-calibration: offset, coarse gain, fine
// gain and DC gain, one evaluation per averaged acquisition.
#include <cmath>
#include <cstdlib>
#include <string>

#include "hardware/Hardware.h"
#include "hardware/SelfCalibration.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

constexpr int kSlopeRising = 1116, kSlopeFalling = 1117;

CSettingArchive& Settings() { return GetSettingArchive(); }
// Channel 0 selects the first record and any other number the second, so a wrong index lands on
// channel 2 instead of failing.
CChannel& Record(int channel) { return channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2; }

// The averaged acquisition is complete: as many acquisitions accumulated as targeted.
bool AverageComplete() {
  // Equality is the test, not "at least": a step acts only in a call where the two counters match,
  // and otherwise returns 0 without changing the hardware.
  const CSettingArchive& s = Settings();
  return s.m_nAverageDone == s.m_nAverageCount;
}

// The next evaluation sees only acquisitions taken with the new hardware word.
void RestartAverage() { Settings().m_bRedrawRequest = 1; }

// The start values are inverted so that the first code replaces them. A record too short to scan
// leaves max 0 and min 512, a difference of -512, whose magnitude lies outside both gain windows
// and so cannot pass as converged.
struct Peaks {
  int max = 0;
  int min = 512;
};

// Highest and lowest display code of the channel's trace, leaving out the first code
// and the last 20 codes of the record.
Peaks TracePeaks(int channel) {
  CHardware& hw = GetHardware();
  const uint16_t* trace = channel == 0 ? hw.m_Overlay.m_pTraceCh1.get() : hw.m_Overlay.m_pTraceCh2.get();
  // The scan is capped at kTracePoints, then shortened by the 20 codes left out at the end. A
  // record of 1000 gives n = 980, so indices 1 to 979 are examined.
  const int n = std::min(Settings().m_nRecordLength, CScopeGraph::kTracePoints) - 20;
  Peaks peaks;
  for (int i = 1; i <= n - 1; ++i) {
    peaks.max = std::max<int>(peaks.max, trace[i]);
    peaks.min = std::min<int>(peaks.min, trace[i]);
  }
  return peaks;
}

// The horizontal delay back to 0 for the current time base.
void ResetDelay() {
  CSettingArchive& s = Settings();
  s.SetDelay(0.0);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, 0.0);
}

// Fine-gain steps for an error in percent.
int GainSteps(double errPercent) { return static_cast<int>(errPercent * 200.0 / 27.0); }

}  // namespace

double CSelfCalibration::AverageSampleRange(const uint8_t* record, int first, int last) {
  int64_t sum = 0;
  for (int i = first; i < last; ++i) sum += record[i];
  // An empty or reversed range yields 0.0 instead of a division by zero, so a caller cannot tell
  // it from a record of zeros.
  return last > first ? static_cast<double>(sum) / (last - first) : 0.0;
}

double CSelfCalibration::AverageSamples(const uint8_t* record, int count, double reference) {
  // The bounds are whole-number percentages: 1000 samples give the window 400 to 849, away from
  // both ends of the record. The sign of the result is kept, as CalDcGain needs it for the
  // direction of its correction.
  return AverageSampleRange(record, count * 40 / 100, count * 85 / 100) - reference;
}

// ===== Offset

int CSelfCalibration::CalOffset(int channel, const uint8_t* record, int count, double target, uint32_t& result) {
  // Returning 0 here leaves result and the offset untouched, so the caller simply tries again with
  // a later acquisition.
  if (!AverageComplete() || count <= 0) return 0;
  int64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += record[i];
  const double mean = static_cast<double>(sum) / count;
  // The cast drops the fraction toward zero: a mean of 130.7 against a target of 128 gives d = 2.
  // The tolerance test below therefore uses the mean itself and not d.
  const int d = static_cast<int>(mean - target);
  platform::DebugPrintf("ch: %d nData : %f | nTotalValue:%d | nDataCount :%d | nSettingV %d \r\n", channel, mean,
                        static_cast<int>(sum), count, d);
  CSettingArchive& s = Settings();
  const int magnitude = std::abs(d);
  // The mean has to be within 0.1 of the target. The offset step has the sign of the error and
  // grows with it: d = 2 gives 6 and d = 60 gives 240.
  if (mean > target + 0.1 || mean < target - 0.1) {
    const bool above = mean > target + 0.1;
    int step = 0;
    if (magnitude > 50) {
      step = 4 * d;
    } else if (magnitude >= 1 && magnitude <= 49) {
      step = 3 * d;
    } else {
      // An error of less than one code truncates to d = 0, and a multiple of it would never move
      // the offset. A mean of 128.4 against 128 therefore takes the fixed step of 2.
      platform::DebugWrite(above ? "Plus 2 \r\n" : "Minus 2 \r\n");
      step = above ? 2 : -2;
    }
    s.SetChannelOffsetHw(channel, step, 0);
    RestartAverage();
    return 0;
  }
  const uint16_t word = Record(channel).m_wCurOffset;
  platform::DebugPrintf("Success nData : %f | nTotalValue:%d | GetChannelOffsetHw :%d\r\n", mean,
                        static_cast<int>(sum), static_cast<int>(word));
  // The caller's result is written only on convergence, with the offset word then in force, so an
  // unfinished search never overwrites it.
  result = word;
  return 1;
}

// ===== Coarse and fine gain

int CSelfCalibration::CalCoarseGain(const uint8_t*) {
  CSettingArchive& s = Settings();
  const Peaks peaks = TracePeaks(m_Channel);
  platform::DebugPrintf(">>>>>>>>>GetAcquireAVGcnt : %d -- %d \r\n", static_cast<int>(s.m_nAverageDone),
                        static_cast<int>(s.m_nAverageCount));
  if (!AverageComplete()) return 0;
  const double p = peaks.max - peaks.min;
  platform::DebugPrintf("CoarseGainCal  >>>>m_Channel : %d>>>>>nDiff : %f >>> MAX :%d >>>>>>MIN : %d\r\n",
                        m_Channel + 1, p, peaks.max, peaks.min);
  // The window is 336 plus or minus 10 display codes. Success returns before the average is
  // restarted and before the history is shifted.
  if (std::fabs(p) >= 326.0 && std::fabs(p) <= 346.0) return 1;
  RestartAverage();
  const CChannel& record = Record(m_Channel);
  const int code = record.GetActiveGainCode(record.m_nVoltIndex);
  // The oldest entry moves first, otherwise the newer one would be copied over both places. Each
  // entry pairs a gain code with the peak-to-peak value measured under it.
  m_CoarseHistory[2] = m_CoarseHistory[1];
  m_CoarseHistory[1] = m_CoarseHistory[0];
  m_CoarseHistory[0] = {p, code};
  platform::DebugPrintf("CoarseGainCal  >>>>m_Channel : %d>>>>>: %d %d %d >>>\r\n", m_Channel + 1,
                        m_CoarseHistory[0].gainCode, m_CoarseHistory[1].gainCode, m_CoarseHistory[2].gainCode);
  // Equal codes two evaluations apart mean that the search swings between neighbours, neither of
  // which meets the window. For codes 10, 11, 10, 11, 10 from a cleared history, the third, fourth
  // and fifth evaluations count 1, 2 and 3, and the fifth ends the search.
  if (m_CoarseHistory[0].gainCode == m_CoarseHistory[2].gainCode) ++m_nCoarseRepeat;
  if (m_nCoarseRepeat < 3) {
    // A trace that is too tall lowers the code by one and one that is too small raises it, so a
    // higher coarse code means more gain.
    s.SetChannelGainHw(m_Channel, static_cast<unsigned>(std::fabs(p) > 346.0 ? code - 1 : code + 1));
    return 0;
  }
  const CoarseEntry& chosen =
      m_CoarseHistory[0].peakToPeak > m_CoarseHistory[2].peakToPeak ? m_CoarseHistory[0] : m_CoarseHistory[2];
  s.SetChannelGainHw(m_Channel, static_cast<unsigned>(chosen.gainCode));
  m_nCoarseRepeat = 0;
  // The step reports convergence although the height is still outside the window, because single
  // coarse codes cannot bring it in.
  return 1;
}

int CSelfCalibration::CalFineGain(const uint8_t*) {
  CSettingArchive& s = Settings();
  // The counter rises with each coarse change made below, so the sixth change makes the next call
  // report the failure and switch the self-calibration off. The test stands before the average
  // check and does not wait for a complete average.
  if (m_nFineRetry > 5) {
    m_nFineRetry = 0;
    std::string text;
    Message(GetMenuManager().LoadStringFormat(text, 3307, m_Channel + 1));
    GetHardware().EnableSelfCalibration(FALSE);
    s.m_bCalibrationChanged = 1;
    platform::Sleep(50);
    self_calibration::RestoreMenu();
  }
  if (!AverageComplete()) return 0;
  const Peaks peaks = TracePeaks(m_Channel);
  const int p = peaks.max - peaks.min;
  const int range = Range();
  // Ranges 0 and 1 accept 322 to 350 and the others 328 to 344; both windows are centred on 336.
  // Their fine value may also travel further, 35 to 220 instead of 70 to 185, before the coarse
  // code is changed.
  const bool wide = range <= 1;
  const int windowLow = wide ? 322 : 328, windowHigh = wide ? 350 : 344;
  const int limitLow = wide ? 35 : 70, limitHigh = wide ? 220 : 185;
  if (std::abs(p) >= windowLow && std::abs(p) <= windowHigh) return 1;
  RestartAverage();
  const CChannel& record = Record(m_Channel);
  const int code = record.GetActiveGainCode(range);
  int f = record.GetActiveFineGain(range);
  // A higher fine value means less gain, the reverse of the coarse code. A value above the limit
  // thus shows that the coarse gain is too high: it drops by one and the fine search restarts from
  // 128.
  if (f > limitHigh) {
    ++m_nFineRetry;
    platform::DebugPrintf("FineGainCal >>>Minus coarse gain %d\r\n", code - 1);
    s.SetChannelGainHw(m_Channel, static_cast<unsigned>(code - 1));
    f = 128;
  } else if (f < limitLow) {
    ++m_nFineRetry;
    platform::DebugWrite("FineGainCal >>>Add coarse gain\r\n");
    s.SetChannelGainHw(m_Channel, static_cast<unsigned>(code + 1));
    f = 128;
  } else {
    platform::DebugPrintf("FineGainCal %d >>>m_Channel: %d >>>>>>nDiff: %d >>> MAX:%d >>>>>>MIN: %d\r\n", f,
                          m_Channel + 1, p, peaks.max, peaks.min);
    // One step per completed average: a trace taller than 336 raises the fine value, a smaller one
    // lowers it.
    f = p > 336 ? f + 1 : f - 1;
  }
  s.SetChannelGainFineHw(m_Channel, static_cast<unsigned>(f));
  return 0;
}

// ===== DC gain

int CSelfCalibration::AdjustDcGain(int range) {
  CSettingArchive& s = Settings();
  // CalDcGain has already cleared the sum; clearing the count as well makes the next run collect a
  // full set under the new gain.
  m_nDcGainCount = 0;
  // The error is taken against 168 and scaled to 192. An average of 170 is 1.04 % off, which gives
  // 7 steps, and a fine value of 120 becomes 127.
  const int steps = GainSteps(std::fabs(m_dDcGainAverage - 168.0) * 100.0 / 192.0);
  const int f = Record(m_Channel).GetActiveFineGain(range);
  int next = f;
  // The caller gets here only with an error above 0.2 %, a distance of more than 0.384 from 168,
  // so one of these two conditions holds.
  if (m_dDcGainAverage <= 167.8) next = f - steps;
  if (m_dDcGainAverage > 168.1) next = f + steps;
  const auto fine = static_cast<uint8_t>(next);
  Record(m_Channel).SetActiveFineGain(range, fine);
  s.SetChannelGainFineHw(m_Channel, fine);
  platform::DebugPrintf("DCGainCal nDiff2 %f Setting %d \r\n", m_dDcGainAverage, static_cast<int>(fine));
  RestartAverage();
  return 0;
}

int CSelfCalibration::CalDcGain(const uint8_t* record) {
  if (!AverageComplete()) return 0;
  CSettingArchive& s = Settings();
  const int n = s.m_nRecordLength;
  const int range = Range();
  const int N = m_nDcGainAverageCount;
  CChannel& channel = Record(m_Channel);
  if (range <= 2) {
    const double v = AverageSamples(record, n, 44.0);
    // The first N completed averages are only summed; the following one evaluates the sum, and its
    // own v is logged but not included. With N = 3 the fourth call decides.
    if (m_nDcGainCount < N) {
      m_dDcGainSum += v;
      ++m_nDcGainCount;
      return 0;
    }
    m_dDcGainAverage = m_dDcGainSum / N;
    m_dDcGainSum = 0.0;
    ++m_nDcGainCount;
    // The absolute value serves the tolerance and the step count; the direction is taken later
    // from the sign of m_dDcGainAverage. An average of 0.96 is an error of 1 %, or 7 steps.
    const double err = std::fabs(m_dDcGainAverage * 100.0 / 96.0);
    const int steps = GainSteps(err);
    platform::DebugPrintf("50V/20V DCGainCal %f ErrPercent %f GainStep %d\r\n", std::fabs(v), err, steps);
    if (err <= 0.2) {
      m_nDcGainPhase = 0;
      m_dDcGainLevel1 = m_dDcGainLevel2 = 0.0;
      m_nDcGainCount = 0;
      s.SetEdgeSlope(kSlopeRising);
      ResetDelay();
      platform::DebugPrintf("Success 50V/20V DCGainCal %f Setting %d\r\n", v,
                            static_cast<int>(channel.GetActiveFineGain(range)));
      m_dDcGainResult = m_dDcGainAverage;
      return 1;
    }
    m_nDcGainCount = 0;
    const int f = channel.GetActiveFineGain(range);
    platform::DebugPrintf("50V/20V DCGainCal %f Setting %d\r\n", m_dDcGainAverage, f);
    // The direction is opposite to AdjustDcGain: here an average above the reference lowers the
    // fine value, there an average above 168 raises it.
    const auto fine = static_cast<uint8_t>(m_dDcGainAverage > 0.0 ? f - steps : f + steps);
    channel.SetActiveFineGain(range, fine);
    s.SetChannelGainFineHw(m_Channel, fine);
    RestartAverage();
    return 0;
  }
  const char* line = nullptr;
  if (s.m_bDcGainCalNonInterleaved) {
    // Both levels come from one record, one from each half. With n = 1000 the windows are 700 to
    // 849 and 150 to 299, clear of the middle and the ends.
    m_dDcGainLevel1 = AverageSampleRange(record, n * 40 / 200 + n / 2, n * 85 / 100);
    m_dDcGainLevel2 = AverageSampleRange(record, n * 15 / 100, n / 2 - n * 40 / 200);
    const double d = std::fabs(m_dDcGainLevel1 - m_dDcGainLevel2);
    if (m_nDcGainCount < N) {
      m_dDcGainSum += d;
      ++m_nDcGainCount;
      RestartAverage();
      return 0;
    }
    line = "Non Inter Average %f ErrPercent %f GainStep %d\r\n";
  } else {
    // Here the two levels come from separate averages taken on opposite slopes, so one difference
    // needs three completed averages: level, level, evaluation. The slope is changed between them
    // and returns to falling for the next round.
    switch (m_nDcGainPhase) {
      case 0:
        m_dDcGainLevel1 = AverageSampleRange(record, n * 20 / 100, n * 80 / 100);
        m_nDcGainPhase = 1;
        s.SetEdgeSlope(kSlopeRising);
        RestartAverage();
        platform::Sleep(1);
        return 0;
      case 1:
        m_dDcGainLevel2 = AverageSampleRange(record, n * 20 / 100, n * 80 / 100);
        m_nDcGainPhase = 2;
        RestartAverage();
        s.SetEdgeSlope(kSlopeFalling);
        return 0;
      default: {
        const double d = std::fabs(m_dDcGainLevel1 - m_dDcGainLevel2);
        m_nDcGainPhase = 0;
        // The difference that finds the count already at N is not added; it only triggers the
        // evaluation. With N = 3 that takes twelve completed averages.
        if (m_nDcGainCount < N) {
          m_dDcGainSum += d;
          ++m_nDcGainCount;
          return 0;
        }
        line = "Inter Average %f ErrPercent %f GainStep %d\r\n";
        break;
      }
    }
  }
  m_dDcGainAverage = m_dDcGainSum / N;
  m_dDcGainSum = 0.0;
  m_dDcGainLevel1 = m_dDcGainLevel2 = 0.0;
  ++m_nDcGainCount;
  const double err = std::fabs(m_dDcGainAverage - 168.0) * 100.0 / 192.0;
  platform::DebugPrintf(line, m_dDcGainAverage, err, GainSteps(err));
  // The tolerance of 0.2 % of 192 accepts averages within 0.384 of 168. Otherwise AdjustDcGain
  // moves the fine value and its 0 keeps the mode running.
  if (err > 0.2) return AdjustDcGain(range);
  const int fine = channel.GetActiveFineGain(range);
  if (s.m_bDcGainCalNonInterleaved) {
    platform::DebugPrintf("Success DCGainCal %f Setting %d\r\n", m_dDcGainAverage, fine);
  } else {
    m_nDcGainPhase = 0;
    s.SetEdgeSlope(kSlopeRising);
    ResetDelay();
    GetHardware().NotifySettingChanged();
    platform::DebugPrintf("Success Inter DCGainCal %f Setting %d\r\n", m_dDcGainAverage, fine);
  }
  // The count has to be 0 again before another range is measured, or its first value would be
  // evaluated at once instead of summed.
  m_nDcGainCount = 0;
  m_dDcGainResult = m_dDcGainAverage;
  return 1;
}
