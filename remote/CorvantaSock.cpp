// The remote-control server: listening socket, accept and connection threads, sends, the
// reply field encoders and the text helpers.
#include "remote/CorvantaSock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Window.h"

using platform::DebugWrite;

namespace {

// The pause before accept is tried again after an error that does not end the server.
constexpr DWORD kAcceptRetryMs = 1000;
// A client that takes no bytes for this long loses the rest of its reply.
constexpr int kSendTimeoutSeconds = 5;
// At the server's end, how long the connection may take to send the reply of a request
// it had already taken (real time, as the send time-out).
constexpr auto kLastReplyWait = std::chrono::milliseconds(1000);

bool FatalAcceptError(int error) { return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP; }

bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

// Reads up to wanted bytes to at, only those that follow on the socket within the
// wait for a packet's rest; returns how many came.
size_t ReceiveRest(int socket, char* at, size_t wanted) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(CCorvantaSock::kPacketRestMs);
  size_t got = 0;
  while (got < wanted) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd ready{socket, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = recv(socket, at + got, wanted - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Writes the last `digits` decimal digits of value with leading zeros.
void PutDigits(uint32_t value, int digits, char* out) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

RemoteOptions& RemoteServerOptions() {
  // No server until the program's main has read its options (a test that builds the
  // main frame gets none unless it asks for one).
  static RemoteOptions options = [] {
    RemoteOptions none;
    none.port = 0;
    return none;
  }();
  return options;
}

bool ParseRemoteOptions(int argc, char** argv, RemoteOptions& options, std::string& error) {
  const auto isAddress = [](const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name != "--remote-port" && name != "--remote-listen" && name != "--remote-allow") continue;
    if (i + 1 >= argc) {
      error = name + " needs a value";
      return false;
    }
    const std::string value = argv[++i];
    if (name == "--remote-port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != 0 || port < 0 || port > 65535) {
        error = "bad --remote-port: " + value;
        return false;
      }
      options.port = static_cast<int>(port);
    } else if (name == "--remote-listen") {
      if (!isAddress(value)) {
        error = "bad --remote-listen address: " + value;
        return false;
      }
      options.listen = value;
    } else {
      size_t start = 0;
      while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string entry = value.substr(start, comma - start);
        if (!isAddress(entry)) {
          error = "bad --remote-allow address: " + entry;
          return false;
        }
        options.allow.push_back(entry);
        start = comma + 1;
      }
    }
  }
  return true;
}

// ===== Server

CCorvantaSock::CCorvantaSock() : CCorvantaSock(RemoteServerOptions()) {}

CCorvantaSock::CCorvantaSock(const RemoteOptions& options) : m_options(options) {
  m_sockClient = 0;
  RemoveStaleTransferChunks();
  if (m_options.port != 0) Start();
}

// Every failure is logged and leaves the object without a server.
void CCorvantaSock::Start() {
  const auto fail = [this](const char* text) {
    DebugWrite(text);
    if (m_sockListen >= 0) close(m_sockListen);
    m_sockListen = -1;
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  const int port = m_options.port == RemoteOptions::kAnyFreePort ? 0 : m_options.port;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, m_options.listen.c_str(), &address.sin_addr) != 1) return fail("bind() Error! \r\n");
  m_sockListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_sockListen < 0) return fail("socket() Error! \r\n");
  const int on = 1;
  setsockopt(m_sockListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(m_sockListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("bind() Error! \r\n");
  if (listen(m_sockListen, 5) != 0) return fail("listen() Error! \r\n");
  socklen_t length = sizeof address;
  getsockname(m_sockListen, reinterpret_cast<sockaddr*>(&address), &length);
  m_nPort = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { RemoteAcceptThread(); });
}

CCorvantaSock::~CCorvantaSock() {
  m_bStopping = true;
  if (m_sockListen >= 0) shutdown(m_sockListen, SHUT_RDWR);
  if (m_acceptThread.joinable()) {
    // A connection may wait for the GUI thread to take its request: keep handing them
    // over until the accept thread has ended the connection and itself.
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
      m_acceptThread.join();
      ended = true;
    });
    while (!ended) {
      if (platform::WindowSystem::IsGuiThread()) platform::WindowSystem::PumpPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
  }
  if (m_sockListen >= 0) close(m_sockListen);
}

