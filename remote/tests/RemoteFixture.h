// The remote-control server on the simulated board, headless and on virtual time: a fresh
// device root and settings record, the window system bound to the test's thread (which
// is the GUI thread that runs the requests), a server on a free port of 127.0.0.1 and a
// real client socket. Reading a reply keeps the GUI thread's queue moving, so the
// connection thread can hand its request over meanwhile.
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "board/Board.h"
#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Window.h"
#include "platform/testing/TestSupport.h"
#include "remote/CorvantaSock.h"
#include "remote/tests/RemoteClient.h"
#include "settings/SettingArchive.h"
#include "shell/MainFrm.h"

namespace remotetest {

// A sentence: header, ",", the keyword, ",", then the fields as given (raw bytes with
// their separators).
inline std::string Sentence(const std::string& header, const std::string& keyword, const std::string& fields = {}) {
  return header + "," + keyword + "," + fields;
}
inline std::string SetSentence(const std::string& keyword, const std::string& fields = {}) {
  return Sentence("$XQVRS", keyword, fields);
}
inline std::string QuerySentence(const std::string& keyword, const std::string& fields = {}) {
  return Sentence("$XQVRQ", keyword, fields);
}

class RemoteFixture : public ::testing::Test {
 protected:
  RemoteFixture() {
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    m_board.Install();
    platform::WindowSystem::Reset();
    platform::WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetColorScheme().SetIndoorColors();
    GetHardware().OpenDevices();
  }
  ~RemoteFixture() override {
    if (m_frame) {
      m_frame->m_pCorvantaSock = nullptr;
      m_app->m_pMainWnd = nullptr;
    }
    m_frame.reset();
    m_app.reset();
    m_client.Close();
    m_server.reset();
    GetHardware().CloseSerialLinks();
    platform::WindowSystem::Reset();
  }

  // Starts a server on a free port of 127.0.0.1 and connects the client to it.
  void StartServer(RemoteOptions options = LoopbackOptions()) {
    m_server = std::make_unique<CCorvantaSock>(options);
    ASSERT_GT(m_server->ListeningPort(), 0);
    m_client.Watch(m_server.get());
    ASSERT_TRUE(m_client.Connect(m_server->ListeningPort()));
  }
  // The server as the main frame holds it, for the views that reach it there (the meter
  // view forwards the module's replies through it).
  void ServeThroughMainFrame() {
    m_app = std::make_unique<platform::CWinApp>();
    m_frame = std::make_unique<CMainFrame>();
    m_frame->m_pCorvantaSock = m_server.get();
    m_app->m_pMainWnd = m_frame.get();
  }
  static RemoteOptions LoopbackOptions() {
    RemoteOptions options;
    options.port = RemoteOptions::kAnyFreePort;
    return options;
  }
  // Runs the request through the dispatcher on this (the GUI) thread, without a socket,
  // and gives what it sent.
  std::string Process(const std::string& request) {
    char buffer[CCorvantaSock::kRequestSize] = {};
    const size_t length = std::min(request.size(), sizeof buffer - 1);
    std::memcpy(buffer, request.data(), length);
    return m_server->CollectReplies(buffer, length);
  }
  int Port() const { return m_server->ListeningPort(); }
  // The menu tree (without a language library), for the key codes that open pages.
  static void BuildMenus() { GetMenuManager().SetLanguage(); }
  static CSettingArchive& Settings() { return GetSettingArchive(); }
  // The settings record's bytes, to see that a request changed nothing.
  static std::string SettingsBytes() {
    return std::string(reinterpret_cast<const char*>(&GetSettingArchive()), sizeof(CSettingArchive));
  }
  // A file of the device root's NAND flash, byte for byte ("" when missing).
  std::string NandFile(const std::string& name) const {
    std::ifstream file(m_root.Host("NAND Flash/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
  std::unique_ptr<CCorvantaSock> m_server;
  RemoteClient m_client;
  std::unique_ptr<platform::CWinApp> m_app;
  std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace remotetest
