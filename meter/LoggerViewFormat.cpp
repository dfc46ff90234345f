// The logger's labels in the current language, the English names of its CSV pages, the
// names and units of the meter functions and scope quantities, the value and time texts
// and the parser of the scope readouts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "meter/LoggerView.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// A measurement name: its language string id and its English name, by index q + 2.
struct MeasureName {
  // 0 marks a gap in the numbering; ReloadLabels skips such an entry.
  int stringId;
  const char* english;
};
// The position is the key: the first entry is q = -2 and the last q = 32. Delay and Phase occur
// twice, as q = 1 and 7 and as q = 31 and 32, and QuantityLabel writes different source pairs for
// the two sets.
constexpr MeasureName kMeasureNames[35] = {
    {2087, "-OverShoot"}, {1378, "CPeriod"},  {0, ""},          {1031, "Delay"},    {2088, "+Duty"},
    {2089, "-Duty"},      {2085, "Fall Time"}, {2080, "Freq"},   {2081, "Period"},   {1408, "Phase"},
    {1036, "Rise Time"},  {2091, "T-Max"},    {2092, "T-Min"},   {2083, "-Width"},   {2082, "+Width"},
    {2079, "Amp"},        {2075, "Average"},  {2078, "Base"},    {2093, "Crest"},    {1045, "CMean"},
    {2070, "Max"},        {2071, "Min"},      {1048, "+Overshoot"}, {2072, "Vpp"},   {2086, "Preshoot"},
    {2094, "Std"},        {2077, "Top"},      {2073, "RMS(AC)"}, {2074, "RMS(DC)"},  {2096, "Act.Pwr"},
    {2097, "App.Pwr"},    {2098, "Rec.Pwr"},  {2099, "Pwr.f."},  {1031, "Delay"},    {1408, "Phase"},
};

// A meter function: its English name, CSV unit, value unit and lowest scaling step
// (-4 pico, -1 milli, 0 never scaled).
struct MeterFunction {
  // Serves both as the function setting to match and as the language string id of its label.
  int id;
  const char* name;
  const char* csvUnit;
  const char* valueUnit;
  int lowestStep;
};
// The position of an entry is also its index in m_astFunction, so the table and that array must
// keep the same length. The CSV and value units differ only for the two temperature functions.
constexpr MeterFunction kMeterFunctions[16] = {
    {1171, "VDC", "V", "V", -1},          {1172, "VAC", "V", "V", -1},
    {1173, "VAC+VDC", "V", "V", -1},      {1176, "Resistance", "Ohm", "Ohm", -1},
    {1177, "Capacitance", "F", "F", -4},  {1178, "Diode Test", "V", "V", -1},
    {1179, "Continuity", "Ohm", "Ohm", -1}, {1180, "Degree C", "Deg.C", "'C", 0},
    {1181, "Degree F", "Deg.F", "'F", 0}, {1184, "AAC", "A", "A", -1},
    {1185, "ADC", "A", "A", -1},          {1186, "AAC+ADC", "A", "A", -1},
    {1187, "Percent RH", "%", "%", 0},    {1188, "Psi", "psi", "psi", -1},
    {1189, "Kpa", "Kpa", "Kpa", -1},      {2234, "Frequency", "Hz", "Hz", -1},
};
// Used for a setting that is not in the table; its id of 0 is how GetMeterFunctionLabel recognises
// it.
constexpr MeterFunction kDefaultFunction = {0, "Default", " ", "A", -1};

const MeterFunction& CurrentFunction() {
  const int id = GetSettingArchive().GetMeterFunction();
  const auto it = std::find_if(std::begin(kMeterFunctions), std::end(kMeterFunctions),
                               [id](const MeterFunction& f) { return f.id == id; });
  // Both branches are lvalues of the same type, so the reference points at the table entry itself
  // and not at a temporary copy. GetMeterFunctionLabel relies on this to compute an index from the
  // address.
  return it == std::end(kMeterFunctions) ? kDefaultFunction : *it;
}

// The labels loaded by id, in the order of the label members.
constexpr int kLabelIds[] = {1404, 1406, 1526, 1524, 1525, 2163, 2070, 2071, 2075, 2131, 2132, 1379, 1381};

