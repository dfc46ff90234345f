#include "settings/SettingArchive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "platform/Numeric.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"
#include "shell/ScopeView.h"

using platform::SystemTime;
using namespace setting_archive;

// ===== Time base, acquisition mode and run/stop =====

namespace {

// Roll mode never runs faster than 50 ms/div.
constexpr int kRollFastestIndex = 22;

// The time per division in picoseconds.
constexpr int64_t DivisionPs(int index) { return 50 * ColumnPs(index); }

// The signal count the auto-scale tracking expects at the indexes 0..20.
constexpr int kCountedIndexes = 21;
constexpr int32_t kSignalCount[kCountedIndexes] = {6250000, 2500000, 1250000, 625000, 250000, 125000, 62500,
                                                   25000,   12500,   6250,    2500,   1250,   625,    250,
                                                   125,     63,      25,      13,     6,      4,      1};

// An index read from the record (a loaded settings file may hold any value) as a
// position in the ladder.
int LadderIndex(int64_t index) { return static_cast<int>(std::clamp<int64_t>(index, 0, kTimeBaseCount - 1)); }

// T(to) / T(from) of two ladder indexes (exact: products of 2 and 2.5); 1 when from is
// not below to.
double StepRatio(int from, int to) {
  return from < to ? static_cast<double>(ColumnPs(to)) / static_cast<double>(ColumnPs(from)) : 1.0;
}

}  // namespace

double CSettingArchive::Time2DoubleFloat(int index) const {
  if (!IsLadderIndex(index)) {
    LOG_EXCEPTION("CSettingArchive::Time2DoubleFloat");
    return 0.0;
  }
  return static_cast<double>(DivisionPs(index)) / 1e9;
}

float CSettingArchive::GetTimeDivision(int index) const {
  if (!IsLadderIndex(index)) {
    LOG_EXCEPTION("CSettingArchive::GetTimeDivision");
    return 0.0f;
  }
  return static_cast<float>(static_cast<double>(DivisionPs(index)) / 1e12);
}

// One column in 10 ns counts, at least 1.
int CSettingArchive::GetHoldoffStep(int index) const {
  return IsLadderIndex(index) ? static_cast<int>(std::max<int64_t>(1, ColumnPs(index) / 10000)) : 1;
}

void CSettingArchive::SetTimeBaseHw(int index) {
  DiscardNextAcquisitions();
  m_nTimeBaseIndex = index;
  m_nRecordLength = RecordLengthOfType(m_nAcquireType);
  // Whether the ADCs interleave may have changed, and with it the active calibration set.
  for (int channel = 0; channel < 2; ++channel) {
    const CChannel& record = *ChannelRecord(channel);
    SetChannelGainFineHw(channel, record.GetActiveFineGain(CheckedRange(record, "CSettingArchive::SetTimeBaseHw")));
  }
  CHardware& hardware = GetHardware();
  if (IsInterleavingMode(0) || IsInterleavingMode(1)) hardware.m_SelfCalCheck.Calibrate2GS();
  hardware.Spi().WriteAdcRegister(3, 0x80, 1);
  hardware.Spi().WriteAdcRegister(2, 0x80, 1);
  if (GetAcquisitionMode() == kModeRoll && m_bRunning) hardware.m_Overlay.ClearBuffers();
  SetChannelPosition(0, m_Channel1.m_nPosition, 1);
  SetChannelPosition(1, m_Channel2.m_nPosition, 1);
  GetScopeView().SetTimeBaseIndex(index);
  // Timer 11 ends the discarding in Normal sweep, where no acquisition may come.
  if (m_nTriggerMode == kSweepNormal) GetScopeView().SetTimer(11, 100);
}

void CSettingArchive::SetAcquisitionMode(int mode) {
  if (GetAcquisitionMode() != mode) GetHardware().m_Overlay.ClearDisplay();
  m_nAcquisitionMode = static_cast<int16_t>(mode);
  if (mode != kModeRoll) return;
  GetScopeView().UpdateStatusBar();
  GetScopeView().InvalidateReadoutArea();
  if (m_nTimeBaseIndex < kRollFastestIndex) SetTimeBaseHw(kRollFastestIndex);
}

