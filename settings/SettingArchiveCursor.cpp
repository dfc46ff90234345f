#include "settings/SettingArchive.h"

#include <cmath>
#include <string>

#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"

using namespace setting_archive;

// ===== Cursor settings =====

void CSettingArchive::SetCursorX1(double x) { m_dCursorX1 = x; }
void CSettingArchive::SetCursorX2(double x) { m_dCursorX2 = x; }

void CSettingArchive::SetCursorY1(int y) {
  if (y >= -1920 && y <= 1920) m_nCursorY1 = y;
}

void CSettingArchive::SetCursorY2(int y) {
  if (y >= -1920 && y <= 1920) m_nCursorY2 = y;
}

void CSettingArchive::SetSelectedXCursor(short n) { m_nSelectedXCursor = n; }
void CSettingArchive::SetSelectedYCursor(short n) { m_nSelectedYCursor = n; }

void CSettingArchive::SetCursorSource(int source, int apply) {
  if (apply) {
    // The first channel shown: roll mode has no analyser trace to measure.
    const int32_t shown = m_Channel1.m_bShow ? kCursorCh1 : m_Channel2.m_bShow ? kCursorCh2 : kCursorNone;
    const bool xyDisplay = GetAcquisitionMode() == kModeXY && m_nXYMode == kFormatXY;
    // main, zoom, roll, X-Y
    const auto set = [this](int32_t main, int32_t zoom, int32_t roll, int32_t xy) {
      m_nCursorSourceMain = main;
      m_nCursorSourceZoom = zoom;
      m_nCursorSourceRoll = roll;
      m_nCursorSourceXY = xy;
    };
    switch (source == kCursorCh2 && xyDisplay ? kCursorOn : source) {
      case kCursorOff: set(0, 0, 0, 0); break;
      case kCursorCh1: set(1, 1, 1, 2); break;
      case kCursorCh2: set(2, 2, 2, 2); break;
      case kCursorAnalyzer: set(3, 3, shown, 2); break;
      case kCursorNone: set(4, 4, 4, 0); break;
      case kCursorOn: set(shown, shown, shown, 2); break;
      default: LOG_EXCEPTION("CSettingArchive::SetCursorSource"); break;
    }
  }
  m_nCursorSource = source;
}

void CSettingArchive::AdjustCursorSourceToShownChannels() {
  const bool ch1 = m_Channel1.m_bShow != 0, ch2 = m_Channel2.m_bShow != 0;
  if (ch1 && ch2) return;
  if (!ch1 && !ch2) {
    m_nCursorSource = kCursorNone;
    m_nCursorMode = 0;
    m_bCursorReadout = 0;
    SetMeasureSource(3);
    return;
  }
  // Everything moves to the one channel shown: a math function that needs the other
  // channel becomes the shown channel's derivative.
  m_nCursorSource = ch1 ? kCursorCh1 : kCursorCh2;
  SetMeasureSource(ch1 ? 0 : 1);
  const int otherIntegral = ch1 ? kMathInteg2 : kMathInteg1, otherDerivative = ch1 ? kMathDiff2 : kMathDiff1;
  if (IsTwoChannelFunction(m_nMathFunction) || m_nMathFunction == otherIntegral ||
      m_nMathFunction == otherDerivative) {
    SelectMathFunction(ch1 ? kMathDiff1 : kMathDiff2);
  }
  const int source = ch1 ? kFFTCh1 : kFFTCh2;
  if (m_nFFTSource != source) SelectFFTSource(source);
}

// ===== Horizontal cursor readout texts =====

