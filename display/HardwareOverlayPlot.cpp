// Traces and markers: channel, math and FFT traces as dots or joined spans, the
// markers at the left edge and the top, the zoom frame, the X-Y figure and the
// traces of a recalled slot.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "display/ColorScheme.h"
#include "display/HardwareOverlay.h"
#include "display/OverlayGlyphs.h"
#include "display/OverlayPixels.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"

namespace {

using overlay::PutColumn;
using overlay::PutPixel;

constexpr int kModeMain = 110, kModeZoom = 111, kModeRoll = 112, kModeXYState = 114;
constexpr int kFormatYT = 115, kFormatXY = 116;
constexpr int kTriggerTV = 1105;
constexpr int kSlopeAlternate = 1118, kSlopeBoth = 1119;
constexpr int kAcquireNormal = 0, kAcquirePeak = 2, kAcquireAverage = 4;
constexpr int kShortRecord = 1200;
constexpr int kPersistenceAccumulating = 3;
constexpr int kScanGapTimeBase = 22;

CSettingArchive& Settings() { return GetSettingArchive(); }

bool IsZoom() { return Settings().GetAcquisitionMode() == kModeZoom; }

bool PersistenceAccumulating() { return Settings().m_nPersistence >= kPersistenceAccumulating; }

// Points per plot column; none when the record is shorter than the plot.
int PointsPerColumn(int points) { return std::min(points, CScopeGraph::kTracePoints) / CHardwareOverlay::kPlotColumns; }

// Main-to-zoom time ratio over the 1-2-5 steps between the two time-base indexes.
double ZoomRatio() {
  double r = 1.0;
  for (int i = Settings().m_nTimeBaseIndex; i > Settings().CalcOffsetTimeBaseIndex(); --i) r *= i % 3 == 1 ? 2.5 : 2.0;
  return r;
}

// Zoom time reference shift of the band centre in frame columns.
int TimeReferenceShift() {
  switch (Settings().m_nTimeReference) {
    case 0: return -250;
    case 2: return 250;
    default: return 0;
  }
}

// A point of the X-Y figure: x inside the box, y strictly inside the window.
bool InXYFigure(int x, int y) { return x >= 1 && x <= 511 && y > 64 && y < 448; }

bool TriggerLevelNoticeActive() {
  const int32_t age = CSettingArchive::MakeTimeStamp(platform::GetLocalTime()) - Settings().GetTriggerLevelNoticeTime();
  return age > -3 && age < 3;
}

// The first column of a pass and the last one drawn. In roll mode the pass starts at
// the column the acquisition has reached and leaves the last column out.
struct PassColumns {
  int first, last;
};

// Writes trace pixels into the frame and, while persistence accumulates, their
// persistence shade into the persistence layer.
struct TracePen {
  uint16_t pixel, persistPixel;
  uint16_t* frame = CHardwareOverlay::GetFrameBuffer();
  uint16_t* image = PersistenceAccumulating() ? CHardwareOverlay::GetImageLayerBuffer() : nullptr;
  void operator()(int x, int y) const {
    PutPixel(frame, x, y, pixel);
    PutPixel(image, x, y, persistPixel);
  }
  // A vector span: rows top..bottom of column x. The frame's spans are noted together,
  // as the box around them, by NoteSpans() after the pass.
  void operator()(int x, int top, int bottom) {
    PutColumn(image, x, top, bottom, persistPixel);
    if (!overlay::WriteColumn(frame, x, top, bottom, pixel)) return;
    spans.left = std::min(spans.left, x), spans.right = std::max(spans.right, x);
    spans.top = std::min(spans.top, top), spans.bottom = std::max(spans.bottom, bottom);
  }
  void NoteSpans() const {
    if (spans.left <= spans.right) CHardwareOverlay::NoteDrawn(frame, spans.left, spans.top, spans.right, spans.bottom);
  }
  struct Box {
    int left = CHardwareOverlay::kWidth, top = CHardwareOverlay::kHeight, right = -1, bottom = -1;
  } spans{};
};

// The highest and the lowest code of one column's k points, from 0 and 512: a code
// above 512 counts for the highest only when countAbove512 says so. Eight codes at a
// time where the column has them: the codes are compared as signed words with their top
// bit flipped (the same order, and one instruction a compare), and a column whose
// length is no multiple of eight takes its last eight codes again.
struct Extremes {
  int high, low;
};
constexpr int kExtremeLanes = 8;
// A column of at least kExtremeLanes codes, every code counting for the highest.
Extremes WideColumnExtremes(const uint16_t* codes, int k) {
  using Words = int16_t __attribute__((vector_size(16)));
  static_assert(sizeof(Words) / sizeof(int16_t) == kExtremeLanes);
  constexpr int16_t kFlip = INT16_MIN;
  const auto load = [&](int at) {
    Words w;
    std::memcpy(&w, codes + at, sizeof w);
    return w ^ kFlip;
  };
  const auto higher = [](Words a, Words b) { return a > b ? a : b; };
  const auto lower = [](Words a, Words b) { return a < b ? a : b; };
  Words highs = load(0), lows = highs;
  for (int j = kExtremeLanes; j < k; j += kExtremeLanes) {
    const Words next = load(std::min(j, k - kExtremeLanes));
    highs = higher(highs, next);
    lows = lower(lows, next);
  }
  const auto across = [](Words w, auto pick) {
    w = pick(w, __builtin_shufflevector(w, w, 4, 5, 6, 7, 0, 1, 2, 3));
    w = pick(w, __builtin_shufflevector(w, w, 2, 3, 0, 1, 2, 3, 0, 1));
    using Pairs = uint32_t __attribute__((vector_size(16)));
    return pick(w, reinterpret_cast<Words>(reinterpret_cast<Pairs>(w) >> 16))[0];
  };
  const auto code = [](int16_t word) { return static_cast<uint16_t>(word ^ kFlip); };
  return {code(across(highs, higher)), std::min<int>(code(across(lows, lower)), 512)};
}
// The short columns (a record of a few points a column) one code at a time, in line.
inline Extremes ColumnExtremes(const uint16_t* codes, int k, bool countAbove512) {
  if (countAbove512 && k >= kExtremeLanes) return WideColumnExtremes(codes, k);
  uint16_t high = 0, low = 512;
  for (int j = 0; j < k; ++j) {
    const uint16_t code = codes[j];
    if (countAbove512 || code <= 512) high = std::max(high, code);
    low = std::min(low, code);
  }
  return {high, low};
}

PassColumns Columns(bool dots) {
  if (Settings().GetAcquisitionMode() != kModeRoll) return {0, CHardwareOverlay::kPlotColumns - 1};
  const int start = std::clamp(CHardwareOverlay::kPlotColumns - GetHardware().GetTriggerColumn(), 0, 600);
  return {start, dots && PersistenceAccumulating() ? 599 : 598};
}

}  // namespace

