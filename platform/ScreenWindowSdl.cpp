// The screen in an SDL2 window: a thread that shows the composed picture about 30
// times a second (composed again only when it changed) and turns the window's key
// presses into keypad events.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/Screen.h"
#include "platform/Sync.h"

namespace platform {

namespace {

struct ScreenWindow {
  std::atomic<bool> stop{false};
  std::atomic<int> state{0};  // 0 opening, 1 open, -1 failed
  std::string error;
  Thread thread;
};
ScreenWindow* g_window = nullptr;

void HandleKey(const SDL_KeyboardEvent& key) {
  if (key.repeat) return;  // the keypad makes its own repeats
  auto code = KeyCodeForPcKey(SDL_GetKeyName(key.keysym.sym));
  if (!code) return;
  if (key.type == SDL_KEYDOWN)
    Keyboard::Instance().KeyDown(*code);
  else
    Keyboard::Instance().KeyUp(*code);
}

void RunWindow(ScreenWindow* w) {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 ||
      !(window = SDL_CreateWindow("Quorlin", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenWidth,
                                  kScreenHeight, 0)) ||
      !(renderer = SDL_CreateRenderer(window, -1, 0)) ||
      !(texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight))) {
    w->error = std::string("--window: ") + SDL_GetError();
    w->state = -1;
  } else {
    w->state = 1;
  }
  Surface picture(kScreenWidth, kScreenHeight);
  while (w->state == 1 && !w->stop) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      // Closing the window asks the main window to close, as ending the program does.
      if (event.type == SDL_QUIT) {
        if (CWnd* main = AfxGetMainWnd())
          main->PostMessage(WM_CLOSE);
        else
          PostQuitMessage(0);
      }
      if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) HandleKey(event.key);
    }
    // Pixels are COLORREFs, 0x00BBGGRR, which is SDL's BGR888. The picture is composed
    // again only when a plane changed.
    if (Screen::Instance().ComposeChanged(picture))
      SDL_UpdateTexture(texture, nullptr, picture.Row(0), kScreenWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    Sleep(33);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace

// A window needs a desktop: an X or Wayland display, or a video driver the user names
// for SDL. Without one SDL would show nothing and say little.
bool ScreenWindowPossible(std::string& error) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    if (const char* value = std::getenv(variable); value && *value) return true;
  error =
      "--window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set (a remote shell has none);"
      " --dump FILE --dump-interval MS writes the screen to a file instead";
  return false;
}

bool OpenScreenWindow(std::string& error) {
  CloseScreenWindow();
  g_window = new ScreenWindow;
  ScreenWindow* w = g_window;
  w->thread.Start([w] { RunWindow(w); });
  while (w->state == 0) std::this_thread::yield();
  if (w->state == 1) return true;
  error = w->error;
  CloseScreenWindow();
  return false;
}

void CloseScreenWindow() {
  if (!g_window) return;
  g_window->stop = true;
  g_window->thread.Join();
  delete g_window;
  g_window = nullptr;
}

}  // namespace platform
