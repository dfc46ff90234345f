/*
 * Tests the utility keys: date and time, power-off, sound, backlight, colours, USB, language and
 * system information. A test presses a key or sends it a key code and then checks the settings
 * record, the clock, the label or the popup; many also change the record directly and expect
 * Update to follow it. The date keys need a fixed order: Update copies the clock into the record,
 * and KeyDown steps that copy and sets the clock from it. They also share a remembered day, which
 * SetUp resets so that one case cannot influence the next.
 */
#include <chrono>
#include <string>
#include <vector>

#include "menu/tests/ActionTestSupport.h"
#include "menu/MessageBoxDlg.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "shell/LanguageDlg.h"

using namespace platform;

namespace {

// A local time cut down to the parts that the date keys can affect. Seconds belong to it because
// the minute key sets them to 0 while the other keys keep them.
struct Date {
  int year, month, day, hour, minute, second;
  bool operator==(const Date&) const = default;
};

// Lets the test library print a readable date when a comparison fails. It stands in the namespace
// of Date so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Date& d) {
  return out << d.year << "-" << d.month << "-" << d.day << " " << d.hour << ":" << d.minute << ":" << d.second;
}

// Reads the clock and not the settings record, so it shows what a key really set. The two differ
// after a refused date.
Date Now() {
  const SystemTime t = GetLocalTime();
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// A failed ASSERT leaves only this function; the calling test goes on. The check is here so that a
// start date the clock refuses is reported at once.
void SetClock(const Date& d) {
  SystemTime t;
  t.wYear = static_cast<WORD>(d.year), t.wMonth = static_cast<WORD>(d.month), t.wDay = static_cast<WORD>(d.day);
  t.wHour = static_cast<WORD>(d.hour), t.wMinute = static_cast<WORD>(d.minute), t.wSecond = static_cast<WORD>(d.second);
  ASSERT_TRUE(Clock::Instance().SetLocalTime(t));
}

// The calendar of the standard library, independent of the keys and of the clock.
bool IsCalendarDate(const Date& d) {
  using namespace std::chrono;
  // ok() is false for a day that the month does not have, such as 31 April or 29 February 2025.
  return year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}}.ok();
}

class UtilityTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // The month and year keys remember the day that was wanted, so that it returns after a shorter
    // month. A day left from an earlier case would turn up in a later one.
    ResetRememberedDays();
  }
  // One key-down on a date key after the redraw that copies the clock.
  static void Step(CScopeButton& key, int code) {
    // KeyDown steps the copy in the record, so without this redraw it would start from an old date
    // instead of the one just set.
    key.Update();
    key.KeyDown(code);
  }

  // The keys are members so that the table of the calendar test can point to them. The same
  // objects serve all its rows.
  CDateYear year;
  CDateMonth month;
  CDateDay day;
  CDateHour hour;
  CDateMinute minute;
};

