// The data logger's pages (scope logging, meter logging), the confirmations of starting,
// stopping, switching and leaving a recording, and the meter/logger screenshot keys.
#include "menu/ButtonActionLogger.h"

#include <cstdio>
#include <string>

#include "hardware/Hardware.h"
#include "menu/ButtonActionChannel.h"
#include "menu/ButtonActionSaveRecall.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/FolderCopy.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "meter/ViewSupport.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "settings/StorageLocation.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

namespace {

constexpr int32_t kNoLogging = 0, kMeterLogging = 1, kScopeLogging = 2;
constexpr int kScopeAll = 2169, kScopeLast = 2127, kMeterAll = 2171, kMeterLast = 2133;
constexpr int kStatisticsNone = 2163, kStatisticsA = 2164, kStatisticsB = 2165;
constexpr int kViewMeter = 3, kViewLogger = 4;
constexpr int kIdLoggerErase = 53, kIdImageErase = 57, kIdStatistics = 33;
constexpr UINT kCaptionLogger = 3207, kCaptionSave = 3208;
constexpr int kReplayAsRelease = 72;
constexpr int kFrequency = 2234;
// The "Letzte" window shows the last eleven records.
constexpr int kLastRecords = 11;

CSettingArchive& Settings() { return GetSettingArchive(); }
CLoggerView& Logger() { return *GetLoggerView(); }
CMeterView& Meter() { return *GetMeterView(); }

// The range and save keys (F4, F5) of a logging page.
void EnablePageKeys(MenuPage page, int32_t enable) {
  for (int slot : {3, 4}) EnablePageKey(page, slot, enable);
}

bool ScopeRunning() { return Settings().m_nLoggerKind == kScopeLogging && Logger().m_bScopeStopped == 0; }
bool MeterRunning() { return Settings().m_nLoggerKind == kMeterLogging && Logger().m_bMeterStopped == 0; }

// The graph shows a recording from its start.
void ResetGraphWindow() {
  CLoggerView& logger = Logger();
  logger.SetGraphZoom(0);
  logger.SetGraphScroll(0);
  logger.m_nLastStart = 0;
}

// A kind's recording begins: both kinds run afresh from now, records cleared.
void EnterLogging(int32_t kind, int view) {
  CSettingArchive& s = Settings();
  CLoggerView& logger = Logger();
  if (kind == kMeterLogging) s.m_nLoggerKind = kind;
  GetHardware().m_Overlay.ShowOverlay(1);
  view_shell::SwitchView(view);
  s.m_nLoggerKind = kind;
  logger.ResetRecords();
  if (kind == kMeterLogging) {
    logger.SetMeterLoggerStopped(0);
    logger.SetScopeLoggerStopped(0);
  } else {
    logger.SetScopeLoggerStopped(0);
    logger.SetMeterLoggerStopped(0);
  }
  ResetGraphWindow();
}

// The tick runs again from now and the recording counts as unsaved.
void RestartTick() {
  CLoggerView& logger = Logger();
  logger.StartTick();
  logger.m_tStart = CLoggerView::MonotonicSeconds();
  logger.m_bUnsaved = 1;
}

void RepaintMeterLoggerArea() {
  if (!Settings().m_bHelpMode) Meter().InvalidateMeterArea();
}

// The meter and logger save location as their storage key shows it.
int LoggerLocation() { return ShownStorageLocation(Settings().m_nMeterLoggerSaveLocation); }

// The caption of the save keys by the logger save location.
void SaveKeyCaption(CScopeButton& key, int notErase) {
  const int location = LoggerLocation();
  const int id = location == kLocationErase ? 1543 : location == kLocationTransfer ? 1545 : notErase;
  std::string text;
  key.SetCaption(GetMenuManager().LoadStringFormat(text, id));
}

std::string LoggerSlotFolder() {
  char folder[64];
  std::snprintf(folder, sizeof folder, "\\NAND Flash\\Log Data\\Slot_%d", Settings().m_nLoggerSlot);
  return folder;
}

std::string ScreenshotSlotFolder() {
  char folder[64];
  std::snprintf(folder, sizeof folder, "\\NAND Flash\\MetLogBMP24\\Slot_%d", Settings().m_nSaveSlot);
  return folder;
}

// The logged data of the logger slot to "<USB root>\Log Data\Slot_<n>".
bool TransferLoggerSlot() {
  const std::string root = GetScopeView().GetUsbRoot() + "\\Log Data";
  char slot[32];
  std::snprintf(slot, sizeof slot, "\\Slot_%d", Settings().m_nLoggerSlot);
  platform::CreateDirectory(root);
  platform::CreateDirectory(root + slot);
  return CopyFolderFiles(nullptr, LoggerSlotFolder(), root + slot) != 0;
}

// The save keys of both kinds: meter false for the scope logger.
void SaveLoggedData(bool meter) {
  CSettingArchive& s = Settings();
  CLoggerView& logger = Logger();
  GetPopupManager().Close();
  const int location = LoggerLocation();
  if (!meter && s.m_nScopeLoggerItemCount == 0 && (location == kLocationUsb || location == kLocationInternal)) {
    GetScopeView().ShowMessage(3105, kCaptionLogger);
    return;
  }
  const char* where = meter ? "CLoggerMeterSaveData::Action" : "CLoggerScopeSaveData::Action";
  switch (location) {
    case kLocationErase:
      OpenConfirmation(kIdLoggerErase, 1540, kCaptionLogger, MenuPage::ConfirmLoggerErase);
      return;
    case kLocationTransfer:
      if (!UsbReadyForSave(1, kCaptionLogger, where)) return;
      GetScopeView().ShowMessage2(TransferLoggerSlot() ? 1541 : 1546, kCaptionLogger);
      return;
    case kLocationUsb:
      if (!UsbReadyForSave(1, kCaptionLogger, where)) return;
      break;
    case kLocationInternal:
      break;
    default:
      LOG_EXCEPTION(where);
      return;
  }
  // The view's timer 4 writes the pages one second from now.
  logger.m_bSaveRequest = 1;
  if (meter) {
    Meter().StartSaveTimer();
    Meter().m_bProgress = 1;
    Meter().StartProgressThread();
  } else {
    logger.StartSaveTimer();
    logger.m_bBusy = 1;
    logger.StartProgressThread();
  }
}

// The erase keys: close, back to the page before, and the result.
void FinishErase(bool erased) {
  GetPopupManager().Close();
  ReturnToPreviousPage();
  GetScopeView().ShowMessageTimed(erased ? 1548 : 1549, kCaptionSave, erased ? 0 : 1);
}

// The pending key of an exit confirmation, replayed in the scope view.
void ReplayPendingKey() {
  const int key = GetMenuManager().m_nPendingKey;
  if (key == kReplayAsRelease) {
    GetScopeView().OnKeyRelease(static_cast<platform::WPARAM>(key), 0);
  } else {
    GetScopeView().OnGlobalKeyDown(static_cast<platform::WPARAM>(key), 0);
  }
}

// The display range keys: the "Letzte" window of a stopped recording starts eleven records
// before its end; any other change shows the recording from its start.
void ApplyDisplayRange(bool stopped, bool last) {
  CLoggerView& logger = Logger();
  if (stopped && last) {
    logger.m_nLastStart = logger.m_nRecordCount >= kLastRecords ? logger.m_nRecordCount - kLastRecords : 0;
  } else {
    logger.SetGraphZoom(0);
    logger.SetGraphScroll(0);
  }
}

// A stop: the "Letzte" window when that range is shown and there are more than ten
// records, else the graph from its start.
void ApplyStopWindow(bool last) {
  CLoggerView& logger = Logger();
  if (last && logger.m_nRecordCount > 10) {
    logger.m_nLastStart = logger.m_nRecordCount - kLastRecords;
  } else {
    logger.SetGraphScroll(0);
  }
}

bool LocationShowsSlot(int location) {
  return location == kLocationInternal || location == kLocationErase || location == kLocationTransfer;
}

}  // namespace

