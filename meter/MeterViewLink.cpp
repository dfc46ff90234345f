// The meter view's command link to the multimeter module: configuration commands,
// the CONF? / STAT? / FETCH? poll cycle, the reply handling and the calibration mode.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "meter/MeterViewCore.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

// The module's configuration command of each meter function; the range suffix of the
// voltage, resistance or capacitance setting follows where the entry says.
enum class Suffix { None, Volt, Ohm, Cap };

// One row per meter function. The suffix text is joined directly to the command, with no blank
// added between them.
struct FunctionCommand {
  int function;
  const char* command;
  Suffix suffix;
  int configuredClass;  // 0 leaves m_nConfiguredFunction unchanged
  // False for V AC, V DC+AC and frequency: the cycle configures V AC and frequency over and over,
  // and a restart would wipe maximum, minimum and average each time.
  bool restartsStatistics;
};

constexpr FunctionCommand kFunctionCommands[] = {
    {1171, "CONF:VOLT:DC", Suffix::Volt, 2, true},  {1172, "CONF:VOLT:AC", Suffix::Volt, 1, false},
    {1173, "CONF:VOLT:DCAC", Suffix::Volt, 3, false}, {1176, "CONF:RES", Suffix::Ohm, 0, true},
    {1177, "CONF:CAP", Suffix::Cap, 0, true},       {1178, "CONF:DIOD", Suffix::None, 0, true},
    {1179, "CONF:CONT 1000", Suffix::None, 0, true}, {1180, "CONF:VOLT:DC", Suffix::None, 0, true},
    {1181, "CONF:VOLT:DC", Suffix::None, 0, true},  {1184, "CONF:VOLT:DC 1", Suffix::None, 0, true},
    {1185, "CONF:VOLT:DC 1", Suffix::None, 0, true}, {1186, "CONF:VOLT:DC 1", Suffix::None, 0, true},
    {1187, "CONF:VOLT:DC 0.1", Suffix::None, 0, true}, {1188, "CONF:VOLT:DC 0.1", Suffix::None, 0, true},
    {1189, "CONF:VOLT:DC 10", Suffix::None, 0, true}, {2234, "CONF:FREQ", Suffix::None, 4, false},
};

// Menus whose soft key F4 a configuration leaves alone: meter/logger image, meter
// logging, logger, display settings, audio, utility, system, service.
constexpr int kMenusKeepingF4[] = {56, 34, 32, 25, 49, 23, 24, 26};

// Soft key F4 of the meter menu: 1 voltage range, 2 resistance range, 3 capacitance range.
constexpr std::pair<int, int> kRangeKeys[] = {{1171, 1}, {1173, 1}, {2234, 1}, {1176, 2}, {1177, 3}};

// Index 0 is sent when calibration mode starts, index 1 when it ends; the code from the settings
// follows the comma directly.
constexpr const char* kSecurityCommands[] = {"CAL:SEC:STAT OFF,", "CAL:SEC:STAT ON,"};

// One row of a scale table: the first row whose least range the reply's range reaches.
struct ScaleRow {
  // `least` and `fullScale` are in the base unit, `label` is in the prefixed one: 0.001 F goes
  // with prefix u and label 1000.
  double least;
  const char* prefix;
  double fullScale;
  double label;
};

// Rows run from large to small, as the first match wins. The limits are half the full scale, so a
// range reported slightly low still finds its row: 0.0001 passes 0.00005 and gives 100 u.
constexpr ScaleRow kCapacitanceScale[] = {
    {0.005, "m", 0.01, 10}, {0.0005, "u", 0.001, 1000}, {0.00005, "u", 0.0001, 100},
    {0.000005, "u", 0.00001, 10}, {-HUGE_VAL, "n", 0.000001, 1000},
};
// Here the limits equal the full scale: 1E5 gives prefix k and label 100.
constexpr ScaleRow kResistanceScale[] = {
    {1E8, "M", 1E8, 100}, {1E7, "M", 1E7, 10},   {1E6, "k", 1E6, 1000},     {1E5, "k", 1E5, 100}, {1E4, "k", 1E4, 10},
    {1000, "", 1000, 1000}, {100, "", 100, 100}, {10, "", 10, 10}, {-HUGE_VAL, "", 1, 1},
};

