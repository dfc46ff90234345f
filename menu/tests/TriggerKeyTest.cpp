// The trigger root page, the trigger-type key, the edge page and the level keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "menu/tests/KeyFixture.h"
#include "platform/Text.h"

using namespace menu_test;
using settings_test::RegA;

namespace {

// KeyDown takes these two codes as directions. Up does not mean a larger number everywhere: on an
// inverted channel and on the external level, kUp lowers the stored value.
constexpr int kUp = 40, kDown = 65;

class TriggerKeyTest : public KeyTest {
 protected:
  // Matches a whole trace line, address and value together. The trace is taken once into a local
  // so that both iterators belong to the same sequence.
  bool Saw(const std::string& line) {
    const auto trace = Trace();
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  }
  // Matches a write to one register whatever the value. The trace gives byte addresses in hex, so
  // word 44 becomes 176 and the prefix "A B0 ". The trailing space keeps a short address from
  // matching the start of a longer one.
  bool SawRegister(int word) {
    const std::string prefix = platform::Format("A %X ", word * 4);
    const auto trace = Trace();
    return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Counts occurrences of the fragment in the whole log, not log lines. The search resumes one
  // character after each hit, so overlapping hits count too.
  int Lines(const std::string& fragment) {
    const std::string text = m_log.Text();
    int n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
    return n;
  }
};

// ----- Level keys: the accelerated stepping with its stop at the ground level

TEST_F(TriggerKeyTest, LevelHoldStopsOnceAtTheGroundLevel) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CScopeButton>()> make;
    std::function<void(CSettingArchive&)> setup;
    int code;
    std::function<int(const CSettingArchive&)> level;
    // The step grows by one with each event of a hold: -60 goes to -59, -57, -54, -50. The fifth
    // step would reach -45 and pass the ground level at -48, so the level stops there and further
    // events of the same hold leave it alone. For channel 1 the ground level is the negated
    // position, or the position itself when the channel is inverted.
    std::vector<int> levels;  // after each event of one hold
    // A new hold starts again with a step of one and may leave the ground level, as in -48 to -47.
    // The glitch row stays at 288 because that is the end of the range, not a stop at ground.
    int afterRelease;         // after the first event of the next hold
  } cases[] = {
      {"edge ch1", [] { return Make<CEdgeTriggerLevel>(); },
       [](CSettingArchive& s) {
         s.m_Channel1.m_nPosition = 48;
         s.m_Channel1.m_nTriggerLevel = -60;
       },
       kUp, [](const CSettingArchive& s) { return s.m_Channel1.m_nTriggerLevel; }, {-59, -57, -54, -50, -48, -48, -48}, -47},
      {"edge ch1 inverted", [] { return Make<CEdgeTriggerLevel>(); },
       [](CSettingArchive& s) {
         s.m_Channel1.m_bInvert = 1;
         s.m_Channel1.m_nPosition = 48;
         s.m_Channel1.m_nTriggerLevel = 60;
       },
       kUp, [](const CSettingArchive& s) { return s.m_Channel1.m_nTriggerLevel; }, {59, 57, 54, 50, 48, 48}, 47},
      {"edge external", [] { return Make<CEdgeTriggerLevel>(); },
       [](CSettingArchive& s) {
         // Source 2 is the external input, whose level is kept outside the channels. From 3 the
         // steps 1 and 2 give 2 and 0, and the third event is held at 0.
         s.m_nEdgeTriggerSource = 2;
         s.m_nTriggerLevelPosition = 3;
       },
       kUp, [](const CSettingArchive& s) { return s.m_nTriggerLevelPosition; }, {2, 0, 0}, -1},
      {"LIN on channel 2", [] { return Make<CLINTriggerLevel>(); },
       [](CSettingArchive& s) {
         // Stored source 0 means channel 2. From 5 the steps give 4 and 2; the third would give
         // -1, so it stops at 0, the ground level of a channel at position 0.
         s.m_nLINTriggerSource = 0;
         s.m_Channel2.m_nTriggerLevel = 5;
       },
       kDown, [](const CSettingArchive& s) { return s.m_Channel2.m_nTriggerLevel; }, {4, 2, 0, 0}, -1},
      {"glitch at the clamp", [] { return Make<CGlitchTriggerLevel>(); },
       [](CSettingArchive& s) { s.m_Channel1.m_nTriggerLevel = 286; },
       kUp, [](const CSettingArchive& s) { return s.m_Channel1.m_nTriggerLevel; }, {287, 288, 288}, 288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows set different sources, positions and inversion, so without a fresh record one row's
    // values would shift the next row's ground level.
    ResetRecord();
    c.setup(Settings());
    auto key = c.make();
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // Zeroed before the event, so a value other than 0 afterwards can only come from this
      // key-down.
      Settings().m_nTriggerLevelNoticeTime = 0;
      key->KeyDown(c.code);
      EXPECT_EQ(c.level(Settings()), c.levels[i]) << "event " << i + 1;
      // Every event stamps the level notice, also one that moves nothing.
      EXPECT_NE(Settings().m_nTriggerLevelNoticeTime, 0) << "event " << i + 1;
    }
    // The release ends the hold. Without it the next key-down would still count as part of the
    // hold that stopped at ground.
    key->KeyUp(c.code);
    key->KeyDown(c.code);
    EXPECT_EQ(c.level(Settings()), c.afterRelease);
  }
}

