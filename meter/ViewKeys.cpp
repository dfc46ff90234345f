/*
 * Carries out key actions and shared painting for the views. Key actions mostly work by pressing
 * entries of the menu manager, while the settings archive holds the current menu number, help page
 * and help key from which the help popup is filled. PaintViewFrame composes a view off screen
 * through the caller's draw callback, adds the soft keys and battery icon, copies the result to
 * the screen and then serves pending image requests.
 */
#include "display/ColorScheme.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "meter/ViewSupport.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"
#include "storage/ImageSave.h"

void PressPage(MenuPage page) {
  CMenuManager& menus = GetMenuManager();
  if (CScopeButton* key = menus.GetPage(page)) menus.PressButton(key, 0);
}

// slot indexes the key table directly and must be in range; an empty slot is ignored.
void PressSoftKey(int slot) {
  CMenuManager& menus = GetMenuManager();
  if (CScopeButton* key = menus.m_pScopeButton[slot]) menus.PressButton(key, 0);
}

void EnablePageKey(MenuPage page, int slot, int enable) {
  CScopeButton* key = GetMenuManager().GetPage(page);
  if (key != nullptr && key->m_pChild[slot] != nullptr) key->m_pChild[slot]->m_bEnable = enable;
}

// An m_bFirmwareUpdate of 1 wins over release and gives the timed message; with neither, nothing
// changes. The key in slot 3 is enabled before the bar is redrawn, so that the redraw can show it.
void FirmwareUpdateNotice(bool release) {
  CScopeView& scope = GetScopeView();
  if (scope.m_bFirmwareUpdate == 1) {
    scope.ShowMessageTimed(3107, 3206, 1);
  } else if (release) {
    scope.ShowMessage2(3106, 3206);
  } else {
    return;
  }
  EnablePageKey(MenuPage::FirmwareUpdate, 3, 1);
  GetMenuManager().RedrawSoftKeyBar();
}

void QuickSaveScreen() {
  CSettingArchive& s = GetSettingArchive();
  // Just location 1539 checks for an existing file; slot 7 gives Slot_7\Slot_7.bmp. If it exists,
  // the confirmation page is pressed and this call captures nothing.
  if (s.m_nMeterLoggerSaveLocation == 1539) {
    const std::string path =
        platform::Format("\\NAND Flash\\MetLogBMP24\\Slot_%d\\Slot_%d.bmp", s.m_nSaveSlot, s.m_nSaveSlot);
    platform::DebugPrintf("Meter Logger imgDateSavePath: %s\r\n", path.c_str());
    if (platform::FileExists(path)) {
      // A repeated press while menu 59 is current must not store 59 as the previous menu.
      if (s.m_nMenuCurrent != 59) {
        s.m_nMenuPrevious = s.m_nMenuCurrent;
        GetScopeView().ShowMessage2Timed(1560, 3208, 1);
      }
      s.m_nMenuCurrent = 59;
      platform::DebugWrite("found same file\r\n");
      PressPage(MenuPage::ConfirmLoggerYesNo);
      return;
    }
    platform::DebugWrite("No same file\r\n");
  }
  GetImageSave().QuickCaptureToBmp24MeterLogger();
}

int ActiveSoftKeyNumber() {
  const CMenuManager& menus = GetMenuManager();
  for (int i = 0; i < 5; ++i)
    if (g_pActiveButton != nullptr && menus.m_pScopeButton[i] == g_pActiveButton) return i + 1;
  return 0;
}

void FinishHelpRelease() {
  const CSettingArchive& s = GetSettingArchive();
  const int menu = s.m_nMenuCurrent;
  const int number = s.m_nHelpKey;
  const bool ownPage = (menu == 15 && number == 5) || menu == 56 || ((menu == 33 || menu == 34) && number == 2);
  if (ownPage) {
    GetPopupManager().Close();
  } else {
    GetPopupManager().Show(IDD_HELP);
  }
}

void ShowHelpPage() {
  const CSettingArchive& s = GetSettingArchive();
  GetPopupManager().Show(IDD_HELP);
  view_shell::ShowHelp(s.m_nMenuCurrent, s.m_nHelpPage, s.m_nHelpKey);
}

COLORREF SchemeColor(int word) { return GetColorScheme().m_Colors[word]; }

void DrawLine(platform::CDC* dc, int x0, int y0, int x1, int y1) {
  dc->MoveTo(x0, y0);
  dc->LineTo(x1, y1);
}

