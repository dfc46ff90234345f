// The Horizontal, Acquire and Autoscale page keys.
#include <gtest/gtest.h>

#include <string>

#include "menu/tests/KeyFixture.h"

using namespace menu_test;

namespace {

constexpr int kMain = 110, kZoom = 111, kRoll = 112, kXY = 114;

// The keys are members, so a test can go from one to another as a user would. Only the mode and
// time reference keys get options here; the others act without any.
class HorizontalKeyTest : public KeyTest {
 protected:
  HorizontalKeyTest() {
    // The model flag decides at which time base zoom is refused, so it is fixed here and varied in
    // the zoom test.
    Settings().m_nModelFlag = 1;
    mode->AddOption(1167, "YT");
    mode->AddOption(1168, "XY");
    timeref->AddOption(1163, "Mitte");
    timeref->AddOption(1164, "Links");
    timeref->AddOption(1165, "Rechts");
  }
  // The getter gives the stored mode because KeyTest marks the boot as complete.
  int Mode() { return Settings().GetAcquisitionMode(); }

  std::unique_ptr<CMainDelayMain> main = Make<CMainDelayMain>();
  std::unique_ptr<CMainDelayZoom> zoom = Make<CMainDelayZoom>();
  std::unique_ptr<CMainDelayRoll> roll = Make<CMainDelayRoll>();
  std::unique_ptr<CMainDelayTimeref> timeref = Make<CMainDelayTimeref>();
  std::unique_ptr<CMainDelayMode> mode = Make<CMainDelayMode>();
};

// Roll keeps what it takes away (sweep, time base, delay, math) and Main gives it back.
TEST_F(HorizontalKeyTest, RollThenMainRestoresTheMainSettings) {
  CSettingArchive& s = Settings();
  s.SetTimeBaseHw(17);
  // Index 17 is too fast for roll, so the key must raise it to 22. A slower stored index is taken
  // as it is, as the 23 in ModusFromRollGoesToXYWithTheMainTimeBase shows.
  s.m_nRollModeTimeBaseIndex = 17;
  s.SetTriggerMode(1157);
  s.SetDelay(100.0);
  // The delay is read back after setting, so the later comparison is with what the record held and
  // not with the number passed in.
  const double delay = s.GetDelay();
  s.SetMathMode(1);
  s.m_nAcquireType = 3;
  // The long record belongs to acquire type 3. Roll drops back to type 0, and the length has to
  // follow to 1200.
  s.m_nRecordLength = 12000;
  roll->Action();
  EXPECT_EQ(Mode(), kRoll);
  EXPECT_EQ(s.m_nTimeBaseIndex, 22);
  EXPECT_EQ(s.m_nTriggerMode, 1156);
  EXPECT_EQ(s.m_nMathMode, 0);
  EXPECT_EQ(s.m_nAcquireType, 0);
  EXPECT_EQ(s.m_nRecordLength, 1200);
  EXPECT_EQ(s.m_bClearRequest, 1);
  EXPECT_EQ(GetHardware().m_bRollKeyApply, 1);
  EXPECT_TRUE(Woken());
  roll->Update();
  EXPECT_EQ(g_pActiveButton, roll.get());

  main->Action();
  EXPECT_EQ(Mode(), kMain);
  EXPECT_EQ(s.m_nTimeBaseIndex, 17);
  EXPECT_EQ(s.m_nTriggerMode, 1157);
  EXPECT_DOUBLE_EQ(s.GetDelay(), delay);
  EXPECT_EQ(s.m_nMathMode, 1);
  // Main does not only restore its own time base: it also stores the one roll was using, so the
  // next roll starts from 22.
  EXPECT_EQ(s.m_nRollModeTimeBaseIndex, 22);
  EXPECT_EQ(s.m_bAcquireRestart, 1);
  main->Update();
  EXPECT_EQ(g_pActiveButton, main.get());
}

TEST_F(HorizontalKeyTest, RollPressedTwiceSavesTheAutoSweep) {
  Settings().SetTriggerMode(1157);
  roll->Action();
  // The second press happens with roll's own sweep 1156 already in force and saves that over the
  // 1157 saved by the first press. Main then restores 1156.
  roll->Action();
  main->Action();
  EXPECT_EQ(Settings().m_nTriggerMode, 1156);
}

TEST_F(HorizontalKeyTest, ZoomIsRefusedAtTheFastestTimeBaseOfTheModel) {
  struct Case {
    uint16_t model;
    int timeBase;
    // The limit depends on the model: flag 1 refuses index 0 and allows 1, flag 0 refuses index 1
    // and allows 2.
    bool refused;
  } cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, false}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << " " << c.timeBase);
    // An accepted zoom changes the mode, so each case needs a new record to start in the main
    // mode.
    ResetRecord();
    Settings().m_nModelFlag = c.model;
    Settings().m_nTimeBaseIndex = c.timeBase;
    const int messages = GetScopeView().m_nMessagesShown;
    zoom->Action();
    EXPECT_EQ(Mode(), c.refused ? kMain : kZoom);
    EXPECT_EQ(GetScopeView().m_nMessagesShown, messages + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(GetScopeView().LastMessage(), Message(3120, 3211));
    }
  }
}

