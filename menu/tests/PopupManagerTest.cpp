#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "hardware/Hardware.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/HelpDlg.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

class PopupTest : public ::testing::Test {
 protected:
  // The hardware object sleeps while it is built: built here, on the real clock.
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    popups.Close();
    WindowSystem::PumpPending();
  }
  void TearDown() override {
    popups.Close();
    WindowSystem::PumpPending();
  }
  static int32_t MessageWord() { return GetSettingArchive().m_bMessageBoxOpen; }
  static int32_t SelectionWord() { return GetSettingArchive().m_bSelectDialogOpen; }
  static int32_t OverlayFlag() { return GetHardware().m_Overlay.m_bPopupShown; }
  // A key release as the keypad delivers it (to the focused window).
  static void Release(UINT key) {
    Keyboard::Instance().KeyUp(key);
    WindowSystem::PumpPending();
  }
  void Advance(uint64_t ms) {
    clock.Advance(ms);
    WindowSystem::PumpPending();
  }

  test::VirtualClock clock;
  CPopupManager& popups = GetPopupManager();
};

TEST_F(PopupTest, ShowingAPopupClosesTheOneShown) {
  popups.Show(IDD_MEASUREMENT);
  EXPECT_EQ(SelectionWord(), 1);
  EXPECT_EQ(MessageWord(), 0);
  EXPECT_EQ(OverlayFlag(), 1);
  EXPECT_TRUE(popups.m_pMeasurement->IsWindowVisible());

  popups.Show(IDD_MESSAGEBOX);
  EXPECT_EQ(SelectionWord(), 0);
  EXPECT_EQ(MessageWord(), 1);
  EXPECT_EQ(OverlayFlag(), 1);
  EXPECT_FALSE(popups.m_pMeasurement->IsWindowVisible());
  EXPECT_TRUE(popups.m_pMessageBox->IsWindowVisible());
  EXPECT_EQ(popups.m_pCurrent.load(), static_cast<CDialog*>(popups.m_pMessageBox));
  EXPECT_EQ(popups.m_nCurrentId, IDD_MESSAGEBOX);
}

TEST_F(PopupTest, WordsAndFlagOfEveryPopup) {
  struct Case {
    UINT id;
    int messageWord, selectionWord, overlay;
    CRect place;  // screen
  } cases[] = {
      {145, 0, 1, 1, CRect(128, 200, 513, 409)}, {149, 1, 0, 1, CRect(128, 200, 513, 409)},
      {179, 0, 1, 1, CRect(128, 200, 513, 409)}, {197, 0, 0, 1, CRect(128, 200, 513, 409)},
      {204, 0, 1, 1, CRect(128, 200, 513, 409)}, {205, 0, 1, 1, CRect(128, 200, 513, 409)},
      {206, 0, 0, 0, CRect(50, 35, 630, 405)},   {210, 1, 0, 1, CRect(128, 200, 513, 409)},
      {251, 0, 0, 1, CRect(128, 200, 513, 409)},
  };
  for (const Case& c : cases) {
    popups.Show(c.id);
    EXPECT_EQ(MessageWord(), c.messageWord) << c.id;
    EXPECT_EQ(SelectionWord(), c.selectionWord) << c.id;
    EXPECT_EQ(OverlayFlag(), c.overlay) << c.id;
    CDialog* shown = popups.m_pCurrent;
    ASSERT_NE(shown, nullptr) << c.id;
    EXPECT_EQ(shown->m_nIDTemplate, c.id);
    EXPECT_TRUE(shown->IsWindowVisible()) << c.id;
    CRect rect;
    shown->GetWindowRect(&rect);
    EXPECT_EQ(rect, c.place) << c.id;
  }
}

TEST_F(PopupTest, HelpViewerMovesBackToItsPlaceAtEveryShow) {
  popups.m_pHelp->MoveWindow(0, 0, 100, 100);
  popups.Show(IDD_HELP);
  CRect rect;
  popups.m_pHelp->GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(50, 35, 630, 405));
  EXPECT_EQ(OverlayFlag(), 0);
}

