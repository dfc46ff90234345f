#include "settings/SettingArchive.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"
#include "shell/ScopeView.h"

using namespace setting_archive;

// ===== Math and FFT settings and scale ladders =====

namespace {

// A 1-2-5 ladder: entry i is digit[i mod 3] x 10^(exponent[i mod 3] - i / 3).
struct ScaleLadder {
  int count;
  int digit[3];
  int exponent[3];
};
constexpr ScaleLadder kLadderA = {45, {5, 2, 1}, {5, 5, 5}};      // 500000 .. 1e-9
constexpr ScaleLadder kLadderD = {62, {2, 1, 5}, {14, 14, 13}};   // 2e14 .. 1e-6
constexpr ScaleLadder kLadderI = {45, {1, 5, 2}, {0, -1, -1}};    // 1 .. 2e-15

struct LadderEntry {
  int digit;
  int exponent;
};
LadderEntry EntryOf(const ScaleLadder& ladder, int index) {
  return {ladder.digit[index % 3], ladder.exponent[index % 3] - index / 3};
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// The double nearest to the entry's decimal value: a product or a quotient of two exact
// numbers, rounded once, as the constant written out would be.
double EntryValue(LadderEntry entry) {
  return entry.exponent >= 0 ? entry.digit * kPow10[entry.exponent] : entry.digit / kPow10[-entry.exponent];
}

// SI prefixes of the math texts, with "f" and "a" below the picoseconds of the usual
// list: the integrate family's scales reach the femto range.
constexpr const char* kPrefixes[] = {"a", "f", "p", "n", "u", "m", "", "k", "M", "G", "T"};
constexpr int kPrefixPico = 2, kPrefixNone = 6, kPrefixLast = 10;

// The power of 1000 that brings the entry to a mantissa of 1..500.
int PrefixGroup(int exponent) { return exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3); }
int EntryPrefix(LadderEntry entry) { return kPrefixNone + PrefixGroup(entry.exponent); }
int EntryMantissa(LadderEntry entry) {
  return entry.digit * static_cast<int>(kPow10[entry.exponent - 3 * PrefixGroup(entry.exponent)]);
}

// The decade of the add, multiply and divide windows: from x x 1e9 down in steps of 0.1,
// that is floor(log10 x) from 1e-9 up and -10 below.
int FloorDecade(double x) {
  double y = x * 1e9;
  int decade = -10;
  while (y >= 1 && decade < 400) {
    y *= 0.1;
    ++decade;
  }
  return decade;
}

// The integer part of log10 x for the differentiate and integrate windows; none for a
// quantity that is not a positive finite number (no volts or seconds per division).
std::optional<int> TruncatedDecade(float x) {
  if (!(x > 0.0f) || !std::isfinite(x)) return std::nullopt;
  return static_cast<int>(std::log10(static_cast<double>(x)));
}

// Volts per division of a channel's range without the probe factor.
double RangeVolts(const CChannel& record, const char* where) {
  return GetVoltsPerDiv(CheckedRange(record, where)) * 0.001;
}

// The smallest scale index of the add and multiply windows, by the smaller probe factor:
// 0.001 x that factor. An unknown factor is logged and leaves the request as the limit.
int ProbeScaleLimit(const CSettingArchive& s, int request, const char* where) {
  static constexpr int kLimits[kProbeCount] = {26, 23, 22, 20, 19, 17};  // by kProbeFactors
  const int column = ProbeColumn(std::min(s.m_Channel1.m_nProbe, s.m_Channel2.m_nProbe));
  if (column == kProbeCount) {
    LOG_EXCEPTION(where);
    return std::min(request, 44);
  }
  return kLimits[column];
}

}  // namespace

// A value below low gives low and any other value outside the window high (a scale
// window can close up, low above high); a value outside raises the math notice when
// notice is set.
int CSettingArchive::LimitWithMathNotice(int value, int low, int high, bool notice) {
  if (value >= low && value <= high) return value;
  if (notice) SetMathNoticeTime(platform::GetLocalTime());
  return value < low ? low : high;
}

