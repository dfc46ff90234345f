// The front end of a fresh unit: offset DAC, 10 kHz limit, fine gain, the interleaved
// ADC halves, the interleave calibration's busy bit and the TDC spread.
#include <gtest/gtest.h>

#include <set>

#include "board/Board.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/RegisterWindow.h"
#include "platform/Sync.h"
#include "platform/testing/TestSupport.h"

namespace board {
namespace {

constexpr DWORD kShift = 2, kOffset = 8, kAdc = 10;

// Words never written leave the channel ideal; each written word moves it.
TEST(FrontEndModelTest, WordsMoveTheZeroCodeAndTheGain) {
  FrontEndConfig config;
  struct Case {
    DWORD code, a, b;
    int channel;
    double zero, gain;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 128.0, 1.0},                                          // nothing written: ideal
      {kOffset, 0x4850, 0, 0, 128.0, 1.0},                               // the unit's zero word
      {kOffset, 0x4850 + 110, 0, 0, 118.0, 1.0},                         // 11 words a code, downwards
      {kShift, 0x1, 0, 0, 119.5, 1.0},                                   // + the 10 kHz limit's offset
      {kOffset, 0x8838 - 22, 0, 1, 130.0, 1.0},                          // channel 2's own zero word
      {kAdc, 1, 0x8078, 0, 119.5, 1.0 - (0x78 - 128) * 0.0025},          // channel 1's fine gain (low byte)
      {kAdc, 1, 0x8078, 1, 130.0, 1.0 - (0x80 - 128) * 0.0025},          // channel 2's (high byte)
  };
  FrontEndModel model(config);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    if (c.code) model.SpiRequest(c.code, c.a, c.b, 0);
    EXPECT_NEAR(model.State(c.channel).zeroCode, c.zero, 1e-9);
    EXPECT_NEAR(model.State(c.channel).gain, c.gain, 1e-9);
  }
}

TEST(FrontEndModelTest, InterleaveCalibrationIsBusyForAWhileAndTheTdcSpreads) {
  FrontEndModel model(FrontEndConfig{});
  model.SpiRequest(kAdc, 0, 0x30BC, 100);  // a mode word: no calibration
  EXPECT_FALSE(model.AdcCalibrating(100));
  model.SpiRequest(kAdc, 0, 0x3CBC, 100);
  EXPECT_TRUE(model.AdcCalibrating(104));
  EXPECT_FALSE(model.AdcCalibrating(105));
  std::set<int> counts;
  for (int i = 0; i < 2000; ++i) {
    const int count = model.NextTdcCount();
    EXPECT_GE(count, 5480);
    EXPECT_LE(count, 6370);
    counts.insert(count);
  }
  EXPECT_GT(counts.size(), 500u);
}

// On the board: the offset DAC reaches the codes through "SPI1:", the interleaved ADC
// halves differ on odd addresses, and the status shows the calibration's busy bit.
TEST(FrontEndModelTest, TheBoardsCodesFollowTheFrontEnd) {
  platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
  BoardConfig config;
  config.ch1 = {"dc", 0, 0, 0, 0};
  config.ch2 = {};
  Board board(config);
  board.Install();
  auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
  auto c = platform::MapRegisterWindow(Fpga::kWindowC, Fpga::kWindowSize);
  auto spi = platform::CreateFile("SPI1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  const auto request = [&](DWORD code, std::vector<DWORD> words) {
    DWORD returned = 0;
    platform::DeviceIoControl(spi, code, words.data(), static_cast<DWORD>(words.size() * 4), nullptr, 0, &returned);
  };
  request(kOffset, {0x4850 + 220, 1});  // 20 codes below 128
  a->Write32(0x60, 0x4003);             // Auto: the untriggered record completes
  ASSERT_TRUE(board.Acquisition().MakeRecord());
  EXPECT_EQ(board.Acquisition().SampleAt(0) & 0xFF, 108);
  EXPECT_EQ(board.Acquisition().SampleAt(1) & 0xFF, 108);
  a->Write32(0x10, 0x0200);  // one channel on both ADC halves
  EXPECT_EQ(board.Acquisition().SampleAt(0) & 0xFF, 108);
  EXPECT_EQ(board.Acquisition().SampleAt(1) & 0xFF, 109);  // + 0.8 codes of the second half
  request(kAdc, {0, 0x3CBC, 1});
  EXPECT_EQ(c->Read16(0x60) & 0x200, 0x200);
  platform::Sleep(10);
  EXPECT_EQ(c->Read16(0x60) & 0x200, 0);
}

// Channel 1's comparator switches where its trigger DAC word puts it: the record's code at
// the trigger address follows the word, on each slope with its own hysteresis.
TEST(FrontEndModelTest, TheComparatorLevelFollowsItsDacWord) {
  platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
  BoardConfig config;
  config.ch1 = {"triangle", 1000, 2.0, 0, 0};
  Board board(config);
  board.Install();
  auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
  auto spi = platform::CreateFile("SPI1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  a->Write32(0x60, 0x0003);
  a->Write32(0x34, 1000);  // trigger address
  struct Case {
    DWORD word;
    DWORD tmsr;  // slope bits 9..7: 0 rising, 1 falling
    int code;
  };
  const Case cases[] = {
      {0x8740 + 6 + 198, 0x0000, 108},  // 20 codes above 0 V on the rising edge
      {0x8740 + 6, 0x0000, 128},        // the rising comparator's zero
      {0x8740 - 6 - 297, 0x0080, 158},  // 30 codes below 0 V on the falling edge
      {0x8FFF, 0x0000, -1},             // above the swing: no trigger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<DWORD> words = {c.word, 1};
    DWORD returned = 0;
    platform::DeviceIoControl(spi, 9, words.data(), 8, nullptr, 0, &returned);
    a->Write32(0x90, c.tmsr);
    EXPECT_EQ(board.Acquisition().MakeRecord(), c.code >= 0);
    if (c.code >= 0) {
      EXPECT_NEAR(board.Acquisition().SampleAt(1000) & 0xFF, c.code, 1);
    }
  }
}

}  // namespace
}  // namespace board