// ===== Storage, location and quick-print keys

void CMeterAndLoggerStorage::Action() {
  StoreOption(*this, Settings().m_nMeterLoggerSaveLocation, "CMeterAndLoggerStorage::Action");
}
void CMeterAndLoggerStorage::Update() { SelectById(static_cast<uint32_t>(Settings().m_nMeterLoggerSaveLocation)); }

void CMeterAndLoggerQuickPrint::Action() {
  StoreOption(*this, Settings().m_nMeterLoggerQuickPrint, "CMeterAndLoggerQuickPrint::Action");
}
void CMeterAndLoggerQuickPrint::Update() { SelectById(static_cast<uint32_t>(Settings().m_nMeterLoggerQuickPrint)); }

namespace {

bool LoggerSlotShown() {
  const CSettingArchive& s = Settings();
  return LocationShowsSlot(LoggerLocation()) &&
         (s.m_nDisplayMode == kViewMeter || s.m_nDisplayMode == kViewLogger);
}

}  // namespace

void CSaveLocationLogger::Action() { OpenSlotBrowser(!LoggerSlotShown(), ViewCaption(), true); }
void CSaveLocationLogger::Update() { SetCaption(LocationCaption(LoggerSlotShown(), Settings().m_nLoggerSlot)); }

void CMeterAndLoggerSaveBmpLocation::Action() {
  OpenSlotBrowser(!LocationShowsSlot(LoggerLocation()), ViewCaption(), true);
}
void CMeterAndLoggerSaveBmpLocation::Update() {
  const CSettingArchive& s = Settings();
  SetCaption(LocationCaption(LocationShowsSlot(LoggerLocation()), s.m_nSaveSlot));
}

