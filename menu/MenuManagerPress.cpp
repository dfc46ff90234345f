// Pressing a key: the key's own behaviour, the current-menu id, the enable rules, the
// readout refresh and the redraw of the bar.
#include <iterator>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MenuTree.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "platform/Window.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using platform::DebugPrintf;

namespace {

constexpr int kMain = 110, kRoll = 112, kXY = 114;
constexpr int kYT = 115, kXYFormat = 116;
constexpr int kScopeView = 1, kMeterView = 3;
constexpr int kMeterLogging = 1, kScopeLogging = 2;
constexpr int kUnsavedRecordLimit = 600;
constexpr int kReadoutTimer = 1;

CSettingArchive& Settings() { return GetSettingArchive(); }
int HorizontalMode() { return Settings().GetAcquisitionMode(); }
bool IsRoll() { return HorizontalMode() == kRoll; }
// Both values must match: horizontal mode 114 with another m_nXYMode does not count as the X-Y
// display.
bool IsXY() { return HorizontalMode() == kXY && Settings().m_nXYMode == kXYFormat; }
bool AnyChannelShown() { return Settings().m_Channel1.m_bShow || Settings().m_Channel2.m_bShow; }
int32_t OnOff(bool on) { return on ? 1 : 0; }

// How a row of the current-menu table writes the id.
enum class CurrentRule : uint8_t {
  Set,              // the id
  Autoscale,        // the previous id keeps the id before auto-scale, then the id
  ScopeViewOnly,    // the id only while the scope view is shown
  RunCalibration,   // the previous id := the id, then the id
  EndCalibration,   // the id := the previous id
};

// One key and the id its press writes. The id of an EndCalibration row is not read, as that rule
// takes the previous id instead.
struct CurrentRow {
  MenuPage page;
  int8_t position;  // kPageKey: the page's menu key
  int16_t id;
  CurrentRule rule = CurrentRule::Set;
};

using P = MenuPage;
constexpr auto kRun = CurrentRule::RunCalibration;
constexpr auto kEnd = CurrentRule::EndCalibration;

// The pressed key is looked up in this order; the first row that holds it decides.
constexpr CurrentRow kCurrentRows[] = {
    {P::Channel, kPageKey, 0},
    {P::Ch1, kPageKey, 1}, {P::Ch1Options, kPageKey, 2}, {P::Ch1Probe, 1, 36},
    {P::Ch2, kPageKey, 3}, {P::Ch2Options, kPageKey, 4}, {P::Ch2Probe, 1, 37},
    {P::Analyzer, kPageKey, 5}, {P::Math, kPageKey, 6}, {P::FFT, kPageKey, 7},
    {P::TriggerSettings, kPageKey, 8}, {P::TriggerEdge, kPageKey, 9}, {P::TriggerGlitch, kPageKey, 10},
    {P::GlitchMore, kPageKey, 11}, {P::TriggerTV, kPageKey, 12}, {P::TriggerNthEdge, kPageKey, 13},
    {P::NthEdgeMore, kPageKey, 31}, {P::TriggerCAN, kPageKey, 29}, {P::CANMore, kPageKey, 46},
    {P::TriggerLIN, kPageKey, 30}, {P::LINMore, kPageKey, 47},
    {P::Acquire, kPageKey, 14},
    {P::SaveRecall, kPageKey, 15}, {P::Save, kPageKey, 16}, {P::Print, kPageKey, 17}, {P::Recall, kPageKey, 18},
    {P::Display, kPageKey, 19}, {P::Cursor, kPageKey, 20},
    {P::Measure, kPageKey, 21}, {P::MeasureSources, kPageKey, 42}, {P::MeasurePower, kPageKey, 43},
    {P::Horizontal, kPageKey, 22},
    {P::Utility, kPageKey, 23}, {P::DisplaySettings, 4, 23}, {P::SystemSettings, 4, 23},
    {P::AudioSettings, 4, 23}, {P::Service, 4, 23},
    {P::SystemSettings, kPageKey, 24}, {P::DisplaySettings, kPageKey, 25}, {P::AudioSettings, kPageKey, 49},
    {P::Service, kPageKey, 26},
    {P::Autoscale, kPageKey, 27, CurrentRule::Autoscale},
    {P::MeterLoggerImage, kPageKey, 56},
    {P::Logger, kPageKey, 32}, {P::ScopeLogging, kPageKey, 33}, {P::DmmLogging, kPageKey, 34},
    {P::ConfirmStopScopeLogging, kPageKey, 44},
    {P::DateTime, kPageKey, 39, CurrentRule::ScopeViewOnly},
    {P::Meter, kPageKey, 38},
    {P::ConfirmExitScopeLogger, kPageKey, 41}, {P::ConfirmExitScopeLoggerToMeter, kPageKey, 41},
    {P::ConfirmExitMeterLogger, kPageKey, 41}, {P::ConfirmExitMeterLoggerToMeter, kPageKey, 41},
    {P::ConfirmScopeToMeterLogging, kPageKey, 41}, {P::ConfirmMeterToScopeLogging, kPageKey, 41},
    {P::ConfirmMeterLoggerFunction, kPageKey, 41},
    // the factory-calibration run keys
    {P::ZeroCalCh1, 0, 48, kRun}, {P::ZeroCalCh1, 1, 48, kRun}, {P::ZeroCalCh2, 0, 48, kRun},
    {P::ZeroCalCh2, 1, 48, kRun}, {P::OffsetCal, 0, 48, kRun}, {P::OffsetCal, 1, 48, kRun},
    {P::NonInterAcGainCal, 0, 48, kRun}, {P::NonInterAcGainCal, 1, 48, kRun},
    {P::InterAcGainCal, 0, 48, kRun}, {P::InterAcGainCal, 1, 48, kRun},
    {P::NonInterDcGainCal, 0, 48, kRun}, {P::NonInterDcGainCal, 1, 48, kRun},
    {P::InterDcGainCal, 0, 48, kRun}, {P::InterDcGainCal, 1, 48, kRun},
    {P::Ch1InterTrigCal, 0, 48, kRun}, {P::Ch1InterTrigCal, 1, 48, kRun}, {P::Ch1InterTrigCal, 2, 48, kRun},
    {P::Ch2InterTrigCal, 0, 48, kRun}, {P::Ch2InterTrigCal, 1, 48, kRun}, {P::Ch2InterTrigCal, 2, 48, kRun},
    {P::FactoryCalibration, 3, 48, kRun}, {P::TriggerCal, 2, 48, kRun},
    {P::HorizontalPosition, 1, 48, kRun}, {P::HorizontalPosition, 0, 48, kRun},
    {P::DrdaCalibration, 0, 48, kRun}, {P::DrdaCalibration, 1, 48, kRun},
    // the factory-calibration end keys: "END Cal" and the Cancel keys
    {P::CalibrationMore, 0, 0, kEnd}, {P::ZeroCalCh1, 4, 0, kEnd}, {P::OffsetCal, 3, 0, kEnd},
    {P::NonInterAcGainCal, 3, 0, kEnd}, {P::InterAcGainCal, 3, 0, kEnd}, {P::NonInterDcGainCal, 3, 0, kEnd},
    {P::InterDcGainCal, 3, 0, kEnd}, {P::Ch1InterTrigCal, 3, 0, kEnd}, {P::TriggerCal, 3, 0, kEnd},
    {P::Ch2InterTrigCal, 3, 0, kEnd}, {P::HorizontalPosition, 3, 0, kEnd},
    {P::FirmwareUpdate, kPageKey, 45},
};

// An option change wakes the acquisition only on the scope view, outside roll mode, the
// Measure, SystemSettings and TriggerSettings pages, and main mode.
bool OptionChangeWakesAcquisition() {
  const CSettingArchive& s = Settings();
  const int mode = HorizontalMode(), menu = s.m_nMenuCurrent;
  if (s.m_nDisplayMode != kScopeView || mode == kRoll) return false;
  if (menu == 21 || menu == 24 || menu == 8) return false;
  // In mode 110 the acquisition stays asleep for m_nXYMode 115 and 116 and wakes for other values;
  // in the remaining modes m_nXYMode plays no part.
  return !(mode == kMain && (s.m_nXYMode == kYT || s.m_nXYMode == kXYFormat));
}

}  // namespace

