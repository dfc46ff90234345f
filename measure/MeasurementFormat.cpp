/*
 * Turns measurement results into display text such as ">4.000 V": a number with three decimals,
 * its unit and, where the result rests on a clipped level, a sign in front. A result index selects
 * the record field and its unit class from one table; the unit is picked from the size of the
 * value, and the number is then scaled to suit that unit. CMeasurement::ValueOf packs value,
 * index, clip sign and a copy of the settings into a ResultValue, and FormatResultValue builds the
 * text from that alone, without reading the settings again. Scaling is looked up by the spelling
 * of the unit, so the functions that choose units and RescaleFactor have to agree on the texts.
 */
#include "measure/Measurement.h"

#include <cmath>
#include <string_view>

#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

// Decides how a unit is found: level, time and frequency units depend on the size of the value,
// while percent, phase, power and crest have fixed texts and kNone has an empty one.
enum class UnitClass { kNone, kLevel, kTime, kFrequency, kPercent, kPhase, kPower, kCrest };

// Ties a result index to the field it reads through a pointer to member, so value and unit class
// cannot drift apart.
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

// An index outside -2..32 gets the unknown entry, which reads as 0 without a unit, instead of
// running off the table. That entry is static because a reference to it is returned.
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
  // The sign plays no part here: -0.02 V picks the second unit just as 0.02 V does, and prints as
  // -20.000 mV.
  const float magnitude = std::fabs(value);
  if (magnitude < 0.001f) return units[0];
  if (magnitude < 1.0f) return units[1];
  if (magnitude < 1000.0f) return units[2];
  return units[3];
}

// The order in these tables follows ByMagnitude's ranges. The third entry is the unit the values
// are held in (V, A, W, U, ms), for which RescaleFactor gives 1; the others need their factor
// there. For example, 0.02 ms picks "us" and is multiplied by 1e3 to show 20.000.
constexpr const char* kVoltUnits[4] = {"uV", "mV", "V", "kV"};
constexpr const char* kAmpereUnits[4] = {"uA", "mA", "A", "kA"};
constexpr const char* kWattUnits[4] = {"uW", "mW", "W", "kW"};
constexpr const char* kMixedUnits[4] = {"uU", "mU", "U", "kU"};
constexpr const char* kTimeUnits[4] = {"ns", "us", "ms", "s"};

// Frequencies in kHz, chosen by the signed value.
const char* FrequencyUnit(float value) {
  // A negative value falls into this first case whatever its size. For a positive one, 0.05 kHz
  // reads "Hz" and is shown as 50.000.
  if (value < 0.001f) return "mHz";
  if (value < 1.0f) return "Hz";
  if (value < 1000.0f) return "kHz";
  if (value < 1000000.0f) return "MHz";
  return "GHz";
}

// The SI prefixes of the level units, from pico to tera; "" is the bare unit.
constexpr std::string_view kPrefixes[9] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
// Parallel to kPrefixes: the factor at a position turns a bare-unit value into the prefixed one,
// so "m" at position 3 has 1e3. Both arrays have to change together.
constexpr double kPrefixFactors[9] = {1e12, 1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9, 1e-12};

