// The scope view's front-panel keys: held keys step their values with their stops and
// long presses, releases apply them once, RUN/STOP against the sampling loop's steps, the
// confirmation pages' key filters, the file-name entry, help and hardcopy.
#include <string>
#include <thread>

#include "measure/MeasureReadout.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "shell/HelpDlg.h"
#include "shell/UsbManager.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/tests/KeysFixture.h"

namespace shelltest {
namespace {

using KeysTest = KeysFixture;

// ===== Held keys

TEST_F(KeysTest, HeldKeysStepTheirValuesToTheirStops) {
  struct Script {
    const char* name;
    std::function<void()> setup;
    UINT key;
    std::function<int()> value;
    std::vector<int> afterEachDown;
    std::function<void(int holdGainWrites, int releaseGainWrites)> afterRelease;  // ch1 gain word
  };
  const Script scripts[] = {
      {"trigger key: the sweep changes once, at the tenth key-down",
       [] {
         Settings().SetTriggerMode(1156);
         Settings().m_nSavedTriggerMode = 1156;
       },
       83, [] { return Settings().m_nTriggerMode; },
       {1156, 1156, 1156, 1156, 1156, 1156, 1156, 1156, 1156, 1157, 1157, 1157, 1157},
       [](int, int) {
         EXPECT_EQ(Settings().m_nSavedTriggerMode, 1157);
         EXPECT_EQ(Settings().m_nMenuCurrent, 8);  // the trigger page stays open
         EXPECT_EQ(g_nLongPressCount, 0u);
       }},
      {"channel 1 position from 5 down: 4, 2, then 0 where it stops",
       [] {
         Settings().SetChannelPosition(0, 5, 1);
         g_nLastKey = 81;  // a fresh press of the same key counts 1
       },
       81, [] { return Settings().m_Channel1.m_nPosition; }, {4, 2, 0, 0, 0},
       [](int, int) {
         EXPECT_EQ(View().m_bPosZeroStop, 1);
         Down(81);  // the next press goes on below 0
         EXPECT_EQ(Settings().m_Channel1.m_nPosition, -1);
       }},
      {"delay 3 at the centre reference: 2, 1, then 0 where it stops",
       [] {
         Settings().m_nTimeReference = 1;
         Settings().m_nTimeBaseIndex = 17;
         Settings().m_dDelay = 3.0;
       },
       68, [] { return static_cast<int>(Settings().m_dDelay); }, {2, 1, 0, 0, 0},
       [](int, int) { EXPECT_EQ(View().m_bPosZeroStop, 1); }},
      {"channel 1 finer from 12: 13 and held there with the notice",
       [] {
         Settings().m_Channel1.m_nVoltIndex = 12;
         View().m_nKeyCh1VoltDivIndex = 12;
       },
       87, [] { return Settings().m_Channel1.m_nVoltIndex * 10 + (Settings().m_nCh1PositionNoticeTime != 0); },
       {130, 131, 131},
       [](int hold, int release) {
         EXPECT_EQ(hold, 0);
         EXPECT_EQ(release, 1);  // the gain programmed once, by the release
         EXPECT_EQ(View().m_StatusBar.Ch1Scale(), CScopeStatusBar::GetStrVolt(13, 1));
         EXPECT_EQ(GetHardware().m_bKeyAdjusting, 0);
       }},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    script.setup();
    m_board.GetFpga().ClearWrites();
    std::vector<int> seen;
    for (size_t i = 0; i < script.afterEachDown.size(); ++i) {
      Down(script.key);
      seen.push_back(script.value());
    }
    EXPECT_EQ(seen, script.afterEachDown);
    const int hold = WindowBWrites(0x10);
    Up(script.key);
    script.afterRelease(hold, WindowBWrites(0x10) - hold);
  }
}

// The position keys by their key-feed names: a channel's zero line stands at code
// 256 - position, drawn on row 448 - code, so "up" must lower the position word.
TEST_F(KeysTest, PositionKeysByNameMoveTheZeroLineTheNamedWay) {
  const struct {
    const char* name;
    int channel;
    int rowStep;  // the zero line's move on screen: -1 up, +1 down
  } cases[] = {
      {"CH1_POS_UP", 0, -1},
      {"CH1_POS_DOWN", 0, +1},
      {"CH2_POS_UP", 1, -1},
      {"CH2_POS_DOWN", 1, +1},
  };
  CSettingArchive& s = Settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CChannel& channel = *s.ChannelRecord(c.channel);
    channel.m_bShow = 1;
    channel.m_nVoltIndex = 5;
    s.SetChannelPosition(c.channel, 0, 1);
    const auto code = platform::KeyCodeByName(c.name);
    ASSERT_TRUE(code);
    g_nLastKey = *code;  // a fresh press of the same key counts 1
    Press(*code);
    const int zeroLineRow = 448 - (256 - channel.m_nPosition);
    EXPECT_EQ(zeroLineRow > 192 ? 1 : zeroLineRow < 192 ? -1 : 0, c.rowStep) << channel.m_nPosition;
  }
}

TEST_F(KeysTest, KeysOfAChannelThatIsOffChangeNothing) {
  CSettingArchive& s = Settings();
  s.m_Channel2.m_bShow = 0;
  s.SetChannelPosition(1, 10, 1);
  s.m_Channel2.m_nVoltIndex = 5;
  View().m_nKeyCh2VoltDivIndex = 5;
  for (UINT key : {57u, 76u, 67u, 52u}) Press(key);
  EXPECT_EQ(s.m_Channel2.m_nPosition, 10);
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 5);
  // At 50 V/div a position key only stamps the channel's position notice.
  s.m_Channel1.m_nVoltIndex = 0;
  s.SetChannelPosition(0, 7, 1);
  s.m_nCh1PositionNoticeTime = 0;
  Press(82);
  EXPECT_EQ(s.m_Channel1.m_nPosition, 7);
  EXPECT_NE(s.m_nCh1PositionNoticeTime, 0);
}

