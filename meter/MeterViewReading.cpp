// The meter view's evaluation of a reading: sensor scaling, the settling rule, the
// beeper, over range, relative mode, the frequency bar range, the statistics restart
// and the reading text.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "meter/MeterViewCore.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

uint8_t g_bDiodeBeeped = 0;

namespace {

constexpr int kFrequency = 2234;
constexpr int kDiode = 1178;
constexpr int kContinuity = 1179;
constexpr int kCelsius = 1180;
constexpr int kFahrenheit = 1181;

bool IsOneOf(int value, std::initializer_list<int> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// ---- Reading text

// Prefixes by power of 1000 from nano (-3) to mega (2).
constexpr const char* kPrefixes[] = {"n", "u", "m", "", "k", "M"};

// The count of decimals by the magnitude x of the shown value: the first limit that x
// stays below (or at, where `atLimit`) gives its count, else the last count.
struct Decimals {
  double limits[3];
  int counts[4];
  bool atLimit;

  int For(double x) const {
    for (int i = 0; i < 3; ++i)
      if (atLimit ? x <= limits[i] : x < limits[i]) return counts[i];
    return counts[3];
  }
};

constexpr Decimals Fixed(int count) { return {{-1, -1, -1}, {count, count, count, count}, false}; }
constexpr Decimals kVoltAuto{{1, 10, 100}, {4, 3, 2, 1}, true};
constexpr Decimals kMicrofaradAuto{{10, 100, -1}, {3, 2, 1, 1}, true};
constexpr Decimals kScaledOhms{{100, 1000, -1}, {3, 2, 1, 1}, false};
constexpr Decimals kMegohm{{100, -1, -1}, {3, 1, 1, 1}, false};
constexpr Decimals kDiodeVolts{{100, -1, -1}, {3, 2, 2, 2}, false};

// How a reading is shown: in a fixed power of 1000 or scaled, its decimals, the least
// count of integer digits (reached with leading zeros) and whether the sign is dropped.
struct NumberStyle {
  enum Scaling { Fixed, Scaled, ScaledUp } scaling;
  int power;  // power of 1000 of the unit prefix where the scaling is fixed
  Decimals decimals;
  int integerDigits;
  bool magnitude;
};

struct RangeStyle {
  int range;
  NumberStyle style;
};

constexpr NumberStyle kVoltAutoStyle{NumberStyle::Fixed, 0, kVoltAuto, 1, false};
// Each list starts with the range the module is configured on for an id of no range.
constexpr RangeStyle kVoltStyles[] = {
    {2101, {NumberStyle::Fixed, 0, Fixed(4), 1, false}},  {2100, {NumberStyle::Fixed, -1, Fixed(2), 1, false}},
    {2102, {NumberStyle::Fixed, 0, Fixed(3), 1, false}},  {2103, {NumberStyle::Fixed, 0, Fixed(2), 2, false}},
    {2104, {NumberStyle::Fixed, 0, Fixed(1), 3, false}},
};
constexpr NumberStyle kOhmAutoStyle{NumberStyle::Scaled, 0, kScaledOhms, 1, true};
constexpr RangeStyle kOhmStyles[] = {
    {2105, {NumberStyle::Fixed, 0, Fixed(1), 3, true}}, {2106, {NumberStyle::Fixed, 1, Fixed(3), 1, true}},
    {2107, {NumberStyle::Fixed, 1, Fixed(2), 2, true}}, {2108, {NumberStyle::Fixed, 2, kMegohm, 1, true}},
    {2109, {NumberStyle::Fixed, 2, Fixed(3), 1, true}}, {2110, {NumberStyle::Fixed, 2, Fixed(2), 2, true}},
};
constexpr RangeStyle kFaradStyles[] = {
    {2111, {NumberStyle::Fixed, -3, Fixed(1), 3, false}}, {2112, {NumberStyle::Fixed, -2, Fixed(3), 1, false}},
    {2113, {NumberStyle::Fixed, -2, Fixed(2), 2, false}}, {2114, {NumberStyle::Fixed, -2, Fixed(1), 3, false}},
    {2115, {NumberStyle::Fixed, -1, Fixed(3), 1, false}},
};
constexpr NumberStyle kMicrofaradAutoStyle{NumberStyle::Fixed, -2, kMicrofaradAuto, 1, false};

struct FunctionStyle {
  int function;
  NumberStyle style;
};
constexpr FunctionStyle kFunctionStyles[] = {
    {kDiode, {NumberStyle::Fixed, 0, kDiodeVolts, 1, true}},
    {kContinuity, {NumberStyle::Fixed, 0, Fixed(1), 3, true}},
    {kCelsius, {NumberStyle::Fixed, 0, Fixed(1), 3, false}},
    {kFahrenheit, {NumberStyle::Fixed, 0, Fixed(1), 3, false}},
    {kFrequency, {NumberStyle::Scaled, 0, Fixed(2), 1, false}},
};
// Current, humidity and pressure sensors, and any function without a style of its own.
constexpr NumberStyle kSensorStyle{NumberStyle::ScaledUp, 0, Fixed(2), 1, false};

// The style of a range setting; an id of no range gets the style of the first fixed
// range of the list.
const NumberStyle& StyleOfRange(std::span<const RangeStyle> styles, int range, const NumberStyle* automatic) {
  if (range == 1194 && automatic) return *automatic;
  const auto found = std::find_if(styles.begin(), styles.end(), [&](const RangeStyle& s) { return s.range == range; });
  return found != styles.end() ? found->style : styles.front().style;
}

// value in the unit of power p of 1000 (multiplying or dividing by 1000 step by step).
double InPower(double value, int power) {
  for (; power > 0; --power) value /= 1000;
  for (; power < 0; ++power) value *= 1000;
  return value;
}

// Engineering scaling: up to mega while the magnitude reaches 1000, down to nano while
// it stays below 0.001 (where allowed); zero is not scaled.
int ScaledPower(double value, bool down) {
  int power = 0;
  if (value == 0) return 0;
  while (std::fabs(value) >= 1000 && power < 2) value /= 1000, ++power;
  while (down && std::fabs(value) < 0.001 && power > -3) value *= 1000, --power;
  return power;
}

std::string FormatNumber(double shown, const Decimals& decimals, int integerDigits, bool magnitude) {
  const double x = std::fabs(shown);
  int zeros = 0;
  if (integerDigits >= 3) zeros = x < 10 ? 2 : x < 100 ? 1 : 0;
  if (integerDigits == 2) zeros = x < 10 ? 1 : 0;
  const bool negative = shown < 0 && !magnitude;
  return std::string(negative ? "-" : "") + std::string(static_cast<size_t>(zeros), '0') +
         platform::Format("%.*f", decimals.For(x), x);
}

}  // namespace

void CMeterViewCore::EvaluateReading(std::string_view text, double value) {
  CSettingArchive& settings = GetSettingArchive();
  const int function = settings.GetMeterFunction();
  if (m_nReplyFunction != 0 && m_nReplyFunction != m_nConfiguredFunction && settings.m_MeterData.IsSecondaryOn() &&
      settings.m_nLoggerKind != 0) {
    platform::DebugPrintf("!Warning - DMM Data Conflict\r\n");
    return;
  }
  if (m_nReplyFunction == 4 && function != kFrequency) {
    SetSecondaryText(value);
    return;
  }
  ++m_nReadingCount;
  if (function == 1189) value *= 6.89476;
  if (function == kCelsius || function == kFahrenheit) value *= 1000;
  // The V AC step of the frequency alternation.
  if (m_nReplyFunction != 4 && function == kFrequency) return;
  if (IsOneOf(function, {1176, kDiode, kContinuity, kFrequency})) {
    // The first two readings after the count was cleared settle: small ones are taken
    // as open probes; later a negative reading counts as zero.
    if (m_nReadingCount < 3) {
      if (value < 1.0) value = kMeterOverRange;
    } else if (value < 0) {
      value = 0;
    }
  }
  UpdateBeeper(value);
  if (IsOverRange(value)) {
    m_bOverload = 1;
  } else {
    if (m_bOverload) ResetMeterStatistics();
    m_bOverload = 0;
  }
  if (settings.m_MeterData.IsRelative()) {
    SetAbsoluteText(value);
    m_dReading = value - m_dReference;
  } else {
    m_dReading = value;
  }
  if (UpdateMax(m_dReading)) StoreReply(m_DmmReply.szMax, text);
  if (UpdateMin(m_dReading)) StoreReply(m_DmmReply.szMin, text);
  UpdateAverage(m_dReading);
  SetReadingText(m_dReading);
  StoreReply(m_DmmReply.szFetch, text);
}

void CMeterViewCore::UpdateFrequencyScale() {
  if (GetSettingArchive().GetMeterFunction() != kFrequency || m_bOverload == 1) return;
  struct Row {
    double least;
    const char* prefix;
    double fullScale, label;
  };
  static constexpr Row kRows[] = {
      {100000, "K", 400000, 400}, {10000, "k", 100000, 100}, {1000, "k", 10000, 10},
      {100, "k", 1000, 1},        {-HUGE_VAL, "", 100, 100},
  };
  // The last row takes every other reading, also a number that is none (NaN).
  const Row& row =
      *std::find_if(std::begin(kRows), std::end(kRows) - 1, [&](const Row& r) { return m_dReading >= r.least; });
  m_strPrefix = row.prefix;
  m_dFullScale = row.fullScale;
  m_dScaleLabel = row.label;
}

void CMeterViewCore::ResetMeterStatistics() {
  const platform::SystemTime now = platform::GetLocalTime();
  m_tStart = now.wYear >= 1900 ? platform::SystemTimeToEpochMs(now) / 1000 : 0;
  m_stStart = platform::GetLocalTime();
  m_dMax = -kMeterOverRange;
  m_dMin = kMeterOverRange;
  m_dSum = 0;
  m_nAvgCount = 0;
}

bool CMeterViewCore::IsOverRange(double value) const {
  switch (GetSettingArchive().GetMeterFunction()) {
    case kCelsius: return value <= -50 || value >= 1000;
    case kFahrenheit: return value <= -58 || value >= 1832;
    default: return value >= kMeterOverRange || value <= -kMeterOverRange;
  }
}

void CMeterViewCore::UpdateBeeper(double value) {
  const int function = GetSettingArchive().GetMeterFunction();
  if (value >= kMeterOverRange || value <= -kMeterOverRange) {
    if (function == kContinuity || function == kDiode) g_bDiodeBeeped = 0;
    SetBuzzer(false);
  } else if (function == kContinuity) {
    SetBuzzer(value < 10);
  } else if (function != kDiode) {
    SetBuzzer(false);
  } else if (value >= 0 && value <= 0.05) {
    SetBuzzer(true);  // a short circuit
  } else if (value >= 0.3 && value <= 0.8) {
    // A good junction beeps once, until the probes are opened again.
    if (!g_bDiodeBeeped) {
      BeepFor(50);
      g_bDiodeBeeped = 1;
    }
  } else {
    SetBuzzer(false);
  }
}

std::string CMeterViewCore::SubUnitConvert(double value) const {
  const CSettingArchive& settings = GetSettingArchive();
  const int function = settings.GetMeterFunction();
  const CMeterData& data = settings.m_MeterData;
  const NumberStyle* style = &kSensorStyle;
  if (function >= 1171 && function <= 1173) {
    style = &StyleOfRange(kVoltStyles, data.m_nVoltRange, &kVoltAutoStyle);
  } else if (function == 1176) {
    style = &StyleOfRange(kOhmStyles, data.m_nOhmRange, &kOhmAutoStyle);
  } else if (function == 1177 && data.m_nCapRange == 1194) {
    if (value > 0.01) return {};
    style = value <= 1e-6 ? &kFaradStyles[0].style : value < 1e-3 ? &kMicrofaradAutoStyle : &kFaradStyles[4].style;
  } else if (function == 1177) {
    style = &StyleOfRange(kFaradStyles, data.m_nCapRange, nullptr);
  } else {
    const auto* found = std::find_if(std::begin(kFunctionStyles), std::end(kFunctionStyles),
                                     [&](const FunctionStyle& s) { return s.function == function; });
    if (found != std::end(kFunctionStyles)) style = &found->style;
  }
  const int power = style->scaling == NumberStyle::Fixed ? style->power
                                                         : ScaledPower(value, style->scaling == NumberStyle::Scaled);
  const double shown = InPower(value, power);
  // Scaled resistance: below kilohms one decimal and three integer digits.
  const bool plainOhms = style == &kOhmAutoStyle && power <= 0;
  const std::string number = plainOhms ? FormatNumber(shown, Fixed(1), 3, true)
                                       : FormatNumber(shown, style->decimals, style->integerDigits, style->magnitude);
  return number + " " + kPrefixes[power + 3] + m_strUnit;
}

bool CMeterViewCore::IsBipolarFunction() const { return IsOneOf(GetSettingArchive().GetMeterFunction(), {1171, 1185, 1186}); }