void CSettingArchive::StoreMathScale(int32_t& field, int request, int low, int high) {
  field = LimitWithMathNotice(request, low, high, m_bMathScaleAuto == 0);
}

void CSettingArchive::SetMathMode(int mode) {
  const bool channelsOff = m_Channel1.m_bShow == 0 && m_Channel2.m_bShow == 0;
  if (channelsOff && (mode == 1 || mode == 2) && mode != m_nMathMode) {
    GetScopeView().ShowMessage(3042, 3200);
    m_nMathMode = 0;
    m_bMathScaleAuto = 0;
    m_bFFTReset = 0;
    return;
  }
  m_nMathMode = mode;
}

void CSettingArchive::SetMathOffset(int position) {
  m_nMathOffset = LimitWithMathNotice(position, -192, 192, true);
  platform::DebugPrintf("\r\n =========MATH POSITION : %d \r\n", position);
  platform::DebugPrintf("\r\n =========MATH OFFSET : %d \r\n", m_nMathOffset);
}

void CSettingArchive::SetFFTOffset(int position) { m_nFFTOffset = LimitWithMathNotice(position, -384, 384, true); }

void CSettingArchive::SetFFTScale(int index) { m_nFFTScale = LimitWithMathNotice(index, 0, 6, true); }

// From the decade above four divisions of both channels together down to 0.001 of the
// smaller probe factor.
void CSettingArchive::SetMathAddScale(int index) {
  static constexpr const char* kWhere = "CSettingArchive::SetMathAddScale";
  const int high = ProbeScaleLimit(*this, index, kWhere);
  const double x = 4.0 * (RangeVolts(m_Channel1, kWhere) * m_Channel1.m_nProbe +
                          RangeVolts(m_Channel2, kWhere) * m_Channel2.m_nProbe);
  StoreMathScale(m_nMathAddScale, index, std::max(14 - 3 * FloorDecade(x), 0), high);
}

void CSettingArchive::SetMathMulScale(int index) {
  static constexpr const char* kWhere = "CSettingArchive::SetMathMulScale";
  const int high = ProbeScaleLimit(*this, index, kWhere);
  const double x = (4.0 * RangeVolts(m_Channel1, kWhere) * m_Channel1.m_nProbe) *
                   (4.0 * RangeVolts(m_Channel2, kWhere) * m_Channel2.m_nProbe);
  StoreMathScale(m_nMathMulScale, index, std::min(std::max(14 - 3 * FloorDecade(x), 0), 26), high);
}

// Six decades around the dividing channel's volts per division.
void CSettingArchive::SetMathDivScale(int index) {
  const CChannel& record = m_nMathFunction == kMathDiv12 ? m_Channel1 : m_Channel2;
  const int decade = FloorDecade(RangeVolts(record, "CSettingArchive::SetMathDivScale") * record.m_nProbe);
  StoreMathScale(m_nMathDivScale, index, std::max(8 - 3 * decade, 0), std::min(26 - 3 * decade, 44));
}

// From the decade of 200000 times the channel's slope per division (volts per division
// over seconds per division) down to 0.2 times it, never above 1e12 per division.
void CSettingArchive::SetMathDiffScale(int index) {
  const float volts = GetVoltDivision(m_nMathFunction == kMathDiff1 ? 0 : 1);
  const float seconds = GetTimeDivision(m_nTimeBaseIndex);
  int low = 7, high = 61;
  // Without seconds per division there is no slope: the whole ladder stays open.
  if (seconds > 0.0f) {
    const float slope = volts / seconds;
    const std::optional<int> top = TruncatedDecade(slope * 200000.0f);
    const std::optional<int> bottom = TruncatedDecade(slope * 0.2f);
    if (top && bottom) {
      low = std::clamp(43 - 3 * *top, 7, 61);
      high = std::clamp(43 - 3 * *bottom, 7, 61);
    }
  }
  StoreMathScale(m_nMathDiffScale, index, low, high);
}