// Vertical mapping of one pane: a code v (halved in zoom mode: shifted right by one) is
// drawn at row rowBase - v when low < v < high (dots), spans are clamped into low..high.
struct CHardwareOverlay::Pane {
  int shift, low, high, rowBase;
};

CHardwareOverlay::Pane CHardwareOverlay::PaneOf(int pane) const {
  if (IsZoom()) return {1, 32, 224, pane ? 416 : 224};
  return {0, 64, 448, 448};
}

int CHardwareOverlay::PointCount() const {
  const CSettingArchive& s = Settings();
  int points = m_nRecordLength;
  const bool both = s.m_Channel1.m_bShow && s.m_Channel2.m_bShow;
  if (!s.m_bSinc && s.m_bRunning && s.m_nAcquireType != kAcquireNormal && s.m_nAcquireType != kAcquireAverage &&
      s.m_nTimeBaseIndex < (both ? 5 : 4))
    points = kShortRecord;
  if (s.m_nAcquireType == kAcquirePeak) points = kShortRecord;
  return points;
}

void CHardwareOverlay::DrawTraceDots(int pane, int points, const uint16_t* trace, uint16_t pixel, uint16_t persistPixel) {
  const Pane p = PaneOf(pane);
  const int k = PointsPerColumn(points);
  if (k == 0 || !trace) return;
  const auto [first, last] = Columns(true);
  const TracePen pen{pixel, persistPixel};
  for (int c = first; c <= last; ++c)
    for (int j = 0; j < k; ++j) {
      const int v = trace[c * k + j] >> p.shift;
      if (v > p.low && v < p.high) pen(kPlotLeft + c, p.rowBase - v);
    }
}