void CMenuManager::PressButton(CScopeButton* button, int) {
  // Counted before the null test, so a null press counts too.
  ++m_nButtonPresses;
  if (!button) return;
  // For a posted press the capture runs SlotOf on the calling thread, while the table is read
  // later on the GUI thread. A key outside the tree has slot -1 and is pressed through its own
  // pointer.
  if (platform::WindowSystem::IsGuiThread())
    Press(button);
  else
    platform::WindowSystem::PostToGuiThread(
        [this, button, slot = SlotOf(button)] { Press(slot < 0 ? button : m_pKeySlot[slot]); });
}

// Runs one press on the GUI thread. The key's behaviour comes first, so an Action still sees the
// menu id from before the press; then the id is written, and the enable rules that depend on it
// follow. A disabled key skips only its behaviour: the id, the rules and the redraw still happen.
void CMenuManager::Press(CScopeButton* key) {
  EnableMenuKeys(key);
  if (key->m_bEnable) {
    // Options take precedence over a back button, and a key with neither is a plain action key.
    // The test also keeps the modulo below from dividing by zero.
    if (!key->m_vecOption.empty()) {
      g_pActiveButton = key;
      // Steps to the next option and wraps: with three options, index 2 becomes (2 + 1) % 3 = 0.
      key->m_nIndex = (key->m_nIndex + 1) % static_cast<int32_t>(key->m_vecOption.size());
      key->Action();
      // Asked after Action, so the decision uses the settings as the action left them.
      if (OptionChangeWakesAcquisition()) GetHardware().NotifySettingChanged();
    } else if (key->m_pBackButton) {
      DebugPrintf("Back Button \r\n");
      // Shows the children of the target page on F1-F5; the active key stays as it was.
      std::copy(std::begin(key->m_pBackButton->m_pChild), std::end(key->m_pBackButton->m_pChild), m_pScopeButton);
    } else {
      g_pActiveButton = key;
      // A key with units, such as one NewKey gave mV and V, only becomes the active key here.
      if (key->m_vecUnit.empty()) key->Action();
    }
  }
  SetMenuCurrent(key);
  ApplyEnableRules(key);
  // The timer handler is called directly, so the readouts need not wait for the next tick.
  GetScopeView().OnTimer(kReadoutTimer);
  // Last, so that the bar shows the new id and enabled words.
  RedrawSoftKeyBar();
}

