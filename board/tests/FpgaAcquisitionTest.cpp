// The FPGA's acquisition model: front-end scaling, trigger, completion and fill timing,
// read-out through the data port.
#include <gtest/gtest.h>

#include "board/Board.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/RegisterWindow.h"
#include "platform/Sync.h"
#include "platform/testing/TestSupport.h"

namespace board {
namespace {

constexpr DWORD kArm = 2;

class AcquisitionTest : public ::testing::Test {
 protected:
  explicit AcquisitionTest(BoardConfig config = {}) : m_board(std::move(config)) {
    m_board.Install();
    m_a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
    m_b = platform::MapRegisterWindow(Fpga::kWindowB, Fpga::kWindowSize);
    m_c = platform::MapRegisterWindow(Fpga::kWindowC, Fpga::kWindowSize);
    m_daq = platform::CreateFile("DAQ1:", platform::GENERIC_READ | platform::GENERIC_WRITE,
                                 platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
    m_sample = platform::CreateEvent(false, false, "SampleAPP_Event");
  }

  // Arms, gives the start pulse with the command word and waits for nothing: true when
  // "SampleAPP_Event" was signalled.
  bool Acquire(DWORD command, DWORD divider = 0, DWORD triggerPosition = 500000, DWORD tmsr = 0) {
    m_a->Write32(0x20, divider >> 16);
    m_a->Write32(0x24, divider & 0xFFFF);
    m_a->Write32(0x30, triggerPosition >> 16);
    m_a->Write32(0x34, triggerPosition & 0xFFFF);
    m_a->Write32(0x90, tmsr);
    DWORD returned = 0;
    platform::DeviceIoControl(m_daq, kArm, nullptr, 0, nullptr, 0, &returned);
    m_a->Write32(0x60, command);
    m_a->Write32(0x10, 0x8000);
    m_a->Write32(0x10, 0xA000);
    m_a->Write32(0x10, 0x8000);
    return platform::WaitForSingleObject(m_sample, 0) == platform::WAIT_OBJECT_0;
  }
  // n words of a read-out from a start address with a decimation (command bit 6 set:
  // one point per step).
  std::vector<WORD> ReadOut(DWORD start, DWORD decimation, int n, DWORD command = 0x4064) {
    m_a->Write32(0x70, start >> 16);
    m_a->Write32(0x74, start & 0xFFFF);
    m_a->Write32(0x64, decimation);
    m_a->Write32(0x60, command);
    std::vector<WORD> words;
    for (int i = 0; i < n; ++i) words.push_back(m_c->Read16(0x10));
    return words;
  }

  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  Board m_board;
  platform::RegisterWindowPtr m_a, m_b, m_c;
  platform::DeviceHandle m_daq;
  platform::EventHandle m_sample;
};

TEST_F(AcquisitionTest, TheFrontEndsRangeAndCouplingScaleTheCodes) {
  struct Case {
    DWORD control;  // window B 0x20
    DWORD gain;     // window B 0x10, gain code << 8
    double volts;
    uint8_t high;   // channel 1's 3 V level (0 V at 128, 24 codes a division, falling)
  };
  const Case cases[] = {
      {0x2500, 5 << 8, 1.0, 56},    // 1 V/div, DC: 3 V is 72 codes below 128
      {0x2400, 5 << 8, 1.0, 92},    // AC: the 1.5 V mean taken away
      {0x2500, 11 << 8, 0.5, 0},    // 0.5 V/div: off the ADC's range
      {0x4700, 12 << 8, 2.0, 92},   // 2 V/div
      {0x8700, 2 << 8, 50.0, 127},  // 50 V/div
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    m_b->Write32(0x20, c.control);
    m_b->Write32(0x10, c.gain);
    EXPECT_DOUBLE_EQ(m_board.Acquisition().VoltsPerDivision(0), c.volts);
    ASSERT_TRUE(Acquire(0x4000));
    // Just after the rising edge of the 1 kHz square (the trigger): the high level.
    const WORD word = ReadOut(500010, 1, 1)[0];
    EXPECT_EQ(word & 0xFF, c.high);
  }
}

TEST_F(AcquisitionTest, TheRecordTriggersOnTheProgrammedSlopeAtTheTriggerAddress) {
  m_board.Acquisition().SetSignal(0, {"sine", 1000, 1.0, 0.0, 0.0});
  for (DWORD slope : {0u, 1u}) {
    SCOPED_TRACE(slope);
    ASSERT_TRUE(Acquire(0x4000, 0, 500000, slope << 7));
    const auto words = ReadOut(450000, 50000, 3);  // 50 us before, at and after the trigger
    EXPECT_EQ(words[1] & 0xFF, 128);
    if (slope == 0) {
      EXPECT_GT(words[0] & 0xFF, 128);  // rising volts: falling codes
      EXPECT_LT(words[2] & 0xFF, 128);
    } else {
      EXPECT_LT(words[0] & 0xFF, 128);
      EXPECT_GT(words[2] & 0xFF, 128);
    }
    EXPECT_TRUE(m_c->Read16(0x60) & 0x0400);
  }
}

TEST_F(AcquisitionTest, WithoutATriggerOnlyTheAutoSweepCompletes) {
  m_board.Acquisition().SetSignal(0, {"dc", 0, 0, 0.5, 0});
  EXPECT_FALSE(Acquire(0x0003));  // Normal: waits for a trigger
  EXPECT_TRUE(m_board.Daq().Armed());
  EXPECT_FALSE(m_c->Read16(0x60) & 0x0400);
  EXPECT_TRUE(Acquire(0x4003));  // Auto: completes untriggered
  EXPECT_FALSE(m_c->Read16(0x60) & 0x0400);
  EXPECT_FALSE(m_board.Daq().Armed());
  EXPECT_EQ(ReadOut(0, 1, 1)[0] & 0xFF, 128 - 12);  // 0.5 V at 1 V/div
}

TEST_F(AcquisitionTest, SlowRecordsFillAtTheirOwnPace) {
  // 50 ms/div on the 2 GS/s model: 600000 addresses, 50000 a division, 600 ms.
  ASSERT_TRUE(Acquire(0x4000, 799, 300000));
  struct Step {
    uint64_t advance;
    DWORD filled;
    bool complete;
  };
  const Step steps[] = {{0, 0, false}, {300, 300000, false}, {299, 599000, false}, {1, 600000, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.advance);
    m_clock.Advance(s.advance);
    const WORD status = m_c->Read16(0x60);
    EXPECT_EQ(DWORD{m_c->Read16(0x58)} << 16 | m_c->Read16(0x5C), s.filled);
    EXPECT_EQ((status & 0x1000) != 0, s.complete);
  }
}

TEST_F(AcquisitionTest, LockAndDataReadyFollowThePulsesAndCommands) {
  EXPECT_EQ(m_c->Read16(0x60) & 0x01F0, 0);
  m_a->Write32(0x20, 0);  // a clock: the pre-lock comes
  EXPECT_EQ(m_c->Read16(0x60) & 0x01F0, 0x0100);
  m_a->Write32(0x10, 0x0000);
  m_a->Write32(0x10, 0x4000);  // the lock pulse
  EXPECT_EQ(m_c->Read16(0x60) & 0x01F0, 0x01F0);
  m_a->Write32(0x60, 0x4023);  // read-out form
  EXPECT_TRUE(m_c->Read16(0x60) & 0x0800);
  m_a->Write32(0x60, 0x4003);
  EXPECT_FALSE(m_c->Read16(0x60) & 0x0800);
  m_board.Acquisition().FailDataReady(true);
  m_a->Write32(0x60, 0x4023);
  EXPECT_FALSE(m_c->Read16(0x60) & 0x0800);
}

TEST_F(AcquisitionTest, NormalReadOutsGiveTwoPointsPerDecimationStep) {
  m_board.Acquisition().SetSignal(0, {"triangle", 1000, 1.0, 0.0, 0.0});
  ASSERT_TRUE(Acquire(0x4000));
  const auto fast = ReadOut(400000, 2000, 2, 0x4060);
  const auto normal = ReadOut(400000, 4000, 2, 0x4020);
  EXPECT_EQ(fast, normal);
}

}  // namespace
}  // namespace board