template <typename Put>
void CHardwareOverlay::VectorPass(const Pane& p, int points, const uint16_t* trace, bool countAbove512, int gapBegin,
                                  int gapEnd, Put put) {
  const int k = PointsPerColumn(points);
  if (k == 0 || !trace) return;
  const auto [first, last] = Columns(false);
  int prevHigh = 0, prevLow = 0;
  bool prevEmpty = false;
  for (int c = first; c <= last; ++c) {
    const auto [hi, lo] = ColumnExtremes(trace + c * k, k, countAbove512);
    int high = hi >> p.shift, low = lo >> p.shift;
    const bool empty = high == 0 || low == 0;
    if (c != first) {
      high = std::max(high, prevLow);
      low = std::min(low, prevHigh);
    }
    const int highClamped = std::clamp(high, p.low, p.high), lowClamped = std::clamp(low, p.low, p.high);
    // A span held on one edge of the window lies wholly beyond it (or flat on the edge):
    // not drawn, so a trace off the screen leaves no line along the edge.
    const bool outside = (lowClamped == p.high && highClamped == p.high) || (lowClamped == p.low && highClamped == p.low);
    const bool inGap = c >= gapBegin && c < gapEnd;
    if (c != first && !outside && lowClamped <= highClamped && !empty && !prevEmpty && !inGap)
      put(kPlotLeft + c, p.rowBase - highClamped, p.rowBase - lowClamped);
    prevHigh = highClamped;
    prevLow = lowClamped;
    prevEmpty = empty;
  }
}

void CHardwareOverlay::DrawTraceVectors(int pane, int points, const uint16_t* trace, uint16_t pixel,
                                        uint16_t persistPixel) {
  const CSettingArchive& s = Settings();
  const int k = PointsPerColumn(points);
  // The scan gap: the columns the running acquisition is writing at slow time bases.
  int gapBegin = 0, gapEnd = 0;
  if (s.GetAcquisitionMode() != kModeRoll && !PersistenceAccumulating() && s.m_nTimeBaseIndex >= kScanGapTimeBase &&
      s.m_bRunning && !GetHardware().m_bReprogram) {
    const int t = GetHardware().GetTriggerColumn();
    if (IsZoom() && pane == 1) {
      const ZoomBand band = GetZoomBand();
      if (t < band.right - 40) {
        const double x = (t - (band.left - 40)) * ZoomRatio();
        gapBegin = platform::TruncToInt32(x * k / 2);
        gapEnd = platform::TruncToInt32((platform::TruncToInt32(x) + 4.0) * k / 2);
      }
    } else {
      gapBegin = t * k / 2;
      gapEnd = (t + 4) * k / 2;
    }
  }
  TracePen pen{pixel, persistPixel};
  VectorPass(PaneOf(pane), points, trace, true, gapBegin, gapEnd, std::ref(pen));
  pen.NoteSpans();
}

void CHardwareOverlay::PlotVectorsToCodes(int pane, int points, const uint16_t* trace, uint16_t code,
                                          uint16_t* plane) {
  VectorPass(PaneOf(pane), points, trace, false, 0, 0, [&](int x, int top, int bottom) { PutColumn(plane, x, top, bottom, code); });
}

void CHardwareOverlay::DrawChannelTrace(int pane, int points, const uint16_t* trace, uint16_t pixel,
                                        uint16_t persistPixel) {
  if (Settings().m_bVectors)
    DrawTraceVectors(pane, points, trace, pixel, persistPixel);
  else
    DrawTraceDots(pane, points, trace, pixel, persistPixel);
}

// ---- Markers

// Row rules of a marker pane: where the icon stands fully, where it is cut at the
// bottom (down to row cutLast), and where the below icon stands.
struct CHardwareOverlay::MarkerPlace {
  int offset, fullLimit, cutLimit, cutLast, belowTop;
};

