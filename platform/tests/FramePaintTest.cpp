// The running pump's display frames with several windows on the screen: a window that
// repaints every frame (the scope view under a notice) holds up no other window's paint.
// Each window invalid at a frame paints in that frame or the next, checked on the
// screen's pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Screen.h"
#include "platform/SysColor.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

constexpr uint64_t kTwoFramesMs = 2 * 16;
constexpr UINT kBoxTemplate = 9101, kControlsTemplate = 9102;
constexpr int kTextId = 1006;

// A message box (its text and hint in statics) and a dialog of buttons and a text.
void RegisterTemplates() {
  const DWORD shown = WS_VISIBLE;
  RegisterDialogTemplate({kBoxTemplate, "Message", "Arial Unicode MS", 8, 256, 118, WS_POPUP,
                          {{"STATIC", kTextId, "", SS_LEFT | shown, 7, 7, 241, 60, 0},
                           {"STATIC", 1051, "Press any key to close", SS_CENTER | shown, 7, 86, 190, 8, 0}}});
  RegisterDialogTemplate({kControlsTemplate, "Source", "Arial Unicode MS", 8, 180, 80, WS_POPUP,
                          {{"BUTTON", 1001, "CH1", BS_AUTORADIOBUTTON | WS_GROUP | shown, 4, 4, 40, 10, 0},
                           {"BUTTON", 1002, "CH2", BS_AUTORADIOBUTTON | shown, 4, 16, 40, 10, 0},
                           {"STATIC", kTextId, "", SS_LEFT | shown, 60, 4, 110, 30, 0}}});
}

// A window filled with one colour; a new colour repaints it. after(), when set, runs at
// the end of each paint.
class Swatch : public CWnd {
 public:
  explicit Swatch(COLORREF first) : m_colour(first) {}
  void Show(COLORREF colour) {
    m_colour = colour;
    Invalidate(FALSE);
  }
  COLORREF Colour() const { return m_colour; }
  std::function<void()> after;

 protected:
  void OnPaint() override {
    {
      CPaintDC dc(this);
      CRect client;
      GetClientRect(&client);
      dc.FillSolidRect(&client, m_colour);
    }
    if (after) after();
  }

 private:
  COLORREF m_colour;
};

// The whole screen in one colour that changes at every tick of its 1 ms timer, as the
// scope view does under a notice: it has a paint pending at every frame.
class Busy : public Swatch {
 public:
  Busy() : Swatch(kFirst) {}
  static bool Shows(COLORREF pixel) { return pixel == kFirst || pixel == kSecond; }

 protected:
  void OnTimer(UINT_PTR) override { Show(Colour() == kFirst ? kSecond : kFirst); }

 private:
  static constexpr COLORREF kFirst = RGB(0x00, 0x80, 0x00), kSecond = RGB(0x00, 0xC0, 0x00);
};

class FramePaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Screen::Instance().Reset();
    RegisterTemplates();
    WindowSystem::BindGuiThread();
    ASSERT_TRUE(busy.Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight), nullptr, 1));
    WindowSystem::PumpPending();
    busy.SetTimer(1, 1);
    RunFor(100, [](uint64_t) {});
  }
  void TearDown() override { WindowSystem::Reset(); }

  // Runs the running pump (GetMessage) for ms milliseconds, the busy window's tick at
  // each; after each, check(now).
  void RunFor(uint64_t ms, const std::function<void(uint64_t)>& check) {
    for (uint64_t step = 0; step < ms; ++step) {
      clock.Advance(1);
      MSG msg;
      ASSERT_TRUE(GetMessage(&msg));
      DispatchMessage(&msg);
      check(Clock::Instance().NowMs());
    }
  }

  static CRect OnScreen(const CWnd& wnd) {
    CRect rect;
    wnd.GetWindowRect(&rect);
    return rect;
  }
  // Whether a pixel of the area matches.
  static bool Any(const CRect& area, const std::function<bool(COLORREF)>& match) {
    const SurfacePtr& screen = Screen::Instance().Display();
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (match(screen->GetPixel(x, y))) return true;
    return false;
  }
  // Whether the dialog is painted whole: its text drawn, nothing of the busy window left.
  static bool PaintedWhole(const CDialog& dialog) {
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    return Any(OnScreen(*dialog.GetDlgItem(kTextId)), [&](COLORREF pixel) { return pixel == text; }) &&
           !Any(OnScreen(dialog), Busy::Shows);
  }
  // The screen's pixel at the middle of a window.
  static COLORREF At(const CWnd& wnd) {
    const CPoint middle = OnScreen(wnd).CenterPoint();
    return Screen::Instance().Display()->GetPixel(middle.x, middle.y);
  }

  test::VirtualClock clock;
  Busy busy;
};

