#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

constexpr UINT WM_TEST_DOUBLE = WM_USER + 7;

// A window that records what reaches it.
class Recorder : public CWnd {
 public:
  Recorder() {
    OnMessage(WM_TEST_DOUBLE, [this](WPARAM w, LPARAM) {
      handlerThread = std::this_thread::get_id();
      return static_cast<LRESULT>(w * 2);
    });
  }
  std::thread::id handlerThread;
  std::thread::id createThread;
  std::thread::id showThread;
  std::vector<std::pair<UINT_PTR, uint64_t>> ticks;  // id, time; read by the GUI thread or after it ended
  std::atomic<int> tickCount{0};                      // the ticks so far, for other threads
  // The ids of the ticks so far, which are then forgotten.
  std::vector<UINT_PTR> TakeTickIds() {
    std::vector<UINT_PTR> ids;
    for (auto& t : ticks) ids.push_back(t.first);
    ticks.clear();
    return ids;
  }
  int paints = 0;
  int erases = 0;
  CRect lastPaint;
  std::vector<UINT> order;  // messages in arrival order
  COLORREF fill = RGB(10, 20, 30);

 protected:
  int OnCreate(LPCREATESTRUCT) override {
    createThread = std::this_thread::get_id();
    return 0;
  }
  void OnTimer(UINT_PTR id) override {
    ticks.emplace_back(id, Clock::Instance().NowMs());
    ++tickCount;
    CWnd::OnTimer(id);
  }
  void OnShowWindow(BOOL, UINT) override { showThread = std::this_thread::get_id(); }
  BOOL OnEraseBkgnd(CDC* dc) override {
    ++erases;
    return CWnd::OnEraseBkgnd(dc);
  }
  void OnPaint() override {
    CPaintDC dc(this);
    ++paints;
    lastPaint = dc.m_rcPaint;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, fill);
  }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    order.push_back(message);
    return CWnd::WindowProc(message, w, l);
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Screen::Instance().Reset();
  }
  void TearDown() override { WindowSystem::Reset(); }
  test::VirtualClock clock;
};

TEST_F(WindowTest, SendMessageFromAWorkerRunsOnTheGuiThreadAndReturnsTheResult) {
  std::promise<std::thread::id> bound;
  int exitCode = -1;
  Thread gui([&] {
    WindowSystem::BindGuiThread();
    bound.set_value(std::this_thread::get_id());
    exitCode = WindowSystem::RunMessageLoop();
  });
  const std::thread::id guiId = bound.get_future().get();

  Recorder window;  // created from this thread: handed to the GUI thread
  ASSERT_TRUE(window.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
  EXPECT_EQ(window.createThread, guiId);

  LRESULT result = 0;
  Thread worker([&] { result = SendMessage(window.m_hWnd, WM_TEST_DOUBLE, 21); });
  worker.Join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(window.handlerThread, guiId);

  // Posted messages keep their order and arrive before the quit that follows them.
  for (int i = 0; i < 3; ++i) window.PostMessage(WM_USER + 20 + i);
  PostQuitMessage(3);
  gui.Join();
  EXPECT_EQ(exitCode, 3);
  std::vector<UINT> user;
  for (UINT m : window.order)
    if (m >= WM_USER + 20) user.push_back(m);
  EXPECT_EQ(user, (std::vector<UINT>{WM_USER + 20, WM_USER + 21, WM_USER + 22}));
}

TEST_F(WindowTest, SendMessageOnTheGuiThreadRunsAtOnceAndToAMissingWindowGivesZero) {
  WindowSystem::BindGuiThread();
  Recorder window;
  ASSERT_TRUE(window.Create(nullptr, "w", 0, CRect(0, 0, 10, 10), nullptr, 1));
  EXPECT_EQ(window.SendMessage(WM_TEST_DOUBLE, 4), 8);
  EXPECT_EQ(window.handlerThread, std::this_thread::get_id());
  HWND gone = window.m_hWnd;
  window.DestroyWindow();
  EXPECT_EQ(SendMessage(gone, WM_TEST_DOUBLE, 4), 0);
  EXPECT_FALSE(PostMessage(gone, WM_TEST_DOUBLE));
}

TEST_F(WindowTest, TimersTickExactlyAsVirtualTimeAdvancesAndStopAfterKillTimer) {
  WindowSystem::BindGuiThread();
  Recorder window;
  ASSERT_TRUE(window.Create(nullptr, "w", 0, CRect(0, 0, 10, 10), nullptr, 1));
  window.SetTimer(1, 100);
  window.SetTimer(2, 250);
  clock.Advance(99);
  WindowSystem::PumpPending();
  EXPECT_TRUE(window.ticks.empty());
  clock.Advance(1);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.ticks, (std::vector<std::pair<UINT_PTR, uint64_t>>{{1, 100}}));

  // A jump of 400 ms (a pump that fell behind) gives one tick per timer, not one per
  // period missed, in the order they fell due; the next tick of each falls on the first
  // of its period boundaries after now.
  window.ticks.clear();
  clock.Advance(400);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.TakeTickIds(), (std::vector<UINT_PTR>{1, 2}));
  clock.Advance(99);
  WindowSystem::PumpPending();
  EXPECT_TRUE(window.ticks.empty());
  clock.Advance(1);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.ticks, (std::vector<std::pair<UINT_PTR, uint64_t>>{{1, 600}}));
  window.ticks.clear();

  EXPECT_TRUE(window.KillTimer(1));
  EXPECT_FALSE(window.KillTimer(1));
  clock.Advance(900);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.TakeTickIds(), (std::vector<UINT_PTR>{2}));

  // Setting an existing id restarts it from now with the new period.
  window.SetTimer(2, 30);
  clock.Advance(29);
  WindowSystem::PumpPending();
  EXPECT_TRUE(window.ticks.empty());
  clock.Advance(1);
  WindowSystem::PumpPending();
  ASSERT_EQ(window.ticks.size(), 1u);
  EXPECT_EQ(window.ticks[0].second, 1530u);
}

