/*
 * Connects the multimeter keys to the settings: an action stores the option the key has reached,
 * and an update selects the stored value on the key again. The setters for relative mode and the
 * ranges belong to the meter data inside the shared settings record. The function key instead
 * toggles a popup, or asks first when much logged data is unsaved, and the restart key acts on the
 * meter view.
 */
#include "menu/ButtonActionMeter.h"

#include "menu/ButtonActionCursor.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

constexpr int32_t kMeterLogging = 1;
constexpr int32_t kUnsavedRecordLimit = 600;
constexpr int32_t kVoltAcDc = 1173;
constexpr uint32_t kRange1000V = 2104;
constexpr int kRange100mV = 2100;

int Reached(const CScopeButton& key) { return static_cast<int>(option_key::Current(key)); }

}  // namespace

void CMeterFunction::Action() {
  CPopupManager& popups = GetPopupManager();
  // A press with a popup up only closes it and never gets as far as the logger question.
  if (option_key::PopupVisible()) {
    popups.Close();
    return;
  }
  CSettingArchive& s = GetSettingArchive();
  const CLoggerView& logger = *GetLoggerView();
  // The count must exceed the limit: 600 unsaved records still open the popup, 601 bring up the
  // question.
  if (s.m_nLoggerKind == kMeterLogging && logger.m_bUnsaved && logger.m_nRecordCount > kUnsavedRecordLimit) {
    // Unsaved logged data: ask before the function changes.
    CMenuManager& menu = GetMenuManager();
    menu.PressButton(menu.GetPage(MenuPage::ConfirmMeterLoggerFunction), 0);
    s.m_nMenuCurrent = 44;
    GetScopeView().ShowMessage2(3050, 3207);
    return;
  }
  popups.Show(IDD_METER_SOURCE);
}

void CMeterFunction::Update() {
  CSettingArchive& s = GetSettingArchive();
  SelectById(static_cast<uint32_t>(s.GetMeterFunction()));
  s.m_nMenuCurrent = s.m_nLoggerKind == kMeterLogging ? 34 : 38;
}

void CMeterRelative::Action() { GetSettingArchive().m_MeterData.SetRelative(Reached(*this)); }
void CMeterRelative::Update() { SelectById(GetSettingArchive().m_MeterData.m_nRelative); }

void CMeterVoltRange::Action() {
  CSettingArchive& s = GetSettingArchive();
  // In V AC+DC the range steps from 1.000 V to 100 mV, not to the automatic range.
  const bool acDcTop = s.GetMeterFunction() == kVoltAcDc && s.m_MeterData.m_nVoltRange == kRange1000V;
  // With function 1173 and range 2104 stored, 2100 is set whatever option the key has reached.
  s.m_MeterData.SetVoltRange(acDcTop ? kRange100mV : Reached(*this));
}
void CMeterVoltRange::Update() { SelectById(GetSettingArchive().m_MeterData.m_nVoltRange); }

void CMeterOhmRange::Action() { GetSettingArchive().m_MeterData.SetOhmRange(Reached(*this)); }
void CMeterOhmRange::Update() { SelectById(GetSettingArchive().m_MeterData.m_nOhmRange); }

void CMeterCapRange::Action() { GetSettingArchive().m_MeterData.SetCapRange(Reached(*this)); }
void CMeterCapRange::Update() { SelectById(GetSettingArchive().m_MeterData.m_nCapRange); }

void CMeterRestartTest::Action() { GetMeterView()->ResetMeterStatistics(); }
