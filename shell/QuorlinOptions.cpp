/*
 * Checks the arguments against one table, which also supplies the usage text, so a new row is both
 * accepted and listed. It judges only option names and the presence of values; what a value says
 * is not looked at.
 */
#include "shell/QuorlinOptions.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr QuorlinOption kOptions[] = {
    {"--root", "DIR", "the device root (else QUORLIN_ROOT, else ./device)"},
    {"--board", "KEY=VALUE", "a setting of the simulated board (repeatable; the README lists them)"},
    {"--window", "", "show the screen in a window whose keyboard works the keypad"},
    {"--keys", "FILE", "run a scripted key feed"},
    {"--dump", "FILE", "write the screen as a PNG file at every SIGUSR1"},
    {"--dump-interval", "MS", "with --dump, also rewrite the file every MS milliseconds"},
    {"--text-log", "FILE", "record the texts drawn on the screen"},
    {"--remote-port", "N", "the remote-control server's TCP port (9999; 0 starts none)"},
    {"--remote-listen", "ADDR", "the IPv4 address the server listens on (127.0.0.1)"},
    {"--remote-allow", "ADDR[,ADDR...]", "client addresses served besides loopback ones"},
    {"--help", "", "print this text and exit"},
};

void PrintUsage(std::ostream& stream) {
  stream << "usage: quorlin [OPTION]...\n"
            "Runs the instrument program on the simulated board.\n\n";
  for (const QuorlinOption& option : kOptions) {
    std::string left = std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    // Pads the left part to 32 columns, or to its own length plus 2 when that is more: "--root
    // DIR" has 10 characters and gets 22 spaces.
    left.resize(std::max<size_t>(left.size() + 2, 32), ' ');
    stream << "  " << left << option.help << "\n";
  }
}

std::optional<int> Refuse(const std::string& fault, std::ostream& err) {
  err << "quorlin: " << fault << "\n";
  PrintUsage(err);
  return 2;
}

}  // namespace

std::optional<int> CheckQuorlinCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Tested in argument order, so help after an unknown option is not reached and the status is
    // 2.
    if (arg == "--help" || arg == "-h") {
      PrintUsage(out);
      return 0;
    }
    const auto* option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [arg](const QuorlinOption& known) { return known.name == arg; });
    if (option == std::end(kOptions)) return Refuse("unknown option " + std::string(arg), err);
    if (option->value.empty()) continue;
    // Steps over the value without examining it: in "--keys --help" the second word is the file
    // name. A lone "--keys" makes i equal to argc and is refused.
    if (++i >= argc) return Refuse(std::string(arg) + " needs " + std::string(option->value), err);
  }
  return std::nullopt;
}
