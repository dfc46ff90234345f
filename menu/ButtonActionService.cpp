// The Service page keys: anti-aliasing, the calibration restore and the update checks.
#include "menu/ButtonActionService.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "hardware/Hardware.h"
#include "menu/ButtonActionChannel.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using key_step::SelectedId;

constexpr UINT kCaptionCalibration = 3205;

CSettingArchive& Settings() { return GetSettingArchive(); }

void PressServiceKey() { GetMenuManager().PressButton(GetMenuManager().GetPage(MenuPage::Service), 0); }

struct CalFile {
  const char* current;
  const char* backup;
};
constexpr CalFile kCalFiles[] = {
    {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh1_bk.txt"},
    {"\\NAND Flash\\CalDual.txt", "\\NAND Flash\\CalDual_bk.txt"},
    {"\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalCh2_bk.txt"},
};

void SetReadOnly(const char* path, bool readOnly) {
  if (platform::FileExists(path))
    platform::SetFileAttributes(path, readOnly ? platform::FILE_ATTRIBUTE_READONLY : platform::FILE_ATTRIBUTE_NORMAL);
}

bool HasFile(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}

}  // namespace

// ===== Calibration restore

bool RestoreCalibrationBackups() {
  // All three backups must be there before anything is touched: a missing one keeps the
  // current tables.
  for (const CalFile& f : kCalFiles)
    if (!platform::FileExists(f.backup)) return false;
  bool ok = true;
  for (const CalFile& f : kCalFiles) {
    SetReadOnly(f.current, false);
    SetReadOnly(f.backup, false);
    // The chunked copy writes a temporary file beside the table and renames it over the
    // table only when the whole backup was copied.
    ok = CSettingArchive::CopyFileChunked(f.backup, f.current) && ok;
    SetReadOnly(f.current, true);
    SetReadOnly(f.backup, true);
  }
  return ok;
}

void CSelfCalRestore::Action() {
  CSettingArchive& s = Settings();
  if (!RestoreCalibrationBackups()) {
    // Part of the backups is missing: the current factors stay and the user is told.
    GetScopeView().ShowMessageText("Calibration backups are missing. The current calibration factors are kept.",
                                   "Calibration Message");
    PressServiceKey();
    return;
  }
  GetScopeView().ShowMessage2Timed(1537, kCaptionCalibration);
  s.m_bSelfCalRequested = 0;
  s.m_bSelfCalRunning = 0;
  PressServiceKey();
  s.ReloadCalibration();
}

// ===== Anti-aliasing

void CAntiAliasing::Action() {
  switch (SelectedId(*this)) {
    case 1421:
      Settings().SetAntiAliasing(1);
      break;
    case 1422:
      Settings().SetAntiAliasing(0);
      break;
    default:
      LOG_EXCEPTION("CAntiAliasing::Action");
      break;
  }
  GetHardware().NotifySettingChanged();
}

void CAntiAliasing::Update() { SelectById(Settings().m_bAntiAliasing ? 1421 : 1422); }

// ===== Update files on the stick

std::string CheckUpdateFiles(const std::string& root, bool listedSerial) {
  std::vector<std::string> names;
  for (const platform::FileInfo& file : platform::FindFiles(root + "\\*")) names.push_back(file.name);
  const auto has = [&](std::string_view name) { return HasFile(names, name); };
  if (has("daqNewA.xsvf") != has("daqNewC.xsvf")) return "Please copy both daqNewA.xsvf and daqNewC.xsvf into USB Device\n";
  if (has("kernelb.bin") != has("kernelc.bin")) return "Please copy both KERNELB.BIN and KERNELC.BIN into USB Device\n";
  if (has("kernelb.bin")) {
    const char* chosen = listedSerial ? "KERNELB.BIN" : "KERNELC.BIN";
    platform::DebugPrintf(listedSerial ? "\r\nCopy kernal B\r\n" : "\r\nCopy kernal C\r\n");
    for (const std::string& name : names) {
      if (HasFile({name}, chosen)) {
        platform::MoveFile(root + "\\" + name, root + "\\KERNEL.BIN", true);
        names.push_back("KERNEL.BIN");
        break;
      }
    }
  }
  if (has("update.bin")) {
    return "Please remove the file update.bin. \n\nPlease copy the correct FW files (updateNewATN.bin & "
           "updateNewATO.bin) \ninto USB drive.\n";
  }
  if (has("updateNewATN.bin") != has("updateNewATO.bin"))
    return "Please copy both updateNewATN.bin \nand updateNewATO.bin into USB Device\n";
  if (!has("updateNewATO.bin") && !has("updateNewATN.bin") && !has("kernel.bin")) return "3104";
  return {};
}

// placeholder: does nothing until the menu actions exist.
void CUpdateOK::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CUpdateOK::Update() {}

// placeholder: does nothing until the menu actions exist.
void CUpdateCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CSelfCalOK::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSelfCalOK::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSelfCalCancel::Action() {}
