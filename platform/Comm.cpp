#include "platform/Comm.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Debug.h"

namespace platform {

namespace {

// How a port moves bytes: to and from a peer object or a host file descriptor.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Starts delivering received bytes; `deliver` is called until Stop returns.
  virtual void Start(std::function<void(std::string_view)> deliver) = 0;
  virtual void Stop() = 0;  // idempotent
  virtual DWORD Send(const BYTE* data, DWORD size, DWORD timeoutMs) = 0;
  virtual bool Configure(const DCB&) { return true; }
  virtual void Purge(DWORD) {}
};

DCB DefaultDcb() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 512;
  dcb.XoffLim = 128;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

constexpr DWORD kDefaultQueue = 2048;

// One open of a serial port. Its state is guarded by the platform clock's wait lock,
// so waits for events and data follow the clock like every other wait. A change wakes
// only the waits on this port (its channel); a look wakes nobody.
class CommPort : public DeviceObject {
 public:
  explicit CommPort(std::unique_ptr<SerialLine> line) : m_line(std::move(line)) {
    m_line->Start([this](std::string_view bytes) { Receive(bytes); });
  }
  ~CommPort() override { m_line->Stop(); }

  void Close() override {
    m_line->Stop();
    Change([this] { m_closed = true; });
  }
  bool Closed() {
    bool closed = false;
    Look([&] { closed = m_closed; });
    return closed;
  }

  void Receive(std::string_view bytes) {
    Change([&] {
      if (m_closed) return;
      const size_t room = m_rxSize > m_rx.size() ? m_rxSize - m_rx.size() : 0;
      const size_t taken = std::min(room, bytes.size());
      m_rx.insert(m_rx.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
      if (taken < bytes.size()) m_errors |= CE_RXOVER;
      if (taken > 0 && (m_mask & EV_RXCHAR)) m_events |= EV_RXCHAR;
    });
  }

  BOOL Read(void* buffer, DWORD size, DWORD* read) override {
    COMMTIMEOUTS t{};
    Look([&] { t = m_timeouts; });
    const bool immediate =
        t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    if (!immediate) {
      const uint64_t total = uint64_t{t.ReadTotalTimeoutMultiplier} * size + t.ReadTotalTimeoutConstant;
      const DWORD wait = total == 0 ? INFINITE : static_cast<DWORD>(std::min<uint64_t>(total, INFINITE - 1));
      WaitOn(wait, [&] { return m_closed || m_rx.size() >= size; });
    }
    DWORD taken = 0;
    Change([&] {
      taken = static_cast<DWORD>(std::min<size_t>(size, m_rx.size()));
      std::copy_n(m_rx.begin(), taken, static_cast<BYTE*>(buffer));
      m_rx.erase(m_rx.begin(), m_rx.begin() + taken);
    });
    if (read) *read = taken;
    return TRUE;
  }

  BOOL Write(const void* data, DWORD size, DWORD* written) override {
    DWORD timeout = 0;
    Look(
        [&] { timeout = m_timeouts.WriteTotalTimeoutMultiplier * size + m_timeouts.WriteTotalTimeoutConstant; });
    const DWORD sent = m_line->Send(static_cast<const BYTE*>(data), size, timeout);
    if (written) *written = sent;
    if (sent < size) SetLastError(ERROR_WRITE_FAULT);
    return sent == size ? TRUE : FALSE;
  }

  void SetMask(DWORD mask) {
    Change([&] {
      m_mask = mask;
      m_events &= mask;  // events still asked for stay pending
      ++m_maskChanges;
    });
  }
  DWORD Mask() {
    DWORD mask = 0;
    Look([&] { mask = m_mask; });
    return mask;
  }

  BOOL WaitEvent(DWORD* events) {
    bool closed = false;
    DWORD happened = 0;
    uint64_t changes = 0;
    Look([&] { changes = m_maskChanges; });
    WaitOn(INFINITE, [&] {
      closed = m_closed;
      happened = m_events & m_mask;
      if (happened) m_events &= ~happened;
      return closed || happened != 0 || m_maskChanges != changes;
    });
    if (events) *events = happened;
    if (closed && !happened) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  }

  void SetQueues(DWORD rx, DWORD tx) {
    Change([&] {
      m_rxSize = std::max<DWORD>(rx, 1);
      m_txSize = std::max<DWORD>(tx, 1);
      if (m_rx.size() > m_rxSize) m_rx.resize(m_rxSize);
    });
  }
  COMMPROP Properties() {
    COMMPROP p{};
    Look([&] {
      p.dwCurrentRxQueue = m_rxSize;
      p.dwCurrentTxQueue = m_txSize;
    });
    return p;
  }

  void Purge(DWORD flags) {
    m_line->Purge(flags);
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
      Change([&] {
        m_rx.clear();
        m_events &= ~EV_RXCHAR;  // nothing is left to be noticed
      });
    }
  }

