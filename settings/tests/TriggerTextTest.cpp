// The trigger, clock and number texts of the soft keys, status texts and exports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "menu/MenuManager.h"
#include "platform/DynamicLibrary.h"
#include "settings/tests/SettingsTestSupport.h"

using namespace settings_test;

namespace {

// FormatEngFloat returns the length of the whole text, as snprintf does, so comparing it with
// strlen also proves that nothing was cut off. The longest text asked for here, "+50000.000E+9",
// has 13 characters and fits easily.
std::string Eng(float value) {
  char buffer[32];
  const int n = CSettingArchive::FormatEngFloat(buffer, sizeof buffer, value);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

// Each test gets its own record, while the language library is reached through the global menu
// manager. SetUp must therefore install it before a text is read, and TearDown must take it out
// again so that later tests don't inherit it.
class TriggerTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_english = platform::LoadLibraryHost(ENGLISH_LIBRARY);
    // A failed load ends the test here; otherwise the English expectations would be compared with
    // the German fallback texts.
    ASSERT_NE(m_english, nullptr) << platform::LastLibraryError();
    GetMenuManager().m_hLanguageDll = m_english;
  }
  void TearDown() override {
    // The global handle is cleared before the library is freed, so the menu manager never holds a
    // handle to an unloaded library.
    GetMenuManager().m_hLanguageDll = nullptr;
    platform::FreeLibrary(m_english);
  }
  // Kept apart from the menu manager's handle, so TearDown can still free the library after a test
  // has set that one to null.
  platform::HMODULE m_english = nullptr;
  std::unique_ptr<CSettingArchive> m_record = NewRecord();
};