TEST_F(PopupTest, CloseWithNothingShownOnlyClearsTheWords) {
  GetSettingArchive().m_bMessageBoxOpen = 1;
  GetSettingArchive().m_bSelectDialogOpen = 1;
  GetHardware().m_Overlay.m_bPopupShown = 1;
  DebugCapture log;
  popups.Close();
  EXPECT_EQ(MessageWord(), 0);
  EXPECT_EQ(SelectionWord(), 0);
  EXPECT_EQ(OverlayFlag(), 1);
  EXPECT_EQ(log.Text(), "");
  GetHardware().m_Overlay.m_bPopupShown = 0;
}

TEST_F(PopupTest, CloseHidesTheDialogAndKeepsTheId) {
  popups.Show(IDD_MATH_SOURCE);
  DebugCapture log;
  popups.Close();
  EXPECT_EQ(log.Text(), "CPopupManager Close 0 0\r\n");
  EXPECT_EQ(popups.m_pCurrent.load(), nullptr);
  EXPECT_FALSE(popups.m_pMathSource->IsWindowVisible());
  EXPECT_EQ(OverlayFlag(), 0);
  EXPECT_EQ(popups.m_nCurrentId, IDD_MATH_SOURCE);
}

TEST_F(PopupTest, UnknownIdIsLoggedAndShowsNothing) {
  popups.Show(IDD_MESSAGEBOX);
  DebugCapture log;
  popups.Show(150);
  EXPECT_TRUE(log.Contains("Exception / .\\PopupManager(124) / CPopupManager::Show\r\n"));
  EXPECT_EQ(popups.m_pCurrent.load(), nullptr);
  EXPECT_EQ(OverlayFlag(), 0);
  EXPECT_EQ(MessageWord(), 0);
  EXPECT_EQ(popups.m_nCurrentId, 150u);
}

TEST_F(PopupTest, CallsFromAnotherThreadRunOnTheGuiThread) {
  std::thread remote([this] {
    popups.Show(IDD_MEASUREMENT);
    popups.Close();
    popups.Show(IDD_MESSAGEBOX1);
  });
  remote.join();
  // Nothing changed off the GUI thread; the pump runs the calls in their order.
  EXPECT_EQ(popups.m_pCurrent.load(), nullptr);
  EXPECT_EQ(MessageWord(), 0);
  WindowSystem::PumpPending();
  EXPECT_EQ(popups.m_pCurrent.load(), static_cast<CDialog*>(popups.m_pMessageBox1));
  EXPECT_EQ(MessageWord(), 1);
  EXPECT_EQ(SelectionWord(), 0);
  EXPECT_FALSE(popups.m_pMeasurement->IsWindowVisible());
}

// A close that the draw thread asked for while a popup was up, run after the GUI
// thread has shown a result message: the message stays; a close asked for after the
// message closes it.
TEST_F(PopupTest, ACloseFromAnotherThreadNeverClosesAPopupShownAfterIt) {
  popups.Show(IDD_MEASUREMENT);
  std::thread([this] { popups.Close(); }).join();
  popups.Show(IDD_MESSAGEBOX);
  WindowSystem::PumpPending();
  EXPECT_EQ(popups.m_pCurrent.load(), static_cast<CDialog*>(popups.m_pMessageBox));
  EXPECT_TRUE(popups.m_pMessageBox->IsWindowVisible());
  EXPECT_EQ(MessageWord(), 1);
  std::thread([this] { popups.Close(); }).join();
  WindowSystem::PumpPending();
  EXPECT_EQ(popups.m_pCurrent.load(), nullptr);
  EXPECT_EQ(MessageWord(), 0);
}

// ---- message boxes ----

TEST_F(PopupTest, KeyReleaseInsideTheGuardKeepsTheBoxOpen) {
  popups.Show(IDD_MESSAGEBOX);
  popups.m_pMessageBox->ShowMessage("Saved");
  EXPECT_EQ(g_bMsgBoxKeyGuard, 1);
  Advance(50);
  Release(77);  // the release of the key that caused the message
  EXPECT_TRUE(popups.m_pMessageBox->IsWindowVisible());
  EXPECT_EQ(MessageWord(), 1);
  Advance(60);  // timer 3 has fired
  EXPECT_EQ(g_bMsgBoxKeyGuard, 0);
  DebugCapture log;
  Release(53);
  EXPECT_FALSE(popups.m_pMessageBox->IsWindowVisible());
  EXPECT_EQ(MessageWord(), 0);
  EXPECT_TRUE(log.Contains(">>>>>>>>>>>>>> BOX Closed\r\n"));
}