const CHardwareOverlay::MarkerPlace CHardwareOverlay::kMarkerWhole = {0, 359, 371, 381, 358};
const CHardwareOverlay::MarkerPlace CHardwareOverlay::kMarkerUpper = {0, 167, 179, 190, 165};
const CHardwareOverlay::MarkerPlace CHardwareOverlay::kMarkerLower = {192, 167, 179, 382, 358};

namespace {
constexpr int kMarkerColumn = 15;
}  // namespace

// The icon's ink inside the buffer, noted once as the box it lies in.
void CHardwareOverlay::DrawIcon(const uint8_t* icon, int x, int iconRow, int row, int rows, uint16_t pixel) {
  uint16_t* frame = GetFrameBuffer();
  const int left = std::max(x, 0), right = std::min(x + kIconSize, kWidth) - 1;
  const int top = std::max(row, 0), bottom = std::min(row + rows, kHeight) - 1;
  if (!frame || left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ink = icon + (iconRow + y - row) * kIconSize;
    uint16_t* line = frame + y * kWidth;
    for (int c = left; c <= right; ++c)
      if (ink[c - x] == 0) line[c] = pixel;
  }
  NoteDrawn(frame, left, top, right, bottom);
}

void CHardwareOverlay::DrawIconAt(int x, int y, uint16_t pixel, const MarkerPlace& place, const uint8_t* normal,
                                  const uint8_t* above, const uint8_t* below) {
  if (y < -9)
    DrawIcon(above, x, 0, place.offset, kIconSize, pixel);
  else if (y < 0)
    DrawIcon(normal, x, -y, place.offset, kIconSize + y, pixel);
  else if (y < place.fullLimit)
    DrawIcon(normal, x, 0, place.offset + y, kIconSize, pixel);
  else if (y < place.cutLimit)
    DrawIcon(normal, x, 0, place.offset + y, place.cutLast - (place.offset + y) + 1, pixel);
  else
    DrawIcon(below, x, 0, place.belowTop, kIconSize, pixel);
}

void CHardwareOverlay::DrawMarkerIcon(int y, uint16_t pixel, int pane, const uint8_t* normal, const uint8_t* above,
                                      const uint8_t* below) {
  DrawIconAt(kMarkerColumn, y, pixel, pane ? kMarkerLower : IsZoom() ? kMarkerUpper : kMarkerWhole, normal, above,
             below);
}

namespace {

// A marker's top row limited to the rows where the marker table places it.
int MarkerRow(int y, bool zoom) { return std::clamp(y, -12, zoom ? 179 : 371); }

void DrawMarker(CHardwareOverlay& overlay, int y, uint16_t pixel, int pane, const overlay::MarkerIcons& icons) {
  overlay.DrawMarkerIcon(y, pixel, pane, icons.normal, icons.above, icons.below);
}

void DrawLevelLine(int row, uint16_t pixel) {
  overlay::FillRect(CHardwareOverlay::GetFrameBuffer(), CHardwareOverlay::kPlotLeft, row, CHardwareOverlay::kWidth - 1,
                    row, pixel);
}

}  // namespace

// ---- Channel, math and FFT drawers

struct CHardwareOverlay::ChannelPlot {
  int channel;        // 0 channel 1, 1 channel 2
  int triggerSource;  // the trigger-source value that selects the channel
  int colour, persistColour;
  const overlay::MarkerIcons& ground;
  std::unique_ptr<uint16_t[]> CScopeGraph::*main;
  std::unique_ptr<uint16_t[]> CScopeGraph::*zoom;
  std::unique_ptr<uint16_t[]> CScopeGraph::*secondEdge;
};

void CHardwareOverlay::DrawChannel1(int pane) {
  static const ChannelPlot kChannel1 = {0,  1, 13, 16, overlay::kCh1GroundIcons, &CScopeGraph::m_pTraceCh1,
                                        &CScopeGraph::m_pZoomTraceCh1, &CScopeGraph::m_pInterleaveTraceCh1};
  DrawChannel(kChannel1, pane);
}