// The last row takes every other range, also a number that is none (NaN).
const ScaleRow& RowFor(std::span<const ScaleRow> table, double range) {
  // The search leaves out the last row, and a failed search returns exactly that position, so the
  // result always refers to a row. The table must not be empty.
  return *std::find_if(table.begin(), table.end() - 1, [&](const ScaleRow& row) { return range >= row.least; });
}

// The prefix of a number as a decimal conversion reads it: blanks, a sign, then the
// longest number; 0 when there is none.
template <class T>
T ReadDecimal(std::string_view text, size_t* used = nullptr) {
  // Text of blanks only would give npos; the minimum turns it into the end of the text.
  const size_t start = std::min(text.find_first_not_of(" \t"), text.size());
  size_t at = start;
  bool negative = false;
  // The sign is read by hand because std::from_chars does not accept a leading plus, which the
  // module's numbers carry.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // On failure, also for a number out of range, `used` stays untouched, so callers have to
  // initialise it.
  if (ec != std::errc()) return T{};
  // Counts from the start of the text, with blanks and sign included.
  if (used) *used = static_cast<size_t>(ptr - text.data());
  return negative ? -value : value;
}

bool HasText(std::string_view text, size_t at, std::string_view word) {
  // The length test comes first because substr throws when the position lies beyond the end.
  return text.size() >= at && text.substr(at).starts_with(word);
}

}  // namespace

// Returns the command as it may be shown, with digits after the security keyword replaced:
// "CAL:SEC:STAT ON,12" becomes "CAL:SEC:STAT ON,**". The search uses a lower-case copy, so the
// case of the command does not matter, and its positions are applied to the text itself.
std::string MaskDmmCommand(std::string_view text) {
  std::string shown(text);
  const std::string lower = platform::ToLowerAscii(shown);
  constexpr std::string_view kKeyword = "cal:sec:stat";
  for (size_t at = lower.find(kKeyword); at != std::string::npos; at = lower.find(kKeyword, at + 1)) {
    // Masking ends with the line, so digits of a following command stay readable.
    const size_t lineEnd = std::min(shown.find_first_of("\r\n", at), shown.size());
    for (size_t i = at + kKeyword.size(); i < lineEnd; ++i)
      if (shown[i] >= '0' && shown[i] <= '9') shown[i] = '*';
  }
  return shown;
}

CMeterViewCore::CMeterViewCore() = default;
CMeterViewCore::~CMeterViewCore() = default;

// Configure changes soft keys and the poll state, so each caller, PollStep included, goes through
// the GUI thread.
void CMeterViewCore::ConfigureMeterFunction(int function) {
  RunOnGuiThread([this, function] { Configure(function); });
}

// Sends the function's configuration, adapts soft key F4 and starts the poll cycle again at CONF?.
// A function without a table row sends no configuration, but keys and cycle are still renewed.
void CMeterViewCore::Configure(int function) {
  const auto* entry = std::find_if(std::begin(kFunctionCommands), std::end(kFunctionCommands),
                                   [&](const FunctionCommand& c) { return c.function == function; });
  if (entry != std::end(kFunctionCommands)) {
    const CMeterData& data = GetSettingArchive().m_MeterData;
    // Must follow the order of the Suffix enum, which serves as the index.
    const char* suffixes[] = {"", data.GetStrVoltRange(), data.GetStrOhmRange(), data.GetStrCapRange()};
    SendMeterCommand(std::string(entry->command) + suffixes[static_cast<int>(entry->suffix)] + "\r\n");
    if (entry->configuredClass != 0) m_nConfiguredFunction = entry->configuredClass;
    if (entry->restartsStatistics) ResetMeterStatistics();
  }
  SetMeterKeys(function);
  // No query goes out during calibration, since the next reply would then be taken for a
  // calibration result.
  if (m_bCalibration == 0) {
    m_nPollState = 1;
    SendMeterCommand("CONF?\r\n");
  }
  RedrawSoftKeyBar();
}

