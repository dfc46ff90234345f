#include "platform/CommandLine.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <system_error>

#include "platform/Text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool IsIPv4Address(std::string_view text) {
  in_addr address{};
  return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

std::string CheckPort(std::string_view value) {
  uint16_t port = 0;
  return ReadNumber(value, port) ? std::string() : "a port number from 0 to 65535, not \"" + std::string(value) + "\"";
}

std::string CheckMilliseconds(std::string_view value) {
  uint32_t ms = 0;
  return ReadNumber(value, ms) ? std::string() : "milliseconds, not \"" + std::string(value) + "\"";
}

std::string CheckAddresses(std::string_view value) {
  for (size_t start = 0; start <= value.size();) {
    const size_t comma = std::min(value.find(',', start), value.size());
    const std::string_view entry = value.substr(start, comma - start);
    if (!IsIPv4Address(entry)) return "IPv4 addresses, not \"" + std::string(entry) + "\"";
    start = comma + 1;
  }
  return {};
}

std::string CheckAddress(std::string_view value) {
  return IsIPv4Address(value) ? std::string() : "an IPv4 address, not \"" + std::string(value) + "\"";
}

std::string CheckNotEmpty(std::string_view value) { return value.empty() ? "a name, not an empty text" : ""; }

constexpr CommandLineOption kInstrumentOptions[] = {
    {"--root", "DIR", "the device root (else QUORLIN_ROOT, else ./device)", CheckNotEmpty},
    {"--board", "KEY=VALUE", "a setting of the simulated board (repeatable; the README lists them)"},
    {"--window", "", "show the screen in a window whose keyboard works the keypad"},
    {"--keys", "FILE", "run a scripted key feed", CheckNotEmpty},
    {"--dump", "FILE", "write the screen as a PNG file at every SIGUSR1", CheckNotEmpty},
    {"--dump-interval", "MS", "with --dump, also rewrite the file every MS milliseconds", CheckMilliseconds},
    {"--text-log", "FILE", "record the texts drawn on the screen", CheckNotEmpty},
    {"--remote-port", "N", "the remote-control server's TCP port (9999; 0 starts none)", CheckPort},
    {"--remote-listen", "ADDR", "the IPv4 address the server listens on (127.0.0.1)", CheckAddress},
    {"--remote-allow", "ADDR[,ADDR...]", "client addresses served besides loopback ones", CheckAddresses},
    {"--help", "", "print this text and exit"},
};

void PrintOptions(std::ostream& stream, std::span<const CommandLineOption> options) {
  for (const CommandLineOption& option : options) {
    std::string left = std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    left.resize(std::max<size_t>(left.size() + 2, 32), ' ');
    stream << "  " << left << option.help << "\n";
  }
}

void PrintUsage(const ProgramCommandLine& line, std::ostream& stream) {
  stream << "usage: " << line.program << " [OPTION]...\n" << line.summary << "\n\n";
  PrintOptions(stream, line.own);
  PrintOptions(stream, InstrumentOptions());
}

std::optional<int> Refuse(const ProgramCommandLine& line, const std::string& fault, std::ostream& err) {
  err << line.program << ": " << fault << "\n";
  PrintUsage(line, err);
  return 2;
}

const CommandLineOption* FindOption(std::span<const CommandLineOption> options, std::string_view name) {
  const auto found = std::find_if(options.begin(), options.end(),
                                  [name](const CommandLineOption& known) { return known.name == name; });
  return found == options.end() ? nullptr : &*found;
}

}  // namespace

std::span<const CommandLineOption> InstrumentOptions() { return kInstrumentOptions; }

std::optional<int> CheckCommandLine(const ProgramCommandLine& line, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      PrintUsage(line, out);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const CommandLineOption* option = FindOption(line.own, arg);
    if (!option) option = FindOption(InstrumentOptions(), arg);
    if (!option) return Refuse(line, "unknown option " + arg, err);
    if (option->value.empty()) continue;
    if (++i >= argc) return Refuse(line, arg + " needs " + std::string(option->value), err);
    if (!option->check) continue;
    if (const std::string fault = option->check(argv[i]); !fault.empty())
      return Refuse(line, arg + " needs " + fault, err);
  }
  return std::nullopt;
}

bool CheckDeviceRootFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  const std::string layout =
      " (scripts/run.sh lays one out, or: cmake --install BUILD --prefix DIR --component device)";
  if (!fs::exists(status)) {
    error = "the device root " + folder.string() + " does not exist" + layout;
    return false;
  }
  if (!fs::is_directory(status)) {
    error = "the device root " + folder.string() + " is a file, not a folder";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (EqualsNoCase(entry.path().filename().string(), "NAND Flash") && entry.is_directory(ec)) return true;
  error = "the device root " + folder.string() + " holds no device layout (no \"NAND Flash\" folder)" + layout;
  return false;
}

}  // namespace platform
