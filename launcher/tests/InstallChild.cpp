// A child process for the kill tests: the launcher's update thread applies the update
// files waiting in the device root, its pauses passing at once, and the process ends
// with 0 at the reboot request; with "recover", only the start's recovery of an
// installation cut off runs, and the process ends with 0; with "boot", the launcher
// starts as the board starts it (its dialog, the kernel-image writer "M2K0:" wired in),
// on virtual time that moves only while the writer is not writing, and the process ends
// with 0 at the reboot request or at the start of the instrument program. A boot writes
// what it shows and how it ends to its standard error stream, a line each: "boot shows:
// TEXT" as the status line changes, then "boot ends: reboot" or "boot ends: started PATH".
//   launcher_install_child ROOT [recover|boot]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/KernelWriter.h"
#include "launcher/Launcher.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherDlg.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/Shell.h"
#include "platform/testing/TestSupport.h"

namespace {

// True once the instrument program was started (the installer's start is no such one).
bool ProgramStarted() {
  const std::vector<platform::ProgramStart> started = platform::StartedPrograms();
  return std::any_of(started.begin(), started.end(),
                     [](const platform::ProgramStart& start) { return start.path == launcher::kMainProgram; });
}

// A boot of the launcher up to its reboot request or the program's start; false when the
// dialog cannot open.
bool Boot() {
  using board::KernelWriter;
  platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart());
  const auto writer = std::make_shared<KernelWriter>(std::make_shared<board::Sequence>(), false);
  platform::RegisterStreamDriver("M2K0:", writer);
  platform::WindowSystem::BindGuiThread();
  CLauncherApp app;
  CLauncherDlg dlg;
  app.m_pMainWnd = &dlg;
  if (!dlg.Open()) return false;
  std::string shown;
  while (platform::RebootRequestCount() == 0 && !ProgramStarted()) {
    if (const std::string text = dlg.StatusLine().GetWindowText(); text != shown) {
      shown = text;
      std::fprintf(stderr, "boot shows: %s\n", text.c_str());
    }
    // The writer's last report is posted before it leaves the writing state.
    const bool writing = writer->GetState() == KernelWriter::State::Writing;
    platform::WindowSystem::PumpPending();
    if (writing) std::this_thread::sleep_for(std::chrono::microseconds(100));
    else platform::Clock::Instance().Advance(50);
  }
  // The writer's thread posts its last report just before it ends: ended before the process.
  writer->Join();
  if (platform::RebootRequestCount() != 0) std::fprintf(stderr, "boot ends: reboot\n");
  else std::fprintf(stderr, "boot ends: started %s\n", launcher::kMainProgram);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[2] : "";
  if ((argc != 2 && mode != "recover" && mode != "boot") || !platform::SetDeviceRoot(argv[1], false)) return 2;
  if (mode == "recover") {
    platform::RecoverCutInstallation({launcher::kUpdatePackage, launcher::kPackageCopy});
    ::_exit(0);
  }
  platform::RegisterPackageInstaller();
  if (mode == "boot") {
    if (!Boot()) return 2;
  } else {
    platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
    launcher::RunUpdate();
  }
  std::fflush(nullptr);
  // Straight out, as at the reboot: nothing of the process's end runs under the tracer.
  const bool started = mode == "boot" && platform::RebootRequestCount() == 0 && ProgramStarted();
  ::_exit(platform::RebootRequestCount() == 1 || started ? 0 : 1);
}
