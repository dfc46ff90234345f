// The soft-key bar: the Update of the shown keys, the repaint request and the painting.
#include "display/ColorScheme.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int kKeyWidth = 128;

// The bracket flag and the adjust icon of one slot of the bar.
struct KeyLook {
  int bracket;
  uint16_t icon;
};

// Bracket and icon by current-menu id and slot; the first row that fits decides.
struct LookRow {
  int16_t menu;
  uint8_t slots;  // bit i: slot i
  KeyLook look;
};

constexpr uint8_t Slots(std::initializer_list<int> slots) {
  uint8_t bits = 0;
  for (int slot : slots) bits = static_cast<uint8_t>(bits | 1u << slot);
  return bits;
}

constexpr KeyLook kPlain{0, KEY_ICON_NONE};
constexpr KeyLook kUpDown{1, KEY_ICON_UP_DOWN};
constexpr int16_t kCursorMenu = 20;

constexpr LookRow kLookRows[] = {
    {11, Slots({0}), kPlain},  {30, Slots({2}), kPlain},     {21, Slots({3}), kPlain},
    {9, Slots({4}), kUpDown},  {10, Slots({3}), kUpDown},    {11, Slots({1, 2}), kUpDown},
    {12, Slots({4}), kUpDown}, {13, Slots({3}), kUpDown},    {31, Slots({0, 1}), kUpDown},
    {29, Slots({3}), kUpDown}, {30, Slots({3}), kUpDown},    {1, Slots({1}), kUpDown},
    {3, Slots({1}), kUpDown},  {14, Slots({3}), kUpDown},    {6, Slots({1, 2}), kUpDown},
    {7, Slots({1, 2}), kUpDown}, {8, Slots({2}), kUpDown},   {39, Slots({0, 1, 2, 3, 4}), kUpDown},
};

KeyLook LookOf(int menu, int slot) {
  for (const LookRow& row : kLookRows) {
    if (row.menu == menu && (row.slots >> slot & 1u)) return row.look;
  }
  if (menu == kCursorMenu && slot >= 2) {
    const bool yCursors = GetSettingArchive().m_nCursorMode != 0;
    return {1, yCursors ? KEY_ICON_UP_DOWN : KEY_ICON_LEFT_RIGHT};
  }
  return {1, KEY_ICON_NONE};
}

// The window of the view the display mode shows (none in the other modes, or before the
// view has its window).
platform::HWND CurrentViewHandle() {
  switch (GetSettingArchive().m_nDisplayMode) {
    case 1: return GetScopeView().GetSafeHwnd();
    case 3: return GetMeterView() ? GetMeterView()->GetSafeHwnd() : nullptr;
    case 4: return GetLoggerView()->GetSafeHwnd();
    default: return nullptr;
  }
}

// Repaints a rectangle of the window of the view now shown (through the views' own
// InvalidateRect, which the scope view counts).
void InvalidateCurrentView(const platform::CRect& rect) {
  switch (GetSettingArchive().m_nDisplayMode) {
    case 1:
      GetScopeView().InvalidateRect(&rect, FALSE);
      break;
    case 3:
      if (CMeterView* meter = GetMeterView(); meter && meter->GetSafeHwnd()) meter->InvalidateRect(&rect, FALSE);
      break;
    case 4:
      if (CLoggerView* logger = GetLoggerView(); logger->GetSafeHwnd()) logger->InvalidateRect(&rect, FALSE);
      break;
    default:
      break;
  }
}

}  // namespace

// From another thread a redraw still waiting for the GUI thread takes in the next ones,
// and the bar is repainted only when what it shows changed.
void CMenuManager::RedrawSoftKeyBar() {
  ++m_nSoftKeyRedraws;
  const auto update = [this] {
    for (CScopeButton* key : m_pScopeButton) {
      if (key) key->Update();
    }
  };
  if (platform::WindowSystem::IsGuiThread()) {
    update();
    InvalidateCurrentView(m_rcSoftKeyBar);
    return;
  }
  platform::WindowSystem::PostRequestToGuiThread(CurrentViewHandle(), m_rcSoftKeyBar, [this, update] {
    update();
    if (m_shownKeys.Differs(Faces())) InvalidateCurrentView(m_rcSoftKeyBar);
  });
}

CMenuManager::SoftKeyFaces CMenuManager::Faces() const {
  const int menu = GetSettingArchive().m_nMenuCurrent;
  SoftKeyFaces faces;
  for (int slot = 0; slot < 5; ++slot) {
    SoftKeyFace& face = faces[static_cast<size_t>(slot)];
    face.scheme = GetColorScheme().m_Colors[28];
    if (const CScopeButton* key = m_pScopeButton[slot]) {
      const KeyLook look = LookOf(menu, slot);
      face = {key, key->m_bEnable, key->GetCaption(), key->GetValueText(), g_pActiveButton == key, look.bracket,
              look.icon, face.scheme};
    }
  }
  return faces;
}

void CMenuManager::DrawSoftKeys(platform::CDC* dc) {
  const int menu = GetSettingArchive().m_nMenuCurrent;
  for (int slot = 0; slot < 5; ++slot) {
    const platform::CRect rect(kKeyWidth * slot, m_rcSoftKeyBar.top, kKeyWidth * slot + kKeyWidth,
                               m_rcSoftKeyBar.bottom);
    if (CScopeButton* key = m_pScopeButton[slot]) {
      const KeyLook look = LookOf(menu, slot);
      key->Draw(dc, rect, look.bracket, look.icon);
    } else {
      CScopeButton blank;
      blank.Draw(dc, rect, 1, KEY_ICON_NONE);
    }
  }
  m_shownKeys.Note(*dc, m_rcSoftKeyBar, Faces());
}