TEST_F(PopupTest, TimedMessageGuards) {
  struct Case {
    int flag;
    uint64_t openAfter;  // still open on a release this long after the message
    bool closesLater;    // closed by a release after 2000 ms
  } cases[] = {{1, 1990, true}, {0, 5000, false}};
  for (const Case& c : cases) {
    popups.Show(IDD_MESSAGEBOX);
    popups.m_pMessageBox->ShowMessageTimed("USB", c.flag);
    Advance(c.openAfter);
    Release(71);
    EXPECT_TRUE(popups.m_pMessageBox->IsWindowVisible()) << c.flag;
    Advance(20);
    Release(71);
    EXPECT_EQ(!popups.m_pMessageBox->IsWindowVisible(), c.closesLater) << c.flag;
    popups.Close();
  }
}

TEST_F(PopupTest, BoxTwoStaysOpenInTheMenusThatEndItWithSoftKeys) {
  struct Case {
    int menu;
    bool closes;
  } cases[] = {{41, false}, {54, false}, {55, false}, {35, false}, {44, false}, {18, true}};
  for (const Case& c : cases) {
    GetSettingArchive().m_nMenuCurrent = static_cast<int16_t>(c.menu);
    popups.Show(IDD_MESSAGEBOX1);
    popups.m_pMessageBox1->ShowMessage("Logger");
    Advance(100);  // timer 7
    EXPECT_EQ(g_bMsgBox1KeyGuard, 0);
    DebugCapture log;
    Release(65);
    EXPECT_EQ(!popups.m_pMessageBox1->IsWindowVisible(), c.closes) << c.menu;
    EXPECT_TRUE(log.Contains("GetMenuCurrent:" + std::to_string(c.menu) + " \r\n"));
    EXPECT_EQ(log.Contains(">>>>>>>>>>>>>> BOX Closed!!!\r\n"), c.closes) << c.menu;
    popups.Close();
  }
}

TEST_F(PopupTest, BoxTwoGuardHoldsForOneHundredMilliseconds) {
  popups.Show(IDD_MESSAGEBOX1);
  popups.m_pMessageBox1->ShowMessage(nullptr);
  EXPECT_EQ(popups.m_pMessageBox1->m_strText, "");
  Advance(99);
  Release(65);
  EXPECT_TRUE(popups.m_pMessageBox1->IsWindowVisible());
  Advance(1);
  Release(65);
  EXPECT_FALSE(popups.m_pMessageBox1->IsWindowVisible());
}

// The key that started a long save goes down before the outcome box appears and comes
// up long after the box's guard ran out: its release is the save's, not the box's. A key
// pressed once the box shows closes it.
TEST_F(PopupTest, TheReleaseOfAKeyDownBeforeTheBoxNeverClosesIt) {
  struct Case {
    UINT dialog;
    CDialog* box;
    std::function<void()> show;
  } cases[] = {
      {IDD_MESSAGEBOX, popups.m_pMessageBox, [this] { popups.m_pMessageBox->ShowMessage("Saving failed"); }},
      {IDD_MESSAGEBOX1, popups.m_pMessageBox1, [this] { popups.m_pMessageBox1->ShowMessage("Saving failed"); }},
  };
  GetSettingArchive().m_nMenuCurrent = 18;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    Keyboard::Instance().KeyDown(50);  // the save's OK key, held through the save
    WindowSystem::PumpPending();
    popups.Show(c.dialog);
    c.show();
    Advance(5000);  // the rest of the save; the guard ran out long ago
    Release(50);
    EXPECT_TRUE(c.box->IsWindowVisible());
    Keyboard::Instance().KeyDown(53);
    WindowSystem::PumpPending();
    Release(53);
    EXPECT_FALSE(c.box->IsWindowVisible());
  }
}

