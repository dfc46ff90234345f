// Two threads on one device at once: a sensor read (select, then read) and a power
// controller frame (one byte per write) each stay whole, whatever the other thread does.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hardware/I2CDevice.h"
#include "hardware/SerialPort.h"
#include "hardware/tests/BoardFixture.h"

namespace hwtest {
namespace {

constexpr int kRounds = 2000;

// Runs each job on its own thread, all starting together once every thread is up, and
// waits for them.
void RunTogether(const std::vector<std::function<void()>>& jobs) {
  std::atomic<size_t> ready{0};
  std::vector<std::thread> threads;
  for (const auto& job : jobs) {
    threads.emplace_back([&ready, &job, count = jobs.size()] {
      ++ready;
      while (ready < count) std::this_thread::yield();
      job();
    });
  }
  for (std::thread& t : threads) t.join();
}

class DeviceLockTest : public BoardFixture {};

TEST_F(DeviceLockTest, SensorReadsOfTwoThreadsEachGetTheirOwnRegister) {
  // The draw thread reads the board temperature (0x00) while the GUI thread reads the
  // fraction (0x10): a select of one between the other's select and read would hand it
  // the wrong register.
  m_board.I2c().SetSensorRegister(0x00, 40);
  m_board.I2c().SetSensorRegister(0x10, 77);
  CI2CDevice i2c;
  int wrong[2] = {};
  const auto reader = [&](BYTE reg, BYTE expected, int& count) {
    return [&, reg, expected] {
      for (int i = 0; i < kRounds; ++i) {
        BYTE value = 0;
        if (!i2c.ReadI2CRegister(reg, value) || value != expected) ++count;
      }
    };
  };
  RunTogether({reader(0x00, 40, wrong[0]), reader(0x10, 77, wrong[1])});
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
  // On the bus every select is followed by its read.
  const auto requests = m_board.I2c().Requests();
  ASSERT_EQ(requests.size(), 4u * kRounds);
  for (size_t i = 0; i < requests.size(); i += 2) {
    ASSERT_EQ(requests[i].code, 5u) << i;
    ASSERT_EQ(requests[i + 1].code, 4u) << i;
  }
}

TEST_F(DeviceLockTest, PowerControllerFramesOfTwoThreadsArriveWhole) {
  // The GUI thread's power-off frame against another thread's answer frame: the
  // controller must see "P" and "F" back to back to power off.
  CSerialPort port;
  ASSERT_TRUE(port.OpenPowerPort(19200, 8, 1, 0));
  const auto sender = [&](std::string frame) {
    return [&port, frame] {
      for (int i = 0; i < kRounds; ++i) port.SendFrameToPowerController(frame);
    };
  };
  RunTogether({sender("PF"), sender("AS")});
  std::string received;
  for (const std::string& write : m_board.PowerController().Writes()) {
    EXPECT_EQ(write.size(), 1u);
    received += write;
  }
  ASSERT_EQ(received.size(), 4u * kRounds);
  for (size_t i = 0; i < received.size(); i += 2) {
    const std::string frame = received.substr(i, 2);
    ASSERT_TRUE(frame == "PF" || frame == "AS") << i << ": " << frame;
  }
  EXPECT_EQ(m_board.PowerController().PowerOffCount(), kRounds);
}

}  // namespace
}  // namespace hwtest