void CSettingArchive::SetRunStop(int run) {
  if (run == 0 && m_bRunning) {
    m_nStopTimeBaseIndex = m_nTimeBaseIndex;
    m_nStopCh1VoltDivIndex = static_cast<int16_t>(m_Channel1.m_nVoltIndex);
    m_nStopCh2VoltDivIndex = static_cast<int16_t>(m_Channel2.m_nVoltIndex);
    m_nStopCh1Position = m_Channel1.m_nPosition;
    m_nStopCh2Position = m_Channel2.m_nPosition;
    m_nStopTimeReference = m_nTimeReference;
    m_dStopDelay = GetDelay();
    // Where the trigger sample lies in the stopped record: the delay in record
    // addresses (the delay x 20 taken in single precision) from the record's middle. A
    // trigger before the record's start (a delay past the record's post-trigger half)
    // moves nothing: only one past its end was held at the end.
    CHardware& hardware = GetHardware();
    const int64_t length = hardware.GetRecordLength();
    const float delay20 = static_cast<float>(GetDelayClamped() * 20.0);
    const int64_t trigger = platform::TruncToInt64(delay20 * hardware.GetReadSkipRatio(TRUE)) + length / 2;
    m_nStopTriggerOverrun = trigger <= length ? 0 : static_cast<int32_t>(length - trigger);
  }
  m_nRunTriggerMode = m_nTriggerMode;
  m_bRunning = run;
  GetScopeView().UpdateStatusBar();
  SweepChanged();
}

void CSettingArchive::SetRunStopAndClear() {
  SetRunStop(m_bRunning ? 0 : 1);
  if (m_bAutoScaleTracking) SetAutoScaleTracking(0);
  CHardware& hardware = GetHardware();
  if (m_bRunning) {
    for (auto& buffer : hardware.m_pSampleBuf) std::fill_n(buffer.get(), CHardware::kSampleBufBytes, uint8_t{0});
    m_bDisplayCleared = 0;
    hardware.m_Overlay.ClearBuffers();
    if (GetAcquisitionMode() == kModeRoll && m_nTimeBaseIndex < kRollFastestIndex) SetTimeBaseHw(kRollFastestIndex);
    AdjustMathToShownChannels();
  } else {
    m_bCh1Running = m_Channel1.m_bShow;
    m_bCh2Running = m_Channel2.m_bShow;
  }
  hardware.NotifySettingChanged();
}

void CSettingArchive::SetZoomSteps(int steps) {
  m_nZoomSteps = static_cast<int16_t>(std::clamp(steps, 0, int{INT16_MAX}));
  const int lowest = m_nModelFlag == 0 ? 1 : 0;  // the 1 GS/s models have no zoom index 0
  if (int64_t{m_nTimeBaseIndex} - m_nZoomSteps - 1 < lowest) {
    // Never fewer than 0 steps, even where the main index itself is below the lowest
    // zoom index.
    const auto corrected = static_cast<int16_t>(std::max<int64_t>(0, int64_t{m_nTimeBaseIndex} - lowest - 1));
    m_nZoomSteps = corrected;
    GetScopeView().m_nKeyZoomSteps = corrected;
  }
}

int16_t CSettingArchive::CalcOffsetTimeBaseIndex() {
  const int16_t index = static_cast<int16_t>(int64_t{m_nTimeBaseIndex} - m_nZoomSteps - 1);
  m_nOffsetTimeBaseIndex = index < 0 ? int16_t{0} : index;
  return m_nOffsetTimeBaseIndex;
}

bool CSettingArchive::IsFastSamplingRange() const {
  const int32_t limit = m_nModelFlag ? 5 : 6;
  return m_nTimeBaseIndex < limit || m_nAcquireType == 1 || m_nAcquireType == 3 || m_nAcquireType == 4;
}

