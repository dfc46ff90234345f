/*
 * Runs CSerialPort against the simulated board's meter and power controller on virtual time. The
 * port's reader thread reports received characters through the owner callback, which the fixture
 * stores as notices under a mutex. The tests send from the controller side, advance the clock
 * until a notice arrives, then read or purge the queue as an owner would. Other tests cover the
 * port settings, repeated and failed opens, and what the send calls write, log and return.
 */
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "hardware/SerialPort.h"
#include "hardware/tests/BoardFixture.h"
#include "meter/MeterView.h"
#include "platform/Comm.h"

namespace hwtest {
namespace {

struct Notice {
  UINT message;
  DWORD wParam;
  LONG lParam;
  uint64_t at;  // virtual time of the notice
};

class SerialPortTest : public BoardFixture {
 protected:
  SerialPortTest() {
    // The callback runs on the reader thread while the test thread polls the list, so both sides
    // take the mutex.
    m_port.m_hOwnerWnd = [this](UINT message, DWORD wParam, LONG lParam) {
      std::lock_guard lock(m_mutex);
      m_notices.push_back({message, wParam, lParam, Now()});
    };
  }
  // Returns a copy, so a test can index the list while the reader appends to the original.
  std::vector<Notice> Notices() {
    std::lock_guard lock(m_mutex);
    return m_notices;
  }
  // Moves virtual time on in small steps, letting the reader thread run between
  // them, until `done` holds or `limitMs` of virtual time have passed.
  bool AdvanceUntil(const std::function<bool()>& done, uint64_t limitMs = 2000) {
    // The condition is tested before each step, so one that already holds costs no virtual time.
    // The default limit of 2000 ms makes at most 200 steps, each with a real 1 ms sleep.
    for (uint64_t passed = 0; passed < limitMs; passed += 10) {
      if (done()) return true;
      m_clock.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void Idle(uint64_t ms) {
    // The condition never holds, so the whole time passes; tests use this to show that no further
    // notice comes.
    AdvanceUntil([] { return false; }, ms);
  }
  DWORD Waiting() {
    platform::COMSTAT status{};
    DWORD errors = 0;
    // Reads the queue's count without taking any characters out of it.
    platform::ClearCommError(m_port.Port(), &errors, &status);
    return status.cbInQue;
  }

  // The mutex and list are declared before the port and so destroyed after it; a callback during
  // the port's destruction still finds them.
  std::mutex m_mutex;
  std::vector<Notice> m_notices;
  CSerialPort m_port;
};

TEST_F(SerialPortTest, OpenSetsUpThePortAsTheControllersExpect) {
  ASSERT_TRUE(m_port.OpenPowerPort(19200, 8, 1, 0));
  const auto port = m_port.Port();
  platform::DCB dcb{};
  ASSERT_TRUE(platform::GetCommState(port, &dcb));
  EXPECT_EQ(dcb.DCBlength, 28u);
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, platform::NOPARITY);
  // The 1 passed to the open call is the Win32 code for one and a half stop bits; a single stop
  // bit would be 0.
  EXPECT_EQ(dcb.StopBits, platform::ONE5STOPBITS);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fParity, 0u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDtrControl, platform::DTR_CONTROL_DISABLE);
  EXPECT_EQ(dcb.fRtsControl, platform::RTS_CONTROL_DISABLE);
  EXPECT_EQ(dcb.XonChar, 0x11);  // fields the set-up does not name keep the driver's values
  EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);

  platform::COMMTIMEOUTS t{};
  ASSERT_TRUE(platform::GetCommTimeouts(port, &t));
  // With this interval and both read totals at zero, a read returns at once with whatever is
  // queued, even nothing.
  EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 3000u);
  DWORD mask = 0;
  platform::GetCommMask(port, &mask);
  EXPECT_EQ(mask, platform::EV_RXCHAR);
  platform::COMMPROP queues{};
  platform::GetCommProperties(port, &queues);
  EXPECT_EQ(queues.dwCurrentRxQueue, 2048u);
  EXPECT_EQ(queues.dwCurrentTxQueue, 2048u);
  EXPECT_EQ(m_port.m_bReaderNotStarted, 0);
}

TEST_F(SerialPortTest, BurstGivesOneNoticeWithTheQueueCount) {
  ASSERT_TRUE(m_port.OpenDmmPort(19200, 8, 1, 0));
  auto& meter = m_board.Multimeter();
  const uint64_t sent = Now();
  // The three parts hold 4, 3 and 4 characters, sent with no clock step between them, hence one
  // notice counting 11.
  meter.Send("+1.2");
  meter.Send("34E");
  meter.Send("+00\n");
  ASSERT_TRUE(AdvanceUntil([&] { return !Notices().empty(); }));
  Idle(500);
  const auto notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  // The message number tells the ports apart: 0x410 after OpenDmmPort, 0x40F after OpenPowerPort.
  EXPECT_EQ(notices[0].message, 0x410u);
  EXPECT_EQ(notices[0].wParam, 0u);
  EXPECT_EQ(notices[0].lParam, 11);
  EXPECT_GE(notices[0].at - sent, 20u);

  // The owner's handler: read the count, then discard the rest.
  BYTE buffer[64];
  ASSERT_EQ(m_port.Read(static_cast<DWORD>(notices[0].lParam), buffer), 11u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 11), "+1.234E+00\n");
  m_port.Purge();
  EXPECT_EQ(Waiting(), 0u);

  // The next frame gets its own notice, at least 20 ms after it came.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t second = Now();
  meter.Send("OK\n");
  ASSERT_TRUE(AdvanceUntil([&] { return Notices().size() == 2; }));
  EXPECT_EQ(Notices()[1].lParam, 3);
  EXPECT_GE(Notices()[1].at - second, 20u);
}

