// The calibration record file and the chunked file copy.
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"

namespace {

constexpr const char* kCalInfoPath = "\\Nand Flash\\CalInfo.txt";
constexpr size_t kCopyBlock = 4096;

}  // namespace

void CSettingArchive::SaveCalInfo() {
  platform::ReplacingFile file;
  if (file.Open(kCalInfoPath, platform::kOpenText) != platform::FileResult::Ok) return;
  for (int32_t value : {m_cal_year, m_cal_month, m_cal_day, m_cal_temperature})
    file->Printf("%X\n", static_cast<unsigned>(value));
  file.Commit();
}

// The copy goes through a replacing file, which takes the destination's place only when
// every block arrived: a failed copy never leaves a partial calibration file, setup slot
// or FPGA image under the destination's name.
BOOL CSettingArchive::CopyFileChunked(std::string_view source, std::string_view destination) {
  platform::File from;
  if (const platform::FileResult result = from.Open(source, platform::kOpenRead); result != platform::FileResult::Ok) {
    platform::DebugPrintf("Couldn't open source file: %.1024s", platform::FileResultText(result));
    return FALSE;
  }
  platform::ReplacingFile to;
  if (const platform::FileResult result = to.Open(destination); result != platform::FileResult::Ok) {
    platform::DebugPrintf("Couldn't open dest file: %.1024s", platform::FileResultText(result));
    return FALSE;
  }
  std::vector<char> block(kCopyBlock);
  bool ok = true;
  for (size_t got; ok && (got = from.Read(block.data(), block.size())) != 0;) ok = to->Write(block.data(), got) == got;
  // A read error looks like the end of the file: compare what was copied with the size.
  ok = ok && to->Flush() && to->Tell() == from.Size() && to.Commit();
  if (!ok) {
    LOG_EXCEPTION("CSettingArchive::CopyFileChunked");
    return FALSE;
  }
  return TRUE;
}
