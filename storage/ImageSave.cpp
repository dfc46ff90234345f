// The eight screenshot saves: where each picture goes, the checks before it and the
// messages after it.
#include "storage/ImageSave.h"

#include <cstdio>
#include <exception>

#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "settings/StorageLocation.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"
#include "storage/SlotDate.h"
#include "storage/StoragePaths.h"

namespace {

enum class Format { kBmp24, kBmp8, kPng };

constexpr int kQuickPrintUsb = 1520;

constexpr UINT kCaption = 3208;
constexpr UINT kUsbNotRecognised = 3085;
constexpr UINT kNotHostMessage = 3086;
constexpr UINT kNoFreeSpace = 1394;
constexpr UINT kSaved = 3088;
constexpr UINT kTryLater = 3212;
constexpr UINT kSaveFailed = 1395;
constexpr UINT kTimerClosePopup = 6;
constexpr UINT kSuccessCloseMs = 3000;
constexpr UINT kFailureCloseMs = 5000;

constexpr const char* kScratchFile = "\\Temp\\1.bmp";

// The folders a save goes to: the kind folder of the internal slots and the tree below
// the USB folder.
struct Folders {
  const char* kind;       // "BMP24": "\NAND Flash\BMP24\Slot_%d"
  const char* extension;  // "bmp"
  const char* usbTree;    // "\Marvick20x0" or "\QuickPrint"
  const char* usbSeparator;  // what ends the tree's first two folder names
};

void ReportFailure(UINT textId) {
  CScopeView& view = GetScopeView();
  view.ShowMessage2(textId, kCaption);
  view.SetTimer(kTimerClosePopup, kFailureCloseMs);
  platform::DebugWrite(">>>> [FAIL] load of p_file >>>>\r\n");
}

void LogFailure(const char* where, const char* text) {
  platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, where);
  platform::DebugPrintf("%s\r\n", text);
}

// A stick folder whose every dated name is taken leaves the save no name: it fails
// before anything is captured, and no file is replaced.
bool HasFreeName(const std::string& image, const char* where) {
  if (!image.empty()) return true;
  LogFailure(where, "every file name of this second is taken");
  ReportFailure(kSaveFailed);
  return false;
}

}  // namespace

// One row of the member table.
struct CImageSave::ScopeMember {
  const char* where;
  Format format;
  bool quick;  // the quick-print destination and folders instead of the save menu's
};

namespace {

// The image file of a save and, for an internal slot, its date record.
struct Destination {
  bool internal = true;
  std::string slotFolder;
  std::string image;
  std::string record;

  // Creates the folders (their results do not matter: a missing folder makes the file
  // creation fail) and builds the paths from the time the save started.
  Destination(const Folders& f, bool toInternal, int slot, const platform::SystemTime& t) : internal(toInternal) {
    char path[512];
    if (internal) {
      const std::string kindFolder = std::string("\\NAND Flash\\") + f.kind;
      std::snprintf(path, sizeof path, "%s\\Slot_%d", kindFolder.c_str(), slot);
      slotFolder = path;
      platform::CreateDirectory(kindFolder);
      platform::CreateDirectory(slotFolder);
      std::snprintf(path, sizeof path, "%s\\Slot_%d.%s", slotFolder.c_str(), slot, f.extension);
      image = path;
      std::snprintf(path, sizeof path, "%s\\DateSlot_%d.dat", slotFolder.c_str(), slot);
      record = path;
      return;
    }
    const std::string tree = GetScopeView().GetUsbRoot() + f.usbTree;
    const std::string folders[] = {tree + f.usbSeparator, tree + "\\Images" + f.usbSeparator, tree + "\\Images\\" + f.kind};
    for (const std::string& folder : folders) platform::CreateDirectory(folder);
    image = storage::DatedUsbFileName(folders[2] + "\\", t, std::string(".") + f.extension);
  }
};

const Folders& FoldersOf(Format format, bool quick) {
  static constexpr Folders kSave[] = {{"BMP24", "bmp", "\\Marvick20x0", "\\"},
                                      {"BMP8", "bmp", "\\Marvick20x0", "\\"},
                                      {"PNG", "png", "\\Marvick20x0", "\\"}};
  static constexpr Folders kQuick[] = {{"BMP24", "bmp", "\\QuickPrint", ""},
                                       {"BMP8", "bmp", "\\QuickPrint", ""},
                                       {"PNG", "png", "\\QuickPrint", ""}};
  return (quick ? kQuick : kSave)[static_cast<int>(format)];
}
constexpr Folders kMeterLoggerFolders{"MetLogBMP24", "bmp", "\\QuickPrint", ""};

// Success: the message (unless told to keep quiet), its close timer and, for an internal
// slot, the date record of the time now. A record that cannot be written is logged: the
// picture is saved all the same.
void ReportSuccess(const Destination& destination, bool showMessage, const char* where) {
  CScopeView& view = GetScopeView();
  if (showMessage) view.ShowMessage(kSaved, kCaption);
  view.SetTimer(kTimerClosePopup, kSuccessCloseMs);
  if (destination.internal && !storage::WriteDateSlotRecord(destination.record)) LogFailure(where, "file open Failed");
}

}  // namespace

bool CImageSave::CheckUsbStorage(const char* where) {
  CScopeView& view = GetScopeView();
  switch (GetUsbManager().GetUsbStorageState(1)) {
    case kUsbStorageMounted:
      return true;
    case kUsbStorageNone:
    case kUsbStorageNotMounted:
      view.ShowMessage2(kUsbNotRecognised, kCaption);
      return false;
    case kUsbNotHost:
      view.ShowMessageTimed(kNotHostMessage, kCaption, 1);
      return false;
    case kUsbStorageFull:
      view.ShowMessage(kNoFreeSpace, kCaption);
      return false;
    default:
      LOG_EXCEPTION(where);
      return true;
  }
}

