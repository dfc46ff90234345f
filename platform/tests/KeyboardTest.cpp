#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/TextRecord.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

struct Event {
  char hook;  // which hook saw it: 'a', 'b', or 'w' for the window
  UINT message;
  UINT code;
  DWORD time;
  bool operator==(const Event&) const = default;
};
std::vector<Event> g_events;
HHOOK g_hookA = nullptr;
HHOOK g_hookB = nullptr;
UINT g_swallow = 0;  // hook B swallows this code

LRESULT HookA(int code, WPARAM wParam, LPARAM lParam) {
  auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
  g_events.push_back({'a', static_cast<UINT>(wParam), key->vkCode, key->time});
  return CallNextHookEx(nullptr, code, wParam, lParam);  // the handle is not needed
}

LRESULT HookB(int code, WPARAM wParam, LPARAM lParam) {
  auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
  g_events.push_back({'b', static_cast<UINT>(wParam), key->vkCode, key->time});
  if (key->vkCode == g_swallow) return 1;
  return CallNextHookEx(g_hookB, code, wParam, lParam);
}

class KeyWindow : public CWnd {
 protected:
  void OnKeyDown(UINT key, UINT, UINT) override {
    g_events.push_back({'w', WM_KEYDOWN, key, GetTickCount()});
  }
  void OnKeyUp(UINT key, UINT, UINT) override { g_events.push_back({'w', WM_KEYUP, key, GetTickCount()}); }
};

// A window that notes its keys under its tag, and whose key-up of `moves` gives the focus to
// `next`, as a soft key opens a dialog and the dialog's key closes it.
class FocusWindow : public CWnd {
 public:
  explicit FocusWindow(char tag) : m_tag(tag) {}
  CWnd* next = nullptr;
  UINT moves = 0;

 protected:
  void OnKeyDown(UINT key, UINT, UINT) override { g_events.push_back({m_tag, WM_KEYDOWN, key, GetTickCount()}); }
  void OnKeyUp(UINT key, UINT, UINT) override {
    g_events.push_back({m_tag, WM_KEYUP, key, GetTickCount()});
    if (key == moves && next) next->SetFocus();
  }

 private:
  char m_tag;
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystem::Reset();
    Keyboard::Instance().Reset();
    WindowSystem::BindGuiThread();
    g_events.clear();
    g_swallow = 0;
    g_hookA = SetWindowsHookEx(WH_KEYBOARD_LL, HookA, nullptr, 0);
    g_hookB = SetWindowsHookEx(WH_KEYBOARD_LL, HookB, nullptr, 0);
    ASSERT_TRUE(window.Create(nullptr, "keys", 0, CRect(0, 0, 10, 10), nullptr, 0));
    window.SetFocus();
  }
  void TearDown() override {
    Keyboard::Instance().Reset();
    WindowSystem::Reset();
  }
  // Advances virtual time in 10 ms steps, handling what falls due at each.
  void Pass(uint64_t ms) {
    WindowSystem::PumpPending();
    for (uint64_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      WindowSystem::PumpPending();
    }
  }
  // The events one observer saw.
  static std::vector<Event> Seen(char who) {
    std::vector<Event> out;
    for (const Event& e : g_events)
      if (e.hook == who) out.push_back(e);
    return out;
  }
  test::VirtualClock clock;
  KeyWindow window;
};

TEST_F(KeyboardTest, AScriptedFeedDeliversDownRepeatUpThroughTheHooksInOrder) {
  std::vector<KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyFeed("# soft key, then a held scale key\n"
                           "press F1\n"
                           "hold VDIV_UP 3   # three repeats\n"
                           "wait 500\n"
                           "press 85\n",
                           steps, error))
      << error;
  StartKeyFeed(steps);
  Pass(2000);
  EXPECT_TRUE(KeyFeedFinished());

  const std::vector<Event> expected = {
      {'a', WM_KEYDOWN, 77, 0},   {'a', WM_KEYUP, 77, 0},     {'a', WM_KEYDOWN, 88, 0},
      {'a', WM_KEYDOWN, 88, 500}, {'a', WM_KEYDOWN, 88, 600}, {'a', WM_KEYDOWN, 88, 700},
      {'a', WM_KEYUP, 88, 800},   {'a', WM_KEYDOWN, 85, 1300}, {'a', WM_KEYUP, 85, 1300},
  };
  EXPECT_EQ(Seen('a'), expected);
  // The second hook sees each event right after the first; the window gets them all.
  auto relabel = [](std::vector<Event> events) {
    for (Event& e : events) e.hook = 'a';
    return events;
  };
  EXPECT_EQ(relabel(Seen('b')), expected);
  EXPECT_EQ(relabel(Seen('w')), expected);
  for (size_t i = 0; i < g_events.size(); ++i) {
    if (g_events[i].hook == 'b') {
      EXPECT_EQ(g_events[i - 1].hook, 'a') << i;
    }
  }
}