bool CCorvantaSock::ClientAllowed(const RemoteOptions& options, const std::string& address) {
  in_addr client{};
  if (inet_pton(AF_INET, address.c_str(), &client) != 1) return false;
  if (IsLoopback(client)) return true;
  for (const std::string& allowed : options.allow) {
    in_addr entry{};
    if (inet_pton(AF_INET, allowed.c_str(), &entry) == 1 && entry.s_addr == client.s_addr) return true;
  }
  return false;
}

void CCorvantaSock::RemoteAcceptThread() {
  while (!m_bStopping) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int client = accept4(m_sockListen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) {
      const int error = errno;
      if (m_bStopping) break;
      DebugWrite("accept() Error! \r\n");
      if (FatalAcceptError(error)) break;
      // Out of descriptors or memory, or a client that gave up: try again after a pause.
      platform::Sleep(kAcceptRetryMs);
      continue;
    }
    // Socket word 0 means "no client": a client never gets descriptor 0.
    if (client == 0) {
      client = fcntl(0, F_DUPFD_CLOEXEC, 1);
      close(0);
      if (client < 0) continue;
    }
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    if (!ClientAllowed(m_options, text)) {
      platform::DebugPrintf("Remote client %s refused\r\n", text);
      close(client);
      continue;
    }
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // The newest client gets the replies from now on; the previous connection ends.
    m_sockClient = client;
    EndConnection();
    {
      std::lock_guard lock(m_csSockets);
      m_connectionSocket = client;
    }
    m_connectionThread = std::thread([this, client] { RecvPacket(client); });
  }
  EndConnection();
  m_sockClient = 0;
}

void CCorvantaSock::EndConnection() {
  if (!m_connectionThread.joinable()) return;
  {
    std::unique_lock lock(m_csSockets);
    // At the server's end the reading side closes first and the requests the client has
    // queued are dropped; a request already taken still gets its reply out (a firmware
    // transfer's end answers before the reboot) for a moment, then the connection closes
    // whether the client took it or not. A newer client ends the older connection at once.
    if (m_bStopping && m_connectionSocket >= 0) {
      shutdown(m_connectionSocket, SHUT_RD);
      m_connectionEnded.wait_for(lock, kLastReplyWait, [this] { return m_connectionSocket < 0; });
    }
    if (m_connectionSocket >= 0) shutdown(m_connectionSocket, SHUT_RDWR);
  }
  m_connectionThread.join();
}

void CCorvantaSock::RecvPacket(int socket) {
  char request[kRequestSize] = {};
  // An error, the client's end of the connection or the server's end ends the thread;
  // from the server's end on, the requests still queued on the socket are dropped.
  while (!m_bStopping) {
    const ssize_t received = recv(socket, request, kRequestSize - 1, 0);
    if (received <= 0 || m_bStopping) break;
    size_t length = static_cast<size_t>(received);
    if (const size_t packet = ShortPacketBytes(request, length); packet > length)
      length += ReceiveRest(socket, request + length, packet - length);
    if (m_bStopping) break;
    request[length] = 0;
    std::string reply;
    platform::WindowSystem::RunOnGuiThread([&] { reply = CollectReplies(request, length); });
    SendOn(socket, reply.data(), static_cast<int32_t>(reply.size()));
    ++m_nRequestsServed;
  }
  // The finished connection closes its socket (what the client queued goes with it); the
  // newest client's word forgets it.
  std::lock_guard lock(m_csSockets);
  int32_t client = socket;
  m_sockClient.compare_exchange_strong(client, 0);
  close(socket);
  m_connectionSocket = -1;
  m_connectionEnded.notify_all();
}