void CSettingArchive::SetAutoScaleTracking(int on) {
  if (on == 0 && m_bAutoScaleTracking) {
    m_nAutoTrackStep = 0;
    GetScopeView().m_nAutoTrackState = 0;
    m_nEdgeCoupling = 1;
    SetHC595(1, 0);
    m_bAutoScaleActive = 0;
    m_bAutoScaleBusy = 0;
  }
  m_bAutoScaleTracking = on;
}

int CSettingArchive::FindTimeBaseIndexForCount(int current, int count) const {
  if (count <= 4) return 19;
  const int fastest = m_nModelFlag ? 0 : 1;
  const int32_t own = kSignalCount[std::clamp(current, fastest, kCountedIndexes - 1)];
  if (2 * own / 3 < count && count < 3 * own / 2) return current;
  // The nearest entry; a tie goes to the slower index.
  int32_t previous = kSignalCount[fastest] - count;
  for (int j = fastest + 1; j < kCountedIndexes; ++j) {
    const int32_t distance = kSignalCount[j] - count;
    if (std::abs(distance) > previous) return j - 1;
    previous = distance;
  }
  return kCountedIndexes - 1;
}

bool CSettingArchive::IsAutoTrackDone(int index, int count) const {
  if (index < 9) return true;
  if (index >= 13 || (m_nEdgeTriggerSource != kSourceCh1 && m_nEdgeTriggerSource != kSourceCh2)) return count == 0;
  // A steep edge on a large trace: the time base is right once an edge falls too.
  const int channel = m_nEdgeTriggerSource == kSourceCh1 ? 0 : 1;
  const CScopeView& view = GetScopeView();
  const int peakToPeak = view.m_nAutoScalePeak[channel] - view.m_nAutoScalePeak[channel + 2];
  const int rise = view.m_nEdgeTimes[channel];
  const int fall = view.m_nEdgeTimes[channel + 2];
  if (peakToPeak >= 101 && rise >= 1 && rise <= 4 && fall <= 4) return count == 0 || fall >= 1;
  return count == 0;
}

bool CSettingArchive::CheckAutoTrackRange(int index, int count) {
  if (m_bAutoTrackEnabled == 0) IsCounterUnstable(count);
  bool slower = false;
  if (m_nEdgeTriggerSource == kSourceCh1 || m_nEdgeTriggerSource == kSourceCh2) {
    switch ((m_nEdgeTriggerSource == kSourceCh1 ? m_Channel1 : m_Channel2).m_nVoltIndex) {
      case 3:
      case 4:
      case 6:
      case 7:
      case 8:
      case 9: slower = index > 11; break;
      case 5: slower = index > 8; break;
      case 10: slower = index > 6; break;
      default: break;
    }
  }
  GetHardware().m_bAutoTrackRange = slower ? 1 : 0;
  return count != 0 && slower;
}

// ===== Horizontal delay and position =====

