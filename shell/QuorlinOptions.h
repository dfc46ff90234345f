// The instrument program's command line as a whole: every option it knows, its usage
// text, and the answer to --help or to an option it does not know. The options'
// values are read by their own readers (the board's start options, the remote port's).
#pragma once
#include <optional>
#include <ostream>
#include <string_view>

// One option of the command line, as the usage text shows it.
struct QuorlinOption {
  std::string_view name;   // "--keys"
  std::string_view value;  // what follows it ("FILE"); empty for a switch
  std::string_view help;
};

// The exit status when the command line asks for no run: 0 after --help (the usage on
// out), 2 for an unknown option or an option without its value (the fault and the usage
// on err). nullopt when every argument is a known option with its value.
std::optional<int> CheckQuorlinCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
