/*
 * Turns text settings into the fields of a BoardConfig through a table that maps each key to a
 * function that checks the value and stores it. Lines of the configuration file and "--board"
 * options both go through ApplyAssignment and ApplyBoardSetting, so they share one syntax and one
 * set of limits, and the one applied later wins. A start runs in a fixed order: the device root,
 * the file found under it, the options, then the check of the serial devices, which therefore sees
 * the final values. The first failure ends the reading with its reason in `error`; settings
 * applied before it stay in the configuration.
 */
#include "board/BoardConfig.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "platform/Text.h"

namespace board {

namespace {

// The result is a view into the caller's text and must not outlive it. The carriage return counts
// as blank so that a file with CRLF line ends reads the same.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Decimal, or hexadecimal after "0x".
bool ParseInt(std::string_view text, long long& value) {
  int base = 10;
  // The size test leaves a bare "0x" decimal, where it fails at the "x"; "0x1F" loses its prefix
  // and gives 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // Reaching the end is required, so "12ab" is refused although from_chars reads 12 from it; a
  // number too large for long long fails through the error code.
  return ec == std::errc() && ptr == end && !text.empty();
}

// from_chars ignores the locale, so the decimal separator is a point on every host.
bool ParseDouble(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

using Setter = std::function<bool(BoardConfig&, std::string_view)>;

// Builds a setter for one integer field with an inclusive range. The lambda copies the member
// pointer and the limits, because it outlives this call.
template <class T>
Setter IntField(T BoardConfig::*field, long long low, long long high) {
  return [=](BoardConfig& c, std::string_view v) {
    long long n = 0;
    // The range is tested before the narrowing cast: 0x10000 for "design" is refused here, where
    // the cast to a WORD would turn it into 0.
    if (!ParseInt(v, n) || n < low || n > high) return false;
    c.*field = static_cast<T>(n);
    return true;
  };
}

// Takes any text, the empty one included, which for the serial lines selects the simulated
// controller.
Setter TextField(std::string BoardConfig::*field) {
  return [=](BoardConfig& c, std::string_view v) {
    c.*field = std::string(v);
    return true;
  };
}

// Adds the six keys of one input, such as "ch1.frequency" for the prefix "ch1". The source is
// passed as a pointer to member, so the setters work on whichever BoardConfig they are later
// given.
void AddSourceFields(std::map<std::string, Setter, std::less<>>& table, const std::string& prefix,
                     SignalSource BoardConfig::*source) {
  table[prefix + ".waveform"] = [=](BoardConfig& c, std::string_view v) {
    static constexpr std::string_view kShapes[] = {"square", "sine", "triangle", "dc", "none"};
    // The match is exact, so "Sine" is refused.
    if (std::find(std::begin(kShapes), std::end(kShapes), v) == std::end(kShapes)) return false;
    (c.*source).waveform = std::string(v);
    return true;
  };
  const std::pair<const char*, double SignalSource::*> numbers[] = {
      {".frequency", &SignalSource::frequency},
      {".amplitude", &SignalSource::amplitude},
      {".offset", &SignalSource::offset},
      {".noise", &SignalSource::noise},
  };
  for (const auto& [suffix, field] : numbers) {
    double SignalSource::*member = field;  // a copy the lambda can capture
    table[prefix + suffix] = [=](BoardConfig& c, std::string_view v) { return ParseDouble(v, (c.*source).*member); };
  }
  // A duty of 0 or 1 would be a level, not a square: it lies strictly between.
  table[prefix + ".duty"] = [=](BoardConfig& c, std::string_view v) {
    double duty = 0;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!ParseDouble(v, duty) || !(duty > 0.0 && duty < 1.0)) return false;
    (c.*source).duty = duty;
    return true;
  };
}

// The table is built at the first call and is constant afterwards. std::less<> lets a string_view
// be looked up without building a std::string.
const std::map<std::string, Setter, std::less<>>& Setters() {
  static const auto table = [] {
    std::map<std::string, Setter, std::less<>> t;
    t["model"] = IntField(&BoardConfig::model, 0, 3);
    t["design"] = IntField(&BoardConfig::design, 0, 0xFFFF);
    t["temperature"] = IntField(&BoardConfig::temperature, -40, 127);
    t["kernel_version"] = IntField(&BoardConfig::kernelVersion, 0, 0xFFFFFFFFll);
    t["model_version"] = [](BoardConfig& c, std::string_view v) {
      const auto dot = v.find('.');
      long long major = 0, minor = 0;
      if (dot == std::string_view::npos || !ParseInt(v.substr(0, dot), major) || !ParseInt(v.substr(dot + 1), minor) ||
          major < 0 || major > 3 || minor < 0 || minor > 15)
        return false;
      // The major number goes to bits 5..4 and the minor to bits 3..0: "1.5" gives 0x15, and the
      // largest, "3.15", gives 0x3F, which just fills the six bits ModelWord() keeps.
      c.modelVersion = static_cast<WORD>(major << 4 | minor);
      return true;
    };
    t["serial"] = [](BoardConfig& c, std::string_view v) {
      const auto letter = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
      const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
      // The length is tested first, since the iterator two places in is valid only when the text
      // has that many characters.
      if (v.size() != 10 || !std::all_of(v.begin(), v.begin() + 2, letter) || !std::all_of(v.begin() + 2, v.end(), digit))
        return false;
      c.serial = std::string(v);
      return true;
    };
    t["kernel_string"] = [](BoardConfig& c, std::string_view v) {
      // The registry value the system information reads holds at most 100 bytes.
      if (v.size() >= 100) return false;
      c.kernelString = std::string(v);
      return true;
    };
    t["com2"] = TextField(&BoardConfig::com2);
    t["com4"] = TextField(&BoardConfig::com4);
    t["kernel_writer"] = [](BoardConfig& c, std::string_view v) {
      if (v != "present" && v != "absent" && v != "stall") return false;
      c.kernelWriter = std::string(v);
      return true;
    };
    t["printer"] = [](BoardConfig& c, std::string_view v) {
      if (v != "present" && v != "absent") return false;
      c.printer = std::string(v);
      return true;
    };
    t["printer_queue"] = [](BoardConfig& c, std::string_view v) {
      // An empty value is let through before the name check because it means no queue.
      if (!v.empty() && !platform::IsValidQueueName(v)) return false;
      c.printerQueue = std::string(v);
      return true;
    };
    AddSourceFields(t, "ch1", &BoardConfig::ch1);
    AddSourceFields(t, "ch2", &BoardConfig::ch2);
    AddSourceFields(t, "ext", &BoardConfig::ext);
    // Only the two channels get a probe key; the external input keeps its default division of 1.
    for (SignalSource BoardConfig::*channel : {&BoardConfig::ch1, &BoardConfig::ch2}) {
      t[channel == &BoardConfig::ch1 ? "ch1.probe" : "ch2.probe"] = [=](BoardConfig& c, std::string_view v) {
        double probe = 0;
        // Zero, negative values and NaN all fail this test.
        if (!ParseDouble(v, probe) || !(probe > 0.0)) return false;
        (c.*channel).probe = probe;
        return true;
      };
    }
    t["pace"] = [](BoardConfig& c, std::string_view v) {
      if (v != "0" && v != "1") return false;
      c.pace = v == "1";
      return true;
    };
    return t;
  }();
  return table;
}

}  // namespace

bool ApplyBoardSetting(BoardConfig& config, std::string_view key, std::string_view value, std::string& error) {
  // Trimming here lets both callers pass the raw halves of "model = 2", which arrive as "model "
  // and " 2".
  key = Trim(key);
  value = Trim(value);
  // Multimeter keys are not in the table: "dmm.resistance" is handed on as "resistance", together
  // with `error`.
  if (key.starts_with("dmm.")) return ApplyMultimeterSetting(config.dmm, key.substr(4), value, error);
  const auto& table = Setters();
  auto it = table.find(key);
  if (it == table.end()) {
    error = "unknown board setting '" + std::string(key) + "'";
    return false;
  }
  if (!it->second(config, value)) {
    error = "bad value '" + std::string(value) + "' for board setting '" + std::string(key) + "'";
    return false;
  }
  return true;
}

namespace {

// Splits at the first "=", so a value may itself contain one.
bool ApplyAssignment(BoardConfig& config, std::string_view line, std::string& error) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) {
    error = "expected key = value, got '" + std::string(line) + "'";
    return false;
  }
  return ApplyBoardSetting(config, line.substr(0, eq), line.substr(eq + 1), error);
}

}  // namespace

