// A client of the remote-control server for tests: a real socket on 127.0.0.1. Every wait
// of it is bounded by the time without progress (no byte of the reply, no request served
// by the server), never by a fixed total, so that a slow machine makes a test slower but a
// stuck server or client makes it fail instead of hanging. On the GUI thread the waits
// keep its queue moving, so the server's connection thread can hand requests over; on any
// other thread they only wait (the GUI thread's own loop must run meanwhile).
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/Window.h"
#include "remote/CorvantaSock.h"

namespace remotetest {

class RemoteClient {
 public:
  // How long a wait goes on without progress before it gives up.
  static constexpr int kQuietMs = 10000;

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
      while (poll(&p, 1, 1) == 0 && std::chrono::steady_clock::now() < end) PumpOnGuiThread();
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
  // Runs between the polls of a wait (a test that moves the virtual clock meanwhile).
  std::function<void()> m_idle;

  // Reads until `length` bytes have come, or until quietMs real milliseconds pass without
  // a byte (then what came so far).
  std::string Receive(size_t length, int quietMs = kQuietMs) {
    return ReceiveUntil([length](const std::string& bytes) { return bytes.size() >= length; }, length, quietMs);
  }
  // Reads until whole(what came) holds, at most `most` bytes, or until quietMs real
  // milliseconds pass without a byte (then what came so far).
  std::string ReceiveUntil(const std::function<bool(const std::string&)>& whole, size_t most = 1u << 20,
                           int quietMs = kQuietMs) {
    std::string bytes;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
    while (bytes.size() < most && !whole(bytes) && std::chrono::steady_clock::now() < end) {
      Idle();
      pollfd p{m_socket, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      char chunk[65536];
      const ssize_t n = recv(m_socket, chunk, std::min(sizeof chunk, most - bytes.size()), 0);
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
      end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
    }
    return bytes;
  }
  // Waits until the watched server has served as many requests as were sent on this
  // connection (each send read as one request); false when its count stood still for
  // quietMs real milliseconds first.
  bool AwaitServed(int quietMs = kQuietMs) {
    uint32_t served = m_server->RequestsServed();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
    while (served - m_nServedBefore < m_nSent) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Idle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (const uint32_t now = m_server->RequestsServed(); now != served) {
        served = now;
        end = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
      }
    }
    return true;
  }
  // What the server sent for the requests so far: once it has served every request sent
  // on this connection, what is left to read; without a watched server, what arrives
  // until the socket stays quiet for quietMs real milliseconds.
  std::string ReceiveAny(int quietMs = 200) {
    if (!m_server) return Receive(1u << 20, quietMs);
    AwaitServed();
    return Receive(1u << 20, 20);
  }
  // A request and its reply of the expected length.
  std::string Ask(const std::string& request, size_t replyLength) {
    Send(request);
    return Receive(replyLength);
  }
  // True when the server has closed this connection (within timeoutMs).
  bool ClosedByServer(int timeoutMs = kQuietMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      PumpOnGuiThread();
      pollfd p{m_socket, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      char byte;
      if (recv(m_socket, &byte, 1, MSG_DONTWAIT) <= 0) return true;
    }
    return false;
  }

 private:
  static void PumpOnGuiThread() {
    if (platform::WindowSystem::IsGuiThread()) platform::WindowSystem::PumpPending();
  }
  void Idle() {
    if (m_idle) m_idle();
    PumpOnGuiThread();
  }

  int m_socket = -1;
  const CCorvantaSock* m_server = nullptr;
  uint32_t m_nSent = 0, m_nServedBefore = 0;
};

}  // namespace remotetest