// The preview a held key starts holds the sampling thread's processing and the
// measurements back; whatever changed while the key was down (the channel switched off,
// the X-Y display, a confirmation page), its release ends the preview.
TEST_F(KeysTest, EveryReleaseOfAScaleOrPositionKeyEndsItsPreview) {
  struct Case {
    const char* name;
    UINT key;
    std::function<void()> duringHold;
  };
  const auto hide = [](int channel) { return [channel] { Settings().ChannelRecord(channel)->m_bShow = 0; }; };
  const auto xy = [] {
    Settings().SetAcquisitionMode(114);
    Settings().SetXYMode(116);
  };
  const auto page = [] { Settings().m_nMenuCurrent = 51; };  // probe compensation: refuses the key
  const Case cases[] = {
      {"channel 1 finer, channel 1 switched off", 87, hide(0)},
      {"channel 1 coarser, channel 1 switched off", 88, hide(0)},
      {"channel 2 finer, channel 2 switched off", 67, hide(1)},
      {"channel 2 coarser, channel 2 switched off", 52, hide(1)},
      {"channel 1 down, channel 1 switched off", 82, hide(0)},
      {"channel 1 up, channel 1 switched off", 81, hide(0)},
      {"channel 2 down, channel 2 switched off", 57, hide(1)},
      {"channel 2 up, channel 2 switched off", 76, hide(1)},
      {"time/div faster, X-Y display", 56, xy},
      {"time/div slower, X-Y display", 39, xy},
      {"channel 1 finer, a page that refuses the release", 87, page},
      {"time/div faster, a page that refuses the release", 56, page},
      {"channel 2 down, a page that refuses the release", 57, page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    CHardware& hw = GetHardware();
    s.SetAcquisitionMode(110);
    s.SetXYMode(115);
    s.m_nMenuCurrent = 0;
    s.m_bRunning = 1;
    // Normal sweep without a trigger: the position keys preview too.
    s.SetTriggerMode(1157);
    hw.m_bTriggeredLatch = 0;
    for (int channel = 0; channel < 2; ++channel) {
      s.ChannelRecord(channel)->m_bShow = 1;
      s.ChannelRecord(channel)->m_nVoltIndex = 6;
      s.SetChannelPosition(channel, 0, 1);
    }
    View().m_nKeyCh1VoltDivIndex = View().m_nKeyCh2VoltDivIndex = 6;
    s.SetTimeBaseHw(17);
    View().m_nKeyTimeBaseIndex = 17;
    View().m_bPosZeroStop = 1;
    g_nLastKey = c.key;  // a fresh press of the same key: the position moves by 1
    hw.m_bKeyAdjusting = 0;
    Hold(c.key, 2);
    ASSERT_EQ(hw.m_bKeyAdjusting, 1) << "the hold starts no preview";
    c.duringHold();
    Up(c.key);
    EXPECT_EQ(hw.m_bKeyAdjusting, 0);
  }
}

// The meter or logger view shown while a scale or position key is held takes the rest of
// the hold and its release: the preview ends as the scope view goes.
TEST_F(KeysTest, APreviewEndsWhenTheScopeViewGoesDuringTheHold) {
  CSettingArchive& s = Settings();
  s.m_bRunning = 1;
  s.SetAcquisitionMode(110);
  s.SetXYMode(115);
  s.m_nMenuCurrent = 0;
  s.m_Channel1.m_bShow = 1;
  s.SetTimeBaseHw(17);
  View().m_nKeyTimeBaseIndex = 17;
  s.m_Channel1.m_nVoltIndex = 6;
  View().m_nKeyCh1VoltDivIndex = 6;
  for (const UINT key : {56u, 87u}) {
    SCOPED_TRACE(key);
    GetHardware().m_bKeyAdjusting = 0;
    Hold(key, 2);
    ASSERT_EQ(GetHardware().m_bKeyAdjusting, 1) << "the hold starts no preview";
    View().OnShowView(platform::SW_HIDE, 0);
    EXPECT_EQ(GetHardware().m_bKeyAdjusting, 0);
  }
}

// A time/div key held while the view goes is released in the other view. The steps it
// took are applied as the release applies them: the settings the acquisition reads, the
// status bar and the index the next press steps from agree when the scope view is back.
TEST_F(KeysTest, ATimeDivHoldEndedByTheViewGoingAppliesItsSteps) {
  const struct {
    const char* name;
    UINT key;
    int downs;
    int held;  // the index the hold stepped to from 17
    int next;  // after one more press of the same key
  } cases[] = {
      {"faster, two steps", 56, 2, 15, 14},
      {"slower, two steps", 39, 2, 19, 20},
      {"faster, one step", 56, 1, 16, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    CScopeView& view = View();
    s.m_bRunning = 1;
    s.SetAcquisitionMode(110);
    s.SetXYMode(115);
    s.m_nMenuCurrent = 0;
    s.SetTimeBaseHw(17);
    ASSERT_EQ(view.m_nKeyTimeBaseIndex, 17);
    Hold(c.key, c.downs);
    ASSERT_EQ(view.m_nKeyTimeBaseIndex, c.held) << "the hold stepped elsewhere";
    view.OnShowView(platform::SW_HIDE, 0);
    EXPECT_EQ(GetHardware().m_bKeyAdjusting, 0);
    EXPECT_EQ(s.m_nTimeBaseIndex, c.held) << "the held steps were dropped";
    view.OnShowView(platform::SW_SHOW, 0);
    EXPECT_EQ(s.m_nTimeBaseIndex, c.held);
    EXPECT_EQ(view.m_nKeyTimeBaseIndex, c.held);
    EXPECT_EQ(view.m_StatusBar.MainTimeDiv(), CScopeStatusBar::GetStrTimeDiv(c.held));
    Press(c.key);
    EXPECT_EQ(s.m_nTimeBaseIndex, c.next);
    EXPECT_EQ(view.m_StatusBar.MainTimeDiv(), CScopeStatusBar::GetStrTimeDiv(c.next));
  }
}

// A page that opens while a time/div key is held (the firmware-update page the remote
// port opens) refuses its release. The steps stood in the view's copy and the status bar
// only: the time base set before the hold stays, the status bar comes back to it, and the
// next press steps from it. Twice in a row, each from where the last press left.
TEST_F(KeysTest, ATimeDivReleaseRefusedByAPageKeepsTheTimeBaseSetBeforeTheHold) {
  const struct {
    const char* name;
    UINT key;
    bool running;
    int next;  // the step of the next press of the same key
  } cases[] = {
      {"faster, running", 56, true, -1},
      {"slower, running", 39, true, 1},
      {"faster, stopped", 56, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    CScopeView& view = View();
    s.m_bRunning = c.running ? 1 : 0;
    s.SetAcquisitionMode(110);
    s.SetXYMode(115);
    s.m_nMenuCurrent = 0;
    s.SetTimeBaseHw(17);
    for (int walk = 0; walk < 2; ++walk) {
      SCOPED_TRACE(walk);
      const int set = s.m_nTimeBaseIndex;
      Hold(c.key, 4);
      ASSERT_NE(view.m_nKeyTimeBaseIndex, set) << "the hold stepped no time base";
      s.m_nMenuCurrent = 45;  // the firmware-update page: refuses the key
      Up(c.key);
      s.m_nMenuCurrent = 0;
      EXPECT_EQ(GetHardware().m_bKeyAdjusting, 0);
      EXPECT_EQ(s.m_nTimeBaseIndex, set);
      EXPECT_EQ(view.m_nKeyTimeBaseIndex, set);
      EXPECT_EQ(view.m_StatusBar.MainTimeDiv(), CScopeStatusBar::GetStrTimeDiv(set));
      Press(c.key);
      EXPECT_EQ(s.m_nTimeBaseIndex, set + c.next);
      EXPECT_EQ(view.m_StatusBar.MainTimeDiv(), CScopeStatusBar::GetStrTimeDiv(set + c.next));
    }
  }
}

// A held position key stops at zero (a channel's position) or at the time reference (the
// delay) until its release. A page that opens during the hold refuses the release: the
// value stays where the hold stopped it, and the next press moves it on. Twice in a row.
TEST_F(KeysTest, APositionStoppedByAHoldWhoseReleaseAPageRefusedMovesOnAtTheNextPress) {
  const struct {
    const char* name;
    UINT key;
    std::function<void()> setup;
    std::function<int()> value;
  } cases[] = {
      {"channel 1 position from 5 down", 81, [] { Settings().SetChannelPosition(0, 5, 1); },
       [] { return Settings().m_Channel1.m_nPosition; }},
      {"channel 2 position from -5 up", 57, [] { Settings().SetChannelPosition(1, -5, 1); },
       [] { return -Settings().m_Channel2.m_nPosition; }},
      {"delay 3 at the centre reference", 68,
       [] {
         Settings().m_nTimeReference = 1;
         Settings().m_nTimeBaseIndex = 17;
         Settings().m_dDelay = 3.0;
       },
       [] { return static_cast<int>(Settings().m_dDelay); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    s.SetAcquisitionMode(110);
    s.SetXYMode(115);
    for (int walk = 0; walk < 2; ++walk) {
      SCOPED_TRACE(walk);
      s.m_nMenuCurrent = 0;
      c.setup();
      g_nLastKey = c.key;  // a fresh press of the same key counts 1
      Hold(c.key, 5);
      ASSERT_EQ(c.value(), 0) << "the hold did not stop at zero";
      s.m_nMenuCurrent = 45;  // the firmware-update page: refuses the key
      Up(c.key);
      s.m_nMenuCurrent = 0;
      EXPECT_EQ(c.value(), 0);
      EXPECT_EQ(GetHardware().m_bKeyAdjusting, 0);
      Press(c.key);
      EXPECT_EQ(c.value(), -1) << "the next press did not move on from the stop";
    }
  }
}

// A page that opens while a volts/div key is held refuses its release; a channel
// switched off during the hold takes a release that changes nothing else. The held key
// has set the relays and the offset of each range it stepped to; either way the front
// end is left wholly in the range the channel's settings say, as a full programming of
// it sets it.
TEST_F(KeysTest, AVoltsDivReleaseRefusedOrForAHiddenChannelLeavesTheFrontEndWhollyInTheSetRange) {
  const struct {
    const char* name;
    UINT key;
    int channel;
    DWORD gain, control, pot;  // the channel's window-B registers
    bool hide;                 // the channel is switched off during the hold, else a page refuses
  } cases[] = {
      {"channel 1 finer, refused", 87, 0, 0x10, 0x20, 0x30, false},
      {"channel 1 coarser, refused", 88, 0, 0x10, 0x20, 0x30, false},
      {"channel 2 finer, refused", 67, 1, 0x14, 0x24, 0x34, false},
      {"channel 2 coarser, refused", 52, 1, 0x14, 0x24, 0x34, false},
      {"channel 1 finer, switched off", 87, 0, 0x10, 0x20, 0x30, true},
      {"channel 1 coarser, switched off", 88, 0, 0x10, 0x20, 0x30, true},
      {"channel 2 finer, switched off", 67, 1, 0x14, 0x24, 0x34, true},
      {"channel 2 coarser, switched off", 52, 1, 0x14, 0x24, 0x34, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    s.m_bRunning = 1;
    s.SetAcquisitionMode(110);
    s.m_nMenuCurrent = 0;
    s.ChannelRecord(c.channel)->m_bShow = 1;
    s.SetVoltDivisionHw(c.channel, 6, 0);
    Hold(c.key, 3);
    const int range = s.ChannelRecord(c.channel)->m_nVoltIndex;
    ASSERT_NE(range, 6) << "the hold stepped no range";
    if (c.hide)
      s.ChannelRecord(c.channel)->m_bShow = 0;
    else
      s.m_nMenuCurrent = 51;  // probe compensation: refuses the key
    Up(c.key);
    s.m_nMenuCurrent = 0;
    const auto registers = [&] {
      const auto& fpga = m_board.GetFpga();
      return std::vector<DWORD>{fpga.Register('B', c.gain), fpga.Register('B', c.control),
                                fpga.Register('B', c.pot)};
    };
    const std::vector<DWORD> left = registers();
    EXPECT_EQ(s.ChannelRecord(c.channel)->m_nVoltIndex, range);
    if (!c.hide) {
      // The status bar says the range a repaint from the settings says, and the next
      // press steps from it.
      const auto scale = [&] { return c.channel == 0 ? View().m_StatusBar.Ch1Scale() : View().m_StatusBar.Ch2Scale(); };
      const std::string shown = scale();
      View().UpdateStatusBar();
      EXPECT_EQ(shown, scale());
      EXPECT_EQ(View().KeyVoltDivIndex(c.channel), range);
      Press(c.key);
      EXPECT_EQ(s.ChannelRecord(c.channel)->m_nVoltIndex, range + (range - 6) / 3) << "one step from " << range;
    }
    s.SetVoltDivisionHw(c.channel, range, 0);
    EXPECT_EQ(left, registers()) << "gain, control word and potentiometers of range " << range;
  }
}

TEST_F(KeysTest, TimeDivKeysStopAtTheirLimitsAndTheReleaseAppliesTheIndex) {
  CSettingArchive& s = Settings();
  CScopeView& view = View();
  // At 50 s/div the slower key only stamps the limit notice; the release still clears.
  s.m_nTimeBaseIndex = 31;
  view.m_nKeyTimeBaseIndex = 31;
  GetHardware().m_pSampleBuf[0][5] = 7;
  Press(39);
  EXPECT_EQ(view.m_nKeyTimeBaseIndex, 31);
  EXPECT_NE(s.GetHorizontalLimitNoticeTime(), 0);
  EXPECT_EQ(GetHardware().m_pSampleBuf[0][5], 0);

  // One step slower from 17: the status bar follows at once, the settings on release,
  // and the time cursors keep their time (x 0.5 from index 17 to 18).
  s.SetTimeBaseHw(17);
  view.m_nKeyTimeBaseIndex = 17;
  s.SetCursorX1(50.0);
  s.SetCursorX2(-51.0);
  Down(39);
  EXPECT_EQ(view.m_StatusBar.MainTimeDiv(), CScopeStatusBar::GetStrTimeDiv(18));
  EXPECT_EQ(s.m_nTimeBaseIndex, 17);
  Up(39);
  EXPECT_EQ(s.m_nTimeBaseIndex, 18);
  EXPECT_EQ(s.m_dCursorX1, 25.0);
  EXPECT_EQ(s.m_dCursorX2, -25.0);

  // Roll mode while running: 22 is the fastest; the zoom notice says so.
  s.SetTimeBaseHw(23);
  s.SetAcquisitionMode(112);
  view.m_nKeyTimeBaseIndex = 23;
  s.m_nZoomNoticeTime = 0;
  Hold(56, 3);
  EXPECT_EQ(view.m_nKeyTimeBaseIndex, 22);
  EXPECT_NE(s.GetZoomNoticeTime(), 0);
}

TEST_F(KeysTest, KeysThatDoNotApplyToTheDisplayStampTheirNotice) {
  struct Case {
    const char* name;
    int mode;    // horizontal mode
    int format;  // display format
    UINT key;
    int32_t (CSettingArchive::*notice)() const;
  };
  const Case cases[] = {
      {"X-Y: horizontal position", 114, 116, 69, &CSettingArchive::GetEventNoticeTime},
      {"X-Y: time/div", 114, 116, 56, &CSettingArchive::GetEventNoticeTime},
      {"roll: horizontal position", 112, 115, 68, &CSettingArchive::GetHorizontalLimitNoticeTime},
      {"roll: math key", 112, 115, 49, &CSettingArchive::GetEventNoticeTime},
      {"roll: trigger key", 112, 115, 83, &CSettingArchive::GetEventNoticeTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    s.SetTimeBaseHw(24);
    s.SetAcquisitionMode(c.mode);
    s.SetXYMode(c.format);
    s.ClearNoticeTimes();
    s.m_nEventNoticeTime = 0;
    s.m_nEventCode = 5;
    s.m_nMenuCurrent = 0;
    const double delay = s.m_dDelay;
    Press(c.key);
    EXPECT_NE((s.*c.notice)(), 0);
    EXPECT_EQ(s.m_dDelay, delay);
    EXPECT_EQ(s.m_nMenuCurrent, 0);  // no page opened
    if (c.notice == &CSettingArchive::GetEventNoticeTime) {
      EXPECT_EQ(s.m_nEventCode, 0);
    }
  }
}

// The menu keys open the root pages of their menus and leave the settings behind them
// alone: the math/FFT key shows the analyser's page, not a sub-page with math switched on.
TEST_F(KeysTest, MenuKeysOpenTheRootPagesOfTheirMenus) {
  const struct {
    UINT key;
    int16_t page;
    MenuPage shown;
  } cases[] = {
      {49, 5, MenuPage::Analyzer}, {54, 21, MenuPage::Measure}, {75, 20, MenuPage::Cursor},
      {74, 19, MenuPage::Display}, {84, 14, MenuPage::Acquire}, {80, 22, MenuPage::Horizontal},
  };
  CMenuManager& menus = GetMenuManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    CSettingArchive& s = Settings();
    s.m_nMathMode = 0;
    Press(c.key);
    EXPECT_EQ(s.m_nMenuCurrent, c.page);
    EXPECT_EQ(menus.m_pScopeButton[0], menus.GetPage(c.shown)->m_pChild[0]);
    EXPECT_EQ(s.m_nMathMode, 0);
  }
}

TEST_F(KeysTest, ScaleKeysEnableTheF2ItemOfTheirPage) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  s.SetModel(1);  // the 1 GS/s model: the fastest time base is index 1
  menus.PressButton(menus.GetPage(MenuPage::Horizontal), 0);
  s.SetTimeBaseHw(2);
  Press(56);
  EXPECT_EQ(menus.GetPage(MenuPage::Horizontal)->m_pChild[1]->m_bEnable, 0);
  Press(39);
  EXPECT_EQ(menus.GetPage(MenuPage::Horizontal)->m_pChild[1]->m_bEnable, 1);

  // Channel 1 coarser to 50 V/div: its F2 item off and the trace centred.
  menus.PressButton(menus.GetPage(MenuPage::Ch1), 0);
  ASSERT_EQ(s.m_nMenuCurrent, 1);
  s.m_Channel1.m_nVoltIndex = 1;
  View().m_nKeyCh1VoltDivIndex = 1;
  s.SetChannelPosition(0, 40, 1);
  Press(88);
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 0);
  EXPECT_EQ(s.m_Channel1.m_nPosition, 0);
  EXPECT_EQ(menus.GetPage(MenuPage::Ch1)->m_pChild[1]->m_bEnable, 0);
}

TEST_F(KeysTest, TheMeasureKeyTakesTheMarkersFromTheHighestReadout) {
  struct Case {
    int slot3Index;
    int format;
    int measureOn;
  };
  const Case cases[] = {{26, 115, 0}, {25, 115, 0}, {5, 115, 1}, {26, 116, 7}};
  CMeasureReadout low, high;
  low.m_nResultIndex = 5;
  View().m_pReadout[1] = &low;
  View().m_pReadout[3] = &high;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot3Index);
    CSettingArchive& s = Settings();
    high.m_nResultIndex = c.slot3Index;
    s.SetAcquisitionMode(c.format == 116 ? 114 : 110);
    s.SetXYMode(c.format);
    s.m_bMeasureOn = 7;
    Press(54);
    EXPECT_EQ(s.m_bMeasureOn, c.measureOn);
    EXPECT_EQ(s.m_nMenuCurrent, 21);
  }
  View().m_pReadout[1] = View().m_pReadout[3] = nullptr;
}

// ===== RUN/STOP

TEST_F(KeysTest, RunStopPressesAgainstTheSamplingSteps) {
  struct Case {
    const char* name;
    int sweep;
    int running;
    int downs;                       // 10 and more: a long press
    std::function<int(uint64_t)> steps;
    int runningAfter;
    int singleArm;
    const char* line;
  };
  const auto between = [](uint64_t ms) { return ms < 5 ? 18 : ms < 9 ? 3 : 10; };
  const Case cases[] = {
      {"Single, stopped: armed at an early step", 1155, 0, 1, between, 1, 1, "> dAcquisitionStep2:10"},
      {"Single, stopped: the loop is past its arming", 1155, 0, 1, [](uint64_t) { return 22; }, 1, 0,
       "> dAcquisitionStep3:22"},
      {"Single, running: stops", 1155, 1, 1, [](uint64_t) { return 10; }, 0, 0, ">>>>RUN/STOP Short key : 1155"},
      {"Auto, running: stops after the read-out", 1156, 1, 1, [](uint64_t ms) { return ms < 30 ? 19 : 12; }, 0, 0,
       ">>>>RUN/STOP 05"},
      {"Auto, stopped: runs with cleared traces", 1156, 0, 1, [](uint64_t) { return 0; }, 1, 0, "Clear Data"},
      {"Normal, stopped: runs and skips one acquisition", 1157, 0, 1, [](uint64_t) { return 0; }, 1, 0,
       ">>> g_nSkipCount=1"},
      {"long press in Auto: a single shot, no toggle on release", 1156, 1, 12, [](uint64_t) { return 10; }, 1, 1,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = Settings();
    CHardware& hw = GetHardware();
    s.SetTriggerMode(c.sweep);
    s.m_nSavedTriggerMode = c.sweep;
    s.SetRunStop(c.running);
    hw.m_bSingleRestart = 0;
    g_nLastKey = 0;
    g_nLongPressCount = 0;
    m_log.Clear();
    PlaySteps([&] { Hold(85, c.downs); Up(85); }, c.steps);
    EXPECT_EQ(s.m_bRunning, c.runningAfter);
    EXPECT_EQ(hw.m_bSingleRestart, c.singleArm);
    EXPECT_TRUE(m_log.Contains(c.line)) << m_log.Text();
    EXPECT_EQ(s.m_bTriggerModeChanged, 0);
    EXPECT_EQ(s.m_bHelpRunStop, 1);
    EXPECT_EQ(g_nLongPressCount, 0u);
    if (c.downs >= 10) {
      EXPECT_EQ(s.m_nTriggerMode, 1155);
      EXPECT_EQ(s.m_nSavedTriggerMode, 1155);
      EXPECT_EQ(View().m_nLastTimerId, static_cast<int>(TIMER_RUNSTOP_SINGLE));
    }
  }
}

// A Single re-arm whose sampling loop never moves ends after the bounded waits and takes
// the re-programming branch instead of waiting for ever.
TEST_F(KeysTest, ASingleRearmWithAStalledSamplingLoopEndsInBoundedTime) {
  CSettingArchive& s = Settings();
  s.SetTriggerMode(1155);
  s.m_nSavedTriggerMode = 1155;
  s.SetRunStop(0);
  s.m_bSettingChanged = 0;
  const uint64_t took = PlaySteps([] { Press(85); }, [](uint64_t) { return 0; });
  EXPECT_GE(took, CScopeView::kRunStopWaitMs);
  EXPECT_LE(took, 3 * CScopeView::kRunStopWaitMs + 1000);
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(GetHardware().m_bSingleRestart, 0);
  EXPECT_EQ(s.m_bSettingChanged, 1);
  EXPECT_TRUE(m_log.Contains("> dAcquisitionStep3:0"));
}

// The Auto stop waits for the sampling loop to pass its read-out: it goes on at the first
// step past it, however briefly the loop shows it, and after 2 s stops anyway.
TEST_F(KeysTest, TheAutoStopWaitsForTheLoopToPassItsReadOut) {
  struct Case {
    const char* name;
    std::function<int(uint64_t)> steps;  // the loop's step at each ms
    uint64_t least, most;                // ms the stop takes (the loop's clock runs on meanwhile)
    const char* line;
  } cases[] = {
      {"one millisecond past the read-out", [](uint64_t ms) { return ms == 35 ? 12 : ms < 35 ? 8 : 0; }, 30, 500,
       ">>>>RUN/STOP 01A:12"},
      {"a loop waiting for data ready", [](uint64_t) { return 19; }, CScopeView::kRunStopWaitMs,
       CScopeView::kRunStopWaitMs + 500, ">>>>RUN/STOP 01A:19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().SetTriggerMode(1156);
    Settings().m_nSavedTriggerMode = 1156;
    Settings().SetRunStop(1);
    m_log.Clear();
    const uint64_t took = PlaySteps([] { Press(85); }, c.steps);
    EXPECT_GE(took, c.least);
    EXPECT_LE(took, c.most);
    EXPECT_TRUE(m_log.Contains(c.line)) << m_log.Text();
    EXPECT_EQ(Settings().m_bRunning, 0);
  }
}

TEST_F(KeysTest, RunStopHeldInRollModeOnlyMarksItsHelp) {
  CSettingArchive& s = Settings();
  s.SetTimeBaseHw(24);
  s.SetAcquisitionMode(112);
  s.SetTriggerMode(1156);
  s.m_nSavedTriggerMode = 1156;
  Hold(85, 12);
  EXPECT_EQ(s.m_nTriggerMode, 1156);
  EXPECT_EQ(GetHardware().m_bSingleRestart, 0);
  EXPECT_EQ(s.m_bHelpRunStop, 1);
}

// ===== The dispatcher's filters and threads

TEST_F(KeysTest, ConfirmationPagesLetOnlyTheirAnswerKeysThrough) {
  struct Case {
    int state;
    int selfCalRunning;
    UINT key;
    bool passes;
    int releaseMessage;  // second box of the release; 0: none
  };
  const Case cases[] = {
      {54, 0, 40, true, 0},     {54, 0, 79, true, 0},     {54, 0, 78, false, 1555}, {58, 0, 71, true, 0},
      {58, 0, 85, false, 1560}, {55, 0, 66, false, 1540}, {48, 0, 71, false, 4896}, {48, 0, 50, true, 0},
      {35, 0, 77, true, 0},     {35, 1, 77, false, 3035}, {35, 0, 80, false, 3034}, {45, 0, 70, true, 0},
      {45, 0, 78, false, 3106}, {51, 0, 85, true, 0},     {51, 0, 78, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " key " << c.key);
    CSettingArchive& s = Settings();
    s.m_bSelfCalRunning = c.selfCalRunning;
    s.m_bSelfCalRequested = 0;
    g_nLastKey = 0;
    View().m_nLastMessage2Text = 0;
    s.m_nMenuCurrent = static_cast<int16_t>(c.state);
    Down(c.key);
    EXPECT_EQ(g_nLastKey, c.passes ? static_cast<int>(c.key) : 0);
    s.m_nMenuCurrent = static_cast<int16_t>(c.state);
    Up(c.key);
    EXPECT_EQ(View().m_nLastMessage2Text, c.releaseMessage);
  }
}

TEST_F(KeysTest, ARunningSelfCalibrationAsksOnceWhetherToCancel) {
  CSettingArchive& s = Settings();
  s.m_nMenuCurrent = 35;
  s.m_bSelfCalRunning = 1;
  const int shown = View().m_nMessage2Shown;
  Press(78);
  Press(74);
  EXPECT_EQ(View().m_nMessage2Shown, shown + 1);
  EXPECT_EQ(s.m_bSelfCalRequested, 1);
}

TEST_F(KeysTest, BusyWordsHoldKeysBackBeforeTheSoftKeySeesThem) {
  RecordingKey key;
  g_pActiveButton = &key;
  View().m_bSaveBusy = 1;
  Press(71);  // F5 while a screen save is pending: nothing at all
  Press(40);
  View().m_bSaveBusy = 0;
  View().m_bRawTransferBusy = 1;
  Press(65);  // during a raw-data transfer only the release is handled
  EXPECT_EQ(key.m_downs, (std::vector<int>{40}));
  EXPECT_EQ(key.m_ups, (std::vector<int>{40, 65}));
}

// A key from another thread (the remote server) runs on the GUI thread.
TEST_F(KeysTest, AKeyFromAnotherThreadIsHandledOnTheGuiThread) {
  platform::WindowSystem::Reset();
  platform::WindowSystem::BindGuiThread();
  RecordingKey key;
  g_pActiveButton = &key;
  std::atomic<bool> done{false};
  std::thread remote([&] {
    Down(78);
    done = true;
  });
  while (!done) platform::WindowSystem::PumpPending();
  remote.join();
  platform::WindowSystem::Reset();
  EXPECT_EQ(key.m_downs, (std::vector<int>{78}));
  EXPECT_EQ(key.m_thread, std::this_thread::get_id());
  EXPECT_EQ(g_nLastKey, 78);
}

// ===== File-name entry, help and hardcopy

TEST_F(KeysTest, NameCharactersStepByTheRepeatCountAndStopAtTheEnds) {
  struct Case {
    int start;
    UINT key;
    std::vector<int> held;  // after each key-down of one hold
    int freshPress;         // after a new press following the release
  };
  const Case cases[] = {
      {10, 40, {11, 14, 18, 22}, 23},  // steps 1, 3, 4, 4
      {60, 40, {61, 64, 65, 65}, 0},   // held at ')', a fresh press wraps
      {5, 65, {4, 1, 0, 0}, 65},       // held at ' ', a fresh press wraps
  };
  CScopeView& view = View();
  view.m_bNameEntry = 1;
  view.m_nNameCursor = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    view.m_nNameChar[2] = static_cast<uint8_t>(c.start);
    g_nLastKey = 0;
    std::vector<int> seen;
    for (size_t i = 0; i < c.held.size(); ++i) {
      Down(c.key);
      seen.push_back(view.m_nNameChar[2]);
    }
    EXPECT_EQ(seen, c.held);
    Up(c.key);
    Press(c.key);
    EXPECT_EQ(view.m_nNameChar[2], c.freshPress);
  }
  // The cursor keys move within 1..12.
  view.m_nNameCursor = 12;
  Press(38);
  EXPECT_EQ(view.m_nNameCursor, 12);
  view.m_nNameCursor = 1;
  Press(79);
  EXPECT_EQ(view.m_nNameCursor, 1);
  Press(38);
  EXPECT_EQ(view.m_nNameCursor, 2);
}

TEST_F(KeysTest, HelpKeyOpensThePageOrKeyHelpAndPagesTwoPerPress) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  CPopupManager& popups = GetPopupManager();
  menus.PressButton(menus.GetPage(MenuPage::Display), 0);
  g_pActiveButton = menus.m_pScopeButton[2];
  Press(70);
  EXPECT_EQ(s.m_bHelpMode, 1);
  EXPECT_EQ(s.m_nHelpKey, 3);
  EXPECT_EQ(popups.m_nCurrentId, 206u);
  g_pActiveButton = nullptr;
  Press(65);  // forward on key-down and again on release
  EXPECT_EQ(s.m_nHelpPage, 2);
  Press(40);
  Press(40);
  Press(40);
  EXPECT_EQ(s.m_nHelpPage, 0);
  Press(70);  // a short press closes it again
  EXPECT_EQ(s.m_bHelpMode, 0);

  // Right after the cursor key the help describes the page: key 0.
  Press(75);
  Press(70);
  EXPECT_EQ(s.m_nHelpKey, 0);
  Press(70);

  // A long press opens the general help, and its release leaves it open.
  Hold(70, 10);
  EXPECT_EQ(s.m_bHelpMode, 1);
  Up(70);
  EXPECT_EQ(s.m_bHelpMode, 1);
  EXPECT_EQ(g_nLongPressCount, 0u);
}

// A soft key's help is asked for with the key in use and then HELP; a soft key pressed
// while the help is shown ends the help and does its own work (here: opens the channel 1
// page), and only the paging keys and HELP keep the help.
TEST_F(KeysTest, SoftKeyInHelpModeEndsTheHelpAndActs) {
  CSettingArchive& s = Settings();
  CMenuManager& menus = GetMenuManager();
  CPopupManager& popups = GetPopupManager();
  menus.PressButton(menus.GetPage(MenuPage::Channel), 0);
  Press(70);
  ASSERT_EQ(s.m_bHelpMode, 1);
  ASSERT_NE(popups.m_pCurrent, nullptr);
  Press(65);
  EXPECT_EQ(s.m_bHelpMode, 1);
  EXPECT_EQ(popups.m_nCurrentId, 206u);
  Press(77);
  EXPECT_EQ(s.m_bHelpMode, 0);
  EXPECT_EQ(popups.m_pCurrent, nullptr);
  EXPECT_EQ(s.m_nMenuCurrent, 1);

  // The offset key of that page in use, HELP shows its own picture: key 2.
  Press(53);
  ASSERT_EQ(g_pActiveButton, menus.m_pScopeButton[1]);
  Press(70);
  EXPECT_EQ(s.m_nHelpKey, 2);
  EXPECT_EQ(platform::Utf16ToUtf8(popups.m_pHelp->m_szHelpPath),
            "\\NAND Flash\\Help\\English\\Scope\\Scope_Ch1\\Softkey\\F2.png");
  Press(70);
}

TEST_F(KeysTest, HardcopyLongPressByDestination) {
  struct Case {
    int destination;
    int usbMode;
    int storage;  // forced USB storage state; -1 none
    int message;
    bool quickSave;
    bool print;
  };
  const Case cases[] = {
      {1520, 1218, kUsbStorageNone, 3085, false, false},
      {1520, 1218, kUsbNotHost, 3086, false, false},
      {1520, 1218, kUsbStorageFull, 1394, false, false},
      {1520, 1218, kUsbStorageMounted, 0, true, false},
      {1539, 1217, -1, 0, true, false},
      {2201, 1217, -1, 3086, false, false},
      {2201, 1218, -1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " " << c.storage);
    CSettingArchive& s = Settings();
    CScopeView& view = View();
    s.m_nQuickPrint = c.destination;
    s.m_nUsbMode = c.usbMode;
    if (c.storage >= 0) SetUsbStorageStateForTest(c.storage);
    view.m_nLastMessageId = 0;
    view.m_bQuickCaptureRequest = view.m_bSaveBusy = view.m_bPrintRequest = 0;
    g_nLastKey = 0;
    Hold(72, 10);
    EXPECT_EQ(s.m_nMenuCurrent, 17);  // the print page
    EXPECT_EQ(view.m_nLastMessageId, c.message);
    EXPECT_EQ(view.m_bQuickCaptureRequest, c.quickSave ? 1 : 0);
    EXPECT_EQ(view.m_bSaveBusy, c.quickSave ? 1 : 0);
    EXPECT_EQ(view.m_bPrintRequest, c.print ? 1 : 0);
    view.m_bSaveBusy = 0;
    Up(72);  // after a long press the save/recall page stays shut
    EXPECT_EQ(s.m_nMenuCurrent, 17);
  }
  SetUsbStorageStateForTest(kUsbStorageNone);
  Press(72);
  EXPECT_EQ(Settings().m_nMenuCurrent, 15);
}

}  // namespace
}  // namespace shelltest
