// A child process for the kill tests: the launcher's update thread applies the update
// files waiting in the device root, its pauses passing at once, and the process ends
// with 0 at the reboot request; with "recover", only the start's recovery of an
// installation cut off runs, and the process ends with 0.
//   launcher_install_child ROOT [recover]
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/testing/TestSupport.h"

int main(int argc, char** argv) {
  const bool recover = argc == 3 && std::string_view(argv[2]) == "recover";
  if ((argc != 2 && !recover) || !platform::SetDeviceRoot(argv[1], false)) return 2;
  if (recover) {
    platform::RecoverCutInstallation({launcher::kUpdatePackage, launcher::kPackageCopy});
    ::_exit(0);
  }
  platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
  platform::RegisterPackageInstaller();
  launcher::RunUpdate();
  std::fflush(nullptr);
  // Straight out, as at the reboot: nothing of the process's end runs under the tracer.
  ::_exit(platform::RebootRequestCount() == 1 ? 0 : 1);
}
