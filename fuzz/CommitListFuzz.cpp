// The start's reading of the list of moves that an installation cut off left in the
// device root ("\Temp\PackageStaging\Commit.lst", or "Rollback.lst" once its rollback
// began; the first byte of the input chooses): each input is laid out with a few staged
// and moved-aside files beside the unit's own, and the start's recovery runs on it. The
// lines say "replace NAME", "add NAME" or "folder NAME", and the list ends with
// "end N". Whatever the list says, the launcher's program stays.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("commit-list-fuzz-" + std::to_string(::getpid()));
  static const bool ready = [] {
    std::filesystem::create_directories(root);
    platform::SetDeviceRoot(root);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  std::error_code ec;
  for (const char* folder : {"NAND Flash", "Temp"}) std::filesystem::remove_all(root / folder, ec);
  platform::CreateDirectory("\\NAND Flash\\Font");
  platform::CreateDirectory("\\Temp\\PackageStaging");
  platform::SetDebugFile("\\Temp\\fuzz.log");
  platform::ReplaceFileBytes("\\NAND Flash\\Font\\English.dll", "new strings");
  platform::ReplaceFileBytes("\\NAND Flash\\Quorlin.exe", "program");
  platform::ReplaceFileBytes("\\NAND Flash\\brisvane.exe", "launcher");
  platform::ReplaceFileBytes("\\Temp\\PackageStaging\\old0", "old strings");
  platform::ReplaceFileBytes("\\Temp\\PackageStaging\\new1", "new table");
  const char* list = data[0] & 1 ? "\\Temp\\PackageStaging\\Rollback.lst" : "\\Temp\\PackageStaging\\Commit.lst";
  platform::ReplaceFileBytes(list, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  platform::RecoverCutInstallation();
  if (!platform::FileExists("\\NAND Flash\\brisvane.exe")) __builtin_trap();
  return 0;
}
