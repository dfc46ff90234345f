/*
 * Drives the language popup with key releases and checks what each one does to the stored
 * language, the dialog's selection, its buttons and the views' texts. Every test starts with the
 * popup shown at language 1206, on a thread bound as the GUI thread. Opening, releasing a key and
 * closing each pump the pending messages, so the effects have settled before anything is compared.
 * The settings record, the managers and the views are shared objects, so tests reset what they
 * depend on or compare counters with their earlier values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/LanguageDlg.h"

using namespace platform;

namespace {

class LanguageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    WindowSystem::BindGuiThread();
    ResetSettings();
    Open(1206);
  }
  void TearDown() override {
    popups.Close();
    WindowSystem::PumpPending();
  }
  // The selection is set before the popup is shown, so the dialog comes up on that language. It
  // also serves to move an open popup to another starting point.
  void Open(int32_t language) {
    dialog.SetSelectedItem(language);
    popups.Show(IDD_LANGUAGE);
    WindowSystem::PumpPending();
  }
  static void Release(UINT key) {
    Keyboard::Instance().KeyUp(key);
    WindowSystem::PumpPending();
  }
  int Language() const { return GetSettingArchive().m_nLanguage; }
  bool Shown() const { return popups.m_pCurrent.load() == static_cast<CDialog*>(&dialog); }

  test::VirtualClock clock;
  CPopupManager& popups = GetPopupManager();
  // Initialised through popups, so it must stay declared after it.
  CLanguageDlg& dialog = *popups.m_pLanguage;
};

TEST_F(LanguageTest, DirectionKeysWalkTheGrid) {
  struct Case {
    int32_t from;
    UINT key;
    int32_t to;
  };
  const Case cases[] = {
      {1206, 40, 1207}, {1206, 65, 1208}, {1206, 79, 1211}, {1206, 38, 1211}, {1215, 65, 1211},
      {1215, 40, 1214}, {1209, 65, 1207}, {1212, 79, 1208}, {1207, 65, 1206},
  };
  for (const Case& c : cases) {
    Open(c.from);
    Release(c.key);
    EXPECT_EQ(Language(), c.to) << c.from << " key " << c.key;
    // Ids and indices run in different orders (1209 has index 6), so the expected index comes from
    // the dialog's own conversion and not from a subtraction.
    EXPECT_EQ(dialog.m_nSelected, dialog.ConvMenu2Idx(c.to));
    EXPECT_TRUE(Shown());
  }
}

TEST_F(LanguageTest, ItalianIsIndexSixWithControl100) {
  Open(1209);
  ASSERT_EQ(dialog.m_nSelected, 6);
  auto* italian = static_cast<CButton*>(dialog.GetDlgItem(100));
  ASSERT_NE(italian, nullptr);
  EXPECT_EQ(italian->GetCheck(), BST_CHECKED);
  // Item controls are not numbered in one run: index 6 uses control 100, and 1003 belongs to
  // nothing.
  EXPECT_EQ(dialog.GetDlgItem(1003), nullptr);
  EXPECT_EQ(static_cast<CButton*>(dialog.GetDlgItem(1000))->GetCheck(), BST_UNCHECKED);
}

TEST_F(LanguageTest, AMoveReloadsEveryTextAndShowsTheSystemSettings) {
  CMenuManager& menus = GetMenuManager();
  // Read after SetUp has opened the popup, so the differences below belong to the move alone.
  const int loads = menus.m_nLanguageLoads, presses = menus.m_nButtonPresses, redraws = menus.m_nSoftKeyRedraws;
  // Texts kept from before the move must give way to those of the new language.
  GetMeterView()->m_strMsgLimit = "stale";
  GetLoggerView()->m_strLimitMessage = "stale";
  DebugCapture log;
  Release(65);
  EXPECT_EQ(menus.m_nLanguageLoads, loads + 1);
  EXPECT_EQ(menus.m_nButtonPresses, presses + 1);
  EXPECT_GT(menus.m_nSoftKeyRedraws, redraws);
  EXPECT_NE(GetMeterView()->m_strMsgLimit, "stale");
  EXPECT_NE(GetLoggerView()->m_strLimitMessage, "stale");
  EXPECT_TRUE(log.Contains(">>>>>m_nSelected: 0\r\n"));
  EXPECT_TRUE(log.Contains(">>>>>SetLanguageMode222: 1208\r\n"));
  EXPECT_EQ(CWnd::GetFocus(), dialog.GetDlgItem(CLanguageDlg::IDC_FOCUS));
}

TEST_F(LanguageTest, TheLoggerViewRecordsOnceOfItsKind) {
  CLoggerView& logger = *GetLoggerView();
  CSettingArchive& settings = GetSettingArchive();
  settings.m_nDisplayMode = 4;
  // The first record of a kind marks that logger as started.
  for (int32_t kind : {2, 1}) {
    settings.m_nLoggerKind = kind;
    settings.m_nScopeLoggerState = 0;
    settings.m_nMeterLoggerState = 0;
    logger.ResetRecords();
    Release(65);
    // Kind 2 must touch the scope state only and kind 1 the meter state only; the other one stays
    // at the 0 set above.
    EXPECT_EQ(settings.m_nScopeLoggerState, kind == 2 ? 2169 : 0) << kind;
    EXPECT_EQ(settings.m_nMeterLoggerState, kind == 2 ? 0 : 2171) << kind;
  }
}

TEST_F(LanguageTest, OtherKeysCloseThePopupExceptTheThirteenPassiveOnes) {
  // The popup is not reopened between keys, so one key that closed it would fail the checks of
  // those after it too.
  for (UINT key : {53, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69}) {
    Release(key);
    EXPECT_TRUE(Shown()) << key;
    EXPECT_EQ(Language(), 1206) << key;
  }
  Release(70);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Language(), 1206);
}

TEST_F(LanguageTest, UnknownIdsFallBackToEnglishAndLog) {
  DebugCapture log;
  EXPECT_EQ(dialog.ConvMenu2Idx(1300), 0);
  // Index 0 is also an ordinary selection, so the log line is what shows that the fallback was
  // taken.
  EXPECT_TRUE(log.Contains("CLanguageDlg::ConvMenu2Idx"));
  EXPECT_EQ(dialog.ConvKey2Idx(70), 0);
  EXPECT_TRUE(log.Contains("CLanguageDlg::ConvKey2Idx"));
  EXPECT_EQ(dialog.GetDlgItem(1009)->GetWindowText(), "한국어");
}

}  // namespace
