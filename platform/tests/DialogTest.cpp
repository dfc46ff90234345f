/*
 * Exercises dialogs built from a registered template: control creation, data exchange, key routing
 * and bitmap loading. The fixture resets the window system, screen and keyboard and registers the
 * template and bitmap 77 before each test, because that state is shared by the process. TestDlg
 * ties its members to the controls through DoDataExchange and records key releases before they are
 * dispatched. Keys are put in through the Keyboard instance and take effect when PumpPending runs,
 * so the checks on them follow the pump.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/BitmapResource.h"
#include "platform/Dialog.h"
#include "platform/Keyboard.h"
#include "platform/Screen.h"

using namespace platform;

namespace {

constexpr UINT kTemplate = 9001;

// Two radio groups (1001-1003, 1004-1005), a text, a bound static and a picture.
void RegisterTestTemplate() {
  DialogTemplate t{kTemplate, "Test", "Tahoma", 8, 200, 100, WS_POPUP, {}};
  const DWORD radio = BS_AUTORADIOBUTTON | WS_VISIBLE;
  // WS_GROUP on 1001 and 1004 marks where each radio group starts. The 77 at the end of the last
  // entry names its bitmap, whose size replaces the 10 by 10 given here.
  t.controls = {
      {"BUTTON", 1001, "A", radio | WS_GROUP, 4, 4, 40, 10, 0},
      {"BUTTON", 1002, "B", radio, 4, 16, 40, 10, 0},
      {"BUTTON", 1003, "C", radio, 4, 28, 40, 10, 0},
      {"BUTTON", 1004, "D", radio | WS_GROUP, 60, 4, 40, 10, 0},
      {"BUTTON", 1005, "E", radio, 60, 16, 40, 10, 0},
      {"STATIC", 1010, "start", SS_LEFT | WS_VISIBLE, 4, 50, 100, 10, 0},
      {"STATIC", 1011, "caption", SS_CENTER | WS_VISIBLE, 4, 62, 100, 10, 0},
      {"STATIC", 1012, "", SS_BITMAP | WS_VISIBLE, 120, 50, 10, 10, 77},
  };
  RegisterDialogTemplate(t);
}

class TestDlg : public CDialog {
 public:
  TestDlg() : CDialog(kTemplate) {}
  // Both radio members are zero-based positions within their group, with -1 for no choice, so the
  // 1 here selects control 1002.
  int m_nFirst = 1;
  int m_nSecond = -1;
  std::string m_strText = "hello";
  CStatic m_caption;
  std::vector<UINT> preTranslated;
  bool take = false;
  // Records the key before deciding its fate. Returning TRUE ends the message here; otherwise the
  // base class decides, and the focused control can still receive it.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYUP) preTranslated.push_back(static_cast<UINT>(msg->wParam));
    return take ? TRUE : CDialog::PreTranslateMessage(msg);
  }

 protected:
  // The same function serves both directions: UpdateData(FALSE) fills the controls from the
  // members and UpdateData(TRUE) does the reverse. A radio group is named by its first control.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Radio(dx, 1001, m_nFirst);
    DDX_Radio(dx, 1004, m_nSecond);
    DDX_Text(dx, 1010, m_strText);
    DDX_Control(dx, 1011, m_caption);
  }
};

// A control that counts the key releases dispatched to it.
class KeyCounter : public CStatic {
 public:
  int keyUps = 0;

 protected:
  void OnKeyUp(UINT, UINT, UINT) override { ++keyUps; }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows left over from an earlier test go first, then the screen and keyboard state, so each
    // test starts without old focus or pending input.
    WindowSystem::Reset();
    Screen::Instance().Reset();
    Keyboard::Instance().Reset();
    RegisterTestTemplate();
    RegisterBitmapResource(77, std::make_shared<Surface>(24, 12, RGB(1, 2, 3)));
  }
  void TearDown() override { WindowSystem::Reset(); }
  static CButton* Radio(CDialog& dialog, int id) { return dynamic_cast<CButton*>(dialog.GetDlgItem(id)); }
};

TEST_F(DialogTest, CreatesHiddenWithTheTemplatesControls) {
  TestDlg dialog;
  // An unknown template makes Create fail, and the same object can still be created properly
  // afterwards.
  EXPECT_FALSE(dialog.Create(4242));
  ASSERT_TRUE(dialog.Create(kTemplate));
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_EQ(dialog.GetWindowText(), "Test");
  EXPECT_EQ(dialog.Controls().size(), 8u);
  EXPECT_EQ(dialog.GetDlgItem(1011), &dialog.m_caption);  // bound by the data exchange
  EXPECT_EQ(dialog.m_caption.GetWindowText(), "caption");
  // The exchange at creation put the members into the controls.
  EXPECT_EQ(dialog.GetDlgItem(1010)->GetWindowText(), "hello");
  EXPECT_EQ(Radio(dialog, 1002)->GetCheck(), BST_CHECKED);
  CRect picture;
  dialog.GetDlgItem(1012)->GetWindowRect(&picture);
  EXPECT_EQ(picture.Size(), CSize(24, 12));  // a picture takes its bitmap's size
}

TEST_F(DialogTest, RadioGroupsEndAtTheNextGroupStart) {
  TestDlg dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  // In the first case, position 0 of the first group checks 1001 and position 1 of the second
  // checks 1005. A -1 must clear the choice left by the case before.
  struct Case {
    int first, second;
    std::vector<int> checked;  // 1001..1005
  } cases[] = {{0, 1, {1, 0, 0, 0, 1}}, {2, -1, {0, 0, 1, 0, 0}}, {-1, 0, {0, 0, 0, 1, 0}}};
  for (const Case& c : cases) {
    dialog.m_nFirst = c.first, dialog.m_nSecond = c.second;
    dialog.UpdateData(FALSE);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Radio(dialog, 1001 + i)->GetCheck(), c.checked[static_cast<size_t>(i)]);
    // 99 is no valid position, so the values compared below can only have come from the controls.
    dialog.m_nFirst = dialog.m_nSecond = 99;
    dialog.UpdateData(TRUE);
    EXPECT_EQ(dialog.m_nFirst, c.first);
    EXPECT_EQ(dialog.m_nSecond, c.second);
  }
  dialog.GetDlgItem(1010)->SetWindowText("edited");
  dialog.UpdateData(TRUE);
  EXPECT_EQ(dialog.m_strText, "edited");
}

TEST_F(DialogTest, EnablingAControl) {
  TestDlg dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  CWnd* b = dialog.GetDlgItem(1002);
  EXPECT_TRUE(b->IsWindowEnabled());
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // succeeded: FALSE here, since the control was enabled.
  EXPECT_FALSE(b->EnableWindow(FALSE));
  EXPECT_FALSE(b->IsWindowEnabled());
  EXPECT_TRUE(b->EnableWindow(TRUE));  // it was disabled
  EXPECT_TRUE(b->IsWindowEnabled());
}

TEST_F(DialogTest, KeysReachTheDialogBeforeTheFocusedControl) {
  TestDlg dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  KeyCounter inner;
  ASSERT_TRUE(inner.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &dialog, 2000));
  CWnd before;
  ASSERT_TRUE(before.Create(nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 0));
  // This window has to hold the focus before the dialog appears, as it is the one expected to get
  // it back when the dialog hides.
  before.SetFocus();

  dialog.ShowWindow(SW_SHOW);
  dialog.SetForegroundWindow();
  // The focus goes to the child control, so a release seen by the dialog shows that it was offered
  // there on its way to the child.
  inner.SetFocus();
  Keyboard::Instance().KeyUp(40);
  WindowSystem::PumpPending();
  EXPECT_EQ(dialog.preTranslated, std::vector<UINT>{40});
  EXPECT_EQ(inner.keyUps, 1);  // not taken: dispatched as well
  dialog.take = true;
  Keyboard::Instance().KeyUp(65);
  WindowSystem::PumpPending();
  EXPECT_EQ(dialog.preTranslated, (std::vector<UINT>{40, 65}));
  EXPECT_EQ(inner.keyUps, 1);  // taken: not dispatched

  // Hiding the dialog gives the keys back to the window that had them.
  dialog.ShowWindow(SW_HIDE);
  EXPECT_EQ(CWnd::GetFocus(), &before);
}

TEST_F(DialogTest, LoadedBitmapsAreCopies) {
  CBitmap first, second;
  ASSERT_TRUE(first.LoadBitmap(77));
  EXPECT_FALSE(second.LoadBitmap(78));
  // Changes a pixel in the first bitmap only. The later load of the same resource must still give
  // the registered colour, which a shared surface would not.
  first.GetSurface()->SetPixel(0, 0, RGB(9, 9, 9));
  ASSERT_TRUE(second.LoadBitmap(77));
  EXPECT_EQ(second.GetSurface()->GetPixel(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(second.GetBitmapDimension(), CSize(24, 12));
}

}  // namespace