  void SetTimeouts(const COMMTIMEOUTS& t) {
    Change([&] { m_timeouts = t; });
  }
  COMMTIMEOUTS Timeouts() {
    COMMTIMEOUTS t{};
    Look([&] { t = m_timeouts; });
    return t;
  }

  DCB State() {
    DCB dcb{};
    Look([&] { dcb = m_dcb; });
    return dcb;
  }
  BOOL SetState(const DCB& dcb) {
    const bool valid = dcb.BaudRate > 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= EVENPARITY &&
                       dcb.StopBits <= TWOSTOPBITS;
    if (!valid) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!m_line->Configure(dcb)) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    Change([&] { m_dcb = dcb; });
    return TRUE;
  }

  void TakeErrors(DWORD* errors, COMSTAT* status) {
    Change([&] {
      if (errors) *errors = m_errors;
      m_errors = 0;
      if (status) *status = COMSTAT{0, static_cast<DWORD>(m_rx.size()), 0};
      m_events &= ~EV_RXCHAR;
    });
  }

 private:
  void Change(const std::function<void()>& change) { Clock::Instance().Notify(change, this); }
  static void Look(const std::function<void()>& look) { Clock::Instance().Read(look); }
  void WaitOn(DWORD timeoutMs, const std::function<bool()>& pred) { Clock::Instance().WaitOn(this, timeoutMs, pred); }

  std::unique_ptr<SerialLine> m_line;
  std::deque<BYTE> m_rx;
  DWORD m_rxSize = kDefaultQueue;
  DWORD m_txSize = kDefaultQueue;
  DWORD m_mask = 0;
  DWORD m_events = 0;
  DWORD m_errors = 0;
  uint64_t m_maskChanges = 0;
  bool m_closed = false;
  COMMTIMEOUTS m_timeouts{};
  DCB m_dcb = DefaultDcb();
};