TEST_F(TriggerKeyTest, LevelKeyLogsAnUnknownSourceAndWritesTheLevelText) {
  auto key = Make<CNthEdgeTriggerLevel>();
  // 7 stands for no source. KeyDown and Update each log it under their own name, and the level of
  // channel 1 stays at 0.
  Settings().m_nNthEdgeTriggerSource = 7;
  key->KeyDown(kUp);
  EXPECT_TRUE(m_log.Contains(") / CNthEdgeTriggerLevel::KeyDown\r\n"));
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 0);
  key->Update();
  EXPECT_TRUE(m_log.Contains(") / CNthEdgeTriggerLevel::Update\r\n"));
  // Stored sources are 1 for channel 1, 0 for channel 2 and 2 for external, while the text
  // function takes index 1 for channel 2. The two numberings must not be mixed up.
  Settings().m_nNthEdgeTriggerSource = 0;
  Settings().m_Channel2.m_nTriggerLevel = 12;
  key->Update();
  EXPECT_EQ(key->m_strValue, Settings().GetChannelTriggerLevelString(1));
  Settings().m_nNthEdgeTriggerSource = 2;
  key->Update();
  std::string external;
  EXPECT_EQ(key->m_strValue, Settings().GetTriggerLevelString(external));
}

// ----- Holdoff

