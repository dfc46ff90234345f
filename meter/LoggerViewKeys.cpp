/*
 * Takes the logger view through its states: it starts a scope recording when shown, ends it when
 * hidden, and turns key presses and releases into actions. Both key handlers pass KeyGuard first
 * and then the firmware notice of menu 45, before any key is dispatched. Starting a recording
 * means resetting the records, starting the tick and taking m_tStart, since the tick compares the
 * time elapsed from m_tStart with the record count. Keys that would discard an unsaved scope
 * recording open a confirmation page instead of acting.
 */
#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MenuPage.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterSourceDlg.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

using namespace view_keys;

namespace {


CSettingArchive& Settings() { return GetSettingArchive(); }

// All three conditions are needed: a dialog must exist, be visible and be the help popup, so a
// hidden help dialog does not count as showing.
bool HelpPopupShowing() {
  const CPopupManager& popups = GetPopupManager();
  const platform::CDialog* current = popups.m_pCurrent;
  return current != nullptr && current->IsWindowVisible() && popups.m_nCurrentId == IDD_HELP;
}

}  // namespace

// ===== Show and hide, status messages

platform::LRESULT CLoggerView::OnShowView(platform::WPARAM show, platform::LPARAM) {
  CSettingArchive& s = Settings();
  if (show == static_cast<platform::WPARAM>(platform::SW_SHOW)) {
    GetHardware().PowerControlLoggerView();
    s.m_nDisplayMode = 4;
    s.RefreshHardware();
    platform::DebugWrite("---------------Logger OnShowView Operation----------");
    // A scope recording that is already under way goes on untouched; any other kind is replaced by
    // a new scope recording.
    if (s.m_nLoggerKind != 2) {
      s.m_nLoggerKind = 2;
      ResetRecords();
      StartTick();
      m_tStart = MonotonicSeconds();
    }
    // Restarts the count of first meter records that OnLoggerTick throws away.
    m_nMeterSkip = 0;
    GetPopupManager().m_pMeterSource->SelectSource(s.GetMeterFunction());
  } else if (show == static_cast<platform::WPARAM>(platform::SW_HIDE) && s.m_nLoggerKind == 2) {
    // The scope recording ends with its kind: the tick would otherwise go on taking
    // meter samples behind the next view.
    s.m_nLoggerKind = 0;
    StopTick();
  }
  return 0;
}

void CLoggerView::ShowStatusMessage(int16_t id) {
  m_bMessage = 1;
  m_nMessageId = id;
  InvalidateArea(LoggerArea::Message, false);
  StartTimer(TIMER_LOGGER_MESSAGE, kLoggerMessagePeriod);
}

// Does nothing until the window exists, so it can be called early.
void CLoggerView::InvalidateBatteryIcon() {
  if (m_hWnd) InvalidateRect(&m_rcBattery, FALSE);
}

// Does not set m_nLoggerKind. The caller must see to it, because OnLoggerTick chooses between
// scope and meter samples by the kind.
void CLoggerView::StartMeterRecording() {
  ResetRecords();
  SetMeterLoggerStopped(0);
  SetGraphZoom(0);
  SetGraphScroll(0);
  m_nLastStart = 0;
  // Changed before RedrawSoftKeyBar so that the bar is drawn with the new key states.
  EnablePageKey(MenuPage::DmmLogging, 3, 0);
  EnablePageKey(MenuPage::DmmLogging, 4, 0);
  RedrawSoftKeyBar();
  StartTick();
  m_tStart = MonotonicSeconds();
}

// ===== Busy animation

void CLoggerView::StartProgressThread() {
  // The lambda holds a plain pointer to the view, so the progress must be stopped before the view
  // goes away.
  m_progress.Start([this] { return StepProgress(); });
}

void CLoggerView::StopProgressThread() { m_progress.Stop(); }

bool CLoggerView::StepProgress() {
  if (m_bBusy == 0) return false;
  // Runs through 20 frames, 0 to 19, and starts over.
  m_nProgressFrame = m_nProgressFrame < 19 ? m_nProgressFrame + 1 : 0;
  DrawProgressBarFrame();
  return true;
}

void CLoggerView::DrawProgressBarFrame() {
  if (m_hWnd) DrawProgressPicture(this, m_rcProgress, m_nProgressFrame);
}

// ===== Keys