TEST_F(HorizontalKeyTest, TimeReferenceKeepsTheTriggerPointOverACycle) {
  CSettingArchive& s = Settings();
  s.SetTimeBaseHw(17);
  s.m_nTimeReference = 1;
  const double start = s.GetDelay();
  const struct {
    int reference;
    double step;
  } steps[] = {{0, -250.0}, {2, 500.0}, {1, -250.0}};
  // The three steps add up to zero (-250 + 500 - 250), so a full cycle must end on the delay it
  // started with.
  double expected = start;
  for (const auto& step : steps) {
    Press(*timeref);
    expected += step.step;
    EXPECT_EQ(s.m_nTimeReference, step.reference);
    EXPECT_DOUBLE_EQ(s.GetDelay(), expected);
    EXPECT_EQ(s.m_bTimeRefKey, 1);
    // Index 2 is wrong for two of the three references. Update has to derive the shown option from
    // the setting: reference 1 is option 1163, 0 is 1164 and 2 is 1165.
    timeref->m_nIndex = 2;
    timeref->Update();
    EXPECT_EQ(Shown(*timeref), step.reference == 1 ? 1163u : step.reference == 0 ? 1164u : 1165u);
  }
  EXPECT_DOUBLE_EQ(s.GetDelay(), start);
  // In roll only the help marker moves.
  s.m_nAcquisitionMode = kRoll;
  s.m_bTimeRefKey = 0;
  Press(*timeref);
  EXPECT_EQ(s.m_nTimeReference, 1);
  EXPECT_EQ(s.m_bTimeRefKey, 1);
}

// XY needs both channels and plain acquisition; YT gives the channels back.
TEST_F(HorizontalKeyTest, XYSwitchesTheOffChannelOnAndPullsTheXCursors) {
  CSettingArchive& s = Settings();
  s.SetChannelShow(1, 0);
  // This word remembers that channel 2 was off. XY shows the channel but leaves the word at 0, and
  // that is how YT can hide it again.
  s.m_bCh2Enabled = 0;
  s.m_Channel1.m_nPosition = 20;
  // The cursors start at 320 and 275 with the channel at position 20. XY limits them to 255 past
  // the position, so the first is pulled to 275 and the second, exactly on the limit, stays.
  s.m_dCursorX1 = 20 + 300;
  s.m_dCursorX2 = 20 + 255;
  s.m_nAcquireType = 2;
  s.m_nMathMode = 1;
  Choose(*mode, 1168);
  EXPECT_EQ(Mode(), kXY);
  EXPECT_EQ(s.m_nXYMode, 116);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_bCh2Enabled, 0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, 275.0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 275.0);
  EXPECT_EQ(s.m_nAcquireType, 0);
  EXPECT_EQ(s.m_nMathMode, 0);
  EXPECT_EQ(s.m_nSavedMathMode, 1);
  mode->Update();
  EXPECT_EQ(g_pActiveButton, mode.get());
  EXPECT_EQ(Shown(*mode), 1168u);

  Choose(*mode, 1167);
  EXPECT_EQ(Mode(), kMain);
  EXPECT_EQ(s.m_nXYMode, 115);
  EXPECT_EQ(s.m_Channel2.m_bShow, 0);
  // The channel and the math mode come back, but the acquire type does not: it was 2 before XY and
  // stays at 0.
  EXPECT_EQ(s.m_nAcquireType, 0);
  EXPECT_EQ(s.m_nMathMode, 1);
  mode->Update();
  EXPECT_EQ(Shown(*mode), 1167u);
}

