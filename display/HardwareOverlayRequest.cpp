// The saves, prints and slot saves that actions request: served by the frame that
// follows the request, on the frame just composed.
#include <cstdio>

#include "display/HardwareOverlay.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/ImageSave.h"

namespace {

constexpr int kPng = 2181, kBmp8 = 2182, kBmp24 = 2183;
constexpr int kDestinationInternal = 1539;
constexpr int kConfirmSaveImageMenu = 58;

// Ties a format id to its slot file name and to two CImageSave members: ServeQuickCapture() calls
// quick, ServeRequests() calls save.
struct ImageFormat {
  int id;
  // A printf pattern that takes the slot number twice, for folder and file: slot 3 in PNG gives
  // \NAND Flash\PNG\Slot_3\Slot_3.png.
  const char* slotPath;
  void (CImageSave::*quick)();
  void (CImageSave::*save)();
};
constexpr ImageFormat kFormats[] = {
    {kPng, "\\NAND Flash\\PNG\\Slot_%d\\Slot_%d.png", &CImageSave::QuickCaptureToPng, &CImageSave::CaptureToPng},
    {kBmp8, "\\NAND Flash\\BMP8\\Slot_%d\\Slot_%d.bmp", &CImageSave::QuickCaptureToBmp8, &CImageSave::CaptureToBmp8},
    {kBmp24, "\\NAND Flash\\BMP24\\Slot_%d\\Slot_%d.bmp", &CImageSave::QuickCaptureToBmp24,
     &CImageSave::CaptureToBmp24}};

// Null for an id outside the table, after logging it; both callers then skip the capture but still
// clear their request and busy flags.
const ImageFormat* FormatOf(int id) {
  for (const ImageFormat& f : kFormats)
    if (f.id == id) return &f;
  LOG_EXCEPTION("CHardwareOverlay::Draw");
  return nullptr;
}

CScopeButton* ConfirmSaveImagePage() { return GetMenuManager().GetPage(MenuPage::ConfirmSaveImage); }

}  // namespace

// Only the internal destination is checked for an existing slot file. If there is one, nothing is
// written here: the confirm page opens instead.
void CHardwareOverlay::ServeQuickCapture() {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  view.m_bQuickCaptureRequest = 0;
  if (const ImageFormat* format = FormatOf(s.m_nPrintFormat)) {
    bool exists = false;
    if (s.m_nQuickPrint == kDestinationInternal) {
      char path[128];
      std::snprintf(path, sizeof path, format->slotPath, s.m_nSaveSlot, s.m_nSaveSlot);
      if (format->id == kBmp24) platform::DebugPrintf("imgDateSavePath: %s\r\n", path);
      exists = platform::FileExists(path);
    }
    if (exists) {
      // When the confirm menu is already current, the previous menu is kept; otherwise it would be
      // overwritten with the confirm menu itself.
      if (s.m_nMenuCurrent != kConfirmSaveImageMenu) s.m_nMenuPrevious = s.m_nMenuCurrent;
      view.ShowMessage2Timed(1560, 3208, 1);
      s.m_nMenuCurrent = kConfirmSaveImageMenu;
      GetMenuManager().PressButton(ConfirmSaveImagePage(), 0);
    } else {
      (GetImageSave().*(format->quick))();
    }
  }
  // Reached on every path, so the busy flag also drops when the format is unknown or the confirm
  // page was opened.
  view.m_bSaveBusy = 0;
}

// The requests are tested independently, so one call can serve several, in this order.
void CHardwareOverlay::ServeRequests() {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  if (view.m_bQuickCaptureRequest) ServeQuickCapture();
  if (view.m_bImageSaveRequest) {
    view.m_bImageSaveRequest = 0;
    if (const ImageFormat* format = FormatOf(static_cast<int16_t>(s.m_nSaveFormat))) (GetImageSave().*(format->save))();
    view.m_bSaveBusy = 0;
  }
  if (view.m_bPrintRequest) {
    platform::SystemTime zero;
    CSettingArchive::SplitTimeStamp(zero, 0);
    s.SetEventNoticeTime(zero);
    view.ClearInfoText2();
    m_bEventNoticeShown = 0;
    // Only a print file this capture wrote goes to the printer, never an older one.
    CImageSave& saver = GetImageSave();
    // Must be read before the capture: an unchanged count afterwards means no print file was
    // written, and printing is skipped.
    const uint32_t printFiles = saver.PrintFilesWritten();
    saver.CaptureToBmp24();
    view.m_bPrintRequest = 0;
    view.m_bSaveBusy = 0;
    if (saver.PrintFilesWritten() != printFiles) view.PrintScreenImage();
  }
  if (view.m_bSetupSaveRequest) {
    s.SaveSetupAndTrace();
    view.m_bSetupSaveRequest = 0;
  }
}