// Splits a level unit ("mV", "kW", "u", "V") into its prefix position and base; false
// when the unit is not a prefixed level unit (V, A, W, U or the bare prefix).
bool SplitLevelUnit(std::string_view unit, int& prefix, std::string_view& base) {
  // The empty prefix at position 4 matches the start of any unit, so a prefix counts only if what
  // remains is a known base. "kV" fails there with the rest "kV" and is found at position 5 with
  // the rest "V".
  for (int i = 0; i < 9; ++i) {
    if (!unit.starts_with(kPrefixes[i])) continue;
    const std::string_view rest = unit.substr(kPrefixes[i].size());
    // A lone prefix such as "m" is accepted with an empty base, as the ratio units of MathUnit
    // need. The empty unit is refused, and so are texts like "ms", "dBV" or "VA".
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
  // Time and frequency units are listed whole because their values are held in ms and kHz, not in
  // the bare unit: "s" divides by 1000 although it has no prefix.
  static constexpr Fixed kFixed[] = {{"ns", 1e6}, {"us", 1e3}, {"s", 1e-3}, {"mHz", 1e6},
                                     {"Hz", 1e3}, {"MHz", 1e-3}, {"GHz", 1e-6}};
  for (const Fixed& fixed : kFixed) {
    if (fixed.unit == unit) return fixed.factor;
  }
  int prefix = 0;
  std::string_view base;
  if (SplitLevelUnit(unit, prefix, base)) return kPrefixFactors[prefix];
  // Reached by "ms" and "kHz", already the units the values are held in, and by texts that are not
  // scaled, such as " %", "VA" or the dB units.
  return 1.0;
}

// Product units become squares, integral and derivative units move their prefix and
// carry their time: "mV" is "mV^2" for a product, "nVs" for an integral, "kV/s" for a
// derivative.
void RelabelMathUnit(std::string& unit, int mathOperation) {
  int prefix = 0;
  std::string_view base;
  // Only volts and amperes are relabelled. Watts, mixed units, bare prefixes, times and
  // frequencies keep their text.
  if (!SplitLevelUnit(unit, prefix, base) || !(base == "V" || base == "A")) return;
  switch (mathOperation) {
    case 1083:
      if (prefix >= 1 && prefix <= 5) unit += "^2";
      break;
    case 1174:
    case 1175:
      // The label moves two prefix positions down while the number stays as it is: "V" at position
      // 4 becomes "uVs". The lower limit of 2 keeps the position inside kPrefixes.
      if (prefix >= 2 && prefix <= 6) unit = std::string(kPrefixes[prefix - 2]) + std::string(base) + "s";
      break;
    case 1182:
    case 1183:
      // Two positions up, so "V" becomes "MV/s". The upper limit of 6 reaches position 8, the last
      // prefix.
      if (prefix >= 1 && prefix <= 6) unit = std::string(kPrefixes[prefix + 2]) + std::string(base) + "/s";
      break;
    default: break;
  }
}

// Results that rest on a clipped extreme or level: the flag(s) and the sign put in front;
// a level itself (sign 0) reads the side of the screen it lies beyond.
struct ClipRule {
  int index;
  int32_t MeasureResult::*flag;
  int32_t MeasureResult::*otherFlag;  // nullptr: only the first flag counts
  char sign;
};
// Each index appears once, so the order of the rules does not matter. An index without a rule,
// such as a frequency or a width, never gets a sign. Spans, RMS values and edge times take '>'
// from either of their two flags, the crest factor from the maximum alone.
constexpr ClipRule kClipRules[] = {
    {16, &MeasureResult::m_bMaxClipped, nullptr, '>'},
    {18, &MeasureResult::m_bMaxClipped, nullptr, 0},
    {24, &MeasureResult::m_bTopClipped, nullptr, 0},
    {19, &MeasureResult::m_bMinClipped, nullptr, 0},
    {15, &MeasureResult::m_bBaseClipped, nullptr, 0},
    {14, &MeasureResult::m_bAverageClipped, nullptr, 0},
    {17, &MeasureResult::m_bCycleMeanClipped, nullptr, 0},
    {4, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {8, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {21, &MeasureResult::m_bMaxClipped, &MeasureResult::m_bMinClipped, '>'},
    {13, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
    {26, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
    {25, &MeasureResult::m_bTopClipped, &MeasureResult::m_bBaseClipped, '>'},
};

// The sign in front of result index of r: '>' or '<' when it rests on a clipped level.
char ClipSign(const MeasureResult& r, int index) {
  for (const ClipRule& rule : kClipRules) {
    if (rule.index != index) continue;
    // The level statistics set the flag to 1 beyond the top and -1 beyond the bottom. The
    // average's flag is the sum of those of Max and Min, so a trace clipped on both sides gives 0
    // and no sign.
    if (rule.sign == 0) return r.*rule.flag > 0 ? '>' : r.*rule.flag < 0 ? '<' : 0;
    if (r.*rule.flag || (rule.otherFlag && r.*rule.otherFlag)) return rule.sign;
  }
  return 0;
}

// Chooses the unit only; the value is not changed, and the caller's string is overwritten and
// returned. The value must still be in the unit it is held in, since scaling it first would pick
// the wrong range.
std::string& ChannelUnit(std::string& unit, float value, int index, int probeUnit) {
  switch (EntryOf(index).unitClass) {
    case UnitClass::kLevel:
      // A probe unit other than 0 or 1 gives an empty unit, and RescaleFactor then leaves the
      // number as it is.
      unit = probeUnit == 0 ? ByMagnitude(value, kVoltUnits) : probeUnit == 1 ? ByMagnitude(value, kAmpereUnits) : "";
      break;
    case UnitClass::kTime: unit = ByMagnitude(value, kTimeUnits); break;
    case UnitClass::kFrequency: unit = FrequencyUnit(value); break;
    case UnitClass::kPercent: unit = " %"; break;
    case UnitClass::kPhase: unit = "\u00B0"; break;
    // Power units carry no magnitude prefix, so 1500 W reads "1500.000 W" and not kW.
    case UnitClass::kPower: unit = index == 27 ? "W" : index == 28 ? "VA" : "var"; break;
    case UnitClass::kCrest: unit = " "; break;
    case UnitClass::kNone: unit.clear(); break;
  }
  return unit;
}

std::string& MathUnit(std::string& unit, float value, int index, const ResultFormatSettings& settings) {
  const int unit1 = settings.probeUnit1;
  const int unit2 = settings.probeUnit2;
  const bool fft = settings.mathMode == 2;
  // On a spectrum the positions of the maximum and minimum are frequencies. This has to come
  // before the class test, because the table files both indexes under time.
  if (fft && (index == 9 || index == 10)) {
    unit = FrequencyUnit(value);
    return unit;
  }
  // Results that are not levels need no math unit. The probe unit passed on has no effect, as
  // ChannelUnit reads it for levels alone.
  if (EntryOf(index).unitClass != UnitClass::kLevel) return ChannelUnit(unit, value, index, unit1);

  if (fft && (index == 14 || index == 18 || index == 19 || index == 21)) {
    const int source = settings.fftSource;
    // Volts apply when both channels are in volts, or when the channel chosen as the spectrum's
    // source is; otherwise the unit is plain "dB".
    const bool volts = (unit1 == 0 && unit2 == 0) || (source == 1090 && unit1 == 0) || (source == 1091 && unit2 == 0);
    if (!volts) {
      unit = "dB";
    } else if (value >= 0.0f) {
      static constexpr const char* kPositive[4] = {"dBV", "dBmV", "dBV", "dBkV"};
      // The two dB tables differ only below a magnitude of 0.001, where zero and small positive
      // values read "dBV" and small negative ones "dBuV". A value of -40 reads "dBV" through the
      // other table.
      unit = ByMagnitude(value, kPositive);
    } else {
      static constexpr const char* kNegative[4] = {"dBuV", "dBmV", "dBV", "dBkV"};
      unit = ByMagnitude(value, kNegative);
    }
    return unit;
  }

  const bool bothVolts = unit1 == 0 && unit2 == 0;
  const bool bothAmperes = unit1 == 1 && unit2 == 1;
  switch (settings.mathFunction) {
    case 1083:
      // Two volt channels give volts here, two ampere channels amperes, and other pairs watts. The
      // square is added later by RelabelMathUnit, which needs the plain unit to work from.
      unit = ByMagnitude(value, bothVolts ? kVoltUnits : bothAmperes ? kAmpereUnits : kWattUnits);
      break;
    case 1084:
    case 1085: {
      const float magnitude = std::fabs(value);
      static constexpr const char* kBarePrefixes[4] = {"u", "m", "", "k"};
      // These functions show a bare prefix without a base unit. They reach one step lower than
      // ByMagnitude does: 0.0000005 reads "n" and prints as 500.000.
      unit = magnitude < 0.000001f ? "n" : ByMagnitude(value, kBarePrefixes);
      break;
    }
    // The first code of each pair follows the unit of channel 1, the second that of channel 2.
    // Anything but amperes counts as volts.
    case 1174:
    case 1182: unit = ByMagnitude(value, unit1 == 1 ? kAmpereUnits : kVoltUnits); break;
    case 1175:
    case 1183: unit = ByMagnitude(value, unit2 == 1 ? kAmpereUnits : kVoltUnits); break;
    default: unit = ByMagnitude(value, bothVolts ? kVoltUnits : bothAmperes ? kAmpereUnits : kMixedUnits); break;
  }
  return unit;
}

}  // namespace

// ===== Result texts =====

std::string FormatResultValue(const ResultValue& v) {
  const float value = v.value;
  const int index = v.index;
  std::string unit;
  if (v.channel == 0) ChannelUnit(unit, value, index, v.settings.probeUnit1);
  else if (v.channel == 1) ChannelUnit(unit, value, index, v.settings.probeUnit2);
  else MathUnit(unit, value, index, v.settings);

  // On the spectrum only frequencies are rescaled; dB values print as they are.
  const bool fft = v.channel == 2 && v.settings.mathMode == 2;
  double shown = value;
  if (!fft || IsFrequencyUnit(unit)) {
    shown *= RescaleFactor(unit);
    // Above 999 ns the text steps up to exactly 1.000 us, so 0.0009995 ms does not read 999.500
    // ns. Negative times are not affected, as their difference from 1000 is large.
    if (unit == "ns" && 1000.0 - shown < 1.0) {
      unit = "us";
      shown = 1.0;
    }
  }
  // Must follow the scaling: RescaleFactor does not know "nVs" or "kV/s" and would return 1. A
  // math result of 0.005 V is first made 5.000 mV, and then only its label becomes "nVs".
  if (v.channel == 2) RelabelMathUnit(unit, v.mathOperation);
  // Beyond 10 GHz a placeholder replaces the number. It returns before the clip sign is added.
  if (!fft && unit == "GHz" && shown > 10.0) return "???.???Hz";
  const std::string suffix = " " + unit;
  std::string out = platform::Format("%.3lf%s", shown, suffix.c_str());
  // The sign goes before a minus too, as in "<-4.000 V"; 0 means there is none.
  if (v.clipSign) out.insert(out.begin(), v.clipSign);
  return out;
}

// Copies the settings the texts depend on, so that later changes in the archive do not alter a
// value already packed. The setting codes compared in this code, up to 1183, fit the 16-bit
// fields.
ResultFormatSettings CMeasurement::FormatSettingsNow() {
  const CSettingArchive& s = GetSettingArchive();
  ResultFormatSettings settings;
  settings.probeUnit1 = static_cast<int16_t>(s.m_Channel1.m_nProbeUnit);
  settings.probeUnit2 = static_cast<int16_t>(s.m_Channel2.m_nProbeUnit);
  settings.mathMode = static_cast<int16_t>(s.m_nMathMode);
  settings.fftSource = static_cast<int16_t>(s.m_nFFTSource);
  settings.mathFunction = static_cast<int16_t>(s.m_nMathFunction);
  return settings;
}

ResultValue CMeasurement::ValueOf(const MeasureResult& r, int index, int channel, int mathOperation,
                                  const ResultFormatSettings& settings) {
  ResultValue v;
  // The leading :: picks the free function above; inside the class the plain name would find this
  // member instead.
  v.value = ::ValueOf(r, index);
  v.index = static_cast<int8_t>(index);
  v.channel = static_cast<int8_t>(channel);
  v.clipSign = ClipSign(r, index);
  v.mathOperation = static_cast<int16_t>(mathOperation);
  v.settings = settings;
  return v;
}

// Returns the unit for an unscaled value of channel 1. The caller has to scale the number itself,
// and the step from 999 ns to 1 us made in FormatResultValue is not applied here.
std::string& CMeasurement::GetResultUnit(std::string& unit, float value, int index) {
  return ChannelUnit(unit, value, index, FormatSettingsNow().probeUnit1);
}

std::string& CMeasurement::GetResultUnitCh2(std::string& unit, float value, int index) {
  return ChannelUnit(unit, value, index, FormatSettingsNow().probeUnit2);
}

// Gives the unit before relabelling, so a product of two volt channels still reads "V" or "mV"
// here, without the square.
std::string& CMeasurement::GetResultUnitMath(std::string& unit, float value, int index) {
  return MathUnit(unit, value, index, FormatSettingsNow());
}

// channel 0 and 1 format a channel's result, 2 the third trace's with its operation.
std::string& CMeasurement::Format(std::string& out, const MeasureResult& r, int index, int channel,
                                  int mathOperation) {
  // Packs and formats in one go with the settings of this moment; the previous content of out is
  // replaced.
  out = FormatResultValue(ValueOf(r, index, channel, mathOperation, FormatSettingsNow()));
  return out;
}

std::string& CMeasurement::FormatResult(std::string& out, int index) { return Format(out, m_Main, index, 0, 0); }
std::string& CMeasurement::FormatResultCh2(std::string& out, int index) { return Format(out, m_Main, index, 1, 0); }
std::string& CMeasurement::FormatResultMath(std::string& out, int index, int mathOperation) {
  return Format(out, m_Main, index, 2, mathOperation);
}
// The zoom versions differ from those above only in the record they read, so both windows share
// the same unit, scaling and clip rules.
std::string& CMeasurement::FormatZoomResult(std::string& out, int index) { return Format(out, m_Zoom, index, 0, 0); }
std::string& CMeasurement::FormatZoomResultCh2(std::string& out, int index) {
  return Format(out, m_Zoom, index, 1, 0);
}
std::string& CMeasurement::FormatZoomResultMath(std::string& out, int index, int mathOperation) {
  return Format(out, m_Zoom, index, 2, mathOperation);
}