// From the decade of 100 times the channel's volt-seconds per division down to 0.001
// times it.
void CSettingArchive::SetMathIntegScale(int index) {
  const float volts = GetVoltDivision(m_nMathFunction == kMathInteg1 ? 0 : 1);
  const float product = GetTimeDivision(m_nTimeBaseIndex) * volts;
  const std::optional<int> top = TruncatedDecade(product * 100.0f);
  const std::optional<int> bottom = TruncatedDecade(product * 0.001f);
  int low = 0, high = 44;  // the whole ladder without volts or seconds per division
  double topValue = 0.0, bottomValue = 0.0;
  if (top && bottom) {
    low = std::clamp(-3 * *top, 0, 44);
    high = std::clamp(-3 * *bottom, 0, 44);
    topValue = std::pow(10.0, *top);
    bottomValue = std::pow(10.0, *bottom);
  }
  platform::DebugPrintf("dValue: %d: %.2f ~ %.2f *** %d~%d", index, topValue, bottomValue, high, low);
  if (index < 0) {
    m_nMathIntegScale = 0;
  } else if (index >= 45) {
    m_nMathIntegScale = 44;
  } else {
    StoreMathScale(m_nMathIntegScale, index, low, high);
  }
}

void CSettingArchive::SelectMathFunction(int id) {
  m_nMathFunction = id;
  GetPopupManager().m_pMathSource->SelectSource(id);
}

void CSettingArchive::SelectFFTSource(int id) {
  m_nFFTSource = id;
  GetPopupManager().m_pFFTSource->SelectSource(id);
}

void CSettingArchive::AdjustMathToShownChannels() {
  CPopupManager& popups = GetPopupManager();
  const bool ch1 = m_Channel1.m_bShow != 0, ch2 = m_Channel2.m_bShow != 0;
  if (ch1 == ch2) {
    popups.m_pMathSource->SelectSource(m_nMathFunction);
    popups.m_pMathSource->UpdateControls();
    popups.m_pFFTSource->SelectSource(m_nFFTSource);
    popups.m_pFFTSource->UpdateControls();
    return;
  }
  // The shown channel's own derivative and integral stay; the rest move to them.
  const int derivative = ch1 ? kMathDiff1 : kMathDiff2, otherDerivative = ch1 ? kMathDiff2 : kMathDiff1;
  const int integral = ch1 ? kMathInteg1 : kMathInteg2, otherIntegral = ch1 ? kMathInteg2 : kMathInteg1;
  if (IsTwoChannelFunction(m_nMathFunction) || m_nMathFunction == otherDerivative) {
    SelectMathFunction(derivative);
  } else if (m_nMathFunction == otherIntegral) {
    SelectMathFunction(integral);
  }
  popups.m_pMathSource->UpdateControls();
  const int source = ch1 ? kFFTCh1 : kFFTCh2;
  if (m_nFFTSource != source) SelectFFTSource(source);
  popups.m_pFFTSource->UpdateControls();
}

// ===== Math and FFT scale and offset texts =====

