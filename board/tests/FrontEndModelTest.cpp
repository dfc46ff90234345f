// The front end of a fresh unit: offset DAC, 10 kHz limit, fine gain, the interleaved
// ADC halves, the interleave calibration's busy bit and the TDC spread.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "board/Board.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/RegisterWindow.h"
#include "platform/Sync.h"
#include "platform/testing/TestSupport.h"

namespace board {
namespace {

constexpr DWORD kShift = 2, kOffset = 8, kAdc = 10;

// Words never written leave the channel ideal; each written word moves it, from the zero
// word and the fine gain of the range that the unit's calibration found.
TEST(FrontEndModelTest, WordsMoveTheZeroCodeAndTheGain) {
  FrontEndConfig config;
  struct Case {
    DWORD code, a, b;
    int channel, range;
    bool interleaved;
    double zero, gain;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 5, false, 128.0, 1.0},                               // nothing written: ideal
      {kOffset, 0x4820, 0, 0, 5, false, 128.0, 1.0},                    // the unit's zero word
      {kOffset, 0x4820 + 105, 0, 0, 5, false, 118.0, 1.0},              // 10.5 words a code, downwards
      {kShift, 0x1, 0, 0, 5, false, 119.5, 1.0},                        // + the 10 kHz limit's offset
      {kOffset, 0x48C0 + 105, 0, 0, 10, false, 119.5, 1.0},             // range 10's zero word is 0x48C0
      {kOffset, 0x48C0 + 105, 0, 0, 10, true, 119.5 - 160 / 10.5, 1.0}, // interleaved: 0x4820
      {kOffset, 0x8820 - 21, 0, 1, 5, false, 130.0, 1.0},               // channel 2's own zero word
      {kAdc, 1, 0x8064, 1, 5, false, 130.0, 1.0 - 28 * 0.0025},         // channel 2's fine gain (high byte)
      {kAdc, 1, 0x8064, 1, 6, false, 130.0, 1.0},                       // exact at range 6 (128)
      {kAdc, 1, 0x8064, 0, 10, false, 119.5, 1.0 + 50 * 0.0025},        // channel 1's (low byte), range 10 (150)
      {kAdc, 1, 0x8064, 0, 5, true, 129.5 - 265 / 10.5, 1.0},           // exact at range 5 (100)
  };
  FrontEndModel model(config);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 100 + c.range);
    if (c.code) model.SpiRequest(c.code, c.a, c.b, 0);
    EXPECT_NEAR(model.State(c.channel, c.range, c.interleaved).zeroCode, c.zero, 1e-9);
    EXPECT_NEAR(model.State(c.channel, c.range, c.interleaved).gain, c.gain, 1e-9);
  }
}

TEST(FrontEndModelTest, TheUnitsCalibrationWordsPutTheirCodesWhereAsked) {
  const FrontEndConfig config;
  for (int channel = 0; channel < 2; ++channel) {
    for (int range = 0; range < kFrontEndRanges; ++range) {
      SCOPED_TRACE(channel * 100 + range);
      for (const bool interleaved : {false, true}) {
        for (const bool bandwidth : {false, true}) {
          FrontEndModel model(config);
          model.SpiRequest(kShift, bandwidth ? 0x5 : 0x0, 0, 0);
          model.SpiRequest(kOffset, CalibratedZeroWord(config, channel, range, interleaved, bandwidth), 0, 0);
          EXPECT_NEAR(model.State(channel, range, interleaved).zeroCode, 128.0, 0.5 / config.wordsPerCode);
        }
      }
      FrontEndModel model(config);
      model.SpiRequest(kShift, 0x5, 0, 0);
      for (const double code : {224.0, 32.0}) {
        model.SpiRequest(kOffset, CalibratedOffsetWord(config, channel, range, code), 0, 0);
        EXPECT_NEAR(model.State(channel, range, false).zeroCode, code, 0.5 / config.wordsPerCode);
      }
    }
  }
  // The comparator words of the shipped defaults: zero 0x8704, +4 divisions 0x8AB8, -4 0x8350.
  EXPECT_EQ(CalibratedComparatorWord(config, false, 128.0), 0x8704);
  EXPECT_EQ(CalibratedComparatorWord(config, true, 32.0), 0x8AB8);
  EXPECT_EQ(CalibratedComparatorWord(config, false, 224.0), 0x8350);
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
  config.pace = false;
  Board board(config);
  board.Install();
  auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
  auto c = platform::MapRegisterWindow(Fpga::kWindowC, Fpga::kWindowSize);
  auto spi = platform::CreateFile("SPI1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  const auto request = [&](DWORD code, std::vector<DWORD> words) {
    DWORD returned = 0;
    platform::DeviceIoControl(spi, code, words.data(), static_cast<DWORD>(words.size() * 4), nullptr, 0, &returned);
  };
  request(kOffset, {0x4820 + 210, 1});  // 20 codes below 128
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
  // The interleave calibration has matched the halves for the records that follow.
  ASSERT_TRUE(board.Acquisition().MakeRecord());
  EXPECT_EQ(board.Acquisition().SampleAt(1) & 0xFF, 108);
}

