// A child process for the registry's kill test: a boot's first registry read, killed at
// its nth change of a file (0: never), as a cut at that point would leave the store.
//   platform_registry_child ROOT N
#include <cstdlib>
#include <string>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/FileChangeKill.h"

int main(int argc, char** argv) {
  if (argc != 3 || !platform::SetDeviceRoot(argv[1], false)) return 2;
  platform::test::KillAtFileChange(std::atoi(argv[2]));
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey("\\Software\\Quorlin\\Service", &key) == platform::ERROR_SUCCESS) platform::RegCloseKey(key);
  platform::test::KillAtFileChange(0);
  return 0;
}