void CHardwareOverlay::DrawChannel2(int pane) {
  static const ChannelPlot kChannel2 = {1,  0, 14, 17, overlay::kCh2GroundIcons, &CScopeGraph::m_pTraceCh2,
                                        &CScopeGraph::m_pZoomTraceCh2, &CScopeGraph::m_pInterleaveTraceCh2};
  DrawChannel(kChannel2, pane);
}

void CHardwareOverlay::DrawChannel(const ChannelPlot& plot, int pane) {
  CSettingArchive& s = Settings();
  const CChannel& channel = plot.channel ? s.m_Channel2 : s.m_Channel1;
  if (!channel.m_bShow) return;
  const bool zoom = IsZoom();
  const int div = zoom ? 2 : 1;
  const uint16_t pixel = GetColorScheme().Pixel(plot.colour);
  const uint16_t persistPixel = GetColorScheme().Pixel(plot.persistColour);

  if (pane == 0) {
    const int ground = MarkerRow((channel.m_nPosition + 192) / div - 12, zoom);
    const bool trigger = s.GetAcquisitionMode() != kModeRoll && s.m_nTriggerType != kTriggerTV &&
                         s.GetTriggerSource() == plot.triggerSource;
    int level = 0, levelMarker = 0;
    if (trigger) {
      // The level grows upwards, rows grow downwards: an upright channel's level is negated.
      const int64_t t = s.GetChannelTriggerLevel(plot.channel);
      level = static_cast<int>(std::clamp<int64_t>(((channel.m_bInvert ? t : -t) + 192) / div, -100000, 100000));
      levelMarker = MarkerRow(level - 12, zoom);
    }
    const bool line = trigger && TriggerLevelNoticeActive();
    for (int p = 0; p <= (zoom ? 1 : 0); ++p) {
      DrawMarker(*this, ground, pixel, p, plot.ground);
      if (trigger) DrawMarker(*this, levelMarker, pixel, p, overlay::kTriggerIcons);
      if (line) DrawLevelLine(p * 192 + std::clamp(level, 0, zoom ? 192 : 384), pixel);
    }
  }

  const int32_t recordShown = plot.channel ? s.m_bCh2Running : s.m_bCh1Running;
  if (!s.m_bRunning && !recordShown) return;
  if (s.m_bDisplayCleared || s.m_bTraceHidden) return;
  const bool zoomPane = zoom && pane == 1;
  const int points = PointCount();
  DrawChannelTrace(pane, points, (this->*(zoomPane ? plot.zoom : plot.main)).get(), pixel, persistPixel);
  if (s.m_bVectors && !zoomPane && s.m_nTimeBaseIndex < 5) {
    const int slope = s.GetEdgeSlope();
    if (slope == kSlopeAlternate || slope == kSlopeBoth)
      DrawTraceVectors(pane, points, (this->*plot.secondEdge).get(), pixel, persistPixel);
  }
}

void CHardwareOverlay::DrawMathTrace(int pane) { DrawAnalyser(pane, false); }

void CHardwareOverlay::DrawFFTTrace(int pane) { DrawAnalyser(pane, true); }

void CHardwareOverlay::DrawAnalyser(int pane, bool fft) {
  const CSettingArchive& s = Settings();
  const bool zoom = IsZoom();
  const uint16_t pixel = GetColorScheme().Pixel(15), persistPixel = GetColorScheme().Pixel(18);
  const overlay::MarkerIcons& icons = fft ? overlay::kFftIcons : overlay::kMathIcons;
  const int y = MarkerRow(fft ? s.m_nFFTOffset + 180 : (s.m_nMathOffset + 192) / (zoom ? 2 : 1) - 12, zoom);
  if (fft || pane == 0) DrawMarker(*this, y, pixel, 0, icons);
  if (zoom) DrawMarker(*this, y, pixel, 1, icons);
  if (s.m_bDisplayCleared || s.m_bTraceHidden) return;
  const uint16_t* trace = (zoom && pane == 1 ? m_pZoomTraceMath : m_pTraceMath).get();
  DrawChannelTrace(pane, PointCount(), trace, pixel, persistPixel);
}

// ---- Markers at the top and the zoom frame