// The source channel's comparator switches where its trigger DAC word puts it: the
// record's code at the trigger address follows the word, on either slope, for channel 1
// or for channel 2 when the relay words route it to the trigger.
TEST(FrontEndModelTest, TheComparatorLevelFollowsItsDacWord) {
  platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
  BoardConfig config;
  config.ch1 = {"triangle", 1000, 2.0, 0, 0};
  config.ch2 = {"triangle", 1000, 1.0, 0, 0};
  config.pace = false;
  Board board(config);
  board.Install();
  auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
  auto spi = platform::CreateFile("SPI1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  const auto request = [&](DWORD code, DWORD word) {
    std::vector<DWORD> words = {word, 1};
    DWORD returned = 0;
    platform::DeviceIoControl(spi, code, words.data(), 8, nullptr, 0, &returned);
  };
  a->Write32(0x60, 0x0003);
  a->Write32(0x34, 1000);  // trigger address
  struct Case {
    DWORD relays;  // bit 6: channel 1 is the source
    DWORD word;
    DWORD tmsr;  // slope bits 9..7: 0 rising, 1 falling
    int code;    // of the source channel at the trigger address; -1: no trigger
  };
  const Case cases[] = {
      {0x40, 0x8704 + 198, 0x0000, 108},  // 20 codes above 0 V on the rising edge
      {0x40, 0x8704, 0x0000, 128},        // the comparator's zero
      {0x40, 0x8704 - 296, 0x0080, 158},  // 30 codes below 0 V on the falling edge
      {0x40, 0x8FFF, 0x0000, -1},         // above the swing: no trigger
      {0x00, 0x8704 + 198, 0x0000, 108},  // channel 2 (1 V, 24 codes swing) at 20 codes up
      {0x00, 0x8704 + 296, 0x0000, -1},   // 30 codes: above channel 2's swing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    request(2, c.relays);
    request(9, c.word);
    a->Write32(0x90, c.tmsr);
    EXPECT_EQ(board.Acquisition().MakeRecord(), c.code >= 0);
    if (c.code >= 0) {
      const WORD sample = board.Acquisition().SampleAt(1000);
      EXPECT_NEAR(c.relays ? sample & 0xFF : sample >> 8, c.code, 1);
    }
  }
}

// The probe-compensation square from 0 V to 3 V with the comparator at one of its levels
// (0 V is the default trigger level): every edge leaves or reaches that level, so the
// record triggers at the edge on either slope, alike on the 2 GS/s model (0) and the
// 1 GS/s model (2); the trough of a sine only touches the level, and a level one code
// beyond the square's swing is never crossed: no trigger.
TEST(FrontEndModelTest, ALevelTheSquareOnlyTouchesTriggersAtItsEdgesOnBothModels) {
  constexpr int kTrigger = 1000, kLow = 128, kHigh = 128 - 72;  // 0 V and 3 V at 1 V/div
  struct Case {
    const char* wave;
    DWORD word;  // the comparator word (9.875 words a code, 0x8704 at code 128)
    DWORD tmsr;  // slope bits 9..7: 0 rising, 1 falling
    int before, after;  // channel 1's codes either side of the trigger address; 0: no trigger
  };
  const Case cases[] = {
      {"square", 0x8704, 0x0000, kLow, kHigh},        // 0 V, rising
      {"square", 0x8704, 0x0080, kHigh, kLow},        // 0 V, falling
      {"square", 0x8704 + 711, 0x0000, kLow, kHigh},  // 3 V, rising
      {"square", 0x8704 + 711, 0x0080, kHigh, kLow},  // 3 V, falling
      {"square", 0x8704 - 10, 0x0000, 0, 0},          // a code below 0 V
      {"sine", 0x8704, 0x0000, 0, 0},                 // the trough at 0 V
  };
  for (const int model : {0, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "model " << model << " " << c.wave << " word " << c.word << " tmsr "
                                      << c.tmsr);
      platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
      BoardConfig config;
      config.model = model;
      config.ch1 = {c.wave, 1000, 1.5, 1.5, 0};
      config.pace = false;
      Board board(config);
      board.Install();
      auto a = platform::MapRegisterWindow(Fpga::kWindowA, Fpga::kWindowSize);
      auto spi = platform::CreateFile("SPI1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
      for (const DWORD word : {DWORD{0x40}, c.word}) {  // channel 1 to the trigger, then the level
        std::vector<DWORD> words = {word, 1};
        DWORD returned = 0;
        platform::DeviceIoControl(spi, word == 0x40 ? 2 : 9, words.data(), 8, nullptr, 0, &returned);
      }
      a->Write32(0x60, 0x0003);  // Normal: a record only where it triggers
      a->Write32(0x34, kTrigger);
      a->Write32(0x90, c.tmsr);
      ASSERT_EQ(board.Acquisition().MakeRecord(), c.before != 0);
      if (c.before == 0) continue;
      EXPECT_EQ(board.Acquisition().SampleAt(kTrigger - 1) & 0xFF, c.before);
      EXPECT_EQ(board.Acquisition().SampleAt(kTrigger) & 0xFF, c.after);
    }
  }
}

}  // namespace
}  // namespace board