void CMeterViewCore::SetMeterKeys(int function) {
  const CSettingArchive& settings = GetSettingArchive();
  const int menu = settings.m_nMenuCurrent;
  if (std::find(std::begin(kMenusKeepingF4), std::end(kMenusKeepingF4), menu) != std::end(kMenusKeepingF4)) return;
  platform::DebugPrintf(">>>>>> Set different keys: Menu %d %d\r\n", menu, function);
  // V AC and frequency are left out because the cycle swaps between them; resetting the key at
  // each swap would make it change back and forth.
  if (IsCurrentView() && function != 2234 && function != 1172) {
    platform::DebugPrintf(">>>>>> Set different keys: pActiveView 2\r\n");
    SetMeterKeyF4(0);
  }
  if (settings.m_nLoggerKind != 1) {
    // With 1374 selected, V AC is only one stage of the alternation, so the key stays as it is.
    if (function == 1172 && settings.m_nMeterLoggerFunction != 1374) SetMeterKeyF4(1);
    for (const auto& [id, key] : kRangeKeys)
      if (id == function) SetMeterKeyF4(key);
  }
  platform::DebugPrintf(">>>>>> Set different keys:Done\r\n");
}

// Marks the reply as pending. PollStep then sends nothing new in its normal cycle until
// HandleMeterReply clears the mark or the wait times out.
void CMeterViewCore::SendQuery(const char* query) {
  SendMeterCommand(query);
  m_bReplyPending = 1;
  m_nReplyWaitTicks = 0;
}

// Does one step of the cycle: state 0 configures the function, and states 1, 2 and 3 ask CONF?,
// STAT? and FETCH?. The step itself does not advance the state; HandleMeterReply does so when the
// reply arrives.
void CMeterViewCore::PollStep() {
  const int state = m_nPollState;
  if (state == 0) {
    ConfigureMeterFunction(GetSettingArchive().GetMeterFunction());
    platform::DebugPrintf("DMM_KEYINPUT\r\n\r\n");
    return;
  }
  // Polling rests during calibration. The range test also protects the index into kQueries below.
  if (m_bCalibration != 0 || state < 0 || state > 3) return;
  if (state == 1 && (m_nReplyFunction == 1 || m_nReplyFunction == 4)) {
    // The frequency function alternates with V AC: three frequency configurations,
    // then one V AC, each followed by its CONF?.
    if (m_bPhaseStep) {
      // A set flag costs one step: it is cleared and nothing is sent.
      m_bPhaseStep = 0;
      return;
    }
    // Counts 1, 2 and 3 for the frequency configurations and 4 for V AC, which sets it back to 0.
    // HoldApplies reads the same counter to decide when the bar keeps its old figures.
    ++m_nSecondaryPhase;
    if (m_nSecondaryPhase <= 5 && GetSettingArchive().m_nMeterLoggerFunction == 1374) {
      if (m_nSecondaryPhase == 4) {
        platform::DebugPrintf("DMM_CONF VAC\r\n\r\n");
        ConfigureMeterFunction(1172);
        m_nSecondaryPhase = 0;
      } else {
        platform::DebugPrintf("DMM_CONF Freq\r\n\r\n");
        ConfigureMeterFunction(2234);
      }
    } else {
      // Without the alternation the configuration is just asked for again. This branch returns
      // before the timeout test below, so it does not wait for a pending reply.
      SendMeterCommand("CONF?\r\n");
    }
    return;
  }
  // A reply that never comes would stop the cycle here: after a few ticks the query
  // is sent again.
  if (m_bReplyPending && ++m_nReplyWaitTicks >= kMeterReplyTimeoutTicks) {
    LOG_INFO("CMeterView::OnTimer", "reply timed out");
    // The state is unchanged, so the same query goes out again a few lines below, in this very
    // step.
    m_bReplyPending = 0;
  }
  static constexpr const char* kQueries[] = {"CONF?\r\n", "STAT?\r\n", "FETCH?\r\n"};
  if (!m_bReplyPending) SendQuery(kQueries[state - 1]);
}