size_t CCorvantaSock::ShortPacketBytes(const char* request, size_t received) {
  // Only a set sentence of a data keyword can be a packet; the rest goes straight on.
  const bool data = received >= 11 && received < kRequestSize - 1 && std::memcmp(request, "$XQVRS", 6) == 0 &&
                    (std::memcmp(request + 7, "FWUP", 4) == 0 || std::memcmp(request + 7, "LSUP", 4) == 0);
  if (!data) return 0;
  size_t packet = 0;
  platform::WindowSystem::RunOnGuiThread([&] { packet = TransferPacketBytes(request, received); });
  return packet;
}

std::string CCorvantaSock::CollectReplies(const char* req, size_t length) {
  m_bCollecting = true;
  ProcessRequest(req, length);
  m_bCollecting = false;
  return std::exchange(m_strReply, {});
}

// ===== Sends

int32_t CCorvantaSock::SendOn(int socket, const char* data, int32_t length) {
  int32_t sent = 0;
  while (sent < length) {
    const ssize_t n = send(socket, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<int32_t>(n);
  }
  return sent;
}

int32_t CCorvantaSock::SendAll(const char* data, int32_t length) {
  if (length < 1) return 0;
  if (m_bCollecting && platform::WindowSystem::IsGuiThread()) {
    m_strReply.append(data, static_cast<size_t>(length));
    return length;
  }
  std::lock_guard lock(m_csSockets);
  const int32_t socket = m_sockClient;
  return socket > 0 ? SendOn(socket, data, length) : 0;
}

int32_t CCorvantaSock::SendWideString(const std::string& text) {
  const std::string bytes = ToReplyText(text);
  return SendAll(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// ===== Field encoders

void CCorvantaSock::PutHex4(uint16_t value, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < 4; ++i) out[2 + i] = kDigits[(value >> (12 - 4 * i)) & 0xF];
}

void CCorvantaSock::PutSigned5(int32_t value, char* out) {
  out[0] = value >= 0 ? '+' : '-';
  const uint32_t magnitude = value >= 0 ? static_cast<uint32_t>(value) : 0u - static_cast<uint32_t>(value);
  PutDigits(magnitude, 5, out + 1);
}

void CCorvantaSock::PutDec2(int32_t value, char* out) { PutDigits(static_cast<uint32_t>(value), 2, out); }
void CCorvantaSock::PutDec3(int32_t value, char* out) { PutDigits(static_cast<uint32_t>(value), 3, out); }
void CCorvantaSock::PutDec4(int32_t value, char* out) { PutDigits(static_cast<uint32_t>(value), 4, out); }
void CCorvantaSock::PutDec5(int32_t value, char* out) { PutDigits(static_cast<uint32_t>(value), 5, out); }
void CCorvantaSock::PutDec10(uint32_t value, char* out) { PutDigits(value, 10, out); }

// ===== Text helpers

std::string CCorvantaSock::ToReplyText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    size_t next = i + 1;
    for (int k = 0; k < extra; ++k, ++next) {
      if (next >= utf8.size() || (static_cast<unsigned char>(utf8[next]) & 0xC0) != 0x80) {
        extra = -1;
        break;
      }
      code = (code << 6) | (static_cast<unsigned char>(utf8[next]) & 0x3F);
    }
    out.push_back(extra >= 0 && code < 0x100 ? static_cast<char>(code) : '?');
    i = next;
  }
  return out;
}

uint16_t CCorvantaSock::CopyStringToReply(std::string text, char* out, size_t room) {
  const std::string bytes = ToReplyText(text);
  const size_t n = std::min(bytes.size(), room);
  std::memcpy(out, bytes.data(), n);
  return static_cast<uint16_t>(n + 1);
}

size_t CCorvantaSock::PutTexts(char* reply, size_t size, size_t at, const std::vector<std::string>& texts) {
  // Each text leaves room for its separator and one byte for every later separator.
  for (size_t i = 0; i < texts.size() && at + (texts.size() - i) <= size; ++i) {
    const size_t room = size - at - (texts.size() - i);
    at += CopyStringToReply(texts[i], reply + at, room);
    reply[at - 1] = i + 1 == texts.size() ? ';' : ',';
  }
  return at;
}