namespace {

// The ladders of one time-base index. A ladder starts at its first unit and moves to
// the next one while the column value is not below the limit of the unit; a limit of 0
// ends the ladder.
struct CursorRow {
  int8_t timeUnit;  // 1 ns, 2 us, 3 ms, 4 s: kCursorTimeUnits
  int32_t timeBelow[2];
  int8_t freqUnit;  // 5 GHz, 4 MHz, 3 kHz, 2 Hz: kCursorFreqUnits, downward
  int32_t freqBelow[2];
  int8_t fftUnit;  // 1 MHz, 2 kHz, 3 Hz, 4 mHz: kFftUnits, upward to the unit before it
  int32_t fftBelow;
};
constexpr const char* kCursorTimeUnits[] = {"ps", "ns", "us", "ms", "s", "ks", "Ms", "Gs", "Ts"};
constexpr const char* kCursorFreqUnits[] = {"uHz", "mHz", "Hz", "kHz", "MHz", "GHz"};
constexpr const char* kFftUnits[] = {"GHz", "MHz", "kHz", "Hz", "mHz", "uHz", "nHz", "pHz"};
constexpr CursorRow kCursorRows[kTimeBaseCount] = {
    {1, {25000, 0}, 5, {25, 0}, 1, 20},       // 0: 2 ns/div
    {1, {10000, 0}, 5, {10, 10000}, 1, 50},   // 1: 5 ns/div
    {1, {5000, 0}, 5, {5, 5000}, 1, 100},     // 2: 10 ns/div
    {1, {2500, 0}, 5, {3, 2500}, 1, 200},     // 3: 20 ns/div
    {1, {1000, 0}, 5, {2, 1000}, 1, 500},     // 4: 50 ns/div
    {1, {500, 0}, 4, {500, 0}, 1, 1000},      // 5: 100 ns/div
    {1, {250, 0}, 4, {250, 0}, 2, 2},         // 6: 200 ns/div
    {1, {100, 0}, 4, {100, 0}, 2, 5},         // 7: 500 ns/div
    {1, {50, 50000}, 4, {50, 0}, 2, 10},      // 8: 1 us/div
    {1, {25, 25000}, 4, {25, 25000}, 2, 20},  // 9: 2 us/div
    {1, {10, 10000}, 4, {10, 10000}, 2, 50},  // 10: 5 us/div
    {1, {5, 5000}, 4, {5, 5000}, 2, 100},     // 11: 10 us/div
    {1, {2, 2000}, 4, {3, 2500}, 2, 200},     // 12: 20 us/div
    {2, {1000, 0}, 4, {2, 1000}, 2, 500},     // 13: 50 us/div
    {2, {500, 0}, 3, {500, 0}, 2, 1000},      // 14: 100 us/div
    {2, {250, 0}, 3, {250, 0}, 3, 2},         // 15: 200 us/div
    {2, {100, 0}, 3, {100, 0}, 3, 4},         // 16: 500 us/div
    {2, {50, 50000}, 3, {50, 0}, 3, 10},      // 17: 1 ms/div
    {2, {25, 25000}, 3, {25, 25000}, 3, 20},  // 18: 2 ms/div
    {2, {10, 10000}, 3, {10, 10000}, 3, 50},  // 19: 5 ms/div
    {2, {5, 5000}, 3, {5, 5000}, 3, 100},     // 20: 10 ms/div
    {2, {2, 2000}, 3, {3, 2500}, 3, 200},     // 21: 20 ms/div
    {3, {1000, 0}, 3, {2, 1000}, 3, 500},     // 22: 50 ms/div
    {3, {500, 0}, 2, {500, 0}, 3, 1000},      // 23: 100 ms/div
    {3, {250, 0}, 2, {250, 0}, 4, 2},         // 24: 200 ms/div
    {3, {100, 0}, 2, {100, 0}, 4, 5},         // 25: 500 ms/div
    {3, {50, 0}, 2, {50, 0}, 4, 10},          // 26: 1 s/div
    {3, {25, 0}, 2, {25, 25000}, 4, 20},      // 27: 2 s/div
    {3, {10, 0}, 2, {10, 10000}, 4, 50},      // 28: 5 s/div
    {3, {5, 0}, 2, {5, 5000}, 4, 100},        // 29: 10 s/div
    {3, {2, 0}, 2, {3, 2500}, 4, 200},        // 30: 20 s/div
    {4, {1000, 0}, 2, {2, 1000}, 4, 500},     // 31: 50 s/div
};

// The time base whose columns the X cursors count: the zoom window's in zoom mode, but
// the main window's for measurement markers placed from it (drawn in the upper pane).
int64_t CursorTimeBaseIndex(CSettingArchive& s) {
  if (s.GetAcquisitionMode() != kModeZoom) return s.m_nTimeBaseIndex;
  const bool mainPaneMarkers = s.m_bMeasureOn != 0 && s.m_bZoomMeasureFlag == 1;
  return mainPaneMarkers ? s.m_nTimeBaseIndex : s.CalcOffsetTimeBaseIndex();
}

// How many limits of a ladder the value has reached.
int LadderSteps(const int32_t (&below)[2], double value) {
  int steps = 0;
  while (steps < 2 && below[steps] != 0 && !(std::fabs(value) < below[steps])) ++steps;
  return steps;
}

}  // namespace

