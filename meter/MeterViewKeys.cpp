/*
 * Handles key presses and releases on the meter and meter-logger screens: soft keys, changes
 * between meter, logger and scope, run/stop, automatic range, and zoom and scroll of the recorded
 * graph. Presses and releases first pass KeyGuard, which swallows keys while a dialog or a running
 * job must not be disturbed. The press handler counts repeats in globals: one count sets the
 * scroll distance, the other detects a long press, and the release handler uses the latter to
 * choose the short action and then clears it. Actions that would discard unsaved records open a
 * confirmation page instead and change nothing else until it is answered.
 */
#include <algorithm>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MenuPage.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

// Counts the key-down events of the help or save key while it is held. Both keys share it, and
// their release sets it back to 0.
int g_nMeterKeyHold = 0;
// Repeats of the key in g_nMeterPreChar: 0 at the first press of a different key, then one more
// for each further press event of the same key.
int g_nMeterRepCnt = 0;
int g_nMeterPreChar = 0;

using namespace view_keys;

namespace {


CSettingArchive& Settings() { return GetSettingArchive(); }

}  // namespace

// Returns false when the key must be ignored. Menus 41 and 45 wait for an answer, so F4 and F5
// pass there; in menu 45 the release of the help key passes too.
bool CMeterView::KeyGuard(UINT key, bool release) {
  const CSettingArchive& s = Settings();
  const bool okOrCancel = key == kF4 || key == kF5;
  if (s.m_nMenuCurrent == 41 && !okOrCancel) return false;
  // Comes before the firmware notice, so a busy logger, a progress display or a save in progress
  // blocks every key without showing anything, F4 and F5 included.
  if (GetLoggerView()->m_bBusy != 0 || m_bProgress != 0 || GetScopeView().m_bSaveBusy != 0) return false;
  if (s.m_nMenuCurrent == 45 && !okOrCancel && !(release && key == kHelpKey)) {
    FirmwareUpdateNotice(release);
    return false;
  }
  return true;
}

platform::LRESULT CMeterView::OnGlobalKeyDown(platform::WPARAM wParam, platform::LPARAM) {
  const UINT key = static_cast<UINT>(wParam);
  if (!KeyGuard(key, false)) return 0;
  // Counted after the guard, so swallowed keys do not add to the repeats.
  if (static_cast<int>(key) == g_nMeterPreChar) {
    ++g_nMeterRepCnt;
  } else {
    g_nMeterRepCnt = 0;
    g_nMeterPreChar = static_cast<int>(key);
  }
  CSettingArchive& s = Settings();
  CLoggerView& logger = *GetLoggerView();
  switch (key) {
    case kF1: PressSoftKey(0); break;
    case kF2: PressSoftKey(1); break;
    case kF3: PressSoftKey(2); break;
    case kF4: PressSoftKey(3); break;
    case kF5: PressSoftKey(4); break;
    case kMeterKey: BackToMeter(); break;
    case kLoggerKey:
      s.m_nMenuCurrent = 32;
      PressPage(MenuPage::Logger);
      // Coming from kind 0, the key also shows the overlay, changes to view 4 and sets kind 2. In
      // any other kind only the menu page and the battery icon are refreshed.
      if (s.m_nLoggerKind == 0) {
        GetHardware().m_Overlay.ShowOverlay(1);
        view_shell::SwitchView(4);
        s.m_nLoggerKind = 2;
        logger.SetScopeLoggerStopped(0);
      }
      GetBatteryStatus().ChooseBatteryIcon();
      break;
    case kUtilityKey: UtilityKey(); break;
    case kChannelKey: LeaveForScope(); break;
    case kRunStop: RunStopKey(); break;
    case kAutoScale:
      // Automatic range works only outside the loggers. Frequency (2234) goes with the voltage
      // range; functions not listed are left alone.
      if (s.m_nLoggerKind != 0) break;
      switch (s.GetMeterFunction()) {
        case 1177: s.m_MeterData.SetCapRange(1194); break;
        case 1171: case 1172: case 1173: case 2234: s.m_MeterData.SetVoltRange(1194); break;
        case 1176: case 1179: s.m_MeterData.SetOhmRange(1194); break;
        default: break;
      }
      break;
    case kHelpKey:
      // Tests for equality, not for at least, so that a key held longer triggers the long-press
      // action once and not at every repeat.
      if (++g_nMeterKeyHold == kLongPress) LongPressHelp();
      break;
    case kSaveKey:
      if (++g_nMeterKeyHold == kLongPress) QuickSaveScreen();
      break;
    case kZoomOut:
    case kZoomIn:
      // Zoom gets through while recording as well, where GraphKey answers with the limit message;
      // the scroll keys below are dropped unless recording has stopped.
      if (s.m_nLoggerKind == 1) GraphKey(key);
      break;
    case kScrollForward:
    case kScrollBack:
      if (s.m_nLoggerKind == 1 && logger.m_bMeterStopped == 1) GraphKey(key);
      break;
    default: break;
  }
  return 0;
}

