// Pressing keys: the rows of the press, the current-menu id table and the enable rules.
#include <thread>

#include "menu/ButtonAction.h"
#include "menu/tests/MenuTestSupport.h"
#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "shell/ScopeView.h"

using namespace menu_test;
using P = MenuPage;

namespace {

// A key that counts its actions.
class CountingKey : public CScopeButton {
 public:
  // Counts without doing anything else, so a test can tell whether a press reached the key's
  // action and how often.
  void Action() override { ++actions; }
  int actions = 0;
};

class MenuPressTest : public MenuTest {
 protected:
  // The boot flag goes up after the base set-up and comes down before the base tear-down, so a
  // press still queued when the base TearDown pumps runs with the flag at 0.
  // EnableRulesOfTheOpenedPage calls this again for each row, so it has to stay repeatable within
  // one test.
  void SetUp() override {
    MenuTest::SetUp();
    GetHardware().m_bBootComplete = 1;
  }
  void TearDown() override {
    GetHardware().m_bBootComplete = 0;
    MenuTest::TearDown();
  }
  // The settings hold both values as int16_t. Among the values used here, the enable-rule rows
  // label mode 112 as roll, and 114 together with format 116 as XY.
  void SetMode(int horizontal, int format) {
    Settings().m_nAcquisitionMode = static_cast<int16_t>(horizontal);
    Settings().m_nXYMode = static_cast<int16_t>(format);
  }
};

TEST_F(MenuPressTest, AnOptionKeyCyclesAndActsOncePerPress) {
  CountingKey key;
  for (uint32_t id : {1u, 2u, 3u}) key.AddOption(id, "o");
  // With three options and the index starting at 0, presses 1, 2 and 3 lead to index 1, 2 and 0.
  // The press that wraps acts like the others, so the action count equals the press count.
  for (int press = 1; press <= 3; ++press) {
    menu.PressButton(&key, 0);
    EXPECT_EQ(key.m_nIndex, press % 3);
    EXPECT_EQ(key.actions, press);
  }
  // The key is a local object; the next MenuTest::SetUp sets this global back to null before
  // another test body uses it.
  EXPECT_EQ(g_pActiveButton, &key);
}

TEST_F(MenuPressTest, AUnitKeyOnlyBecomesActiveAndABackKeyKeepsTheActiveKey) {
  Open(P::TriggerEdge);
  CScopeButton* level = Key(P::TriggerEdge, 4);
  menu.PressButton(level, 0);
  EXPECT_EQ(g_pActiveButton, level);

  Open(P::Ch1Probe);
  // Read after Open, because opening the page is itself a press and may move the active key. The
  // Back press must then leave exactly this value.
  CScopeButton* const active = g_pActiveButton;
  platform::DebugCapture log;
  menu.PressButton(Key(P::Ch1Probe, 4), 0);
  EXPECT_TRUE(log.Contains("Back Button \r\n"));
  // All five bar slots are compared, so the whole row of the page named by the Back key's target
  // must be shown again, not just its first key.
  for (int f = 0; f < 5; ++f) EXPECT_EQ(menu.m_pScopeButton[f], Key(P::Ch1, f));
  EXPECT_EQ(g_pActiveButton, active);
}

TEST_F(MenuPressTest, ADisabledKeyDoesNothingButTheIdAndTheRedraw) {
  Open(P::Channel);
  CScopeButton* ch1 = Page(P::Ch1);
  // Disabled only after Channel is open, since opening a page can recompute the enable flags of
  // its keys.
  ch1->m_bEnable = 0;
  const int redraws = menu.m_nSoftKeyRedraws;
  menu.PressButton(ch1, 0);
  EXPECT_EQ(menu.m_pScopeButton[0], Key(P::Channel, 0));  // the page did not open
  // The id moves even though the key is disabled, so it is set independently of the enable check.
  // An enabled press on the same key gives 1 too.
  EXPECT_EQ(Settings().m_nMenuCurrent, 1);
  EXPECT_EQ(menu.m_nSoftKeyRedraws, redraws + 1);

  const int presses = menu.m_nButtonPresses;
  // A null key, as in an empty bar slot, still counts as a press but triggers no redraw.
  menu.PressButton(nullptr, 0);
  EXPECT_EQ(menu.m_nSoftKeyRedraws, redraws + 1);
  EXPECT_EQ(menu.m_nButtonPresses, presses + 1);
}

TEST_F(MenuPressTest, AnOptionChangeWakesTheAcquisitionOnlyWhereItMatters) {
  struct Case {
    int view, horizontal, format, menuId;
    bool wakes;
  } cases[] = {
      {1, 111, 115, 14, true},  {1, 114, 116, 14, true}, {3, 111, 115, 14, false}, {4, 111, 115, 14, false},
      {1, 112, 115, 14, false}, {1, 111, 115, 21, false}, {1, 111, 115, 24, false}, {1, 111, 115, 8, false},
      {1, 110, 115, 14, false}, {1, 110, 116, 14, false},
  };
  // The first row is the reference: view 1, mode 111, format 115, menu id 14. View 3 or 4, mode
  // 112 or 110, or menu id 21, 24 or 8 each keep the flag at 0, while 114 with 116 still sets it.
  for (const Case& c : cases) {
    CountingKey key;
    // Two options make the press a real option change, from index 0 to 1, so a flag that stays at
    // 0 is due to the row's settings and not to an unchanged key.
    key.AddOption(1, "a"), key.AddOption(2, "b");
    Settings().m_nDisplayMode = static_cast<int16_t>(c.view);
    SetMode(c.horizontal, c.format);
    Settings().m_nMenuCurrent = static_cast<int16_t>(c.menuId);
    Settings().m_bSettingChanged = 0;
    menu.PressButton(&key, 0);
    EXPECT_EQ(Settings().m_bSettingChanged, c.wakes ? 1 : 0) << c.view << " " << c.horizontal << " " << c.menuId;
  }
}

TEST_F(MenuPressTest, TheCurrentMenuIdFollowsThePressedKey) {
  struct Case {
    MenuPage page;
    int position;  // -1: the page's menu key
    // These three are written to the settings before the call; the two expected ids are read back
    // after it.
    int view, current, previous;
    int expectCurrent, expectPrevious;
  } cases[] = {
      {P::Channel, -1, 1, 5, 0, 0, 0},
      {P::Ch1Options, -1, 1, 0, 0, 2, 0},
      {P::Ch2Probe, 1, 1, 0, 0, 37, 0},
      {P::LINMore, -1, 1, 0, 0, 47, 0},
      {P::Service, 4, 1, 26, 0, 23, 0},      // "Zurück" of Service
      {P::Service, -1, 1, 23, 0, 26, 0},
      {P::Autoscale, -1, 1, 14, 3, 27, 14},
      {P::Autoscale, -1, 1, 27, 14, 27, 14},  // a second press keeps the first previous id
      {P::DateTime, -1, 1, 24, 0, 39, 0},
      {P::DateTime, -1, 3, 24, 0, 24, 0},      // meter view: unchanged
      {P::ConfirmMeterLoggerFunction, -1, 1, 34, 0, 41, 0},
      {P::ZeroCalCh1, 0, 1, 12, 0, 48, 12},    // a calibration run key
      {P::ZeroCalCh2, 4, 1, 48, 12, 12, 12},   // its Cancel key
      {P::ZeroCalCh1, 2, 1, 12, 7, 12, 7},     // interleaved zero: no run key of the table
      {P::SaveRecall, 3, 1, 15, 0, 15, 0},     // any other key
  };
  // Both ids are seeded anew for each row, so no row depends on the one before. Autoscale from 14
  // stores 14 as the previous id and moves to 27. Pressed again at 27 it must not store 27, or the
  // way back to 14 would be lost.
  for (const Case& c : cases) {
    Settings().m_nDisplayMode = static_cast<int16_t>(c.view);
    Settings().m_nMenuCurrent = static_cast<int16_t>(c.current);
    Settings().m_nMenuPrevious = static_cast<int16_t>(c.previous);
    CScopeButton* key = c.position < 0 ? Page(c.page) : Key(c.page, c.position);
    // Called directly instead of through a press, so only the id rule runs and the row needs no
    // page to be open.
    menu.SetMenuCurrent(key);
    EXPECT_EQ(Settings().m_nMenuCurrent, c.expectCurrent) << static_cast<int>(c.page) << " F" << c.position + 1;
    EXPECT_EQ(Settings().m_nMenuPrevious, c.expectPrevious) << static_cast<int>(c.page) << " F" << c.position + 1;
  }
}

TEST_F(MenuPressTest, AutoscaleTwiceAndARunKeyThenCancelThroughPresses) {
  Settings().m_nMenuCurrent = 14;
  Open(P::Autoscale);
  Open(P::Autoscale);
  EXPECT_EQ(Settings().m_nMenuCurrent, 27);
  EXPECT_EQ(Settings().m_nMenuPrevious, 14);

  // The run key stores the id it finds, here 9, and moves to 48; the Cancel key on F4 brings 9
  // back. That result also shows that opening the page left the id alone.
  Settings().m_nMenuCurrent = 9;
  Open(P::Ch1InterTrigCal);
  menu.PressButton(Key(P::Ch1InterTrigCal, 1), 0);
  EXPECT_EQ(Settings().m_nMenuCurrent, 48);
  menu.PressButton(Key(P::Ch1InterTrigCal, 3), 0);
  EXPECT_EQ(Settings().m_nMenuCurrent, 9);
}

TEST_F(MenuPressTest, EnableRulesOfTheOpenedPage) {
  struct Case {
    const char* what;
    // Changes only what differs from a fresh settings archive; an empty function tests the
    // defaults.
    std::function<void(CSettingArchive&)> prepare;
    MenuPage page;
    // Zero-based key positions; enabled[i] is the expected flag of positions[i], so both lists
    // need the same length.
    std::vector<int> positions;
    std::vector<int> enabled;
  } cases[] = {
      {"acquire, main", [](CSettingArchive&) {}, P::Acquire, {1, 3}, {1, 1}},
      {"acquire, roll", [](CSettingArchive& s) { s.m_nAcquisitionMode = 112; }, P::Acquire, {1, 3}, {1, 0}},
      {"acquire, XY",
       [](CSettingArchive& s) { s.m_nAcquisitionMode = 114, s.m_nXYMode = 116; }, P::Acquire, {1, 3}, {0, 0}},
      {"ch1 off", [](CSettingArchive& s) { s.m_Channel1.m_bShow = 0; }, P::Ch1, {0, 1, 2, 3, 4}, {1, 0, 0, 0, 0}},
      {"ch1 at range 0", [](CSettingArchive& s) { s.m_Channel1.m_nVoltIndex = 0; }, P::Ch1, {1, 2, 3, 4},
       {0, 1, 1, 1}},
      {"ch2 on", [](CSettingArchive& s) { s.m_Channel2.m_nVoltIndex = 4; }, P::Ch2, {1, 2, 3, 4}, {1, 1, 1, 1}},
      {"trigger in roll", [](CSettingArchive& s) { s.m_nAcquisitionMode = 112; }, P::TriggerSettings,
       {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"trigger in main", [](CSettingArchive&) {}, P::TriggerSettings, {0, 1, 2, 3}, {1, 1, 1, 1}},
      {"horizontal in roll", [](CSettingArchive& s) { s.m_nAcquisitionMode = 112; }, P::Horizontal, {3}, {0}},
      {"zoom at the fastest time base",
       [](CSettingArchive& s) { s.m_nModelFlag = 0, s.m_nTimeBaseIndex = 1; }, P::Horizontal, {1}, {0}},
      {"zoom on the 2 GS/s model",
       [](CSettingArchive& s) { s.m_nModelFlag = 1, s.m_nTimeBaseIndex = 1; }, P::Horizontal, {1}, {1}},
      {"measure without channels",
       [](CSettingArchive& s) { s.m_Channel1.m_bShow = s.m_Channel2.m_bShow = 0; }, P::Measure, {0, 4}, {0, 0}},
      {"measure settings key with a step flag", [](CSettingArchive& s) { s.m_bMeasureDlgWord = 1; }, P::Measure,
       {0, 3}, {1, 1}},
      {"measure settings key without", [](CSettingArchive&) {}, P::Measure, {3}, {0}},
      {"analyzer in roll", [](CSettingArchive& s) { s.m_nAcquisitionMode = 112; }, P::Analyzer, {0, 1, 2, 3, 4},
       {0, 0, 1, 0, 0}},
      {"save as CSV", [](CSettingArchive& s) { s.m_nSaveFormat = 2180; }, P::Save, {2}, {0}},
      {"save as PNG", [](CSettingArchive& s) { s.m_nSaveFormat = 2181; }, P::Save, {2}, {1}},
  };
  for (const Case& c : cases) {
    // Renews the settings and rebuilds the tree, whose keys all start enabled, so neither a
    // setting nor a flag from the last row carries over.
    SetUp();
    Key(P::Analyzer, 2)->m_bEnable = 1;
    // Must come before Open, because the rules read the settings at the moment the page opens.
    c.prepare(Settings());
    Open(c.page);
    for (size_t i = 0; i < c.positions.size(); ++i)
      EXPECT_EQ(Key(c.page, c.positions[i])->m_bEnable, c.enabled[i]) << c.what << " F" << c.positions[i] + 1;
  }
}

TEST_F(MenuPressTest, TheUtilityAndSystemPagesByTheShownView) {
  struct Case {
    int view;
    int powerOff, dateTime, selfCal;
  } cases[] = {{1, 1, 1, 1}, {3, 1, 0, 0}, {4, 0, 0, 0}};
  for (const Case& c : cases) {
    Settings().m_nDisplayMode = static_cast<int16_t>(c.view);
    // Opening Utility already sets flags on keys of two pages below it, SystemSettings and
    // Service, before either of them is opened.
    Open(P::Utility);
    EXPECT_EQ(Key(P::SystemSettings, 3)->m_bEnable, c.powerOff) << c.view;
    EXPECT_EQ(Key(P::SystemSettings, 2)->m_bEnable, c.dateTime) << c.view;
    EXPECT_EQ(Key(P::Service, 1)->m_bEnable, c.selfCal) << c.view;
    platform::DebugCapture log;
    Open(P::SystemSettings);
    // Opening the page applies a stricter rule than Utility did: in view 3 the F4 flag goes from 1
    // to 0.
    EXPECT_EQ(Key(P::SystemSettings, 3)->m_bEnable, c.view == 1 ? 1 : 0);
    EXPECT_TRUE(log.Contains("==========================Setting.GetMenuCurrent() : 24=========\r\n"));
  }
}

TEST_F(MenuPressTest, LeavingALoggerKindWithUnsavedRecordsAsksFirst) {
  CLoggerView& logger = *GetLoggerView();
  logger.m_nRecordCount = 601, logger.m_bUnsaved = 1;
  Settings().m_nLoggerKind = 1;
  // Only the difference is checked, as the fixture does not reset this counter.
  const int shown = GetScopeView().m_nMessage2Shown;
  Open(P::ScopeLogging);
  // The confirm page's key on F4 shows that the question opened in place of the requested page.
  EXPECT_EQ(menu.m_pScopeButton[3], Key(P::ConfirmMeterToScopeLogging, 3));
  EXPECT_EQ(Settings().m_nMenuCurrent, 44);
  EXPECT_EQ(GetScopeView().m_nMessage2Shown, shown + 1);
  EXPECT_EQ(GetScopeView().m_nLastMessage2Text, 3050);
  EXPECT_EQ(GetScopeView().m_nLastMessage2Caption, 3207);

  // Scope logging runs: its range and save keys stay disabled.
  Settings().m_nLoggerKind = 2;
  // The records are still marked unsaved, but kind 2 already belongs to this page, so it opens
  // with id 33 and asks nothing.
  logger.m_nRecordCount = 600;
  logger.m_bScopeStopped = 0;
  platform::DebugCapture log;
  Open(P::ScopeLogging);
  EXPECT_EQ(Settings().m_nMenuCurrent, 33);
  EXPECT_EQ(Key(P::ScopeLogging, 3)->m_bEnable, 0);
  EXPECT_EQ(Key(P::ScopeLogging, 4)->m_bEnable, 0);
  EXPECT_TRUE(log.Contains("Logger Scope Run"));
  logger.m_bScopeStopped = 1;
  // The flag of the save key on ScopeLogging is renewed by opening this other page, once logging
  // has stopped.
  Open(P::ConfirmExitScopeLogger);
  EXPECT_EQ(Key(P::ScopeLogging, 4)->m_bEnable, 1);

  // The logger is shared between tests and the fixture renews only the settings, so its state is
  // put back by hand.
  logger.m_nRecordCount = 0, logger.m_bUnsaved = 0;
}

TEST_F(MenuPressTest, OpeningTheMeterLoggingPageStartsMeterLoggingOnce) {
  CLoggerView& logger = *GetLoggerView();
  Settings().m_nLoggerKind = 0;
  logger.m_bMeterStopped = 1, logger.m_nRecordCount = 30;
  Open(P::DmmLogging);
  EXPECT_EQ(Settings().m_nLoggerKind, 1);
  EXPECT_EQ(logger.m_bMeterStopped, 0);
  EXPECT_EQ(logger.m_nRecordCount, 0);
  EXPECT_EQ(Key(P::DmmLogging, 4)->m_bEnable, 0);  // no saving while it records
  // Stands for records taken since the start. Reopening the page while logging runs must not start
  // over and clear them.
  logger.m_nRecordCount = 12;
  Open(P::DmmLogging);
  EXPECT_EQ(logger.m_nRecordCount, 12);

  // The scope logging page leaves a logger that is not set alone.
  Settings().m_nLoggerKind = 0;
  logger.m_bScopeStopped = 1;
  Open(P::ScopeLogging);
  EXPECT_EQ(Settings().m_nLoggerKind, 0);
  EXPECT_EQ(logger.m_bScopeStopped, 1);
  logger.m_bMeterStopped = 1, logger.m_nRecordCount = 0, logger.m_bUnsaved = 0;
}

TEST_F(MenuPressTest, RestoreKeyOnlyAfterAFinishedCalibration) {
  struct Case {
    int32_t running, complete, enabled;
  } cases[] = {{0, 1, 1}, {0, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    // The key is enabled only with the running flag at 0 and the pending flag at 1; the third row
    // shows that running wins when both are 1.
    Settings().m_bSelfCalRunning = c.running, Settings().m_bSelfCalPending = c.complete;
    Open(P::SelfCal);
    EXPECT_EQ(Key(P::SelfCal, 0)->m_bEnable, c.enabled) << c.running << " " << c.complete;
  }
  Settings().m_bSelfCalRunning = 0;
}

TEST_F(MenuPressTest, APressFromAnotherThreadRunsOnTheGuiThread) {
  std::thread draw([this] { Open(P::ConfirmSaveImage); });
  // The join returns although nothing has been pumped yet, so the press is queued and the calling
  // thread does not wait for it.
  draw.join();
  EXPECT_EQ(menu.m_pScopeButton[4], nullptr);  // posted, not yet run
  // A language switch in between: the press reaches the key that replaced the page.
  menu.SetLanguage();
  platform::WindowSystem::PumpPending();
  EXPECT_EQ(menu.m_pScopeButton[4], Key(P::ConfirmSaveImage, 4));
}

}  // namespace

namespace {

TEST(ValueKeyReleaseTest, KeyUpResetsTheRepeatCountAndForLevelKeysTheFirstPress) {
  CTriggerHoldoff holdoff;
  CEdgeTriggerLevel level;
  CTuneTemperature temperature;
  CAcquireAVG average;  // the base KeyUp: nothing
  struct Case {
    CScopeButton* key;
    int32_t firstPress, repeat;
  } cases[] = {{&holdoff, 0, 0}, {&level, 1, 0}, {&temperature, 1, 0}, {&average, 0, 7}};
  // The start values 7 and 0 differ from what a reset writes, so a touched field can be told from
  // an untouched one. The holdoff key clears its count but keeps firstPress at 0; the averaging
  // key keeps both.
  for (const Case& c : cases) {
    c.key->m_nRepCnt = 7;
    c.key->m_bFirstPress = 0;
    c.key->KeyUp(40);
    EXPECT_EQ(c.key->m_nRepCnt, c.repeat);
    EXPECT_EQ(c.key->m_bFirstPress, c.firstPress);
  }
}

}  // namespace