// The label box's OK key comes up after the keypad posted its release to the label box,
// but the save's result (shown from the draw thread) replaced the box before the release
// was handled: the release belongs to a box no longer shown and leaves the result open.
TEST_F(PopupTest, AReleasePostedToABoxSinceReplacedLeavesTheNewPopupOpen) {
  struct Case {
    UINT replaced, result;
    CDialog* box;
    std::function<void()> show;
  } cases[] = {
      {IDD_MESSAGEBOX1, IDD_MESSAGEBOX, popups.m_pMessageBox, [this] { popups.m_pMessageBox->ShowMessage("Saved"); }},
      {IDD_MESSAGEBOX, IDD_MESSAGEBOX1, popups.m_pMessageBox1, [this] { popups.m_pMessageBox1->ShowMessage("Saved"); }},
  };
  GetSettingArchive().m_nMenuCurrent = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    popups.Show(c.replaced);
    CDialog* label = popups.m_pCurrent;
    Advance(2500);  // every guard ran out while the label was composed
    Keyboard::Instance().KeyDown(50);
    WindowSystem::PumpPending();
    ASSERT_EQ(CWnd::GetFocus(), label);
    platform::PostMessage(label->m_hWnd, WM_KEYUP, 50, 1 | (1 << 30) | (1u << 31));
    popups.Show(c.result);
    c.show();
    WindowSystem::PumpPending();
    EXPECT_TRUE(c.box->IsWindowVisible());
    EXPECT_EQ(popups.m_pCurrent.load(), c.box);
    EXPECT_EQ(MessageWord(), 1);
    popups.Close();
    WindowSystem::PumpPending();
  }
}

TEST_F(PopupTest, HintFollowsTheLanguage) {
  struct Case {
    int16_t language;
    const char* hint;
  } cases[] = {
      {1206, "Press any key to close"},
      {1207, "Presione cualquier tecla para cerrar "},
      {1208, "Appuyez sur une touche quelconque pour fermer "},
      {1209, "Premere un tasto per chiudere "},
      {1210, "Zum Schließen beliebige Taste drucken "},
      {1211, "Pressione qualquer tecla para fechar "},
      {1212, "按任意键关闭"},
      {1213, "按任意鍵關閉 "},
      {1214, "任意のキーを押して閉じます "},
      {1215, "닫으려면 아무 키나 누르십시오. "},
      {1299, "닫으려면 아무 키나 누르십시오. "},  // another value keeps the hint as it was
  };
  for (const Case& c : cases) {
    GetSettingArchive().m_nLanguage = c.language;
    popups.Show(IDD_MESSAGEBOX);
    popups.m_pMessageBox->ShowMessage("x");
    EXPECT_EQ(popups.m_pMessageBox->m_strHint, c.hint) << c.language;
    EXPECT_EQ(popups.m_pMessageBox->GetDlgItem(CMessageBoxDlg::IDC_HINT)->GetWindowText(), c.hint);
  }
}

TEST_F(PopupTest, PictureShowsInOneMessageAfterTheRequest) {
  GetScopeView().m_bPictureRequest = 1;
  popups.Show(IDD_MESSAGEBOX);
  DebugCapture log;
  popups.m_pMessageBox->ShowMessage("System information");
  EXPECT_TRUE(popups.m_pMessageBox->m_picture.IsWindowVisible());
  EXPECT_EQ(GetScopeView().m_bPictureRequest, 0);
  EXPECT_TRUE(log.Contains("m_pScopeButton 5 is active \r\n"));
  CRect picture;
  popups.m_pMessageBox->m_picture.GetWindowRect(&picture);
  EXPECT_EQ(picture.Size(), CSize(120, 120));
  popups.m_pMessageBox->ShowMessage("Next");
  EXPECT_FALSE(popups.m_pMessageBox->m_picture.IsWindowVisible());
  EXPECT_EQ(popups.m_pMessageBox->GetDlgItem(CMessageBoxDlg::IDC_TEXT)->GetWindowText(), "Next");
}

}  // namespace
