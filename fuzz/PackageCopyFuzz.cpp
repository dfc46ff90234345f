// The launcher's copy of the firmware package ("UPDATE.BIN", from the stick through the
// NAND flash) to the cabinet that its installer opens: whatever the package holds, the
// copy is the package byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "launcher/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  fuzz::WriteRootFile("NAND Flash/UPDATE.BIN", data, size);
  launcher::CopyFileBlocks(launcher::kUpdatePackage, launcher::kPackageCopy);
  std::string copied;
  if (platform::ReadFileBytes(launcher::kPackageCopy, copied) != platform::FileResult::Ok ||
      copied != std::string_view(reinterpret_cast<const char*>(data), size))
    __builtin_trap();
  return 0;
}