TEST_F(KeyboardTest, AnAwaitingFeedGoesOnOnceTheHostFileExistsHoweverLongItTakes) {
  test::TempRoot root;
  const std::string go = root.Host("go").string();
  std::vector<KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyFeed("await " + go + "\npress F1\n", steps, error)) << error;
  StartKeyFeed(steps);
  // The script that writes the file may be slow on a busy machine: the feed waits on.
  Pass(2 * kFeedStepLimitMs);
  EXPECT_FALSE(KeyFeedFinished());
  EXPECT_TRUE(Seen('w').empty());
  std::ofstream(go).put('\n');
  Pass(100);
  EXPECT_TRUE(KeyFeedFinished());
  const DWORD pressed = 2 * kFeedStepLimitMs + 50;
  EXPECT_EQ(Seen('w'), (std::vector<Event>{{'w', WM_KEYDOWN, 77, pressed}, {'w', WM_KEYUP, 77, pressed}}));
}

TEST_F(KeyboardTest, AFeedHoldsItsKeysWhileTheProgramTakesNoneAndRunsEverythingElse) {
  test::TempRoot root;
  const std::string go = root.Host("go").string();
  std::ofstream(go).put('\n');
  std::vector<KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyFeed("await " + go + "\nwait 200\npress F1\nwait 300\nhold F2 1\n", steps, error)) << error;
  Keyboard::Instance().SetKeysTaken(false);
  StartKeyFeed(steps);
  Pass(1000);
  EXPECT_FALSE(KeyFeedFinished());
  EXPECT_TRUE(g_events.empty());
  // Taking keys again (at 1000 ms) lets the feed go on from the key it stopped at.
  Keyboard::Instance().SetKeysTaken(true);
  Pass(2000);
  EXPECT_TRUE(KeyFeedFinished());
  EXPECT_EQ(Seen('w'), (std::vector<Event>{{'w', WM_KEYDOWN, 77, 1000},
                                           {'w', WM_KEYUP, 77, 1000},
                                           {'w', WM_KEYDOWN, 53, 1300},
                                           {'w', WM_KEYDOWN, 53, 1800},
                                           {'w', WM_KEYUP, 53, 1900}}));
  // Keys the program stops taking midway hold the rest of the feed again.
  ASSERT_TRUE(ParseKeyFeed("press F3\nwait 100\npress F4\n", steps, error)) << error;
  g_events.clear();
  StartKeyFeed(steps);
  Pass(0);
  Keyboard::Instance().SetKeysTaken(false);
  Pass(500);
  EXPECT_EQ(Seen('w'), (std::vector<Event>{{'w', WM_KEYDOWN, 55, 3000}, {'w', WM_KEYUP, 55, 3000}}));
  Keyboard::Instance().Reset();
  EXPECT_TRUE(Keyboard::Instance().KeysTaken());
}

TEST_F(KeyboardTest, AFeedGoesOnAfterAHoldWhoseKeyMakesTheProgramPressAKeyOfItsOwn) {
  // As the slot browser does when a held soft key opens it: on the key-down it presses
  // key 38 into the input, which takes the repeat over from the held key.
  static bool pressed;
  pressed = false;
  HHOOK browser = SetWindowsHookEx(
      WH_KEYBOARD_LL,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
        if (wParam == WM_KEYDOWN && key->vkCode == 53 && !std::exchange(pressed, true))
          WindowSystem::PostToGuiThread([] {
            InjectKey(38, true);
            InjectKey(38, false);
          });
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, 0);
  std::vector<KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyFeed("press F1\nhold F2 3\npress F3\n", steps, error)) << error;
  StartKeyFeed(steps);
  Pass(2000);
  UnhookWindowsHookEx(browser);
  EXPECT_TRUE(KeyFeedFinished());
  // The held key stays down until its hold ends (500 ms to the first repeat, three
  // repeats 100 ms apart, the key-up 100 ms after the last); the feed goes on then.
  EXPECT_EQ(Seen('w'), (std::vector<Event>{{'w', WM_KEYDOWN, 77, 0},
                                           {'w', WM_KEYUP, 77, 0},
                                           {'w', WM_KEYDOWN, 53, 0},
                                           {'w', WM_KEYDOWN, 38, 0},
                                           {'w', WM_KEYUP, 38, 0},
                                           {'w', WM_KEYUP, 53, 800},
                                           {'w', WM_KEYDOWN, 55, 800},
                                           {'w', WM_KEYUP, 55, 800}}));
}

TEST_F(KeyboardTest, AKeyThatWaitsForTheProgramsOwnBoundEndsTheFeedAndTheTextLogSaysWhere) {
  test::TempRoot root;
  const std::string log = root.Host("texts.log").string();
  ASSERT_TRUE(StartTextRecording(log));
  std::vector<KeyFeedStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyFeed("wait 10\n\n  hold F4 2  \npress F2\n", steps, error)) << error;
  Keyboard::Instance().SetKeysTaken(false);
  uint64_t readyMs = 0;
  StartKeyFeed(steps, [&readyMs] { return readyMs; });
  Pass(kFeedStepLimitMs - 1000);
  // Time in which the program's threads stood ready to run while the machine ran other
  // work is not the program's.
  readyMs += 20000;
  clock.Advance(20000);
  Pass(500);
  EXPECT_FALSE(KeyFeedFinished());
  Pass(1000);
  EXPECT_TRUE(KeyFeedFinished());
  // Nothing after the step it gave up on runs, even once the program takes keys.
  Keyboard::Instance().SetKeysTaken(true);
  Pass(1000);
  EXPECT_TRUE(Seen('w').empty());
  StopTextRecording();
  std::ifstream file(log);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\tKey feed: gave up at line 3 (hold F4 2): the instrument took no keys for 300 s\n"),
            std::string::npos)
      << text;
}