TEST_F(UtilityTest, DateKeysFollowTheCalendar) {
  struct Case {
    const char* name;
    CScopeButton* key;
    Date start;
    // Codes are 40 for up and 65 for down. Year, month and hour stop at their ends, for example at
    // 2099, December and 23. The minute wraps instead: 10:00:45 stepped down becomes 10:59:00,
    // with the hour unchanged.
    std::vector<int> codes;
    // 31 January 2024 becomes 29 February and then 31 March, since the day is shortened for one
    // month and not forgotten. 30 January 2025 comes back as 30 March, so it is the day that is
    // kept and not the end of the month. In the same way 29 February 2024 is the 28th for three
    // years and the 29th again in 2028.
    std::vector<Date> dates;  // after each key-down
  } cases[] = {
      {"29 February through the years", &year, {2024, 2, 29, 8, 15, 20}, {40, 40, 40, 40},
       {{2025, 2, 28, 8, 15, 20}, {2026, 2, 28, 8, 15, 20}, {2027, 2, 28, 8, 15, 20}, {2028, 2, 29, 8, 15, 20}}},
      {"31 January, leap year", &month, {2024, 1, 31, 8, 15, 20}, {40, 40},
       {{2024, 2, 29, 8, 15, 20}, {2024, 3, 31, 8, 15, 20}}},
      {"31 January, common year", &month, {2023, 1, 31, 8, 15, 20}, {40, 40},
       {{2023, 2, 28, 8, 15, 20}, {2023, 3, 31, 8, 15, 20}}},
      {"31 May to June and back", &month, {2025, 5, 31, 8, 15, 20}, {40, 65},
       {{2025, 6, 30, 8, 15, 20}, {2025, 5, 31, 8, 15, 20}}},
      {"30 January keeps 30 in March", &month, {2025, 1, 30, 8, 15, 20}, {40, 40},
       {{2025, 2, 28, 8, 15, 20}, {2025, 3, 30, 8, 15, 20}}},
      {"year at its ends", &year, {2099, 7, 4, 8, 15, 20}, {40, 65}, {{2099, 7, 4, 8, 15, 20}, {2098, 7, 4, 8, 15, 20}}},
      {"year at the start", &year, {2001, 7, 4, 8, 15, 20}, {65}, {{2001, 7, 4, 8, 15, 20}}},
      {"month at its ends", &month, {2025, 12, 4, 8, 15, 20}, {40}, {{2025, 12, 4, 8, 15, 20}}},
      {"day up and down", &day, {2025, 3, 30, 8, 15, 20}, {40, 40, 65}, {{2025, 3, 31, 8, 15, 20}, {2025, 3, 31, 8, 15, 20}, {2025, 3, 30, 8, 15, 20}}},
      {"hour at the end keeps the minutes", &hour, {2025, 3, 30, 22, 15, 20}, {40, 40, 65},
       {{2025, 3, 30, 23, 15, 20}, {2025, 3, 30, 23, 15, 20}, {2025, 3, 30, 22, 15, 20}}},
      {"minute wraps without the hour", &minute, {2025, 3, 30, 10, 0, 45}, {65, 40, 40},
       {{2025, 3, 30, 10, 59, 0}, {2025, 3, 30, 10, 0, 0}, {2025, 3, 30, 10, 1, 0}}},
  };
  for (const Case& c : cases) {
    // Run for each row so that the day remembered in one row is gone before the next one sets its
    // start date.
    SetUp();
    SetClock(c.start);
    std::vector<Date> dates;
    for (int code : c.codes) {
      Step(*c.key, code);
      dates.push_back(Now());
      EXPECT_TRUE(IsCalendarDate(dates.back())) << c.name;
    }
    EXPECT_EQ(dates, c.dates) << c.name;
    TearDown();
  }
}

TEST_F(UtilityTest, ImpossibleDateIsRefusedAndTheClockShown) {
  SetClock({2025, 4, 30, 9, 0, 0});
  // The key steps 30 to 31, which April does not have. The clock refuses the date and keeps the
  // 30th, but the record holds 31 until the next Update copies the clock again.
  Step(day, 40);
  EXPECT_EQ(Now(), (Date{2025, 4, 30, 9, 0, 0}));
  EXPECT_EQ(s.m_nClockDay, 31);
  day.Update();
  EXPECT_EQ(s.m_nClockDay, 30);
  EXPECT_EQ(day.m_strValue, "30");
}

TEST_F(UtilityTest, DateKeysShowTheClock) {
  // Single digits are used on purpose: day, hour and minute are shown without a leading zero, and
  // the month by its name.
  SetClock({2026, 11, 7, 5, 9, 0});
  for (CScopeButton* key : std::initializer_list<CScopeButton*>{&year, &month, &day, &hour, &minute}) key->Update();
  EXPECT_EQ(year.m_strValue, "2026");
  EXPECT_EQ(month.m_strValue, "November");
  EXPECT_EQ(day.m_strValue, "7");
  EXPECT_EQ(hour.m_strValue, "5");
  EXPECT_EQ(minute.m_strValue, "9");
  EXPECT_EQ(s.m_nClockMonth, 11);
}