bool CLoggerView::KeyGuard(UINT key) {
  const bool okOrCancel = key == kF4 || key == kF5;
  // While menu 41 asks whether to start a new scope recording, F4 and F5 alone get through. A
  // running save or progress in the logger, meter or scope view blocks them as well.
  if (Settings().m_nMenuCurrent == 41 && !okOrCancel) return false;
  return m_bBusy == 0 && GetMeterView()->m_bProgress == 0 && GetScopeView().m_bSaveBusy == 0;
}

// With no scope item selected there is nothing to lose, so the unsaved flag does not hold the user
// back.
bool CLoggerView::Leavable() const { return m_bUnsaved == 0 || Settings().m_nScopeLoggerItemCount == 0; }

platform::LRESULT CLoggerView::OnGlobalKeyDown(platform::WPARAM wParam, platform::LPARAM) {
  const UINT key = static_cast<UINT>(wParam);
  CSettingArchive& s = Settings();
  if (!KeyGuard(key)) return 0;
  if (s.m_nMenuCurrent == 45 && key != kF4 && key != kF5) {
    FirmwareUpdateNotice(false);
    return 0;
  }
  // The first press of a key counts 0 and each further key-down of the same key adds one.
  // Scrolling uses the count as a speed, saving as a measure of a long press.
  if (static_cast<int>(key) == m_nLogPreChar) {
    ++m_nLogRepCnt;
  } else {
    m_nLogRepCnt = 0;
    platform::DebugPrintf("m_nLogRepCnt zero %d m_nLogPreChar %d nChar %d \r\n", 0, m_nLogPreChar, static_cast<int>(key));
    m_nLogPreChar = static_cast<int>(key);
  }
  // Paging and the help key must keep help open; another key closes it and then still does its own
  // work below.
  if (key != kPageUp && key != kPageDown && key != kHelpKey && s.m_bHelpMode != 0) {
    GetPopupManager().Close();
    s.m_bHelpMode = 0;
  }
  switch (key) {
    case kMeterKey: LeaveToMeter(); break;
    case 39: case 56: case 68: case 69: OnGraphKey(key); break;
    case kF4: PressSoftKey(3); break;
    case kF2: PressSoftKey(1); break;
    case kF3: PressSoftKey(2); break;
    case kF5: PressSoftKey(4); break;
    case kF1: PressSoftKey(0); break;
    case kLoggerKey:
      PressPage(MenuPage::Logger);
      GetBatteryStatus().ChooseBatteryIcon();
      break;
    case kUtilityKey: UtilityKey(); break;
    case kHelpKey:
      // The test is for equality, so holding the key longer triggers the action once, not on each
      // repeat.
      if (++g_nHelpKeyRepeat == kLongPress) LongPressHelp();
      break;
    case kSaveKey:
      platform::DebugPrintf("m_nLogRepCnt down %d\r\n", m_nLogRepCnt);
      // Fires once per hold. OnKeyRelease opens the image page only if the count stayed below
      // kLongPress, so one press never does both.
      if (m_nLogRepCnt == kLongPress) QuickSaveScreen();
      break;
    case kChannelKey: LeaveToScope(); break;
    case kRunStop: RunStopKey(); break;
    default: break;
  }
  return 0;
}

void CLoggerView::LeaveToMeter() {
  CSettingArchive& s = Settings();
  if (!Leavable()) {
    PressPage(MenuPage::ConfirmExitScopeLoggerToMeter);
    s.m_nMenuCurrent = 44;
    ShowMessage2(3051, 3207);
    return;
  }
  PressPage(MenuPage::Meter);
  s.m_MeterData.SetRelative(1191);
  // Cleared before the view switch, so the hide branch of OnShowView finds no scope recording to
  // end; the tick is therefore stopped at the end of this method.
  s.m_nLoggerKind = 0;
  GetHardware().m_Overlay.ShowOverlay(1);
  SwitchView(3);
  GetMeterView()->OnGlobalKeyDown(kMeterKey, 0);
  ResetRecords();
  GetBatteryStatus().ChooseBatteryIcon();
  StopTick();
}

void CLoggerView::LeaveToScope() {
  CSettingArchive& s = Settings();
  if (!Leavable()) {
    PressPage(MenuPage::ConfirmExitScopeLogger);
    s.m_nMenuCurrent = 44;
    // Records which key asked to leave while the confirmation page is open.
    GetMenuManager().m_nPendingKey = static_cast<int32_t>(kChannelKey);
    ShowMessage2(3051, 3207);
    return;
  }
  s.m_nLoggerKind = 0;
  GetHardware().m_Overlay.ShowOverlay(0);
  view_shell::ResetAutoShutdownTimer(1);
  SwitchView(1);
  view_shell::ScopeKeyDown(kChannelKey);
  ResetRecords();
  StopTick();
}