void CMeterView::BackToMeter() {
  CSettingArchive& s = Settings();
  CLoggerView& logger = *GetLoggerView();
  GetMenuManager().RedrawSoftKeyBar();
  // Asks before unsaved records are lost. The logger keeps its kind and its records until the
  // confirmation page is answered.
  if (s.m_nLoggerKind != 0 && logger.m_bUnsaved != 0) {
    PressPage(MenuPage::ConfirmExitMeterLoggerToMeter);
    s.m_nMenuCurrent = 44;
    GetScopeView().ShowMessage2(3051, 3207);
    return;
  }
  // Remembered here because m_nLoggerKind is set to 0 before the last use of this value.
  const bool wasLogging = s.m_nLoggerKind != 0;
  s.m_MeterData.SetRelative(1191);
  if (wasLogging) {
    logger.SetMeterLoggerStopped(0);
    // Holds up the calling thread for one second; the statistics restart only after this pause.
    platform::Sleep(1000);
    ResetMeterStatistics();
  }
  s.m_nLoggerKind = 0;
  logger.ResetRecords();
  logger.StopTick();
  Invalidate(m_rcView);
  PressPage(MenuPage::Meter);
  if (!wasLogging) s.SetMeterFunction(s.GetMeterFunction());
}

void CMeterView::LeaveForScope() {
  CSettingArchive& s = Settings();
  CLoggerView& logger = *GetLoggerView();
  if (logger.m_bUnsaved != 0 && s.m_nLoggerKind != 0) {
    PressPage(MenuPage::ConfirmExitMeterLogger);
    s.m_nMenuCurrent = 44;
    // Notes which key was interrupted, as the same confirmation can be reached in more than one
    // way.
    GetMenuManager().m_nPendingKey = static_cast<int32_t>(kChannelKey);
    GetScopeView().ShowMessage2(3051, 3207);
    return;
  }
  s.m_nLoggerKind = 0;
  logger.SetMeterLoggerStopped(0);
  view_shell::ScopeKeyDown(kChannelKey);
  logger.ResetRecords();
  logger.StopTick();
  GetHardware().m_Overlay.ShowOverlay(0);
  view_shell::ResetAutoShutdownTimer(1);
  view_shell::SwitchView(1);
}

void CMeterView::RunStopKey() {
  CSettingArchive& s = Settings();
  CLoggerView& logger = *GetLoggerView();
  if (s.m_nLoggerKind != 1) {
    m_bRunning = m_bRunning != 0 ? 0 : 1;
    // Starts or stops both meter timers, so a paused meter sends no poll queries.
    StartMeterPolling(m_bRunning);
    InvalidateStatusBar();
    return;
  }
  // Three cases: a running recording asks before it stops, a stopped one with unsaved records asks
  // before it starts anew, and a stopped one without them starts at once.
  if (logger.m_bMeterStopped != 1) {
    PressPage(MenuPage::ConfirmStopMeterLogging);
    s.m_nMenuCurrent = 44;
    GetScopeView().ShowMessage2(3054, 3207);
  } else if (logger.m_bUnsaved != 0) {
    PressPage(MenuPage::ConfirmStartMeterLogging);
    s.m_nMenuCurrent = 41;
    GetScopeView().ShowMessage2(3052, 3207);
  } else {
    logger.StartMeterRecording();
    // Set as soon as recording starts, so that leaving the logger asks for confirmation from then
    // on.
    logger.m_bUnsaved = 1;
  }
  // Skipped while the help popup is open.
  if (s.m_bHelpMode == 0) Invalidate(m_rcLogHeader);
}

// ===== Graph keys of the meter-logger screen

void CMeterView::ShowLimitMessage() { ShowStatusMessage(0); }

void CMeterView::HideMessage() {
  m_bMessage = 0;
  m_nMessage = 0;
}

// Rescales the graph from the recorded count in any case, but a scroll skips the repaint requests
// while a message is up.
void CMeterView::GraphRedraw(bool scroll) {
  CLoggerView& logger = *GetLoggerView();
  logger.RescaleMeterGraph(logger.m_nRecordCount);
  if (scroll && m_bMessage != 0) return;
  for (const platform::RECT* rect : {&m_rcLogGraph, &m_rcLogTimeAxis, &m_rcLogScrollBar}) Invalidate(*rect);
  if (scroll) Invalidate(m_rcLogMessage);
}

