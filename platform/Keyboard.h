// The keypad. Front-panel keys are virtual-key codes. Key events enter the platform
// keyboard from the screen window, from a scripted key feed or from an injection call;
// the keyboard repeats a held key's key-down at the platform repeat rate (on the
// platform clock) and hands every key-down and key-up, on the GUI thread, to the
// low-level keyboard hooks in the order they were installed. A key that no hook
// swallows goes to the focused window (else the main window) as WM_KEYDOWN/WM_KEYUP.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OwnTime.h"
#include "platform/Window.h"

namespace platform {

// The arrow codes; on the front panel these codes belong to other keys (see the table).
constexpr UINT VK_LEFT = 37;
constexpr UINT VK_UP = 38;
constexpr UINT VK_RIGHT = 39;
constexpr UINT VK_DOWN = 40;

struct FrontPanelKey {
  const char* name;   // as the key feed names it
  UINT code;          // virtual-key code
  const char* pcKey;  // the PC key that presses it in the screen window (SDL key name)
  const char* role;
};
const std::vector<FrontPanelKey>& FrontPanelKeys();
// Code of a key feed name (case ignored) or of a decimal code ("77").
std::optional<UINT> KeyCodeByName(std::string_view name);
// Code of the front-panel key that a PC key presses (SDL key name, case ignored).
std::optional<UINT> KeyCodeForPcKey(std::string_view pcKeyName);

// Low-level keyboard hooks, with the interface the hook library calls.
constexpr int WH_KEYBOARD_LL = 20;  // the device's number of the low-level keyboard hook
constexpr int HC_ACTION = 0;
constexpr DWORD LLKHF_INJECTED = 0x10;
constexpr DWORD LLKHF_UP = 0x80;

struct KBDLLHOOKSTRUCT {
  DWORD vkCode = 0;
  DWORD scanCode = 0;
  DWORD flags = 0;
  DWORD time = 0;
  uintptr_t dwExtraInfo = 0;
};

struct HHOOK__;
using HHOOK = HHOOK__*;
using HINSTANCE = void*;
// Called with HC_ACTION, WM_KEYDOWN or WM_KEYUP, and a KBDLLHOOKSTRUCT*; a non-zero
// result swallows the key, otherwise return CallNextHookEx.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// Installs at the end of the chain; only WH_KEYBOARD_LL is known (null otherwise).
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
// From inside a hook: passes the event to the hook installed after the running one
// (the handle is not needed); 0 when there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

class Keyboard {
 public:
  static Keyboard& Instance();

  // From any thread; the events reach the hooks on the GUI thread in this order.
  void KeyDown(UINT code);  // held, and repeated, until KeyUp
  void KeyUp(UINT code);
  void Press(UINT code);  // down, then up
  // Down, exactly `repeats` repeated key-downs at the repeat rate, then up one
  // repeat period after the last; done (optional) runs on the GUI thread after the up.
  void Hold(UINT code, int repeats, std::function<void()> done = {});

  // First repeat delayMs after the key-down, then one every periodMs.
  void SetRepeatRate(UINT delayMs, UINT periodMs);
  UINT RepeatDelay() const { return m_delay; }
  UINT RepeatPeriod() const { return m_period; }

  // Whether the program takes keys: false while it shows a view that answers none (its
  // boot). From any thread; true from the start and after Reset. A key feed paused at
  // a key goes on, on the GUI thread, once it is true again.
  void SetKeysTaken(bool taken);
  bool KeysTaken() const { return m_keysTaken; }
  // Whether the key's last event handed to the hooks was a key-down. From any thread.
  bool IsDown(UINT code) const { return code < m_down.size() && m_down[code]; }

  // Forgets a held key and the hooks, and takes keys (between tests).
  void Reset();

 private:
  Keyboard() = default;
  void Deliver(UINT message, UINT code);
  void StartHold(UINT code, int repeats, std::function<void()> done);
  void KeepCountedHold();
  void Release(UINT code);
  void Arm(UINT delay);
  static void OnRepeat(HWND, UINT, UINT_PTR, DWORD);
  static void OnLetGo(HWND, UINT, UINT_PTR, DWORD);

  // GUI-thread state of the held key.
  UINT m_held = 0;
  int m_repeatsLeft = -1;  // -1: until KeyUp
  DWORD m_holdEnd = 0;     // the tick count at which a counted hold lets its key go
  std::function<void()> m_done;
  UINT_PTR m_timer = 0;
  // Counted holds whose repeat another key-down took over (as the slot browser's own
  // key press does): their keys stay down until each hold's end, then go up and the
  // hold's done runs.
  struct LetGo {
    UINT code;
    UINT_PTR timer;
    std::function<void()> done;
  };
  std::vector<LetGo> m_letGo;
  std::atomic<UINT> m_delay{500};
  std::atomic<UINT> m_period{100};
  std::atomic<bool> m_keysTaken{true};
  std::array<std::atomic<bool>, 256> m_down{};
};

// Key injection for the remote-control server: one key-down (down = true) or key-up.
void InjectKey(UINT code, bool down);

// A scripted key feed, one command a line ("#" starts a comment):
//   press KEY        key-down, then key-up
//   hold KEY N       key-down, N repeats at the repeat rate, key-up
//   wait MS          pause on the platform clock
//   dump FILE        write the composed screen as a PNG file (host path)
//   await FILE       pause until the host file exists (a test script's go-ahead)
// KEY is a front-panel key name or a decimal virtual-key code.
struct KeyFeedStep {
  enum Kind { Press, Hold, Wait, Dump, Await } kind = Press;
  UINT code = 0;
  int count = 0;  // repeats, or milliseconds for Wait
  std::string path;
  int line = 0;      // where the feed has it
  std::string text;  // the command as written
};
// False with "line N: ..." in error when a line cannot be read.
bool ParseKeyFeed(std::string_view text, std::vector<KeyFeedStep>& steps, std::string& error);
// Runs the steps on the GUI thread (starting when the pump runs); replaces a feed in progress.
// Waits, dumps and awaits run from the start; a press or hold waits while the program
// takes no keys (Keyboard::SetKeysTaken), so that a feed written for a user who waits for the
// boot also works when it presses at once. A key the program takes no keys for over
// kFeedStepLimitMs of its own time (OwnTime: a loaded machine stretches it) ends the feed
// there, and the debug output and the text log say at which line and why. An await waits
// as long as the program runs: the script that writes its file bounds its own work.
// readyMs: the time the program's threads stood ready to run, which that bound leaves out
// (a test gives its own).
inline constexpr UINT kFeedStepLimitMs = 300000;
void StartKeyFeed(std::vector<KeyFeedStep> steps, std::function<uint64_t()> readyMs = ThreadsReadyMs);
bool KeyFeedFinished();

}  // namespace platform
