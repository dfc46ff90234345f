/*
 * Pushes made-up SDL key events at the screen window and checks that they come out as key messages
 * in a low-level keyboard hook. The hook appends to a global list, which the test clears first and
 * checks after the window is closed. A build without SDL checks only that opening the window fails
 * with an error that mentions --dump.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/Screen.h"

#ifdef QUORLIN_HAVE_SDL2
#include <SDL.h>
#endif

using namespace platform;

namespace {

std::vector<std::pair<UINT, DWORD>> g_keys;  // message, code

LRESULT RecordKey(int code, WPARAM wParam, LPARAM lParam) {
  g_keys.emplace_back(static_cast<UINT>(wParam), reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam)->vkCode);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

#ifdef QUORLIN_HAVE_SDL2

void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

TEST(ScreenWindowTest, TheWindowsKeysReachTheKeypadHooks) {
  // Set before the window opens, because SDL reads it when its video starts; the dummy driver
  // needs no display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The window shows frames in real time, so this test runs on the real clock.
  WindowSystem::Reset();
  Keyboard::Instance().Reset();
  WindowSystem::BindGuiThread();
  g_keys.clear();
  SetWindowsHookEx(WH_KEYBOARD_LL, RecordKey, nullptr, 0);
  std::string error;
  ASSERT_TRUE(OpenScreenWindow(error)) << error;
  PushKey(SDL_KEYDOWN, SDLK_F1);
  PushKey(SDL_KEYUP, SDLK_F1);
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE);  // no front-panel key: ignored
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ends at a recorded key-up or after ten seconds, so a lost event fails the checks below instead
  // of hanging the test.
  while ((g_keys.empty() || g_keys.back().first != WM_KEYUP) && std::chrono::steady_clock::now() < deadline) {
    WindowSystem::PumpPending();
    std::this_thread::yield();
  }
  CloseScreenWindow();
  Keyboard::Instance().Reset();
  WindowSystem::Reset();
  // Stops the test on a short list, since front() and back() of an empty vector are undefined.
  ASSERT_GE(g_keys.size(), 2u);
  EXPECT_EQ(g_keys.front(), (std::pair<UINT, DWORD>{WM_KEYDOWN, 77}));
  EXPECT_EQ(g_keys.back(), (std::pair<UINT, DWORD>{WM_KEYUP, 77}));
}

#else

TEST(ScreenWindowTest, WithoutSdlTheWindowOptionExplainsItself) {
  std::string error;
  EXPECT_FALSE(OpenScreenWindow(error));
  EXPECT_NE(error.find("--dump"), std::string::npos);
  (void)RecordKey;
}

#endif

}  // namespace
