#include "menu/ButtonActionUtility.h"

#include <algorithm>
#include <array>

#include "hardware/Hardware.h"
#include "menu/ButtonActionCursor.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "settings/SettingArchive.h"
#include "shell/LanguageDlg.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"

namespace {

constexpr int kKeyUp = 40;    // a date or time field one on
constexpr int kKeyDown = 65;  // one back
constexpr int kBacklightBase = 1406;
constexpr DWORD kInfoWaitMs = 90;
constexpr size_t kKernelVersionBytes = 100;

// ---- Date and time

// The remembered days: the year key's 29 (a 29 February turned into 28 February) and
// the month key's day of month that a shorter month cut; 0 when none.
int32_t g_nYearKeyDay = 0;
int32_t g_nMonthKeyDay = 0;

struct DateRule {
  int32_t CSettingArchive::*field;
  WORD platform::SystemTime::*clock;
  int32_t low, high;
  bool wraps;
  std::string (CSettingArchive::*text)() const;
};

const DateRule& RuleOf(DateField field) {
  using S = CSettingArchive;
  using T = platform::SystemTime;
  static constexpr DateRule kRules[] = {
      {&S::m_nClockYear, &T::wYear, 2001, 2099, false, &S::GetStringYear},
      {&S::m_nClockMonth, &T::wMonth, 1, 12, false, &S::GetStringMonth},
      {&S::m_nClockDay, &T::wDay, 1, 31, false, &S::GetStringDay},
      {&S::m_nClockHour, &T::wHour, 0, 23, false, &S::GetStringHour},
      {&S::m_nClockMinute, &T::wMinute, 0, 59, true, &S::GetStringMinute},
  };
  return kRules[static_cast<size_t>(field)];
}

bool IsLeapByFour(int year) { return year % 4 == 0; }

bool HasThirtyOneDays(int month) {
  return month == 1 || month == 3 || month == 5 || month == 7 || month == 8 || month == 10 || month == 12;
}

// The day after a change of year: 29 February turns into 28 in a year not divisible by
// four and back into 29 in the next one that is.
WORD DayForYear(const platform::SystemTime& now, int year) {
  if (now.wMonth != 2) return now.wDay;
  if (now.wDay == 29 && !IsLeapByFour(year)) {
    g_nYearKeyDay = 29;
    return 28;
  }
  if (IsLeapByFour(year) && g_nYearKeyDay == 29) return 29;
  return now.wDay;
}

// The day after a change of month: a day the new month lacks is cut and remembered, and
// comes back in a month that has it.
WORD DayForMonth(const platform::SystemTime& now, int month) {
  g_nYearKeyDay = 0;
  if (month == 2 && now.wDay > 28) {
    g_nMonthKeyDay = now.wDay;
    return IsLeapByFour(now.wYear) ? 29 : 28;
  }
  if ((month == 4 || month == 6 || month == 9 || month == 11) && now.wDay == 31) {
    g_nMonthKeyDay = 31;
    return 30;
  }
  if (HasThirtyOneDays(month) && g_nMonthKeyDay == 31) return 31;
  return g_nMonthKeyDay != 0 && month != 2 ? static_cast<WORD>(g_nMonthKeyDay) : now.wDay;
}

// ---- Option keys

template <typename T>
T Reached(const CScopeButton& key) {
  return static_cast<T>(option_key::Current(key));
}

// The "Aus"/"Ein" keys: 0 for off, 1 for on; another id is logged and changes nothing.
void StoreOnOff(const CScopeButton& key, int32_t& flag, uint32_t off, uint32_t on, const char* where) {
  const uint32_t id = option_key::Current(key);
  if (id == off || id == on) flag = id == on ? 1 : 0;
  else LOG_EXCEPTION(where);
}

}  // namespace

void ResetRememberedDays() { g_nYearKeyDay = g_nMonthKeyDay = 0; }

// ===== System settings

void CUsbMode::Action() { GetSettingArchive().SetUsbMode(Reached<int>(*this)); }
void CUsbMode::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nUsbMode)); }

void CLanguage::Action() {
  option_key::StepBack(*this);
  CPopupManager& popups = GetPopupManager();
  if (option_key::PopupVisible()) {
    popups.Close();
    return;
  }
  // Moving the selection in the dialog switches the language at once.
  popups.Show(IDD_LANGUAGE);
  popups.m_pLanguage->SetSelectedItem(GetSettingArchive().m_nLanguage);
}

void CLanguage::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nLanguage)); }

void CAutoPowerOff::Action() {
  CSettingArchive& s = GetSettingArchive();
  s.m_nAutoPowerOff = Reached<int32_t>(*this);
  // The scope view (1) and the meter view (3) restart the timer; the logger view stops it.
  const int view = s.m_nDisplayMode == 1 || s.m_nDisplayMode == 3 ? s.m_nDisplayMode : 4;
  if (CMainFrame* frame = GetMainFrame()) frame->ResetAutoShutdownTimer(view);
}

void CAutoPowerOff::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nAutoPowerOff)); }

