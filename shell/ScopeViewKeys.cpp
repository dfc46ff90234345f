// The scope view's front-panel keys: the key-down dispatch with the screen-state filter,
// the repeat and long-press counts, the menu and view keys, the help paging, the
// file-name entry and the help and hardcopy long presses; the release dispatch with the
// refusal messages of the confirmation pages and the help key's release.
#include <algorithm>
#include <initializer_list>

#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterSourceDlg.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/CorvantaApp.h"
#include "shell/HelpDlg.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"

using namespace platform;

// Turns front-panel key presses and releases into actions of the scope view. An event is moved to
// the GUI thread if needed and checked against the current menu state; a key that passes goes to
// the active button and then to the action dispatch. Press and release work as a pair through the
// shared counters: holding a key raises them, and the release reads or clears them. That is how a
// long press of help or hardcopy acts while the key is down and a short one acts on release. Flags
// in the settings record tell the help key what was used before it.
int32_t g_nKeyRepeat = 0;
// Not reset on release, so a second separate press of the same key starts at a repeat count of 1,
// and a different key at 0.
int32_t g_nLastKey = 0;
// Counts key-down messages, not time. Help, hardcopy, trigger and RUN/STOP share it, so a release
// has to clear it before another of these keys is counted.
uint32_t g_nLongPressCount = 0;

namespace {

// Key codes by role.
constexpr UINT kKeyMeter = 37, kKeyNameRight = 38, kKeyTimeSlower = 39, kKeyPageBack = 40, kKeyMath = 49,
               kKeyF4 = 50, kKeyLogger = 51, kKeyCh2Coarser = 52, kKeyMeasure = 54, kKeyTimeFaster = 56,
               kKeyPageNext = 65, kKeyCh2Finer = 67, kKeyHelp = 70, kKeyF5 = 71, kKeyHardcopy = 72,
               kKeyCursor = 75, kKeyF1 = 77, kKeyNameLeft = 79, kKeyHorizontal = 80, kKeyTrigger = 83,
               kKeyAcquire = 84, kKeyRunStop = 85, kKeyAutoScale = 86, kKeyCh1Finer = 87, kKeyCh1Coarser = 88;
// F1 to F5 in order; the index is also the index into the menu manager's m_pScopeButton.
constexpr UINT kSoftKeys[5] = {kKeyF1, 53, 55, kKeyF4, kKeyF5};

// The press side compares for equality, so the long-press action runs once, on the tenth message,
// however long the key stays down.
constexpr uint32_t kLongPress = 10;
constexpr int kModeRoll = 112, kModeXYState = 114, kFormatXY = 116;
constexpr UINT kHelpPopup = 206;
constexpr int kHelpGeneral = 28, kHelpRunStop = 50;
constexpr short kNoCursor = 4;
constexpr int kStateHorizontal = 22, kStateCh1 = 1, kStateCh2 = 3;
constexpr int kStateFirmwareUpdate = 45, kStateSelfCal = 35;
constexpr int kUsbHost = 1218;
constexpr int kPrintPrinter = 2201, kPrintInternal = 1539, kPrintUsb = 1520;
constexpr UINT kCaptionCalibration = 3205, kCaptionUpdate = 3206, kCaptionSaveRecall = 3208;

// The confirmation pages that let only their answer keys through, and the second box
// that the release shows for a refused key (0: none).
struct ScreenFilter {
  int16_t state;
  std::initializer_list<UINT> keys;
  UINT text;
  UINT caption;
  bool timed;
  bool redraw;
};
const ScreenFilter kScreenFilters[] = {
    {48, {kKeyF4}, 4896, kCaptionCalibration, true, true},
    {58, {kKeyF4, kKeyF5}, 1560, kCaptionSaveRecall, true, false},
    {54, {kKeyF4, kKeyF5, kKeyPageBack, kKeyPageNext, kKeyNameLeft, kKeyNameRight}, 1555, kCaptionSaveRecall, true,
     false},
    {55, {kKeyF4, kKeyF5}, 1540, kCaptionSaveRecall, true, false},
    {51, {kKeyF4, kKeyF5, kKeyRunStop}, 0, 0, false, true},
};

bool Listed(UINT key, std::initializer_list<UINT> keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

CSettingArchive& Settings() { return GetSettingArchive(); }

void OpenPage(MenuPage page) {
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(page), 0);
}

// Null when the page is missing or the position is empty, so callers test the result. Positions
// count from 0, one below the help key numbers: position 3 is help key 4.
CScopeButton* PageKey(MenuPage page, int position) {
  CScopeButton* root = GetMenuManager().GetPage(page);
  return root ? root->m_pChild[position] : nullptr;
}

void SetKeyEnable(MenuPage page, int position, bool enable) {
  if (CScopeButton* key = PageKey(page, position)) key->m_bEnable = enable ? 1 : 0;
}

// The state keys of the firmware-update and self-calibration pages (their OK keys).
void EnableStateKey(MenuPage page) { SetKeyEnable(page, 3, true); }

void DeselectCursors() {
  Settings().SetSelectedXCursor(kNoCursor);
  Settings().SetSelectedYCursor(kNoCursor);
}

// Stands in for the page change when the math or trigger key is pressed in roll mode.
void StampEventNotice() {
  Settings().m_nEventCode = 0;
  Settings().SetEventNoticeTime(GetLocalTime());
}

bool InRollMode() { return Settings().GetAcquisitionMode() == kModeRoll; }

// With no application object the scope view is the only view.
bool ScopeIsCurrent() {
  const CCorvantaApp* app = GetCorvantaApp();
  return !app || app->m_nCurrentView == VIEW_SCOPE;
}

// Page and key come from the settings record, so a caller that pages must change m_nHelpPage
// before the call.
void ShowHelpPopup(int subject) {
  const CSettingArchive& s = Settings();
  CPopupManager& popups = GetPopupManager();
  popups.Show(kHelpPopup);
  popups.m_pHelp->ShowHelp(subject, s.m_nHelpPage, s.m_nHelpKey);
}

void SwitchToView(int view) {
  GetHardware().m_Overlay.ShowOverlay(1);
  if (CCorvantaApp* app = GetCorvantaApp()) app->SwitchView(view);
}

// The measure key's marker rule: the readout in the highest slot decides, RMS readouts
// turn the markers off.
void ApplyMarkerRule(CMeasureReadout* const (&readouts)[4]) {
  CSettingArchive& s = Settings();
  if (s.GetAcquisitionMode() == kModeXYState && s.m_nXYMode == kFormatXY) return;
  // With slots 0 and 1 filled, only slot 1 counts: index 25 there clears the flag whatever slot 0
  // shows. With no readout at all the flag keeps its value.
  for (int slot = 3; slot >= 0; --slot) {
    if (!readouts[slot]) continue;
    const int index = readouts[slot]->m_nResultIndex;
    s.m_bMeasureOn = index == 25 || index == 26 ? 0 : 1;
    return;
  }
}

}  // namespace