namespace {

// Largest delay in columns by time-base index: 2 GS/s model, 1 GS/s models.
constexpr double kMaxDelay2G[kTimeBaseCount] = {25000000, 10000000, 5000000, 2500000, 1000000, 500000, 250000, 100000,
                                                50000,    25000,    10000,   5000,    2500,    1000,   1000,   1000,
                                                1000,     1000,     1000,    1000,    1000,    1000,   600,    600,
                                                600,      600,      600,     600,     600,     600,    600,    600};
constexpr double kMaxDelay1G[kTimeBaseCount] = {
    3000000, 1200000, 600000, 300000, 120000, 60000, 30000, 12000, 6000, 3000, 1200, 600, 600, 600, 600, 600,
    600,     600,     600,    600,    600,    600,   600,   600,   600,  600,  600,  600, 600, 600, 600, 600};
// Most negative delay in columns by time-base index, both models.
constexpr double kMinDelay[kTimeBaseCount] = {
    -25000000000.0, -10000000000.0, -5000000000.0, -2500000000.0, -1000000000.0, -500000000.0, -250000000.0,
    -100000000.0,   -50000000.0,    -25000000.0,   -10000000.0,   -5000000.0,    -2500000.0,   -1000000.0,
    -500000.0,      -500000.0,      -500000.0,     -500000.0,     -500000.0,     -500000.0,    -500000.0,
    -500000.0,      -500000.0,      -250000.0,     -125000.0,     -50000.0,      -25000.0,     -12500.0,
    -5000.0,        -2500.0,        -1250.0,       -500.0};

double MaxDelayAt(int32_t index, WORD modelFlag) {
  const int16_t i = static_cast<int16_t>(index);
  if (!IsLadderIndex(i)) return 600.0;
  return modelFlag ? kMaxDelay2G[i] : kMaxDelay1G[i];
}

double MinDelayAt(int32_t index) {
  const int16_t i = static_cast<int16_t>(index);
  if (!IsLadderIndex(i)) return -500000.0;
  return kMinDelay[i];
}

// The largest zoom ratio that a record stopped at time-base index s can be shown with.
double ZoomRatioCap(int s) {
  if (s <= 0) return 200.0;
  if (s <= 2) return 1000.0;
  if (s == 3) return 2000.0;
  if (s <= 5) return 10000.0;
  if (s == 6) return 20000.0;
  if (s <= 15) return 50000.0;
  return s % 3 == 1 ? 40000.0 : 50000.0;
}

// A time as five signed parts: seconds, milliseconds, microseconds, nanoseconds,
// picoseconds.
using TimeParts = std::array<int32_t, 5>;
constexpr int kPartMs = 1, kPartUs = 2, kPartNs = 3, kPartPs = 4;

// count units of the part `lowest` split into the parts from `lowest` up: each part
// carries the count's sign and stays below 1000 in size; the seconds take the rest.
TimeParts CountToParts(int64_t count, int lowest) {
  TimeParts parts{};
  for (int part = lowest; part > 0; --part) {
    parts[part] = static_cast<int32_t>(count % 1000);
    count /= 1000;
  }
  parts[0] = static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
  return parts;
}

// The lowest delay part of a time-base index's band: picoseconds for 0..3, nanoseconds
// for 4..12, microseconds for 13..21, milliseconds for 22..31.
int BandLowestPart(int index) { return index <= 3 ? kPartPs : index <= 12 ? kPartNs : index <= 21 ? kPartUs : kPartMs; }
// Picoseconds per unit of a part.
int64_t PartPs(int part) { return static_cast<int64_t>(Pow1000(kPartPs - part)); }

}  // namespace

int CSettingArchive::TimeReferenceOffset() const {
  switch (static_cast<int16_t>(m_nTimeReference)) {
    case 0: return -250;
    case 1: return 0;
    default: return 250;
  }
}

double CSettingArchive::GetDelay() const { return GetAcquisitionMode() == kModeRoll ? 0.0 : m_dDelay; }

double CSettingArchive::GetMaxDelay() const { return MaxDelayAt(m_nTimeBaseIndex, m_nModelFlag); }

double CSettingArchive::GetMinDelay() const { return MinDelayAt(m_nTimeBaseIndex); }

double CSettingArchive::GetMaxDelayShown() const {
  return MaxDelayAt(m_bRunning ? m_nTimeBaseIndex : m_nStopTimeBaseIndex, m_nModelFlag);
}

double CSettingArchive::GetMinDelayShown() const {
  return MinDelayAt(m_bRunning ? m_nTimeBaseIndex : m_nStopTimeBaseIndex);
}

void CSettingArchive::StoreDelay(double delay, bool touched) {
  const double lo = GetMinDelay() + TimeReferenceOffset();
  const double hi = GetMaxDelay() + TimeReferenceOffset();
  m_dDelay = delay > hi ? hi : delay < lo ? lo : delay;
  if (touched) {
    const SystemTime now = platform::GetLocalTime();
    if (m_dDelay == hi || m_dDelay == lo) {
      SetHorizontalLimitNoticeTime(now);
    } else {
      StampNotice(
          m_nDelayValueNoticeTime, now,
          {&m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime, &m_nEventNoticeTime, &m_nCursorNoticeTime,
           &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime});
    }
  }
  GetScopeView().UpdateStatusBar();
}