platform::LRESULT CMeterViewCore::OnSerialReceive(platform::WPARAM, platform::LPARAM lParam) {
  // One byte more than is ever read and all zero, so the text is terminated even when the buffer
  // is full.
  BYTE buffer[kMeterReceiveBuffer + 1] = {};
  // Never more than the buffer holds, whatever the notice announces.
  const auto wanted = static_cast<DWORD>(std::clamp<platform::LPARAM>(lParam, 0, kMeterReceiveBuffer));
  const DWORD read = ReadFromModule(wanted, std::span(buffer, kMeterReceiveBuffer));
  // A short read drops the whole reply and leaves state and pending mark alone; the timeout in
  // PollStep then repeats the query.
  if (read == 0 || read != wanted) return 0;
  // Bytes left over after this reply would otherwise stand in front of the next one.
  PurgeModule();
  // The view ends at the first zero byte and points into the local buffer, so it is valid only
  // during this call. The cut below removes the line feed, but a carriage return before it stays
  // part of the text.
  std::string_view text(reinterpret_cast<const char*>(buffer));
  text = text.substr(0, text.find('\n'));
  const std::string line(text);
  platform::DebugPrintf("Dmm RECV : %s\r\n", line.c_str());
  HandleMeterReply(text);
  return 0;
}

// A reply does not say which query it answers; the poll state decides how it is read. In
// calibration mode it is instead taken as a pass or fail result and forwarded.
void CMeterViewCore::HandleMeterReply(std::string_view text) {
  if (text.starts_with("*E")) ShowMessage("Error\r\nPlease check a command");
  if (m_bCalibration != 0) {
    if (text.starts_with("+0"))
      ShowMessage("DMM Calibration\r\n\r\nPass");
    else if (text.starts_with("+1"))
      ShowMessage("DMM Calibration\r\n\r\nFail");
    else
      platform::LogException("MeterView.cpp", __LINE__, "CMeterView::OnSerialReceive");
    ForwardToRemote(text);
  } else {
    const double value = ParseMeterReading(text);
    const int state = m_nPollState;
    if (state == 1) {
      ParseMeterFunctionReply(text);
      // A reply that would not fit the field with its terminator is not stored, and the previous
      // text remains.
      if (text.size() < sizeof m_DmmReply.szConf) StoreReply(m_DmmReply.szConf, text);
    } else if (state == 2) {
      // Accepts a status only if it begins with 0 and its tenth character is 0 or 1; that
      // character is the automatic-range flag. Anything else is skipped, but the cycle still moves
      // on.
      if (text.size() > 9 && text[0] == '0' && (text[9] == '0' || text[9] == '1')) {
        m_bAutoRange = text[9] == '1';
        if (text.size() < sizeof m_DmmReply.szStat) StoreReply(m_DmmReply.szStat, text);
      } else {
        platform::DebugPrintf("++++++++++++++++skip+++++++++++++++++\r\n");
      }
    } else if (state == 3) {
      EvaluateReading(text, value);
    }
    UpdateFrequencyScale();
    // Runs 1, 2, 3 and back to 1, as 3 % 3 + 1 is 1. State 0 stays until PollStep has configured
    // the function.
    if (state != 0) m_nPollState = state % 3 + 1;
  }
  // Cleared in both modes, so that neither the next query nor the held bar display waits for a
  // reply that has already come.
  m_bAwaitingReply = 0;
  m_bReplyPending = 0;
  m_nReplyWaitTicks = 0;
}