// ===== Key-down

LRESULT CScopeView::OnGlobalKeyDown(WPARAM wParam, LPARAM) {
  // A key from another thread (the remote server) is handled on the GUI thread.
  if (!WindowSystem::IsGuiThread()) {
    // The second parameter is passed on as 0 because the handler does not read it. The 0 returned
    // here does not tell the caller whether the key was accepted.
    WindowSystem::RunOnGuiThread([=, this] { OnGlobalKeyDown(wParam, 0); });
    return 0;
  }
  const UINT key = static_cast<UINT>(wParam);
  CSettingArchive& s = Settings();
  // These tests and the screen filter come before the counters, so a dropped press neither counts
  // as a repeat nor becomes the last key.
  if ((m_bSaveBusy == 1 && key == kKeyF5) || m_bRawTransferBusy) return 0;
  if (!KeyPassesScreenState(key, false)) return 0;

  const auto code = static_cast<int32_t>(key);
  if (code == g_nLastKey) {
    ++g_nKeyRepeat;
  } else {
    g_nKeyRepeat = 0;
    g_nLastKey = code;
  }
  // The active button gets the key before OnKeyAction, which may open another page.
  if (g_pActiveButton) g_pActiveButton->KeyDown(code);
  // Other keys close an open help and then still perform their own action below.
  if (!Listed(key, {kKeyPageBack, kKeyPageNext, kKeyHelp}) && s.m_bHelpMode) {
    GetPopupManager().Close();
    s.m_bHelpMode = 0;
  }
  if (key != kKeyHelp) s.m_bHelpMenuPage = 0;
  // HelpKeyRelease reads this flag to choose help key 4, so it has to survive F4 and the help key
  // itself on the horizontal page.
  if (!(s.m_nMenuCurrent == kStateHorizontal && (key == kKeyF4 || key == kKeyHelp))) s.m_bTimeRefKey = 0;
  // Set by the RUN/STOP press and kept through help and paging, so that a help press right after
  // RUN/STOP explains that key.
  if (!Listed(key, {kKeyRunStop, kKeyHelp, kKeyPageBack, kKeyPageNext})) s.m_bHelpRunStop = 0;

  OnKeyAction(key);

  // The F2 items that depend on the scale just stepped.
  if ((key == kKeyTimeFaster || key == kKeyTimeSlower) && s.m_nMenuCurrent == kStateHorizontal && !InRollMode()) {
    // The lowest time base index depends on the model: with model flag 0, index 1 disables F2 and
    // index 2 enables it; with other models index 0 is the one that disables it.
    const int lowest = s.GetModelFlag() == 0 ? 1 : 0;
    SetKeyEnable(MenuPage::Horizontal, 1, m_nKeyTimeBaseIndex != lowest);
  }
  if ((key == kKeyCh2Coarser || key == kKeyCh2Finer) && s.m_Channel2.m_bShow && s.m_nMenuCurrent == kStateCh2)
    SetKeyEnable(MenuPage::Ch2, 1, s.m_Channel2.m_nVoltIndex != 0);
  if ((key == kKeyCh1Finer || key == kKeyCh1Coarser) && s.m_Channel1.m_bShow && s.m_nMenuCurrent == kStateCh1)
    SetKeyEnable(MenuPage::Ch1, 1, s.m_Channel1.m_nVoltIndex != 0);
  return 0;
}