TEST_F(UtilityTest, DateKeysStepOncePerKeyDownAndIgnoreOtherKeys) {
  SetClock({2025, 3, 30, 10, 20, 0});
  const int32_t redraws = GetMenuManager().m_nSoftKeyRedraws;
  minute.Update();
  // Neither 38 nor 79 is a direction. The minute must stay at 20, and the soft keys must not be
  // drawn again.
  minute.KeyDown(38);
  minute.KeyDown(79);
  EXPECT_EQ(Now().minute, 20);
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws);
  // On the keys with accelerated stepping a high repeat count would enlarge the step. Here the
  // minute still moves by one, from 20 to 21.
  minute.m_nRepCnt = 7;
  minute.KeyDown(40);
  EXPECT_EQ(Now().minute, 21);
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws + 1);
  // Changed by hand so that the release has something to restore: it sets the repeat count to 0
  // and the first-press flag to 1.
  minute.m_bFirstPress = 0;
  minute.KeyUp(40);
  EXPECT_EQ(minute.m_nRepCnt, 0);
  EXPECT_EQ(minute.m_bFirstPress, 1);
}

TEST_F(UtilityTest, AutoPowerOffRestartsTheTimerOfTheViewShown) {
  CAutoPowerOff key;
  AddOptions(key, {1199, 1200, 1201, 1202, 1203, 1204});
  struct Case {
    int16_t display;
    uint32_t option;
    int view;
  } cases[] = {{1, 1201, 1}, {3, 1204, 3}, {4, 1200, 4}, {2, 1199, 4}};
  for (const Case& c : cases) {
    s.m_nDisplayMode = c.display;
    PressTo(key, c.option);
    EXPECT_EQ(s.m_nAutoPowerOff, static_cast<int32_t>(c.option));
  }
  // Written past the key, whose label still shows the last choice. Update has to move it to 1203.
  s.m_nAutoPowerOff = 1203;
  key.Update();
  EXPECT_EQ(Shown(key), 1203u);
}

TEST_F(UtilityTest, SoundKeysStoreTheirChoice) {
  CSoundBuzzer buzzer;
  CSoundKey click;
  CSoundFrequency frequency;
  CSoundVolume volume;
  // The last id, 77 here and 78 for the key click, is unknown to the key's action. It is listed so
  // that a press can reach the branch for unknown ids.
  AddOptions(buzzer, {1237, 1238, 77});
  AddOptions(click, {1248, 1249, 78});
  AddOptions(frequency, {1240, 1241, 1242});
  AddOptions(volume, {1244, 1245, 1246});
  struct Case {
    CScopeButton* key;
    uint32_t option;
    // A pointer to member lets one loop check four different fields. In the comparison, c.field is
    // evaluated first and then applied to the record.
    int32_t CSettingArchive::*field;
    // Buzzer and key click store a flag, 1 for their second option and 0 for their first.
    // Frequency and volume store the option id itself.
    int32_t value;
  } cases[] = {
      {&buzzer, 1238, &CSettingArchive::m_bMeterBuzzer, 1},     {&buzzer, 1237, &CSettingArchive::m_bMeterBuzzer, 0},
      {&click, 1249, &CSettingArchive::m_bKeySound, 1},         {&click, 1248, &CSettingArchive::m_bKeySound, 0},
      {&frequency, 1242, &CSettingArchive::m_nSoundFrequency, 1242},
      {&volume, 1245, &CSettingArchive::m_nSoundVolume, 1245},
  };
  for (const Case& c : cases) {
    PressTo(*c.key, c.option);
    EXPECT_EQ(s.*c.field, c.value) << c.option;
  }
  // Another id is logged and changes nothing.
  s.m_bMeterBuzzer = 1, s.m_bKeySound = 1;
  DebugCapture log;
  PressTo(buzzer, 77);
  PressTo(click, 78);
  EXPECT_TRUE(log.Contains(") / CSoundBuzzer::Action\r\n"));
  EXPECT_TRUE(log.Contains(") / CSoundKey::Action\r\n"));
  EXPECT_EQ(s.m_bMeterBuzzer, 1);
  EXPECT_EQ(s.m_bKeySound, 1);
  // The labels still stand on the unknown ids. Since the flags kept their 1, Update returns them
  // to 1238 and 1249.
  buzzer.Update();
  click.Update();
  EXPECT_EQ(Shown(buzzer), 1238u);
  EXPECT_EQ(Shown(click), 1249u);
  s.m_bMeterBuzzer = 0;
  buzzer.Update();
  EXPECT_EQ(Shown(buzzer), 1237u);
}

