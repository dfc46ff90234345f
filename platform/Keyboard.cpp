/*
 * Maps key names to panel key codes and turns key requests and scripted steps into keyboard
 * messages. Requests are posted to the GUI thread, where StartHold and Release manage one
 * repeating key and its timer. Deliver notes the key's state, runs the hook chain and posts the
 * message unless a hook takes it. The key feed runs on the same thread: ParseKeyFeed makes the
 * steps, and RunFeed works through them until one must wait, then is entered again from a timer, a
 * posted call, the end of a hold or SetKeysTaken. A generation number drops calls left from an
 * earlier feed.
 */
#include "platform/Keyboard.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Screen.h"
#include "platform/Text.h"
#include "platform/TextRecord.h"

namespace platform {

// ---- key names ----

const std::vector<FrontPanelKey>& FrontPanelKeys() {
  static const std::vector<FrontPanelKey> keys = {
      {"F1", 77, "F1", "soft key 1"},
      {"F2", 53, "F2", "soft key 2"},
      {"F3", 55, "F3", "soft key 3"},
      {"F4", 50, "F4", "soft key 4"},
      {"F5", 71, "F5", "soft key 5"},
      {"CHANNEL", 78, "C", "channel menu"},
      {"TRIGGER", 83, "T", "trigger menu"},
      {"HORIZONTAL", 80, "H", "horizontal menu"},
      {"ACQUIRE", 84, "A", "acquire menu"},
      {"DISPLAY", 74, "D", "display menu"},
      {"CURSOR", 75, "U", "cursor menu"},
      {"MEASURE", 54, "M", "measure menu"},
      {"MATH", 49, "F", "math/FFT menu"},
      {"UTILITY", 66, "Y", "utility menu"},
      {"METER", 37, "V", "multimeter"},
      {"LOGGER", 51, "L", "data logger"},
      {"HELP", 70, "F9", "help"},
      {"HARDCOPY", 72, "F10", "hardcopy (save or print the screen)"},
      {"RUN_STOP", 85, "Space", "run/stop"},
      {"AUTOSCALE", 86, "Return", "auto-scale"},
      {"CH1_VDIV_UP", 88, "W", "channel 1 volts/div coarser"},
      {"CH1_VDIV_DOWN", 87, "Q", "channel 1 volts/div finer"},
      {"CH2_VDIV_UP", 52, "R", "channel 2 volts/div coarser"},
      {"CH2_VDIV_DOWN", 67, "E", "channel 2 volts/div finer"},
      {"TDIV_UP", 39, "X", "time/div slower"},
      {"TDIV_DOWN", 56, "Z", "time/div faster"},
      // A larger position word stands lower on the screen: the key that moves a trace
      // up is the one that lowers its channel's word (81 and 76).
      {"CH1_POS_UP", 81, "Up", "channel 1 trace up"},
      {"CH1_POS_DOWN", 82, "Down", "channel 1 trace down"},
      {"CH2_POS_UP", 76, "PageUp", "channel 2 trace up"},
      {"CH2_POS_DOWN", 57, "PageDown", "channel 2 trace down"},
      {"HPOS_LEFT", 68, "Left", "horizontal position decrease"},
      {"HPOS_RIGHT", 69, "Right", "horizontal position increase"},
      // The keypad's four direction keys: they move in every dialog and adjust the value
      // of the soft key in use that shows the adjust icon.
      {"NAME_LEFT", 79, ",", "left: dialogs, left/right adjusted values, file-name cursor"},
      {"NAME_RIGHT", 38, ".", "right: dialogs, left/right adjusted values, file-name cursor"},
      {"PAGE_BACK", 40, "-", "up: dialogs, raises up/down adjusted values, help page back"},
      {"PAGE_NEXT", 65, "=", "down: dialogs, lowers up/down adjusted values, help page forward"},
  };
  return keys;
}

// Panel names win over the aliases, and both win over a plain number. "CH1_VDIV_UP", "vdiv_up" and
// "88" all give 88.
std::optional<UINT> KeyCodeByName(std::string_view name) {
  static const std::pair<const char*, UINT> aliases[] = {{"VDIV_UP", 88}, {"VDIV_DOWN", 87}};
  for (const auto& key : FrontPanelKeys())
    if (EqualsNoCase(name, key.name)) return key.code;
  for (const auto& [alias, code] : aliases)
    if (EqualsNoCase(name, alias)) return code;
  UINT code = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
  // The whole word must be a decimal number from 1 to 255: "0", "256" and "77x" give no code.
  if (ec == std::errc() && end == name.data() + name.size() && code > 0 && code < 256) return code;
  return std::nullopt;
}

std::optional<UINT> KeyCodeForPcKey(std::string_view pcKeyName) {
  std::string compact;
  for (char c : pcKeyName)
    if (c != ' ') compact += c;  // SDL spells "Page Up"
  for (const auto& key : FrontPanelKeys())
    if (EqualsNoCase(compact, key.pcKey)) return key.code;
  return std::nullopt;
}

// ---- hook chain ----

namespace {

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
};

// The mutex guards both the list and the handle counter. Hooks run in the order they were
// installed, the oldest first.
struct HookChain {
  std::mutex mutex;
  std::vector<Hook> hooks;
  // Starts at 1 so that the first handle is not null, which SetWindowsHookEx returns for a
  // refusal.
  uintptr_t next = 1;
};

HookChain& Chain() {
  static HookChain chain;
  return chain;
}

// Position in the chain of the hook after the one running on this thread; 0 when no
// hook runs. The chain can change while a hook runs; the position is then approximate.
thread_local size_t t_nextHook = 0;

// Runs the hook at index, which reaches the later ones only by calling CallNextHookEx. Past the
// end of the chain the result is 0, meaning that no hook took the event.
LRESULT RunChainFrom(size_t index, int code, WPARAM wParam, LPARAM lParam) {
  HOOKPROC proc;
  {
    // The lock covers only the lookup. The mutex is not recursive, so a hook that installs,
    // removes or calls on to another hook would deadlock if it were still held during proc.
    std::lock_guard lock(Chain().mutex);
    if (index >= Chain().hooks.size()) return 0;
    proc = Chain().hooks[index].proc;
  }
  // The old position is put back afterwards, so nested calls unwind correctly. With hooks 0 and 1,
  // hook 0 runs with position 1, its CallNextHookEx runs hook 1 with position 2, and on return the
  // position is 1 again.
  const size_t saved = std::exchange(t_nextHook, index + 1);
  const LRESULT result = proc(code, wParam, lParam);
  t_nextHook = saved;
  return result;
}

LRESULT RunChain(int code, WPARAM wParam, LPARAM lParam) { return RunChainFrom(0, code, wParam, lParam); }

}  // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD) {
  if (idHook != WH_KEYBOARD_LL || !proc) return nullptr;
  std::lock_guard lock(Chain().mutex);
  HHOOK handle = reinterpret_cast<HHOOK>(Chain().next++);
  Chain().hooks.push_back({handle, proc});
  return handle;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  // The handle is not needed: the running hook's place in the chain is known.
  return t_nextHook ? RunChainFrom(t_nextHook, code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lock(Chain().mutex);
  // Handles come from a rising counter, so one already removed matches nothing and gives FALSE.
  return std::erase_if(Chain().hooks, [&](const Hook& h) { return h.handle == hook; }) ? TRUE : FALSE;
}

