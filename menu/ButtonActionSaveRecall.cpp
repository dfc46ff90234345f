// The Save, Print and Recall page keys, their confirmation pages and the shared cancel key.
#include "menu/ButtonActionSaveRecall.h"

#include <pthread.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <string>

#include "hardware/Hardware.h"
#include "menu/ButtonActionChannel.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "measure/MeasurementDlg.h"
#include "meter/FolderCopy.h"
#include "meter/MeterView.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "settings/StorageLocation.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"
#include "storage/FolderTreeDlg.h"
#include "storage/ImageSave.h"
#include "storage/RawDataSlots.h"
#include "storage/SlotDate.h"

namespace {

using key_step::SelectedId;

constexpr int kKindSetupTrace = 2179, kKindCsv = 2180, kKindPng = 2181, kKindBmp8 = 2182, kKindBmp24 = 2183,
              kKindRaw = 1557;
constexpr UINT kCaptionSave = 3208, kCaptionLogger = 3207;
constexpr int kViewScope = 1, kViewMeter = 3;
constexpr int kIdLabelEntry = 54, kIdEraseConfirm = 55;
constexpr int kModeRoll = 112;
constexpr int kSweepNormal = 1157;
constexpr DWORD kStatusRegister = 0x60;  // FPGA status window
constexpr WORD kStatusTriggered = 0x400;

CSettingArchive& Settings() { return GetSettingArchive(); }

// The scope save location as the storage key shows it.
int SaveLocation() { return ShownStorageLocation(Settings().m_nSaveLocation); }

// Cuts the text at 299 characters, so longer paths would lose their end. The arguments go to a C
// format, so a std::string has to be passed as c_str().
std::string Format(const char* format, auto... args) {
  char text[300];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The internal slot folder, the slot file's extension and the transfer folder of an image
// or CSV save kind.
struct SlotKind {
  int kind;
  const char* folder;  // below "\NAND Flash"
  const char* extension;
  const char* transfer;  // below "%s\Marvick20x0"
};
// Raw data and setup with trace have no row here: FindSlotKind returns null for them, and the
// callers treat them apart.
constexpr SlotKind kSlotKinds[] = {
    {kKindPng, "PNG", "png", "Images"},
    {kKindBmp8, "BMP8", "bmp", "Images"},
    {kKindBmp24, "BMP24", "bmp", "Images"},
    {kKindCsv, "CSV", "csv", "CSV"},
};

const SlotKind* FindSlotKind(int kind) {
  for (const SlotKind& k : kSlotKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

// False means that the user has already been told why, so callers just return. An unknown state is
// logged under the given name and lets the save go on, which leaves a real problem to show up in
// the copy.
bool UsbReadyForSave(int checkFreeSpace, UINT caption, const char* where) {
  CScopeView& view = GetScopeView();
  switch (GetUsbManager().GetUsbStorageState(checkFreeSpace)) {
    case kUsbStorageMounted:
      return true;
    case kUsbStorageNone:
    case kUsbStorageNotMounted:
      view.ShowMessage(3085, caption);
      return false;
    case kUsbNotHost:
      view.ShowMessageTimed(3086, caption, 1);
      return false;
    case kUsbStorageFull:
      view.ShowMessage(1394, caption);
      return false;
    default:
      LOG_EXCEPTION(where);
      return true;
  }
}

namespace {

// The USB storage check of the save and transfer paths: true when the save may go on.
bool UsbReady(int checkFreeSpace) { return UsbReadyForSave(checkFreeSpace, kCaptionSave, "CPressToSave::UsbReady"); }

// Folders on the stick are made as needed; one that cannot be made shows up as a failed copy.
void MakeFolders(std::initializer_list<std::string> folders) {
  // Made in the order given, so a parent must stand before its subfolders. The results are
  // dropped, which also lets a folder that is already there pass.
  for (const std::string& folder : folders) platform::CreateDirectory(folder);
}

// A thread procedure handed to a new thread.
struct Procedure {
  // Boxed in a struct because a pthread start routine takes an object pointer, and a function
  // pointer does not portably convert to one.
  DWORD (*procedure)(void*);
};

void* RunProcedure(void* start) {
  // Copied out before the delete: once the thread runs, the box made by StartWorkerThread belongs
  // to it.
  const Procedure procedure = *static_cast<Procedure*>(start);
  delete static_cast<Procedure*>(start);
  procedure.procedure(nullptr);
  // Has to be the last step, as it undoes the Enter of StartWorkerThread and the program's end
  // waits for it.
  GetScopeView().m_workers.Leave();
  return nullptr;
}

constexpr size_t kRawSaveStack = 2000000;
constexpr UINT kSaveFailed = 1395;

void ShowTransferResult(bool ok) { GetScopeView().ShowMessage2(ok ? 1541 : 1546, kCaptionSave); }

// A yes/no key over a flag: yes sets 1, no 0, another id is logged.
void StoreYesNo(const CScopeButton& key, int32_t& flag, uint32_t yes, uint32_t no, const char* where) {
  const uint32_t id = SelectedId(key);
  if (id == yes) {
    flag = 1;
  } else if (id == no) {
    flag = 0;
  } else {
    // The flag keeps its old value here.
    LOG_EXCEPTION(where);
  }
}

}  // namespace

void OpenConfirmation(int id, UINT question, UINT caption, MenuPage page) {
  CSettingArchive& s = Settings();
  // A repeated press on the same confirmation must not store that page as its own predecessor, or
  // cancel would lead back to it. The question is not asked again either.
  if (s.m_nMenuCurrent != id) {
    s.m_nMenuPrevious = s.m_nMenuCurrent;
    GetScopeView().ShowMessage2Timed(question, caption, 1);
  }
  s.m_nMenuCurrent = static_cast<int16_t>(id);
  GetMenuManager().PressButton(GetMenuManager().GetPage(page), 0);
}

// Relies on the page number that OpenConfirmation stored when it left the earlier page.
void ReturnToPreviousPage() { GetScopeView().PressMenuKey(Settings().m_nMenuPrevious); }

// ===== Transfer names

std::string TransferNameFromDateRecord(std::string_view record) {
  // An empty name is the failure sign for TransferDatedCopy. A record that could not be read
  // arrives empty and so fails the size test as well.
  if (record.size() != storage::kDateSlotRecordSize) return {};
  std::string name;
  // At most 25 characters are taken, fewer if a null comes first. Characters unfit for a file name
  // and spaces turn into dashes: "12/05 10:30" becomes "12-05-10-30".
  for (char c : record.substr(0, 25)) {
    if (c == '\0') break;
    // The cast keeps bytes from 0x80 up from comparing as negative, and so as control characters,
    // where char is signed.
    const bool illegal = static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*/:<>?\\| ").find(c) != std::string_view::npos;
    name += illegal ? '-' : c;
  }
  return name;
}

// ===== Transfers to the stick

bool TransferDatedCopy(const std::string& folder, int slot, const char* extension, const char* group) {
  const std::string root = GetScopeView().GetUsbRoot() + "\\Marvick20x0";
  const std::string groupFolder = root + "\\" + group;
  const std::string transfer = groupFolder + "\\Transfer";
  MakeFolders({root, groupFolder, transfer});
  std::string record;
  if (platform::ReadFileBytes(Format("%s\\DateSlot_%d.dat", folder.c_str(), slot), record,
                             storage::kMaxDateRecordBytes) != platform::FileResult::Ok) {
    // Whatever a failed read left behind must not supply a name.
    record.clear();
  }
  // The copy is named after the slot's date text and not its number, so without a usable date
  // record nothing is copied.
  const std::string name = TransferNameFromDateRecord(record);
  if (name.empty()) return false;
  return platform::CopyFile(Format("%s\\Slot_%d.%s", folder.c_str(), slot, extension),
                            Format("%s\\%s.%s", transfer.c_str(), name.c_str(), extension), false) ==
         platform::FileResult::Ok;
}

bool TransferImageOrCsv(int kind, int slot) {
  const SlotKind* k = FindSlotKind(kind);
  if (!k) return false;
  // Kind 2181 with slot 3 copies \NAND Flash\PNG\Slot_3\Slot_3.png into Images\Transfer on the
  // stick.
  return TransferDatedCopy(Format("\\NAND Flash\\%s\\Slot_%d", k->folder, slot), slot, k->extension, k->transfer);
}

bool TransferSetupAndTrace(int slot) {
  const std::string root = GetScopeView().GetUsbRoot() + "\\Marvick20x0";
  const std::string setup = root + "\\SETUP\\Transfer";
  const std::string trace = Format("%s\\TRACE\\Transfer\\Slot_%d", root.c_str(), slot);
  // The order matters: TRACE and SETUP come before their Transfer folders, and the slot's own
  // trace folder comes last.
  MakeFolders({root, root + "\\TRACE", root + "\\SETUP", setup, root + "\\TRACE\\Transfer", trace});
  // Each copy runs before the results are joined, so one failure does not keep the other files
  // from reaching the stick. The transfer counts as done only if all three succeed.
  const bool traces = CopyFolderFiles(nullptr, Format("\\NAND Flash\\TRACE\\Slot_%d", slot), trace) != 0;
  const bool setupFile = CSettingArchive::CopyFileChunked(Format("\\NAND Flash\\SETUP\\SlotNo%0.2d.dat", slot),
                                                          Format("%s\\SlotNo%0.2d.dat", setup.c_str(), slot)) != 0;
  const bool dateFile = CSettingArchive::CopyFileChunked(Format("\\NAND Flash\\SETUP\\SlotDateNo%d.dat", slot),
                                                         Format("%s\\SlotDateNo%d.dat", setup.c_str(), slot)) != 0;
  return traces && setupFile && dateFile;
}

// ===== Raw-data threads

bool StartWorkerThread(DWORD (*procedure)(void*), size_t stackBytes) {
  // The program's end waits for the thread; once it is ending no thread starts.
  if (!GetScopeView().m_workers.Enter()) {
    // Sets the last error just as a failed creation does, so the caller finds the reason in the
    // same place.
    platform::SetLastError(static_cast<DWORD>(ECANCELED));
    return false;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nothing joins these threads; the Enter and Leave pair is what tells that one is still running.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // A size of 0 leaves the default stack.
  int error = stackBytes ? pthread_attr_setstacksize(&attributes, stackBytes) : 0;
  auto* start = new (std::nothrow) Procedure{procedure};
  // An earlier error is kept, so the first thing that went wrong is the one reported.
  if (error == 0 && start == nullptr) error = ENOMEM;
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, RunProcedure, start);
  pthread_attr_destroy(&attributes);
  // From here the new thread owns the box and makes the Leave call.
  if (error == 0) return true;
  // No thread took over, so the box and the Enter are undone here. The box may be null, which
  // delete accepts.
  delete start;
  GetScopeView().m_workers.Leave();
  // Set after the cleanup, so that no call in between can replace the error.
  platform::SetLastError(static_cast<DWORD>(error));
  return false;
}

// Returns as soon as the thread has started, with the progress timer and the busy flag still on;
// only a failed start takes them back here. The starter is a parameter and must set the last error
// when it returns false, since that is what gets printed.
void StartRawSave(WorkerStart start) {
  CScopeView& view = GetScopeView();
  view.SetTimer(TIMER_PROGRESS, 500);
  // Set before the thread exists, so that no key gets in before it starts.
  view.m_bRawTransferBusy = 1;
  if (start(RawDataTransferThread, kRawSaveStack)) return;
  platform::DebugPrintf("Create WriteFileProgress thread failed: %d\r\n", platform::GetLastError());
  // No thread will end the busy animation or report: the save did not happen.
  view.ShowMessage(kSaveFailed, kCaptionSave);
  view.KillTimer(TIMER_PROGRESS);
  view.m_bRawTransferBusy = 0;
}

// Goes the same way as StartRawSave but with the flag for copies and the default stack, and a
// failed start is shown as a failed transfer.
void StartRawSlotCopy(WorkerStart start) {
  CScopeView& view = GetScopeView();
  view.SetTimer(TIMER_PROGRESS, 500);
  // Set before the thread exists, so that its clearing at the end cannot come first.
  view.m_bCopyBusy = 1;
  if (start(CopyRawSlotsThread, 0)) return;
  platform::DebugPrintf("Create CopyRawSlots thread failed: %d\r\n", platform::GetLastError());
  ShowTransferResult(false);
  view.KillTimer(TIMER_PROGRESS);
  view.m_bCopyBusy = 0;
}

// ===== Shared cancel

void CConfirmCancel::Action() {
  // Fits any page opened through OpenConfirmation, because the way back comes from the page stored
  // there.
  GetPopupManager().Close();
  ReturnToPreviousPage();
}

// ===== SaveRecall root

namespace {

void DefaultChannels(CSettingArchive& s) {
  s.SetAcquisitionMode(110);
  s.SetXYMode(115);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelShow(channel, 1);
  for (int channel = 0; channel < 2; ++channel) s.SetVoltDivisionHw(channel, 9, 0);
  s.SetTimeBaseHw(17);
  for (int channel = 0; channel < 2; ++channel) s.SetChannelPosition(channel, 0, 1);
  s.SetTimeReference(1);
  s.SetDelay(0.0);
  // Passes on the time base index and the delay as they now stand, so it has to follow the calls
  // that set them.
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.GetDelay());
  for (int channel = 0; channel < 2; ++channel) {
    CChannel& record = *s.ChannelRecord(channel);
    record.m_bInvert = 0;
    s.SetChannelProbeUnit(channel, 0);
    s.SetChannelProbeValue(channel, 10);
  }
  s.m_nProbeCalChannel = 1;
  for (int channel = 0; channel < 2; ++channel) {
    s.ChannelRecord(channel)->m_nBandwidth = 0;
    // The field above is assigned directly, with no setter to pass it on, so this call follows
    // each change. The couplings below and in DefaultTriggers are handled alike.
    s.SetHC595(1, 0);
  }
  for (int channel = 0; channel < 2; ++channel) {
    s.ChannelRecord(channel)->m_nCoupling = 1;
    s.SetHC595(1, 0);
  }
  s.m_nPowerSensitivity = 1510;
  s.m_nPowerVoltProbe = 1504;
  SetProbeCompensation(0);
}

// Only type 1103 is made the current trigger, but the glitch, Nth edge, TV, CAN and LIN values are
// reset too, so a later change of type also starts from defaults.
void DefaultTriggers(CSettingArchive& s) {
  s.SetTriggerMode(1156);
  s.m_nTriggerType = 1103;
  s.m_nHoldoff = 6;
  s.SetTriggerSetting(0);
  s.SetEdgeTriggerSource(1);
  s.m_nEdgeCoupling = 1;
  s.SetHC595(1, 0);
  s.SetEdgeSlope(1116);
  s.SetTriggerLevelHw(0, 0);
  s.SetGlitchTriggerSource(1);
  s.SetGlitchTriggerPolarity(1126);
  s.SetGlitchTriggerQualifier(1331);
  s.SetGlitchTriggerQualifierMin(200);
  s.m_nGlitchCoupling = 1;
  s.SetHC595(1, 0);
  s.SetNthEdgeTriggerSource(1);
  s.SetNthEdgeCount(1);
  s.SetNthEdgeIdleTime(12);
  s.SetNthEdgeSlope(2007);
  s.SetTVTriggerSource(1);
  s.SetTVTriggerStandard(1142);
  s.SetTVTriggerMode(1147);
  s.SetCANTriggerSource(1);
  s.SetCANSignal(2161);
  s.SetCANMoreStandard(1461);
  s.SetCANMoreBaud(2143);
  s.SetCANMoreSmplPt(2152);
  s.SetLINTriggerSource(1);
  s.SetLINSync(1449);
  s.SetLINMoreStandard(1445);
  s.SetLINMoreBaud(1438);
  s.SetLINMoreSmplPt(1452);
}

// The two readouts peak-to-peak and frequency of channel 1, mirrored into the four slots.
void DefaultReadouts(CSettingArchive& s) {
  CScopeView& view = GetScopeView();
  // The old readouts and their slots go first, so that nothing of them mixes with the two made
  // below.
  view.DeleteMeasureReadouts();
  s.ClearMeasureSlots();
  view.CreateMeasureReadout(0, 0, 21, 0);
  view.CreateMeasureReadout(0, 0, 5, 0);
  s.SetMeasureSource(0);
  // Held while the pointers are read, so that code taking the same lock cannot remove a readout
  // between the test and its use.
  std::lock_guard lock(view.m_csReadouts);
  for (int slot = 0; slot < 4; ++slot) {
    const CMeasureReadout* readout = view.m_pReadout[slot];
    if (readout) {
      s.SetMeasureSlot(slot, readout->m_nSourceTable, readout->m_nOtherSource, static_cast<int16_t>(readout->m_nResultIndex));
    } else {
      // A place without a readout is written as well, with source table 3 and zeros, so each of
      // the four slots gets a value.
      s.SetMeasureSlot(slot, 3, 0, 0);
    }
  }
}

}  // namespace

// Writes the defaults group by group into the settings and brings the views and dialogs along on
// the way. RefreshHardware comes after the groups, when the record holds the new values. A USB
// mode of 1219 is kept; any other mode is set to 1217.
void CDefaultSetup::Action() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  CScopeView& view = GetScopeView();
  CPopupManager& popups = GetPopupManager();
  s.m_bShowAdcSetting = 0;
  s.m_bDcTuning = 0;
  hw.SetShowTemperature(0);
  s.m_bTuneTemperature = 0;
  hw.m_Overlay.ShowOverlay(0);
  view.ShowViewForMode(0);
  if (s.m_nUsbMode != 1219) {
    // Switching the port off takes the stick away: that removal is no news to the user.
    hw.m_bNoRemovalNotice = 1;
    s.SetUsbMode(1217);
  }
  s.m_bAcquireRestart = 0;
  s.SetAutoScaleTracking(0);
  s.m_nAutoScaleMode = 1477, s.m_nAutoScaleChannels = 1479, s.m_nAutoScaleAcqMode = 1482;
  DefaultChannels(s);
  DefaultTriggers(s);
  s.m_nRecordLength = 1200;
  s.m_nAcquireType = 0;
  s.m_nAverageCount = 8;
  s.SetRunStop(1);
  s.m_bVectors = 1, s.m_bSinc = 1, s.m_nPersistence = 0;
  s.SetMathMode(0);
  hw.m_Overlay.ClearBuffers();
  s.SetCursorSource(0, 0);
  s.m_nCursorMode = 0;
  s.m_bCursorReadout = 0;
  s.SetCursorY1(48), s.SetCursorY2(-48), s.SetCursorX1(50.0), s.SetCursorX2(-50.0);
  DefaultReadouts(s);
  s.m_nMarkerTimeKind = 0, s.m_nMarkerLevelKind = 18;
  popups.m_pMeasurement->SelectMeasure(1031);
  popups.m_pMeasurement->ApplySelection(1031);
  // The field and the dialog are set as a pair, as for the FFT source below, so that the dialog
  // agrees with the default.
  s.m_nMathFunction = 1080;
  popups.m_pMathSource->SelectSource(1080);
  s.m_nFFTSource = 1090;
  popups.m_pFFTSource->SelectSource(1090);
  s.SetFFTOffset(0);
  s.SetFFTScale(4);
  s.m_nFFTWindow = 1324;
  s.m_nAutoPowerOff = 1199;
  s.SetColorScheme(1254);
  s.m_bMeterBuzzer = 0;
  s.SetSoundVolume(1244);
  s.SetSoundFrequency(1240);
  s.m_bKeySound = 0;
  // The zoom window back on the trigger point, its steps and time/div text reset,
  // before the delay's edit parts are taken from it.
  s.SetZoomPosition(0.0, 0, 1);
  s.SetZoomSteps(0);
  view.UpdateZoomTimeDivText();
  view.m_nKeyZoomSteps = 0;
  s.SplitDelayIntoParts(s.CalcOffsetTimeBaseIndex(), s.GetHorizontalPosition());
  s.m_nSaveFormat = kKindSetupTrace;
  hw.m_Overlay.ClearDisplay();
  s.SetBacklight(5);
  GetMeasurement().ClearMeasure();
  s.m_bClearRequest = 1;
  view.UpdateStatusBar();
  s.RefreshHardware();
  s.m_nEventCode = 1;
  s.SetEventNoticeTime(platform::GetLocalTime());
  // Drops a folder chosen on the stick: the transfers build their paths on this root, and the
  // location caption takes its name from it.
  view.SetUsbRoot("\\Hard Disk");
  platform::DebugPrintf("Horizontal position %f\r\n", s.GetHorizontalPosition());
}

void CBackToZero::Action() {
  CSettingArchive& s = Settings();
  for (int channel = 0; channel < 2; ++channel) {
    // A hidden channel keeps its position and trigger level.
    if (!s.ChannelRecord(channel)->m_bShow) continue;
    s.SetChannelPosition(channel, 0, 1);
    s.SetTriggerLevelHw(channel, 0);
  }
  if (s.GetAcquisitionMode() == kModeRoll) GetHardware().NotifySettingChanged();
}

// ===== Save page

void CSaveFormat::Action() { StoreOption(*this, Settings().m_nSaveFormat, "CSaveFormat::Action"); }
void CSaveFormat::Update() { SelectById(static_cast<uint32_t>(Settings().m_nSaveFormat)); }

namespace {

// The folder tree of the slot browser lists the stick; the meter's polling pauses around
// the listing while the meter view is shown.
void ListUsbDevice(CTreeCtrlFolder& tree, bool meterPollingPause) {
  // Decided once, so that polling stopped before the listing is started again after it, even if
  // the display mode changes in between.
  const bool pause = meterPollingPause && Settings().m_nDisplayMode == kViewMeter;
  if (pause) GetMeterView()->StartMeterPolling(0);
  tree.ShowUsbDevice(true);
  if (pause) GetMeterView()->StartMeterPolling(1);
}

}  // namespace

// Opens the folder tree on the stick or the internal slots, or closes it again. For the stick a
// failed check ends in a message and no browser. For the internal memory the tree is filled only
// if allowed and while it holds fewer than two entries, and meter polling then keeps running.
void OpenSlotBrowser(bool usb, UINT caption, bool meterPollingPause, bool fillInternal) {
  CPopupManager& popups = GetPopupManager();
  platform::CDialog* current = popups.m_pCurrent;
  // The second press closes whichever popup is visible, not just the browser.
  if (current && current->IsWindowVisible()) {
    popups.Close();
    return;
  }
  CTreeCtrlFolder& tree = popups.m_pFolderTree->m_treeFolder;
  if (usb) {
    // Free space is not asked for, since browsing writes nothing.
    switch (GetUsbManager().GetUsbStorageState(0)) {
      case kUsbStorageMounted:
        break;
      case kUsbStorageNone:
      case kUsbStorageNotMounted:
        GetScopeView().ShowMessage(3085, caption);
        tree.ShowUsbDevice(false);
        return;
      case kUsbNotHost:
        GetScopeView().ShowMessage(3086, caption);
        return;
      default:
        LOG_EXCEPTION("CSaveLocation::Action");
        // Unlike UsbReadyForSave, an unknown state ends the action here.
        return;
    }
  }
  // The stick is listed anew at each opening: a folder removed since the last one is
  // gone from the tree, and the browser opens on the deepest folder of the save path
  // still there.
  if (usb || (fillInternal && tree.GetCount() < 2)) ListUsbDevice(tree, usb && meterPollingPause);
  popups.Show(IDD_FOLDER_TREE);
}

std::string LocationCaption(bool slotShown, int slot) {
  CMenuManager& menu = GetMenuManager();
  // Slot 5 shows as <Slot 05> below the position text.
  if (slotShown) return Format("%s\n<Slot %0.2d>", menu.m_strPosition.c_str(), slot);
  CScopeView& view = GetScopeView();
  const std::string root = view.GetUsbRoot();
  // Takes the last part of the root: "\Hard Disk\Test" gives "Test", and a root without a
  // backslash is used whole.
  std::string folder = root.substr(root.rfind('\\') == std::string::npos ? 0 : root.rfind('\\') + 1);
  // An empty root, or one that ends in a backslash, leaves no name. The stored root is reset along
  // with the caption, so that both mean the top of the stick.
  if (folder.empty()) view.SetUsbRoot("\\Hard Disk");
  if (folder.empty() || folder == "Hard Disk") {
    folder = menu.m_strUsbDevice;
  } else if (folder.size() > 12) {
    // Twelve characters still fit; from thirteen on, ten and three dots remain, so
    // "MeasurementData" shows as "Measuremen...".
    folder = folder.substr(0, 10) + "...";
  }
  return Format("%s\n<%s>", menu.m_strPosition.c_str(), folder.c_str());
}

UINT ViewCaption() { return Settings().m_nDisplayMode == kViewScope ? kCaptionSave : kCaptionLogger; }

void CSaveLocation::Action() {
  const bool setup = Settings().m_nSaveFormat == kKindSetupTrace;
  // For setup and trace the caption is fixed and meter polling is left alone; the other formats
  // follow the current view in both.
  OpenSlotBrowser(SaveLocation() == kLocationUsb, setup ? kCaptionSave : ViewCaption(), !setup);
}

void CSaveLocation::Update() {
  const CSettingArchive& s = Settings();
  // Setup and trace show a slot number even with the stick as location; the other formats show the
  // folder there.
  SetCaption(LocationCaption(s.m_nSaveFormat == kKindSetupTrace || SaveLocation() != kLocationUsb, s.m_nSaveSlot));
}

void CSaveInvert::Action() { StoreYesNo(*this, Settings().m_bSaveInvert, 2197, 2198, "CSaveInvert::Action"); }
void CSaveInvert::Update() { SelectById(Settings().m_bSaveInvert ? 2197 : 2198); }

void CSaveSetupSelectLocationScope::Action() {
  StoreOption(*this, Settings().m_nSaveLocation, "CSaveSetupSelectLocationScope::Action");
}
void CSaveSetupSelectLocationScope::Update() { SelectById(static_cast<uint32_t>(Settings().m_nSaveLocation)); }

// One key does three jobs by location: erase asks first, transfer copies an internal slot to the
// stick, and anything else saves. An unknown format is logged and ends the action before any of
// them.
void CPressToSave::Action() {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  GetPopupManager().Close();
  const int location = SaveLocation(), kind = s.m_nSaveFormat;
  if (location == kLocationUsb && !UsbReady(1)) return;
  const bool image = kind == kKindPng || kind == kKindBmp8 || kind == kKindBmp24;
  if (!image && kind != kKindCsv && kind != kKindRaw && kind != kKindSetupTrace) {
    LOG_EXCEPTION("CPressToSave::Action");
    return;
  }
  if (location == kLocationErase) {
    OpenConfirmation(kIdEraseConfirm, 1540, kCaptionSave, MenuPage::ConfirmScopeErase);
  } else if (location == kLocationTransfer) {
    // The check above covers only the stick as save location; a transfer writes to the stick as
    // well and needs its own.
    if (!UsbReady(1)) return;
    if (kind == kKindSetupTrace) {
      ShowTransferResult(TransferSetupAndTrace(s.m_nSaveSlot));
    } else if (kind == kKindRaw) {
      // Runs in a thread, so there is no result to show yet, unlike the direct copies in the other
      // two branches.
      StartRawSlotCopy();
    } else {
      ShowTransferResult(TransferImageOrCsv(kind, s.m_nSaveSlot));
    }
  } else if (image) {
    // Nothing is written here: the flags leave the image to the view.
    view.m_bScaleTextRequest = 1;
    view.m_bImageSaveRequest = 1;
    view.m_bSaveBusy = 1;
  } else if (kind == kKindCsv) {
    s.SaveCsvFile();
  } else if (kind == kKindRaw) {
    StartRawSave();
  } else {
    // Nothing is saved at this press. CPressToSaveOk raises the save request once the label is
    // confirmed, and the cancel key ends the entry without one.
    OpenConfirmation(kIdLabelEntry, 1555, kCaptionSave, MenuPage::ConfirmPressToSave);
    view.m_bNameEntry = 1;  // the direction keys edit the label
    view.m_bLabelEditing = 1;
  }
}

void CPressToSave::Update() {
  const int location = SaveLocation();
  // The caption follows the same three jobs as the action: 1543 for erase, 1545 for transfer and
  // 2166 for a plain save to either place.
  const int id = location == kLocationErase ? 1543 : location == kLocationTransfer ? 1545 : 2166;
  std::string text;
  SetCaption(GetMenuManager().LoadStringFormat(text, id));
}

// ===== Print page

void CPrintInvert::Action() { StoreYesNo(*this, Settings().m_bPrintInvert, 2209, 2210, "CPrintInvert::Action"); }
void CPrintInvert::Update() { SelectById(Settings().m_bPrintInvert ? 2209 : 2210); }

void CPrintFormat::Action() { StoreOption(*this, Settings().m_nPrintFormat, "CPrintFormat::Action"); }

void CPrintFormat::Update() {
  // With quick print at 2201 the key is disabled and the stored format stays untouched, ready for
  // when the key is enabled again.
  if (Settings().m_nQuickPrint == 2201) {
    m_bEnable = 0;
    return;
  }
  m_bEnable = 1;
  SelectById(static_cast<uint32_t>(Settings().m_nPrintFormat));
}

void CQuickPrint::Action() { StoreOption(*this, Settings().m_nQuickPrint, "CQuickPrint::Action"); }
void CQuickPrint::Update() { SelectById(static_cast<uint32_t>(Settings().m_nQuickPrint)); }

void CPressToPrint::Action() {
  // Only raises a request, and only in USB mode 1218; in any other mode the user gets a message
  // instead.
  if (Settings().m_nUsbMode == 1218) {
    GetScopeView().m_bPrintRequest = 1;
  } else {
    GetScopeView().ShowMessage(3086, kCaptionSave);
  }
}

// ===== Recall page

void CRecallWhat::Action() { StoreOption(*this, Settings().m_nRecallWhat, "CRecallWhat::Action"); }
void CRecallWhat::Update() { SelectById(static_cast<uint32_t>(Settings().m_nRecallWhat)); }

// The internal slots are browsed at once in the scope view; anything else goes through
// the stick.
void CRecallLocation::Action() {
  const CSettingArchive& s = Settings();
  // In the meter view even the internal location takes the stick path, and with it the check that
  // a stick is mounted. The tree is not filled for internal slots from here.
  OpenSlotBrowser(s.m_nSaveLocation != kLocationInternal || s.m_nDisplayMode != kViewScope, ViewCaption(), true, false);
}

// The slot is shown for either location, because a recall goes by slot number on the stick too.
void CRecallLocation::Update() { SetCaption(LocationCaption(true, Settings().m_nRecallSlot)); }

void ClearScopeDisplay() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  hw.m_Overlay.ClearBuffers();
  // While stopped, the cleared state has to be remembered and the cursor readout goes off with the
  // trace.
  if (!s.m_bRunning) {
    s.m_bDisplayCleared = 1;
    s.m_bCursorReadout = 0;
  }
  // In normal sweep a new trace comes only with a trigger, so the readout also goes off while the
  // triggered bit is clear. The && keeps the register from being read in other modes.
  if (s.GetTriggerMode() == kSweepNormal && !(hw.Daq().ReadWindowC(kStatusRegister) & kStatusTriggered)) {
    s.m_bCursorReadout = 0;
  }
  s.m_bClearRequest = 1;
  hw.m_Overlay.ClearDisplay();
}

void CRecallClearDisplay::Action() { ClearScopeDisplay(); }

void CRecallStorage::Action() { StoreOption(*this, Settings().m_nSaveLocation, "CRecallStorage::Action"); }
void CRecallStorage::Update() { SelectById(static_cast<uint32_t>(Settings().m_nSaveLocation)); }

// ===== Confirmation pages

void CPressToSaveOk::Action() {
  CScopeView& view = GetScopeView();
  view.TakeLabel();  // the label as typed, even when no draw pass showed the last key yet
  view.m_bNameEntry = 0;
  // The save is left to the view, which can rely on the label having been taken above.
  view.m_bSetupSaveRequest = 1;
  view.m_bLabelEditing = 0;
  ReturnToPreviousPage();
}

void CPressToSaveCancel::Action() {
  GetPopupManager().Close();
  ReturnToPreviousPage();
  // Ends the label entry without raising the save request, so nothing is written.
  GetScopeView().m_bNameEntry = 0;
  GetScopeView().m_bLabelEditing = 0;
}

// Deletes what the slot holds for one save format and returns true only if each part of it went.
// Kinds in the slot table and raw data are one folder each, while setup and trace are two files
// and a folder.
bool EraseInternalSlot(int kind, int slot) {
  // Logs the outcome and hands it through, so it can wrap a deletion inside an expression.
  const auto deleted = [](const char* what, bool ok) {
    platform::DebugPrintf("Erase %s: %d\r\n", what, ok ? 1 : 0);
    return ok;
  };
  const auto tree = [&](const std::string& folder) {
    // An empty or missing folder counts as a failure.
    const bool any = !platform::FindFiles(folder + "\\*").empty();
    // The && skips the deletion when nothing was found, so an empty folder stays where it is.
    return deleted(folder.c_str(), any && DeleteFolderTree(nullptr, folder) != 0);
  };
  if (const SlotKind* k = FindSlotKind(kind)) return tree(Format("\\NAND Flash\\%s\\Slot_%d", k->folder, slot));
  if (kind == kKindRaw) return tree(Format("\\NAND Flash\\RAW\\Slot_%d", slot));
  if (kind == kKindSetupTrace) {
    // All three deletions run before their results are joined, so a setup file that cannot be
    // deleted does not leave the date file and the traces behind.
    const bool setup = deleted("setup", platform::DeleteFile(Format("\\NAND Flash\\SETUP\\SlotNo%0.2d.dat", slot)) ==
                                            platform::FileResult::Ok);
    const bool date = deleted("date", platform::DeleteFile(Format("\\NAND Flash\\SETUP\\SlotDateNo%d.dat", slot)) ==
                                          platform::FileResult::Ok);
    const bool traces = tree(Format("\\NAND Flash\\TRACE\\Slot_%d", slot));
    return setup && date && traces;
  }
  LOG_EXCEPTION("CScopeEraseDataOK::Action");
  return false;
}

void CScopeEraseDataOK::Action() {
  // Format and slot are read at this press, not when the question was asked, so they must not
  // change while the confirmation page is up.
  const bool ok = EraseInternalSlot(Settings().m_nSaveFormat, Settings().m_nSaveSlot);
  GetPopupManager().Close();
  ReturnToPreviousPage();
  if (ok) {
    GetScopeView().ShowMessageTimed(1548, kCaptionSave, 0);
  } else {
    GetScopeView().ShowMessageTimed(1549, kCaptionSave, 1);
  }
}

void CSaveImageYes::Action() {
  // Closed first, so that the popup is no longer open when the screen is captured.
  GetPopupManager().Close();
  CImageSave& saver = GetImageSave();
  switch (Settings().m_nPrintFormat) {
    case kKindPng:
      saver.QuickCaptureToPng();
      break;
    case kKindBmp8:
      saver.QuickCaptureToBmp8();
      break;
    case kKindBmp24:
      saver.QuickCaptureToBmp24();
      break;
    default:
      // Another print format captures nothing, yet the page still goes back.
      break;
  }
  ReturnToPreviousPage();
}
