// The Service page keys: anti-aliasing, the self-calibration and its restore, and the
// update checks.
#include "menu/ButtonActionService.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

#include "hardware/Hardware.h"
#include "hardware/SelfCalibration.h"
#include "menu/ButtonActionChannel.h"
#include "menu/CalibrationSetup.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/ScopeViewUpdate.h"
#include "shell/UsbManager.h"

namespace {

using key_step::SelectedId;

constexpr UINT kCaptionCalibration = 3205;

CSettingArchive& Settings() { return GetSettingArchive(); }

void PressServiceKey() { GetMenuManager().PressButton(GetMenuManager().GetPage(MenuPage::Service), 0); }

using cal_setup::CalFile;
using cal_setup::kCalFiles;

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
  GetScopeView().ShowMessage2Timed(1537, kCaptionCalibration, 1);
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

namespace {

constexpr UINT kCaptionUpdate = 3206;
constexpr UINT kBox149 = 149, kBox210 = 210;

bool PopupVisible(UINT id) {
  CPopupManager& popups = GetPopupManager();
  platform::CDialog* current = popups.m_pCurrent;
  return current && current->IsWindowVisible() && (id == 0 || popups.m_nCurrentId == id);
}

// Refuses the update with a message and puts the Service menu back.
void RefuseUpdate(const std::string& text) {
  CScopeView& view = GetScopeView();
  if (text == "3104") {
    view.ShowMessage(3104, kCaptionUpdate);
  } else {
    view.ShowMessageText(text, "Firmware Update");
  }
  PressServiceKey();
}

// The unit's serial number from the first 10 characters of its record, when it opens.
void ReadSerialNumber() {
  std::string record;
  if (platform::ReadFileBytes("\\NAND Flash\\SysInfo.txt", record, platform::kMaxValueFileBytes) != platform::FileResult::Ok) return;
  GetHardware().SetSerialNumber(record.substr(0, std::min<size_t>(10, record.size())));
}

}  // namespace

void CUpdateOK::Action() {
  CScopeView& view = GetScopeView();
  if (view.m_bFirmwareUpdate) {
    view.m_bFirmwareUpdate = 0;
    const platform::RECT busy{80, 191, 600, 241};
    view.InvalidateRect(&busy, FALSE);
    return;
  }
  ReadSerialNumber();
  switch (GetUsbManager().GetUsbStorageState(1)) {
    case kUsbStorageMounted:
      break;
    case kUsbNotHost:
      view.ShowMessageTimed(3086, kCaptionUpdate, 1);
      PressServiceKey();
      return;
    default:
      view.ShowMessage(3085, kCaptionUpdate);
      PressServiceKey();
      return;
  }
  const std::string refusal = CheckUpdateFiles("\\Hard Disk", view.IsListedSerial() == 1);
  if (!refusal.empty()) {
    RefuseUpdate(refusal);
    return;
  }
  const CSettingArchive& s = Settings();
  const CLoggerView& logger = *GetLoggerView();
  if ((s.m_nLoggerKind == 1 && !logger.m_bMeterStopped) || (s.m_nLoggerKind == 2 && !logger.m_bScopeStopped)) {
    view.ShowMessageText("Logger is on. Please try again after turn off.", "Firmware Update");
    PressServiceKey();
    return;
  }
  // The program's end waits for the copy worker; once it is ending none starts.
  if (!view.m_workers.Enter()) return;
  m_bEnable = 0;
  view.SetTimer(4, 250);
  // The copy worker runs on its own; nothing keeps its handle. It runs at the highest
  // priority on the board; the host's scheduler has no use for the hint.
  std::thread([] {
    PrepareUpdateThread();
    GetScopeView().m_workers.Leave();
  }).detach();
}

void CUpdateOK::Update() {
  Settings().m_nMenuCurrent = 45;
  if (!PopupVisible(0) && !GetScopeView().m_bFirmwareUpdate) {
    GetScopeView().ShowMessage2(3106, kCaptionUpdate);
    m_bEnable = 1;
  }
}

void CUpdateCancel::Action() {
  CScopeButton* ok = GetMenuManager().GetPage(MenuPage::FirmwareUpdate);
  ok = ok ? ok->m_pChild[3] : nullptr;
  if (PopupVisible(kBox149)) {
    GetPopupManager().Close();
    if (ok) ok->m_bEnable = 0;
  } else if (PopupVisible(kBox210)) {
    GetScopeView().m_bFirmwareUpdate = 0;
    GetPopupManager().Close();
    PressServiceKey();
  } else if (!PopupVisible(0)) {
    GetScopeView().ShowMessageTimed(3107, kCaptionUpdate, 1);
    if (ok) ok->m_bEnable = 1;
  }
}

// ===== Self-calibration

namespace {

constexpr int kMenuSelfCal = 35;
constexpr UINT kMessageBox210Guard = 1;

void EnableSelfCalKeys(int32_t restore, int32_t ok) {
  CMenuManager& menu = GetMenuManager();
  menu.m_nSelfCalKeyEnable[0] = restore;
  menu.m_nSelfCalKeyEnable[1] = ok;
}

void SetCalibrationTablesReadOnly(bool readOnly) {
  cal_setup::SetCalTableAttributes(readOnly ? platform::FILE_ATTRIBUTE_READONLY : platform::FILE_ATTRIBUTE_NORMAL);
}

void StartSelfCalibration() {
  CSettingArchive& s = Settings();
  s.m_bCalibrationChanged = 0;
  if (platform::FileExists("\\NAND Flash\\SelfCalResult.txt")) platform::DeleteFile("\\NAND Flash\\SelfCalResult.txt");
  if (!s.m_bRunning) s.SetRunStop(1);
  SetCalibrationTablesReadOnly(false);
  // The menu key pulses the relays whether or not a latch changed.
  cal_setup::PrepareSelfCalibrationInputs(cal_setup::Latch::Always);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelPosition(channel, 0, 1);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, 0.0);
  cal_setup::SweepAuto();
  cal_setup::ClearTimeCheck();
  cal_setup::StartSelfCalibrationPasses();
  s.m_bCheckResultChanged = 0;
  cal_setup::ShowSelfCalibrationProgress();
}

// The confirmed cancel of a running self-calibration: the channels back on their normal
// inputs and ranges, the engines idle and the math mode of before.
void AbortSelfCalibration() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  GetPopupManager().Close();
  for (int channel = 0; channel < 2; ++channel) {
    hw.m_nCalInput[channel] = 0;
    s.SetHC595(0, 0);
  }
  for (int channel = 0; channel < 2; ++channel) s.SetVoltDivisionHw(channel, s.ChannelRecord(channel)->m_nVoltIndex, 0);
  s.m_bSelfCalRequested = 0;
  s.m_bSelfCalRunning = 0;
  SetCalibrationTablesReadOnly(true);
  EnableSelfCalKeys(1, 1);
  PressServiceKey();
  hw.SetChannelCalMode(0, s.m_Channel1.m_bShow, s.m_Channel2.m_bShow);
  if (s.m_bTdcCalDone) s.m_bTdcCalDone = 0;
  if (s.m_bSelfCalPending == 0) s.m_bSelfCalPending = 1;
  s.SetMathMode(s.m_nSavedMathMode);
  GetScopeView().UpdateStatusBar();
}

}  // namespace

