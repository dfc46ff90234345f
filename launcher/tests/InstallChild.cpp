// A child process for the kill tests: the launcher's update thread applies the update
// files waiting in the device root, its pauses passing at once, and the process ends
// with 0 at the reboot request.
//   launcher_install_child ROOT
#include <unistd.h>

#include <cstdio>

#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/testing/TestSupport.h"

int main(int argc, char** argv) {
  if (argc != 2 || !platform::SetDeviceRoot(argv[1], false)) return 2;
  platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
  platform::RegisterPackageInstaller();
  launcher::RunUpdate();
  std::fflush(nullptr);
  // Straight out, as at the reboot: nothing of the process's end runs under the tracer.
  ::_exit(platform::RebootRequestCount() == 1 ? 0 : 1);
}