// The file is read whole, up to the size of the other value files: a longer one is
// refused before anything is allocated for it.
bool LoadBoardConfig(std::string_view devicePath, BoardConfig& config, std::string& error) {
  std::string content;
  const platform::FileResult read = platform::ReadFileBytes(devicePath, content, platform::kMaxValueFileBytes);
  if (read == platform::FileResult::NotFound) return true;
  if (read != platform::FileResult::Ok) {
    error = "cannot read " + std::string(devicePath) + ": " + platform::FileResultText(read);
    return false;
  }
  std::string_view rest = content;
  for (int number = 1; !rest.empty(); ++number) {
    // A last line without a newline makes find return npos, which the minimum turns into the
    // length of the rest. With "a=1\nb=2" the first pass takes 3 characters and removes 4; the
    // second takes 3 and removes only the 3 that are left.
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view text = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // Everything from "#" on is dropped, so a value in the file cannot contain one; a "--board"
    // option is not cut this way.
    text = Trim(text.substr(0, text.find('#')));
    if (text.empty()) continue;
    if (!ApplyAssignment(config, text, error)) {
      // The number counts blank and comment lines too, so it matches what an editor shows.
      error = std::string(devicePath) + " line " + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

bool ParseBoardOptions(int argc, char** argv, BoardConfig& config, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--board") continue;
    if (i + 1 >= argc) {
      error = "--board needs key=value";
      return false;
    }
    // The increment consumes the value, so the loop does not look at it as an option of its own.
    if (!ApplyAssignment(config, argv[++i], error)) return false;
  }
  return true;
}

namespace {

// A serial line on a host device needs that device: one that is not there is named at
// the start, not found missing when the port opens.
bool CheckSerialDevices(const BoardConfig& config, std::string& error) {
  for (const auto& [key, device] : {std::pair{"com2", &config.com2}, std::pair{"com4", &config.com4}}) {
    if (device->empty() || *device == "pty") continue;
    std::error_code ec;
    // The overload with an error code does not throw for a missing path. It follows symbolic
    // links, so a link to a serial device passes.
    const std::filesystem::file_status status = std::filesystem::status(*device, ec);
    if (std::filesystem::is_character_file(status)) continue;
    error = std::string("board setting ") + key + ": the host serial device " + *device +
            (std::filesystem::exists(status) ? " is not a serial device" : " does not exist");
    return false;
  }
  return true;
}

// The options read after the device root's board configuration.
bool ReadOptionsOverConfig(int argc, char** argv, BoardConfig& config, platform::DisplayOptions& display,
                           std::string& error) {
  // The serial check must follow the options, because a "--board com2=..." may replace a device
  // named in the file.
  return ParseBoardOptions(argc, argv, config, error) && CheckSerialDevices(config, error) &&
         platform::ParseDisplayOptions(argc, argv, display, error);
}

// The folder test comes first because is_empty is also true for a regular file of zero length. An
// error counts as not empty.
bool IsEmptyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec) && !ec;
}

}  // namespace

bool ReadHostStartOptions(int argc, char** argv, BoardConfig& config, platform::DisplayOptions& display,
                          std::string& error) {
  const std::filesystem::path root = platform::ChooseDeviceRoot(argc, argv);
  if (!platform::CheckDeviceRootFolder(root, error)) return false;
  // The root must be set before the configuration is loaded, as kBoardConfigPath is a device path
  // under that root.
  if (!platform::SetDeviceRoot(root, false)) {
    error = "cannot use the device root " + root.string();
    return false;
  }
  return LoadBoardConfig(kBoardConfigPath, config, error) && ReadOptionsOverConfig(argc, argv, config, display, error);
}

// The configuration and display options are local and discarded; the caller gets only the verdict
// and the reason. A root that has content takes the full reading, which also sets the device root.
bool CheckHostStartOptions(int argc, char** argv, std::string& error) {
  BoardConfig config;
  platform::DisplayOptions display;
  const std::filesystem::path root = platform::ChooseDeviceRoot(argc, argv);
  std::error_code ec;
  if (!std::filesystem::exists(root, ec) || IsEmptyFolder(root))
    return ReadOptionsOverConfig(argc, argv, config, display, error);
  return ReadHostStartOptions(argc, argv, config, display, error);
}

}  // namespace board