// A message box and a dialog of controls shown over the busy window are painted whole,
// text and controls, within two frames of being shown.
TEST_F(FramePaintTest, ADialogOverAWindowThatRepaintsEveryFrameIsPaintedWithinTwoFrames) {
  for (const UINT id : {kBoxTemplate, kControlsTemplate}) {
    SCOPED_TRACE(id);
    CDialog dialog(id);
    ASSERT_TRUE(dialog.Create(id));
    dialog.MoveWindow(128, 200, 385, 209, FALSE);
    dialog.GetDlgItem(kTextId)->SetWindowText("USB mode - First change the USB mode to Host");
    dialog.ShowWindow(SW_SHOW);
    const uint64_t shown = Clock::Instance().NowMs();
    uint64_t painted = 0;
    RunFor(kTwoFramesMs + 20, [&](uint64_t now) {
      if (!painted && PaintedWhole(dialog)) painted = now;
    });
    EXPECT_TRUE(painted && painted - shown <= kTwoFramesMs)
        << (painted ? "painted whole " + std::to_string(painted - shown) + " ms after it was shown"
                    : "not painted whole in " + std::to_string(kTwoFramesMs + 20) + " ms");
    EXPECT_TRUE(PaintedWhole(dialog)) << "not whole at the end";
  }
}

// Every kind of window at once over the busy one: a notice, a message box, a popup and a
// dialog, each changing what it shows on a timer of its own. At every millisecond each
// shows its latest change once two frames have passed since it.
TEST_F(FramePaintTest, EveryWindowShowsItsLatestChangeWithinTwoFramesWhateverRepaintsEveryFrame) {
  CDialog box(kBoxTemplate), popup(kControlsTemplate), dialog(kControlsTemplate);
  ASSERT_TRUE(box.Create(kBoxTemplate) && popup.Create(kControlsTemplate) && dialog.Create(kControlsTemplate));
  Swatch notice(RGB(0x40, 0, 0)), boxSwatch(RGB(0x50, 0, 0)), popupSwatch(RGB(0x60, 0, 0)),
      dialogSwatch(RGB(0x70, 0, 0));
  ASSERT_TRUE(notice.Create(nullptr, "notice", WS_POPUP | WS_VISIBLE, CRect(20, 20, 300, 60), nullptr, 2));
  struct Shown {
    CDialog& dialog;
    Swatch& swatch;
    CRect place;
    const char* text;
  };
  const Shown dialogs[] = {{box, boxSwatch, CRect(20, 80, 300, 260), "Trace and setup saved"},
                           {popup, popupSwatch, CRect(330, 80, 620, 260), "Source"},
                           {dialog, dialogSwatch, CRect(20, 280, 300, 460), "Channel"}};
  for (const Shown& d : dialogs) {
    d.dialog.MoveWindow(&d.place, FALSE);
    d.dialog.GetDlgItem(kTextId)->SetWindowText(d.text);
    ASSERT_TRUE(d.swatch.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(200, 120, 260, 150), &d.dialog, 3));
    d.dialog.ShowWindow(SW_SHOW);
  }
  // Each swatch takes a new colour at its own period; the radio buttons of the dialogs
  // change with them.
  struct Changing {
    Swatch& swatch;
    uint64_t periodMs;
    CDialog* radios;
    uint64_t changed = 0;
  };
  std::vector<Changing> changing = {
      {notice, 40, nullptr}, {boxSwatch, 50, nullptr}, {popupSwatch, 60, &popup}, {dialogSwatch, 70, &dialog}};
  const uint64_t start = Clock::Instance().NowMs();
  for (Changing& c : changing) c.changed = start;
  std::vector<std::string> stale;
  RunFor(400, [&](uint64_t now) {
    for (Changing& c : changing) {
      if ((now - start) % c.periodMs == 0) {
        c.swatch.Show(c.swatch.Colour() + 1);
        if (c.radios) {
          const int first = static_cast<int>((now - start) / c.periodMs % 2);
          dynamic_cast<CButton&>(*c.radios->GetDlgItem(1001)).SetCheck(first);
          dynamic_cast<CButton&>(*c.radios->GetDlgItem(1002)).SetCheck(1 - first);
        }
        c.changed = now;
      } else if (now - c.changed >= kTwoFramesMs && At(c.swatch) != c.swatch.Colour() && stale.size() < 10) {
        stale.push_back(std::to_string(c.periodMs) + " ms swatch stale at " + std::to_string(now - start) + " ms");
      }
    }
  });
  EXPECT_TRUE(stale.empty()) << ::testing::PrintToString(stale);
  for (const Shown& d : dialogs) EXPECT_TRUE(PaintedWhole(d.dialog)) << d.text;
}

