// Raw record to display traces: conversion with the channel's mirroring, the delay
// shifts beyond the acquisition range and the clears of the record tail and of hidden
// channels.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "hardware/Hardware.h"
#include "trace/ScopeGraph.h"
#include "trace/TraceSteps.h"

using namespace trace_steps;

namespace {

// Points converted while running: the fastest time bases fill fewer points, which the
// fast time-base step then expands; index 4 only with both channels shown.
int32_t ConvertedPoints(int32_t recordLength, int32_t index, int16_t shownCode) {
  static constexpr int32_t kFastPoints[] = {64, 96, 160, 272};
  if (!IsRunning()) return recordLength;
  if (index >= 0 && index < 4) return kFastPoints[index];
  if (index == 4 && shownCode == 2) return 640;
  return recordLength;
}

// Channel 1 with a 20x or 200x probe at the 20 V, 2 V, 200 mV and 20 mV steps scales its
// codes by 0.8 about the position.
bool ScalesProbe(const CChannel& ch) {
  const int r = ch.m_nVoltIndex;
  return (ch.m_nProbe == 20 || ch.m_nProbe == 200) && (r == 1 || r == 4 || r == 7 || r == 10);
}

struct Conversion {
  bool mirror;
  bool scale;
  int32_t position;
};

uint16_t ConvertPoint(uint8_t raw, const Conversion& c) {
  const int32_t code = 2 * raw;
  if (!c.scale) return static_cast<uint16_t>(c.mirror && raw != 0 ? 512 - code : code);
  const double scaled = (code - c.position + 256) * 0.8 + c.position - 256;
  const int32_t kept = scaled > 0.0 ? static_cast<int32_t>(static_cast<uint16_t>(scaled)) : 0;
  const int32_t result = c.mirror && raw != 0 ? 410 - kept : kept;
  return static_cast<uint16_t>(std::max(0, result));
}

// A code depends on the raw byte alone: the 256 codes are worked out once per call and
// looked up for each point.
void ConvertPoints(const uint8_t* raw, uint16_t* trace, int32_t count, const Conversion& c) {
  std::array<uint16_t, 256> codes;
  for (int b = 0; b < 256; ++b) codes[b] = ConvertPoint(static_cast<uint8_t>(b), c);
  for (int32_t i = 0; i < count; ++i) trace[i] = codes[raw[i]];
}

// A channel's own samples of both windows, with the placement they were read at.
void ConvertOwnSamples(const std::unique_ptr<OwnSamples> (&windows)[2], int channel, const Conversion& c) {
  for (const auto& own : windows) {
    own->converted = own->read;
    ConvertPoints(own->raw[channel].data(), own->codes[channel].data(), own->read.points, c);
  }
}

// The excess delay in points: (N / 600) x excess, truncated toward zero.
int64_t ExcessPoints(double excess, int32_t points) {
  const double n = static_cast<double>(Points(points) / 600) * excess;
  return std::isfinite(n) ? static_cast<int64_t>(std::clamp(n, -1e9, 1e9)) : 0;
}

// Moves the first N - n + 1 elements of a buffer right by n and zeroes the head.
template <typename T>
void ShiftRight(T* buffer, int32_t points, int64_t n) {
  n = std::clamp<int64_t>(n, 0, points);
  std::copy_backward(buffer, buffer + (points - n + 1), buffer + points + 1);
  std::fill_n(buffer, n, T{0});
}

// Zeroes a raw buffer from the point of a trigger column to the end of an M-point record.
void ClearAfterColumn(uint8_t* raw, int32_t column, int32_t m) {
  const int32_t from = std::clamp(column, 0, 600) * m / 600;
  std::fill(raw + from, raw + m, uint8_t{0});
}

}  // namespace

void CScopeGraph::ConvertRawCh1(int32_t timeBaseIndex, int16_t shownCode) {
  CSettingArchive& s = Settings();
  const CChannel& own = s.m_Channel1;
  const CChannel& chosen = timeBaseIndex < 8 && shownCode == 1 ? s.m_Channel2 : own;
  const Conversion c{chosen.m_bInvert == 0, ScalesProbe(own), own.m_nPosition};
  const int32_t length = Points(m_nRecordLength);
  ConvertPoints(m_pRawCh1.get(), m_pTraceCh1.get(), ConvertedPoints(length, timeBaseIndex, shownCode), c);
  if (AcquisitionMode() == kModeZoom) ConvertPoints(m_pZoomRawCh1.get(), m_pZoomTraceCh1.get(), length, c);
  ConvertOwnSamples(m_pOwnSamples, 0, c);
  if (IsRunning() && s.m_nTriggerMode == kSweepNormal) GetHardware().m_bNormalRecord = 1;
}

void CScopeGraph::ConvertRawCh2(int32_t timeBaseIndex, int16_t shownCode) {
  CSettingArchive& s = Settings();
  const CChannel& chosen = timeBaseIndex < 8 && shownCode == 0 ? s.m_Channel1 : s.m_Channel2;
  const Conversion c{chosen.m_bInvert == 0, false, 0};
  const int32_t length = Points(m_nRecordLength);
  ConvertPoints(m_pRawCh2.get(), m_pTraceCh2.get(), ConvertedPoints(length, timeBaseIndex, shownCode), c);
  if (AcquisitionMode() == kModeZoom) ConvertPoints(m_pZoomRawCh2.get(), m_pZoomTraceCh2.get(), length, c);
  ConvertOwnSamples(m_pOwnSamples, 1, c);
  if (IsRunning() && s.m_nTriggerMode == kSweepNormal) GetHardware().m_bNormalRecord = 1;
}