TEST_F(TriggerKeyTest, HoldoffStepsByTheTimeBaseStepWithinItsLimits) {
  struct Case {
    int timeBase, start, code;
    // The time base gives the unit and the event count multiplies it. Time base 17 has a unit of
    // 2000, so 100000 grows by 2000, 4000 and 6000 to 112000. Time base 31 has a unit of
    // 100000000; its fourth step would give 1000000006 and is cut to 1000000000. Downwards, 10
    // goes to 9 and 7, and the next step, to 4, is raised to the floor of 6.
    std::vector<int32_t> values;
  } cases[] = {
      {17, 100000, kUp, {102000, 106000, 112000}},
      {17, 999999000, kUp, {1000000000, 1000000000}},
      {0, 10, kDown, {9, 7, 6, 6}},
      {31, 6, kUp, {100000006, 300000006, 600000006, 1000000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.timeBase << " " << c.start);
    Settings().m_nTimeBaseIndex = c.timeBase;
    Settings().m_nHoldoff = c.start;
    // No KeyUp is sent in this test, so a new key for each row is what starts the step count from
    // the beginning.
    auto key = Make<CTriggerHoldoff>();
    for (int32_t v : c.values) {
      // Cleared before each event because the flag must be raised again even when the holdoff
      // already stands at its limit, as in the second event of the 999999000 row.
      Settings().m_bSettingChanged = 0;
      key->KeyDown(c.code);
      EXPECT_EQ(Settings().m_nHoldoff, v);
      EXPECT_EQ(Settings().m_bSettingChanged, 1);
    }
    // The sampling thread takes the holdoff at its next pass: no wake-up.
    EXPECT_FALSE(Woken());
    key->Update();
    EXPECT_EQ(key->m_strValue, Settings().GetStringHoldoff());
  }
}

// ----- Trigger type

TEST_F(TriggerKeyTest, TypeKeyCyclesTheSixPagesAndReappliesTheirSettings) {
  auto type = Make<CTriggerType>({{1103, "Flanke"}, {1104, "Störimpuls"}, {1105, "TV"}, {2002, "Nte Flanke"},
                                  {1428, "CAN"}, {1433, "LIN"}});
  CSettingArchive& s = Settings();
  // A marker value: cycling through all the types, LIN included, must leave the stored baud rate
  // as it is.
  s.m_nLINBaud = 1441;
  s.m_nEdgeTriggerSource = 0;
  s.m_Channel2.m_nTriggerLevel = 24;
  // The rows are in press order. The key starts on the edge type 1103, so the first press gives
  // 1104 and the sixth comes back to 1103 with index 0.
  struct Step {
    int type, index;
    int registerWord;  // the type's own trigger register
  } steps[] = {{1104, 1, 44}, {1105, 2, 40}, {2002, 3, 48}, {1428, 4, 56}, {1433, 5, 52}, {1103, 0, 36}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    // Without clearing, a register written for an earlier type would satisfy the check for this
    // one.
    ClearTrace();
    const int presses = GetMenuManager().m_nButtonPresses;
    Press(*type);
    EXPECT_EQ(s.m_nTriggerType, step.type);
    EXPECT_EQ(s.m_nTriggerSetting, step.index);
    EXPECT_EQ(GetMenuManager().m_nButtonPresses, presses + 1);  // its page opened
    EXPECT_TRUE(SawRegister(step.registerWord));
    // Compared as an equality so that it works both ways: word 57 must be written for the CAN type
    // and must stay untouched for the others.
    EXPECT_EQ(SawRegister(57), step.type == 1428);
    if (step.type == 1428) {
      EXPECT_TRUE(Saw(RegA(57, 0)));
    }
    type->Update();
    EXPECT_EQ(Shown(*type), static_cast<uint32_t>(step.type));
  }
  // Back on the edge page: the stored edge source and its level are programmed again.
  EXPECT_EQ(s.m_nEdgeTriggerSource, 0);
  EXPECT_EQ(s.m_nLINBaud, 1441);
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(TriggerKeyTest, SettingsKeyReappliesWithoutTheSource) {
  auto key = Make<CTriggerSetting>();
  CSettingArchive& s = Settings();
  s.m_nTriggerType = 1428;
  // 2 is the external source. The edge and LIN source keys set g_nProbeCompChannel to 0 when
  // external is chosen, so the 1 stored next would show if this action set a source as well.
  s.m_nCANTriggerSource = 2;
  g_nProbeCompChannel = 1;
  ClearTrace();
  key->Action();
  EXPECT_EQ(s.m_nTriggerSetting, 4);
  EXPECT_TRUE(Saw(RegA(57, 0)));
  // No source was set: the probe compensation stays on.
  EXPECT_EQ(g_nProbeCompChannel, 1);
  // A type without a page takes the logging path of Action.
  s.m_nTriggerType = 999;
  key->Action();
  EXPECT_TRUE(m_log.Contains(") / CTriggerSetting::Action\r\n"));
}

// ----- Sweep

TEST_F(TriggerKeyTest, SweepChoiceWaitsForRunWhileStopped) {
  auto key = Make<CTriggerMode>({{1155, "Einzeln"}, {1156, "Autom."}, {1157, "Normal"}});
  CSettingArchive& s = Settings();
  s.m_bAutoScaleActive = s.m_bAutoScaleBusy = 1;
  // While stopped, the choice goes to the saved mode and the active mode keeps its 1156. The
  // auto-scale flags set above are cleared all the same.
  s.m_bRunning = 0;
  Choose(*key, 1157);
  EXPECT_EQ(s.m_nSavedTriggerMode, 1157);
  EXPECT_EQ(s.m_nTriggerMode, 1156);
  EXPECT_EQ(s.m_bAutoScaleActive, 0);
  EXPECT_EQ(s.m_bAutoScaleBusy, 0);
  // The label is moved away first, so Update has to find it again from the record. While stopped
  // it shows the saved mode 1157, not the active 1156.
  key->m_nIndex = 0;
  key->Update();
  EXPECT_EQ(Shown(*key), 1157u);

  s.m_bRunning = 1;
  // Set beforehand to show that choosing a mode other than single withdraws a pending single
  // restart.
  GetHardware().m_bSingleRestart = 1;
  ClearTrace();
  Choose(*key, 1157);
  EXPECT_EQ(s.m_nTriggerMode, 1157);
  EXPECT_EQ(s.m_nRunTriggerMode, 1157);
  EXPECT_EQ(GetHardware().m_bSingleRestart, 0);
  EXPECT_TRUE(Saw(RegA(36, 0x10)));
  EXPECT_TRUE(Woken());
}

// A sampling loop that does not move ends every arming wait at its bound: the sequence
// returns with a line, re-arms through the wake-up and leaves the acquisition running.
TEST_F(TriggerKeyTest, SingleArmingReturnsWhenTheSamplingLoopIsStopped) {
  auto key = Make<CTriggerMode>({{1155, "Einzeln"}, {1156, "Autom."}, {1157, "Normal"}});
  // Nothing in this test moves the step, so the arming sequence can end only through its own time
  // limit.
  GetHardware().dAcquisitionStep = 0;
  const uint64_t start = Now();
  Choose(*key, 1155);
  EXPECT_LE(Now() - start, CTriggerMode::kArmingWaitMs + 500);
  EXPECT_TRUE(m_log.Contains("> Single arming: sampling loop not moving (step 0)\r\n"));
  EXPECT_EQ(Lines("> dAcquisitionStep1:"), 1);  // not once a millisecond
  EXPECT_EQ(Settings().m_nTriggerMode, 1155);
  EXPECT_EQ(Settings().m_bRunning, 1);
  EXPECT_EQ(Settings().m_bTriggerModeChanged, 0);
  EXPECT_EQ(GetHardware().m_bSingleRestart, 0);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 10);
  EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 80);
  EXPECT_TRUE(Woken());
}