// True lets the key through. The press passes release as false and the release passes true;
// refusal boxes wait for the release so that a held key does not raise one per repeat. The
// exception is m_bFirmwareUpdate at 1, which shows its box on the press too.
bool CScopeView::KeyPassesScreenState(UINT key, bool release) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  switch (s.m_nMenuCurrent) {
    case kStateFirmwareUpdate:
      if (Listed(key, {kKeyF4, kKeyF5, kKeyHelp})) return true;
      if (m_bFirmwareUpdate == 1) {
        ShowMessageTimed(3107, kCaptionUpdate, 1);
        EnableStateKey(MenuPage::FirmwareUpdate);
        menus.RedrawSoftKeyBar();
      } else if (release) {
        ShowMessage2(3106, kCaptionUpdate);
        EnableStateKey(MenuPage::FirmwareUpdate);
      }
      return false;
    case kStateSelfCal:
      // During a calibration only F4 and F5 pass; help and F1 are added when none is running.
      if (Listed(key, {kKeyF4, kKeyF5}) || (!s.m_bSelfCalRunning && Listed(key, {kKeyHelp, kKeyF1}))) return true;
      if (!release) return false;
      if (!s.m_bSelfCalRunning) {
        ShowMessage2(3034, kCaptionCalibration);
      } else if (!s.m_bSelfCalRequested) {
        // Limits the box to one: later refused releases find the flag set and are dropped silently
        // until it is cleared.
        s.m_bSelfCalRequested = 1;
        EnableStateKey(MenuPage::SelfCal);
        ShowMessage2Timed(3035, kCaptionCalibration, 1);
        menus.RedrawSoftKeyBar();
      }
      return false;
    default:
      break;
  }
  for (const ScreenFilter& filter : kScreenFilters) {
    if (filter.state != s.m_nMenuCurrent) continue;
    if (Listed(key, filter.keys)) return true;
    if (release && filter.text) ShowMessage2Timed(filter.text, filter.caption, filter.timed ? 1 : 0);
    // State 51 has no box, so its bar is redrawn on press and release alike; state 48 has one, so
    // its bar is redrawn only with the box on release.
    if (filter.redraw && (release || filter.text == 0)) menus.RedrawSoftKeyBar();
    return false;
  }
  return true;
}