TEST_F(SerialPortTest, ReadStopsAtTheCallersBufferAndPurgeEmptiesTheQueue) {
  ASSERT_TRUE(m_port.OpenPowerPort(19200, 8, 1, 0));
  m_board.PowerController().Send(std::string(5000, 'b'));  // floods far past the queue
  ASSERT_TRUE(AdvanceUntil([&] { return !Notices().empty(); }));
  EXPECT_EQ(Notices()[0].message, 0x40Fu);
  // Of the 5000 characters sent, the count stops at the receive queue's size of 2048.
  EXPECT_EQ(Notices()[0].lParam, 2048);
  BYTE small[16];
  EXPECT_EQ(m_port.Read(0, small), 0u);
  EXPECT_EQ(Waiting(), 2048u);
  // The request exceeds the 16-byte array, so 16 are read and 2048 - 16 = 2032 stay queued.
  EXPECT_EQ(m_port.Read(2048, small), 16u);
  EXPECT_EQ(Waiting(), 2032u);
  m_port.Purge();
  EXPECT_EQ(Waiting(), 0u);
  EXPECT_EQ(m_port.Read(16, small), 0u);
}

TEST_F(SerialPortTest, SecondOpenStartsNoSecondReader) {
  ASSERT_TRUE(m_port.OpenDmmPort(19200, 8, 1, 0));
  ASSERT_TRUE(m_port.OpenDmmPort(19200, 8, 1, 0));
  EXPECT_EQ(m_port.m_bReaderNotStarted, 0);
  Idle(300);
  // One reader, waiting for characters: the count of waiters reaches one and stays there
  // (the clock stands still, so a waiting reader goes on waiting).
  ASSERT_TRUE(m_clock.AwaitWaiters(1));
  EXPECT_EQ(platform::Clock::Instance().Waiters(), 1);
  m_board.Multimeter().Send("1");
  ASSERT_TRUE(AdvanceUntil([&] { return !Notices().empty(); }));
  Idle(300);
  // A second reader would have reported the same character again.
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(SerialPortTest, FailedOpenStartsNoReaderUntilAnOpenSucceeds) {
  m_board.Uninstall();
  EXPECT_FALSE(m_port.OpenDmmPort(19200, 8, 1, 0));
  EXPECT_FALSE(m_port.Port());
  EXPECT_EQ(m_port.m_bReaderNotStarted, 1);
  // The count matches the text's 5 characters, so only the missing port can make this send fail.
  EXPECT_FALSE(m_port.SendToDmm(5, "STAT?"));
  BYTE buffer[4];
  EXPECT_EQ(m_port.Read(4, buffer), 0u);
  m_board.Install();
  EXPECT_TRUE(m_port.OpenDmmPort(19200, 8, 1, 0));
  EXPECT_EQ(m_port.m_bReaderNotStarted, 0);
}

TEST_F(SerialPortTest, SendsReachTheControllers) {
  ASSERT_TRUE(m_port.OpenDmmPort(19200, 8, 1, 0));
  // Cleared first, so the checks below show which send raises it: a zero count leaves it at 0, a
  // full write sets it to 1.
  GetMeterView()->m_bAwaitingReply = 0;
  m_log.Clear();
  EXPECT_FALSE(m_port.SendToDmm(0, "FETCH?\n"));
  EXPECT_TRUE(m_board.Multimeter().Writes().empty());
  EXPECT_EQ(GetMeterView()->m_bAwaitingReply, 0);

  EXPECT_TRUE(m_port.SendToDmm(13, "CONF:VOLT:DC\n"));
  EXPECT_EQ(m_board.Multimeter().Writes(), std::vector<std::string>{"CONF:VOLT:DC\n"});
  EXPECT_EQ(m_log.Text(), "Dmm SEND : CONF:VOLT:DC\n");
  EXPECT_EQ(GetMeterView()->m_bAwaitingReply, 1);

  // A count beyond the caller's text writes only the text and reports the short write.
  EXPECT_FALSE(m_port.SendToDmm(20, "STAT?"));
  EXPECT_EQ(m_board.Multimeter().Writes().back(), "STAT?");

  CSerialPort power;
  ASSERT_TRUE(power.OpenPowerPort(19200, 8, 1, 0));
  m_log.Clear();
  EXPECT_TRUE(power.SendToPowerController(1, "A"));
  EXPECT_TRUE(power.SendToPowerController(1, "L"));
  EXPECT_FALSE(power.SendToPowerController(0, "S"));
  // The zero-count send of S leaves no trace here, and unlike meter commands these writes are not
  // logged.
  EXPECT_EQ(m_board.PowerController().Writes(), (std::vector<std::string>{"A", "L"}));
  EXPECT_EQ(m_log.Text(), "");
}

}  // namespace
}  // namespace hwtest