// A call that reaches the GUI thread between two paints of a frame (from another thread,
// here posted by the child's paint) repaints the parent after its child painted in that
// frame: the child paints again in that frame, never left overdrawn until the next.
TEST_F(FramePaintTest, AChildItsParentPaintsOverLaterInAFramePaintsAgainInThatFrame) {
  Swatch panel(RGB(0x30, 0x30, 0x30)), control(RGB(0x90, 0, 0));
  ASSERT_TRUE(panel.Create(nullptr, "panel", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 2));
  ASSERT_TRUE(control.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(20, 20, 120, 60), &panel, 3));
  int overdraws = 0;
  control.after = [&] {
    if (overdraws-- > 0) WindowSystem::PostToGuiThread([&] { panel.Show(panel.Colour() + 1); });
  };
  std::vector<uint64_t> overdrawn;
  RunFor(200, [&](uint64_t now) {
    if (now % 40 == 0) {
      overdraws = 1;
      control.Show(control.Colour() + 1);
    }
    if (At(control) != control.Colour() && now % 40 >= kTwoFramesMs) overdrawn.push_back(now);
    if (At(control) == panel.Colour()) overdrawn.push_back(now);
  });
  EXPECT_TRUE(overdrawn.empty()) << ::testing::PrintToString(overdrawn);
}

// A popup that hides itself as it paints (shown again just after it was closed, as the
// help viewer is when the help ends) over a frame window and its child, created in the
// order frame, popup, child as the program creates them: the frame paints before the
// popup in one frame and again, for what the popup uncovered, in the next, after the child
// repainted that area. The child paints again after the frame and is whole at the end,
// each time the popup opens and closes.
TEST_F(FramePaintTest, APopupThatHidesItselfAsItPaintsLeavesTheChildBelowItWhole) {
  Swatch frame(RGB(0x30, 0x30, 0x30)), popup(RGB(0xF0, 0xF0, 0xF0)), view(RGB(0x90, 0, 0));
  ASSERT_TRUE(frame.Create(nullptr, "frame", WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight), nullptr, 2));
  ASSERT_TRUE(popup.Create(nullptr, "popup", WS_POPUP, CRect(50, 35, 630, 405), nullptr, 3));
  ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight), &frame, 4));
  RunFor(50, [](uint64_t) {});
  ASSERT_EQ(At(view), view.Colour());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    popup.after = nullptr;
    popup.ShowWindow(SW_SHOW);
    RunFor(50, [](uint64_t) {});
    ASSERT_EQ(At(popup), popup.Colour()) << "the popup was not shown";
    // Closed, shown again at once, and hidden by its own paint.
    popup.after = [&] { popup.ShowWindow(SW_HIDE); };
    popup.ShowWindow(SW_HIDE);
    popup.ShowWindow(SW_SHOW);
    RunFor(100, [](uint64_t) {});
    EXPECT_FALSE(popup.IsWindowVisible());
    const CRect uncovered = OnScreen(popup);
    EXPECT_FALSE(Any(uncovered, [&](COLORREF pixel) { return pixel != view.Colour(); }))
        << "the frame or the popup left on the screen where the popup was";
  }
}

}  // namespace