// ===== Screenshots of the meter and logger screens

void CMeterAndLoggerSaveBmpSaveData::Action() {
  CScopeView& view = GetScopeView();
  constexpr const char* where = "CMeterAndLoggerSaveBmpSaveData::Action";
  switch (LoggerLocation()) {
    case kLocationInternal:
      // A request still pending is left alone: one screenshot per paint.
      if (!view.m_bMeterLoggerImageRequest) view.m_bMeterLoggerImageRequest = 1;
      break;
    case kLocationErase:
      OpenConfirmation(kIdImageErase, 1540, kCaptionSave, MenuPage::ConfirmMeterLoggerImageErase);
      break;
    case kLocationUsb:
      if (UsbReadyForSave(1, kCaptionSave, where)) view.m_bMeterLoggerImageRequest = 1;
      break;
    case kLocationTransfer:
      if (!UsbReadyForSave(1, kCaptionSave, where)) return;
      view.ShowMessage2(TransferDatedCopy(ScreenshotSlotFolder(), Settings().m_nSaveSlot, "bmp", "Meter_Logger") ? 1541
                                                                                                               : 1546,
                        kCaptionSave);
      break;
    default:
      LOG_EXCEPTION(where);
      break;
  }
}

void CMeterAndLoggerSaveBmpSaveData::Update() { SaveKeyCaption(*this, 1558); }

void CMeterAndLoggerEraseBmpOk::Action() { FinishErase(DeleteFolderTree(nullptr, ScreenshotSlotFolder()) != 0); }

void CLoggerConfirmYes::Action() {
  ReturnToPreviousPage();
  GetPopupManager().Close();
  Logger().m_bQuickCaptureRequest = 1;
}

// ===== Scope logging page

void CLoggerScopeStatistics::Action() {
  CSettingArchive& s = Settings();
  switch (s.m_nScopeLoggerItemCount) {
    case 2: {
      const int16_t choice = s.m_nScopeLoggerStatistic;
      if (choice == kStatisticsNone) s.m_nScopeLoggerStatistic = kStatisticsA;
      else if (choice == kStatisticsA) s.m_nScopeLoggerStatistic = kStatisticsB;
      else if (choice == kStatisticsB) s.m_nScopeLoggerStatistic = kStatisticsNone;
      break;
    }
    case 1:
      s.m_nScopeLoggerStatistic = kStatisticsA;
      break;
    default:
      s.m_nScopeLoggerStatistic = kStatisticsNone;
      break;
  }
  Logger().RedrawScopeGraph();
  GetMenuManager().RedrawSoftKeyBar();
}