void CLoggerView::RunStopKey() {
  CSettingArchive& s = Settings();
  if (s.m_nLoggerKind == 1) {
    // In a meter recording the key toggles directly: a stopped recording is thrown away and a new
    // one begins, with no question asked.
    if (m_bMeterStopped == 1) {
      ResetRecords();
      SetMeterLoggerStopped(0);
      m_nZoom = 0, m_nScroll = 0, m_nLastStart = 0;
      StartTick();
      m_tStart = MonotonicSeconds();
      m_bUnsaved = 1;
    } else {
      StopTick();
      SetMeterLoggerStopped(1);
      s.m_nMeterLoggerState = 2171;
      m_nZoom = 0, m_nScroll = 0;
    }
  } else if (s.m_nLoggerKind == 2) {
    if (m_bScopeStopped == 0) {
      // The tick is not stopped here, so recording continues while the question is on screen.
      PressPage(MenuPage::ConfirmStopScopeLogging);
      s.m_nMenuCurrent = 44;
      ShowMessage2(3054, 3207);
    } else if (!Leavable()) {
      PressPage(MenuPage::ConfirmStartScopeLogging);
      s.m_nMenuCurrent = 41;
      ShowMessage2(3052, 3207);
    } else if (s.m_nScopeLoggerItemCount != 0) {
      // Reached only with a stopped recording that may be dropped and at least one item selected;
      // with none, the key just redraws the header.
      ResetRecords();
      SetScopeLoggerStopped(0);
      m_nZoom = 0, m_nScroll = 0, m_nLastStart = 0;
      EnablePageKey(MenuPage::ScopeLogging, 3, 0);
      EnablePageKey(MenuPage::ScopeLogging, 4, 0);
      RedrawSoftKeyBar();
      StartTick();
      m_tStart = MonotonicSeconds();
      // Set at the start, not at the first sample, so Leavable asks for confirmation from now on.
      m_bUnsaved = 1;
    }
  } else {
    return;
  }
  InvalidateHeader();
}

platform::LRESULT CLoggerView::OnKeyRelease(platform::WPARAM wParam, platform::LPARAM) {
  const UINT key = static_cast<UINT>(wParam);
  CSettingArchive& s = Settings();
  if (!KeyGuard(key)) return 0;
  if (s.m_nMenuCurrent == 45 && key != kF4 && key != kF5) {
    FirmwareUpdateNotice(true);
    return 0;
  }
  const bool current = s.m_nDisplayMode == 4;
  switch (key) {
    case kHelpKey:
      if (s.m_nMenuCurrent != 44 && s.m_nMenuCurrent != 56) HelpKeyRelease();
      // Reset even when a confirmation menu suppresses help, so the next press is counted afresh.
      g_nHelpKeyRepeat = 0;
      break;
    case kPageUp:
    case kPageDown: TurnHelpPage(key, current); break;
    case kSaveKey:
      platform::DebugPrintf("m_nLogRepCnt %d\r\n", m_nLogRepCnt);
      if (m_nLogRepCnt < kLongPress) PressPage(MenuPage::MeterLoggerImage);
      m_nLogRepCnt = 0;
      break;
    default: break;
  }
  return 0;
}

void CLoggerView::HelpKeyRelease() {
  CSettingArchive& s = Settings();
  CPopupManager& popups = GetPopupManager();
  // A short press toggles help. After a long press an open popup stays, since neither branch
  // closes it.
  if (!HelpPopupShowing()) {
    platform::DebugWrite(">>>>> Pushed Select Link Button <LoggerView>\r\n");
    popups.Close();
    s.StartHelpMode();
    s.m_nHelpKey = static_cast<int16_t>(ActiveSoftKeyNumber());
    platform::DebugPrintf("m_pScopeButton F%d \r\n", s.m_nHelpKey);
    view_shell::ShowHelp(s.m_nMenuCurrent, s.m_nHelpPage, s.m_nHelpKey);
  } else if (g_nHelpKeyRepeat < kLongPress) {
    popups.Close();
    s.m_bHelpMode = 0;
  }
  FinishHelpRelease();
}
