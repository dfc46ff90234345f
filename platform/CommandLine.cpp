/*
 * Checks a command line against option tables built at compile time from kProgramOptionsText, and
 * prints the usage text from the same tables. Each table line becomes a CommandLineOption whose
 * check function is looked up in kValueChecks; CheckCommandLine finds an argument's option and
 * runs that check on the value after it. A check returns an empty string for a good value,
 * otherwise the words that complete "<option> needs ...". No argument is stored: the outcome is an
 * exit code, or nullopt to go on. CheckDeviceRootFolder stands apart and tests a folder, reporting
 * through a bool and an error text.
 */
#include "platform/CommandLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <system_error>

#include "platform/ProgramOptionsText.h"
#include "platform/Text.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Accepts the text only if all of it is one number: "80x" reads 80 but stops before the end and
// fails. The range comes from Number, so 65536 overflows a uint16_t and is refused. Signs and
// leading blanks fail for the unsigned types used here.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// inet_pton needs a terminated string, which a string_view does not promise, hence the copy. Only
// the full four-part dotted form passes.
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

// A file the program reads whole at its start: it must be there and be a plain file. A
// pipe, a device or a socket is refused: opening one waits for a writer, and the
// launcher, its check and the instrument program each read the file anew.
std::string CheckInput(std::string_view value) {
  std::error_code ec;
  // The error_code form does not throw, and it follows symbolic links, so a link to a plain file
  // passes. A path whose status cannot be read counts as not existing below.
  const fs::file_status status = fs::status(fs::path(value), ec);
  const std::string what = "a file to read: " + std::string(value);
  if (value.empty() || !fs::exists(status)) return what + " does not exist";
  if (fs::is_directory(status)) return what + " is a folder";
  if (!fs::is_regular_file(status)) return what + " is not a plain file (a pipe, a device or a socket)";
  return {};
}