std::string CSettingArchive::GetCursorOffsetXString(int which) {
  const int64_t index = CursorTimeBaseIndex(*this);
  if (!IsLadderIndex(index)) {
    LOG_EXCEPTION("CSettingArchive::GetCursorOffsetXString");
    return kNoValueText;
  }
  const CursorRow& row = kCursorRows[index];
  const double column = ColumnPs(static_cast<int>(index));  // picoseconds
  const double distance = std::fabs(m_dCursorX1 - m_dCursorX2);
  if (m_nMathMode == 2 && m_nCursorSource == 3) {
    // The spectrum column of the cursor as the overlay draws it, counted from the left.
    const double value = which == 0   ? m_dCursorX1 + 300.0 + GetDelay()
                         : which == 1 ? m_dCursorX2 + 300.0 + GetDelay()
                                      : distance;
    const int unit = std::fabs(value) < row.fftBelow ? row.fftUnit : row.fftUnit - 1;
    // One spectrum column is 1 / (20 x time per division), 1000 / column time.
    return platform::Format("%.3f %s", value * (Pow1000(unit) / column), kFftUnits[unit]);
  }
  const double value = which == 0 ? m_dCursorX1 : which == 1 ? m_dCursorX2 : distance;
  const int unit = row.timeUnit + LadderSteps(row.timeBelow, value);
  return platform::Format("%.2f %s", value * ColumnIn(static_cast<int>(index), unit), kCursorTimeUnits[unit]);
}

// Always the pair: a single cursor has no 1/dX.
std::string CSettingArchive::GetStringCursorFreq(int /*which*/) {
  const int64_t index = CursorTimeBaseIndex(*this);
  if (!IsLadderIndex(index)) {
    LOG_EXCEPTION("CSettingArchive::GetStringCursorFreq");
    return kNoValueText;
  }
  const double distance = std::fabs(m_dCursorX1 - m_dCursorX2);
  if (distance == 0.0) return kNoValueText;
  const CursorRow& row = kCursorRows[index];
  const int unit = row.freqUnit - LadderSteps(row.freqBelow, distance);
  // GHz from the time in ns, MHz from us and so on.
  const double time = distance * ColumnIn(static_cast<int>(index), 6 - unit);
  return platform::Format("%.2f %s", 1.0 / time, kCursorFreqUnits[unit]);
}

// ===== Vertical cursor readout texts =====

namespace {

// The unit ladder of one scale: the first unit and the code counts from which the next
// unit is taken (0 ends the ladder). Units index kYUnitsVolts: 2 u, 3 m, 4 none, 5 k.
struct YCursorCell {
  int8_t unit;
  int16_t below[2];
};
constexpr int8_t kU = 2, kM = 3, kV = 4, kK = 5;
// By range 0..13 and probe factor 1, 10, 20, 100, 200, 1000. Most switches come where the
// value reaches 1000 of the smaller unit; some cells keep the smaller unit longer.
constexpr YCursorCell kYCursorCells[kRangeCount][kProbeCount] = {
    {{kV, {960, 0}}, {kV, {96, 0}}, {kV, {48, 0}}, {kV, {10, 0}}, {kV, {5, 0}}, {kK, {0, 0}}},
    {{kM, {3, 2400}}, {kV, {240, 0}}, {kV, {96, 0}}, {kV, {24, 0}}, {kV, {10, 0}}, {kV, {3, 0}}},
    {{kM, {5, 4800}}, {kV, {480, 0}}, {kV, {480, 0}}, {kV, {48, 0}}, {kV, {24, 0}}, {kV, {5, 0}}},
    {{kM, {10, 9600}}, {kV, {960, 0}}, {kV, {960, 0}}, {kV, {96, 0}}, {kV, {48, 0}}, {kV, {10, 0}}},
    {{kM, {24, 0}}, {kM, {3, 2400}}, {kV, {2400, 0}}, {kV, {240, 0}}, {kV, {96, 0}}, {kV, {24, 0}}},
    {{kM, {48, 0}}, {kM, {5, 4800}}, {kM, {3, 4800}}, {kV, {480, 0}}, {kV, {480, 0}}, {kV, {48, 0}}},
    {{kM, {96, 0}}, {kM, {10, 9600}}, {kM, {5, 9600}}, {kV, {960, 0}}, {kV, {960, 0}}, {kV, {96, 0}}},
    {{kM, {240, 0}}, {kM, {24, 0}}, {kM, {10, 0}}, {kM, {3, 2400}}, {kV, {2400, 0}}, {kV, {240, 0}}},
    {{kM, {480, 0}}, {kM, {48, 0}}, {kM, {24, 0}}, {kM, {5, 4800}}, {kM, {3, 4800}}, {kV, {4800, 0}}},
    {{kM, {960, 0}}, {kM, {96, 0}}, {kM, {48, 0}}, {kM, {10, 9600}}, {kM, {5, 9600}}, {kV, {9600, 0}}},
    {{kU, {3, 0}}, {kM, {240, 0}}, {kM, {96, 0}}, {kM, {24, 0}}, {kM, {10, 0}}, {kM, {3, 0}}},
    {{kU, {5, 0}}, {kM, {480, 0}}, {kM, {480, 0}}, {kM, {48, 0}}, {kM, {24, 0}}, {kM, {5, 0}}},
    {{kU, {10, 0}}, {kM, {960, 0}}, {kM, {960, 0}}, {kM, {96, 0}}, {kM, {48, 0}}, {kM, {10, 0}}},
    {{kU, {24, 0}}, {kU, {3, 0}}, {kU, {2, 0}}, {kM, {240, 0}}, {kM, {120, 0}}, {kM, {24, 0}}},
};
constexpr const char* kYUnitsVolts[] = {"pV", "nV", "uV", "mV", "V", "kV", "MV", "GV", "TV"};
constexpr const char* kYUnitsAmperes[] = {"pA", "nA", "uA", "mA", "A", "kA", "MA", "GA", "TA"};

}  // namespace