// ---- keyboard ----

Keyboard& Keyboard::Instance() {
  static Keyboard keyboard;
  return keyboard;
}

void Keyboard::Deliver(UINT message, UINT code) {
  KBDLLHOOKSTRUCT event;
  event.vkCode = code;
  event.flags = message == WM_KEYUP ? LLKHF_UP : 0;
  event.time = GetTickCount();
  // Noted before the hooks run, so the state follows the key even when a hook takes the event.
  // Codes beyond the table are delivered but not noted.
  if (code < m_down.size()) m_down[code] = message == WM_KEYDOWN;
  // A nonzero result means a hook took the key: no message is posted. The hooks get a pointer to a
  // local event, valid only during this call.
  if (RunChain(HC_ACTION, message, reinterpret_cast<LPARAM>(&event)) != 0) return;
  // lParam of a key message: repeat count 1, previous key state, transition state.
  const bool repeat = message == WM_KEYDOWN && m_held == code;
  // The low 32 bits are 1 for a first key-down, 0x40000001 for a repeat and 0xC0000001 for a
  // key-up.
  const LPARAM lParam = 1 | (repeat || message == WM_KEYUP ? (1 << 30) : 0) | (message == WM_KEYUP ? (1u << 31) : 0);
  PostInput(message, code, lParam);
}

