// The scope view's timers, its painting through one off-screen bitmap, the soft-key
// touches, the page restore by menu id and the status-bar helpers.
#include <algorithm>
#include <utility>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/FittingFont.h"
#include "platform/Image.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr int kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kSoftKeyTop = 430, kSoftKeyWidth = 128;
constexpr int kReadoutWidth = 160;
constexpr int kInfoTextRoom = 4;  // the columns an info text leaves free in its box
constexpr int kProgressFrames = 20;
constexpr int kBatteryQueries = 8;
constexpr int kFirstSlowIndex = 22;  // 50 ms/div: the allowance grows with the time base

// Menu id -> the page its menu key opens (ids without a page are absent).
struct MenuIdPage {
  int id;
  MenuPage page;
};
constexpr MenuIdPage kMenuIdPages[] = {
    {0, MenuPage::Channel},          {1, MenuPage::Ch1},              {2, MenuPage::Ch1Options},
    {3, MenuPage::Ch2},              {4, MenuPage::Ch2Options},       {5, MenuPage::Analyzer},
    {6, MenuPage::Math},             {7, MenuPage::FFT},              {8, MenuPage::TriggerSettings},
    {9, MenuPage::TriggerEdge},      {10, MenuPage::TriggerGlitch},   {11, MenuPage::GlitchMore},
    {12, MenuPage::TriggerTV},       {13, MenuPage::TriggerNthEdge},  {14, MenuPage::Acquire},
    {15, MenuPage::SaveRecall},      {16, MenuPage::Save},            {17, MenuPage::Print},
    {18, MenuPage::Recall},          {19, MenuPage::Display},         {20, MenuPage::Cursor},
    {21, MenuPage::Measure},         {22, MenuPage::Horizontal},      {23, MenuPage::Utility},
    {24, MenuPage::SystemSettings},  {25, MenuPage::DisplaySettings}, {26, MenuPage::Service},
    {27, MenuPage::Autoscale},       {28, MenuPage::HorizontalPosition}, {29, MenuPage::TriggerCAN},
    {30, MenuPage::TriggerLIN},      {31, MenuPage::NthEdgeMore},     {32, MenuPage::Logger},
    {33, MenuPage::ScopeLogging},    {34, MenuPage::DmmLogging},      {36, MenuPage::Ch1Probe},
    {37, MenuPage::Ch2Probe},        {38, MenuPage::Meter},           {39, MenuPage::DateTime},
    {40, MenuPage::Measure},         {42, MenuPage::MeasureSources},  {43, MenuPage::MeasurePower},
    {46, MenuPage::CANMore},         {47, MenuPage::LINMore},         {49, MenuPage::AudioSettings},
    {51, MenuPage::Channel},         {56, MenuPage::MeterLoggerImage},
};

constexpr UINT_PTR kOneShotTimers[] = {TIMER_MSGBOX_GUARD, TIMER_CLOSE_POPUP, TIMER_MSGBOX2_GUARD,
                                       TIMER_RUNSTOP_SINGLE, TIMER_RUNSTOP_NORMAL};

// The last touch-down's x, read by the next release.
int32_t g_nTouchDownX = 0;

}  // namespace

bool CScopeView::TriggerIsStale() const {
  const CSettingArchive& s = GetSettingArchive();
  if (s.GetTriggerMode() == kSweepAuto) return false;
  const double elapsed = static_cast<double>(GetTickCount() - static_cast<DWORD>(m_dwLastAcquisitionTick));
  // An index from a loaded image outside the ladder counts as the fastest time bases.
  const int index = s.m_nTimeBaseIndex;
  const double perDivision = index >= kFirstSlowIndex && index < 32 ? s.Time2DoubleFloat(index) : 20.0;
  return elapsed >= 12.0 * perDivision + 10.0;
}

void CScopeView::ShowNewRunState() {
  const int32_t running = GetSettingArchive().m_bRunning;
  if (std::exchange(m_nPaintedRunState, running) != running) m_StatusBar.m_bRunStateHidden = 0;
}