std::string CSettingArchive::GetCursorOffsetYString(int which, short axis) const {
  return GetCursorOffsetYString(which, axis, m_nCursorSource);
}

std::string CSettingArchive::GetCursorOffsetYString(int which, short axis, int source) const {
  const bool xyFormat = m_nXYMode == kFormatXY;
  const int mode = GetAcquisitionMode();
  // Source 2 and axis 1 name channel 2; any other source or axis channel 1.
  const bool sourceChannel2 = source == kCursorCh2, axisChannel2 = axis == 1;
  const CChannel& unitChannel = *ChannelRecord(xyFormat && source != kCursorOff ? axisChannel2 : sourceChannel2);
  const bool followsSource = !xyFormat || mode == kModeMain || mode == kModeZoom || mode == kModeRoll;
  const CChannel& scaleChannel = *ChannelRecord(followsSource ? sourceChannel2 : axisChannel2);

  // In the X-Y display the X pair measures channel 1 in its sample codes, upright.
  double codes = 0.0;
  if (xyFormat && axis == 0) {
    codes = which == 0 ? m_dCursorX1 : which == 1 ? m_dCursorX2 : std::fabs(m_dCursorX1 - m_dCursorX2);
  } else {
    // The level is the negated integer position, so a cursor on the zero line reads 0.
    codes = which == 0   ? static_cast<double>(-m_nCursorY1)
            : which == 1 ? static_cast<double>(-m_nCursorY2)
                         : std::fabs(static_cast<double>(m_nCursorY1) - m_nCursorY2);
  }

  const int range = scaleChannel.m_nVoltIndex;
  if (!IsValidRange(range)) {
    LOG_EXCEPTION("CSettingArchive::GetCursorOffsetYString");
    return kNoValueText;
  }
  const int32_t probe = scaleChannel.m_nProbe;
  const int column = ProbeColumn(probe);
  if (column == kProbeCount) return kNoValueText;
  const YCursorCell& cell = kYCursorCells[range][column];
  int unit = cell.unit;
  for (int16_t below : cell.below) {
    if (below == 0 || std::fabs(codes) < below) break;
    ++unit;
  }
  // The status bar's scale: the probe factors 20 and 200 count 1.25 times at ranges 1,
  // 4, 7 and 10.
  const bool quarterMore = (probe == 20 || probe == 200) && (range == 1 || range == 4 || range == 7 || range == 10);
  const double millivolts = codes * GetVoltsPerDiv(range) * probe * (quarterMore ? 1.25 : 1.0) / 48;
  const double value = unit >= kM ? millivolts / Pow1000(unit - kM) : millivolts * Pow1000(kM - unit);
  const char* unitText = unitChannel.m_nProbeUnit == 0   ? kYUnitsVolts[unit]
                         : unitChannel.m_nProbeUnit == 1 ? kYUnitsAmperes[unit]
                                                         : "";
  return platform::Format("%.2f %s", value, unitText);
}
