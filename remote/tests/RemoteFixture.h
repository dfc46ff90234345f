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
#include "settings/SettingArchive.h"
#include "shell/MainFrm.h"

namespace remotetest {

// A client of the server: connects to 127.0.0.1, sends requests, reads replies while the
// GUI thread's queue is pumped.
class RemoteClient {
 public:
  RemoteClient() = default;
  explicit RemoteClient(int port) { Connect(port); }
  ~RemoteClient() { Close(); }
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // The server whose count of served requests tells when a request that gets no reply
  // has been processed.
  void Watch(const CCorvantaSock* server) { m_server = server; }

  bool Connect(int port) {
    Close();
    m_nSent = 0;
    m_nServedBefore = m_server ? m_server->RequestsServed() : 0;
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The server's accept thread may wait for the GUI thread to finish the previous
    // client's request before it takes this one: on the GUI thread, the queue runs while
    // the connection is made, or a full accept queue would hold the connect for minutes.
    const int flags = fcntl(m_socket, F_GETFL);
    fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
    bool connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      pollfd p{m_socket, POLLOUT, 0};
      while (poll(&p, 1, 1) == 0 && std::chrono::steady_clock::now() < end) {
        if (platform::WindowSystem::IsGuiThread()) platform::WindowSystem::PumpPending();
      }
      int error = -1;
      socklen_t length = sizeof error;
      connected = (p.revents & POLLOUT) && getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    fcntl(m_socket, F_SETFL, flags);
    return connected;
  }
  void Close() {
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
  }
  int Socket() const { return m_socket; }

  // Sends the bytes in one call (one request when the server reads them at once).
  void Send(const std::string& bytes) {
    ++m_nSent;
    ASSERT_EQ(send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Runs between the polls of a read (a test that moves the virtual clock meanwhile).
  std::function<void()> m_idle;

  // Reads until `length` bytes have come or `timeoutMs` real milliseconds passed (then
  // what came so far); the GUI thread's queue runs meanwhile.
  std::string Receive(size_t length, int timeoutMs = 10000) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < length && std::chrono::steady_clock::now() < end) {
      if (m_idle) m_idle();
      platform::WindowSystem::PumpPending();
      pollfd p{m_socket, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      char chunk[65536];
      const ssize_t n = recv(m_socket, chunk, std::min(sizeof chunk, length - bytes.size()), 0);
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
  }
  // What the server sent for the requests so far: once it has served as many requests as
  // were sent on this connection (each send read as one request), what is left to read;
  // without a watched server, what arrives within quietMs real milliseconds.
  std::string ReceiveAny(int quietMs = 200) {
    if (!m_server) return Receive(1u << 20, quietMs);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_server->RequestsServed() - m_nServedBefore < m_nSent && std::chrono::steady_clock::now() < end) {
      if (m_idle) m_idle();
      platform::WindowSystem::PumpPending();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Receive(1u << 20, 20);
  }
  // A request and its reply of the expected length.
  std::string Ask(const std::string& request, size_t replyLength) {
    Send(request);
    return Receive(replyLength);
  }
  // True when the server has closed this connection (within timeoutMs).
  bool ClosedByServer(int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      platform::WindowSystem::PumpPending();
      pollfd p{m_socket, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      char byte;
      if (recv(m_socket, &byte, 1, MSG_DONTWAIT) <= 0) return true;
    }
    return false;
  }

 private:
  int m_socket = -1;
  const CCorvantaSock* m_server = nullptr;
  uint32_t m_nSent = 0, m_nServedBefore = 0;
};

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