void CLoggerScopeStatistics::Update() {
  CSettingArchive& s = Settings();
  const CLoggerView& logger = Logger();
  s.m_nMenuCurrent = kIdStatistics;
  switch (s.m_nScopeLoggerStatistic) {
    case kStatisticsNone: m_strValue = logger.GetStatisticsLabel(); break;
    case kStatisticsA: m_strValue = logger.GetQuantityLabelA(); break;
    case kStatisticsB: m_strValue = logger.GetQuantityLabelB(); break;
    default: break;
  }
}

void CLoggerScopeShow::Action() {
  CSettingArchive& s = Settings();
  StoreOption(*this, s.m_nScopeLoggerState, "CLoggerScopeShow::Action");
  ApplyDisplayRange(Logger().m_bScopeStopped != 0, s.m_nScopeLoggerState == kScopeLast);
  Logger().RedrawScopeGraph();
}

void CLoggerScopeShow::Update() {
  SelectById(static_cast<uint32_t>(Settings().m_nScopeLoggerState));
  m_bEnable = ScopeRunning() ? 0 : 1;
}

void CLoggerScopeSaveData::Action() { SaveLoggedData(false); }

void CLoggerScopeSaveData::Update() {
  CSettingArchive& s = Settings();
  // Opened during meter logging, the page switches to scope logging.
  if (s.m_nLoggerKind == kMeterLogging) EnterLogging(kScopeLogging, kViewLogger);
  m_bEnable = ScopeRunning() ? 0 : (s.m_nScopeLoggerItemCount != 0 ? 1 : 0);
  SaveKeyCaption(*this, 2166);
}

// ===== Meter logging page

void CLoggerMeterShow::Action() {
  CSettingArchive& s = Settings();
  StoreOption(*this, s.m_nMeterLoggerState, "CLoggerMeterShow::Action");
  ApplyDisplayRange(Logger().m_bMeterStopped != 0, s.m_nMeterLoggerState == kMeterLast);
  Meter().RedrawLoggerGraph();
}

void CLoggerMeterShow::Update() {
  SelectById(static_cast<uint32_t>(Settings().m_nMeterLoggerState));
  m_bEnable = MeterRunning() ? 0 : 1;
}

void CLoggerMeterSaveData::Action() { SaveLoggedData(true); }

void CLoggerMeterSaveData::Update() {
  // Opening the page starts meter logging unless it is already set.
  if (Settings().m_nLoggerKind != kMeterLogging) EnterLogging(kMeterLogging, kViewMeter);
  m_bEnable = MeterRunning() ? 0 : 1;
  SaveKeyCaption(*this, 2166);
}

void CLoggerEraseDataOk::Action() { FinishErase(DeleteFolderTree(nullptr, LoggerSlotFolder()) != 0); }

// ===== Start and stop confirmations

namespace {

// Starts a kind afresh: records cleared, the window at the start, the kind's page with
// its range and save keys disabled while it runs.
void StartAfresh(bool meter) {
  CLoggerView& logger = Logger();
  logger.ResetRecords();
  meter ? logger.SetMeterLoggerStopped(0) : logger.SetScopeLoggerStopped(0);
  ResetGraphWindow();
  const MenuPage page = meter ? MenuPage::DmmLogging : MenuPage::ScopeLogging;
  EnablePageKeys(page, 0);
  GetMenuManager().RedrawSoftKeyBar();
  RestartTick();
  if (meter) {
    RepaintMeterLoggerArea();
  } else {
    logger.RedrawScopeGraph();
  }
  PressPage(page);
}

void Stop(bool meter) {
  CSettingArchive& s = Settings();
  CLoggerView& logger = Logger();
  logger.StopTick();
  meter ? logger.SetMeterLoggerStopped(1) : logger.SetScopeLoggerStopped(1);
  ApplyStopWindow(meter ? s.m_nMeterLoggerState != kMeterAll : s.m_nScopeLoggerState != kScopeAll);
  GetMenuManager().RedrawSoftKeyBar();
  if (meter) {
    if (!s.m_bHelpMode) {
      Meter().InvalidateMeterArea();
      GetPopupManager().Close();
    }
  } else {
    logger.RedrawScopeGraph();
    GetPopupManager().Close();
  }
  PressPage(meter ? MenuPage::DmmLogging : MenuPage::ScopeLogging);
}

}  // namespace