// The sampling loop's steps as a function of time, driven 1 ms per arming poll: between
// passes, in its register programming (17-20), out of it, and at its arming step.
TEST_F(TriggerKeyTest, SingleArmingFollowsTheSamplingSteps) {
  struct Case {
    // decisionStep is what the loop shows from 20 ms on, and it decides the outcome together with
    // the mode and the time base. In mode 110 step 8 asks for a restart and step 23 does not; in
    // mode 111 step 8 at time base 3 does, and step 9 at time base 17 does not.
    int mode, timeBase, decisionStep;
    const char* line;
    int32_t restart;
  } cases[] = {
      {110, 17, 8, "> dAcquisitionStep2:8\r\n", 1},
      {110, 17, 23, "> dAcquisitionStep3:23\r\n", 0},
      {111, 3, 8, "> dAcquisitionStep2:8\r\n", 1},
      {111, 17, 9, "> dAcquisitionStep3:9\r\n", 0},
  };
  CHardware& hw = GetHardware();
  platform::Clock& clock = platform::Clock::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    Settings().m_nTimeBaseIndex = c.timeBase;
    // Both start values differ from one of the outcomes: a restart turns the 0 into 1 and keeps
    // the 3, while the other path leaves the 0 and clears the 3.
    hw.m_bSingleRestart = 0;
    hw.g_nForceRefresh = 3;
    // From here until the join the driver thread moves the time with Advance. The same call with
    // true after the join ends that arrangement.
    clock.UseVirtual(platform::test::VirtualClock::DefaultStart(), false);
    const uint64_t t0 = clock.NowMs();
    // The schedule counts from t0: step 0 for the first 5 ms, 18 up to 10 ms, 0 again up to 20 ms,
    // then the decision step. That makes four phases, which is where the limit of four log lines
    // comes from.
    const auto stepAt = [&](uint64_t t) {
      const uint64_t ms = t - t0;
      return ms < 5 ? 0 : ms < 10 ? 18 : ms < 20 ? 0 : c.decisionStep;
    };
    hw.dAcquisitionStep = 0;
    std::atomic<bool> done{false};
    std::thread driver([&] {
      while (!done) {
        // Time advances only while somebody waits on the clock, so none passes while the key is
        // working between two polls.
        if (clock.Waiters() > 0) {
          // The step for the next millisecond is stored before the clock moves, so a poll woken by
          // the advance already finds it. At 4 ms the driver stores 18 and then advances to 5.
          hw.dAcquisitionStep = static_cast<int16_t>(stepAt(clock.NowMs() + 1));
          clock.Advance(1);
        }
        std::this_thread::yield();
      }
    });
    auto key = Make<CTriggerMode>({{1155, "Einzeln"}, {1156, "Autom."}, {1157, "Normal"}});
    // Two rows expect the same line, so text left from the earlier row would hide a missing one.
    m_log.Clear();
    Choose(*key, 1155);
    // The driver uses done, the clock and the schedule by reference. It has to be stopped and
    // joined before they go out of scope and before the clock is switched back.
    done = true;
    driver.join();
    clock.UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
    EXPECT_TRUE(m_log.Contains(c.line));
    EXPECT_FALSE(m_log.Contains("not moving"));
    EXPECT_EQ(hw.m_bSingleRestart, c.restart);
    EXPECT_EQ(hw.g_nForceRefresh, c.restart ? 3 : 0);
    EXPECT_EQ(Settings().m_bRunning, 1);
    // One line per step the loop showed, not one per poll.
    EXPECT_LE(Lines("> dAcquisitionStep1:"), 4);
  }
}