namespace {

// The unit of a family's texts: each entry is a prefix followed by the unit; a family
// whose function is not chosen has empty entries.
struct MathUnit {
  const char* unit;
  bool empty = false;
};
std::string UnitEntry(const MathUnit& unit, int prefix) {
  return unit.empty ? std::string() : std::string(kPrefixes[prefix]) + unit.unit;
}

constexpr int32_t kVolts = 0, kAmperes = 1;
bool IsMixed(const CSettingArchive& s) {
  return (s.m_Channel1.m_nProbeUnit == kVolts && s.m_Channel2.m_nProbeUnit == kAmperes) ||
         (s.m_Channel1.m_nProbeUnit == kAmperes && s.m_Channel2.m_nProbeUnit == kVolts);
}
bool BothAmperes(const CSettingArchive& s) {
  return s.m_Channel1.m_nProbeUnit == kAmperes && s.m_Channel2.m_nProbeUnit == kAmperes;
}

MathUnit AddUnit(const CSettingArchive& s) { return {IsMixed(s) ? "U" : BothAmperes(s) ? "A" : "V"}; }
MathUnit MulUnit(const CSettingArchive& s) { return {IsMixed(s) ? "W" : BothAmperes(s) ? "A^2" : "V^2"}; }
// Volts over amperes are ohms, amperes over volts siemens.
MathUnit DivUnit(const CSettingArchive& s) {
  if (s.m_nMathFunction != kMathDiv12 && s.m_nMathFunction != kMathDiv21) return {"", true};
  const bool ch1Numerator = s.m_nMathFunction == kMathDiv12;
  const int32_t numerator = (ch1Numerator ? s.m_Channel1 : s.m_Channel2).m_nProbeUnit;
  const int32_t denominator = (ch1Numerator ? s.m_Channel2 : s.m_Channel1).m_nProbeUnit;
  if (numerator == kVolts && denominator == kAmperes) return {"\u03A9"};
  if (numerator == kAmperes && denominator == kVolts) return {"S"};
  return {""};
}
// The unit of a one-channel function by that channel's probe unit.
MathUnit ChannelFunctionUnit(const CSettingArchive& s, int ch1Function, int ch2Function, const char* volts,
                             const char* amperes) {
  if (s.m_nMathFunction != ch1Function && s.m_nMathFunction != ch2Function) return {"", true};
  const CChannel& record = s.m_nMathFunction == ch1Function ? s.m_Channel1 : s.m_Channel2;
  return {record.m_nProbeUnit == kAmperes ? amperes : volts};
}
MathUnit DiffUnit(const CSettingArchive& s) { return ChannelFunctionUnit(s, kMathDiff1, kMathDiff2, "V/s", "A/s"); }
MathUnit IntegUnit(const CSettingArchive& s) {
  return ChannelFunctionUnit(s, kMathInteg1, kMathInteg2, "Vs/", "As/");
}

struct MathFamily {
  int32_t CSettingArchive::*index;
  const ScaleLadder& ladder;
  int lastTextIndex;    // the offset texts cover the indexes 0..lastTextIndex
  bool negatedCursors;  // the cursor levels read with the opposite sign (add/subtract)
  bool spacedLabel;     // "1 V/s" rather than "1V/"
  MathUnit (*unit)(const CSettingArchive&);
  const char* scaleWhere;
  const char* offsetWhere;
  const char* labelWhere;
};
const MathFamily kAddFamily = {&CSettingArchive::m_nMathAddScale, kLadderA, 26, true, false, AddUnit,
                               "CSettingArchive::GetMathAddScaleDouble", "CSettingArchive::GetMathAddOffsetString",
                               "CSettingArchive::GetMathAddScaleString"};
const MathFamily kMulFamily = {&CSettingArchive::m_nMathMulScale, kLadderA, 29, false, false, MulUnit,
                               "CSettingArchive::GetMathMulScaleDouble", "CSettingArchive::GetMathMulOffsetString",
                               "CSettingArchive::GetMathMulScaleString"};
const MathFamily kDivFamily = {&CSettingArchive::m_nMathDivScale, kLadderA, 44, false, false, DivUnit,
                               "CSettingArchive::GetMathDivScaleDouble", "CSettingArchive::GetMathDivOffsetString",
                               "CSettingArchive::GetMathDivScaleString"};
const MathFamily kDiffFamily = {&CSettingArchive::m_nMathDiffScale, kLadderD, 61, false, true, DiffUnit,
                                "CSettingArchive::GetMathDiffScaleDouble", "CSettingArchive::GetMathDiffOffsetString",
                                "CSettingArchive::GetMathDiffScaleString"};
const MathFamily kIntegFamily = {&CSettingArchive::m_nMathIntegScale, kLadderI, 44, false, true, IntegUnit,
                                 "CSettingArchive::GetMathIntegScaleDouble",
                                 "CSettingArchive::GetMathIntegOffsetString",
                                 "CSettingArchive::GetMathIntegScaleString"};

// The ladder value of the family's index; outside the ladder logged and read at its
// nearest end.
double ScaleValue(const CSettingArchive& s, const MathFamily& family) {
  const int index = s.*family.index;
  if (index < 0 || index >= family.ladder.count) LOG_EXCEPTION(family.scaleWhere);
  return EntryValue(EntryOf(family.ladder, std::clamp(index, 0, family.ladder.count - 1)));
}

double OffsetValue(const CSettingArchive& s, const MathFamily& family) {
  return ScaleValue(s, family) * 4 * s.m_nMathOffset / 192;
}

// The level in codes that a selector names: a Y cursor, their distance or the offset.
int64_t SelectedCodes(const CSettingArchive& s, int selector, bool negatedCursors, int32_t offset) {
  const int64_t sign = negatedCursors ? -1 : 1;
  switch (selector) {
    case 0: return sign * s.m_nCursorY1;
    case 1: return sign * s.m_nCursorY2;
    case 2: return -sign * std::llabs(int64_t{s.m_nCursorY1} - s.m_nCursorY2);
    default: return offset;
  }
}

// "%.2f" of a value given in units of the prefix, moved to the prefix that brings it to
// 1..1000 (within the list's ends; 0 keeps the prefix).
std::string PrefixedText(double value, int prefix, const MathUnit& unit) {
  const bool negative = value < 0;
  double magnitude = std::fabs(value);
  while (magnitude != 0 && magnitude < 1 && prefix > 0) {
    magnitude *= 1000;
    --prefix;
  }
  while (magnitude >= 1000 && prefix < kPrefixLast) {
    magnitude *= 0.001;
    ++prefix;
  }
  return platform::Format("%.2f %s", negative ? -magnitude : magnitude, UnitEntry(unit, prefix).c_str());
}

std::string MathOffsetText(const CSettingArchive& s, const MathFamily& family, int selector) {
  const int64_t codes = SelectedCodes(s, selector, family.negatedCursors, s.m_nMathOffset);
  const int index = s.*family.index;
  const MathUnit unit = family.unit(s);
  if (index < 0 || index > family.lastTextIndex) {
    LOG_EXCEPTION(family.offsetWhere);
    return PrefixedText(static_cast<double>(codes), kPrefixPico, unit);
  }
  const LadderEntry entry = EntryOf(family.ladder, index);
  return PrefixedText(static_cast<double>(codes) * EntryMantissa(entry) / 48, EntryPrefix(entry), unit);
}

// An index outside the ladder (a damaged settings image) is logged and labelled empty.
std::string MathScaleLabel(const CSettingArchive& s, const MathFamily& family) {
  const int index = s.*family.index;
  if (index < 0 || index >= family.ladder.count) {
    LOG_EXCEPTION(family.labelWhere);
    return {};
  }
  const MathUnit unit = family.unit(s);
  if (unit.empty) return {};
  const LadderEntry entry = EntryOf(family.ladder, index);
  return platform::Format(family.spacedLabel ? "%d %s" : "%d%s/", EntryMantissa(entry),
                          UnitEntry(unit, EntryPrefix(entry)).c_str());
}

constexpr int kFFTScaleDb[] = {1, 2, 5, 10, 20, 50, 100};
constexpr int kFFTScaleCount = 7;

// dBV while the source's channels are in volts.
const char* FFTUnit(const CSettingArchive& s) {
  const bool ch1Volts = s.m_Channel1.m_nProbeUnit == kVolts, ch2Volts = s.m_Channel2.m_nProbeUnit == kVolts;
  const bool volts = s.m_nFFTSource == kFFTCh1 ? ch1Volts : s.m_nFFTSource == kFFTCh2 ? ch2Volts : ch1Volts && ch2Volts;
  return volts ? "dBV" : "dB";
}

}  // namespace