TEST_F(UtilityTest, BacklightCyclesThroughItsLevels) {
  CBacklight key;
  // The option id is the level plus 1406, so levels 3 to 10 have the ids 1409 to 1416.
  for (int level = 3; level <= 10; ++level) key.AddOption(static_cast<uint32_t>(level + 1406), std::to_string(level));
  s.m_nBacklight = 3;
  key.Update();
  std::vector<int32_t> levels;
  for (int i = 0; i < 8; ++i) {
    Press(key);
    levels.push_back(s.m_nBacklight);
  }
  // Seven presses lead from 3 up to 10, and the eighth goes round to 3 again.
  EXPECT_EQ(levels, (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 3}));
  EXPECT_EQ(key.GetValueText(), "3");
}

TEST_F(UtilityTest, ColourSchemeRepaintsTheViewShown) {
  CDisplayMode key;
  AddOptions(key, {1253, 1254, 1255});
  struct Case {
    // Logger kind 2 repaints the logger view and kind 1 the meter view, whichever display mode is
    // set. With kind 0 the display mode decides: 3 repaints the meter view, and 1 repaints
    // neither.
    int32_t loggerKind;
    int16_t display;
    uint32_t option;
    int invalidated;  // 0 none, 3 the meter view, 4 the logger view
  } cases[] = {{0, 1, 1255, 0}, {0, 3, 1253, 3}, {1, 1, 1254, 3}, {2, 3, 1255, 4}, {2, 1, 1253, 4}};
  for (const Case& c : cases) {
    s.m_nLoggerKind = c.loggerKind, s.m_nDisplayMode = c.display, s.m_bClearRequest = 0;
    // The counter is static and keeps running through all the rows, so the check uses the
    // difference.
    const int32_t before = CMeterView::s_nAreaInvalidations;
    // Emptied so that the row without a repaint can expect null and does not find the view of an
    // earlier row.
    CMeterView::s_pLastAreaView = nullptr;
    PressTo(key, c.option);
    EXPECT_EQ(s.m_nColorScheme, static_cast<int32_t>(c.option));
    // Requested for every scheme change, also in the row where neither view is invalidated.
    EXPECT_EQ(s.m_bClearRequest, 1);
    EXPECT_EQ(CMeterView::s_nAreaInvalidations, before + (c.invalidated ? 1 : 0));
    // Both views are cast to CWnd* because the branches of the conditional need one common pointer
    // type, and the recorded view is compared as that base.
    EXPECT_EQ(CMeterView::s_pLastAreaView.load(),
              c.invalidated == 0   ? nullptr
              : c.invalidated == 3 ? static_cast<CWnd*>(GetMeterView())
                                   : static_cast<CWnd*>(GetLoggerView()));
  }
  key.Update();
  EXPECT_EQ(Shown(key), 1253u);
}

TEST_F(UtilityTest, UsbModeStoresTheMode) {
  CUsbMode key;
  AddOptions(key, {1217, 1218, 1219});
  PressTo(key, 1219);
  EXPECT_EQ(s.m_nUsbMode, 1219);
  // Changed behind the key's back, so the label can reach 1218 only through Update reading the
  // record.
  s.m_nUsbMode = 1218;
  key.Update();
  EXPECT_EQ(Shown(key), 1218u);
}

TEST_F(UtilityTest, LanguageKeyOpensAndClosesTheDialog) {
  CLanguage key;
  AddOptions(key, {1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215});
  s.m_nLanguage = 1210;
  key.Update();
  // A press opens the dialog and does not step to the next language, so the label stays at 1210.
  // The second press closes the dialog again, also without a change.
  Press(key);
  EXPECT_TRUE(PopupShown(IDD_LANGUAGE));
  EXPECT_EQ(GetPopupManager().m_pLanguage->m_nSelected, 4);  // 1210 stands at index 4 of the grid
  EXPECT_EQ(Shown(key), 1210u);
  Press(key);
  EXPECT_FALSE(PopupShown(IDD_LANGUAGE));
  EXPECT_EQ(Shown(key), 1210u);
}