void CScopeView::OnTimer(UINT_PTR id) {
  CSettingArchive& s = GetSettingArchive();
  CHardware& hardware = GetHardware();
  const bool noFreshTrigger = [&] {
    return (hardware.m_bTriggered == 0 || TriggerIsStale() || hardware.m_bLongAcquisition != 0) && s.m_bRunning;
  }();
  switch (id) {
    case TIMER_READOUT_REFRESH:
      RefreshReadouts();
      // A free-running record's frame waits for its readouts, a frame whose markers moved
      // for its ΔX and 1/ΔX: painted now (the line too while a key keeps the readouts),
      // then released.
      if (hardware.FrameHeld()) {
        InvalidateReadoutArea();
        hardware.ShowHeldFrame([this] { UpdateWindow(); });
      }
      break;
    case TIMER_TRIGGER_BLINK:
      m_StatusBar.m_bRunStateHidden = noFreshTrigger && m_StatusBar.m_bRunStateHidden == 0 ? 1 : 0;
      InvalidateRect(&m_rcTrigState, FALSE);
      break;
    case TIMER_MSGBOX_GUARD:
      KillTimer(id);
      ClearMessageBoxFlag();
      break;
    case TIMER_PROGRESS:
      m_nProgressFrame = m_nProgressFrame < kProgressFrames - 1 ? m_nProgressFrame + 1 : 0;
      DrawProgressFrame();
      break;
    case TIMER_CLOSE_POPUP:
      s.m_bFFTReset = 0;
      s.m_bMathScaleAuto = 0;
      KillTimer(id);
      // A message the user dismissed took its close with it: a popup asked for since
      // (the slot browser opened next) stays.
      if (!s.m_bHelpMode && GetPopupManager().ShowRequests() == m_nClosePopupShows) GetPopupManager().Close();
      break;
    case TIMER_MSGBOX2_GUARD:
      KillTimer(id);
      ClearMessageBox2Flag();
      break;
    case TIMER_BATTERY_BLINK:
      GetBatteryStatus().BlinkBatteryIcon();
      break;
    case TIMER_RUNSTOP_SINGLE:
      KillTimer(id);
      if (s.m_bRunning && s.GetTriggerMode() == kSweepSingle && hardware.m_bSingleRestart)
        hardware.m_bSingleRestart = 0;
      break;
    case TIMER_RUNSTOP_NORMAL:
      KillTimer(id);
      if (s.m_bRunning && s.GetTriggerMode() == kSweepNormal) g_nSkipCount = 0;
      break;
    case TIMER_ACQ_BLINK:
      hardware.m_bTriggeredLatch = noFreshTrigger ? 0 : 1;
      break;
    case TIMER_AUTOSCALE_CHECK_BATTERY:
      if (!hardware.m_bBootComplete) break;
      if (m_nBatteryQueryCount < kBatteryQueries) {
        DebugPrintf(">>> TIMER_AUTOSCALE_CHECK_BATTERY %d\r\n", static_cast<int>(m_nBatteryQueryCount));
        hardware.m_PowerPort.SendToPowerController(2, "\x12\x13");
        if (s.m_bAutoScaleTracking == 0) ++m_nBatteryQueryCount;
      } else {
        KillTimer(id);
      }
      break;
    default:
      DebugPrintf("Exception / %s(%d) / %s\r\n", ".\\ScopeView", 3531, "CScopeView::OnTimer");
      break;
  }
  // The one-shot timers end guards, popups and follow-ups that a stopped screen shows at
  // once; the periodic ones change only what this view paints or a running acquisition.
  if (std::find(std::begin(kOneShotTimers), std::end(kOneShotTimers), id) != std::end(kOneShotTimers))
    hardware.NotifyViewChanged();
  if (m_hWnd) Default();
}