TEST_F(TriggerTextTest, TextsOfTheSettings) {
  using Text = std::function<std::string(CSettingArchive&)>;
  // Wrapping the getters in one callable type lets member functions and the lambdas around Eng
  // share a table column.
  const Text glitchMin = &CSettingArchive::GetStringGlitchTriggerQualifierMin;
  const Text glitchMax = &CSettingArchive::GetStringGlitchTriggerQualifierMax;
  const Text idle = &CSettingArchive::GetStringNthEdgeIdleTime;
  const Text tvLine = &CSettingArchive::GetStringTVTriggerCustomLine;
  const Text month = &CSettingArchive::GetStringMonth;
  const Text abbreviation = &CSettingArchive::GetMonthAbbreviation;
  const auto idleTime = [](int32_t ticks) { return [ticks](CSettingArchive& r) { r.m_nNthEdgeIdleTime = ticks; }; };
  const auto glitch = [](int16_t qualifier, int32_t CSettingArchive::*field, int32_t ticks) {
    // Captures by value, because the setup runs long after this helper has returned. The caller
    // must pair each qualifier with the field its getter reads, such as 1331 with m_nGlitchMin1.
    return [=](CSettingArchive& r) {
      r.m_nGlitchTriggerQualifier = qualifier;
      // A null field leaves the record's limits alone, for a qualifier that has none of its own.
      if (field) r.*field = ticks;
    };
  };
  // The mode is stored per standard, so element must be the slot belonging to the standard: 2 for
  // 1143, 4 for 1145, 6 for 2117.
  const auto tv = [](int16_t standard, int element, int16_t mode) {
    return [=](CSettingArchive& r) {
      r.m_nTVTriggerStandard = standard;
      r.m_nTVTriggerModePerStandard[element] = mode;
    };
  };
  const auto clockMonth = [](int32_t m) { return [m](CSettingArchive& r) { r.m_nClockMonth = m; }; };
  const auto none = [](CSettingArchive&) {};
  const struct {
    const char* name;
    std::function<void(CSettingArchive&)> setup;
    Text text;
    // A tick is 5 ns. Unit and decimals follow from the tick count before rounding: 19999 ticks
    // are 99.995 us and print as "100.0us", while 20000 print as "100us". 1999999999 becomes 2e9
    // as a float and so gets the "10.0s" form. Engineering exponents stop at -12 and +9, hence
    // "+50000.000E+9" for 5e13.
    std::string expected;
  } cases[] = {
      {"wider than 200 ticks: minimum", glitch(1331, &CSettingArchive::m_nGlitchMin1, 200), glitchMin, "1.00us"},
      {"wider than: maximum", glitch(1331, &CSettingArchive::m_nGlitchMin1, 200), glitchMax, "N/A"},
      {"narrower than: minimum", glitch(1332, &CSettingArchive::m_nGlitchMax1, 2000), glitchMin, "N/A"},
      {"narrower than 2000 ticks", glitch(1332, &CSettingArchive::m_nGlitchMax1, 2000), glitchMax, "10.0us"},
      {"between: minimum", glitch(1333, &CSettingArchive::m_nGlitchMin2, 20000), glitchMin, "100us"},
      {"outside: maximum", glitch(1334, &CSettingArchive::m_nGlitchMax3, 199999), glitchMax, "1000us"},
      {"unlisted qualifier: one tick", glitch(1339, nullptr, 0), glitchMin, "5ns"},
      {"199 ticks", idleTime(199), idle, "995ns"},
      {"200 ticks", idleTime(200), idle, "1.00us"},
      {"1999 ticks", idleTime(1999), idle, "9.99us"},
      {"19999 ticks", idleTime(19999), idle, "100.0us"},
      {"1999999 ticks", idleTime(1999999), idle, "10.00ms"},
      {"2000000 ticks", idleTime(2000000), idle, "10.0ms"},
      {"20000000 ticks", idleTime(20000000), idle, "100ms"},
      {"200000000 ticks", idleTime(200000000), idle, "1.00s"},
      {"idle time 12", idleTime(12), idle, "60ns"},
      {"idle time 2000000000", idleTime(2000000000), idle, "10.0s"},
      {"single precision reaches 2e9", idleTime(1999999999), idle, "10.0s"},
      {"PAL, all fields", tv(1143, 2, 1151), tvLine, "N/A"},
      {"PAL, line in the even field", tv(1143, 2, 1150), tvLine, "314"},
      {"general, vertical count", tv(1145, 4, 2123), tvLine, "2"},
      {"HDTV 720p, line", tv(2117, 6, 2124), tvLine, "1"},
      {"HDTV 720p, vertical", tv(2117, 6, 2122), tvLine, "N/A"},
      {"Nth-edge count", [](CSettingArchive& r) { r.m_nNthEdgeCount = 4711; }, &CSettingArchive::GetStringNthEdgeCount,
       "4711"},
      {"year", none, &CSettingArchive::GetStringYear, "2010"},
      {"day", [](CSettingArchive& r) { r.m_nClockDay = 31; }, &CSettingArchive::GetStringDay, "31"},
      {"hour", [](CSettingArchive& r) { r.m_nClockHour = 7; }, &CSettingArchive::GetStringHour, "7"},
      {"minute", [](CSettingArchive& r) { r.m_nClockMinute = 59; }, &CSettingArchive::GetStringMinute, "59"},
      {"month 3", clockMonth(3), month, "March"},
      {"month 3 abbreviated", clockMonth(3), abbreviation, "MAC"},
      {"month 12 abbreviated", clockMonth(12), abbreviation, "DEC"},
      {"month 0", clockMonth(0), month, ""},
      {"month 0 abbreviated", clockMonth(0), abbreviation, ""},
      {"month 13", clockMonth(13), month, ""},
      {"month 13 abbreviated", clockMonth(13), abbreviation, ""},
      {"none", none, &CSettingArchive::GetStringNone, "NONE"},
      {"1.5", none, [](CSettingArchive&) { return Eng(1.5f); }, "+1.500E+0"},
      {"-0.00025", none, [](CSettingArchive&) { return Eng(-0.00025f); }, "-250.000E-6"},
      {"2500", none, [](CSettingArchive&) { return Eng(2500.0f); }, "+2.500E+3"},
      {"0", none, [](CSettingArchive&) { return Eng(0.0f); }, "+0"},
      {"5e13", none, [](CSettingArchive&) { return Eng(5e13f); }, "+50000.000E+9"},
      {"2.5e-13", none, [](CSettingArchive&) { return Eng(2.5e-13f); }, "+0.250E-12"},
      {"-123456.7", none, [](CSettingArchive&) { return Eng(-123456.7f); }, "-123.457E+3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record keeps one case's fields out of the next; the year and TV line rows also
    // expect values that their setup doesn't set.
    m_record = NewRecord();
    c.setup(*m_record);
    EXPECT_EQ(c.text(*m_record), c.expected);
  }
}

TEST_F(TriggerTextTest, UnknownQualifierOrStandardIsLoggedAndStillGivesAText) {
  // The capture has to exist before the getters run, as both log lines are written during those
  // calls.
  platform::DebugCapture log;
  m_record->m_nGlitchTriggerQualifier = 1339;
  EXPECT_EQ(m_record->GetStringGlitchTriggerQualifierMax(), "5ns");
  // The logged name is that of GetGlitchTriggerQualifierMax, not of the GetString method called
  // above.
  EXPECT_TRUE(log.Contains(") / CSettingArchive::GetGlitchTriggerQualifierMax\r\n"));
  m_record->m_nTVTriggerStandard = 1999;
  EXPECT_EQ(m_record->GetStringTVTriggerCustomLine(), "1");
  EXPECT_TRUE(log.Contains(") / CSettingArchive::GetStringTVTriggerCustomLine\r\n"));
}

TEST_F(TriggerTextTest, EngineeringNumberKeepsToTheBufferSize) {
  char buffer[5];
  // Five bytes hold four characters and the terminator, yet the result is 9, the full length of
  // "+1.500E+0". A result not below the buffer size thus reveals a cut text.
  EXPECT_EQ(CSettingArchive::FormatEngFloat(buffer, sizeof buffer, 1.5f), 9);
  EXPECT_STREQ(buffer, "+1.5");
  // Without a language library the German texts compiled into the program are used.
  GetMenuManager().m_hLanguageDll = nullptr;
  m_record->m_nClockMonth = 3;
  // The two escaped bytes are the UTF-8 form of the umlaut a.
  EXPECT_EQ(m_record->GetStringMonth(), "M\xC3\xA4rz");
  EXPECT_EQ(m_record->GetStringNone(), "KEINER");
}

}  // namespace