std::shared_ptr<CommPort> Port(const DeviceHandle& handle) {
  auto port = std::dynamic_pointer_cast<CommPort>(HandleObject(handle));
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

// Opens a port on a line made fresh for each open, one open at a time.
class SerialPortDriver : public StreamDriver {
 public:
  using LineMaker = std::function<std::unique_ptr<SerialLine>()>;
  explicit SerialPortDriver(LineMaker makeLine) : m_makeLine(std::move(makeLine)) {}

  std::shared_ptr<DeviceObject> Open(DWORD, DWORD) override {
    std::lock_guard lock(m_mutex);
    if (auto current = m_open.lock(); current && !current->Closed()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto line = m_makeLine();
    if (!line) return nullptr;  // the maker set the last error
    auto port = std::make_shared<CommPort>(std::move(line));
    m_open = port;
    return port;
  }

 private:
  std::mutex m_mutex;
  LineMaker m_makeLine;
  std::weak_ptr<CommPort> m_open;
};

}  // namespace

// Gives the port side access to a peer's sink.
class SerialPeerAccess {
 public:
  static void Attach(SerialPeer& peer, std::function<void(std::string_view)> sink) {
    std::lock_guard lock(peer.m_mutex);
    peer.m_sink = std::move(sink);
    ++peer.m_opens;
  }
  static void Detach(SerialPeer& peer) {
    std::lock_guard lock(peer.m_mutex);
    peer.m_sink = nullptr;
  }
};

int SerialPeer::OpenCount() const {
  std::lock_guard lock(m_mutex);
  return m_opens;
}

bool SerialPeer::SendToPort(std::string_view bytes) {
  std::lock_guard lock(m_mutex);
  if (!m_sink) return false;
  m_sink(bytes);
  return true;
}

bool SerialPeer::PortOpen() const {
  std::lock_guard lock(m_mutex);
  return static_cast<bool>(m_sink);
}

namespace {

class PeerLine : public SerialLine {
 public:
  explicit PeerLine(std::shared_ptr<SerialPeer> peer) : m_peer(std::move(peer)) {}
  void Start(std::function<void(std::string_view)> deliver) override {
    SerialPeerAccess::Attach(*m_peer, std::move(deliver));
    m_attached = true;
  }
  // Detaches once: a later open of the same port may have attached its own sink.
  void Stop() override {
    if (m_attached.exchange(false)) SerialPeerAccess::Detach(*m_peer);
  }
  DWORD Send(const BYTE* data, DWORD size, DWORD) override {
    m_peer->OnBytesFromPort(std::string_view(reinterpret_cast<const char*>(data), size));
    return size;
  }

 private:
  std::shared_ptr<SerialPeer> m_peer;
  std::atomic<bool> m_attached{false};
};

speed_t SpeedOf(DWORD baud) {
  static const std::pair<DWORD, speed_t> kSpeeds[] = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  for (const auto& [rate, speed] : kSpeeds)
    if (rate == baud) return speed;
  return B0;
}

// A host tty or pseudo-terminal. Received bytes are read by a thread of its own,
// which polls so that Stop ends it promptly.
class FdLine : public SerialLine {
 public:
  FdLine(int fd, bool ownsFd) : m_fd(fd), m_ownsFd(ownsFd) {}
  ~FdLine() override { Stop(); }

  void Start(std::function<void(std::string_view)> deliver) override {
    m_reader = std::thread([this, deliver = std::move(deliver)] {
      char buffer[256];
      while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0)
          deliver(std::string_view(buffer, static_cast<size_t>(n)));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nobody on the far end yet
      }
    });
  }

  void Stop() override {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_ownsFd && m_fd >= 0) ::close(m_fd);
    m_fd = m_ownsFd ? -1 : m_fd;
  }

  // The lines run without flow control: a UART sends whether or not anyone listens,
  // so a write never waits for the far end. What the line cannot take now (a far end
  // that stopped reading) is lost as it would be on the wire, and counted in the log.
  DWORD Send(const BYTE* data, DWORD size, DWORD) override {
    DWORD sent = 0;
    while (sent < size && m_fd >= 0) {
      const ssize_t n = ::write(m_fd, data + sent, size - sent);
      if (n > 0)
        sent += static_cast<DWORD>(n);
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;
    }
    if (sent < size) {
      m_dropped += size - sent;
      DebugPrintf("Serial line: %u bytes dropped, the far end does not read (%llu in all)\r\n", size - sent,
                  static_cast<unsigned long long>(m_dropped.load()));
    }
    return size;
  }

  bool Configure(const DCB& dcb) override {
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    const speed_t speed = SpeedOf(dcb.BaudRate);
    if (speed == B0 || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | kSizes[dcb.ByteSize - 5] | CLOCAL | CREAD;
    if (dcb.Parity != NOPARITY) t.c_cflag |= PARENB | (dcb.Parity == ODDPARITY ? PARODD : 0);
    // termios has no 1.5 stop bits; the controllers speak 8N1, so only two stop bits differ.
    if (dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
    return ::tcsetattr(m_fd, TCSANOW, &t) == 0;
  }

  // Only received bytes are dropped: the transmit side holds bytes already on the line
  // (a pseudo-terminal's output queue is the peer's input).
  void Purge(DWORD flags) override {
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) ::tcflush(m_fd, TCIFLUSH);
  }

 private:
  int m_fd;
  const bool m_ownsFd;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
  std::atomic<uint64_t> m_dropped{0};
};

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The master end of a pseudo-terminal, kept for the program's life. The program never
// holds the other end itself: only an outside program that opens it reads what the
// port sends.
struct Pty {
  int master = -1;
  ~Pty() {
    if (master >= 0) ::close(master);
  }
};

}  // namespace

