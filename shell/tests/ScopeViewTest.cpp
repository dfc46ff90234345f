// The scope view's creation from stored settings, its timers on the virtual clock, the
// message boxes' key guards, the info texts and the small helpers.
#include <cwchar>

#include "hardware/SplashView.h"
#include "menu/MessageBoxDlg.h"
#include "platform/Files.h"
#include "shell/tests/ShellFixture.h"
#include "storage/FolderTreeDlg.h"

namespace shelltest {
namespace {

class ScopeCreateTest : public ShellFixture {
 protected:
  // A settings file the unit accepts, made from a fresh record that change() adjusts.
  template <typename Change>
  void WriteSettings(Change change) {
    auto record = std::make_unique<CSettingArchive>();
    record->SetModel(0);
    change(*record);
    const int32_t header[2] = {1606, record->GetModelFlag()};
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(record.get()), sizeof(CSettingArchive));
    WriteNand("QuorlinEnv.dat", bytes);
  }
};

TEST_F(ScopeCreateTest, AnInterruptedSelfCalibrationIsClearedWithItsLogLine) {
  WriteSettings([](CSettingArchive& s) {
    s.m_nDisplayMode = 1;
    s.m_bSelfCalRunning = 1;
    s.m_nMenuCurrent = 35;
    s.m_nSamplingCounter = 7;
  });
  StartApp();
  const CSettingArchive& s = GetSettingArchive();
  EXPECT_EQ(s.m_bSelfCalRunning, 0);
  EXPECT_EQ(s.m_nMenuCurrent, 0);
  EXPECT_EQ(s.m_nSamplingCounter, 100);
  EXPECT_EQ(GetScopeView().m_nSelfCalIdle[0], 100);
  EXPECT_TRUE(m_log.Contains(">>>>>> UM053 cleared \r\n"));
  EXPECT_TRUE(m_log.Contains(">>>>> End of Initial Settings\r\n"));
}

TEST_F(ScopeCreateTest, TheUpdateConfirmationComesBackAsTheChannelScreen) {
  const struct {
    int16_t menu;
    int16_t expected;
  } cases[] = {{45, 0}, {22, 22}};
  for (const auto& c : cases) {
    WriteSettings([&c](CSettingArchive& s) {
      s.m_nMenuCurrent = c.menu;
      s.m_bTdcCalDone = 1;
      s.m_bSelfCalPending = 0;
    });
    StartApp();
    EXPECT_EQ(GetSettingArchive().m_nMenuCurrent, c.expected) << c.menu;
    EXPECT_EQ(GetSettingArchive().m_bTdcCalDone, 0);
    EXPECT_EQ(GetSettingArchive().m_bSelfCalPending, 1);
    EXPECT_FALSE(m_log.Contains("UM053"));
    m_app->ExitInstance();
    m_app.reset();
  }
}

TEST_F(ScopeCreateTest, CalibrationFilesBecomeReadOnlyAndTheResultFileGoes) {
  WriteNand("CalCh1.txt", "0\n");
  WriteNand("CalCh2.txt", "0\n");
  WriteNand("SelfCalResult.txt", "Ch1 step 3\n");
  ASSERT_EQ(platform::SetFileAttributes("\\NAND Flash\\CalCh2.txt", platform::FILE_ATTRIBUTE_READONLY),
            platform::FileResult::Ok);
  StartApp();
  for (const char* path : {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt"})
    EXPECT_EQ(platform::GetFileAttributes(path), platform::FILE_ATTRIBUTE_READONLY) << path;
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\CalDual.txt"));  // a missing file stays missing
  EXPECT_FALSE(platform::FileExists("\\NAND Flash\\SelfCalResult.txt"));
}

TEST_F(ScopeCreateTest, TheTimersRunFromCreation) {
  StartApp();
  CScopeView& view = GetScopeView();
  CHardware& hw = GetHardware();
  GetSettingArchive().m_bRunning = 1;
  GetSettingArchive().SetTriggerMode(1157);
  hw.m_bTriggered = 0;
  hw.m_bTriggeredLatch = 1;
  Pass(100);  // timer 12: no trigger while running
  EXPECT_EQ(hw.m_bTriggeredLatch, 0);
  // Timer 2 blinks the run/trigger label: blank, shown, blank.
  const int first = view.m_StatusBar.m_bRunStateHidden;
  Pass(1000);
  EXPECT_NE(view.m_StatusBar.m_bRunStateHidden, first);
  Pass(1000);
  EXPECT_EQ(view.m_StatusBar.m_bRunStateHidden, first);
  // Timer 13 sends the battery queries once the boot is complete: 7 counted, then stops.
  Boot();
  view.m_nBatteryQueryCount = 1;
  view.SetTimer(TIMER_AUTOSCALE_CHECK_BATTERY, 500);
  m_log.Clear();
  m_board.PowerController().ClearWrites();
  for (int i = 0; i < 10; ++i) Pass(500);
  std::string queries;
  for (int i = 0; i < 7; ++i) queries += "\x12\x13";
  EXPECT_EQ(PowerBytes(), queries);
  EXPECT_TRUE(m_log.Contains(">>> TIMER_AUTOSCALE_CHECK_BATTERY 7\r\n"));
  EXPECT_FALSE(m_log.Contains(">>> TIMER_AUTOSCALE_CHECK_BATTERY 8\r\n"));
}

// The trigger latch (timer 12) by the time since the last acquisition.
TEST_F(ScopeCreateTest, TheTriggerLabelAllowanceGrowsWithSlowTimeBases) {
  StartApp();
  CScopeView& view = GetScopeView();
  CHardware& hw = GetHardware();
  CSettingArchive& s = GetSettingArchive();
  s.m_bRunning = 1;
  hw.m_bTriggered = 1;
  hw.m_bLongAcquisition = 0;
  const struct {
    int sweep;
    int timeBase;
    uint32_t elapsed;
    int latch;
  } cases[] = {
      {1157, 10, 249, 1},   {1157, 10, 250, 0},     {1157, 21, 250, 0},   {1155, 21, 249, 1},
      {1157, 26, 12009, 1}, {1157, 26, 12010, 0},   {1156, 26, 60000, 1}, {1156, 10, 60000, 1},
      {1157, 40, 250, 0},   {1157, -3, 249, 1},
  };
  for (const auto& c : cases) {
    s.SetTriggerMode(c.sweep);
    s.m_nTimeBaseIndex = c.timeBase;
    view.m_dwLastAcquisitionTick = platform::GetTickCount() - c.elapsed;
    view.OnTimer(TIMER_ACQ_BLINK);
    EXPECT_EQ(hw.m_bTriggeredLatch, c.latch) << c.sweep << " " << c.timeBase << " " << c.elapsed;
  }
  // Stopped: steady.
  s.m_bRunning = 0;
  hw.m_bTriggered = 0;
  view.OnTimer(TIMER_ACQ_BLINK);
  EXPECT_EQ(hw.m_bTriggeredLatch, 1);
  view.m_StatusBar.m_bRunStateHidden = 0;
  view.OnTimer(TIMER_TRIGGER_BLINK);
  EXPECT_EQ(view.m_StatusBar.m_bRunStateHidden, 0);
}

// Timer 2 hides the run-state word while the acquisition runs untriggered; a change of
// the run state shows the new word at the next paint, not only at the next tick.
TEST_F(ScopeCreateTest, ANewRunStateShowsAtOnceThroughTheBlink) {
  StartApp();
  CScopeView& view = GetScopeView();
  CSettingArchive& s = GetSettingArchive();
  s.SetTriggerMode(1156);
  GetHardware().m_bTriggered = 0;
  // The run-state field of a paint of the view.
  const auto field = [&view] {
    auto screen = std::make_shared<platform::Surface>(640, 480, platform::RGB(255, 255, 255));
    platform::CDC dc(screen, platform::CPoint(0, 0), platform::CRect(0, 0, 640, 480));
    view.OnDraw(&dc);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 25; ++y)
      for (int x = 416; x < 476; ++x) pixels.push_back(screen->GetPixel(x, y));
    return pixels;
  };
  s.SetRunStop(0);
  const auto stop = field();
  s.SetRunStop(1);
  const auto running = field();
  view.OnTimer(TIMER_TRIGGER_BLINK);
  ASSERT_EQ(view.m_StatusBar.m_bRunStateHidden, 1);
  const auto hidden = field();
  ASSERT_NE(stop, running);
  ASSERT_NE(hidden, running);
  ASSERT_NE(hidden, stop);
  s.SetRunStop(0);
  EXPECT_EQ(field(), stop);
  s.SetRunStop(1);  // within the same second
  EXPECT_EQ(field(), running);
  // While the state stays, the blink goes on.
  view.OnTimer(TIMER_TRIGGER_BLINK);
  EXPECT_EQ(field(), hidden);
}

TEST_F(ScopeCreateTest, MessageBoxKeyGuardsEndByTheirTimers) {
  StartApp();
  CScopeView& view = GetScopeView();
  const struct {
    bool timed;
    int flag;
    uint64_t guardMs;  // 0: the guard stays
  } cases[] = {{false, 0, 100}, {true, 1, 2000}, {true, 0, 0}};
  for (const auto& c : cases) {
    if (c.timed)
      view.ShowMessageTimed(3302, 3205, c.flag);
    else
      view.ShowMessage(3302, 3205);
    WindowSystem::PumpPending();
    EXPECT_EQ(GetPopupManager().m_nCurrentId, IDD_MESSAGEBOX);
    EXPECT_EQ(g_bMsgBoxKeyGuard, 1);
    if (c.guardMs) {
      Pass(c.guardMs - 1);
      EXPECT_EQ(g_bMsgBoxKeyGuard, 1) << c.guardMs;
      Pass(1);
      EXPECT_EQ(g_bMsgBoxKeyGuard, 0) << c.guardMs;
    } else {
      Pass(60000);
      EXPECT_EQ(g_bMsgBoxKeyGuard, 1);
    }
    GetPopupManager().Close();
  }
  EXPECT_EQ(view.LastMessage(), "Alle Kalibrierungen sind abgeschlossen. / Calibration Message");
}

// The close timer of a result message closes that message; once the user dismissed it
// (or another popup took its place) the slot browser opened next stays.
TEST_F(ScopeCreateTest, TheCloseTimerClosesOnlyTheMessageItWasSetFor) {
  StartApp();
  CScopeView& view = GetScopeView();
  CPopupManager& popups = GetPopupManager();
  const struct {
    const char* name;
    bool dismiss, browser;
  } cases[] = {
      {"left alone", false, false},
      {"dismissed", true, false},
      {"dismissed, then the slot browser", true, true},
      {"replaced by the slot browser", false, true},
  };
  // Four cases of 2 s each, all before the boot's switch to the scope view (at 12.75 s),
  // which closes the popups.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.ShowMessage(3302, 3205);
    view.SetTimer(TIMER_CLOSE_POPUP, 2000);
    WindowSystem::PumpPending();
    Pass(200);  // the key guard is over
    if (c.dismiss) {
      platform::MSG release{};
      release.message = platform::WM_KEYUP;
      release.wParam = 53;
      popups.m_pMessageBox->PreTranslateMessage(&release);
      EXPECT_EQ(popups.m_pCurrent, nullptr);
    }
    if (c.browser) popups.Show(IDD_FOLDER_TREE);
    WindowSystem::PumpPending();
    Pass(1799);
    EXPECT_EQ(popups.m_pCurrent != nullptr, !c.dismiss || c.browser);
    Pass(1);
    // The popup manager outlives the windows that each test's window-system reset destroys:
    // its current popup says what is shown.
    EXPECT_EQ(popups.m_pCurrent, c.browser ? static_cast<platform::CDialog*>(popups.m_pFolderTree) : nullptr);
    popups.Close();
  }
}

TEST_F(ScopeCreateTest, TheSecondBoxClosesTheFirstAndInModeMessagesNeedTheirView) {
  StartApp();
  CScopeView& view = GetScopeView();
  view.ShowMessage(3302, 3205);
  view.ShowMessage2(3302, 3205);
  WindowSystem::PumpPending();
  EXPECT_EQ(GetPopupManager().m_nCurrentId, IDD_MESSAGEBOX1);
  EXPECT_FALSE(GetPopupManager().m_pMessageBox->IsWindowVisible());
  GetPopupManager().Close();

  GetSettingArchive().m_nDisplayMode = 3;
  view.m_strLastMessage.clear();
  view.ShowMessageIdInMode(1, 3302, 3205);
  WindowSystem::PumpPending();
  EXPECT_EQ(GetPopupManager().m_pCurrent, nullptr);
  EXPECT_EQ(view.m_strLastMessage, "");
}

TEST_F(ScopeCreateTest, InfoTextsSetTheirShownFlagsAndAnEmptyTextClearsItAtPaint) {
  StartApp();
  Boot();
  CScopeView& view = GetScopeView();
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  view.SetInfoText("");
  EXPECT_EQ(overlay.m_bInfoTextShown, 1);
  Pass(1);  // the paint
  EXPECT_EQ(overlay.m_bInfoTextShown, 0);
  view.SetInfoTextLines("a", "b", "c");
  EXPECT_EQ(overlay.m_bInfoLinesShown, 1);
  EXPECT_EQ(view.InfoTextLines(), "a\nb\nc");
  view.ClearInfoTextLines();
  EXPECT_EQ(overlay.m_bInfoLinesShown, 0);
  EXPECT_EQ(view.InfoTextLines(), "");
}

TEST(ScopeViewHelpersTest, DigitsOfPowerControllerFrames) {
  const struct {
    const char* frame;
    int three, five;
  } cases[] = {{"CA9x5", 905, 905}, {"98765", 765, 98765}, {"9A7B5", 705, 90705}, {"BT075", 75, 75}};
  for (const auto& c : cases) {
    EXPECT_EQ(CScopeView::ParseThreeDigits(c.frame), c.three) << c.frame;
    EXPECT_EQ(CScopeView::ParseFiveDigits(c.frame), c.five) << c.frame;
  }
}

TEST(ScopeViewHelpersTest, AnsiToWideRespectsTheDestinationSize) {
  wchar_t buffer[8];
  std::wmemset(buffer, L'#', 8);
  EXPECT_EQ(CScopeView::AnsiToWide(buffer, 5, "\\Help\\Page1.png"), 4u);
  EXPECT_EQ(std::wstring(buffer), L"\\Hel");
  EXPECT_EQ(buffer[5], L'#');
  EXPECT_EQ(CScopeView::AnsiToWide(buffer, 8, "abc"), 3u);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(CScopeView::AnsiToWide(buffer, 8, nullptr), 0u);
  EXPECT_EQ(buffer[0], L'\0');
}

TEST(ScopeViewHelpersTest, PeakLimitBySetting) {
  CSettingArchive& s = GetSettingArchive();
  const struct {
    int range, limit;
  } cases[] = {{1, 100}, {0, 120}, {2, 120}};
  for (const auto& c : cases) {
    s.m_Channel2.m_nVoltIndex = c.range;
    EXPECT_EQ(GetScopeView().GetChannelPeakLimit(1), c.limit);
    EXPECT_EQ(GetScopeView().m_nPeakLimit, c.limit);
  }
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The splash's version text with its model letter fits its 280-pixel box (320..600),
// which cuts what runs over; the text is on the screen.
TEST_F(ScopeCreateTest, TheSplashVersionFitsItsBox) {
  StartApp();
  WindowSystem::PumpPending();
  auto* splash = dynamic_cast<CSplashView*>(m_app->m_pViews[VIEW_SPLASH]);
  ASSERT_NE(splash, nullptr);
  platform::CDC dc;
  dc.CreateCompatibleDC(nullptr);
  platform::CBitmap bitmap;
  bitmap.CreateBitmap(640, 480);
  dc.SelectObject(&bitmap);
  dc.SelectObject(&splash->m_fontText);
  for (const char* version : {"0.160.6.A", "0.160.6.C"})
    EXPECT_LE(dc.GetTextExtent(std::string("Firmware Version: ") + version).cx, 280) << version;
  const platform::SurfacePtr& display = platform::Screen::Instance().Display();
  int white = 0;
  for (int y = 250; y < 300; ++y)
    for (int x = 320; x < 600; ++x) white += display->GetPixel(x, y) == platform::RGB(0xFF, 0xFF, 0xFF);
  EXPECT_GT(white, 100);
}

}  // namespace
}  // namespace shelltest