TEST_F(HorizontalKeyTest, ModusFromRollGoesToXYWithTheMainTimeBase) {
  CSettingArchive& s = Settings();
  s.SetTimeBaseHw(12);
  s.SetChannelShow(0, 0);
  s.m_nRollModeTimeBaseIndex = 23;
  roll->Action();
  EXPECT_EQ(s.m_nTimeBaseIndex, 23);
  Press(*mode);  // the option is not consulted in roll
  EXPECT_EQ(Mode(), kXY);
  EXPECT_EQ(s.m_nXYMode, 116);
  // XY takes the main time base 12 that roll had put aside, while roll's own index stays 23 for
  // its next use.
  EXPECT_EQ(s.m_nTimeBaseIndex, 12);
  EXPECT_EQ(s.m_nRollModeTimeBaseIndex, 23);
  EXPECT_EQ(s.m_Channel1.m_bShow, 1);
  EXPECT_EQ(s.m_bCh1Enabled, 0);
  // Main from XY: the channel goes off again, and the cursor the main mode kept on it
  // goes to the channel shown.
  main->Action();
  EXPECT_EQ(Mode(), kMain);
  EXPECT_EQ(s.m_Channel1.m_bShow, 0);
  // The main mode's stored cursor source stays at channel 1; the source in use moves to channel 2,
  // because channel 1 has just been hidden.
  EXPECT_EQ(s.m_nCursorSourceMain, 1);
  EXPECT_EQ(s.m_nCursorSource, 2);
  EXPECT_EQ(s.m_nXYMode, 115);
}

// ----- Acquire page

TEST_F(HorizontalKeyTest, AverageCountStepsOnTheLadder) {
  auto key = Make<CAcquireAVG>();
  // Option ids follow the powers of two: 1309 is 2, 1314 is 64 and 1321 is 8192.
  for (uint32_t id = 1309; id <= 1321; ++id) key->AddOption(id, std::to_string(1 << (id - 1308)));
  struct Case {
    int16_t count;
    int code;
    int16_t next;
    uint32_t shown;  // 0: logged by Update
  } cases[] = {{8192, 40, 8192, 1321}, {2, 65, 2, 1309},   {1024, 65, 512, 1317}, {4, 40, 8, 1311},
               {100, 40, 8192, 1321},  {100, 65, 2, 1309}, {100, 38, 100, 0}};
  // The ends of the ladder hold: 8192 up and 2 down stay. A count off the ladder such as 100 goes
  // straight to the end in the key's direction, 8192 or 2. Code 38 is no direction, so the count
  // stays 100 and nothing is redrawn, but the acquisition is still woken.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " " << c.code);
    Settings().m_nAverageCount = c.count;
    Settings().m_bRedrawRequest = 0;
    m_log.Clear();
    key->KeyDown(c.code);
    EXPECT_EQ(Settings().m_nAverageCount, c.next);
    EXPECT_EQ(Settings().m_bRedrawRequest, c.code == 38 ? 0 : 1);
    EXPECT_TRUE(Woken());
    // Index 3 is option 1312. When the count matches no option, Update leaves the index there,
    // which is the fallback expected below.
    key->m_nIndex = 3;
    key->Update();
    EXPECT_EQ(Settings().m_nMenuCurrent, 14);
    EXPECT_EQ(Shown(*key), c.shown ? c.shown : 1312u);
    EXPECT_EQ(ExceptionLines(), c.shown ? 0 : 2);  // KeyDown and Update
  }
  // Every press restarts the average; the option it advanced to does not count.
  Settings().m_nAverageCount = 64;
  Settings().m_bRedrawRequest = 0;
  Press(*key);
  EXPECT_EQ(Settings().m_nAcquireType, 4);
  EXPECT_EQ(Settings().m_nAverageCount, 64);
  EXPECT_EQ(Settings().m_bRedrawRequest, 1);
  key->Update();
  EXPECT_EQ(g_pActiveButton, key.get());
  EXPECT_EQ(Shown(*key), 1314u);
}

