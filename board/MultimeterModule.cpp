/*
 * Simulates the instrument's command line: incoming bytes are gathered into lines, Execute picks
 * the handler, and the answers are sent back together. Configure stores the function and range,
 * from which later queries compute a reading through Measure and RangeFor. Nothing is cached, so
 * changed inputs show in the next query. The private methods rely on OnBytesFromPort holding
 * m_moduleMutex, which also guards the public setters and getters.
 */
#include "board/MultimeterModule.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

#include "platform/Text.h"

namespace board {

namespace {

constexpr double kOverRange = 9.9E+37;
constexpr std::string_view kLineEnd = "\r\n";
// A command line longer than this without its CR LF is noise and is dropped.
constexpr size_t kMaxLine = 512;

// Each list must ascend, since RangeFor takes the first entry that holds the value and treats the
// last as the upper limit.
constexpr double kVoltRanges[] = {0.1, 1, 10, 100, 1000};
constexpr double kOhmRanges[] = {1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr double kFaradRanges[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
constexpr double kDiodeRanges[] = {3};
constexpr double kContinuityRanges[] = {1e3};
constexpr double kFrequencyRanges[] = {1e6};

using Function = MultimeterModule::Function;

struct FunctionEntry {
  std::string_view command;  // after "CONF:"
  Function function;
  // The name CONF? reports, which can differ from the command: VOLT:DC is reported as VOLT.
  std::string_view confReply;
  std::span<const double> ranges;
  // When false, any argument is answered as a bad range.
  bool takesRange;
};

constexpr FunctionEntry kFunctions[] = {
    {"VOLT:DC", Function::VoltDc, "VOLT", kVoltRanges, true},
    {"VOLT:AC", Function::VoltAc, "VOLT:AC", kVoltRanges, true},
    {"VOLT:DCAC", Function::VoltDcAc, "VOLT:DCAC", kVoltRanges, true},
    {"RES", Function::Resistance, "RES", kOhmRanges, true},
    {"CAP", Function::Capacitance, "CAP", kFaradRanges, true},
    {"DIOD", Function::Diode, "DIOD", kDiodeRanges, false},
    {"CONT", Function::Continuity, "CONT", kContinuityRanges, true},
    {"FREQ", Function::Frequency, "FREQ", kFrequencyRanges, false},
};

// The search result is dereferenced unchecked, so every Function value needs an entry in
// kFunctions.
const FunctionEntry& EntryOf(Function function) {
  return *std::find_if(std::begin(kFunctions), std::end(kFunctions),
                       [&](const FunctionEntry& e) { return e.function == function; });
}

// The whole text must be a number: an empty text or "5x" fails, as does a leading plus sign or
// blank. "inf" is accepted, which lets an input stand for an open circuit.
bool ParseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// A range text: a number with an optional multiplier letter. The capacitance function
// reads "M" as milli ("10M" is its 10 mF range). NaN when it is not a range of the list.
double ParseRange(std::string_view text, const FunctionEntry& entry) {
  double multiplier = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'n': multiplier = 1e-9; break;
      case 'u': multiplier = 1e-6; break;
      case 'm': multiplier = 1e-3; break;
      case 'k': multiplier = 1e3; break;
      case 'M': multiplier = entry.function == Function::Capacitance ? 1e-3 : 1e6; break;
      default: break;
    }
    // Only a recognised letter changes the multiplier, so plain digits stay whole. "1000n" becomes
    // 1000 x 1e-9, the 1e-6 farad range.
    if (multiplier != 1) text.remove_suffix(1);
  }
  double number = 0;
  if (!ParseNumber(text, number)) return std::numeric_limits<double>::quiet_NaN();
  const double range = number * multiplier;
  // The product may carry a rounding error, so it is compared with a relative tolerance, and the
  // list's own value is returned.
  for (double r : entry.ranges)
    if (std::fabs(range - r) <= r * 1e-9) return r;
  return std::numeric_limits<double>::quiet_NaN();
}

// Mean and RMS of the alternating part of a source: offset + amplitude x shape.
struct Levels {
  double mean = 0;
  double ac = 0;
};

Levels LevelsOf(const SignalSource& source) {
  struct Shape {
    std::string_view name;
    double mean, rms;
  };
  // The RMS factors are for unit amplitude: 1/sqrt(2) for a sine and 1/sqrt(3) for a triangle. The
  // "dc" shape puts its amplitude into the mean instead.
  static constexpr Shape kShapes[] = {
      {"sine", 0, 0.70710678118654752}, {"square", 0, 1}, {"triangle", 0, 0.57735026918962576}, {"dc", 1, 0}};
  for (const Shape& s : kShapes) {
    if (s.name != source.waveform) continue;
    const double ac = s.rms * source.amplitude;
    // Noise is taken as an RMS value independent of the signal, so the squares add: 3 V of signal
    // and 4 V of noise give 5 V.
    return {source.offset + s.mean * source.amplitude, std::sqrt(ac * ac + source.noise * source.noise)};
  }
  return {};  // nothing connected
}

std::string Error(std::string_view what) { return "*E " + std::string(what) + std::string(kLineEnd); }
std::string Line(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

}  // namespace

bool ApplyMultimeterSetting(MultimeterInputs& inputs, std::string_view name, std::string_view value,
                            std::string& error) {
  const std::pair<std::string_view, double MultimeterInputs::*> numbers[] = {
      {"resistance", &MultimeterInputs::resistance}, {"continuity", &MultimeterInputs::continuity},
      {"capacitance", &MultimeterInputs::capacitance}, {"diode", &MultimeterInputs::diode},
      {"frequency", &MultimeterInputs::frequency},     {"temperature", &MultimeterInputs::temperature},
      {"current", &MultimeterInputs::current},
  };
  for (const auto& [key, member] : numbers) {
    if (key != name) continue;
    if (ParseNumber(value, inputs.*member)) return true;
    error = "bad value '" + std::string(value) + "' for board setting 'dmm." + std::string(name) + "'";
    return false;
  }
  // A sensor name outside these three falls through to the general error at the end, as an unknown
  // setting does.
  if (name == "sensor" && (value == "none" || value == "temperature" || value == "current")) {
    inputs.sensor = std::string(value);
    return true;
  }
  if (name == "cal_code" && value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    inputs.calCode = std::string(value);
    return true;
  }
  error = "bad board setting 'dmm." + std::string(name) + "' = '" + std::string(value) + "'";
  return false;
}

MultimeterModule::MultimeterModule(const BoardConfig& config) : m_inputs(config.dmm), m_voltage(config.ch1) {}

void MultimeterModule::SetInputs(const MultimeterInputs& inputs) {
  std::lock_guard lock(m_moduleMutex);
  m_inputs = inputs;
}

MultimeterInputs MultimeterModule::Inputs() const {
  std::lock_guard lock(m_moduleMutex);
  return m_inputs;
}

void MultimeterModule::SetVoltageSource(const SignalSource& source) {
  std::lock_guard lock(m_moduleMutex);
  m_voltage = source;
}

bool MultimeterModule::CalibrationUnlocked() const {
  std::lock_guard lock(m_moduleMutex);
  return m_unlocked;
}

std::string MultimeterModule::FormatNumber(double value) { return platform::Format("%+.6E", value); }

void MultimeterModule::OnBytesFromPort(std::string_view bytes) {
  // Writes answered by a script stop here and never reach m_line.
  if (RecordAndAnswer(bytes)) return;
  std::string answer;
  {
    // The lock covers only parsing and execution; Send runs after it is released, so a receiver
    // that calls back into the module does not deadlock.
    std::lock_guard lock(m_moduleMutex);
    m_line.append(bytes);
    // One write may hold several commands or part of one. "FETCH?" with its line end followed by
    // "CO" gives one answer and keeps "CO" for the next write. A CR and LF split between writes
    // are still found, as the whole buffer is searched.
    for (size_t end; (end = m_line.find(kLineEnd)) != std::string::npos;) {
      answer += Execute(std::string_view(m_line).substr(0, end));
      m_line.erase(0, end + kLineEnd.size());
    }
    // Checked after the complete lines are removed, so a long batch of valid commands is not
    // dropped.
    if (m_line.size() > kMaxLine) m_line.clear();
  }
  if (!answer.empty()) Send(answer);
}

std::string MultimeterModule::Execute(std::string_view line) {
  if (line == "CONF?") {
    const FunctionEntry& entry = EntryOf(m_function);
    // While the range is automatic it follows the present reading: 5 V DC gives "VOLT
    // +1.000000E+01".
    return Line(std::string(entry.confReply) + " " + FormatNumber(RangeFor(Measure())));
  }
  if (line == "STAT?") return Line(m_fixedRange == 0 ? "0,000000,1" : "0,000000,0");
  if (line == "FETCH?") {
    const double value = Measure();
    // An infinite input fails this comparison and so reads as over range, as does 2,000 V, for
    // which RangeFor can offer no more than 1,000.
    return Line(FormatNumber(std::fabs(value) <= RangeFor(value) ? value : kOverRange));
  }
  if (line.starts_with("CONF:")) return Configure(line.substr(5));
  if (line.starts_with("CAL:")) return Calibrate(line);
  return Error("Unknown command");
}

// The new function and range are stored only after the argument has passed, so a refused command
// leaves the previous set-up in force. Without an argument the range becomes 0, which returns the
// module to automatic ranging.
std::string MultimeterModule::Configure(std::string_view command) {
  const size_t blank = command.find(' ');
  const std::string_view keyword = command.substr(0, blank);
  const std::string_view argument = blank == std::string_view::npos ? std::string_view() : command.substr(blank + 1);
  for (const FunctionEntry& entry : kFunctions) {
    if (entry.command != keyword) continue;
    double range = 0;
    if (!argument.empty()) {
      // NaN marks a refused range, because 0 already means automatic.
      range = entry.takesRange ? ParseRange(argument, entry) : std::nan("");
      if (std::isnan(range)) return Error("Bad range");
    }
    m_function = entry.function;
    m_fixedRange = range;
    return {};
  }
  return Error("Unknown function");
}

std::string MultimeterModule::Calibrate(std::string_view command) {
  static constexpr std::pair<std::string_view, bool> kSecurity[] = {{"CAL:SEC:STAT OFF,", true},
                                                                    {"CAL:SEC:STAT ON,", false}};
  for (const auto& [prefix, unlock] : kSecurity) {
    if (!command.starts_with(prefix)) continue;
    // Locking needs the code as much as unlocking does. The whole rest of the line must match, and
    // a wrong code leaves the lock state as it was.
    if (command.substr(prefix.size()) != m_inputs.calCode) return Error("Invalid security code");
    m_unlocked = unlock;
    return {};
  }
  // Any other CAL: text lands here, so it reports the lock state without performing a step.
  return Line(m_unlocked ? "+0" : "+1");
}

double MultimeterModule::Measure() const {
  switch (m_function) {
    case Function::VoltDc:
    case Function::VoltAc:
    case Function::VoltDcAc: {
      Levels levels = LevelsOf(m_voltage);
      // A selected sensor replaces channel 1's signal completely and has no alternating part, so
      // VOLT:AC then reads 0. At 1 mV per degree, 23.5 degrees read as 0.0235 V.
      if (m_inputs.sensor == "temperature") levels = {m_inputs.temperature * 1e-3, 0};
      if (m_inputs.sensor == "current") levels = {m_inputs.current, 0};
      if (m_function == Function::VoltDc) return levels.mean;
      if (m_function == Function::VoltAc) return levels.ac;
      // Total RMS of the steady and alternating parts: a mean of 3 V with 4 V AC gives 5 V.
      return std::hypot(levels.mean, levels.ac);
    }
    case Function::Resistance: return m_inputs.resistance;
    case Function::Capacitance: return m_inputs.capacitance;
    case Function::Diode: return m_inputs.diode;
    case Function::Continuity: return m_inputs.continuity;
    case Function::Frequency: return m_inputs.frequency;
  }
  return 0;
}

// The magnitude decides, so -5 V selects the 10 V range, and a value equal to a limit stays in
// that range. Values beyond the list get its last entry, which callers must compare against to
// detect an overload.
double MultimeterModule::RangeFor(double value) const {
  if (m_fixedRange != 0) return m_fixedRange;
  const auto ranges = EntryOf(m_function).ranges;
  for (double r : ranges)
    if (std::fabs(value) <= r) return r;
  return ranges.back();
}

}  // namespace board