// Replaces the repeat timer, so that at most one runs for the held key.
void Keyboard::Arm(UINT delay) {
  if (m_timer) platform::KillTimer(nullptr, m_timer);
  m_timer = platform::SetTimer(nullptr, 0, delay, &Keyboard::OnRepeat);
}

// One tick of the held key. m_repeatsLeft is negative for a key held until its key-up, otherwise
// the number of repeats still to send; at 0 this tick sends the key-up.
void Keyboard::OnRepeat(HWND, UINT, UINT_PTR id, DWORD) {
  Keyboard& k = Instance();
  // A tick of a timer that has since been replaced must not repeat the new key.
  if (id != k.m_timer) return;
  platform::KillTimer(nullptr, id);
  k.m_timer = 0;
  if (!k.m_held) return;
  if (k.m_repeatsLeft == 0) {
    k.Release(k.m_held);
    return;
  }
  if (k.m_repeatsLeft > 0) --k.m_repeatsLeft;
  k.Deliver(WM_KEYDOWN, k.m_held);
  k.Arm(k.m_period);
}

// Sends the key-down at once and arms the repeat. With a delay of 500 ms, a period of 100 ms and 2
// repeats, key-downs come at 0, 500 and 600 ms and the key-up at 700 ms, which is what m_holdEnd
// holds.
void Keyboard::StartHold(UINT code, int repeats, std::function<void()> done) {
  // A new key-down takes the repeat over from a key still held.
  if (m_timer) platform::KillTimer(nullptr, m_timer);
  m_timer = 0;
  // A counted hold has nobody else to send its key-up, so that is scheduled apart. A key held
  // without a count gets its key-up from a later Release.
  if (m_held && m_repeatsLeft >= 0) KeepCountedHold();
  // Zero while the key-down is delivered, so that Deliver does not mark this first one as a
  // repeat, even for the key that was already held.
  m_held = 0;
  Deliver(WM_KEYDOWN, code);
  m_held = code;
  m_repeatsLeft = repeats;
  // The first repeat after the delay, the others a period apart, the key-up a period
  // after the last.
  m_holdEnd = GetTickCount() + m_delay + static_cast<DWORD>(std::max(repeats, 0)) * m_period;
  m_done = std::move(done);
  Arm(m_delay);
}

// The displaced key stops repeating but still goes up at its planned time. If the hold above is
// displaced at 550 ms, its key-up follows 150 ms later. A time already reached becomes 1 ms.
void Keyboard::KeepCountedHold() {
  const DWORD now = GetTickCount();
  const UINT left = m_holdEnd > now ? m_holdEnd - now : 1;
  m_letGo.push_back({m_held, platform::SetTimer(nullptr, 0, left, &Keyboard::OnLetGo), std::exchange(m_done, nullptr)});
}

void Keyboard::OnLetGo(HWND, UINT, UINT_PTR id, DWORD) {
  platform::KillTimer(nullptr, id);
  Keyboard& k = Instance();
  const auto found = std::find_if(k.m_letGo.begin(), k.m_letGo.end(), [id](const LetGo& h) { return h.timer == id; });
  if (found == k.m_letGo.end()) return;
  // Taken out of the list before anything is called: a hook or the callback may change m_letGo,
  // which would leave the iterator invalid.
  const LetGo hold = std::move(*found);
  k.m_letGo.erase(found);
  k.Deliver(WM_KEYUP, hold.code);
  if (hold.done) hold.done();
}