void CScopeView::OnDraw(CDC* dc) {
  CDC memory;
  memory.CreateCompatibleDC(dc);
  if (!m_bmpPaint.GetSurface()) m_bmpPaint.CreateCompatibleBitmap(dc, kScreenWidth, kScreenHeight);
  CBitmap* previous = memory.SelectObject(&m_bmpPaint);
  // Only the area being painted reaches the screen: the picture is drawn there alone,
  // from the white of a new bitmap.
  memory.IntersectClipOf(*dc);
  const CRect painted = dc->GetClipBox();
  memory.FillSolidRect(&painted, RGB(255, 255, 255));
  memory.SetBkMode(TRANSPARENT);
  memory.SelectStockObject(NULL_PEN);
  memory.Rectangle(0, 0, kScreenWidth, kScreenHeight);
  ShowNewRunState();
  m_StatusBar.Draw(&memory, m_rcStatusBar);
  m_InfoLine.DrawInfoLine(&memory, m_rcReadouts);
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  overlay.ClearReadoutTexts();
  // The slots change on this thread only, so reading them needs no lock here.
  for (int i = 0; i < 4; ++i)
    if (m_pReadout[i])
      m_pReadout[i]->Draw(&memory, CRect(kReadoutWidth * i, m_rcReadouts.top, kReadoutWidth * (i + 1),
                                         m_rcReadouts.bottom));
  GetMenuManager().DrawSoftKeys(&memory);
  memory.SelectObject(&m_fontText);
  memory.SelectStockObject(BLACK_PEN);
  memory.SetTextColor(RGB(0, 0, 0));
  std::string text, text2, lines[3];
  {
    std::lock_guard lock(m_infoMutex);
    text = m_strInfoText;
    text2 = m_strInfoText2;
    std::copy(std::begin(m_strInfoLine), std::end(m_strInfoLine), lines);
  }
  if (text.empty()) {
    if (overlay.m_bInfoTextShown) overlay.m_bInfoTextShown = 0;
  } else {
    DrawInfoText(memory, text, m_rcInfoText, DT_LEFT | DT_TOP);
  }
  DrawInfoText(memory, text2, m_rcInfoText2, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  for (int i = 0; i < 3; ++i) DrawInfoText(memory, lines[i], InfoLineBox(i), DT_LEFT | DT_TOP);
  // Every paint keeps the busy band: the timer only steps its picture.
  if (ProgressBandShown()) DrawProgressPicture(memory);
  dc->BitBlt(0, 0, kScreenWidth, kScreenHeight, &memory, 0, 0, SRCCOPY);
  memory.SelectObject(previous);
  memory.DeleteDC();
}

void CScopeView::DrawInfoText(CDC& dc, const std::string& text, const CRect& box, UINT format) {
  CFont smaller;
  SelectFittingFont(dc, m_fontText, text, box.Width() - kInfoTextRoom, smaller);
  dc.DrawText(text, box, format);
  dc.SelectObject(&m_fontText);
}

CRect CScopeView::InfoLineBox(int line) const {
  return CRect(m_rcInfoLines.left + 20, m_rcInfoLines.top + 4 + 18 * line, m_rcInfoLines.right, m_rcInfoLines.bottom);
}

void CScopeView::HitTestSoftKeys(UINT flags, CPoint point) {
  g_nTouchDownX = point.x;
  CMenuManager& menus = GetMenuManager();
  for (int i = 0; i < 5; ++i) {
    const CRect key(kSoftKeyWidth * i, kSoftKeyTop, kSoftKeyWidth * (i + 1), kScreenHeight);
    if (key.PtInRect(point)) {
      menus.PressButton(menus.m_pScopeButton[i], 0);
      break;
    }
  }
  if (m_hWnd) Default();
}

void CScopeView::OnLButtonUp(UINT, CPoint point) {
  CSettingArchive& s = GetSettingArchive();
  s.SetDelayTouched(s.GetDelay() + (point.x - g_nTouchDownX));
  s.m_bRedrawRequest = 1;
  ClearSampleBuffers();
}

void CScopeView::PressMenuKey(int menuId) {
  m_nLastMenuKeyId = menuId;
  const auto* entry = std::find_if(std::begin(kMenuIdPages), std::end(kMenuIdPages),
                                   [menuId](const MenuIdPage& p) { return p.id == menuId; });
  if (entry == std::end(kMenuIdPages)) return;
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(entry->page), 0);
}

bool CScopeView::ProgressBandShown() const {
  const CSettingArchive& s = GetSettingArchive();
  const CPopupManager& popups = GetPopupManager();
  const CDialog* popup = popups.m_pCurrent;
  const bool updateShown = m_bFirmwareUpdate == 1 && (!popup || !popup->IsWindowVisible());
  const bool busy = s.m_bSelfCalRunning || s.m_bTdcCalDone || m_bRemoteBusy || updateShown ||
                    (s.m_nMenuCurrent == 16 && m_bSaveBusy) || m_bRawTransferBusy || m_bCopyBusy;
  return busy && !s.m_bSelfCalRequested;
}

void CScopeView::DrawProgressPicture(CDC& dc) const {
  const std::string path =
      Format("\\NAND Flash\\ImgSrc\\LogProgBar\\LoggerProgressBar%d.png", kProgressFrames - m_nProgressFrame);
  Image picture;
  if (LoadImageFile(path, picture)) DrawImage(dc, m_rcProgress, picture);
}

void CScopeView::DrawProgressFrame() {
  if (!ProgressBandShown()) return;
  CClientDC screen(nullptr);
  DrawProgressPicture(screen);
}

std::string CScopeView::GetStrSampleRate() const { return CScopeInfoLine::GetStrSampleRate(); }

// From another thread (the sampling thread while auto-scale tracks the signal) the bar is
// looked at with the next display frame and painted only when what it shows changed.
void CScopeView::UpdateStatusBar() {
  const CSettingArchive& s = GetSettingArchive();
  m_StatusBar.SetCh1ScaleText(s.m_Channel1.m_nVoltIndex);
  m_StatusBar.SetCh2ScaleText(s.m_Channel2.m_nVoltIndex);
  SetStatusTimeDivText(m_StatusBar, s.m_nTimeBaseIndex);
  ++m_nStatusBarUpdates;
  const HWND hwnd = GetSafeHwnd();
  if (!hwnd || WindowSystem::IsGuiThread()) {
    InvalidateRect(&m_rcStatusBar, FALSE);
    return;
  }
  WindowSystem::PostRequestToGuiThread(hwnd, m_rcStatusBar, [this] {
    if (m_StatusBar.Changed()) InvalidateRect(&m_rcStatusBar, FALSE);
  });
}

void CScopeView::UpdateZoomTimeDivText() {
  const CSettingArchive& s = GetSettingArchive();
  m_StatusBar.SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
}

void CScopeView::SetStatusTimeDivText(CScopeStatusBar& bar, int index) {
  bar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(index));
}