void PaintViewFrame(platform::CDC* dc, platform::CBitmap& frame, const std::function<void(platform::CDC*)>& draw,
                    int& quickRequest) {
  // The frame is drawn only over the area being painted (a new reading repaints its own
  // rectangles, not the view), on the bitmap the view keeps from paint to paint: a fresh
  // white ground there, and whatever falls outside is clipped away.
  const platform::CRect view(0, 0, 640, 480);
  platform::CRect area;
  // A clip box that misses the view yields no area, and the whole view is then copied.
  if (!area.IntersectRect(dc->GetClipBox(), view)) area = view;
  if (!frame.GetSurface()) frame.CreateCompatibleBitmap(dc, view.Width(), view.Height());
  platform::CDC memory;
  memory.CreateCompatibleDC(dc);
  platform::CBitmap* oldBitmap = memory.SelectObject(&frame);
  memory.IntersectClipOf(*dc);
  memory.SetBkMode(platform::TRANSPARENT);
  memory.SelectStockObject(platform::NULL_PEN);
  platform::CBrush white(platform::RGB(255, 255, 255));
  memory.FillRect(&view, &white);
  draw(&memory);
  GetMenuManager().DrawSoftKeys(&memory);
  GetBatteryStatus().DrawStatusIcon(&memory, 600, 0);
  dc->BitBlt(area.left, area.top, area.Width(), area.Height(), &memory, area.left, area.top, platform::SRCCOPY);
  // The frame bitmap outlives this call, so it is deselected before the memory context is deleted.
  memory.SelectObject(oldBitmap);
  memory.DeleteDC();
  CScopeView& scope = GetScopeView();
  // Captures wait until the finished frame has been copied. Both flags are cleared here, so one
  // request gives one image.
  if (scope.m_bMeterLoggerImageRequest != 0) {
    GetImageSave().CaptureToBmp24MeterLogger();
    scope.m_bMeterLoggerImageRequest = 0;
  }
  if (quickRequest != 0) {
    GetPopupManager().Close();
    quickRequest = 0;
    GetImageSave().QuickCaptureToBmp24MeterLogger();
  }
}

void TurnHelpPage(UINT key, bool viewShown) {
  CSettingArchive& s = GetSettingArchive();
  if (s.m_bHelpMode == 0 || !viewShown) return;
  if (key == view_keys::kPageUp && s.m_nHelpPage > 0) {
    --s.m_nHelpPage;
    ShowHelpPage();
  } else if (key == view_keys::kPageDown) {
    ++s.m_nHelpPage;
    ShowHelpPage();
  }
}

void DrawLoggerGround(platform::CDC* dc, platform::CBrush& background, platform::CBrush& plot, platform::CPen& grid,
                      std::initializer_list<int> rightRows) {
  // The two rectangles use whatever pen is already selected; PaintViewFrame selects the null pen
  // before it calls draw. The loops give ten by six cells of 50 pixels. On return the caller's
  // grid pen is deselected, but the plot brush stays selected.
  dc->SelectObject(&background);
  dc->Rectangle(0, 0, 640, 431);
  dc->SelectObject(&plot);
  dc->Rectangle(20, 100, 520, 400);
  dc->SelectObject(&grid);
  for (int y = 100; y <= 400; y += 50) DrawLine(dc, 20, y, 520, y);
  for (int y : rightRows) DrawLine(dc, 521, y, 639, y);
  for (int x = 20; x <= 520; x += 50) DrawLine(dc, x, 100, x, 400);
  dc->SelectStockObject(platform::NULL_PEN);
}

void UtilityKey() {
  CSettingArchive& s = GetSettingArchive();
  // Menus 35 and 44 ignore the key, and the selected cursors then stay as they are.
  if (s.m_nMenuCurrent == 35 || s.m_nMenuCurrent == 44) return;
  PressPage(MenuPage::Utility);
  s.SetSelectedXCursor(4);
  s.SetSelectedYCursor(4);
}

void LongPressHelp() {
  CSettingArchive& s = GetSettingArchive();
  // Help mode starts before the page and key are read through the reference s, so ShowHelp gets
  // their values as they stand afterwards. Menu 28 is passed whatever the current menu is.
  s.StartHelpMode();
  GetPopupManager().Show(IDD_HELP);
  view_shell::ShowHelp(28, s.m_nHelpPage, s.m_nHelpKey);
}