// Repeat state is cleared only when code is the repeating key. For another key just the key-up
// goes out and the held one keeps repeating.
void Keyboard::Release(UINT code) {
  std::function<void()> done;
  if (m_held == code) {
    if (m_timer) platform::KillTimer(nullptr, m_timer);
    m_timer = 0;
    m_held = 0;
    done = std::exchange(m_done, nullptr);
  }
  Deliver(WM_KEYUP, code);
  // Called last, after the key-up and with the hold's state already cleared, so the callback can
  // start another hold.
  if (done) done();
}

void Keyboard::KeyDown(UINT code) {
  WindowSystem::PostToGuiThread([this, code] { StartHold(code, -1, nullptr); });
}

void Keyboard::KeyUp(UINT code) {
  WindowSystem::PostToGuiThread([this, code] { Release(code); });
}

void Keyboard::Press(UINT code) {
  // Down and up run in one posted call, so Release stops the repeat timer that StartHold has just
  // armed.
  WindowSystem::PostToGuiThread([this, code] {
    StartHold(code, -1, nullptr);
    Release(code);
  });
}

// Calls done after the key-up. Negative repeats become 0, since -1 would mean a hold without end;
// with 0 the key goes up after the first delay.
void Keyboard::Hold(UINT code, int repeats, std::function<void()> done) {
  WindowSystem::PostToGuiThread(
      [this, code, repeats, done = std::move(done)]() mutable { StartHold(code, std::max(repeats, 0), std::move(done)); });
}

void Keyboard::SetRepeatRate(UINT delayMs, UINT periodMs) {
  m_delay = std::max<UINT>(delayMs, 1);
  m_period = std::max<UINT>(periodMs, 1);
}

// Drops holds without sending their key-ups or calling their callbacks. The handle counter is not
// reset, so a handle from before matches no later hook.
void Keyboard::Reset() {
  if (m_timer) platform::KillTimer(nullptr, m_timer);
  m_timer = 0;
  m_held = 0;
  m_repeatsLeft = -1;
  m_done = nullptr;
  for (const LetGo& hold : m_letGo) platform::KillTimer(nullptr, hold.timer);
  m_letGo.clear();
  SetRepeatRate(500, 100);
  m_keysTaken = true;
  for (std::atomic<bool>& down : m_down) down = false;
  std::lock_guard lock(Chain().mutex);
  Chain().hooks.clear();
}

void InjectKey(UINT code, bool down) {
  if (down)
    Keyboard::Instance().KeyDown(code);
  else
    Keyboard::Instance().KeyUp(code);
}

// ---- key feed ----

bool ParseKeyFeed(std::string_view text, std::vector<KeyFeedStep>& steps, std::string& error) {
  steps.clear();
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string command, argument, extra;
    if (!(words >> command)) continue;
    auto fail = [&](const std::string& why) {
      error = Format("line %d: %s", number, why.c_str());
      return false;
    };
    // Refuses signs below zero, trailing characters and values too large for an int.
    auto number_of = [](const std::string& word, int& value) {
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
      return ec == std::errc() && end == word.data() + word.size() && value >= 0;
    };
    KeyFeedStep step;
    step.line = number;
    const size_t first = line.find_first_not_of(" \t\r");
    // The trimmed line, kept for messages: "  wait 20" has its first character at 2 and its last
    // at 8, giving the 7 characters "wait 20".
    step.text = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    const std::string verb = ToLowerAscii(command);
    if (verb == "press" || verb == "hold") {
      if (!(words >> argument)) return fail("a key name is missing");
      auto code = KeyCodeByName(argument);
      if (!code) return fail("unknown key \"" + argument + "\"");
      step.kind = verb == "press" ? KeyFeedStep::Press : KeyFeedStep::Hold;
      step.code = *code;
      if (step.kind == KeyFeedStep::Hold) {
        std::string count;
        if (!(words >> count) || !number_of(count, step.count)) return fail("hold needs a repeat count");
      }
    } else if (verb == "wait") {
      step.kind = KeyFeedStep::Wait;
      if (!(words >> argument) || !number_of(argument, step.count)) return fail("wait needs milliseconds");
    } else if (verb == "dump" || verb == "await") {
      step.kind = verb == "dump" ? KeyFeedStep::Dump : KeyFeedStep::Await;
      if (!(words >> step.path)) return fail(verb + " needs a file name");
    } else {
      return fail("unknown command \"" + command + "\"");
    }
    // Applies to every command, so a file name with a space in it is refused here.
    if (words >> extra) return fail("unexpected \"" + extra + "\"");
    steps.push_back(std::move(step));
  }
  return true;
}

