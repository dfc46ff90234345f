#include "measure/Measurement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// ---- Result texts ----

enum class UnitClass { kNone, kLevel, kTime, kFrequency, kPercent, kPhase, kPower, kCrest };

struct IndexEntry {
  float MeasureResult::*value;  // nullptr: the value is 0
  UnitClass unitClass;
};

// Value and unit class of MeasureResultIndex -2..32 (element index + 2).
constexpr IndexEntry kIndexEntries[35] = {
    {&MeasureResult::m_fPreshootCopy, UnitClass::kPercent},       // -2
    {&MeasureResult::m_fCycleLength, UnitClass::kTime},           // -1
    {nullptr, UnitClass::kNone},                                   // 0
    {&MeasureResult::m_fDelay, UnitClass::kTime},                 // 1
    {&MeasureResult::m_fPosDuty, UnitClass::kPercent},            // 2
    {&MeasureResult::m_fNegDuty, UnitClass::kPercent},            // 3
    {&MeasureResult::m_fFall, UnitClass::kTime},                  // 4
    {&MeasureResult::m_fFrequency, UnitClass::kFrequency},        // 5
    {&MeasureResult::m_fPeriod, UnitClass::kTime},                // 6
    {&MeasureResult::m_fPhase, UnitClass::kPhase},                // 7
    {&MeasureResult::m_fRise, UnitClass::kTime},                  // 8
    {&MeasureResult::m_fTMax, UnitClass::kTime},                  // 9
    {&MeasureResult::m_fTMin, UnitClass::kTime},                  // 10
    {&MeasureResult::m_fNegWidth, UnitClass::kTime},              // 11
    {&MeasureResult::m_fPosWidth, UnitClass::kTime},              // 12
    {&MeasureResult::m_fAmplitude, UnitClass::kLevel},            // 13
    {&MeasureResult::m_fAverage, UnitClass::kLevel},              // 14
    {&MeasureResult::m_fBase, UnitClass::kLevel},                 // 15
    {&MeasureResult::m_fCrest, UnitClass::kCrest},                // 16
    {&MeasureResult::m_fCycleMean, UnitClass::kLevel},            // 17
    {&MeasureResult::m_fMax, UnitClass::kLevel},                  // 18
    {&MeasureResult::m_fMin, UnitClass::kLevel},                  // 19
    {&MeasureResult::m_fOvershoot, UnitClass::kPercent},          // 20
    {&MeasureResult::m_fPeakToPeak, UnitClass::kLevel},           // 21
    {&MeasureResult::m_fPreshoot, UnitClass::kPercent},           // 22
    {&MeasureResult::m_fStdDeviation, UnitClass::kLevel},         // 23
    {&MeasureResult::m_fTop, UnitClass::kLevel},                  // 24
    {&MeasureResult::m_fRmsAc, UnitClass::kLevel},                // 25
    {&MeasureResult::m_fRmsDc, UnitClass::kLevel},                // 26
    {&MeasureResult::m_fActivePower, UnitClass::kPower},          // 27
    {&MeasureResult::m_fApparentPower, UnitClass::kPower},        // 28
    {&MeasureResult::m_fReactivePower, UnitClass::kPower},        // 29
    {&MeasureResult::m_fPowerFactor, UnitClass::kNone},           // 30
    {&MeasureResult::m_fPairDelay, UnitClass::kTime},             // 31
    {&MeasureResult::m_fPairPhase, UnitClass::kPhase},            // 32
};

const IndexEntry& EntryOf(int index) {
  static constexpr IndexEntry kUnknown{nullptr, UnitClass::kNone};
  return index >= -2 && index <= 32 ? kIndexEntries[index + 2] : kUnknown;
}

float ValueOf(const MeasureResult& r, int index) {
  const IndexEntry& entry = EntryOf(index);
  return entry.value ? r.*entry.value : 0.0f;
}