void CStartScopeLoggingOk::Action() { StartAfresh(false); }
void CStartMeterLoggingOk::Action() { StartAfresh(true); }
void CStopScopeLoggingOk::Action() { Stop(false); }
void CStopMeterLoggingOk::Action() { Stop(true); }

// ===== Leaving logging

void CExitScopeLoggerOk::Action() {
  CLoggerView& logger = Logger();
  Settings().m_nLoggerKind = kNoLogging;
  GetHardware().m_Overlay.ShowOverlay(0);
  view_shell::ResetAutoShutdownTimer(1);
  view_shell::SwitchView(1);
  ReplayPendingKey();
  logger.ResetRecords();
  logger.StopTick();
}

void CExitMeterLoggerOk::Action() {
  CLoggerView& logger = Logger();
  Settings().m_nLoggerKind = kNoLogging;
  // As the meter view's own keys leave meter logging: the meter logger is set running
  // and its tick is killed two steps on, so nothing is recorded.
  logger.SetMeterLoggerStopped(0);
  ReplayPendingKey();
  logger.ResetRecords();
  logger.StopTick();
  GetHardware().m_Overlay.ShowOverlay(0);
  view_shell::ResetAutoShutdownTimer(1);
  view_shell::SwitchView(1);
}

void CExitScopeLoggertoMeterOk::Action() {
  CSettingArchive& s = Settings();
  PressPage(MenuPage::Meter);
  s.m_MeterData.SetRelative(1191);
  s.m_nLoggerKind = kNoLogging;
  GetHardware().m_Overlay.ShowOverlay(1);
  view_shell::SwitchView(kViewMeter);
  Logger().ResetRecords();
  GetBatteryStatus().ChooseBatteryIcon();
  Logger().StopTick();
}

void CExitMeterLoggertoMeterOk::Action() {
  CSettingArchive& s = Settings();
  platform::Sleep(1000);
  Meter().ResetMeterStatistics();
  s.m_nLoggerKind = kNoLogging;
  s.m_MeterData.SetRelative(1191);
  Logger().ResetRecords();
  Logger().StopTick();
  Meter().InvalidateMeterArea();
  PressPage(MenuPage::Meter);
  // The meter module is configured again, except for the frequency function.
  if (s.GetMeterFunction() != kFrequency) s.SetMeterFunction(s.GetMeterFunction());
}

// ===== Switching between the kinds

void CMeterToScopeLoggingOk::Action() {
  CLoggerView& logger = Logger();
  logger.StopTick();
  logger.SetMeterLoggerStopped(1);
  logger.ResetRecords();
  logger.SetScopeLoggerStopped(0);
  ResetGraphWindow();
  EnablePageKeys(MenuPage::ScopeLogging, 0);
  GetMenuManager().RedrawSoftKeyBar();
  RestartTick();
  logger.RedrawScopeGraph();
  // The page's save key moves the kind from meter to scope logging.
  PressPage(MenuPage::ScopeLogging);
}

void CScopeToMeterLoggingOk::Action() {
  Logger().StopTick();
  Settings().m_nLoggerKind = kNoLogging;
  // The page's save key starts meter logging.
  PressPage(MenuPage::DmmLogging);
}

void CMeterToScopeLoggingCancel::Action() {
  PressPage(MenuPage::DmmLogging);
  GetPopupManager().Close();
}

void CScopeToMeterLoggingCancel::Action() {
  PressPage(MenuPage::ScopeLogging);
  GetPopupManager().Close();
}

void CMeterLoggerFunctionOk::Action() {
  PressPage(MenuPage::DmmLogging);
  GetPopupManager().Show(IDD_METER_SOURCE);
}