void CImageSave::RunScopeSave(const ScopeMember& member) {
  CScopeView& view = GetScopeView();
  if (member.quick && member.format == Format::kBmp24) {
    GetPopupManager().Close();
    view.ClearMessageBoxFlag();
    view.ClearMessageBox2Flag();
  }
  const CSettingArchive& s = GetSettingArchive();
  // A save treats the location as its key shows it; a print asks for the stick only when
  // the stick was chosen, so a fresh unit (no location stored yet) prints.
  const bool print = member.format == Format::kBmp24 && view.m_bPrintRequest;
  const int location = print ? s.m_nSaveLocation : ShownStorageLocation(s.m_nSaveLocation);
  const bool usb = member.quick ? s.m_nQuickPrint == kQuickPrintUsb : location == kLocationUsb;
  if (usb && !CheckUsbStorage(member.where)) return;
  if (m_bBusy.exchange(1)) {
    view.ShowMessageTimed(kTryLater, kCaption, 1);
    return;
  }
  struct Release {
    std::atomic<BYTE>& busy;
    ~Release() { busy = 0; }
  } release{m_bBusy};
  try {
    SaveScopePicture(member);
  } catch (const std::exception& e) {
    LogFailure(member.where, e.what());
  }
}

void CImageSave::SaveScopePicture(const ScopeMember& member) {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  if (member.format == Format::kBmp24 && view.m_bPrintRequest) {
    if (CreateScreenshotBmp24(kScratchFile, s.m_bPrintInvert == 1) == 0)
      ++m_nPrintFiles;
    else
      ReportFailure(kSaveFailed);
    return;
  }
  const platform::SystemTime now = platform::GetLocalTime();
  s.m_nClockMonth = now.wMonth;
  const Destination destination(FoldersOf(member.format, member.quick),
                                (member.quick ? s.m_nQuickPrint : s.m_nSaveLocation) == kLocationInternal, s.m_nSaveSlot, now);
  if (member.quick && member.format == Format::kBmp24) platform::DebugPrintf(">>>> BMP24 2: %s\r\n", destination.image.c_str());
  if (!HasFreeName(destination.image, member.where)) return;
  const BOOL invert = s.m_bSaveInvert == 1;
  int result = 0;
  switch (member.format) {
    case Format::kBmp24:
      result = CreateScreenshotBmp24(destination.image, invert);
      break;
    case Format::kBmp8:
      result = CreateScreenshotBmp24(kScratchFile, FALSE);
      if (result == 0) result = ConvertBmpToBmp8(kScratchFile, destination.image, TRUE, invert);
      break;
    case Format::kPng:
      result = CreateScreenshotBmp24(kScratchFile, invert);
      if (result == 0) result = ConvertBmpToPng(kScratchFile, destination.image, TRUE);
      break;
  }
  if (result != 0) {
    ReportFailure(destination.internal ? kSaveFailed : kUsbNotRecognised);
    return;
  }
  ReportSuccess(destination, member.format == Format::kBmp24 || !view.m_bPrintRequest, member.where);
}

void CImageSave::RunMeterLoggerSave(bool quick) {
  const char* where = quick ? "CImageSave::QuickCaptureToBmp24MeterLogger" : "CImageSave::CaptureToBmp24MeterLogger";
  CSettingArchive& s = GetSettingArchive();
  const int location = quick ? s.m_nMeterLoggerQuickPrint : s.m_nMeterLoggerSaveLocation;
  if (quick && location == kQuickPrintUsb && !CheckUsbStorage(where)) return;
  try {
    const platform::SystemTime now = platform::GetLocalTime();
    s.m_nClockMonth = now.wMonth;
    const Destination destination(kMeterLoggerFolders, location == kLocationInternal, s.m_nSaveSlot, now);
    if (destination.internal) platform::DebugPrintf(">>>> MeterLoggerBMP24 slotnum: %s\r\n", destination.slotFolder.c_str());
    platform::DebugPrintf(">>>> MeterLoggerBMP24: %s\r\n", destination.image.c_str());
    if (!HasFreeName(destination.image, where)) return;
    if (CreateScreenshotBmp24Meter(destination.image, s.m_bSaveInvert == 1) != 0) {
      ReportFailure(kTryLater);
      return;
    }
    ReportSuccess(destination, true, where);
  } catch (const std::exception& e) {
    LogFailure(where, e.what());
  }
}

void CImageSave::CaptureToBmp24() { RunScopeSave({"CImageSave::CaptureToBmp24", Format::kBmp24, false}); }
void CImageSave::CaptureToBmp8() { RunScopeSave({"CImageSave::CaptureToBmp8", Format::kBmp8, false}); }
void CImageSave::CaptureToPng() { RunScopeSave({"CImageSave::CaptureToPng", Format::kPng, false}); }
void CImageSave::QuickCaptureToBmp24() { RunScopeSave({"CImageSave::QuickCaptureToBmp24", Format::kBmp24, true}); }
void CImageSave::QuickCaptureToBmp8() { RunScopeSave({"CImageSave::QuickCaptureToBmp8", Format::kBmp8, true}); }
void CImageSave::QuickCaptureToPng() { RunScopeSave({"CImageSave::QuickCaptureToPng", Format::kPng, true}); }
void CImageSave::CaptureToBmp24MeterLogger() { RunMeterLoggerSave(false); }
void CImageSave::QuickCaptureToBmp24MeterLogger() { RunMeterLoggerSave(true); }

CImageSave& GetImageSave() {
  static CImageSave save;
  return save;
}