// One of four units by magnitude: below 0.001, below 1, below 1000, else.
const char* ByMagnitude(float value, const char* const (&units)[4]) {
  const float magnitude = std::fabs(value);
  if (magnitude < 0.001f) return units[0];
  if (magnitude < 1.0f) return units[1];
  if (magnitude < 1000.0f) return units[2];
  return units[3];
}

constexpr const char* kVoltUnits[4] = {"uV", "mV", "V", "kV"};
constexpr const char* kAmpereUnits[4] = {"uA", "mA", "A", "kA"};
constexpr const char* kWattUnits[4] = {"uW", "mW", "W", "kW"};
constexpr const char* kMixedUnits[4] = {"uU", "mU", "U", "kU"};
constexpr const char* kTimeUnits[4] = {"ns", "us", "ms", "s"};

// Frequencies in kHz, chosen by the signed value.
const char* FrequencyUnit(float value) {
  if (value < 0.001f) return "mHz";
  if (value < 1.0f) return "Hz";
  if (value < 1000.0f) return "kHz";
  if (value < 1000000.0f) return "MHz";
  return "GHz";
}

// The SI prefixes of the level units, from pico to tera; "" is the bare unit.
constexpr std::string_view kPrefixes[9] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
constexpr double kPrefixFactors[9] = {1e12, 1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9, 1e-12};

// Splits a level unit ("mV", "kW", "u", "V") into its prefix position and base; false
// when the unit is not a prefixed level unit (V, A, W, U or the bare prefix).
bool SplitLevelUnit(std::string_view unit, int& prefix, std::string_view& base) {
  for (int i = 0; i < 9; ++i) {
    if (!unit.starts_with(kPrefixes[i])) continue;
    const std::string_view rest = unit.substr(kPrefixes[i].size());
    if (rest == "V" || rest == "A" || rest == "W" || rest == "U" || (rest.empty() && !unit.empty())) {
      prefix = i;
      base = rest;
      return true;
    }
  }
  return false;
}

bool IsFrequencyUnit(std::string_view unit) { return unit.ends_with("Hz"); }

// The factor that turns a value of its base unit (ms, kHz, V ...) into the unit shown.
double RescaleFactor(std::string_view unit) {
  struct Fixed {
    std::string_view unit;
    double factor;
  };
  static constexpr Fixed kFixed[] = {{"ns", 1e6}, {"us", 1e3}, {"s", 1e-3}, {"mHz", 1e6},
                                     {"Hz", 1e3}, {"MHz", 1e-3}, {"GHz", 1e-6}};
  for (const Fixed& fixed : kFixed) {
    if (fixed.unit == unit) return fixed.factor;
  }
  int prefix = 0;
  std::string_view base;
  if (SplitLevelUnit(unit, prefix, base)) return kPrefixFactors[prefix];
  return 1.0;
}

// Product units become squares, integral and derivative units move their prefix and
// carry their time: "mV" is "mV^2" for a product, "nVs" for an integral, "kV/s" for a
// derivative.
void RelabelMathUnit(std::string& unit, int mathOperation) {
  int prefix = 0;
  std::string_view base;
  if (!SplitLevelUnit(unit, prefix, base) || !(base == "V" || base == "A")) return;
  switch (mathOperation) {
    case 1083:
      if (prefix >= 1 && prefix <= 5) unit += "^2";
      break;
    case 1174:
    case 1175:
      if (prefix >= 2 && prefix <= 6) unit = std::string(kPrefixes[prefix - 2]) + std::string(base) + "s";
      break;
    case 1182:
    case 1183:
      if (prefix >= 1 && prefix <= 6) unit = std::string(kPrefixes[prefix + 2]) + std::string(base) + "/s";
      break;
    default: break;
  }
}