void CScopeGraph::ShiftRawRecord(double excess, int32_t points) {
  const int32_t n = Points(points);
  const int64_t shift = ExcessPoints(excess, n);
  if (shift <= 0) return;
  ShiftRight(m_pRawCh1.get(), n, shift);
  ShiftRight(m_pRawCh2.get(), n, shift);
}

void CScopeGraph::ShiftRawHead(int64_t codes) {
  m_nRawHead = std::clamp<int64_t>(codes, 0, kRawSize - 1);
  m_bHeadPlaced = false;
  if (m_nRawHead == 0) return;
  // The head repeats the first code, so that the line the interpolation draws from it
  // stays level before it.
  for (uint8_t* raw : {m_pRawCh1.get(), m_pRawCh2.get()}) {
    ShiftRight(raw, kRawSize - 1, m_nRawHead);
    std::fill_n(raw, m_nRawHead, raw[m_nRawHead]);
  }
}

int32_t CScopeGraph::ClearRecordHead(double excess, int32_t points) {
  const int64_t n = ExcessPoints(excess, points);
  if (n >= 1) {
    const int32_t cleared = Points(n);
    std::fill_n(m_pTraceCh1.get(), cleared, uint16_t{0});
    std::fill_n(m_pTraceCh2.get(), cleared, uint16_t{0});
  }
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

double CScopeGraph::ZoomHeadPoints(int32_t points) {
  CSettingArchive& s = Settings();
  // R: the main time per division over the zoom time per division.
  double ratio = 1.0;
  const int zoomIndex = s.CalcOffsetTimeBaseIndex();
  for (int i = std::min(s.m_nTimeBaseIndex, 31); i > zoomIndex; --i) ratio *= (i - 1) % 3 == 0 ? 2.5 : 2.0;
  const int reference = s.m_nTimeReference == 0 ? -250 : s.m_nTimeReference == 2 ? 250 : 0;
  const double limit = s.GetMaxDelay() + reference;
  const double e = (s.GetDelay() - limit) * ratio + 300.0 - s.GetHorizontalPosition();
  return e > 0.0 ? static_cast<double>(Points(points) / 600) * e : 0.0;
}

void CScopeGraph::ShiftZoomRecord(double /*excess*/, int32_t points) {
  if (AcquisitionMode() != kModeZoom) return;
  const bool placed = std::exchange(m_bZoomHeadPlaced, false);
  const double y = ZoomHeadPoints(points);
  if (!(y > 0.0)) return;
  if (y > 12000.0) {
    std::fill_n(m_pZoomTraceCh1.get(), kTracePoints, uint16_t{0});
    std::fill_n(m_pZoomTraceCh2.get(), kTracePoints, uint16_t{0});
    return;
  }
  if (placed) return;
  const int32_t n = Points(points);
  ShiftRight(m_pZoomTraceCh1.get(), n, static_cast<int64_t>(y));
  ShiftRight(m_pZoomTraceCh2.get(), n, static_cast<int64_t>(y));
}

void CScopeGraph::ClearRawAfterColumn() {
  std::lock_guard lock(g_csHardware);
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  const int32_t m = RecordPointsOfType();
  const int32_t index = IsRunning() ? s.m_nTimeBaseIndex : s.m_nStopTimeBaseIndex;
  if (IsRunning() && !hw.m_bTailClear) return;
  if (index <= 21) return;
  const int mode = AcquisitionMode();
  if (mode != kModeRoll) {
    ClearAfterColumn(m_pRawCh1.get(), hw.GetTriggerColumn(), m);
    ClearAfterColumn(m_pRawCh2.get(), hw.GetTriggerColumn(), m);
  }
  if (mode == kModeZoom) {
    ClearAfterColumn(m_pZoomRawCh1.get(), hw.GetZoomTriggerColumn(), m);
    ClearAfterColumn(m_pZoomRawCh2.get(), hw.GetZoomTriggerColumn(), m);
  }
}

void CScopeGraph::ClearHiddenTraces(int32_t /*triggered*/) {
  std::lock_guard lock(g_csHardware);
  const bool zoom = !IsRunning() && AcquisitionMode() == kModeZoom;
  const std::pair<bool, std::pair<uint16_t*, uint16_t*>> channels[] = {
      {ShownCh1(), {m_pTraceCh1.get(), m_pZoomTraceCh1.get()}},
      {ShownCh2(), {m_pTraceCh2.get(), m_pZoomTraceCh2.get()}},
  };
  for (const auto& [shown, traces] : channels) {
    if (shown) continue;
    std::fill_n(traces.first, kTracePoints, uint16_t{0});
    if (zoom) std::fill_n(traces.second, kTracePoints, uint16_t{0});
  }
}

void CScopeGraph::ClearTracesOnChannelOff() {
  std::lock_guard lock(g_csHardware);
  CSettingArchive& s = Settings();
  if (s.m_nTriggerMode != kSweepSingle && s.m_nTriggerMode != kSweepNormal) return;
  const std::pair<bool, std::pair<uint16_t*, uint16_t*>> channels[] = {
      {s.m_Channel1.m_bShow != 0, {m_pTraceCh1.get(), m_pZoomTraceCh1.get()}},
      {s.m_Channel2.m_bShow != 0, {m_pTraceCh2.get(), m_pZoomTraceCh2.get()}},
  };
  for (const auto& [shown, traces] : channels) {
    if (shown) continue;
    std::fill_n(traces.first, kTracePoints, uint16_t{0});
    std::fill_n(traces.second, kTracePoints, uint16_t{0});
  }
}