void CScopeView::OnKeyAction(UINT key) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  // The position found is the button index: code 55 stands at index 2 and presses
  // m_pScopeButton[2].
  for (int i = 0; i < 5; ++i)
    if (kSoftKeys[i] == key) return menus.PressButton(menus.m_pScopeButton[i], 0);
  // The menu keys that open their page and deselect the cursors.
  struct PageKeyRow {
    UINT code;
    MenuPage page;
  };
  static constexpr PageKeyRow kPageKeys[] = {{66, MenuPage::Utility}, {74, MenuPage::Display},
                                             {78, MenuPage::Channel}, {kKeyHorizontal, MenuPage::Horizontal},
                                             {kKeyAcquire, MenuPage::Acquire}};
  for (const PageKeyRow& row : kPageKeys) {
    if (row.code != key) continue;
    OpenPage(row.page);
    DeselectCursors();
    return;
  }
  // A true result means the key was taken as a scale key, and the switch below must not handle it
  // again.
  if (ScaleKeyDown(key)) return;
  switch (key) {
    case kKeyMeter:
      DeselectCursors();
      OpenPage(MenuPage::Meter);
      SwitchToView(VIEW_METER);
      GetPopupManager().m_pMeterSource->SelectSource(s.GetMeterFunction());
      break;
    case kKeyLogger:
      DeselectCursors();
      OpenPage(MenuPage::Logger);
      SwitchToView(VIEW_LOGGER);
      if (CLoggerView* logger = GetLoggerView()) logger->SetScopeLoggerStopped(0);
      s.m_nLoggerKind = 2;
      GetBatteryStatus().ChooseBatteryIcon();
      break;
    case kKeyNameRight:
      // The name cursor counts from 1, so its range is 1 to kNameLength; StepNameCharacter
      // subtracts 1 to reach the slot.
      if (m_bNameEntry && m_nNameCursor < kNameLength) ++m_nNameCursor;
      break;
    case kKeyNameLeft:
      if (m_bNameEntry && m_nNameCursor > 1) --m_nNameCursor;
      break;
    case kKeyPageBack:
    case kKeyPageNext:
      PageHelp(key);
      StepNameCharacter(key);
      // A second increment on top of the dispatcher's makes a held key speed up quickly. During
      // name entry the successive steps are 1, 3, 4, 4: the count goes from 1 to 2 here, the next
      // message makes it 3, and later values are clamped to 4.
      ++g_nKeyRepeat;
      break;
    case kKeyMath:
      if (InRollMode()) return StampEventNotice();
      OpenPage(MenuPage::Analyzer);
      DeselectCursors();
      break;
    case kKeyMeasure:
      OpenPage(MenuPage::Measure);
      ApplyMarkerRule(m_pReadout);
      DeselectCursors();
      break;
    case kKeyCursor:
      OpenPage(MenuPage::Cursor);
      s.m_bMeasureOn = 0;
      DeselectCursors();
      break;
    case kKeyHelp:
      // Messages 1 to 9 and those after the tenth do nothing here. A shorter press is left to
      // HelpKeyRelease, which finds the count below ten.
      if (++g_nLongPressCount != kLongPress) break;
      s.StartHelpMode();
      ShowHelpPopup(kHelpGeneral);
      break;
    case kKeyHardcopy:
      if (++g_nLongPressCount == kLongPress) HardcopyLongPress();
      break;
    case kKeyTrigger:
      if (InRollMode()) return StampEventNotice();
      DeselectCursors();
      OpenPage(MenuPage::TriggerSettings);
      // The page opens from the first message on; holding the key to the tenth also cycles the
      // sweep.
      if (++g_nLongPressCount == kLongPress) CycleSweep();
      break;
    case kKeyRunStop:
      s.m_bTriggerModeChanged = 1;
      // The increment stands left of the roll-mode test, so the count advances in roll mode too
      // and only the arming is skipped.
      if (++g_nLongPressCount == kLongPress && !InRollMode()) ArmSingleShot();
      s.m_bHelpRunStop = 1;
      break;
    default:
      break;
  }
}

// Keys 40 and 65 page the open help; the help of RUN/STOP has one page.
void CScopeView::PageHelp(UINT key) {
  CSettingArchive& s = Settings();
  if (!s.m_bHelpMode) return;
  if (s.m_bHelpRunStop == 1) return ShowHelpPopup(kHelpRunStop);
  if (!ScopeIsCurrent()) return;
  if (key == kKeyPageBack) {
    if (s.m_nHelpPage <= 0) return;
    --s.m_nHelpPage;
  } else {
    ++s.m_nHelpPage;
  }
  ShowHelpPopup(s.m_nMenuCurrent);
}

