// The instrument program's entry point.
//
// placeholder: until the application object with its frame, document and views exists,
// the program lays the simulated board under the drivers and boots through the splash
// view (FPGA image, serial links, hardware start) on the window system, so the screen
// shows the boot. It runs until it is stopped or a reboot is requested.
#include <cstdio>
#include <string>

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "hardware/Hardware.h"
#include "hardware/SplashView.h"
#include "platform/Debug.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Options.h"
#include "platform/Window.h"

namespace {

int Fail(const std::string& error) {
  std::fprintf(stderr, "quorlin: %s\n", error.c_str());
  return 2;
}

using InstallHookFn = int (*)(platform::HWND);
using UninstallHookFn = int (*)();

// placeholder: the application object binds the keyboard-hook library once its views
// exist. The library stays loaded until the program ends; without it the program runs
// on without key messages. Every way out of main releases it.
class KeyboardHook {
 public:
  explicit KeyboardHook(platform::HWND mainWindow) : m_library(platform::LoadLibrary("\\NAND Flash\\Velkorn.dll", {"InstallHook", "UninstallHook"})) {
    if (!m_library) {
      LOG_EXCEPTION("CCorvantaApp::InitInstance");
      return;
    }
    if (auto install = reinterpret_cast<InstallHookFn>(platform::GetProcAddress(m_library, "InstallHook")))
      install(mainWindow);
    else
      LOG_EXCEPTION("CCorvantaApp::InitInstance");
    m_uninstall = reinterpret_cast<UninstallHookFn>(platform::GetProcAddress(m_library, "UninstallHook"));
  }
  ~KeyboardHook() {
    if (m_uninstall)
      m_uninstall();
    else
      LOG_EXCEPTION("CCorvantaApp::ExitInstance");
    if (m_library) platform::FreeLibrary(m_library);
  }
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

 private:
  platform::HMODULE m_library;
  UninstallHookFn m_uninstall = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  board::BoardConfig config;
  platform::DisplayOptions display;
  if (!board::ReadHostStartOptions(argc, argv, config, display, error)) return Fail(error);

  board::Board board(config);
  board.Install();
  platform::WindowSystem::BindGuiThread();
  std::fprintf(stderr, "quorlin: the application shell is not built yet; booting through the splash view\n");
  CSplashView splash;
  if (!splash.Create(nullptr, "", platform::WS_POPUP | platform::WS_VISIBLE, platform::CRect(0, 0, 640, 480),
                     nullptr, 0))
    return Fail("cannot create the splash view");
  int status = 0;
  {
    const KeyboardHook hook(splash.GetSafeHwnd());
    if (!platform::StartDisplay(display, error)) return Fail(error);
    status = platform::WindowSystem::RunMessageLoop();
  }
  platform::StopDisplay();
  GetHardware().StopThreads();
  return status;
}