// Expects nine characters of mantissa, one for the E, and three of exponent. "+1.234500E+01"
// splits into "+1.234500" and "+01", is joined to "+1.234500e1" and gives 12.345.
double CMeterViewCore::ParseMeterReading(std::string_view text) {
  const std::string_view mantissaText = text.substr(0, 9);
  size_t end = 0;
  const double mantissa = ReadDecimal<double>(mantissaText, &end);
  const int exponent = text.size() > 10 ? ReadDecimal<int>(text.substr(10, 3)) : 0;
  // A plain decimal mantissa is read together with its exponent as one number, so that
  // the module's 9.9E+37 is exactly the over-range value.
  const std::string_view digits = mantissaText.substr(0, end);
  if (!digits.empty() && digits.find_first_not_of(" \t+-.0123456789") == std::string_view::npos) {
    const std::string whole = std::string(digits) + "e" + std::to_string(exponent);
    size_t used = 0;
    const double value = ReadDecimal<double>(whole, &used);
    if (used == whole.size()) return value;
  }
  // Reached when the mantissa is no plain decimal. Without any number the result is 0; a short
  // "1.5E3" carries its own exponent and gives 1500.
  return mantissa * std::pow(10.0, exponent);
}

void CMeterViewCore::ParseMeterFunctionReply(std::string_view text) {
  // Defaults come first, so a reply that matches no branch leaves a full scale of 1 and Percent
  // does not divide by an old or zero value.
  m_nReplyFunction = 0;
  m_strPrefix.clear();
  m_dFullScale = 1.0;
  m_dScaleLabel = 1.0;
  const int function = GetSettingArchive().GetMeterFunction();
  // A reply too short to hold a range counts as 0, which selects the last row of a table.
  const auto range = [&](size_t at) { return at < text.size() ? ParseMeterReading(text.substr(at)) : 0.0; };
  const auto scale = [&](std::span<const ScaleRow> table, double r) {
    const ScaleRow& row = RowFor(table, r);
    m_strPrefix = row.prefix;
    m_dFullScale = row.fullScale;
    m_dScaleLabel = row.label;
  };
  if (text.starts_with("VOLT")) {
    // Position of the range: after "VOLT " it is 5, after "VOLT:AC " 8 and after "VOLT:DCAC " 10.
    size_t at = 5;
    m_nReplyFunction = 2;
    if (HasText(text, 5, "DCAC")) {
      m_nReplyFunction = 3;
      at = 10;
    } else if (HasText(text, 5, "AC")) {
      m_nReplyFunction = 1;
      at = 8;
    }
    const double r = range(at);
    // Sensor functions are measured as voltages, so the reply only says VOLT and the unit comes
    // from the selected function.
    struct SensorUnit {
      int function;
      const char* unit;
      double fullScale, label;  // 0: the voltage table gives them
    };
    static constexpr SensorUnit kUnits[] = {
        {1184, "A", 0, 0},   {1185, "A", 0, 0},   {1186, "A", 0, 0},
        {1187, "%", 0, 0},   {1188, "psi", 0, 0}, {1189, "kPa", 0, 0},
        {1180, "\xC2\xB0" "C", 1050, 1000}, {1181, "\xC2\xB0" "F", 1890, 1832},
    };
    const auto* sensor = std::find_if(std::begin(kUnits), std::end(kUnits),
                                      [&](const SensorUnit& u) { return u.function == function; });
    m_strUnit = sensor != std::end(kUnits) ? sensor->unit : "V";
    // The temperatures bring their own scale and skip the voltage table. The full scale is the
    // label plus the shift that Percent adds: 1000 + 50 and 1832 + 58.
    if (sensor != std::end(kUnits) && sensor->fullScale != 0) {
      m_dFullScale = sensor->fullScale;
      m_dScaleLabel = sensor->label;
      return;
    }
    const bool amperes = function >= 1184 && function <= 1186;
    const bool humidityOrPsi = function == 1187 || function == 1188;
    // Built at each call because labels and prefixes depend on the function: a range of 10 reads
    // as 10 for volts, but as 10000 for function 1189.
    const ScaleRow voltage[] = {
        {1000, "", 1000, 1000},
        {100, "", 100, 100},
        {10, "", 10, function == 1189 ? 10000.0 : 10.0},
        {1, amperes ? "" : "m", 1, 1000},
        {-HUGE_VAL, humidityOrPsi ? "" : "m", 0.1, 100},
    };
    scale(voltage, r);
  } else if (text.starts_with("FREQ")) {
    m_nReplyFunction = 4;
    // The full scale stays at its default here; UpdateFrequencyScale runs after each reply outside
    // calibration.
    m_strUnit = "Hz";
  } else if (text.starts_with("CAP")) {
    m_strUnit = "F";
    scale(kCapacitanceScale, range(4));
  } else if (text.starts_with("RES")) {
    m_strUnit = "\xCE\xA9";
    scale(kResistanceScale, range(4));
  } else if (text.starts_with("CONT")) {
    m_strUnit = "\xCE\xA9";
    scale(kResistanceScale, range(5));
    // Continuity takes full scale and label from the resistance table, but shows its unit without
    // a prefix.
    m_strPrefix.clear();
  } else if (text.starts_with("DIOD")) {
    m_strUnit = "V";
  } else if (text.starts_with("TEMP") && HasText(text, 7, "FAR")) {
    m_strUnit = "\xC2\xB0" "F";
    m_dFullScale = 2500;
    m_dScaleLabel = 2000;
  } else if (text.starts_with("TEMP") && HasText(text, 7, "CEL")) {
    m_strUnit = "\xC2\xB0" "C";
    m_dFullScale = 1200;
    m_dScaleLabel = 1100;
  }
}