TEST_F(HorizontalKeyTest, PeakDetectClearsTheTracesOnlyInRoll) {
  auto peak = Make<CAcquirePeakDetect>();
  auto normal = Make<CAcquireNormal>();
  auto highRes = Make<CAcquireHighRes>();
  // Element 5 of channel 1's trace serves as a marker: 300 means untouched, 0 means cleared.
  uint16_t* trace = GetHardware().m_Overlay.m_pTraceCh1.get();
  struct Case {
    int mode;
    uint16_t left;
  } cases[] = {{kMain, 300}, {kRoll, 0}};
  for (const Case& c : cases) {
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    // The previous pass left type 2 behind, so the key is given a real change to make again.
    Settings().m_nAcquireType = 0;
    trace[5] = 300;
    peak->Action();
    EXPECT_EQ(Settings().m_nAcquireType, 2);
    EXPECT_EQ(trace[5], c.left);
    peak->Update();
    EXPECT_EQ(g_pActiveButton, peak.get());
  }
  highRes->Action();
  EXPECT_EQ(Settings().m_nAcquireType, 3);
  EXPECT_EQ(Settings().m_nRecordLength, 12000);
  trace[5] = 300;
  // The mode is still roll from the last case when Normal clears the trace and shortens the
  // record.
  normal->Action();
  EXPECT_EQ(Settings().m_nAcquireType, 0);
  EXPECT_EQ(Settings().m_nRecordLength, 1200);
  EXPECT_EQ(trace[5], 0);
  // Already Normal: nothing happens.
  trace[5] = 300;
  Settings().m_bClearRequest = 0;
  normal->Action();
  EXPECT_EQ(trace[5], 300);
  EXPECT_EQ(Settings().m_bClearRequest, 0);
}

// ----- Autoscale page

TEST_F(HorizontalKeyTest, AutoScaleModeChoosesTheTrackingChannel) {
  auto key = Make<CAutoScaleMode>({{1476, "Autom."}, {1477, "Manuell"}});
  CSettingArchive& s = Settings();
  struct Case {
    int ch1, ch2;
    int16_t channel;
  } cases[] = {{1, 1, 0}, {0, 1, 1}, {0, 0, 3}};
  for (const Case& c : cases) {
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    // State 3 is no channel number, so the 0 and 1 expected below must have been written by the
    // key. Channel 1 wins when both are shown; with both hidden the state is 3.
    s.m_nAutoScaleState = 3;
    Choose(*key, 1476);
    EXPECT_EQ(s.m_nAutoScaleMode, 1476);
    EXPECT_EQ(s.m_bAutoScaleTracking, 1);
    EXPECT_EQ(s.m_nAutoScaleState, c.channel);
  }
  Choose(*key, 1477);
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_bAutoScaleBusy, 0);
  key->m_nIndex = 0;
  key->Update();
  EXPECT_EQ(Shown(*key), 1477u);
}

TEST_F(HorizontalKeyTest, AutoScaleBackAndUndo) {
  CSettingArchive& s = Settings();
  auto back = Make<CAutoScaleBack>();
  s.m_nMenuPrevious = 9;
  back->Action();
  EXPECT_EQ(GetScopeView().m_nLastMenuKeyId, 9);

  auto undo = Make<CAutoScaleUndo>();
  s.StorePrevSetting();
  // The single fields are changed after the snapshot, since StorePrevSetting would overwrite them.
  // They differ from the current settings so that the undo is visible.
  s.m_bCh1ShownBeforeAutoScale = 0;
  s.m_bCh2ShownBeforeAutoScale = 1;
  s.m_nPrevCh2VoltDivIndex = 9;
  s.m_nPrevTimeBaseIndex = 12;
  s.m_bAutoScaleTracking = 1;
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  undo->Action();
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_Channel1.m_bShow, 0);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  // The undo hides channel 1, so the cursor source has to move to the channel still shown.
  EXPECT_EQ(s.m_nCursorSource, 2);
  // The view keeps its own copies of the range and time base for the keys, and these must follow
  // the undo too.
  EXPECT_EQ(GetScopeView().KeyVoltDivIndex(1), 9);
  EXPECT_EQ(GetScopeView().m_nKeyTimeBaseIndex, 12);
  EXPECT_GT(GetMenuManager().m_nSoftKeyRedraws, redraws);
}

}  // namespace