void CSettingArchive::SetDelay(double delay) { StoreDelay(delay, false); }

void CSettingArchive::SetDelayTouched(double delay) { StoreDelay(delay, true); }

double CSettingArchive::GetDelayClamped() const {
  if (GetAcquisitionMode() == kModeRoll) return 0.0;
  return std::clamp(m_dDelay, GetMinDelay(), GetMaxDelay() - 300.0);
}

double CSettingArchive::GetStopDelayClamped() const {
  return std::clamp(m_dStopDelay, GetMinDelay(), GetMaxDelay() - 300.0);
}

void CSettingArchive::SetTimeReference(int reference) {
  m_nTimeReference = reference;
  GetHardware().NotifySettingChanged();
}

double CSettingArchive::GetTimeBaseZoomRatio() const {
  if (m_bRunning) return 200.0;
  const int stopped = LadderIndex(m_nStopTimeBaseIndex);
  const auto reference = static_cast<double>(ColumnPs(std::max(stopped, 14)));
  const double ratio = 100.0 * static_cast<double>(ColumnPs(LadderIndex(m_nTimeBaseIndex))) / reference;
  return std::clamp(ratio, 0.001, ZoomRatioCap(stopped));
}

// The zoom window moves by the main window's half width less its own (side +1 the right
// limit, -1 the left one), shifted by the time reference in zoom columns.
double CSettingArchive::PanLimit(double side) {
  const double x = StepRatio(LadderIndex(CalcOffsetTimeBaseIndex()), LadderIndex(m_nTimeBaseIndex));
  const int s = -TimeReferenceOffset() / 250;  // +1 left, 0 centre, -1 right
  const double halfWidths = side > 0 ? 300.0 * x - 300.0 : 300.0 - 300.0 * x;
  return halfWidths + 250.0 * s * x;
}

double CSettingArchive::GetMaxPanPosition() { return PanLimit(1.0); }

double CSettingArchive::GetMinPanPosition() { return PanLimit(-1.0); }

void CSettingArchive::SetZoomPosition(double position, int16_t /*zoomSteps*/, int quiet) {
  const double hi = GetMaxPanPosition();
  const double lo = GetMinPanPosition();
  const double x = StepRatio(LadderIndex(CalcOffsetTimeBaseIndex()), LadderIndex(m_nTimeBaseIndex));
  const double k = (300.0 * x + 300.0) / 300.0;
  // The zoom window also stays within the delay range of the record shown.
  const double c = GetMaxDelayShown() * k;
  const double d = ScaleIfNotLarger(platform::TruncToInt32(GetMinDelayShown()), k);
  double result = position;
  if (position > hi) {
    result = hi;
  } else if (position < lo) {
    result = lo;
  } else if (position >= c) {
    result = c;
  } else if (position <= d) {
    result = d;
  }
  const bool limited = !(position <= hi && position >= lo && position < c && position > d);
  m_dHorizontalPosition = result;
  if (!limited) {
    m_nTimeBaseNoticeTime = 0;
  } else if (GetAcquisitionMode() == kModeZoom && quiet == 0) {
    SetTimeBaseNoticeTime(platform::GetLocalTime());
  }
}

void CSettingArchive::SplitDelayIntoParts(int zoomIndex, double position) {
  const int z = LadderIndex(zoomIndex);
  const int lowest = BandLowestPart(z);
  const auto unitsPerColumn = static_cast<double>(ColumnPs(z) / PartPs(lowest));
  const int64_t count = platform::TruncToInt64((position - TimeReferenceOffset()) * unitsPerColumn);
  const TimeParts parts = CountToParts(count, lowest);
  m_nDelayEditS = parts[0];
  m_nDelayEditMs = parts[kPartMs];
  m_nDelayEditUs = parts[kPartUs];
  m_nDelayEditNs = parts[kPartNs];
  m_nDelayEditPs = parts[kPartPs];
}

