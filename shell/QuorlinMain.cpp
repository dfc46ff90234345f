// The instrument program's entry point on the simulated board: the board under the
// drivers, the application object's start-up, the screen options, the message pump.
// Ending the program from the host (Ctrl-C, SIGTERM, SIGHUP from a closed terminal,
// closing the window), and the simulated power controller cutting the power after the
// program's power-off command, reach the main frame as a close request, which powers off
// as the instrument does (settings saved) and ends the program with status 0, or with
// kSettingsNotSavedStatus when the settings file could not be written.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "hardware/Hardware.h"
#include "platform/CommandLine.h"
#include "platform/DeviceNotify.h"
#include "platform/Options.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "remote/CorvantaSock.h"
#include "shell/CorvantaApp.h"
#include "shell/MainFrm.h"
#include "shell/UsbManager.h"

namespace {

// The one application object.
CCorvantaApp theApp;

int Fail(const std::string& error) {
  std::fprintf(stderr, "quorlin: %s\n", error.c_str());
  return 2;
}

sigset_t EndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// The program's signals are taken before any other code of it runs, as building its
// static objects takes a while: SIGINT, SIGTERM and SIGHUP are blocked (in this thread
// and so in every thread started later) until the waiting thread of main takes them,
// and SIGUSR1, the dump request, has its handler, which does nothing until dumping starts.
__attribute__((constructor(101))) void TakeSignalsFirst() {
  const sigset_t signals = EndSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  platform::InstallDumpSignal();
}

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one waiting
// thread, which hands them to the GUI thread as the main frame's close request.
void WatchEndSignals() {
  const sigset_t signals = EndSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals] {
    int received = 0;
    while (sigwait(&signals, &received) == 0) RequestPowerOffEnd();
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  platform::InstallDumpSignal();
  WatchEndSignals();
  std::string error;
  board::BoardConfig config;
  platform::DisplayOptions display;
  // The whole command line is checked before anything is opened, created or written.
  const platform::ProgramCommandLine line{"quorlin", "Runs the instrument program on the simulated board.", {}};
  if (const std::optional<int> status = platform::CheckCommandLine(line, argc, argv, std::cout, std::cerr))
    return *status;
  if (!board::ReadHostStartOptions(argc, argv, config, display, error)) return Fail(error);
  RemoteOptions remote;
  if (!ParseRemoteOptions(argc, argv, remote, error)) return Fail(error);
  RemoteServerOptions() = remote;

  board::Board board(config);
  // The simulated controller cuts the power on its power-off command: the program ends
  // as at the host's end (with a host serial device the controller there does it).
  board.PowerController().OnPowerCut(RequestPowerOffEnd);
  board.Install();
  board.ProvideUnitRecords();
  platform::SetStorageWatchAutoStart(true);
  platform::WindowSystem::BindGuiThread();
  int status = -1;
  if (theApp.InitInstance()) {
    if (!platform::StartDisplay(display, error)) return Fail(error);
    status = theApp.Run();
    platform::StopDisplay();
  } else {
    theApp.ExitInstance();
  }
  GetHardware().StopThreads();
  // The notification threads use the board and the hardware object: they end first.
  GetUsbManager().StopNotifyThreads();
  return status;
}