// The running pump (here GetMessage) paints a window invalidated every millisecond once
// a display frame, and runs a redraw request asked for every millisecond once a frame,
// just before that frame's paint.
TEST_F(WindowTest, TheRunningPumpPaintsOnceAFrameWithTheRequestsOfThatFrame) {
  WindowSystem::BindGuiThread();
  Recorder window;
  ASSERT_TRUE(window.Create(nullptr, "w", WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 1));
  WindowSystem::PumpPending();
  ASSERT_EQ(window.paints, 1);
  std::vector<int> paintsBeforeRequests;
  window.SetTimer(1, 1);
  constexpr int kMs = 320;
  for (int ms = 1; ms <= kMs; ++ms) {
    clock.Advance(1);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg));
    ASSERT_EQ(msg.message, WM_TIMER);
    window.InvalidateRect(CRect(ms % 50, 0, ms % 50 + 1, 1), FALSE);
    WindowSystem::PostRequestToGuiThread(window.m_hWnd, CRect(0, 0, 1, 1),
                                         [&] { paintsBeforeRequests.push_back(window.paints); });
  }
  const int paints = window.paints - 1;
  EXPECT_GE(paints, kMs / 17 - 1);
  EXPECT_LE(paints, kMs / 16 + 1);
  ASSERT_FALSE(paintsBeforeRequests.empty());
  for (size_t i = 1; i < paintsBeforeRequests.size(); ++i)
    EXPECT_EQ(paintsBeforeRequests[i], paintsBeforeRequests[i - 1] + 1) << i;
}

TEST_F(WindowTest, TheRunningPumpWakesForATimerSetFromAnotherThread) {
  std::promise<void> bound;
  Recorder window;
  Thread gui([&] {
    WindowSystem::BindGuiThread();
    ASSERT_TRUE(window.Create(nullptr, "w", 0, CRect(0, 0, 10, 10), nullptr, 1));
    bound.set_value();
    WindowSystem::RunMessageLoop();
  });
  bound.get_future().get();
  window.SetTimer(5, 50);  // from this thread
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(50);
  // The tick's handler posts nothing; quit after it to see it was delivered.
  Thread waiter([&] {
    while (window.tickCount == 0) std::this_thread::yield();
    window.KillTimer(5);
    PostQuitMessage(0);
  });
  waiter.Join();
  gui.Join();
  ASSERT_EQ(window.ticks.size(), 1u);
  EXPECT_EQ(window.ticks[0], (std::pair<UINT_PTR, uint64_t>{5, 50}));
}

TEST_F(WindowTest, InvalidationsCoalesceIntoOnePaintOfTheUnionOnlyWhileVisible) {
  WindowSystem::BindGuiThread();
  Recorder window;
  ASSERT_TRUE(window.Create(nullptr, "w", 0, CRect(100, 50, 200, 150), nullptr, 1));
  window.InvalidateRect(CRect(0, 0, 10, 10), FALSE);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.paints, 0);  // hidden: the update area waits

  window.ShowWindow(SW_SHOW);
  WindowSystem::PumpPending();
  EXPECT_EQ(window.paints, 1);
  EXPECT_EQ(window.erases, 1);
  EXPECT_EQ(window.lastPaint, CRect(0, 0, 100, 100));
  EXPECT_EQ(Screen::Instance().Display()->GetPixel(100, 50), RGB(10, 20, 30));
  EXPECT_EQ(Screen::Instance().Display()->GetPixel(99, 50), RGB(0, 0, 0));

  // Several invalidations, from this thread and a worker, give one paint of their union,
  // which draws on the invalidated areas only.
  window.fill = RGB(40, 50, 60);
  window.InvalidateRect(CRect(10, 10, 20, 20), FALSE);
  Thread worker([&] { window.InvalidateRect(CRect(30, 5, 40, 15), FALSE); });
  worker.Join();
  WindowSystem::PumpPending();
  EXPECT_EQ(window.paints, 2);
  EXPECT_EQ(window.erases, 1);
  EXPECT_EQ(window.lastPaint, CRect(10, 5, 40, 20));
  const auto at = [](int x, int y) { return Screen::Instance().Display()->GetPixel(100 + x, 50 + y); };
  EXPECT_EQ(at(10, 10), RGB(40, 50, 60));
  EXPECT_EQ(at(39, 5), RGB(40, 50, 60));
  EXPECT_EQ(at(25, 10), RGB(10, 20, 30));  // between the two areas
  EXPECT_EQ(at(15, 7), RGB(10, 20, 30));   // above the first
  EXPECT_EQ(at(35, 17), RGB(10, 20, 30));  // below the second
}

