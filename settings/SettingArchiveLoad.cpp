// placeholder: the start-up part of the settings-file loader; the loader itself, with
// the user's loads and the calibration files, comes with the storage functions.
#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/MainFrm.h"

namespace {
constexpr int32_t kFileVersion = 1606;
}  // namespace

int CSettingArchive::Load(std::string_view path, int startup) {
  std::string image;
  int loaded = 0;
  if (platform::ReadFileBytes(path, image) == platform::FileResult::Ok && image.size() >= 8 + sizeof *this) {
    int32_t header[2];
    std::memcpy(header, image.data(), sizeof header);
    platform::DebugPrintf(">>>>File: %d:%d || Unit: %d:%d", header[0], header[1], kFileVersion, m_nModelFlag);
    if (header[0] == kFileVersion && header[1] == m_nModelFlag && startup) {
      std::memcpy(static_cast<void*>(this), image.data() + sizeof header, sizeof *this);
      loaded = 1;
    }
  }
  if (CMainFrame* frame = GetMainFrame()) frame->ResetAutoShutdownTimer(1);
  return loaded;
}