// Zooms or scrolls the graph. Zooming needs a stopped recording and state 2171; a key that cannot
// go further shows the limit message instead.
void CMeterView::GraphKey(UINT key) {
  CLoggerView& logger = *GetLoggerView();
  const bool all = Settings().m_nMeterLoggerState == 2171;
  const bool browsable = logger.m_bMeterStopped == 1 && all;
  // Seconds moved per repeat, about one pixel. The least value 1 keeps scrolling possible at fine
  // zoom, where 0.02 seconds per pixel would truncate to 0.
  const int step = std::max(static_cast<int>(logger.m_dSecondsPerPixel), 1);
  const int window = logger.m_nWindowEnd - logger.m_nWindowStart;
  switch (key) {
    case kZoomOut:
      if (!browsable || logger.m_nZoom <= 0) return ShowLimitMessage();
      HideMessage();
      logger.SetGraphZoom(static_cast<int16_t>(logger.m_nZoom - 1));
      // At zoom level 0 the graph returns to its beginning.
      if (logger.m_nZoom == 0) logger.SetGraphScroll(0);
      return GraphRedraw(false);
    case kZoomIn:
      // Marks the finest zoom by an exact comparison, which holds only if the logger stores this
      // very literal; a computed value could differ in its last bits.
      if (!browsable || logger.m_dSecondsPerPixel == 0.02) return ShowLimitMessage();
      HideMessage();
      logger.SetGraphZoom(static_cast<int16_t>(logger.m_nZoom + 1));
      return GraphRedraw(false);
    case kScrollForward: {
      // The step grows with the repeat count, so a held key speeds up: with step 1, counts 0, 1, 2
      // and 3 lead from 0 to 0, 1, 3 and 6.
      const int offset = logger.m_nScroll + g_nMeterRepCnt * step;
      if (!all) {
        ShowLimitMessage();
      } else if (window + offset > logger.m_nTotalSeconds) {
        // At the end the window is set flush with the last second, for example to 70 with 100
        // seconds in total and a window of 30. Clearing the count lets the next movement start
        // slowly.
        g_nMeterRepCnt = 0;
        logger.SetGraphScroll(logger.m_nTotalSeconds - window);
        ShowLimitMessage();
      } else {
        HideMessage();
        if (logger.m_nScroll < LOGGER_MAX_RECORDS) logger.SetGraphScroll(offset);
      }
      return GraphRedraw(true);
    }
    case kScrollBack: {
      const int offset = logger.m_nScroll - g_nMeterRepCnt * step;
      if (!all) {
        ShowLimitMessage();
      } else if (offset < 0) {
        // The same stop at the beginning, where the scroll position may not become negative.
        g_nMeterRepCnt = 0;
        logger.SetGraphScroll(0);
        ShowLimitMessage();
      } else {
        HideMessage();
        logger.SetGraphScroll(offset);
      }
      return GraphRedraw(true);
    }
    default: return;
  }
}

// ===== Key release

platform::LRESULT CMeterView::OnKeyRelease(platform::WPARAM wParam, platform::LPARAM) {
  const UINT key = static_cast<UINT>(wParam);
  if (!KeyGuard(key, true)) return 0;
  CSettingArchive& s = Settings();
  const bool meterActive = s.m_nDisplayMode == 3;
  // Releasing any key but the page keys and the help key closes an open help popup. The key's own
  // action below still follows.
  if (key != kPageUp && key != kPageDown && key != kHelpKey && s.m_bHelpMode != 0) {
    GetPopupManager().Close();
    s.m_bHelpMode = 0;
  }
  switch (key) {
    case kSaveKey:
      // A long press has already saved the screen from the press handler, so only a short one
      // opens the save page.
      if (g_nMeterKeyHold < kLongPress) PressPage(MenuPage::MeterLoggerImage);
      g_nMeterKeyHold = 0;
      break;
    case kPageUp:
    case kPageDown: TurnHelpPage(key, meterActive); break;
    case kHelpKey:
      if (s.m_nMenuCurrent != 41 && s.m_nMenuCurrent != 44 && s.m_nMenuCurrent != 56 && meterActive) HelpKeyRelease();
      // Cleared even where help is refused, or the next press would start from the old count.
      g_nMeterKeyHold = 0;
      break;
    default: break;
  }
  return 0;
}

// Opens help for the current menu and soft key, or closes it when it is open. The release that
// ends a long press leaves an open help alone.
void CMeterView::HelpKeyRelease() {
  CSettingArchive& s = Settings();
  if (s.m_bHelpMode == 0) {
    s.StartHelpMode();
    s.m_nHelpKey = static_cast<int16_t>(ActiveSoftKeyNumber());
    // Menu 45 has to be left first: the service page is opened, and the active button is then set
    // to the firmware page so that help still shows topic 45.
    if (s.m_nMenuCurrent == 45) {
      GetScopeView().m_bFirmwareUpdate = 0;
      PressPage(MenuPage::Service);
      g_pActiveButton = GetMenuManager().GetPage(MenuPage::FirmwareUpdate);
      s.m_nHelpKey = 1;
      view_shell::ShowHelp(45, s.m_nHelpPage, 1);
    } else {
      view_shell::ShowHelp(s.m_nMenuCurrent, s.m_nHelpPage, s.m_nHelpKey);
    }
  } else if (g_nMeterKeyHold < kLongPress) {
    GetPopupManager().Close();
    s.m_bHelpMode = 0;
  }
  FinishHelpRelease();
}
