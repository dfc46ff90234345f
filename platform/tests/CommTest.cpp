/*
 * Drives the serial port calls from both ends of the line. The CommTest fixture puts a
 * RecordingPeer behind COM9:, so a test can write through its handle, look at what the peer
 * received and feed bytes back with SendToPort. The CommHostTest cases use pseudo-terminals or
 * host device paths instead and work the far end with plain POSIX calls. A port name is connected
 * before CreateFile opens it and disconnected at the end, which lets a later case use the same
 * name again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/Comm.h"
#include "platform/Debug.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

class RecordingPeer : public SerialPeer {
 public:
  void OnBytesFromPort(std::string_view bytes) override { m_received += bytes; }
  std::string m_received;
};

// MAXDWORD as the read interval with both read totals at zero makes ReadFile return at once with
// whatever is queued, even nothing. The last value bounds a write at 3000 ms.
constexpr COMMTIMEOUTS kImmediateReads{MAXDWORD, 0, 0, 0, 3000};

class CommTest : public ::testing::Test {
 protected:
  void SetUp() override { ConnectSerialPeer("COM9:", m_peer); }
  void TearDown() override { DisconnectSerialPort("COM9:"); }
  DeviceHandle Open() {
    auto h = CreateFile("COM9:", GENERIC_READ | GENERIC_WRITE, 0);
    // Timeouts are set only on an open handle. After a refused open no further port call runs, so
    // the caller still finds the reason in GetLastError.
    if (h) SetCommTimeouts(h, &kImmediateReads);
    return h;
  }
  // Makes a single ReadFile call and cuts the buffer to the count it reports, so the result may be
  // shorter than the capacity, or empty.
  static std::string ReadAll(const DeviceHandle& h, DWORD capacity) {
    std::string buffer(capacity, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(h, buffer.data(), capacity, &read));
    buffer.resize(read);
    return buffer;
  }
  // ClearCommError hands over the pending error flags and resets them. A call without the errors
  // argument therefore discards them, and a test that cares must ask on its first count.
  static DWORD QueueCount(const DeviceHandle& h, DWORD* errors = nullptr) {
    COMSTAT status{};
    DWORD e = 0;
    EXPECT_TRUE(ClearCommError(h, &e, &status));
    if (errors) *errors = e;
    return status.cbInQue;
  }
  std::shared_ptr<RecordingPeer> m_peer = std::make_shared<RecordingPeer>();
};

TEST_F(CommTest, BytesTravelBothWaysOnlyWhileOpen) {
  // A send to a closed port is refused and not kept for later: the first read below starts with
  // "+1.2", not with "lost".
  EXPECT_FALSE(m_peer->SendToPort("lost"));
  auto h = Open();
  ASSERT_TRUE(h);
  EXPECT_TRUE(m_peer->PortOpen());
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "FETCH?\n", 7, &written));
  EXPECT_EQ(written, 7u);
  // Checked without any waiting, so the peer must have its bytes by the time WriteFile returns.
  EXPECT_EQ(m_peer->m_received, "FETCH?\n");

  EXPECT_TRUE(m_peer->SendToPort("+1.234E+00"));
  EXPECT_EQ(ReadAll(h, 4), "+1.2");
  EXPECT_EQ(ReadAll(h, 100), "34E+00");
  EXPECT_EQ(ReadAll(h, 100), "");  // returns at once when nothing waits

  CloseHandle(h);
  EXPECT_FALSE(m_peer->PortOpen());
}

TEST_F(CommTest, OneOpenAtATime) {
  auto first = Open();
  ASSERT_TRUE(first);
  EXPECT_FALSE(Open());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(first);
  EXPECT_TRUE(Open());
}

TEST_F(CommTest, FloodIsBoundedByTheQueueAndReportedAsOverrun) {
  auto h = Open();
  // With the initial queue of 2048 bytes, 2952 of these 5000 are lost. The first count reports
  // that as CE_RXOVER; the second finds the same bytes queued and no error left.
  m_peer->SendToPort(std::string(5000, 'x'));
  DWORD errors = 0;
  EXPECT_EQ(QueueCount(h, &errors), 2048u);
  EXPECT_EQ(errors, CE_RXOVER);
  EXPECT_EQ(QueueCount(h, &errors), 2048u);
  EXPECT_EQ(errors, 0u);  // reported once

  // Shrinking the queue also cuts what already waits in it, here from 2048 bytes to 100.
  EXPECT_TRUE(SetupComm(h, 100, 100));
  COMMPROP properties{};
  EXPECT_TRUE(GetCommProperties(h, &properties));
  EXPECT_EQ(properties.dwCurrentRxQueue, 100u);
  EXPECT_EQ(QueueCount(h), 100u);
  EXPECT_TRUE(PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR));
  EXPECT_EQ(QueueCount(h), 0u);
}

TEST_F(CommTest, ReceiveEventWakesTheWaiterAndCloseEndsTheWait) {
  test::VirtualClock clock;
  auto h = Open();
  ASSERT_TRUE(SetCommMask(h, EV_RXCHAR));
  // Neither 99 nor -1 is an outcome the test expects, so values left unset by the waiter would
  // fail the checks.
  std::atomic<DWORD> events{99};
  std::atomic<BOOL> result{-1};
  std::thread waiter([&] {
    DWORD e = 0;
    result = WaitCommEvent(h, &e);
    events = e;
  });
  // Holds the test until the other thread is waiting, so that the byte arrives during the wait and
  // really has to wake it.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  m_peer->SendToPort("A");
  waiter.join();
  EXPECT_EQ(result, TRUE);
  EXPECT_EQ(events, EV_RXCHAR);

  // Counting the waiting bytes consumes their event: the next wait blocks until
  // new bytes come or the port closes.
  m_peer->SendToPort("B");
  EXPECT_EQ(QueueCount(h), 2u);
  std::thread second([&] {
    DWORD e = 0;
    result = WaitCommEvent(h, &e);
    events = e;
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  // The close comes from this thread while the other still waits. The wait must then return FALSE
  // with no events, or the join below would hang.
  CloseHandle(h);
  second.join();
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(events, 0u);
}

TEST_F(CommTest, StateIsValidatedAndKept) {
  auto h = Open();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(h, &dcb));
  EXPECT_EQ(dcb.DCBlength, 28u);
  dcb.BaudRate = 19200;
  dcb.StopBits = ONE5STOPBITS;
  EXPECT_TRUE(SetCommState(h, &dcb));
  DCB bad = dcb;
  // Only the byte size differs from the accepted settings. The read-back afterwards shows that the
  // refused call left the 19200 baud and the stop bits in place.
  bad.ByteSize = 9;
  EXPECT_FALSE(SetCommState(h, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DCB now{};
  GetCommState(h, &now);
  EXPECT_EQ(now.BaudRate, 19200u);
  EXPECT_EQ(now.StopBits, ONE5STOPBITS);
}

// Reads from a raw file descriptor until `count` bytes came or a second passed.
std::string ReadFd(int fd, size_t count) {
  std::string got;
  // One hundred polls of 10 ms make up the second. The count ends the loop but does not cap the
  // result: a read takes up to 64 bytes, so more than asked for may come back.
  for (int i = 0; i < 100 && got.size() < count; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(CommHostTest, HostDeviceGetsTheLineSettings) {
  // A pseudo-terminal stands in for the host's serial device; the port opens its
  // slave end as the device, the test plays the far end on the master.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave end can be opened only after both grantpt and unlockpt have succeeded on the master.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  ConnectSerialHost("COM7:", slave);
  auto h = CreateFile("COM7:", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(h);
  SetCommTimeouts(h, &kImmediateReads);
  DCB dcb{};
  GetCommState(h, &dcb);
  dcb.BaudRate = 19200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONE5STOPBITS;
  ASSERT_TRUE(SetCommState(h, &dcb));

  // Line settings belong to the terminal, not to a descriptor, so a second open of the slave shows
  // what SetCommState applied through the port.
  const int check = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(check, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(check, &t), 0);
  ::close(check);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // The termios flags know one or two stop bits only. One and a half is expected to come out as
  // one, with CSTOPB clear.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "P", 1, &written));
  EXPECT_EQ(ReadFd(master, 1), "P");

  SetCommMask(h, EV_RXCHAR);
  ASSERT_EQ(::write(master, "B77", 3), 3);
  DWORD events = 0;
  EXPECT_TRUE(WaitCommEvent(h, &events));
  EXPECT_EQ(events, EV_RXCHAR);
  std::string got;
  // The event may fire on the first byte, and these reads do not wait, so the three bytes are
  // collected over up to 100 tries, 10 ms apart.
  for (int i = 0; i < 100 && got.size() < 3; ++i) {
    char buffer[8];
    DWORD read = 0;
    ReadFile(h, buffer, sizeof buffer, &read);
    got.append(buffer, read);
    if (got.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, "B77");
  CloseHandle(h);
  DisconnectSerialPort("COM7:");
  ::close(master);
}

TEST(CommHostTest, PseudoTerminalLetsAnOutsideProgramBeThePeer) {
  const std::string path = ConnectSerialPty("COM6:");
  ASSERT_FALSE(path.empty());
  auto h = CreateFile("COM6:", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(h);
  const int outside = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(outside, 0);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "STAT?\n", 6, &written));
  EXPECT_EQ(ReadFd(outside, 6), "STAT?\n");
  ::close(outside);
  CloseHandle(h);
  DisconnectSerialPort("COM6:");
}

// The power controller's boot notice as the program sends it: a transmit purge, then
// one byte, six times. A far end that reads only afterwards still gets every byte in
// order, whether the port is a pseudo-terminal or a host device.
TEST(CommHostTest, TransmitPurgeDropsNothingAlreadyWritten) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  termios raw{};
  const std::string slave = ::ptsname(master);
  const struct {
    const char* what;
    std::function<int()> connect;  // the far end's descriptor
  } cases[] = {
      {"pseudo-terminal", [] { return ::open(ConnectSerialPty("COM6:").c_str(), O_RDWR | O_NOCTTY); }},
      {"host device", [&] {
         ConnectSerialHost("COM6:", slave);
         // A duplicate, because the loop closes its peer descriptor after each case while the
         // master is closed once at the end.
         return ::dup(master);
       }},
  };
  for (const auto& c : cases) {
    const int peer = c.connect();
    ASSERT_GE(peer, 0) << c.what;
    auto h = CreateFile("COM6:", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(h) << c.what;
    // In line mode a terminal holds input back until a newline, and "ALALAS" has none. Raw mode
    // lets the peer read the bytes as they are.
    if (::tcgetattr(peer, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(peer, TCSANOW, &raw);
    }
    for (char byte : std::string("ALALAS")) {
      // A purge that emptied the line's own queue would leave only the final "S" for the late
      // reader.
      EXPECT_TRUE(PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR));
      DWORD written = 0;
      EXPECT_TRUE(WriteFile(h, &byte, 1, &written));
      EXPECT_EQ(written, 1u);
    }
    EXPECT_EQ(ReadFd(peer, 6), "ALALAS") << c.what;
    CloseHandle(h);
    DisconnectSerialPort("COM6:");
    ::close(peer);
  }
  ::close(master);
}

// A far end that never reads: the line's queue fills, and from then on what it cannot
// take is dropped and logged; the writer never waits. The program keeps no end of the
// pseudo-terminal open itself, so the one outside reader that comes later gets only
// what the queue held.
TEST(CommHostTest, AFarEndThatStopsReadingNeverBlocksTheWriter) {
  DebugCapture log;
  const std::string path = ConnectSerialPty("COM6:");
  ASSERT_FALSE(path.empty());
  auto h = CreateFile("COM6:", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_TRUE(h);
  const std::string command = "CONF:VOLT:DC\n";
  // 20000 commands of 13 bytes are 260000 bytes, meant to exceed what the line can queue. Each
  // write must still report its full size, including those whose bytes are dropped.
  for (int i = 0; i < 20000; ++i) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, command.data(), static_cast<DWORD>(command.size()), &written));
    ASSERT_EQ(written, command.size());
  }
  EXPECT_TRUE(log.Contains("bytes dropped, the far end does not read"));
  // O_NONBLOCK makes the read below return at once should the queue be empty, instead of hanging
  // the test.
  const int outside = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(outside, 0);
  char buffer[65536];
  const ssize_t queued = ::read(outside, buffer, sizeof buffer);
  EXPECT_GT(queued, 0);
  EXPECT_LT(queued, static_cast<ssize_t>(20000 * command.size()));
  ::close(outside);
  CloseHandle(h);
  DisconnectSerialPort("COM6:");
}

TEST(CommHostTest, MissingHostDeviceFailsTheOpen) {
  // Connecting a path that does not exist raises nothing here; the failure shows when CreateFile
  // opens the port.
  ConnectSerialHost("COM5:", "/nonexistent/tty");
  EXPECT_FALSE(CreateFile("COM5:", GENERIC_READ | GENERIC_WRITE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  DisconnectSerialPort("COM5:");
}

}  // namespace
}  // namespace platform