void CMenuManager::EnableMenuKeys(CScopeButton* button) {
  // Tests for the page's own menu key, so the words are worked out as the page is opened; F5 is
  // left alone.
  if (IsPage(button, P::TriggerSettings)) SetEnable(P::TriggerSettings, {0, 1, 2, 3}, OnOff(!IsXY() && !IsRoll()));
}

// Scans the table for the pressed key and applies the rule of the first match. A key in no row
// leaves both ids unchanged, so an ordinary key keeps its page's id. The F5 rows with id 23 lead
// back to Utility: F5 of DisplaySettings writes 23, the id of the Utility page.
void CMenuManager::SetMenuCurrent(CScopeButton* button) {
  CSettingArchive& s = Settings();
  for (const CurrentRow& row : kCurrentRows) {
    const CScopeButton* key = row.position == kPageKey ? GetPage(row.page) : Child(row.page, row.position);
    // The null test keeps a missing page or child from matching a null button.
    if (!key || key != button) continue;
    switch (row.rule) {
      case CurrentRule::Set:
        s.m_nMenuCurrent = row.id;
        break;
      case CurrentRule::Autoscale:
        // A repeated press must not lose the earlier id: from 5 the first press gives previous 5
        // and current 27, and a second one leaves both as they are.
        if (s.m_nMenuCurrent != row.id) s.m_nMenuPrevious = s.m_nMenuCurrent;
        s.m_nMenuCurrent = row.id;
        break;
      case CurrentRule::ScopeViewOnly:
        if (s.m_nDisplayMode == kScopeView) s.m_nMenuCurrent = row.id;
        break;
      case CurrentRule::RunCalibration:
        // Kept for the end keys: a run started at id 26 stores 26 and shows 48, and EndCalibration
        // then brings 26 back.
        s.m_nMenuPrevious = s.m_nMenuCurrent;
        s.m_nMenuCurrent = row.id;
        break;
      case CurrentRule::EndCalibration:
        s.m_nMenuCurrent = s.m_nMenuPrevious;
        break;
    }
    return;
  }
}