// Steps the file-name character under the cursor by the clamped repeat count: a held key
// stops at either end of the alphabet, a fresh press there wraps around.
void CScopeView::StepNameCharacter(UINT key) {
  // The stop flag holds a pressed key at the end it reached until the release clears it.
  if (!m_bNameEntry || m_bNameStepStop) return;
  const int n = std::clamp(g_nKeyRepeat, 1, 4);
  g_nKeyRepeat = n;
  constexpr int kLast = static_cast<int>(sizeof m_szNameChars) - 1;
  // The clamp keeps the slot index within the array even if the cursor is 0 or beyond the last
  // position.
  std::atomic<uint8_t>& slot = m_nNameChar[std::clamp<int>(m_nNameCursor, 1, kNameLength) - 1];
  int c = slot;
  // The key that pages the help back raises the character index here.
  const bool forward = key == kKeyPageBack;
  const int next = forward ? c + n : c - n;
  // Downward steps count as ordinary only to index 1; index 0 is reached through the branches
  // below.
  if (forward ? next <= kLast : next >= 1) {
    c = next;
  } else if (c == (forward ? kLast : 0)) {
    c = forward ? 0 : kLast;
  } else {
    // The step would pass the end, so it lands on the end and stops. From index 3 with a step of
    // 4, going down gives -1, so the index becomes 0; a fresh press from 0 then wraps to kLast.
    c = forward ? kLast : 0;
    m_bNameStepStop = 1;
  }
  // The index is worked out in a local and stored once, so another thread reading the atomic slot
  // sees no intermediate value.
  slot = static_cast<uint8_t>(c);
}

void CScopeView::HardcopyLongPress() {
  const CSettingArchive& s = Settings();
  OpenPage(MenuPage::Print);
  // Only raises requests and saves nothing itself. While m_bSaveBusy is 1, both key handlers drop
  // F5.
  const auto quickSave = [this] {
    m_bScaleTextRequest = 1;
    m_bQuickCaptureRequest = 1;
    m_bSaveBusy = 1;
  };
  switch (s.m_nQuickPrint) {
    case kPrintPrinter:
      if (s.m_nUsbMode != kUsbHost)
        ShowMessageTimed(3086, kCaptionSaveRecall, 1);
      else
        m_bPrintRequest = 1;
      break;
    case kPrintInternal:
      quickSave();
      break;
    case kPrintUsb:
      // The states that cannot take a file return with their box, so no save request is raised for
      // them.
      switch (GetUsbManager().GetUsbStorageState(1)) {
        case kUsbStorageNone:
        case kUsbStorageNotMounted:
          return ShowMessage(3085, kCaptionSaveRecall);
        case kUsbNotHost:
          return ShowMessageTimed(3086, kCaptionSaveRecall, 1);
        case kUsbStorageFull:
          return ShowMessage(1394, kCaptionSaveRecall);
        case kUsbStorageMounted:
          break;
        default:
          LOG_EXCEPTION("CScopeView::OnGlobalKeyDown");
          break;
      }
      quickSave();
      break;
    default:
      break;
  }
}

// ===== Release

LRESULT CScopeView::OnKeyRelease(WPARAM wParam, LPARAM) {
  if (!WindowSystem::IsGuiThread()) {
    WindowSystem::RunOnGuiThread([=, this] { OnKeyRelease(wParam, 0); });
    return 0;
  }
  const UINT key = static_cast<UINT>(wParam);
  // A running raw-data transfer does not block releases.
  if (m_bSaveBusy == 1 && key == kKeyF5) return 0;
  // The key is up whether or not the screen takes its release: the next press is a new one.
  g_nKeyRepeat = 0;
  if (!KeyPassesScreenState(key, true)) {
    // A page that opened while a scale key was held refuses its release, not the end of
    // the key's preview.
    EndScalePreview(key);
    return 0;
  }
  if (g_pActiveButton) g_pActiveButton->KeyUp(static_cast<int>(key));
  OnKeyReleaseAction(key);
  return 0;
}