// The flag is set before the start command goes out, so its reply is already treated as a
// calibration result and no poll query gets in between. At the end the order is reversed.
void CMeterViewCore::SetMeterCalibrationMode(int on) {
  const std::string code = GetSettingArchive().GetMeterCalSecurityCode();
  if (on == 1) {
    m_bCalibration = 1;
    SendMeterCommand(kSecurityCommands[0] + code + "\r\n");
    ClosePopup();
  } else {
    SendMeterCommand(kSecurityCommands[1] + code + "\r\n");
    m_bCalibration = 0;
  }
}

// Sends only up to the first zero character; without one, the whole text goes out.
BOOL CMeterViewCore::SendMeterCommand(std::string_view text) { return WriteToModule(text.substr(0, text.find('\0'))); }

// Starts or stops the poll and clock timers together. The poll state is not touched, so the cycle
// resumes where it was paused.
void CMeterViewCore::StartMeterPolling(int on) {
  if (on != 0) {
    StartTimer(TIMER_METER_POLL, kMeterPollPeriod);
    StartTimer(TIMER_METER_CLOCK, kMeterClockPeriod);
  } else {
    StopTimer(TIMER_METER_CLOCK);
    StopTimer(TIMER_METER_POLL);
  }
}

// Returns a copy made under the lock, so the caller never sees a text that StoreReply has half
// written.
DmmReplyTexts CMeterViewCore::GetDmmReply() const {
  std::lock_guard lock(m_csTexts);
  return m_DmmReply;
}

// Cuts the text to the field and always terminates it. The field must have at least one character,
// as a size of 0 would wrap around in the subtraction.
void CMeterViewCore::StoreReply(std::span<char> field, std::string_view text) {
  std::lock_guard lock(m_csTexts);
  const size_t length = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), length);
  field[length] = '\0';
}