// Indexed by step + 4: step -4 gives p, step 0 no prefix and step 3 G.
constexpr const char* kPrefixFormats[8] = {"%.3f p%s", "%.3f n%s", "%.3f u%s", "%.3f m%s",
                                           "%.3f %s",  "%.3f k%s", "%.3f M%s", "%.3f G%s"};
constexpr int kHighestStep = 3;

// The magnitude scaled by powers of 1000 between the lowest step and giga (a lowest
// step of 0 leaves it unscaled), with its prefix and unit; a negative value gets its
// sign, a decimal comma replaces the points.
std::string FormatScaled(float value, int lowestStep, const std::string& unit, int decimalComma) {
  const bool negative = value < 0;
  const int highestStep = lowestStep == 0 ? 0 : kHighestStep;
  float magnitude = std::fabs(value);
  int step = 0;
  // With a lowest step of -4, 0.0047 becomes 4.7 at step -1 and prints as "4.700 m" plus unit;
  // 1500000 becomes 1.5 at step 2, "1.500 M". The step limits end the loop for zero, which would
  // stay below 1 forever, and for values beyond giga.
  while ((magnitude < 1 && step > lowestStep) || (magnitude >= 1000 && step < highestStep)) {
    if (magnitude < 1) {
      magnitude = magnitude * 1000;
      --step;
    } else {
      magnitude = static_cast<float>(magnitude * 0.001);
      ++step;
    }
  }
  // Zero runs down to step -4 and would read as pico, so it is printed without a prefix. Where the
  // lowest step is -1, zero keeps the m: "0.000 mV".
  const bool bare = step == -4 && magnitude < 1e-15f;
  std::string text = platform::Format(bare ? "%.3f %s" : kPrefixFormats[step + 4], magnitude, unit.c_str());
  if (negative) text = "-" + text;
  // Replaces every point in the text, the unit included, so units passed in should contain none.
  if (decimalComma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

bool IsOneOf(int value, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The meter's secondary-readout setting: the thermocouple type (1345 K, 1346 J) in the
// temperature functions, else the secondary readout (1342 frequency, 1341 off).
int SecondarySetting() {
  const CSettingArchive& s = GetSettingArchive();
  const int function = s.GetMeterFunction();
  const bool temperature = function == 1180 || function == 1181;
  return static_cast<int>(temperature ? s.m_MeterData.m_nThermocouple : s.m_MeterData.m_nSecondary);
}

// Days wrap at 100, far above the eight days a recording can hold. 93784 seconds split into 1, 2,
// 3 and 4, which the usual format writes as "1:02:03:04 s".
std::string DaysHoursMinutesSeconds(unsigned t, const char* format) {
  return platform::Format(format, (t / 86400) % 100, (t / 3600) % 24, (t / 60) % 60, t % 60);
}

}  // namespace

// ===== Labels

void CLoggerView::ReloadLabels() {
  CMenuManager& menu = GetMenuManager();
  std::string* labels[] = {&m_strLimitMessage, &m_strUsbDetecting, &m_strUsbStorageReady, &m_strUsbRemoved,
                           &m_strPrinterReady, &m_strNone,         &m_strMax,             &m_strMin,
                           &m_strAvg,          &m_strRunning,      &m_strStopped,         &m_strStarted,
                           &m_strTotalTime};
  // Checks only that the counts agree; the order of the two lists has to be kept in step by hand.
  static_assert(std::size(labels) == std::size(kLabelIds));
  for (size_t n = 0; n < std::size(labels); ++n) menu.LoadStringFormat(*labels[n], kLabelIds[n]);
  for (size_t n = 0; n < std::size(kMeterFunctions); ++n) menu.LoadStringFormat(m_astFunction[n], kMeterFunctions[n].id);
  for (size_t n = 0; n < std::size(kMeasureNames); ++n) {
    // The skipped entry and the array elements past the table stay empty, so a quantity without a
    // name gets a label with the source alone.
    if (kMeasureNames[n].stringId == 0) continue;
    menu.LoadStringFormat(m_astMeasureName[n], kMeasureNames[n].stringId);
    m_astMeasureNameEn[n] = kMeasureNames[n].english;
  }
  for (int month = 0; month < 12; ++month) menu.LoadStringFormat(m_astMonth[month], 5001 + month);
}

std::string CLoggerView::GetMeterModeName() const { return CurrentFunction().name; }

std::string CLoggerView::GetMeterUnit() const { return CurrentFunction().csvUnit; }

std::string CLoggerView::GetMeterFunctionLabel() const {
  const MeterFunction& f = CurrentFunction();
  // Must come before the subtraction below, as the default entry lies outside the table and has no
  // valid index in it.
  if (f.id == 0) return "Default";
  return m_astFunction[&f - kMeterFunctions];
}

std::string CLoggerView::GetMeterSubModeTag() const {
  // The temperature functions answer with a thermocouple type, the others with the frequency
  // readout; any other setting, 1341 included, shows as off.
  switch (SecondarySetting()) {
    case 1342: return "< Hz >";
    case 1345: return "< K >";
    case 1346: return "< J >";
    default: return "< Off >";
  }
}

std::string CLoggerView::QuantityLabel(int quantity, bool english, bool csv) const {
  const CSettingArchive& s = GetSettingArchive();
  // The settings hold measurement and source in pairs: items 0 and 1 for quantity A, items 2 and 3
  // for B.
  const int q = s.m_nScopeLoggerItems[quantity == 0 ? 0 : 2];
  const int source = s.m_nScopeLoggerItems[quantity == 0 ? 1 : 3];
  const std::string* names = english ? m_astMeasureNameEn : m_astMeasureName;
  // The bounds keep the index within the 50 names; a setting outside them gives an empty name
  // instead of a read past the array.
  const std::string name = (q >= -2 && q + 2 < 50) ? names[q + 2] : std::string();
  const char* sourceText = source == 0 ? "1" : source == 1 ? "2" : source == 2 ? "M" : "";
  const char* space = csv ? "" : " ";
  // The four power quantities carry no source in their label.
  if (IsOneOf(q, {27, 28, 29, 30})) return name;
  // Delay and Phase name two channels. With source 0 the screen label reads "Delay (1->2)" and the
  // CSV label "Delay(1->2)"; this is the one form where csv changes the spacing.
  if (q == 1 || q == 7) {
    const char* other = source == 0 ? "2" : "1";
    return platform::Format("%s%s(%s->%s)", name.c_str(), space, sourceText, other);
  }
  // The second Delay and Phase pair a channel with the math trace: source 0 gives "(1->M)", source
  // 2 gives "(M->2)".
  if (q == 31 || q == 32) return platform::Format("%s(%s->%s)", name.c_str(), sourceText, (source == 0 || source == 1) ? "M" : "2");
  return platform::Format("%s(%s)", name.c_str(), sourceText);
}

std::string CLoggerView::GetQuantityLabelA() const { return QuantityLabel(0, false, false); }
std::string CLoggerView::GetQuantityLabelB() const { return QuantityLabel(1, false, false); }
std::string CLoggerView::GetCsvLabelA() const { return QuantityLabel(0, true, true); }
std::string CLoggerView::GetCsvLabelB() const { return QuantityLabel(1, true, true); }

// ===== Value texts

std::string CLoggerView::FormatScopeValue(float value, int decimalComma, int quantity) const {
  // Exact comparison works because the parser returns these same constants. The test has to
  // precede the scaling, which would otherwise print the codes as huge giga values.
  if (value == LoggerStatusCode::kUndefined) return "Undefined";
  if (value == LoggerStatusCode::kNoSignal) return "No signal";
  if (value == LoggerStatusCode::kNoEdges) return "No edges";
  const CSettingArchive& s = GetSettingArchive();
  const int q = s.m_nScopeLoggerItems[quantity == 0 ? 0 : 2];
  const int source = s.m_nScopeLoggerItems[quantity == 0 ? 1 : 3];
  int lowest = -4;
  // By the name table these are duty, phase, overshoot, preshoot and the powers. A lowest step of
  // 0 also rules out larger prefixes, so 1500 stays "1500.000".
  if (IsOneOf(q, {2, 3, 7, 20, 22, 27, 28, 29, 30, 32, -2})) {
    lowest = 0;
  } else if (q == 5 || (source == 2 && s.m_nMathMode == 2 &&
                        IsOneOf(q, {9, 10, 13, 14, 15, 17, 18, 19, 21, 23, 24, 25, 26}))) {
    lowest = -1;
  }
  return FormatScaled(value, lowest, GetScopeQuantityUnit(quantity), decimalComma);
}

std::string CLoggerView::FormatScopeValueA(float value, int decimalComma) const {
  return FormatScopeValue(value, decimalComma, 0);
}

std::string CLoggerView::FormatScopeValueB(float value, int decimalComma) const {
  return FormatScopeValue(value, decimalComma, 1);
}

std::string CLoggerView::FormatMeterValue(float value, int spelledOhm, int decimalComma) const {
  // Records hold thousandths of the displayed unit: a stored 0.23 in a voltage function becomes
  // 230 and prints "230.000 V". The overload limit applies after this step, so it corresponds to a
  // stored magnitude of 9.9e7.
  const float reading = value * 1000;
  if (static_cast<double>(reading) >= 9.9e10 || static_cast<double>(reading) <= -9.9e10) return "OVERLOAD";
  const MeterFunction& f = CurrentFunction();
  std::string unit = f.valueUnit;
  // The two bytes are the Greek capital omega in UTF-8.
  if (unit == "Ohm" && !spelledOhm) unit = "\xCE\xA9";
  return FormatScaled(reading, f.lowestStep, unit, decimalComma);
}

std::string CLoggerView::FormatScaledValue(float value, int decimalComma) const {
  const int secondary = SecondarySetting();
  const char* unit = secondary == 1342 ? "Hz" : secondary == 1345 ? "K" : "J";
  // The magnitude only picks the range; the signed value is what gets printed. These records are
  // in thousandths too: with Hz, 1500 gives "1.500 MHz", 1.2 gives "1.200 kHz", 0.05 gives "50.000
  // Hz" and 0.0005 gives "500.000 mHz".
  const float m = std::fabs(value);
  std::string text;
  if (m >= 1000) {
    text = platform::Format("%.3f M%s", value * 0.001, unit);
  } else if (m >= 1) {
    text = platform::Format("%.3f k%s", value, unit);
  } else if (m >= 0.001) {
    text = platform::Format("%.3f %s", value * 1000.0, unit);
  } else {
    text = platform::Format("%.3f m%s", value * 1000000.0, unit);
  }
  if (decimalComma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string CLoggerView::FormatLastMeterValue(int spelledOhm, int decimalComma) const {
  if (m_nRecordCount < 1) return "----";
  // The clamp keeps the index on the last array element even if the count should exceed the array
  // size.
  return FormatMeterValue(m_pfMeter[std::min(m_nRecordCount, LOGGER_MAX_RECORDS) - 1], spelledOhm, decimalComma);
}

std::string CLoggerView::FormatLastScaledValue(int decimalComma) const {
  if (m_nRecordCount < 1) return "----";
  return FormatScaledValue(m_pfMeter2[std::min(m_nRecordCount, LOGGER_MAX_RECORDS) - 1], decimalComma);
}

// ===== Time texts

std::string CLoggerView::FormatTotalTime(int withLabel) const {
  // Record 0 is taken at time zero, so n records span n - 1 seconds: 61 records give "0:00:01:00
  // s". The test keeps an empty recording from wrapping below zero.
  const unsigned t = m_nRecordCount > 0 ? static_cast<unsigned>(m_nRecordCount - 1) : 0u;
  const std::string time = DaysHoursMinutesSeconds(t, "%.1d:%.2d:%.2d:%.2d s");
  // Without the label flag the caption is fixed English; with it, the caption follows the selected
  // language.
  if (!withLabel) return " Total Time : " + time;
  return " " + m_strTotalTime + " : " + time;
}

std::string CLoggerView::FormatElapsed(unsigned seconds) {
  return DaysHoursMinutesSeconds(seconds, "%.1d:%.2d:%.2d:%.2d s");
}

std::string CLoggerView::FormatElapsedShort(int right) const {
  const unsigned t = static_cast<unsigned>(right ? m_nRightTickTime : m_nLeftTickTime);
  const unsigned hours = (t / 3600) % 24;
  const unsigned minutes = (t / 60) % 60;
  // The largest non-zero field decides the form, so days are tested first: exactly 86400 seconds
  // has zero hours and minutes and would otherwise print as "00 s". Below a day, 3725 gives
  // "01:02:05 s", 75 gives "01:15 s" and 9 gives "09 s".
  if ((t / 86400) % 100 != 0) return DaysHoursMinutesSeconds(t, "%.1d:%.2d:%.2d:%.2d s");
  if (hours != 0) return platform::Format("%.2d:%.2d:%.2d s", hours, minutes, t % 60);
  if (minutes != 0) return platform::Format("%.2d:%.2d s", minutes, t % 60);
  return platform::Format("%.2d s", t % 60);
}

// ===== Readout parser

int CLoggerView::StatusWordOf(std::string_view text) {
  if (text == "No edges") return 1;
  if (text == "No signal") return 2;
  if (text == "Undefined") return 3;
  // Has to come before the comparisons below, where an empty text would match any word that is
  // itself empty.
  if (text.empty()) return 0;
  // The readouts show the words of the selected language.
  CMeasurement& engine = GetMeasurement();
  // Held until the return, so the three words cannot change between comparisons for code that
  // takes the same lock.
  std::lock_guard lock(engine.m_csWords);
  if (text == engine.m_strNoEdges) return 1;
  if (text == engine.m_strNoSignal) return 2;
  if (text == engine.m_strUndefined) return 3;
  return 0;
}

float CLoggerView::ParseReadoutText(std::string_view text) {
  // Indexed by the result of StatusWordOf, so both must keep the same order; entry 0 is never
  // used, as 0 means an ordinary number.
  constexpr float kCodes[4] = {0, LoggerStatusCode::kNoEdges, LoggerStatusCode::kNoSignal,
                               LoggerStatusCode::kUndefined};
  if (const int word = StatusWordOf(text)) return kCodes[word];
  std::string plain;
  std::copy_if(text.begin(), text.end(), std::back_inserter(plain), [](char c) { return c != '>' && c != '<'; });
  // Finds the first character that cannot belong to the number, normally the prefix or unit.
  // ">12.5 mV" is stripped to "12.5 mV", stops at index 5 and yields 12.5, which the m turns into
  // 0.0125. Text without digits, such as "----", parses as 0.
  const size_t length = plain.find_first_not_of("-.0123456789 ");
  const std::string number = plain.substr(0, length);
  float value = static_cast<float>(std::strtod(number.c_str(), nullptr));
  // A text of number characters alone has no prefix, and npos must not be used as an index below.
  if (length == std::string::npos) return value;
  switch (plain[length]) {
    case 'p': return static_cast<float>(value * 1e-12);
    case 'n': return static_cast<float>(value * 1e-9);
    case 'u': return static_cast<float>(value * 1e-6);
    case 'm': return static_cast<float>(value * 1e-3);
    case 'k': return static_cast<float>(value * 1e3);
    case 'M': return static_cast<float>(value * 1e6);
    case 'G': return static_cast<float>(value * 1e9);
    default: return value;
  }
}

bool CLoggerView::ReadReadoutText(int slot, std::string& text) const {
  CScopeView& view = GetScopeView();
  // The lock covers the pointer, the test and the copy of the text; parsing then works on the copy
  // after the lock is released.
  std::lock_guard lock(view.m_csReadouts);
  const CMeasureReadout* readout = view.m_pReadout[slot];
  if (readout == nullptr || readout->m_nResultIndex == 0) return false;
  text = readout->m_strResult;
  return true;
}

float CLoggerView::ParseReadout(int slot, std::string& kept) {
  std::string text;
  // A missing readout counts as 0 and leaves the kept text of the previous one in place.
  if (!ReadReadoutText(slot, text)) return 0;
  kept = text;
  return ParseReadoutText(kept);
}

float CLoggerView::ParseReadoutA() { return ParseReadout(0, m_strReadoutA); }

float CLoggerView::ParseReadoutB() { return ParseReadout(1, m_strReadoutB); }