void CSettingArchive::ComputeDelayFromParts() {
  const int z = LadderIndex(CalcOffsetTimeBaseIndex());
  const int lowest = BandLowestPart(z);
  const TimeParts parts = {m_nDelayEditS, m_nDelayEditMs, m_nDelayEditUs, m_nDelayEditNs, m_nDelayEditPs};
  // The picosecond band holds no seconds part.
  double time = 0.0;
  for (int part = lowest == kPartPs ? kPartMs : 0; part <= lowest; ++part) time = time * 1000.0 + parts[part];
  const auto unitsPerColumn = static_cast<double>(ColumnPs(z) / PartPs(lowest));
  double position = time / unitsPerColumn + TimeReferenceOffset();
  const double hi = GetMaxPanPosition();
  const double lo = GetMinPanPosition();
  if (position > hi) {
    position = hi;
  } else if (position < lo) {
    position = lo;
  }
  m_dHorizontalPosition = position;
  GetScopeView().UpdateStatusBar();
}

void CSettingArchive::SetHorizontalDelay(int index, double delay) {
  const int i = LadderIndex(index);
  const int lowest = BandLowestPart(i);
  // The delay as a whole count of the band's unit: 10 ps at index 0, 100 ps at 1..3,
  // then the lowest part's unit. The count is kept whole (not reduced by whole 1e9
  // steps), so no millisecond digit is lost at the fastest indexes and a delay far
  // outside the limits still reaches the clipping below.
  const int64_t unitPs = i == 0 ? 10 : i <= 3 ? 100 : PartPs(lowest);
  const int64_t unitsPerSecond = 1000000000000 / unitPs;
  const double v = (delay - TimeReferenceOffset()) * static_cast<double>(ColumnPs(i) / unitPs);
  const int64_t count = platform::TruncToInt64(v);
  // The parts below one second from the count's digits, the seconds by the band.
  TimeParts parts = CountToParts(count % unitsPerSecond * unitPs, kPartPs);
  if (i <= 3) {
    parts[0] = std::fabs(v) >= static_cast<double>(unitsPerSecond) ? (v > 0 ? 1 : -1) : 0;
    if (parts[0] != 0) parts[kPartMs] = 0;
  } else if (i <= 12) {
    parts[0] = platform::TruncToInt32(v * 1e-9);
  } else {
    parts[0] = static_cast<int32_t>(std::clamp<int64_t>(count / unitsPerSecond, INT32_MIN, INT32_MAX));
  }
  // The lowest part to whole columns (without carrying into the next part); negative
  // parts are cut toward zero.
  const int64_t step = i == 0 ? 1 : ColumnPs(i) / PartPs(lowest);
  if (step > 1) {
    int32_t& part = parts[lowest];
    const int64_t value = step == 400 ? int64_t{parts[lowest - 1]} * 1000 + part : part;
    const int64_t m = value % step;
    part = static_cast<int32_t>(m < step / 2 ? part - m : part - m + step);
  }
  m_nDelayPartS = parts[0];
  m_nDelayPartMs = parts[kPartMs];
  m_nDelayPartUs = parts[kPartUs];
  m_nDelayPartNs = parts[kPartNs];
  m_nDelayPartPs = parts[kPartPs];
  ClipDelayLimits();
}

