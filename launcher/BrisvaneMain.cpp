// The boot launcher's entry point on the host. The board's start-up runs it at every
// boot (scripts/run.sh does the same). It lays the simulated board under the drivers
// (for "M2K0:"), provides the package installer and runs the launcher. A reboot
// request ends it with the reboot status, so the runner starts it again; when the
// launcher started the instrument program, this process becomes `quorlin` (exec),
// with the same options (device root, board settings, display). It checks the whole
// command line, its own option and those it passes on, before it touches any file.
//   --quorlin PATH   the instrument program (default: beside this program, or the
//                    build tree's shell/quorlin)
// SIGINT, SIGTERM and SIGHUP are blocked from this program's first code on and stay
// blocked through the exec: the instrument program takes one sent meanwhile as its
// power-off. One sent while an update is applied waits with it: the update completes and
// the reboot status ends the program; the runner then decides whether to boot again.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherApp.h"
#include "platform/CommandLine.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/Options.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Before any other code of the launcher runs; a blocked mask survives exec, so a
// request to end in the time the instrument program's loader takes is kept for it.
__attribute__((constructor(101))) void BlockEndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool HasOption(int argc, char** argv, std::string_view name) {
  return std::find(argv + 1, argv + argc, name) != argv + argc;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "brisvane: %s\n", error.c_str());
  return 2;
}

// The instrument program's host file and the options passed on to it.
struct MainProgram {
  fs::path program;
  std::vector<std::string> arguments;
};

MainProgram ChooseMainProgram(int argc, char** argv, const fs::path& root) {
  MainProgram main;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (const fs::path& candidate : {self / "quorlin", self / ".." / "shell" / "quorlin"})
    if (main.program.empty() && fs::exists(candidate, ec)) main.program = candidate;
  main.arguments = {"--root", root.string()};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") continue;
    if ((arg == "--quorlin" || arg == "--root") && i + 1 < argc) {
      if (arg == "--quorlin") main.program = argv[i + 1];
      ++i;
    } else {
      main.arguments.push_back(arg);
    }
  }
  return main;
}

bool MainProgramStarted() {
  for (const platform::ProgramStart& start : platform::StartedPrograms())
    if (platform::EqualsNoCase(start.path, launcher::kMainProgram)) return true;
  return false;
}

int Exec(const MainProgram& main) {
  std::vector<char*> argv;
  std::string name = main.program.string();
  argv.push_back(name.data());
  std::vector<std::string> arguments = main.arguments;
  for (std::string& arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(name.c_str(), argv.data());
  return Fail("cannot start the instrument program " + name);
}

}  // namespace

int main(int argc, char** argv) {
  const platform::ProgramCommandLine line{
      "brisvane",
      "Boots the simulated board: applies the update files waiting in the device root, then\n"
      "becomes the instrument program quorlin with the options it was given.",
      platform::LauncherOptions()};
  if (const std::optional<int> status = platform::CheckCommandLine(line, argc, argv, std::cout, std::cerr))
    return *status;
  std::string error;
  board::BoardConfig config;
  platform::DisplayOptions display;
  const bool checkOnly = HasOption(argc, argv, "--check");
  if (checkOnly ? !board::CheckHostStartOptions(argc, argv, error)
                : !board::ReadHostStartOptions(argc, argv, config, display, error))
    return Fail(error);
  const MainProgram mainProgram = ChooseMainProgram(argc, argv, platform::DeviceRoot());
  if (::access(mainProgram.program.c_str(), X_OK) != 0)
    return Fail("the instrument program is not found (--quorlin PATH): " + mainProgram.program.string());
  if (checkOnly) return 0;

  int status = 0;
  {
    board::Board board(config);
    board.Install();
    platform::RegisterPackageInstaller();
    // The instrument program runs once this process has ended (exec below).
    platform::RegisterProgram(launcher::kMainProgram, [](const std::string&) -> DWORD { return 0; });
    platform::WindowSystem::BindGuiThread();
    if (!platform::StartDisplay(display, error)) return Fail(error);
    CLauncherApp app;
    app.InitInstance();
    status = app.ExitInstance();
    platform::StopDisplay();
  }
  if (status == platform::kRebootExitStatus || !MainProgramStarted()) return status;
  return Exec(mainProgram);
}