namespace {

constexpr UINT kAwaitPollMs = 50;
constexpr UINT kFeedLimitLookMs = 1000;  // how often a key's wait looks at the program's time

// The feed in progress; touched only on the GUI thread.
struct FeedState {
  std::vector<KeyFeedStep> steps;
  size_t next = 0;
  UINT_PTR waitTimer = 0;
  uint64_t generation = 0;  // a new feed makes the callbacks of the old one stale
  bool pausedAtKey = false;  // the next step is a key the program does not take yet
  // The bound on a key that waits for the program to take keys: the step, and the
  // program's own time since it began to wait, looked at by the timer.
  UINT_PTR limitTimer = 0;
  size_t waitingStep = 0;
  OwnTime waited;
};
FeedState g_feed;
// Atomic because KeyFeedFinished reads it without going through the GUI thread.
std::atomic<bool> g_feedFinished{true};

void RunFeed(uint64_t generation);

void StopFeedTimers() {
  for (UINT_PTR* timer : {&g_feed.waitTimer, &g_feed.limitTimer}) {
    if (*timer) platform::KillTimer(nullptr, *timer);
    *timer = 0;
  }
}

// The feed ends at a key the program took no keys for over the bound of its own time,
// saying so where a person running it looks.
void OnFeedLimit(HWND, UINT, UINT_PTR id, DWORD) {
  if (id != g_feed.limitTimer) {
    platform::KillTimer(nullptr, id);
    return;
  }
  // The timer keeps running, so this looks again at the next tick until the program's own time
  // reaches the bound.
  if (g_feed.waited.Ms() < kFeedStepLimitMs) return;
  const KeyFeedStep& step = g_feed.steps[g_feed.waitingStep];
  const std::string note = Format("Key feed: gave up at line %d (%s): the instrument took no keys for %u s", step.line,
                                  step.text.c_str(), kFeedStepLimitMs / 1000);
  DebugPrintf("%s\r\n", note.c_str());
  RecordFeedNote(note);
  StopFeedTimers();
  g_feed.pausedAtKey = false;
  // Past the last step and with a new generation, neither a late callback nor SetKeysTaken can
  // resume the abandoned feed.
  g_feed.next = g_feed.steps.size();
  ++g_feed.generation;
  g_feedFinished = true;
}

// Starts the measure afresh for this step, so time spent waiting at an earlier key does not count.
void LimitFeedStep(size_t index) {
  if (g_feed.limitTimer) platform::KillTimer(nullptr, g_feed.limitTimer);
  g_feed.waitingStep = index;
  g_feed.waited.Start();
  g_feed.limitTimer = platform::SetTimer(nullptr, 0, kFeedLimitLookMs, OnFeedLimit);
}

void OnFeedWait(HWND, UINT, UINT_PTR id, DWORD) {
  // Timers repeat until killed, and a wait needs one tick. A stale timer is killed too, but does
  // not move the feed on.
  platform::KillTimer(nullptr, id);
  if (id != g_feed.waitTimer) return;
  g_feed.waitTimer = 0;
  RunFeed(g_feed.generation);
}

void OnFeedAwait(HWND, UINT, UINT_PTR id, DWORD) {
  if (id != g_feed.waitTimer) {
    platform::KillTimer(nullptr, id);
    return;
  }
  std::error_code error;
  // RunFeed has already advanced next, so the awaited step is the one before it. An error while
  // looking counts as not there, and the next tick tries again.
  if (!std::filesystem::exists(g_feed.steps[g_feed.next - 1].path, error)) return;
  platform::KillTimer(nullptr, id);
  g_feed.waitTimer = 0;
  RunFeed(g_feed.generation);
}

// Runs steps until one has to wait. That step arranges its own way back here and returns; a dump
// completes at once and the loop goes on.
void RunFeed(uint64_t generation) {
  if (generation != g_feed.generation) return;
  g_feed.pausedAtKey = false;
  if (g_feed.limitTimer) platform::KillTimer(nullptr, g_feed.limitTimer);
  g_feed.limitTimer = 0;
  while (g_feed.next < g_feed.steps.size()) {
    const KeyFeedStep& step = g_feed.steps[g_feed.next];
    const bool key = step.kind == KeyFeedStep::Press || step.kind == KeyFeedStep::Hold;
    // Checked before next advances, so that the resumed feed tries this same key again.
    if (key && !Keyboard::Instance().KeysTaken()) {
      DebugPrintf("Key feed: key %u waits until the instrument takes keys\r\n", step.code);
      g_feed.pausedAtKey = true;
      LimitFeedStep(g_feed.next);
      return;
    }
    ++g_feed.next;
    switch (step.kind) {
      case KeyFeedStep::Press:
        RecordKeyPress(static_cast<int>(step.code));
        InjectKey(step.code, true);
        InjectKey(step.code, false);
        // The two events are queued; the feed goes on after them.
        WindowSystem::PostToGuiThread([generation] { RunFeed(generation); });
        return;
      case KeyFeedStep::Hold:
        // The feed goes on after the key-up. If another key displaces this hold, the callback
        // moves with it to OnLetGo, so the feed does not stall.
        Keyboard::Instance().Hold(step.code, step.count, [generation] { RunFeed(generation); });
        return;
      case KeyFeedStep::Wait:
        g_feed.waitTimer = platform::SetTimer(nullptr, 0, static_cast<UINT>(step.count), OnFeedWait);
        return;
      case KeyFeedStep::Dump:
        Screen::Instance().DumpPng(step.path);
        break;
      case KeyFeedStep::Await:
        // No bound here: the script that gives the go-ahead knows how long its own work
        // takes, and ends the program when it gives up.
        g_feed.waitTimer = platform::SetTimer(nullptr, 0, kAwaitPollMs, OnFeedAwait);
        return;
    }
  }
  g_feedFinished = true;
}

}  // namespace

void StartKeyFeed(std::vector<KeyFeedStep> steps, std::function<uint64_t()> readyMs) {
  // Cleared before posting, so a caller that asks KeyFeedFinished right away does not see the end
  // of an earlier feed.
  g_feedFinished = false;
  WindowSystem::PostToGuiThread([steps = std::move(steps), readyMs = std::move(readyMs)]() mutable {
    // The old timers go before the steps are replaced, because their callbacks index into the
    // steps.
    StopFeedTimers();
    g_feed.steps = std::move(steps);
    g_feed.waited = OwnTime(std::move(readyMs));
    g_feed.next = 0;
    RunFeed(++g_feed.generation);
  });
}

bool KeyFeedFinished() { return g_feedFinished; }

void Keyboard::SetKeysTaken(bool taken) {
  // Only a change from not taking keys to taking them goes further; setting the same value again
  // does nothing.
  if (m_keysTaken.exchange(taken) == taken || !taken) return;
  NoteProgramUp();
  WindowSystem::PostToGuiThread([this] {
    // m_keysTaken is read again because it may have changed back before this posted call ran. The
    // feed then stays paused for the next change.
    if (g_feed.pausedAtKey && m_keysTaken) RunFeed(g_feed.generation);
  });
}

}  // namespace platform