void CHardwareOverlay::DrawTimeReferenceMarker() {
  const int x0 = std::clamp(250 * Settings().m_nTimeReference - 250, -300, 299);
  DrawIcon(overlay::kTimeReferenceIcon, 327 + x0, 0, 1, kIconSize, GetColorScheme().Pixel(20));
}

void CHardwareOverlay::DrawTriggerPositionMarker() {
  const CSettingArchive& s = Settings();
  const uint16_t pixel = GetColorScheme().Pixel(20);
  const double delay = s.GetDelay();
  const int p = delay < -300.0 ? -300 : delay > 299.0 ? 299 : platform::TruncToInt32(delay);
  uint16_t* frame = GetFrameBuffer();
  const auto column = [&](int i, int x, int top) {
    for (int r = 0; r < kIconSize; ++r)
      if (overlay::kTriggerPositionIcon[r * kIconSize + i] == 0) PutPixel(frame, x, top + r, pixel);
  };
  for (int i = 0; i < kIconSize; ++i)
    if (288 + p + i >= 0 && 288 + p + i < kPlotColumns) column(i, 327 + p + i, 1);
  if (!IsZoom()) return;
  const double q = (p - TimeReferenceShift()) * ZoomRatio();
  const int64_t qi = platform::TruncToInt64(q);
  const int64_t h = std::clamp<int64_t>(platform::TruncToInt32(s.GetHorizontalPosition()), qi - 300, qi + 300);
  for (int i = 0; i < kIconSize; ++i) {
    const int64_t x = platform::TruncToInt64(static_cast<double>(i - h) + q + 288);
    if (x >= 0 && x < kPlotColumns) column(i, 39 + static_cast<int>(x), 193);
  }
}

void CHardwareOverlay::DrawZoomFrame(int w) {
  CSettingArchive& s = Settings();
  double f = 300.0;
  for (int i = s.m_nTimeBaseIndex; i > s.CalcOffsetTimeBaseIndex(); --i) f *= i % 3 == 1 ? 0.4 : 0.5;
  const int c = platform::TruncToInt32(platform::TruncToInt32(s.GetHorizontalPosition()) * f / 300.0) +
                TimeReferenceShift();
  const ZoomBand band{340 + c - w, 340 + c + w};
  SetZoomBand(band);

  const CColorScheme& scheme = GetColorScheme();
  const uint16_t edge = scheme.Pixel(19), highlight = scheme.Pixel(22), face = scheme.Pixel(23),
                 shadow = scheme.Pixel(24);
  uint16_t* frame = GetFrameBuffer();
  const int left = std::clamp(band.left, 41, 638);
  const int right = std::clamp(band.right, 44, 640);
  const int rightTop = std::clamp(band.right, 45, 640);
  const int rightBottom = std::clamp(band.right, 42, 640);
  const int leftBottom = std::clamp(band.left - 1, 41, 638);
  const auto side = [&](int x, uint16_t pixel) { overlay::FillRect(frame, x, 0, x, 189, pixel); };
  const auto row = [&](int y, int x1, int x2, uint16_t pixel) { overlay::FillRect(frame, x1, y, x2, y, pixel); };
  // The buffer clip keeps the left side out of column 640 (the next row's first pixel).
  side(left - 1, highlight);
  side(left, face);
  side(left + 1, face);
  side(left + 2, shadow);
  side(right - 4, edge);
  side(right - 3, face);
  side(right - 2, face);
  side(right - 1, shadow);
  row(0, left - 1, rightTop - 2, edge);
  row(1, left, rightTop - 3, face);
  row(2, left + 1, rightTop - 4, face);
  row(3, left + 2, rightTop - 5, shadow);
  row(188, leftBottom, rightBottom - 3, edge);
  row(189, leftBottom, rightBottom - 2, face);
  row(190, leftBottom, rightBottom - 1, shadow);
}

// ---- X-Y figure

