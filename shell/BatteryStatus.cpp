#include "shell/BatteryStatus.h"

#include <array>
#include <cstddef>

#include "display/ColorScheme.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/BitmapResource.h"
#include "platform/Debug.h"
#include "platform/Dialog.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

std::atomic<int32_t> g_nBatteryBlinkPhase{0};

namespace {

using platform::RGB;

// The scope view's timer of the blink (1000 ms).
constexpr UINT kBlinkTimer = 9;

// The icon sets, one column each.
enum IconSet { kNightVision, kLogger, kNormal, kSetCount };

// The icon rows: the full icon, the five charging bands, the five on-battery bands
// and the empty icon that the blink alternates with the 6-20 % icon.
enum IconRow {
  kFull,
  kCharging81,
  kCharging61,
  kCharging41,
  kCharging21,
  kCharging0,
  kBattery81,
  kBattery61,
  kBattery41,
  kBattery21,
  kBattery6,
  kEmpty,
  kRowCount
};

constexpr std::array<std::array<UINT, kSetCount>, kRowCount> kIconIds{{
    {175, 218, 176},
    {196, 231, 143},
    {190, 230, 142},
    {189, 229, 141},
    {188, 228, 140},
    {187, 227, 139},
    {186, 226, 138},
    {185, 225, 137},
    {184, 224, 136},
    {161, 223, 135},
    {182, 222, 134},
    {236, 235, 239},
}};

// The filled share of the battery body, in tenths, by row.
constexpr std::array<int, kRowCount> kFillTenths{10, 9, 7, 5, 3, 1, 9, 7, 5, 3, 1, 0};

// The band row of a capacity below 99: the first of the four bands whose floor it
// reaches, else the last row given.
IconRow BandRow(uint32_t capacity, IconRow first81, IconRow below) {
  constexpr uint32_t kFloors[] = {81, 61, 41, 21};
  for (size_t i = 0; i < std::size(kFloors); ++i)
    if (capacity >= kFloors[i]) return static_cast<IconRow>(first81 + static_cast<int>(i));
  return below;
}

IconSet CurrentSet() {
  constexpr COLORREF kNightVisionScheme = 2;
  if (GetColorScheme().m_Colors[28] == kNightVisionScheme) return kNightVision;
  return GetSettingArchive().m_nLoggerKind != 0 ? kLogger : kNormal;
}

// A battery outline with its nub on the right, filled from the left by the row's
// share; the charging rows carry a plus sign in the body.
platform::SurfacePtr IconPicture(IconSet set, IconRow row) {
  const COLORREF ground = set == kNightVision ? RGB(0, 0, 0) : RGB(0xD0, 0xD0, 0xD0);
  const COLORREF ink = set == kNightVision ? RGB(0xFF, 0, 0) : RGB(0, 0, 0);
  const COLORREF fill = set == kNightVision ? RGB(0x90, 0, 0)
                        : row == kBattery6 || row == kEmpty ? RGB(0xE0, 0x20, 0x20)
                                                            : RGB(0x20, 0xB0, 0x20);
  constexpr int kLeft = 2, kRight = 34, kTop = 4, kBottom = 20;  // the body, inclusive
  auto picture = std::make_shared<platform::Surface>(CBatteryStatus::kIconWidth, CBatteryStatus::kIconHeight, ground);
  const int filledTo = kLeft + 2 + (kRight - kLeft - 3) * kFillTenths[row] / 10;
  const bool charging = row >= kCharging81 && row <= kCharging0;
  for (int y = kTop; y <= kBottom; ++y) {
    for (int x = kLeft; x <= kRight + 3; ++x) {
      const bool nub = x > kRight && y >= 9 && y <= 15;
      const bool edge = x == kLeft || x == kRight || y == kTop || y == kBottom;
      const bool inside = x > kLeft + 1 && x < kRight - 1 && y > kTop + 1 && y < kBottom - 1;
      const bool plus = charging && ((y == 12 && x >= 14 && x <= 22) || (x == 18 && y >= 8 && y <= 16));
      if (x <= kRight ? edge || plus : nub) picture->SetPixel(x, y, ink);
      else if (inside && x < filledTo) picture->SetPixel(x, y, fill);
    }
  }
  return picture;
}

// Closes the popup that is shown, if one is.
void CloseVisiblePopup() {
  platform::CDialog* popup = GetPopupManager().m_pCurrent;
  if (popup && popup->IsWindowVisible()) GetPopupManager().Close();
}

// The areas of the views that show the icon, to be painted again: the scope and meter
// views' status bars and the logger view's battery area.
void RepaintIcon() {
  CScopeView& scope = GetScopeView();
  if (scope.GetSafeHwnd()) scope.InvalidateRect(&scope.m_rcStatusBar, FALSE);
  GetMeterView()->InvalidateStatusBar();
  GetLoggerView()->InvalidateBatteryIcon();
}

// Shows the icon of a row in the current set; a new icon is painted at once, whether
// the instrument runs or not. Returns the set used.
IconSet Show(CBatteryStatus& status, IconRow row) {
  const IconSet set = CurrentSet();
  const auto id = static_cast<int32_t>(kIconIds[row][set]);
  if (status.m_iState.exchange(id) != id) RepaintIcon();
  return set;
}

}  // namespace