void CSettingArchive::ClipDelayLimits() {
  const int i = LadderIndex(m_nTimeBaseIndex);
  if (i < 5) {
    platform::DebugPrintf(">>> %d[s] %d[ms] %d[us] %d[ns] %d[ps]\r\n", m_nDelayPartS, m_nDelayPartMs, m_nDelayPartUs,
                          m_nDelayPartNs, m_nDelayPartPs);
  }
  const double maxDelay = GetMaxDelay();
  const double minDelay = GetMinDelay();
  const double s = m_nDelayPartS, ms = m_nDelayPartMs, us = m_nDelayPartUs, ns = m_nDelayPartNs, ps = m_nDelayPartPs;
  const auto column = static_cast<double>(ColumnPs(i));  // picoseconds
  double d = 0.0;
  if (i <= 4) {
    const bool belowMinimum = ms == -999 && us == -999 && ns == -999 && ps < -(1000 - column / 2);
    if (s > 0 || ms > 0) {
      d = maxDelay;
    } else if (s < 0 || belowMinimum) {
      d = minDelay;
    } else {
      d = (ms * 1e9 + us * 1e6 + ns * 1000 + ps) / column;
    }
  } else if (i <= 12) {
    d = s >= 2 ? maxDelay : s <= -2 ? minDelay : (s * 1e9 + ms * 1e6 + us * 1000 + ns) / (column / 1e3);
  } else if (i <= 21) {
    d = s >= 2000 ? maxDelay : s <= -2000 ? minDelay : (s * 1e6 + ms * 1000 + us) / (column / 1e6);
  } else {
    d = (s * 1000 + ms) / (column / 1e9);
  }
  const double r = TimeReferenceOffset();
  double tp = d + r;
  if (tp > maxDelay + r) {
    platform::DebugPrintf(">>> clipping 1\r\n");
    tp = maxDelay + r;
  } else if (tp < minDelay + r) {
    platform::DebugPrintf(">>> clipping 2\r\n");
    tp = minDelay + r;
  }
  platform::DebugPrintf(">>>1. dPreLimit:%f,dPostLimit:%f,dTpOffset:%f,tpOffset:%f\r\n", maxDelay, minDelay, tp, d);
  m_dDelay = tp;
  GetScopeView().UpdateStatusBar();
}

// ===== Horizontal value texts =====

namespace {

constexpr const char* kTimeUnits[] = {"ps", "ns", "us", "ms", "s", "Ks", "Ms", "Gs", "Ts"};
// Units of the ladders: picoseconds .. seconds.
constexpr int kUnitPs = 0, kUnitNs = 1, kUnitUs = 2, kUnitMs = 3, kUnitS = 4, kUnitKs = 5;

// A value and a unit with 0..6 decimals; any other count gives 2.
int TextDecimals(int decimals) { return decimals >= 0 && decimals <= 6 ? decimals : 2; }
std::string TimeText(int decimals, double value, const char* unit) {
  return platform::Format("%.*f %s", TextDecimals(decimals), value, unit);
}

}  // namespace

std::string CSettingArchive::GetStringHoldoff() const {
  struct Band {
    double below;
    double scale;  // holdoff counts (10 ns) to the band's unit
    char prefix;
    int decimals;
  };
  static constexpr Band kBands[] = {
      {100, 10, 'n', 0}, {100000, 0.01, 'u', 2}, {100000000, 1e-5, 'm', 5}, {HUGE_VAL, 1e-8, ' ', 8}};
  const double holdoff = m_nHoldoff;
  const Band* band = kBands;
  while (!(holdoff < band->below)) ++band;
  // Slower time bases show fewer decimals: one fewer for every three indexes from 10 on.
  const int index = std::min<int>(static_cast<int16_t>(m_nTimeBaseIndex), kTimeBaseCount - 1);
  const int fewer = index < 10 ? 0 : (index - 10) / 3 + 1;
  return platform::Format("%.*f %cs", std::max(0, band->decimals - fewer), holdoff * band->scale, band->prefix);
}

