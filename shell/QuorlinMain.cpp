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
// exist. The library stays loaded for the program's life; without it the program runs
// on without key messages. Returns the uninstall entry, null when unknown.
UninstallHookFn BindKeyboardHook(platform::HWND mainWindow) {
  platform::HMODULE library = platform::LoadLibrary("\\NAND Flash\\Velkorn.dll", {"InstallHook", "UninstallHook"});
  if (!library) {
    LOG_EXCEPTION("CCorvantaApp::InitInstance");
    return nullptr;
  }
  if (auto install = reinterpret_cast<InstallHookFn>(platform::GetProcAddress(library, "InstallHook")))
    install(mainWindow);
  else
    LOG_EXCEPTION("CCorvantaApp::InitInstance");
  return reinterpret_cast<UninstallHookFn>(platform::GetProcAddress(library, "UninstallHook"));
}

}  // namespace

int main(int argc, char** argv) {
  if (!platform::SetDeviceRoot(platform::ChooseDeviceRoot(argc, argv))) return Fail("cannot use the device root");
  std::string error;
  board::BoardConfig config;
  if (!board::LoadBoardConfig(board::kBoardConfigPath, config, error) ||
      !board::ParseBoardOptions(argc, argv, config, error))
    return Fail(error);
  platform::DisplayOptions display;
  if (!platform::ParseDisplayOptions(argc, argv, display, error)) return Fail(error);

  board::Board board(config);
  board.Install();
  platform::WindowSystem::BindGuiThread();
  std::fprintf(stderr, "quorlin: the application shell is not built yet; booting through the splash view\n");
  CSplashView splash;
  if (!splash.Create(nullptr, "", platform::WS_POPUP | platform::WS_VISIBLE, platform::CRect(0, 0, 640, 480),
                     nullptr, 0))
    return Fail("cannot create the splash view");
  const UninstallHookFn uninstallHook = BindKeyboardHook(splash.GetSafeHwnd());
  if (!platform::StartDisplay(display, error)) return Fail(error);
  const int status = platform::WindowSystem::RunMessageLoop();
  if (uninstallHook)
    uninstallHook();
  else
    LOG_EXCEPTION("CCorvantaApp::ExitInstance");
  platform::StopDisplay();
  GetHardware().StopThreads();
  return status;
}
