// The firmware and kernel images an update copies from the stick: the copy runs in
// chunks while the update runs, and is checked against the source by size and SHA-256
// before it may replace anything. Whatever the image holds, a finished copy is the
// source byte for byte, and the check says so.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/Digest.h"
#include "shell/ScopeView.h"
#include "shell/ScopeViewUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  static const bool folders = [] {
    // The stick, as its arrival makes it: the file layer never creates it.
    std::filesystem::create_directories(platform::DeviceRoot() / "Hard Disk");
    return true;
  }();
  (void)folders;
  fuzz::WriteRootFile("Hard Disk/QUORLIN.EXE", data, size);
  GetScopeView().m_bFirmwareUpdate = 1;
  const int result = CopyFileWithCFile("\\Hard Disk\\QUORLIN.EXE", "\\NAND Flash\\QUORLIN.tmp");
  GetScopeView().m_bFirmwareUpdate = 0;
  if (result != 0) __builtin_trap();
  std::string copied;
  if (platform::ReadFileBytes("\\NAND Flash\\QUORLIN.tmp", copied) != platform::FileResult::Ok ||
      copied != std::string_view(reinterpret_cast<const char*>(data), size))
    __builtin_trap();
  const auto from = platform::FileSha256("\\Hard Disk\\QUORLIN.EXE");
  const auto to = platform::FileSha256("\\NAND Flash\\QUORLIN.tmp");
  if (!from || !to || *from != *to || *to != platform::Sha256(copied)) __builtin_trap();
  return 0;
}