// Recomputes enabled words after a press. Some rules apply when a certain page key was pressed,
// the ones for Horizontal F4 and Measure F4 at each press, and the closing switch goes by the
// current-menu id.
void CMenuManager::ApplyEnableRules(CScopeButton* key) {
  CSettingArchive& s = Settings();
  if (IsPage(key, P::Acquire)) {
    // Roll and X-Y exclude each other, being different values of one mode, so F2 is off only in
    // the X-Y display while F4 is off in roll mode too.
    SetEnable(P::Acquire, {1}, OnOff(IsRoll() || !IsXY()));
    SetEnable(P::Acquire, {3}, OnOff(!IsRoll() && !IsXY()));
  }

  // A change of the logger kind with more than 600 unsaved records asks first.
  const CLoggerView& logger = *GetLoggerView();
  // The limit itself does not ask: 600 unsaved records pass, 601 bring up the confirmation.
  const bool unsavedRecords = logger.m_nRecordCount > kUnsavedRecordLimit && logger.m_bUnsaved;
  const auto confirmKindChange = [&](MenuPage page) {
    // This is a nested press, run at once on the GUI thread. It puts the confirmation page on the
    // bar and writes id 41 from the table, so 44 has to be written after it.
    PressButton(GetPage(page), 0);
    s.m_nMenuCurrent = 44;
    GetScopeView().ShowMessage2(3050, 3207);
  };
  // When the confirmation is raised, the else branch is skipped and F4 and F5 of the logging page
  // keep their words.
  if (IsPage(key, P::ScopeLogging) && s.m_nLoggerKind == kMeterLogging && unsavedRecords) {
    confirmKindChange(P::ConfirmMeterToScopeLogging);
  } else if (IsPage(key, P::ScopeLogging) || IsPage(key, P::ConfirmExitScopeLogger) ||
             IsPage(key, P::ConfirmExitScopeLoggerToMeter)) {
    const bool stopped = logger.m_bScopeStopped != 0;
    DebugPrintf(stopped ? "Logger Scope Stop %d \r\n" : "Logger Scope Run %d \r\n", OnOff(stopped));
    SetEnable(P::ScopeLogging, {3, 4}, OnOff(stopped));
  }
  if (IsPage(key, P::DmmLogging) && s.m_nLoggerKind == kScopeLogging && unsavedRecords) {
    confirmKindChange(P::ConfirmScopeToMeterLogging);
  } else if (IsPage(key, P::DmmLogging) || IsPage(key, P::ConfirmExitMeterLogger) ||
             IsPage(key, P::ConfirmExitMeterLoggerToMeter)) {
    // The same rule as for scope logging, driven by the meter's own stop flag.
    SetEnable(P::DmmLogging, {3, 4}, OnOff(logger.m_bMeterStopped != 0));
  }

  SetEnable(P::Horizontal, {3}, OnOff(!IsRoll() && !IsXY()));
  // Opening Measure sets all five keys alike; the stricter rule for F4 further down must run
  // later, or this line would overwrite it.
  if (IsPage(key, P::Measure)) SetEnable(P::Measure, {0, 1, 2, 3, 4}, OnOff(!IsXY() && AnyChannelShown()));
  if (IsPage(key, P::Analyzer)) SetEnable(P::Analyzer, {0, 1, 3, 4}, OnOff(!IsXY() && !IsRoll()));
  // Sets keys of the pages below Utility in advance, from the view shown now.
  if (IsPage(key, P::Utility)) {
    const int view = s.m_nDisplayMode;
    SetEnable(P::SystemSettings, {3}, OnOff(view == kScopeView || view == kMeterView));
    SetEnable(P::SystemSettings, {2}, OnOff(view == kScopeView));
    SetEnable(P::Service, {1}, OnOff(view == kScopeView));
  }
  if (IsPage(key, P::SystemSettings)) {
    SetEnable(P::SystemSettings, {3, 2}, OnOff(s.m_nDisplayMode == kScopeView));
    DebugPrintf("pSystemSettings\r\n");
    DebugPrintf("==========================Setting.GetMenuCurrent() : %d=========\r\n", s.m_nMenuCurrent);
  }

  const bool stepFlag = s.m_nMeasureDialogPage == 1 || s.m_bMeasureDlgWord == 1 || s.m_nMeasureSelect == 1;
  SetEnable(P::Measure, {3}, OnOff(stepFlag && !IsXY() && AnyChannelShown()));

  // Goes by the id rather than the pressed key, so a press inside a page, which usually leaves the
  // id alone, also refreshes that page's keys.
  switch (s.m_nMenuCurrent) {
    case 16: {
      const int format = s.m_nSaveFormat;
      // Three formats turn F3 off; the others turn it on.
      SetEnable(P::Save, {2}, OnOff(format != 2179 && format != 2180 && format != 1557));
      break;
    }
    case 22: {
      const int index = IsRoll() ? s.m_nPreRollTimeBaseIndex : s.m_nTimeBaseIndex;
      // F2 is off at the end of the range, which depends on the model: index 1 leaves it on when
      // the model flag is 1 and turns it off otherwise. Roll mode is judged by its own index.
      const int fastest = s.GetModelFlag() == 1 ? 0 : 1;
      SetEnable(P::Horizontal, {1}, OnOff(index != fastest));
      break;
    }
    case 1:
    case 3: {
      // Ids 1 and 3 share the rule, each with its own channel and page.
      const CChannel& channel = s.m_nMenuCurrent == 1 ? s.m_Channel1 : s.m_Channel2;
      const MenuPage page = s.m_nMenuCurrent == 1 ? P::Ch1 : P::Ch2;
      SetEnable(page, {2, 3, 4}, OnOff(channel.m_bShow));
      // F2 needs a nonzero volt index as well: a shown channel at index 0 has F3-F5 on and F2 off,
      // and a hidden one has all four off.
      SetEnable(page, {1}, OnOff(channel.m_bShow && channel.m_nVoltIndex != 0));
      break;
    }
    default:
      break;
  }
}