void CSelfCalOK::Action() {
  const CSettingArchive& s = Settings();
  if (!s.m_bSelfCalRunning) {
    StartSelfCalibration();
  } else if (s.m_bSelfCalRequested) {
    AbortSelfCalibration();
  }
  // Running without a pending cancel: the batch goes on.
}

void CSelfCalOK::Update() {
  CSettingArchive& s = Settings();
  if (s.m_nMenuCurrent != kMenuSelfCal) {
    s.m_nMenuCurrent = kMenuSelfCal;
    GetScopeView().ShowMessage2Timed(3034, kCaptionCalibration, kMessageBox210Guard);
  }
  // Factors can be restored once a calibration has finished, never while one runs.
  GetMenuManager().m_nSelfCalKeyEnable[0] = !s.m_bSelfCalRunning && s.m_bSelfCalPending ? 1 : 0;
}

void CSelfCalCancel::Action() {
  CSettingArchive& s = Settings();
  if (!s.m_bSelfCalRunning) {
    s.m_bSelfCalRequested = 0;
    GetPopupManager().Close();
    PressServiceKey();
  } else if (!s.m_bSelfCalRequested) {
    s.m_bSelfCalRequested = 1;
    GetMenuManager().m_nSelfCalKeyEnable[1] = 1;
    GetScopeView().ShowMessage2Timed(3035, kCaptionCalibration, kMessageBox210Guard);
  } else {
    GetPopupManager().Close();
    GetMenuManager().m_nSelfCalKeyEnable[1] = 0;
    s.m_bSelfCalRequested = 0;
  }
}
