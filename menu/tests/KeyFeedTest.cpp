// A feed of presses and direction keys through the channel, trigger and horizontal pages,
// checked by what the simulated board received.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "menu/tests/KeyFixture.h"

using namespace menu_test;
using settings_test::Adc;
using settings_test::RegA;

namespace {

class KeyFeedTest : public KeyTest {
 protected:
  bool SawRelayBit(DWORD bit) {
    const auto trace = Trace();
    return std::any_of(trace.begin(), trace.end(), [bit](const std::string& l) {
      return l.rfind("spi 2 ", 0) == 0 && (std::stoul(l.substr(6), nullptr, 16) & bit) != 0;
    });
  }
  bool Saw(const std::string& line) {
    const auto trace = Trace();
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  }
};

TEST_F(KeyFeedTest, ChannelTriggerAndHorizontalKeysReachTheBoard) {
  auto coupling = Make<CCh1Coupling>({{1006, "AC"}, {1007, "DC"}});
  coupling->SelectById(1007);  // the tree's default
  auto level = Make<CEdgeTriggerLevel>();
  auto slope = Make<CEdgeSlope>({{1116, "Steigend"}, {1117, "Fallend"}, {1118, "Alternativ"}, {1119, "Beides"}});
  auto roll = Make<CMainDelayRoll>();
  const int statusBar = GetScopeView().m_nStatusBarUpdates;

  // Ch1 F3 pressed once: DC -> AC.
  ClearTrace();
  Press(*coupling);
  EXPECT_EQ(Settings().m_Channel1.m_nCoupling, 0);
  EXPECT_TRUE(SawRelayBit(settings_test::kInputAcCh1));
  EXPECT_GT(GetScopeView().m_nStatusBarUpdates, statusBar);

  // TriggerEdge F4 pressed once: rising -> falling, the comparator edge in tmsr bits 7-9.
  ClearTrace();
  Press(*slope);
  EXPECT_TRUE(Saw(RegA(36, 1u << 7)));

  // TriggerEdge F5 held for three events: the comparator DAC follows the level.
  ClearTrace();
  for (int i = 0; i < 3; ++i) level->KeyDown(40);
  level->KeyUp(40);
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 6);
  const auto trace = Trace();
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("spi 9 ", 0) == 0; }), 3);

  // Horizontal F3: roll at 50 ms/div or slower, the ADC clock registers rewritten.
  ClearTrace();
  roll->Action();
  EXPECT_TRUE(Saw(Adc(3, 0x80)));
  EXPECT_TRUE(Saw(Adc(2, 0x80)));
  EXPECT_GE(Settings().m_nTimeBaseIndex, 22);
}

}  // namespace