TEST_F(KeyboardTest, AHookThatSwallowsAKeyKeepsItFromTheWindowAndUnhookingRemovesIt) {
  g_swallow = 71;
  InjectKey(71, true);
  InjectKey(71, false);
  Pass(0);
  EXPECT_EQ(Seen('b').size(), 2u);
  EXPECT_TRUE(Seen('w').empty());

  EXPECT_TRUE(UnhookWindowsHookEx(g_hookB));
  EXPECT_FALSE(UnhookWindowsHookEx(g_hookB));
  g_events.clear();
  Keyboard::Instance().Press(71);
  Pass(0);
  EXPECT_EQ(Seen('a').size(), 2u);
  EXPECT_TRUE(Seen('b').empty());
  EXPECT_EQ(Seen('w'), (std::vector<Event>{{'w', WM_KEYDOWN, 71, 0}, {'w', WM_KEYUP, 71, 0}}));
}

// Keys queued before the pump takes any (a busy program) reach the window that has the
// focus as each is taken, as the device reads its keys: those after the key that opens a
// dialog go to the dialog, those after the dialog's closing key back to the view.
TEST_F(KeyboardTest, KeysQueuedBehindAKeyThatMovesTheFocusReachTheWindowItMovedTo) {
  FocusWindow view('v'), dialog('d');
  ASSERT_TRUE(view.Create(nullptr, "view", 0, CRect(0, 0, 10, 10), nullptr, 0));
  ASSERT_TRUE(dialog.Create(nullptr, "dialog", 0, CRect(0, 0, 10, 10), nullptr, 0));
  view.next = &dialog;
  view.moves = 50;
  dialog.next = &view;
  dialog.moves = 52;
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    g_events.clear();
    view.SetFocus();
    for (UINT key : {50u, 51u, 52u, 53u}) Keyboard::Instance().Press(key);
    Pass(0);
    const auto pressed = [](char who, std::initializer_list<UINT> keys) {
      std::vector<Event> events;
      for (UINT key : keys) events.insert(events.end(), {{who, WM_KEYDOWN, key, 0}, {who, WM_KEYUP, key, 0}});
      return events;
    };
    EXPECT_EQ(Seen('v'), pressed('v', {50, 53}));
    EXPECT_EQ(Seen('d'), pressed('d', {51, 52}));
  }
}

TEST_F(KeyboardTest, AHeldKeyRepeatsAtTheRepeatRateUntilReleased) {
  Keyboard::Instance().SetRepeatRate(300, 50);
  Keyboard::Instance().KeyDown(83);
  Pass(400);
  Keyboard::Instance().KeyUp(83);
  Pass(200);
  std::vector<DWORD> downs;
  for (const Event& e : Seen('a'))
    if (e.message == WM_KEYDOWN) downs.push_back(e.time);
  EXPECT_EQ(downs, (std::vector<DWORD>{0, 300, 350, 400}));
  EXPECT_EQ(Seen('a').back(), (Event{'a', WM_KEYUP, 83, 400}));
}

TEST_F(KeyboardTest, FeedLinesAreCheckedAndKeyNamesResolve) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"press NOPE", "line 1: unknown key \"NOPE\""},
      {"\n\nhold F2", "line 3: hold needs a repeat count"},
      {"wait -5", "line 1: wait needs milliseconds"},
      {"press F1 F2", "line 1: unexpected \"F2\""},
      {"jump F1", "line 1: unknown command \"jump\""},
      {"await", "line 1: await needs a file name"},
  };
  for (const Case& c : cases) {
    std::vector<KeyFeedStep> steps;
    std::string error;
    EXPECT_FALSE(ParseKeyFeed(c.text, steps, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(KeyCodeByName("f5"), 71u);
  EXPECT_EQ(KeyCodeByName("run_stop"), 85u);
  EXPECT_EQ(KeyCodeByName("0"), std::nullopt);
  EXPECT_EQ(KeyCodeForPcKey("Page Up"), 76u);
  EXPECT_EQ(KeyCodeForPcKey("F3"), 55u);
  EXPECT_EQ(KeyCodeForPcKey("Escape"), std::nullopt);
  // Every key has its own code and its own PC key.
  for (const auto& a : FrontPanelKeys())
    for (const auto& b : FrontPanelKeys())
      if (&a != &b) {
        EXPECT_NE(a.code, b.code) << a.name << " " << b.name;
        EXPECT_STRNE(a.pcKey, b.pcKey) << a.name << " " << b.name;
      }
}

}  // namespace