std::string CSettingArchive::GetStringDelay(int decimals, int16_t index, double position) const {
  if (!IsLadderIndex(index) || !IsLadderIndex(m_nTimeBaseIndex)) return kNoValueText;
  const double x = StepRatio(index, m_nTimeBaseIndex);
  const int first = index < 8 ? kUnitNs : index <= 16 ? kUnitUs : index <= 25 ? kUnitMs : kUnitS;
  double value = (position - (GetDelay() - TimeReferenceOffset()) * x) * ColumnIn(index, first);
  struct Step {
    double below;
    int shift;
    double scale;
  };
  static constexpr Step kSteps[] = {{0.001, -2, 1e6}, {1, -1, 1000}, {1000, 0, 1}, {1e6, 1, 0.001}, {1e9, 2, 1e-6}};
  int unit = first + 3;
  double scale = 1e-9;
  for (const Step& step : kSteps) {
    if (std::fabs(value) < step.below) {
      unit = first + step.shift;
      scale = step.scale;
      break;
    }
  }
  value *= scale;
  unit = std::max(unit, kUnitPs);
  if (decimals == 6)
    return platform::Format(value == 0.0 ? "Delay = %.1f %s" : "Delay = %.6f %s", value, kTimeUnits[unit]);
  return TimeText(decimals, value, kTimeUnits[unit]);
}

std::string CSettingArchive::GetStringDelayPartsTime(int16_t decimals) const {
  if (!IsLadderIndex(m_nTimeBaseIndex)) return kNoValueText;
  const int i = m_nTimeBaseIndex;
  TimeParts parts = {m_nDelayPartS, m_nDelayPartMs, m_nDelayPartUs, m_nDelayPartNs, m_nDelayPartPs};
  // At or above the largest delay of the index: exactly that delay.
  const int64_t limitPs = static_cast<int64_t>(GetMaxDelay()) * ColumnPs(i);
  double totalPs = 0.0;
  for (int part = 0; part <= kPartPs; ++part) totalPs += parts[part] * Pow1000(kPartPs - part);
  if (totalPs >= static_cast<double>(limitPs)) parts = CountToParts(limitPs, kPartPs);
  // Below the smallest: -1 s up to index 13, -1 s x T(index) / T(14) up to 21, -500 s.
  const int32_t lowest = i <= 13 ? -1 : i <= 21 ? static_cast<int32_t>(-(ColumnPs(i) / ColumnPs(14))) : -500;
  if (i <= 13 ? parts[0] < 0 : parts[0] <= lowest) parts = {lowest, 0, 0, 0, 0};

  // The highest part that is not 0 gives the unit; the next two parts its decimals.
  int top = 0;
  while (top < kPartPs && parts[top] == 0) ++top;
  double value = parts[top];
  for (int part = top + 1; part <= std::min(top + 2, kPartPs); ++part) {
    value += parts[part] * (part == top + 1 ? 0.001 : 1e-6);
  }
  int unit = kUnitS - top;
  // 999.995 ms and more reads 1.00 s with two decimals, not 1000.00 ms; so does a
  // microsecond value in ms.
  const bool roundsUp = (top == kPartMs || top == kPartUs) && TextDecimals(decimals) == 2 &&
                        ((parts[top] > 998 && parts[top + 1] > 994) || (parts[top] < -998 && parts[top + 1] < -994));
  if (roundsUp) {
    value *= 0.001;
    ++unit;
  }
  if (parts[kPartPs] == 0 && top == kPartPs) unit = i < 4 ? kUnitPs : i < 13 ? kUnitNs : i < 22 ? kUnitUs : i < 31 ? kUnitMs : kUnitS;
  return TimeText(decimals, -value, kTimeUnits[unit]);
}

std::string CSettingArchive::GetTimeOffsetString(int decimals) const {
  if (!IsLadderIndex(m_nTimeBaseIndex)) return kNoValueText;
  const int i = m_nTimeBaseIndex;
  const int first = i <= 12 ? kUnitNs : i <= 21 ? kUnitUs : i <= 30 ? kUnitMs : kUnitS;
  const int highest = i <= 3 ? kUnitMs : i <= 30 ? kUnitS : kUnitKs;
  double value = -(GetDelay() - TimeReferenceOffset()) * ColumnIn(i, first);
  int unit = first;
  while (std::fabs(value) >= 1000.0 && unit < highest) {
    value *= 0.001;
    ++unit;
  }
  return TimeText(decimals, value, kTimeUnits[unit]);
}
