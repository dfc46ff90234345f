// The command line of a program on the simulated board as a whole: the options it
// knows, its usage text, and the answer to --help or to a line it cannot run with. A
// program checks its whole line here, and then its device root, before it opens,
// creates or writes any file; the options' values are then read by their own readers
// (the board's start options, the display options, the remote port's).
#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// One option of a command line, as the usage text shows it.
struct CommandLineOption {
  std::string_view name;   // "--keys"
  std::string_view value;  // what follows it ("FILE"); empty for a switch
  std::string_view help;
  // What the value must be: a fault text for a value it refuses, empty for a good one
  // (null: any value).
  std::string (*check)(std::string_view value) = nullptr;
};

// A program's command line: its name, what it does, the options of its own (shown
// first) and those it shares with the instrument program.
struct ProgramCommandLine {
  std::string_view program;
  std::string_view summary;
  std::span<const CommandLineOption> own;
};

// The instrument program's options; the launcher takes them too and passes them on.
// Both tables come from platform/ProgramOptions.txt, which scripts/run.sh reads too.
std::span<const CommandLineOption> InstrumentOptions();
// The launcher's own options.
std::span<const CommandLineOption> LauncherOptions();

// The exit status when the command line asks for no run: 0 after --help (the usage on
// out), 2 for an unknown option, an option without its value or a value it refuses (the
// fault and the usage on err). nullopt when the program may go on.
std::optional<int> CheckCommandLine(const ProgramCommandLine& line, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err);

// Whether a host folder can be the device root: it exists, is a folder and holds the
// device's layout (its "NAND Flash" folder). False with the reason in error.
bool CheckDeviceRootFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace platform
