// A calibration started from the hidden Debug menu of the booted program and run by the
// sampling thread on the simulated board to its message.
#include <string>

#include "hardware/SelfCalibration.h"
#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "shell/tests/ShellFixture.h"

namespace shelltest {
namespace {

// A unit with nothing on its inputs, as it stands for the factory calibration.
board::BoardConfig NoInputs() {
  board::BoardConfig config;
  config.ch1 = config.ch2 = config.ext = {};
  return config;
}

class DebugCalibrationTest : public ShellFixture {
 protected:
  DebugCalibrationTest() : ShellFixture(NoInputs()) {}
  // Presses the soft key now on F1..F5 (1..5).
  static void SoftKey(int number) {
    CMenuManager& menu = GetMenuManager();
    menu.PressButton(menu.m_pScopeButton[number - 1], 0);
  }
};

TEST_F(DebugCalibrationTest, ZeroCalibrationOfChannel1CompletesWithItsMessage) {
  StartApp();
  Boot();
  ASSERT_EQ(m_app->m_nCurrentView, VIEW_SCOPE);
  ASSERT_EQ(GetSettingArchive().m_Channel1.m_bShow, 1);
  CMenuManager& menu = GetMenuManager();
  menu.PressButton(menu.GetPage(MenuPage::FactoryCalibration), 0);  // "Debug"
  SoftKey(2);  // "Calibration"
  SoftKey(1);  // "Zero Cal"
  SoftKey(1);  // "Channel 1"
  ASSERT_EQ(menu.m_pScopeButton[0], menu.GetPage(MenuPage::ZeroCalCh1)->m_pChild[0]);
  SoftKey(1);  // "Non Interleaving\nZero Cal Ch1"
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, CAL_MODE_ZERO);

  // The sampling thread runs the calibration on the acquisitions that follow and ends it
  // with its message box, which the GUI thread shows.
  CScopeView& view = GetScopeView();
  const auto shown = [&] {
    return GetHardware().m_SelfCal[0].m_nCalMode == CAL_MODE_IDLE &&
           view.LastMessage().find("Channel1 Zero Calibration Complete") != std::string::npos &&
           GetPopupManager().m_nCurrentId == IDD_MESSAGEBOX;
  };
  ASSERT_TRUE(PassUntil(shown)) << "no calibration message: " << view.LastMessage();
  EXPECT_TRUE(view.LastMessage().ends_with(" / Calibration Message")) << view.LastMessage();
  // The stored zero word puts 0 V of channel 1's range at code 128, within half a code.
  const CChannel& ch1 = GetSettingArchive().m_Channel1;
  const board::FrontEndConfig& fe = m_board.Config().frontEnd;
  const int range = ch1.m_nVoltIndex;
  const double code =
      128.0 - (ch1.GetActiveZeroOffset(range) - board::CalibratedZeroWord(fe, 0, range, false, false)) / fe.wordsPerCode;
  EXPECT_NEAR(code, 128.0, 0.5);
}

}  // namespace
}  // namespace shelltest
