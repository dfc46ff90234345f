// The period markers of the record a frame draws, through the whole chain: records the
// simulated board makes, read out by the hardware object, placed on the screen by the
// trace store, measured by the engine and drawn frame by frame by the overlay, as the
// sampling loop and the draw loop run them on virtual time.
//
// Each frame is read back from its pixels alone (no helper of the trace store, the engine
// or the overlay is used): channel 1's drawn trace, the rows it spans in each column and
// where it crosses its middle row, and the columns of the vertical marker lines. Where
// the frame draws the period markers of Freq.(1), each stands on a crossing of the drawn
// trace, both on crossings of one kind, and the information line beside the frame (the
// Acquire menu's, as the scope view paints it on its thread) reads the time between the
// two lines as dX and its reciprocal as 1/dX.
// A 10 % pulse at the finest time bases is a sample or two wide: one record draws every
// pulse, the next every other, so the markers of any record but the one drawn stand where
// the drawn trace crosses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "display/ColorScheme.h"
#include "display/HardwareOverlay.h"
#include "hardware/ScreenTexts.h"
#include "platform/Screen.h"
#include "hardware/tests/ReadoutSweepChain.h"

namespace hwtest {
namespace {

// What one frame shows of channel 1 and of the time markers, read from its pixels.
struct FrameReading {
  std::vector<int> markers;  // plot columns holding a vertical marker line
  // Where the drawn trace crosses its middle row: the last column on one side and the
  // first on the other, rising (up the screen) and falling.
  std::vector<std::pair<int, int>> rising, falling;
  int traceColumns = 0;
  int firstColumn = 0, lastColumn = 0;  // the first and the last column holding the trace
  std::vector<std::optional<std::pair<int, int>>> spans;  // by column: the rows the trace spans
  double middle = 0;  // the row halfway between its highest and its lowest pixel
};

constexpr int kPlotLeft = CHardwareOverlay::kPlotLeft;  // buffer column of plot column 0
constexpr int kFirstRow = 1, kLastRow = 384;              // the rows the marker lines span
constexpr int kHeldColumn = 638;                          // where a marker past the right edge is drawn

// Where the drawn trace crosses the row halfway between its highest and lowest pixel.
void FindCrossings(FrameReading& r) {
  int top = INT32_MAX, bottom = INT32_MIN;
  for (int c = 0; c < kColumns; ++c) {
    const auto& span = r.spans[static_cast<size_t>(c)];
    if (!span) continue;
    if (r.traceColumns == 0) r.firstColumn = c;
    r.lastColumn = c;
    ++r.traceColumns;
    top = std::min(top, span->first);
    bottom = std::max(bottom, span->second);
  }
  if (r.traceColumns == 0) return;
  const double middle = (top + bottom) / 2.0;
  r.middle = middle;
  // Each column above, below or across the middle; a crossing is where the side changes
  // (across any columns that span the middle, or hold no trace pixel).
  enum Side { kNone, kHigh, kLow };
  const auto sideOf = [&](int c) {
    const auto& span = r.spans[static_cast<size_t>(c)];
    return span->second < middle ? kHigh : span->first > middle ? kLow : kNone;
  };
  Side last = kNone;
  int lastColumn = 0;
  for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
    if (!r.spans[static_cast<size_t>(c)]) continue;
    const Side side = sideOf(c);
    if (side == kNone) continue;
    if (last != kNone && side != last) (side == kHigh ? r.rising : r.falling).push_back({lastColumn, c});
    last = side;
    lastColumn = c;
  }
  // An edge under way where the trace begins or ends: its first (last) column spans the
  // middle, or the steps of its first (last) two columns reach it within two columns more.
  const auto centre = [&](int c) {
    const auto& span = r.spans[static_cast<size_t>(c)];
    return (span->first + span->second) / 2.0;
  };
  const auto endEdge = [&](int end, int inward) {
    const int next = end + inward;
    if (next < 0 || next >= kColumns || !r.spans[static_cast<size_t>(next)]) return;
    // Rows the trace moves from left to right, a column: up the screen (fewer rows) rises.
    const double slope = (centre(std::max(end, next)) - centre(std::min(end, next)));
    if (sideOf(end) != kNone) {
      // Outward, toward the middle within two columns' steps?
      const double outward = inward > 0 ? -slope : slope;
      const auto& span = r.spans[static_cast<size_t>(end)];
      const double gap = sideOf(end) == kHigh ? middle - span->second : middle - span->first;  // signed rows
      if (outward == 0.0 || (gap > 0) != (outward > 0) || std::fabs(gap) > 2.0 * std::fabs(outward)) return;
    }
    if (slope == 0.0) return;
    (slope < 0 ? r.rising : r.falling).push_back(inward > 0 ? std::pair(end - 2, next) : std::pair(next, end + 2));
  };
  endEdge(r.firstColumn, 1);
  endEdge(r.lastColumn, -1);
}

// The frame on the screen: the overlay plane's.
FrameReading ReadFrame() {
  const uint16_t* frame = platform::Screen::Instance().Overlay().FrameMemory();
  const CColorScheme& scheme = GetColorScheme();
  const uint16_t ink = scheme.Pixel(13), pens[] = {scheme.Pixel(27), scheme.Pixel(26)};
  const auto at = [frame](int column, int row) { return frame[row * CHardwareOverlay::kWidth + kPlotLeft + column]; };
  FrameReading r;
  std::vector<std::optional<std::pair<int, int>>>& spans = r.spans;
  spans.resize(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    int marked = 0;
    for (int row = kFirstRow; row <= kLastRow; ++row) {
      const uint16_t pixel = at(c, row);
      if (pixel == pens[0] || pixel == pens[1]) ++marked;
      if (pixel != ink) continue;
      auto& span = spans[static_cast<size_t>(c)];
      span = span ? std::pair(std::min(span->first, row), std::max(span->second, row)) : std::pair(row, row);
    }
    // A dashed line holds about half the rows; the level lines cross a column once or twice.
    if (marked >= (kLastRow - kFirstRow) / 3) r.markers.push_back(c);
  }
  FindCrossings(r);
  return r;
}

using Units = std::span<const std::pair<const char*, double>>;
constexpr std::pair<const char*, double> kSeconds[] = {{"ps", 1e-12}, {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
constexpr std::pair<const char*, double> kHertz[] = {{"uHz", 1e-6}, {"mHz", 1e-3}, {"Hz", 1.0},
                                                     {"kHz", 1e3},  {"MHz", 1e6},  {"GHz", 1e9}};

// What a line of the information line reads after its head ("ΔX = 16.00 ns": 16e-9 in
// seconds), none where it reads no value in those units.
std::optional<double> ValueOf(const std::string& line, const std::string& head, Units units) {
  if (line.rfind(head, 0) != 0) return std::nullopt;
  std::istringstream in(line.substr(head.size()));
  double value = 0;
  std::string unit;
  if (!(in >> value >> unit)) return std::nullopt;
  for (const auto& [name, scale] : units)
    if (unit == name) return value * scale;
  return std::nullopt;
}

class DrawnMarkersChain : public ChainFixture, public ::testing::WithParamInterface<CoarseCase> {
 protected:
  DrawnMarkersChain() : ChainFixture(kModels[GetParam().model]), m_type(kTypes[GetParam().type]) {
    GetColorScheme().SetIndoorColors();
    hw.m_Overlay.OpenOverlay();
    s.m_bCursorReadout = 1;
    s.m_nMenuCurrent = 14;  // Acquire: the information line shows dX and 1/dX
  }

  // The delay as the position keys set it, and passes until the loop runs at it.
  void SetDelayTo(double delay) {
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    s.m_bRedrawRequest = 1;
    hw.NotifySettingChanged();
    Passes(3);
  }
  // One frame as the draw loop makes it, its time come, and the scope view's part beside
  // it as its thread plays it: the information line painted at each second of the readout
  // timer, and where the loop holds a frame, painted and the frame shown.
  void Frame() {
    Advance(16);
    {
      std::lock_guard lock(g_csHardware);
      hw.DrawFrame();
    }
    if (Now() >= m_nextReadoutPaint) {
      PaintInfoLine();
      m_nextReadoutPaint = Now() + 1000;
    }
    if (hw.FrameHeld()) hw.ShowHeldFrame([this] { PaintInfoLine(); });
  }
  void PaintInfoLine() { GetScopeView().m_InfoLine.DrawInfoLine(&m_dc, platform::CRect(0, 409, 640, 430)); }
  // The frame just drawn against its own pixels: false where it showed no period markers.
  bool CheckFrame(Failures& failures, const std::string& group, const std::string& where) {
    // The markers of Freq.(1) (time kind 0, the period's), where they follow it.
    if (s.m_nMarkerTimeKind != 0 || !Number(Texts(0)[kFrequency])) return false;
    const FrameReading f = ReadFrame();
    if (f.markers.empty()) return false;
    if (f.markers.size() != 2) {
      failures.Add(group, where, "not two marker lines" + Described(f));
      return true;
    }
    if (!OnCrossingsOfOneKind(f))
      failures.Add(group, where, "markers beside no crossings of one kind of the drawn trace" + Described(f));
    // The dX and 1/dX the information line shows beside the frame: the texts it painted last.
    const std::string dx = hw.m_ScreenTexts.Get(CScreenTexts::kDeltaX);
    const std::string inverse = hw.m_ScreenTexts.Get(CScreenTexts::kInverseDeltaX);
    const std::optional<double> seconds = ValueOf(dx, "ΔX = ", kSeconds);
    const std::optional<double> hertz = ValueOf(inverse, "1/ΔX = ", kHertz);
    const double column = ColumnSeconds(s.m_nTimeBaseIndex);
    // A marker past the last column a line is drawn on (buffer column 638) is drawn there:
    // the lines then stand up to a column closer than the markers.
    const bool held = f.markers[1] + kPlotLeft == kHeldColumn &&
                      seconds.value_or(0) > (f.markers[1] - f.markers[0] + 0.5) * column;
    const double between = (f.markers[1] - f.markers[0] + (held ? 1 : 0)) * column;
    // Half a column either way, and the last digit of "%.2f".
    if (!seconds || std::fabs(*seconds - between) > 0.5 * column || !hertz ||
        std::fabs(*hertz * between - 1.0) > 0.5 * column / between + 0.005)
      failures.Add(group, where, "\"" + dx + "\", \"" + inverse + "\" beside marker lines " + Text(between * 1e9) +
                                     " ns apart" + Described(f));
    return true;
  }
  // Each marker on a crossing: within two columns of its pair of columns (the work points
  // the engine reads are the means of two drawn points), both on crossings of one kind.
  static bool OnCrossingsOfOneKind(const FrameReading& f) {
    const auto near = [](int column, const std::vector<std::pair<int, int>>& list) {
      return std::any_of(list.begin(), list.end(),
                         [column](const auto& x) { return column >= x.first - 2 && column <= x.second + 2; });
    };
    const int first = f.markers[0], second = f.markers[1];
    return (near(first, f.rising) && near(second, f.rising)) || (near(first, f.falling) && near(second, f.falling));
  }
  // What the frame shows, for a failure's text.
  static std::string Described(const FrameReading& f) {
    std::ostringstream seen;
    seen << "; markers at columns";
    for (const int c : f.markers) seen << " " << c;
    seen << ", the drawn trace rising at";
    for (const auto& [a, b] : f.rising) seen << " " << a << "-" << b;
    seen << ", falling at";
    for (const auto& [a, b] : f.falling) seen << " " << a << "-" << b;
    seen << "; drawn from column " << f.firstColumn << " to " << f.lastColumn << ", middle row " << f.middle
         << "; rows by column near the markers:";
    for (const int m : f.markers)
      for (int c = std::max(0, m - 3); c <= std::min(kColumns - 1, m + 3); ++c)
        if (const auto& span = f.spans[static_cast<size_t>(c)]) seen << " " << c << "[" << span->first << "," << span->second << "]";
    return seen.str();
  }

  const TypeCase& m_type;
  uint64_t m_nextReadoutPaint = 0;
  platform::SurfacePtr m_surface = std::make_shared<platform::Surface>(640, 480);
  platform::CDC m_dc{m_surface, {0, 0}, {0, 0, 640, 480}};
};

// Both models, each acquisition type: at every time base whose few samples the fast
// builders place by the trigger's phase (the finest two always, a sample of the others),
// with the delay at 0 and at both its limits, frames 16 ms apart while records come
// between them and the measurement reads one of them every 333 ms, then stopped: in every
// frame that draws them, the period markers of Freq.(1) stand on crossings of one kind of
// the trace the frame draws, and dX reads their distance. (Placed by the measurement's
// passes alone, the markers of the 66.7 MHz 10 % pulse at 5 ns/div stood up to 145 columns
// from the drawn edges, and dX read 16.00 ns beside pulses drawn 300 columns apart; stopped,
// the first frames drew the running record's markers over the stopped one.)
TEST_P(DrawnMarkersChain, EveryFramesPeriodMarkersStandOnTheCrossingsOfTheTraceItDraws) {
  Failures failures;
  ViewSample sample;
  const int last = m_model.boardModel == 0 ? 4 : 5;
  PositionSet bases;
  for (int index = m_model.finest; index <= last; ++index)
    (index < m_model.finest + 2 ? bases.always : bases.others).push_back(index);
  int checked = 0, frames = 0;
  for (const double base : sample.Take(bases, 1)) {
    const int index = static_cast<int>(base);
    // Three divisions a period: at 5 ns/div 66.7 MHz, its pulse 1.5 samples of the 1 GS/s model.
    Run(index, m_type.type, kShapes[kPulse], kShapes[kSine]);
    s.SetDelay(-1e12);
    const double least = s.GetDelay();
    s.SetDelay(1e12);
    const double most = s.GetDelay();
    for (const double delay : {0.0, least, most}) {
      SetDelayTo(delay);
      const std::string group = std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(index);
      for (int frame = 0; frame < 40; ++frame) {
        Passes(2);
        Frame();
        ++frames;
        checked += CheckFrame(failures, group, group + ", delay " + Text(delay) + ", running frame " + std::to_string(frame));
      }
    }
    SetDelayTo(0.0);
    Stop();
    for (int frame = 0; frame < 3; ++frame) {
      Passes(1);
      Frame();
      ++frames;
      checked += CheckFrame(failures, std::string(m_model.name) + ", " + m_type.name + ", stopped",
                            std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(index) +
                                ", stopped frame " + std::to_string(frame));
    }
  }
  std::cout << "[  FRAMES  ] " << checked << " of " << frames << " running and stopped frames drew the markers\n";
  EXPECT_GT(checked, frames / 4);
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " frames wrong of " << checked << ":\n"
                                     << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, DrawnMarkersChain, ::testing::ValuesIn(EveryModelWith<CoarseCase>(4)), CoarseCaseName);

}  // namespace
}  // namespace hwtest