// ===== Date and time

void CDateKey::Update() {
  CSettingArchive& s = GetSettingArchive();
  const DateRule& rule = RuleOf(m_field);
  s.*rule.field = platform::GetLocalTime().*rule.clock;
  m_strValue = (s.*rule.text)();
}

void CDateKey::KeyUp(int) {
  m_nRepCnt = 0;
  m_bFirstPress = 1;
}

void CDateKey::KeyDown(int key) {
  if (key != kKeyUp && key != kKeyDown) return;
  CSettingArchive& s = GetSettingArchive();
  const DateRule& rule = RuleOf(m_field);
  // One step per key-down, repeats included, from the copy the last redraw took.
  int32_t value = s.*rule.field + (key == kKeyUp ? 1 : -1);
  if (rule.wraps) value = value > rule.high ? rule.low : value < rule.low ? rule.high : value;
  else value = std::clamp(value, rule.low, rule.high);
  s.*rule.field = value;

  platform::SystemTime time = platform::GetLocalTime();
  const platform::SystemTime now = time;
  time.*rule.clock = static_cast<WORD>(value);
  switch (m_field) {
    case DateField::Year: time.wDay = DayForYear(now, value); break;
    case DateField::Month: time.wDay = DayForMonth(now, value); break;
    case DateField::Day: ResetRememberedDays(); break;
    case DateField::Hour: break;
    case DateField::Minute: time.wSecond = 0; break;
  }
  // A date the month does not have (31 April) is refused; the next redraw shows the clock.
  platform::Clock::Instance().SetLocalTime(time);
  GetMenuManager().RedrawSoftKeyBar();
}

// ===== Display settings

void CBacklight::Action() { GetSettingArchive().SetBacklight(Reached<int>(*this) - kBacklightBase); }
void CBacklight::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nBacklight + kBacklightBase)); }

void CDisplayMode::Action() {
  CSettingArchive& s = GetSettingArchive();
  s.SetColorScheme(Reached<int>(*this));
  s.m_bClearRequest = 1;  // the next frame is drawn anew in the new colours
  // The meter and logger views repaint above the soft keys.
  if (s.m_nLoggerKind == 2) CMeterView::InvalidateMeterArea(GetLoggerView());
  else if (s.m_nLoggerKind == 1 || s.m_nDisplayMode == 3) CMeterView::InvalidateMeterArea(GetMeterView());
}

void CDisplayMode::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nColorScheme)); }

// ===== Audio settings

void CSoundBuzzer::Action() { StoreOnOff(*this, GetSettingArchive().m_bMeterBuzzer, 1237, 1238, "CSoundBuzzer::Action"); }
void CSoundBuzzer::Update() { SelectById(GetSettingArchive().m_bMeterBuzzer ? 1238 : 1237); }

void CSoundFrequency::Action() { GetSettingArchive().SetSoundFrequency(Reached<int>(*this)); }
void CSoundFrequency::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nSoundFrequency)); }

void CSoundVolume::Action() { GetSettingArchive().SetSoundVolume(Reached<int>(*this)); }
void CSoundVolume::Update() { SelectById(static_cast<uint32_t>(GetSettingArchive().m_nSoundVolume)); }

void CSoundKey::Action() { StoreOnOff(*this, GetSettingArchive().m_bKeySound, 1248, 1249, "CSoundKey::Action"); }
void CSoundKey::Update() { SelectById(GetSettingArchive().m_bKeySound ? 1249 : 1248); }

// ===== System information

std::string ReadKernelVersion() {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey("\\TARV\\Kernel", &key) != platform::ERROR_SUCCESS) return {};
  std::string value;
  const bool found = platform::RegQueryString(key, "Version", value) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  if (!found) return {};
  // At most the 100 bytes the text may hold, and only up to a terminator within them.
  value.resize(std::min(value.size(), kKernelVersionBytes));
  value.resize(std::min(value.size(), value.find('\0')));
  platform::DebugPrintf("Kernel: %s\r\n\r\n", value.c_str());
  return value;
}

void CSystemInformation::Action() {
  const CSettingArchive& s = GetSettingArchive();
  const std::string software = s.GetModelFlag() ? "0.160.6.A" : "0.160.6.C";
  const std::string kernel = ReadKernelVersion();
  if (option_key::PopupVisible()) {
    // A second press of F5 closes the information box.
    platform::Sleep(kInfoWaitMs);
    GetPopupManager().Close();
    return;
  }
  CScopeView& view = GetScopeView();
  view.m_bPictureRequest = 1;
  const CDaqDevice& daq = GetHardware().Daq();
  std::string text;
  // The serial number as the settings loader read it from the unit's production record.
  GetMenuManager().LoadStringFormat(text, 3318, software, daq.m_strModel, daq.m_strFpgaDesign,
                                    GetHardware().GetSerialNumber(), kernel, s.m_cal_temperature);
  view.ShowMessageText(text, "System Information");
  platform::Sleep(kInfoWaitMs);
}