// Redraw requests from a worker: one queued request per window and area, whatever the
// burst; other areas and windows queue their own; a request made once the queued one has
// run queues again; a destroyed window's request is dropped.
TEST_F(WindowTest, RequestsForTheSameWindowAndAreaCoalesceWhileQueued) {
  WindowSystem::BindGuiThread();
  Recorder a, b;
  ASSERT_TRUE(a.Create(nullptr, "a", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
  ASSERT_TRUE(b.Create(nullptr, "b", WS_VISIBLE, CRect(20, 0, 30, 10), nullptr, 2));
  WindowSystem::PumpPending();
  const CRect bar(0, 0, 10, 5), line(0, 5, 10, 10);
  std::vector<std::string> runs;
  const auto request = [&](HWND hwnd, const CRect& area, std::string name) {
    WindowSystem::PostRequestToGuiThread(hwnd, area, [&runs, name] { runs.push_back(name); });
  };
  Thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      request(a.m_hWnd, bar, "a bar");
      request(a.m_hWnd, line, "a line");
      request(b.m_hWnd, bar, "b bar");
    }
  });
  worker.Join();
  WindowSystem::PumpPending();
  EXPECT_EQ(runs, (std::vector<std::string>{"a bar", "a line", "b bar"}));

  // A request made while the queued one runs is a new one.
  runs.clear();
  WindowSystem::PostRequestToGuiThread(a.m_hWnd, bar, [&] {
    runs.push_back("first");
    request(a.m_hWnd, bar, "again");
  });
  WindowSystem::PumpPending();
  EXPECT_EQ(runs, (std::vector<std::string>{"first", "again"}));

  runs.clear();
  request(b.m_hWnd, bar, "gone");
  b.DestroyWindow();
  request(a.m_hWnd, bar, "kept");
  WindowSystem::PumpPending();
  EXPECT_EQ(runs, (std::vector<std::string>{"kept"}));
}

TEST_F(WindowTest, ChildrenWithIdsPaintAfterTheirParentAndShowFromAWorkerRunsOnTheGuiThread) {
  WindowSystem::BindGuiThread();
  Recorder parent, child;
  parent.fill = RGB(1, 1, 1);
  child.fill = RGB(2, 2, 2);
  ASSERT_TRUE(parent.Create(nullptr, "p", WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD, CRect(10, 10, 30, 30), &parent, 0xE901));
  EXPECT_EQ(parent.GetDlgItem(0xE901), &child);
  EXPECT_EQ(child.GetParent(), &parent);
  EXPECT_EQ(child.SetDlgCtrlID(0xE900), 0xE901);
  EXPECT_EQ(child.GetDlgCtrlID(), 0xE900);

  // A worker's ShowWindow waits for the GUI thread (this one) to carry it out.
  std::atomic<bool> shown{false};
  Thread worker([&] {
    child.ShowWindow(SW_SHOW);
    shown = true;
  });
  while (!shown) WindowSystem::PumpPending();
  worker.Join();
  EXPECT_TRUE(child.IsWindowVisible());
  EXPECT_EQ(child.showThread, std::this_thread::get_id());
  parent.Invalidate();
  WindowSystem::PumpPending();
  const auto& screen = *Screen::Instance().Display();
  EXPECT_EQ(screen.GetPixel(10, 10), RGB(2, 2, 2));  // the child stays on top
  EXPECT_EQ(screen.GetPixel(30, 30), RGB(1, 1, 1));

  child.ShowWindow(SW_HIDE);
  WindowSystem::PumpPending();
  EXPECT_EQ(screen.GetPixel(10, 10), RGB(1, 1, 1));  // the parent repaints what it covered
  parent.ShowWindow(SW_HIDE);
  EXPECT_FALSE(child.IsWindowVisible());
}