double CSettingArchive::GetMathAddScaleDouble() const { return ScaleValue(*this, kAddFamily); }
double CSettingArchive::GetMathMulScaleDouble() const { return ScaleValue(*this, kMulFamily); }
double CSettingArchive::GetMathDivScaleDouble() const { return ScaleValue(*this, kDivFamily); }
double CSettingArchive::GetMathDiffScaleDouble() const { return ScaleValue(*this, kDiffFamily); }
double CSettingArchive::GetMathIntegScaleDouble() const { return ScaleValue(*this, kIntegFamily); }

double CSettingArchive::GetMathAddOffsetDouble() const { return OffsetValue(*this, kAddFamily); }
double CSettingArchive::GetMathMulOffsetDouble() const { return OffsetValue(*this, kMulFamily); }
double CSettingArchive::GetMathDivOffsetDouble() const { return OffsetValue(*this, kDivFamily); }
double CSettingArchive::GetMathDiffOffsetDouble() const { return OffsetValue(*this, kDiffFamily); }
double CSettingArchive::GetMathIntegOffsetDouble() const { return OffsetValue(*this, kIntegFamily); }

std::string CSettingArchive::GetMathAddOffsetString(int selector) const {
  return MathOffsetText(*this, kAddFamily, selector);
}
std::string CSettingArchive::GetMathMulOffsetString(int selector) const {
  return MathOffsetText(*this, kMulFamily, selector);
}
std::string CSettingArchive::GetMathDivOffsetString(int selector) const {
  return MathOffsetText(*this, kDivFamily, selector);
}
std::string CSettingArchive::GetMathDiffOffsetString(int selector) const {
  return MathOffsetText(*this, kDiffFamily, selector);
}
std::string CSettingArchive::GetMathIntegOffsetString(int selector) const {
  return MathOffsetText(*this, kIntegFamily, selector);
}