// Results that rest on a clipped extreme or level: the flag(s) and the sign put in front.
struct ClipRule {
  int index;
  int32_t MeasureResult::*flag;
  int32_t MeasureResult::*otherFlag;  // nullptr: only the first flag counts
  char sign;
};
constexpr ClipRule kClipRules[] = {
    {16, &MeasureResult::m_bMaxClipped, nullptr, '>'},
    {18, &MeasureResult::m_bMaxClipped, nullptr, '>'},
    {24, &MeasureResult::m_bTopClipped, nullptr, '>'},
    {19, &MeasureResult::m_bMinClipped, nullptr, '<'},
    {15, &MeasureResult::m_bBaseClipped, nullptr, '<'},
    {4, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {8, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {21, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {13, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
    {26, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
    {25, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
};

// ---- Auto-scale ----

// Result chosen by the channel states saved when auto-scale started.
struct SavedStateResults {
  int all, both, ch2Only, ch1Only, none;
};

int BySavedStates(const SavedStateResults& results) {
  const CSettingArchive& settings = GetSettingArchive();
  if (settings.m_nAutoScaleChannels == 1479) return results.all;
  const bool ch1 = settings.m_bCh1ShownBeforeAutoScale != 0;
  const bool ch2 = settings.m_bCh2ShownBeforeAutoScale != 0;
  if (ch1 && ch2) return results.both;
  if (ch2) return results.ch2Only;
  if (ch1) return results.ch1Only;
  return results.none;
}

constexpr char kCalibrationCaption[] = "Calibration Message";
// Magnitude of the horizontal compensation at which the calibration gives up.
constexpr int kHorizCompBound = 600;

// Leaves the calibration menu (48) for the menu it was opened from.
void RestoreCalibrationMenu(CSettingArchive& settings) {
  if (settings.m_nMenuCurrent == 48) settings.m_nMenuCurrent = settings.m_nMenuPrevious;
}

// Ends a failed horizontal calibration: stops it, marks the result failed and tells the user.
void FailHorizontalCalibration(const char* logLine, const char* message) {
  CSettingArchive& settings = GetSettingArchive();
  GetHardware().m_bHorizCalRunning = 0;
  settings.m_bHorizCalDone = 0;
  platform::DebugWrite(logLine);
  GetScopeView().ShowMessageInMode(1, message, kCalibrationCaption);
  RestoreCalibrationMenu(settings);
}

}  // namespace

// ===== Construction, result words and tables =====

CMeasurement::CMeasurement()
    : m_Main{}, m_Zoom{}, m_nEdgeMissingZoom{}, m_PowerZoom{}, m_KeptZoom{}, m_nEdgeMissingMain{}, m_PowerMain{},
      m_KeptMain{}, m_nLastMarkerSlot(-1) {}

CMeasurement::~CMeasurement() = default;

void CMeasurement::LoadResultWords() {
  std::string noSignal, noEdges, undefined;
  CMenuManager& menu = GetMenuManager();
  menu.LoadStringFormat(noSignal, 1401);
  menu.LoadStringFormat(noEdges, 1400);
  menu.LoadStringFormat(undefined, 1402);
  std::lock_guard lock(m_csWords);
  m_strNoSignal = std::move(noSignal);
  m_strNoEdges = std::move(noEdges);
  m_strUndefined = std::move(undefined);
}

std::string& CMeasurement::ReadResultText(std::string& out, int table, int index) {
  if (index < 0 || index > 32) {
    LOG_EXCEPTION("CMeasurement::ReadResultText");
    out.clear();
    return out;
  }
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csResults);
  const std::string* texts = table == 0 ? view.m_strResultCh1 : table == 1 ? view.m_strResultCh2 : view.m_strResultMath;
  out = texts[index];
  return out;
}

void CMeasurement::ClearMeasure() {
  std::string word;
  {
    std::lock_guard lock(m_csWords);
    word = m_strNoSignal;
  }
  CScopeView& view = GetScopeView();
  {
    std::lock_guard lock(view.m_csResults);
    for (std::string* table : {view.m_strResultCh1, view.m_strResultCh2, view.m_strResultMath}) {
      std::fill(table, table + 31, word);
    }
  }
  platform::DebugPrintf("===========Clear MEASURE : ================\r\n");
}

void CMeasurement::ClearRecord(MeasureResult& r) {
  for (float* field :
       {&r.m_fFrequency, &r.m_fPeriod, &r.m_fPeriodMarker[0], &r.m_fPeriodMarker[1], &r.m_fPeriodMarkerLevel,
        &r.m_fAverage, &r.m_fCycleMean, &r.m_fRmsDc, &r.m_fRmsAc, &r.m_fStdDeviation, &r.m_fCrest, &r.m_fTMax,
        &r.m_fTMin, &r.m_fCycleMarker[0], &r.m_fCycleMarker[1], &r.m_fPeakToPeak, &r.m_fMax, &r.m_fMin,
        &r.m_fAmplitude, &r.m_fTop, &r.m_fBase, &r.m_fPosWidth, &r.m_fNegWidth, &r.m_fRise, &r.m_fFall,
        &r.m_fPosDuty, &r.m_fNegDuty, &r.m_fPosWidthMarker[0], &r.m_fPosWidthMarker[1], &r.m_fNegWidthMarker[0],
        &r.m_fNegWidthMarker[1], &r.m_fRiseMarker[0], &r.m_fRiseMarker[1], &r.m_fFallMarker[0],
        &r.m_fFallMarker[1], &r.m_fPosWidthEndLevel, &r.m_fNegWidthEndLevel, &r.m_fOvershoot, &r.m_fPreshootCopy,
        &r.m_fPreshoot, &r.m_fExtremeMarker[0], &r.m_fExtremeMarker[1], &r.m_fExtremeMarker[2],
        &r.m_fExtremeMarker[3], &r.m_fDelay, &r.m_fPhase, &r.m_fL90, &r.m_fL50, &r.m_fL10}) {
    *field = 0.0f;
  }
  r.m_bMaxClipped = r.m_bMinClipped = r.m_bTopClipped = r.m_bBaseClipped = 0;
}

void CMeasurement::ClearResult() { ClearRecord(m_Main); }
void CMeasurement::ClearZoomResult() { ClearRecord(m_Zoom); }

// ===== Result texts =====

std::string& CMeasurement::ChannelUnit(std::string& unit, float value, int index, int probeUnit) {
  switch (EntryOf(index).unitClass) {
    case UnitClass::kLevel:
      unit = probeUnit == 0 ? ByMagnitude(value, kVoltUnits) : probeUnit == 1 ? ByMagnitude(value, kAmpereUnits) : "";
      break;
    case UnitClass::kTime: unit = ByMagnitude(value, kTimeUnits); break;
    case UnitClass::kFrequency: unit = FrequencyUnit(value); break;
    case UnitClass::kPercent: unit = " %"; break;
    case UnitClass::kPhase: unit = "\u00B0"; break;
    case UnitClass::kPower: unit = index == 27 ? "W" : index == 28 ? "VA" : "var"; break;
    case UnitClass::kCrest: unit = " "; break;
    case UnitClass::kNone: unit.clear(); break;
  }
  return unit;
}

std::string& CMeasurement::GetResultUnit(std::string& unit, float value, int index) {
  return ChannelUnit(unit, value, index, GetSettingArchive().m_Channel1.m_nProbeUnit);
}

std::string& CMeasurement::GetResultUnitCh2(std::string& unit, float value, int index) {
  return ChannelUnit(unit, value, index, GetSettingArchive().m_Channel2.m_nProbeUnit);
}

std::string& CMeasurement::GetResultUnitMath(std::string& unit, float value, int index) {
  const CSettingArchive& settings = GetSettingArchive();
  const int unit1 = settings.m_Channel1.m_nProbeUnit;
  const int unit2 = settings.m_Channel2.m_nProbeUnit;
  const bool fft = settings.m_nMathMode == 2;
  if (fft && (index == 9 || index == 10)) {
    unit = FrequencyUnit(value);
    return unit;
  }
  if (EntryOf(index).unitClass != UnitClass::kLevel) return ChannelUnit(unit, value, index, unit1);

  if (fft && (index == 14 || index == 18 || index == 19 || index == 21)) {
    const int source = settings.m_nFFTSource;
    const bool volts = (unit1 == 0 && unit2 == 0) || (source == 1090 && unit1 == 0) || (source == 1091 && unit2 == 0);
    if (!volts) {
      unit = "dB";
    } else if (value >= 0.0f) {
      static constexpr const char* kPositive[4] = {"dBV", "dBmV", "dBV", "dBkV"};
      unit = ByMagnitude(value, kPositive);
    } else {
      static constexpr const char* kNegative[4] = {"dBuV", "dBmV", "dBV", "dBkV"};
      unit = ByMagnitude(value, kNegative);
    }
    return unit;
  }

  const bool bothVolts = unit1 == 0 && unit2 == 0;
  const bool bothAmperes = unit1 == 1 && unit2 == 1;
  switch (settings.m_nMathFunction) {
    case 1083:
      unit = ByMagnitude(value, bothVolts ? kVoltUnits : bothAmperes ? kAmpereUnits : kWattUnits);
      break;
    case 1084:
    case 1085: {
      const float magnitude = std::fabs(value);
      static constexpr const char* kBarePrefixes[4] = {"u", "m", "", "k"};
      unit = magnitude < 0.000001f ? "n" : ByMagnitude(value, kBarePrefixes);
      break;
    }
    case 1174:
    case 1182: unit = ByMagnitude(value, unit1 == 1 ? kAmpereUnits : kVoltUnits); break;
    case 1175:
    case 1183: unit = ByMagnitude(value, unit2 == 1 ? kAmpereUnits : kVoltUnits); break;
    default: unit = ByMagnitude(value, bothVolts ? kVoltUnits : bothAmperes ? kAmpereUnits : kMixedUnits); break;
  }
  return unit;
}

// channel 0 and 1 format a channel's result, 2 the third trace's with its operation.
std::string& CMeasurement::Format(std::string& out, const MeasureResult& r, int index, int channel,
                                  int mathOperation) {
  const float value = ValueOf(r, index);
  std::string unit;
  if (channel == 0) GetResultUnit(unit, value, index);
  else if (channel == 1) GetResultUnitCh2(unit, value, index);
  else GetResultUnitMath(unit, value, index);

  // On the spectrum only frequencies are rescaled; dB values print as they are.
  const bool fft = channel == 2 && GetSettingArchive().m_nMathMode == 2;
  double shown = value;
  if (!fft || IsFrequencyUnit(unit)) {
    shown *= RescaleFactor(unit);
    if (unit == "ns" && 1000.0 - shown < 1.0) {
      unit = "us";
      shown = 1.0;
    }
  }
  if (channel == 2) RelabelMathUnit(unit, mathOperation);
  if (!fft && unit == "GHz" && shown > 10.0) {
    out = "???.???Hz";
    return out;
  }
  const std::string suffix = " " + unit;
  out = platform::Format("%.3lf%s", shown, suffix.c_str());
  for (const ClipRule& rule : kClipRules) {
    if (rule.index != index) continue;
    if (r.*rule.flag || (rule.otherFlag && r.*rule.otherFlag)) out.insert(out.begin(), rule.sign);
  }
  return out;
}

std::string& CMeasurement::FormatResult(std::string& out, int index) { return Format(out, m_Main, index, 0, 0); }
std::string& CMeasurement::FormatResultCh2(std::string& out, int index) { return Format(out, m_Main, index, 1, 0); }
std::string& CMeasurement::FormatResultMath(std::string& out, int index, int mathOperation) {
  return Format(out, m_Main, index, 2, mathOperation);
}
std::string& CMeasurement::FormatZoomResult(std::string& out, int index) { return Format(out, m_Zoom, index, 0, 0); }
std::string& CMeasurement::FormatZoomResultCh2(std::string& out, int index) {
  return Format(out, m_Zoom, index, 1, 0);
}
std::string& CMeasurement::FormatZoomResultMath(std::string& out, int index, int mathOperation) {
  return Format(out, m_Zoom, index, 2, mathOperation);
}

// ===== Auto-scale support =====

void CMeasurement::FindRecordPeaks(std::span<const uint16_t> ch1, std::span<const uint16_t> ch2) {
  const CSettingArchive& settings = GetSettingArchive();
  const int length = settings.m_nRecordLength;
  const bool on1 = settings.m_Channel1.m_bShow != 0;
  const bool on2 = settings.m_Channel2.m_bShow != 0;
  const int timeBase = settings.m_nTimeBaseIndex;
  enum { kMean20, kPair, kCopy } mode = kMean20;
  if (length >= 12000) {
    const bool fast = (on1 && on2 && timeBase < 5) || (on1 != on2 && timeBase < 4);
    if (fast && settings.m_bSinc == 0) mode = kPair;
  } else if (length >= 1200) {
    mode = kPair;
  } else if (length >= 600) {
    mode = kCopy;
  }
  // The record points that cover the screen in that mode, less the first 50.
  const size_t end = mode == kMean20 ? 8000 : mode == kPair ? 800 : 400;
  auto peaks = [end](std::span<const uint16_t> trace, std::atomic<int16_t>& maximum, std::atomic<int16_t>& minimum) {
    int16_t high = 0;
    int16_t low = 512;
    for (size_t i = 50; i < std::min(end, trace.size()); ++i) {
      const auto code = static_cast<int16_t>(trace[i]);
      high = std::max(high, code);
      low = std::min(low, code);
    }
    maximum = high;
    minimum = low;
  };
  std::atomic<int16_t>* peak = GetScopeView().m_nAutoScalePeak;
  peaks(ch1, peak[0], peak[2]);
  peaks(ch2, peak[1], peak[3]);
}

int CMeasurement::DetectAutoScaleChannel() {
  CSettingArchive& settings = GetSettingArchive();
  settings.SetChannelPosition(0, 0, 1);
  settings.SetChannelPosition(1, 0, 1);
  CScopeView& view = GetScopeView();
  const std::atomic<int16_t>* peak = view.m_nAutoScalePeak;
  const int max1 = peak[0], max2 = peak[1], min1 = peak[2], min2 = peak[3];
  const auto span1 = static_cast<int16_t>(max1 - min1);
  const auto span2 = static_cast<int16_t>(max2 - min2);
  // A trace that reaches the band around code 256 (0 V at position 0).
  const bool touches1 = min1 < 277 && max1 >= 236;
  const bool touches2 = min2 < 277 && max2 >= 236;
  platform::DebugPrintf("Active Channel : %d tPkPkCh1 %d Min %d Max %d || tPkPkCh2 %d Min %d Max %d \r\n",
                        settings.m_nAutoScaleChannels, span1, min1, max1, span2, min2, max2);

  static constexpr SavedStateResults kFinal{2, 2, 1, 0, 2};
  static constexpr SavedStateResults kSignalOnCh2{1, 1, 1, 3, 1};
  static constexpr SavedStateResults kSignalOnCh1{0, 0, 3, 0, 0};
  int offCentre = 1;
  int result = 0;
  const bool big1 = span1 > 40;
  const bool big2 = span2 > 40;
  if (big1 && big2) {
    offCentre = 0;
    result = BySavedStates(kFinal);
  } else if (big1 || big2) {
    if (span1 <= span2 && touches1) {
      offCentre = 0;
      result = BySavedStates(kSignalOnCh2);
    } else if (span1 > span2 && touches2) {
      offCentre = 0;
      result = BySavedStates(kSignalOnCh1);
    } else {
      result = BySavedStates(kFinal);
    }
  } else if (touches1 && touches2) {
    offCentre = 0;
    result = 3;
  } else if (touches2) {
    result = BySavedStates(kSignalOnCh1);
  } else if (touches1) {
    result = BySavedStates(kSignalOnCh2);
  } else {
    result = BySavedStates(kFinal);
  }
  view.m_bAutoScaleOffCentre = offCentre;
  return result;
}

void CMeasurement::CalcHorizontalCalibration(std::span<const uint16_t> ch1) {
  CSettingArchive& settings = GetSettingArchive();
  CHardware& hardware = GetHardware();
  CScopeView& view = GetScopeView();
  // Only a completed average is evaluated.
  if (settings.m_nAverageCount != settings.m_nAverageDone) return;
  if (ch1.size() < 604) {
    LOG_EXCEPTION("CMeasurement::CalcHorizontalCalibration");
    return;
  }
  const int before = ch1[594] + ch1[595] + ch1[596] + ch1[597];
  const int after = ch1[601] + ch1[602] + ch1[603];
  const int mid = (ch1[598] + ch1[599] + ch1[600]) / 3;

  if (settings.m_nHorizCalRetries > 2) {
    settings.m_nHorizCompInter = 0;
    FailHorizontalCalibration("CalcHTrig Calibration Fail repeat\r\n",
                              "Horizontal Position Calibration  failed, please repeat.");
    return;
  }
  // One acquisition is passed over after every adjustment.
  if (hardware.m_bHorizCalAccepted < 1) {
    ++hardware.m_bHorizCalAccepted;
    return;
  }
  hardware.m_bHorizCalAccepted = 0;

  int32_t& compensation = settings.IsInterleavingMode(0) ? settings.m_nHorizCompInter : settings.m_nHorizCompNonInter;
  if (mid >= 254 && mid <= 258) {
    ++settings.m_nHorizCalRetries;
    if (before / 4 <= (after + ch1[600]) / 4) {
      // A rising edge sits at the trigger point.
      hardware.m_bHorizCalRunning = 0;
      platform::DebugPrintf("m_dAutoHTrigComp Successful Inter %d Non %d\r\n", settings.m_nHorizCompInter,
                            settings.m_nHorizCompNonInter);
      settings.SaveEnv(kSettingsFilePath);
      platform::Sleep(200);
      RestoreCalibrationMenu(settings);
      view.ShowMessageInMode(1, "Horizontal Position Calibration Complete", kCalibrationCaption);
      settings.m_bHorizCalDone = 1;
      settings.m_bCalibrationChanged = 1;
    } else {
      settings.m_nHorizCalDirection = -1;
      platform::DebugPrintf("Falling Edge detected\r\n");
      compensation += settings.m_nHorizCalDirection * 20;
    }
    return;
  }

  settings.m_bRedrawRequest = 1;
  // The words come from the settings file and may hold any value: work in 64 bits so
  // neither the step nor the magnitude can overflow.
  const auto inBound = [&compensation] { return std::abs(int64_t{compensation}) < kHorizCompBound; };
  if (inBound()) {
    platform::DebugPrintf("dataCh1 %d inc m_dAutoHTrigComp Dir %d Inter %d Non %d\r\n", mid,
                          settings.m_nHorizCalDirection, settings.m_nHorizCompInter, settings.m_nHorizCompNonInter);
    compensation = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{compensation} + settings.m_nHorizCalDirection, INT32_MIN, INT32_MAX));
  }
  if (!inBound()) {
    settings.m_nHorizCompInter = 0;
    settings.m_nHorizCompNonInter = 0;
    FailHorizontalCalibration("CalcHTrig Calibration Fail out of bound\r\n",
                              "Horizontal Position Calibration Failed, out of bound");
  }
}

CMeasurement& GetMeasurement() {
  static CMeasurement measurement;
  return measurement;
}
