// The application shell on the simulated board, headless and on virtual time: a fresh
// device root with the FPGA images (and the hook library when asked), a fresh settings
// record, the window system bound to the test's thread, and an application object that
// the test starts.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "board/FpgaImage.h"
#include "hardware/Hardware.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Controls.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "platform/testing/Fresh.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/CorvantaApp.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"

namespace shelltest {

using platform::WindowSystem;

class ShellFixture : public ::testing::Test {
 protected:
  explicit ShellFixture(board::BoardConfig config = {}) : m_board(std::move(config)) {
    std::filesystem::create_directories(m_root.Host("NAND Flash/Font"));
    // The view loads the library of the record's language (English by default): the
    // German texts stand in for it, so that messages keep their texts.
    std::filesystem::copy_file(GERMAN_LIBRARY, m_root.Host("NAND Flash/Font/English.dll"));
    WriteNand("daqA.xsvf", board::MakeFpgaImage('A', board::DefaultFpgaPayload('A', 4096)));
    WriteNand("daqC.xsvf", board::MakeFpgaImage('C', board::DefaultFpgaPayload('C', 4096)));
    m_board.Install();
    WindowSystem::Reset();
    WindowSystem::BindGuiThread();
    platform::Keyboard::Instance().Reset();
    platform::Screen::Instance().Reset();
    platform::SetMessageBoxAutoAnswer(platform::IDOK);
    // The program's single objects as its start makes them: an earlier test's boot leaves
    // the overlay's second count, the battery queries, the relay latches and the save
    // workers' stop word behind.
    platform::test::MakeFresh(GetSettingArchive(), GetScopeView(), *GetLoggerView(), *GetMeterView(), GetHardware(),
                              ResetRelayShiftRegister);
    GetHardware().OpenDevices();
  }
  ~ShellFixture() override {
    if (m_app) m_app->ExitInstance();
    CHardware& hw = GetHardware();
    hw.StopThreads();
    GetUsbManager().StopNotifyThreads();
    hw.m_bUsbStarted = 0;
    hw.CloseSerialLinks();
    hw.m_hKeyPadEvent = platform::EventHandle();
    hw.m_hSampleEvent = platform::EventHandle();
    hw.m_bBootComplete = 0;
    m_app.reset();
    platform::Keyboard::Instance().Reset();
    WindowSystem::Reset();
    platform::SetMessageBoxAutoAnswer(std::nullopt);
    platform::Screen::Instance().Reset();
  }

  void WriteNand(const std::string& name, const std::string& bytes) {
    std::ofstream(m_root.Host("NAND Flash/" + name), std::ios::binary) << bytes;
  }
  void InstallHookLibrary() { std::filesystem::copy_file(VELKORN_PATH, m_root.Host("NAND Flash/Velkorn.dll")); }
  // The application's start-up, then the messages it queued.
  void StartApp() {
    m_app = std::make_unique<CCorvantaApp>();
    ASSERT_TRUE(m_app->InitInstance());
    WindowSystem::PumpPending();
  }
  // The splash view's 250 ms ticks up to the end of the boot.
  void Boot() {
    for (int tick = 0; tick < 51; ++tick) Pass(250);
  }
  // Moves the clock and handles what became due.
  void Pass(uint64_t ms) {
    m_clock.Advance(ms);
    WindowSystem::PumpPending();
  }
  // Moves the clock 1 ms at a time, letting the program's threads run between the
  // steps, until done() holds; false when it does not within `steps` steps.
  template <typename Done>
  bool PassUntil(Done done, int steps = 100000) {
    for (int step = 0; step < steps && !done(); ++step) {
      Pass(1);
      std::this_thread::yield();
    }
    return done();
  }
  // What the power controller received, less the overlay's battery temperature queries:
  // the draw thread sends one every tenth second in which it drew a frame, and how many of
  // a test's seconds it draws in depends on how the threads are scheduled (the load).
  std::string PowerBytes() { return PowerBytesOf(m_board.PowerController()); }
  static std::string PowerBytesOf(const board::PowerControllerPeer& peer) {
    std::string bytes;
    for (const std::string& write : peer.Writes()) {
      if (write != std::string_view("\x16\x08", 2)) bytes += write;
    }
    return bytes;
  }
  CMainFrame& Frame() { return *GetMainFrame(); }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
  std::unique_ptr<CCorvantaApp> m_app;
};

}  // namespace shelltest