void ConnectSerialPeer(std::string_view portName, std::shared_ptr<SerialPeer> peer) {
  RegisterStreamDriver(portName,
                       std::make_shared<SerialPortDriver>([peer] { return std::make_unique<PeerLine>(peer); }));
}

void ConnectSerialHost(std::string_view portName, const std::string& hostDevice) {
  RegisterStreamDriver(portName, std::make_shared<SerialPortDriver>([hostDevice]() -> std::unique_ptr<SerialLine> {
                         const int fd = ::open(hostDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                         if (fd < 0) {
                           SetLastError(ErrorFromErrno(errno));
                           return nullptr;
                         }
                         return std::make_unique<FdLine>(fd, true);
                       }));
}

std::string ConnectSerialPty(std::string_view portName) {
  auto pty = std::make_shared<Pty>();
  pty->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->master < 0 || ::grantpt(pty->master) != 0 || ::unlockpt(pty->master) != 0) return {};
  char name[128];
  if (::ptsname_r(pty->master, name, sizeof name) != 0) return {};
  // Raw mode, set through the other end once; the terminal keeps it.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return {};
  termios t{};
  if (::tcgetattr(slave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ::close(slave);
  ::fcntl(pty->master, F_SETFL, ::fcntl(pty->master, F_GETFL) | O_NONBLOCK);
  RegisterStreamDriver(portName, std::make_shared<SerialPortDriver>([pty]() -> std::unique_ptr<SerialLine> {
                         return std::make_unique<FdLine>(pty->master, false);
                       }));
  return name;
}

void DisconnectSerialPort(std::string_view portName) { UnregisterStreamDriver(portName); }

namespace {

// Runs one call on the port behind a handle; FALSE (ERROR_INVALID_HANDLE) when the
// handle is not an open serial port.
template <class Call>
BOOL OnPort(const DeviceHandle& handle, Call call) {
  auto port = Port(handle);
  if (!port) return FALSE;
  call(*port);
  return TRUE;
}

}  // namespace

BOOL SetCommMask(const DeviceHandle& port, DWORD mask) {
  return OnPort(port, [&](CommPort& p) { p.SetMask(mask); });
}
BOOL GetCommMask(const DeviceHandle& port, DWORD* mask) {
  return OnPort(port, [&](CommPort& p) { *mask = p.Mask(); });
}
BOOL WaitCommEvent(const DeviceHandle& port, DWORD* events) {
  if (events) *events = 0;
  auto p = Port(port);
  return p ? p->WaitEvent(events) : FALSE;
}
BOOL SetupComm(const DeviceHandle& port, DWORD rxQueue, DWORD txQueue) {
  return OnPort(port, [&](CommPort& p) { p.SetQueues(rxQueue, txQueue); });
}
BOOL GetCommProperties(const DeviceHandle& port, COMMPROP* properties) {
  return OnPort(port, [&](CommPort& p) { *properties = p.Properties(); });
}
BOOL PurgeComm(const DeviceHandle& port, DWORD flags) {
  return OnPort(port, [&](CommPort& p) { p.Purge(flags); });
}
BOOL SetCommTimeouts(const DeviceHandle& port, const COMMTIMEOUTS* timeouts) {
  return OnPort(port, [&](CommPort& p) { p.SetTimeouts(*timeouts); });
}
BOOL GetCommTimeouts(const DeviceHandle& port, COMMTIMEOUTS* timeouts) {
  return OnPort(port, [&](CommPort& p) { *timeouts = p.Timeouts(); });
}
BOOL GetCommState(const DeviceHandle& port, DCB* dcb) {
  return OnPort(port, [&](CommPort& p) { *dcb = p.State(); });
}
BOOL SetCommState(const DeviceHandle& port, const DCB* dcb) {
  auto p = Port(port);
  return p ? p->SetState(*dcb) : FALSE;
}
BOOL ClearCommError(const DeviceHandle& port, DWORD* errors, COMSTAT* status) {
  return OnPort(port, [&](CommPort& p) { p.TakeErrors(errors, status); });
}

}  // namespace platform
