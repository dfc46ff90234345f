// The package installer's reading of a cabinet file: headers, entry names, data
// blocks and their checksums. Every input is installed into a scratch device root.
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
  static const bool ready = [] {
    const auto root = std::filesystem::temp_directory_path() / ("cabinet-fuzz-" + std::to_string(::getpid()));
    platform::SetDeviceRoot(root);
    platform::CreateDirectory("\\NAND Flash");
    platform::CreateDirectory("\\Temp");
    platform::SetDebugFile("\\fuzz.log");
    return true;
  }();
  (void)ready;
  static constexpr const char* kPackage = "\\Temp\\Fuzz.CAB";
  platform::ReplaceFileBytes(kPackage, std::string_view(reinterpret_cast<const char*>(data), size));
  platform::InstallPackage(kPackage);
  platform::DeleteFile(kPackage);
  return 0;
}