TEST_F(WindowTest, APaintNeverDrawsOverAWindowAboveIt) {
  WindowSystem::BindGuiThread();
  // A popup made before the frame, as the instrument's popups are, still lies above it.
  Recorder lower, upper, frame, view;
  lower.fill = RGB(3, 3, 3);
  upper.fill = RGB(4, 4, 4);
  frame.fill = RGB(1, 1, 1);
  view.fill = RGB(2, 2, 2);
  ASSERT_TRUE(lower.Create(nullptr, "lower", WS_POPUP, CRect(100, 100, 200, 200), nullptr, 0));
  ASSERT_TRUE(upper.Create(nullptr, "upper", WS_POPUP, CRect(150, 150, 250, 250), nullptr, 0));
  ASSERT_TRUE(frame.Create(nullptr, "frame", WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
  ASSERT_TRUE(view.Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &frame, 1));
  WindowSystem::PumpPending();
  upper.ShowWindow(SW_SHOW);
  lower.ShowWindow(SW_SHOW);  // shown last: it comes to the top
  WindowSystem::PumpPending();
  const auto& screen = *Screen::Instance().Display();
  auto shows = [&](std::vector<std::pair<CPoint, COLORREF>> expected) {
    for (auto [point, colour] : expected) EXPECT_EQ(screen.GetPixel(point.x, point.y), colour) << point.x << "," << point.y;
  };
  shows({{{120, 120}, lower.fill}, {{170, 170}, lower.fill}, {{220, 220}, upper.fill}, {{50, 50}, view.fill}});

  // The view's repaints, its own drawing context and the frame's repaint stay below both.
  view.Invalidate();
  frame.Invalidate();
  WindowSystem::PumpPending();
  CDC* dc = view.GetDC();
  CRect all(0, 0, 640, 480);
  dc->FillSolidRect(&all, RGB(5, 5, 5));
  view.ReleaseDC(dc);
  shows({{{120, 120}, lower.fill}, {{170, 170}, lower.fill}, {{220, 220}, upper.fill}, {{50, 50}, RGB(5, 5, 5)}});

  // Moving a popup away shows what it covered again; a hidden one leaves no trace.
  upper.MoveWindow(300, 300, 100, 100);
  WindowSystem::PumpPending();
  shows({{{220, 220}, view.fill}, {{350, 350}, upper.fill}, {{170, 170}, lower.fill}});
  lower.ShowWindow(SW_HIDE);
  WindowSystem::PumpPending();
  shows({{{120, 120}, view.fill}, {{170, 170}, view.fill}, {{350, 350}, upper.fill}});
}

// ---- application, frame, view and document ----

class TestDoc : public CDocument {};

class TestView : public CView {
 public:
  int draws = 0;
  void OnDraw(CDC* dc) override {
    ++draws;
    CRect r(0, 0, 640, 480);
    dc->FillSolidRect(&r, RGB(0, 0, 255));
  }
};

class TestFrame : public CFrameWnd {
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    // The frame's edge lies outside the screen.
    cs.x = -2;
    cs.y = -2;
    cs.cx = GetSystemMetrics(SM_CXSCREEN) + 5;
    cs.cy = GetSystemMetrics(SM_CYSCREEN) + 5;
    return TRUE;
  }
};

class TestApp : public CWinApp {
 public:
  bool exited = false;
  BOOL InitInstance() override {
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame),
                                          RUNTIME_CLASS(TestView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!ProcessShellCommand(info)) return FALSE;
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    PostQuitMessage(7);
    return TRUE;
  }
  int ExitInstance() override {
    exited = true;
    return CWinApp::ExitInstance();
  }
};

TEST_F(WindowTest, TheApplicationBuildsItsFrameViewAndDocumentAndRunsUntilQuit) {
  TestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(), 7);
  EXPECT_TRUE(app.exited);
  WindowSystem::PumpPending();  // the quit came before the views' first paint

  auto* frame = dynamic_cast<TestFrame*>(app.m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<TestView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
  EXPECT_NE(dynamic_cast<TestDoc*>(view->GetDocument()), nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), view->GetDocument());
  EXPECT_EQ(CWnd::GetFocus(), view);

  // The view fills the frame's client area, which starts at the screen's corner.
  CRect onScreen;
  view->GetWindowRect(&onScreen);
  EXPECT_EQ(onScreen, CRect(0, 0, 641, 481));
  EXPECT_GE(view->draws, 1);
  EXPECT_EQ(Screen::Instance().Display()->GetPixel(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(Screen::Instance().Display()->GetPixel(639, 479), RGB(0, 0, 255));

  // Destroying the main window asks the pump to end.
  frame->DestroyWindow();
  bool quit = false;
  WindowSystem::PumpPending(&quit);
  EXPECT_TRUE(quit);
  delete frame;
  delete view;
}

}  // namespace