TEST_F(UtilityTest, KernelVersionFromTheRegistry) {
  struct Case {
    const char* name;
    bool key;
    // A std::string carries its own length, which the row with a zero byte inside needs: "5.0",
    // the zero and "junk" make 8 bytes, and a plain C string would end after 3.
    std::string stored;  // with no value when empty and !key
    // The text ends at the first zero byte or after 100 characters: the 140 stored characters come
    // back as 100. A missing key and an empty value both give an empty string.
    std::string expected;
  } cases[] = {
      {"no key", false, "", ""},
      {"value", true, "4.2.1", "4.2.1"},
      {"empty value", true, std::string(), ""},
      {"one byte", true, "7", "7"},
      {"terminated inside", true, std::string("5.0\0junk", 8), "5.0"},
      {"longer than the buffer", true, std::string(140, 'v'), std::string(100, 'v')},
  };
  for (const Case& c : cases) {
    // A new root for each row keeps the version written by one row from being found by the next;
    // the row without a key depends on this.
    test::TempRoot fresh;
    if (c.key) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKey("\\TARV\\Kernel", &key), ERROR_SUCCESS);
      // Stored with its exact size and no terminating zero, so the reader has to take the length
      // from the registry and not from the data.
      RegSetValue(key, "Version", REG_SZ, c.stored.data(), static_cast<DWORD>(c.stored.size()));
      RegCloseKey(key);
    }
    EXPECT_EQ(ReadKernelVersion(), c.expected) << c.name;
  }
}

TEST_F(UtilityTest, SystemInformationShowsAndClosesTheBox) {
  GetHardware().Daq().m_strModel = "PCB-7";
  GetHardware().Daq().m_strFpgaDesign = "DAQ-C";
  GetHardware().SetSerialNumber("52330001");  // as the settings loader sets it from the production record
  s.m_cal_temperature = 24;
  HKEY reg = nullptr;
  ASSERT_EQ(RegCreateKey("\\TARV\\Kernel", &reg), ERROR_SUCCESS);
  RegSetString(reg, "Version", "6.0.3");
  RegCloseKey(reg);
  CSystemInformation key;
  DebugCapture log;
  Press(key);
  // Pending window messages are handled before the popup and its text are checked.
  WindowSystem::PumpPending();
  EXPECT_TRUE(PopupShown(IDD_MESSAGEBOX));
  EXPECT_EQ(GetScopeView().LastMessage(),
            "Systeminformation\n\nSoftware : 0.160.6.C\nPCB : PCB-7\nFPGA : DAQ-C\nSeriennummer: 52330001\n"
            "Kernel-Version : 6.0.3\nKalibriertemperatur: 24 C\n / System Information");
  EXPECT_TRUE(log.Contains("Kernel: 6.0.3\r\n\r\n"));
  EXPECT_TRUE(GetPopupManager().m_pMessageBox->m_picture.IsWindowVisible());
  // The same key closes the box on the second press.
  Press(key);
  EXPECT_FALSE(PopupShown(IDD_MESSAGEBOX));
}

TEST_F(UtilityTest, SystemInformationWithoutTheRegistryValue) {
  // The model flag selects the letter at the end of the software version: A here, C in the test
  // before, which leaves the flag unset.
  s.m_nModelFlag = 1;
  CSystemInformation key;
  DebugCapture log;
  Press(key);
  WindowSystem::PumpPending();
  const std::string message = GetScopeView().LastMessage();
  EXPECT_NE(message.find("Software : 0.160.6.A\n"), std::string::npos);
  // Without a registry value the line stays in the box with nothing after the colon, while the
  // kernel line in the log is left out altogether.
  EXPECT_NE(message.find("Kernel-Version : \n"), std::string::npos);
  EXPECT_FALSE(log.Contains("Kernel:"));
}

}  // namespace