// ----- Edge page option keys

TEST_F(TriggerKeyTest, EdgeOptionKeysStoreAndShowTheirSettings) {
  auto source = Make<CEdgeSource>({{1107, "Kanal1"}, {1108, "Kanal2"}, {1109, "Ext."}});
  auto coupling = Make<CEdgeCoupling>({{1111, "AC"}, {1112, "DC"}, {1113, "LF-Rej"}, {1114, "HF-Rej"}});
  auto noise = Make<CNoiseRejection>({{2232, "Ein"}, {2233, "Aus"}});
  CSettingArchive& s = Settings();
  g_nProbeCompChannel = 2;
  Choose(*source, 1109);
  EXPECT_EQ(s.m_nEdgeTriggerSource, 2);
  EXPECT_EQ(g_nProbeCompChannel, 0);  // the external source switches the output off
  s.m_nMenuCurrent = 0;
  // Index 0 is a wrong label for the stored source 2, so the check shows that Update reads the
  // record.
  source->m_nIndex = 0;
  source->Update();
  EXPECT_EQ(s.m_nMenuCurrent, 9);
  EXPECT_EQ(Shown(*source), 1109u);
  source->m_nIndex = 9;  // a damaged index: logged, channel 1
  source->Action();
  EXPECT_EQ(s.m_nEdgeTriggerSource, 1);
  EXPECT_TRUE(m_log.Contains(") / CEdgeSource::Action\r\n"));

  ClearTrace();
  Choose(*coupling, 1113);
  // Coupling is stored as the position in the option list, not as the id: 1113 is the third
  // option, hence 2.
  EXPECT_EQ(s.m_nEdgeCoupling, 2);
  EXPECT_FALSE(Trace().empty());  // the relay word
  // The noise-reject value set elsewhere leaves the label where it was.
  s.m_nEdgeCoupling = 4;
  coupling->Update();
  EXPECT_EQ(Shown(*coupling), 1113u);
  EXPECT_EQ(ExceptionLines(), 0);
  // 4 is accepted silently, but 5 matches neither an option nor the noise-reject value and is
  // logged.
  s.m_nEdgeCoupling = 5;
  coupling->Update();
  EXPECT_TRUE(m_log.Contains(") / CEdgeCoupling::Update\r\n"));

  Choose(*noise, 2233);
  EXPECT_EQ(s.m_bNoiseRejection, 0);
  s.m_bNoiseRejection = 1;
  noise->Update();
  EXPECT_EQ(Shown(*noise), 2232u);
}

// A slope chosen while running in Auto sweep clears the traces twice, 200 ms apart.
TEST_F(TriggerKeyTest, EdgeSlopeReprogramsBothLevelsAndClearsInAuto) {
  auto slope = Make<CEdgeSlope>({{1116, "Steigend"}, {1117, "Fallend"}, {1118, "Alternativ"}, {1119, "Beides"}});
  CSettingArchive& s = Settings();
  // 1156 is Auto and 1157 is Normal. The pause between the two clears is the only time that
  // passes, so Normal, which clears nothing, takes 0 ms.
  struct Case {
    int sweep;
    uint64_t elapsed;
  } cases[] = {{1156, 200}, {1157, 0}};
  for (const Case& c : cases) {
    s.m_nTriggerMode = c.sweep;
    // A sample other than zero makes the clearing visible: it becomes 0 in Auto and stays 300 in
    // Normal.
    GetHardware().m_Overlay.m_pTraceCh1[10] = 300;
    const uint64_t start = Now();
    Choose(*slope, 1117);
    EXPECT_EQ(Now() - start, c.elapsed);
    EXPECT_EQ(GetHardware().m_Overlay.m_pTraceCh1[10], c.sweep == 1156 ? 0 : 300);
    EXPECT_EQ(s.GetEdgeSlope(), 1117);
    slope->m_nIndex = 0;
    slope->Update();
    EXPECT_EQ(Shown(*slope), 1117u);
  }
}

}  // namespace