void CScopeView::OnKeyReleaseAction(UINT key) {
  CSettingArchive& s = Settings();
  // Comes first, as on the press, so that a scale key's release is handled by its own code and not
  // by the switch.
  if (ScaleKeyUp(key)) return;
  switch (key) {
    case kKeyPageBack:
    case kKeyPageNext:
      g_nKeyRepeat = 0;
      // Lets the next press step the name character again after a held key ran into an end.
      m_bNameStepStop = 0;
      PageHelp(key);
      break;
    case kKeyHelp:
      // Has to run before the count is cleared, because it tells a short press from a long one by
      // it.
      HelpKeyRelease();
      g_nLongPressCount = 0;
      break;
    case kKeyHardcopy:
      // After a long press HardcopyLongPress has already opened the print page, and opening
      // save/recall here would replace it.
      if (g_nLongPressCount < kLongPress) {
        OpenPage(MenuPage::SaveRecall);
        DeselectCursors();
      }
      g_nLongPressCount = 0;
      break;
    case kKeyCursor:
    case kKeyHorizontal:
    case kKeyAcquire:
      // Makes the next help explain the page itself: HelpKeyRelease then skips the search for the
      // active soft key. A press of any key other than help that gets past the filter clears the
      // flag again.
      s.m_bHelpMenuPage = 1;
      break;
    case kKeyTrigger:
      g_nLongPressCount = 0;
      break;
    case kKeyRunStop:
      RunStopRelease();
      break;
    case kKeyAutoScale:
      RunAutoScale();
      m_nBatteryQueryCount = 1;
      SetTimer(TIMER_AUTOSCALE_CHECK_BATTERY, 1000);
      break;
    default:
      break;
  }
}

// A short press opens the help of the page or soft key in use (or of RUN/STOP) and
// closes it again; a long press has opened the general help, which stays.
void CScopeView::HelpKeyRelease() {
  if (!ScopeIsCurrent()) return;
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  CPopupManager& popups = GetPopupManager();
  if (s.m_bHelpMode) {
    // Help mode is already on either from an earlier short press, which this one ends, or from the
    // current long press, whose popup has to stay.
    if (g_nLongPressCount < kLongPress) {
      popups.Close();
      s.m_bHelpMode = 0;
    }
    return;
  }
  s.StartHelpMode();
  if (!s.m_bHelpMenuPage)
    for (int k = 0; k < 5; ++k)
      if (g_pActiveButton && g_pActiveButton == menus.m_pScopeButton[k]) s.m_nHelpKey = static_cast<int16_t>(k + 1);
  // Comes after the soft-key search so that key 4 wins over whatever the search found.
  if (s.m_bTimeRefKey == 1) s.m_nHelpKey = 4;
  // Copied before serviceKey opens another page, so the help still explains the confirmation page
  // the user was on.
  int subject = s.m_nMenuCurrent;
  // The confirmation pages of the service menu explain their key on the service page.
  const auto serviceKey = [&](int position) {
    OpenPage(MenuPage::Service);
    g_pActiveButton = PageKey(MenuPage::Service, position);
    s.m_nHelpKey = static_cast<int16_t>(position + 1);
  };
  if (s.m_bHelpRunStop == 1) {
    subject = kHelpRunStop;
  } else if (subject == kStateFirmwareUpdate) {
    m_bFirmwareUpdate = 0;
    serviceKey(0);
  } else if (subject == kStateSelfCal) {
    s.m_bSelfCalRequested = 0;
    serviceKey(1);
  }
  popups.m_pHelp->ShowHelp(subject, s.m_nHelpPage, s.m_nHelpKey);
  // Read again because serviceKey may have changed the page: the exceptions below go by the page
  // now open, the help text by the earlier subject.
  const int state = s.m_nMenuCurrent;
  if ((state == 15 && s.m_nHelpKey == 5) || (state == 16 && s.m_nHelpKey == 4) || state == 56)
    popups.Close();
  else
    popups.Show(kHelpPopup);
}

// A non-null buffer must hold at least kSampleBufBytes bytes, since that whole length is zeroed;
// null entries are skipped.
void CScopeView::ClearSampleBuffers() {
  for (auto& buffer : GetHardware().m_pSampleBuf)
    if (buffer) std::fill_n(buffer.get(), CHardware::kSampleBufBytes, uint8_t{0});
}