CBatteryStatus::CBatteryStatus() {
  for (int row = 0; row < kRowCount; ++row)
    for (int set = 0; set < kSetCount; ++set)
      platform::RegisterBitmapResource(kIconIds[row][set], IconPicture(static_cast<IconSet>(set), static_cast<IconRow>(row)));
}

CBatteryStatus& GetBatteryStatus() {
  static CBatteryStatus status;
  return status;
}

void CBatteryStatus::ChooseBatteryIcon() {
  ++m_nChooseRequests;
  const CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  const auto capacity = static_cast<uint32_t>(s.m_nBatteryCapacity);
  const bool adapter = s.m_bAdapterIn != 0, battery = s.m_bBatteryIn != 0, blocked = s.m_bChargeBlocked != 0;
  if (adapter && battery && !blocked) {
    view.KillTimer(kBlinkTimer);
    IconRow row = kFull;
    if (capacity < 99) {
      platform::DebugPrintf("Charging fuel_gauge: %u\r\n", capacity);
      for (std::atomic<int32_t>* shown : {&view.m_bLowBatteryShown, &view.m_bCriticalBatteryShown}) {
        if (shown->exchange(0)) CloseVisiblePopup();
      }
      row = BandRow(capacity, kCharging81, kCharging0);
    }
    if (Show(*this, row) == kNormal) view.UpdateStatusBar();
  } else if (adapter && !battery) {
    view.KillTimer(kBlinkTimer);
    Show(*this, kFull);
  } else if (battery) {
    if (capacity > 20) view.KillTimer(kBlinkTimer);
    platform::DebugPrintf("Only battery In refresh~~~~~~ fuel_gauge: %d Bat Cap: %d m_iState: %d\r\n",
                          static_cast<int>(capacity), s.m_nBatteryCapacity, static_cast<int>(m_iState));
    if (capacity >= 99) return;  // the controller reports a full battery while it settles
    if (capacity <= 5) {
      view.SetTimer(kBlinkTimer, 1000);
      return;
    }
    view.KillTimer(kBlinkTimer);
    Show(*this, BandRow(capacity, kBattery81, kBattery6));
  }
}

void CBatteryStatus::BlinkBatteryIcon() {
  const int phase = g_nBatteryBlinkPhase;
  Show(*this, phase == 0 ? kBattery6 : kEmpty);
  g_nBatteryBlinkPhase = phase == 0 ? 1 : 0;
}

void CBatteryStatus::DrawStatusIcon(platform::CDC* dc, int x, int y) {
  ++m_nIconDraws;
  if (!dc) return;
  platform::CBitmap bitmap;
  if (!bitmap.LoadBitmap(static_cast<UINT>(m_iState.load()))) return;
  platform::CDC memory;
  memory.CreateCompatibleDC(dc);
  platform::CBitmap* old = memory.SelectObject(&bitmap);
  dc->BitBlt(x, y, kIconWidth, kIconHeight, &memory, 0, 0, platform::SRCCOPY);
  memory.SelectObject(old);
}
