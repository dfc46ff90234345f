// A child process for the registry's kill test: a boot's first registry read, which
// keeps a damaged store aside and writes its well-formed entries over it.
//   platform_registry_child ROOT
#include "platform/Files.h"
#include "platform/Registry.h"

int main(int argc, char** argv) {
  if (argc != 2 || !platform::SetDeviceRoot(argv[1], false)) return 2;
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey("\\Software\\Quorlin\\Service", &key) == platform::ERROR_SUCCESS) platform::RegCloseKey(key);
  return 0;
}