void CHardwareOverlay::DrawXYTrace() {
  const CSettingArchive& s = Settings();
  const uint16_t ch1 = GetColorScheme().Pixel(13), ch2 = GetColorScheme().Pixel(14);
  DrawIcon(overlay::kXYCh1GroundIcon, std::clamp(326 - s.m_Channel1.m_nPosition, 83, 569), 0, 0, kIconSize, ch1);
  const int y = std::clamp(s.m_Channel2.m_nPosition + 180, -12, 372);
  DrawIconAt(59, y, ch2, kMarkerWhole, overlay::kCh2GroundIcons.normal, overlay::kCh2GroundIcons.above,
             overlay::kCh2GroundIcons.below);
  if (s.m_bDisplayCleared || s.m_bTraceHidden) return;
  const TracePen pen{GetColorScheme().Pixel(15), GetColorScheme().Pixel(18)};
  const int count = PointsPerColumn(m_nRecordLength) * kPlotColumns;
  for (int i = 0; i < count; ++i) {
    const int x = m_pTraceCh1[i], v = m_pTraceCh2[i];
    if (InXYFigure(x, v)) pen(84 + x, 448 - v);
  }
}

// ---- Recalled traces

void CHardwareOverlay::PlotRecalledTrace(std::span<const uint16_t> record, int bKeepLayout) {
  CSettingArchive& s = Settings();
  s.m_bRecalledTraceShown = 1;
  const uint16_t layout = record.empty() ? 0 : record[0];
  const auto codes = record.empty() ? record : record.subspan(1, std::min(record.size() - 1, kPixels));
  const int mode = s.GetAcquisitionMode();
  if (!bKeepLayout && (mode == kModeMain || (mode == kModeXYState && s.m_nXYMode == kFormatYT))) {
    if (layout == kLayoutXY || layout == kLayoutZoom) return ReplotRecalledYT();
  } else if (!bKeepLayout && mode == kModeXYState && s.m_nXYMode == kFormatXY) {
    if (layout == kLayoutMain || layout == kLayoutZoom) return ReplotRecalledXY();
  }
  CopyRecalledCodes(codes);
}

void CHardwareOverlay::CopyRecalledCodes(std::span<const uint16_t> codes) {
  uint16_t* layer = GetRecallLayerBuffer();
  if (!layer) return;
  ++m_recallChanges;
  GetHardware().NotifyViewChanged();
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i]) layer[i] = codes[i];
}

void CHardwareOverlay::MergeRecalledPlane(const uint16_t* plane) {
  uint16_t* layer = GetRecallLayerBuffer();
  if (!layer) return;
  ++m_recallChanges;
  GetHardware().NotifyViewChanged();
  for (int y = 0; y < kHeight; ++y)
    for (int x = kPlotLeft; x < kWidth; ++x)
      if (const uint16_t code = plane[y * kWidth + x]) layer[y * kWidth + x] = code;
}

void CHardwareOverlay::ReplotRecalledYT() {
  const std::unique_ptr<uint16_t[]> plane(new (std::nothrow) uint16_t[kPixels]());
  if (!plane) return;
  const int k = PointsPerColumn(m_nRecordLength);
  const std::pair<const uint16_t*, uint16_t> traces[] = {
      {m_pRecallTraceCh1.get(), 1}, {m_pRecallTraceCh2.get(), 2}, {m_pRecallTraceMath.get(), 3}};
  for (const auto& [trace, code] : traces) {
    if (Settings().m_bVectors) {
      PlotVectorsToCodes(0, m_nRecordLength, trace, code, plane.get());
      continue;
    }
    for (int c = 0; c < kPlotColumns; ++c)
      for (int j = 0; j < k; ++j)
        if (const int v = trace[c * k + j]; v > 64 && v < 448) plane[(448 - v) * kWidth + kPlotLeft + c] = code;
  }
  MergeRecalledPlane(plane.get());
}

void CHardwareOverlay::ReplotRecalledXY() {
  const std::unique_ptr<uint16_t[]> plane(new (std::nothrow) uint16_t[kPixels]());
  if (!plane) return;
  const int count = PointsPerColumn(m_nRecordLength) * kPlotColumns;
  for (int i = 0; i < count; ++i) {
    const int x = m_pRecallTraceCh1[i], v = m_pRecallTraceCh2[i];
    if (InXYFigure(x, v)) plane[(448 - v) * kWidth + 84 + x] = 3;
  }
  MergeRecalledPlane(plane.get());
}