std::string CSettingArchive::GetFFTOffsetString(int selector) const {
  const double codes = static_cast<double>(SelectedCodes(*this, selector, true, m_nFFTOffset));
  double value = codes;
  if (m_nFFTScale < 0 || m_nFFTScale >= kFFTScaleCount) {
    LOG_EXCEPTION("CSettingArchive::GetFFTOffsetString");
  } else {
    value = codes * kFFTScaleDb[m_nFFTScale] / 48;
  }
  return platform::Format("%.2f %s", value, FFTUnit(*this));
}

std::string CSettingArchive::GetMathAddScaleString() const { return MathScaleLabel(*this, kAddFamily); }
std::string CSettingArchive::GetMathMulScaleString() const { return MathScaleLabel(*this, kMulFamily); }
std::string CSettingArchive::GetMathDivScaleString() const { return MathScaleLabel(*this, kDivFamily); }
std::string CSettingArchive::GetMathDiffScaleString() const { return MathScaleLabel(*this, kDiffFamily); }
std::string CSettingArchive::GetMathIntegScaleString() const { return MathScaleLabel(*this, kIntegFamily); }

std::string CSettingArchive::GetFFTScaleString() const {
  if (m_nFFTScale < 0 || m_nFFTScale >= kFFTScaleCount) {
    LOG_EXCEPTION("CSettingArchive::GetFFTScaleString");
    return {};
  }
  return platform::Format("%d dB/", kFFTScaleDb[m_nFFTScale]);
}

std::string CSettingArchive::GetCsvMathAddUnit() const { return AddUnit(*this).unit; }
std::string CSettingArchive::GetCsvMathMulUnit() const { return MulUnit(*this).unit; }
std::string CSettingArchive::GetCsvMathDivUnit() const { return IsMixed(*this) ? "U" : ""; }
std::string CSettingArchive::GetCsvMathDiffUnit() const { return DiffUnit(*this).unit; }
std::string CSettingArchive::GetCsvMathIntegUnit() const { return IntegUnit(*this).unit; }