// A file the program writes: a plain file or nothing yet, in a folder that exists, and
// writable: the file itself where it is there, else its folder. A pipe, a device or a
// socket is refused: a dump is renamed over its name, which would take a device's place
// in its folder, and a pipe holds the writer until someone reads. Nothing is opened or
// made to find out.
std::string CheckOutput(std::string_view value) {
  std::error_code ec;
  // Made absolute so that a bare file name has a parent folder to test; parent_path of "dump.bin"
  // alone would be empty.
  const fs::path file = fs::absolute(fs::path(value), ec);
  const std::string what = "a file to write: ";
  if (value.empty() || ec) return what + "not \"" + std::string(value) + "\"";
  const fs::file_status status = fs::status(file, ec);
  if (fs::is_directory(status)) return what + std::string(value) + " is a folder";
  if (fs::exists(status) && !fs::is_regular_file(status))
    return what + std::string(value) + " is not a plain file (a pipe, a device or a socket)";
  const fs::path folder = file.parent_path();
  if (!fs::is_directory(folder, ec)) return what + "the folder " + folder.string() + " does not exist";
  const bool there = fs::exists(file, ec);
  // AT_EACCESS asks with the effective user and group, which are what a later open is judged by;
  // the default would use the real ones.
  if (there && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return what + std::string(value) + " cannot be written";
  // Making a new file needs both write and search permission on its folder.
  if (!there && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return what + "the folder " + folder.string() + " cannot be written";
  return {};
}

struct ValueCheck {
  std::string_view word;  // as the option table names it
  std::string (*check)(std::string_view value);
};

// The word "-" is known but has no function, so an option can take a value that CheckCommandLine
// accepts unchecked.
constexpr ValueCheck kValueChecks[] = {
    {"-", nullptr},           {"name", CheckNotEmpty}, {"input", CheckInput},   {"output", CheckOutput},
    {"ms", CheckMilliseconds}, {"port", CheckPort},     {"address", CheckAddress}, {"addresses", CheckAddresses},
};

// The option table's text (platform/ProgramOptions.txt) is read at compile time: a
// line it cannot read, or a value check it does not know, stops the build.
constexpr std::string_view kBlanks = " \t";

// Cuts the next word off the front of the line and leaves the rest, starting at the blank after
// it. The min calls turn npos into the line's size, keeping substr and remove_prefix in range at
// the end.
constexpr std::string_view NextWord(std::string_view& line) {
  const size_t start = std::min(line.find_first_not_of(kBlanks), line.size());
  const size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
  const std::string_view word = line.substr(start, end - start);
  line.remove_prefix(end);
  // A throw reached during constant evaluation is a compile error, which is how a bad line stops
  // the build.
  if (word.empty()) throw "an option line has fewer than four fields";
  return word;
}

// The lines of the options that one program takes ("both" or "launcher").
template <typename Visit>
constexpr void ForEachOptionLine(std::string_view text, std::string_view program, Visit visit) {
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // Skips the newline as well; the clamp covers a last line without one.
    text.remove_prefix(std::min(end + 1, text.size()));
    // A line holding only blanks is not empty, so it goes on to NextWord and stops the build.
    if (line.empty() || line.starts_with('#')) continue;
    // NextWord has already removed the program word, so visit gets a line that starts at the
    // option's name.
    if (NextWord(line) == program) visit(line);
  }
}

constexpr size_t CountOptions(std::string_view program) {
  size_t count = 0;
  ForEachOptionLine(kProgramOptionsText, program, [&](std::string_view) { ++count; });
  return count;
}

// Takes the fields in their fixed order: name, value, check, help. A value of "-" is stored as
// empty, which marks an option that takes no value.
constexpr CommandLineOption ReadOption(std::string_view line) {
  CommandLineOption option;
  option.name = NextWord(line);
  const std::string_view value = NextWord(line);
  option.value = value == "-" ? std::string_view() : value;
  const std::string_view check = NextWord(line);
  const auto found = std::find_if(std::begin(kValueChecks), std::end(kValueChecks),
                                  [check](const ValueCheck& known) { return known.word == check; });
  if (found == std::end(kValueChecks)) throw "an option line names an unknown value check";
  option.check = found->check;
  // The help is the whole rest of the line, inner blanks included.
  option.help = line.substr(std::min(line.find_first_not_of(kBlanks), line.size()));
  if (option.help.empty()) throw "an option line has no help text";
  return option;
}

// The array size must be known first, so the text is walked twice; CountOptions uses the same
// filter, so next ends exactly at Count.
template <size_t Count>
constexpr std::array<CommandLineOption, Count> ReadOptions(std::string_view program) {
  std::array<CommandLineOption, Count> options{};
  size_t next = 0;
  ForEachOptionLine(kProgramOptionsText, program, [&](std::string_view line) { options[next++] = ReadOption(line); });
  return options;
}

constexpr auto kInstrumentOptions = ReadOptions<CountOptions("both")>("both");
constexpr auto kLauncherOptions = ReadOptions<CountOptions("launcher")>("launcher");

void PrintOptions(std::ostream& stream, std::span<const CommandLineOption> options) {
  for (const CommandLineOption& option : options) {
    std::string left = std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    // Pads to 32 columns but leaves at least two blanks: 10 characters grow to 32, while 35 grow
    // to 37 and push the help right.
    left.resize(std::max<size_t>(left.size() + 2, 32), ' ');
    stream << "  " << left << option.help << "\n";
  }
}

void PrintUsage(const ProgramCommandLine& line, std::ostream& stream) {
  stream << "usage: " << line.program << " [OPTION]...\n" << line.summary << "\n\n";
  PrintOptions(stream, line.own);
  PrintOptions(stream, InstrumentOptions());
}

// Gives back the exit code so that a caller can return it directly, ending the check at the first
// fault.
std::optional<int> Refuse(const ProgramCommandLine& line, const std::string& fault, std::ostream& err) {
  err << line.program << ": " << fault << "\n";
  PrintUsage(line, err);
  return 2;
}

// Names must match exactly, so a joined form such as "--name=value" is not found. The pointer
// leads into the caller's table.
const CommandLineOption* FindOption(std::span<const CommandLineOption> options, std::string_view name) {
  const auto found = std::find_if(options.begin(), options.end(),
                                  [name](const CommandLineOption& known) { return known.name == name; });
  return found == options.end() ? nullptr : &*found;
}

}  // namespace

std::span<const CommandLineOption> InstrumentOptions() { return kInstrumentOptions; }

std::span<const CommandLineOption> LauncherOptions() { return kLauncherOptions; }

std::optional<int> CheckCommandLine(const ProgramCommandLine& line, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err) {
  // Help is looked for in a pass of its own, so it wins over faults earlier on the line, and even
  // where it stands as another option's value.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      PrintUsage(line, out);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const CommandLineOption* option = FindOption(line.own, arg);
    // The program's own options come first, so one of them hides a shared option of the same name.
    if (!option) option = FindOption(InstrumentOptions(), arg);
    if (!option) return Refuse(line, "unknown option " + arg, err);
    if (option->value.empty()) continue;
    // Steps onto the value, so it is never looked up as an option even if it starts with a dash.
    // An option that ends the line has no value and is refused.
    if (++i >= argc) return Refuse(line, arg + " needs " + std::string(option->value), err);
    if (!option->check) continue;
    if (const std::string fault = option->check(argv[i]); !fault.empty())
      return Refuse(line, arg + " needs " + fault, err);
  }
  return std::nullopt;
}

// Sets error only when it returns false.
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
  // A folder that cannot be opened yields an empty iteration and ends in the "no device layout"
  // error. The name matches in any letter case, but a plain file of that name does not count.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    if (EqualsNoCase(entry.path().filename().string(), "NAND Flash") && entry.is_directory(ec)) return true;
  error = "the device root " + folder.string() + " holds no device layout (no \"NAND Flash\" folder)" + layout;
  return false;
}

}  // namespace platform
