// The FPGA's acquisition model: front-end scaling, trigger, completion and fill timing,
// read-out through the data port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "board/Board.h"
#include "hardware/ClockDividers.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/RegisterWindow.h"
#include "platform/Sync.h"
#include "platform/testing/TestSupport.h"

namespace board {
namespace {

constexpr DWORD kArm = 2;

// The default signals at the input itself (1:1 probes), records complete at once.
BoardConfig AtTheInput() {
  BoardConfig config;
  config.ch1.probe = config.ch2.probe = 1;
  config.pace = false;
  return config;
}

class AcquisitionTest : public ::testing::Test {
 protected:
  explicit AcquisitionTest(BoardConfig config = AtTheInput(), bool autoSleep = true)
      : m_clock(platform::test::VirtualClock::DefaultStart(), autoSleep), m_board(std::move(config)) {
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
  bool Acquire(DWORD command, DWORD divider = 0, DWORD triggerPosition = 500000, DWORD tmsr = 0, DWORD control = 0x8000) {
    m_a->Write32(0x20, divider >> 16);
    m_a->Write32(0x24, divider & 0xFFFF);
    m_a->Write32(0x30, triggerPosition >> 16);
    m_a->Write32(0x34, triggerPosition & 0xFFFF);
    m_a->Write32(0x90, tmsr);
    DWORD returned = 0;
    platform::DeviceIoControl(m_daq, kArm, nullptr, 0, nullptr, 0, &returned);
    m_a->Write32(0x60, command);
    m_a->Write32(0x10, control);
    m_a->Write32(0x10, control | 0x2000);
    m_a->Write32(0x10, control);
    return platform::WaitForSingleObject(m_sample, 0) == platform::WAIT_OBJECT_0;
  }
  // The divider of a slow time-base index on the 2 GS/s model (Auto sweep).
  static DWORD Divider(int index) {
    const clock_dividers::Table table = clock_dividers::For(true, false);
    return table.values[static_cast<size_t>(index - table.first)];
  }
  // n words of a read-out from a start address with a decimation (command bit 6 set:
  // one point per step), by single reads of the data port or in one block.
  std::vector<WORD> ReadOut(DWORD start, DWORD decimation, int n, DWORD command = 0x4064, bool block = false) {
    m_a->Write32(0x70, start >> 16);
    m_a->Write32(0x74, start & 0xFFFF);
    m_a->Write32(0x64, decimation);
    m_a->Write32(0x60, command);
    std::vector<WORD> words(static_cast<size_t>(n));
    if (block) {
      m_c->ReadBlock16(0x10, words);
    } else {
      for (WORD& word : words) word = m_c->Read16(0x10);
    }
    return words;
  }

  platform::test::VirtualClock m_clock;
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

// A square of duty 0.1 (a 10 % pulse train) stays high for a tenth of its period: from
// its rising edge, which the rising slope triggers on, to its falling edge, where the
// falling slope triggers.
TEST_F(AcquisitionTest, ASquaresDutyIsTheShareOfItsPeriodAtTheHighLevel) {
  board::SignalSource pulse{"square", 1000, 1.0, 0.0, 0.0};
  pulse.duty = 0.1;
  m_board.Acquisition().SetSignal(0, pulse);
  ASSERT_TRUE(Acquire(0x4000, 0, 500000, 0));
  const std::vector<WORD> period = ReadOut(500000, 1000, 1000);  // 1 us a point from the trigger
  const auto high = std::count_if(period.begin(), period.end(), [](WORD w) { return (w & 0xFF) < 128; });
  EXPECT_EQ(high, 100);
  EXPECT_LT(period[99] & 0xFF, 128);
  EXPECT_GT(period[100] & 0xFF, 128);
  ASSERT_TRUE(Acquire(0x4000, 0, 500000, 1u << 7));
  const std::vector<WORD> around = ReadOut(499000, 1000, 2);  // 1 us before and at the trigger
  EXPECT_LT(around[0] & 0xFF, 128);
  EXPECT_GT(around[1] & 0xFF, 128);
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

// A Peak-detect read-out (command bit 11, two points a decimation step) gives for each
// step the highest and the lowest sample of its addresses, each channel in the order its
// two came (a step holding a square's edge reads one level, then the other). A noise-free
// channel's are those of every address read here one by one. A noisy channel's are drawn
// for the step as the ADC's extremes of as many samples: across the steps they fall as the
// extremes of every address read here do (their mean and their spread within a sixth of the
// noise's RMS, which the extremes of half as many draws miss; the high one first in as
// many steps, which extremes put at fixed places in the step miss), and a step of a few
// addresses gives its own samples' extremes. On every channel both points of a step hold between them
// the two samples a Normal read-out takes of it. At steps of an odd number of addresses,
// from starts inside the board's blocks, and read again after other read-outs, the same;
// every wave, a pulse train, a sine of many periods a step or turning within most steps, a
// noisy triangle clipped at both ends of the codes, and one channel sampled by both ADC
// halves in turn (each with its own offset, gain and phase).
TEST_F(AcquisitionTest, PeakDetectReadOutsGiveEachStepsExtremesInTheOrderTheyCame) {
  struct Signals {
    SignalSource ch1, ch2;
    bool interleaved;
  } const signals[] = {
      {{"square", 1000, 1.0, 0.0, 0.05}, {"sine", 7000, 1.5, 0.0, 0.2}, false},
      {{"triangle", 3000, 1.5, 0.2}, {"square", 1000, 2.0, 0.5, 0.0, 1.0, 0.1}, false},
      {{"sine", 2.3e6, 2.0}, {"dc", 0, 0.0, 0.7, 0.1}, true},
      {{"square", 2000, 1.0, 0.0, 0.0, 1.0, 0.3}, {"sine", 1000, 4.5}, true},
      {{"sine", 3.1e5, 2.0, 0.3}, {"triangle", 2500, 6.0, 0.0, 0.3}, false},
      {{"sine", 2.3e6, 2.0}, {"triangle", 4.1e5, 1.0, -0.5}, false},
  };
  struct Case {
    DWORD start, decimation;
    int steps;
  } const cases[] = {{100000, 1000, 400}, {100123, 777, 300}, {499990, 3, 40}, {100000, 1000, 400}};
  // A step's two points of a channel: the first and the second.
  struct Pair {
    int first, second;
  };
  const auto pairOf = [](const std::vector<WORD>& words, int k, int channel) {
    const size_t at = 2 * static_cast<size_t>(k);
    return Pair{words[at] >> (8 * channel) & 0xFF, words[at + 1] >> (8 * channel) & 0xFF};
  };
  // The mean and the spread of some codes.
  const auto meanAndSpread = [](const std::vector<int>& codes) {
    double sum = 0.0, squares = 0.0;
    for (const int code : codes) sum += code, squares += static_cast<double>(code) * code;
    const double mean = sum / static_cast<double>(codes.size());
    return std::pair{mean, std::sqrt(std::max(0.0, squares / static_cast<double>(codes.size()) - mean * mean))};
  };
  for (const Signals& set : signals) {
    SCOPED_TRACE(testing::Message() << set.ch1.waveform << " and " << set.ch2.waveform);
    m_board.Acquisition().SetSignal(0, set.ch1);
    m_board.Acquisition().SetSignal(1, set.ch2);
    ASSERT_TRUE(Acquire(0x4000));
    m_a->Write32(0x10, set.interleaved ? 0x8200 : 0x8000);
    std::vector<WORD> firstRead;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "from " << c.start << " at " << c.decimation);
      const auto peaks = ReadOut(c.start, c.decimation, 2 * c.steps, 0x4820, true);
      const auto normal = ReadOut(c.start, c.decimation, 2 * c.steps, 0x4020, true);
      const auto each = ReadOut(c.start, 1, c.steps * static_cast<int>(c.decimation), 0x4064, true);
      // (the last case reads the first one's steps again)
      if (&c == &cases[0]) firstRead = peaks;
      if (&c == &cases[std::size(cases) - 1]) {
        EXPECT_EQ(peaks, firstRead) << "the same steps read again";
      }
      for (int channel : {0, 1}) {
        const double noise = (channel == 0 ? set.ch1 : set.ch2).noise * 24.0;  // codes
        // Of every step: the extremes of every address, and the read-out's.
        std::vector<int> highs, lows, drawnHighs, drawnLows;
        int highFirst = 0, drawnHighFirst = 0;
        for (int k = 0; k < c.steps; ++k) {
          int high = -1, low = 256, highAt = 0, lowAt = 0;
          for (int i = 0; i < static_cast<int>(c.decimation); ++i) {
            const int code = each[static_cast<size_t>(k) * c.decimation + static_cast<size_t>(i)] >> (8 * channel) & 0xFF;
            if (code > high) high = code, highAt = i;
            if (code < low) low = code, lowAt = i;
          }
          const Pair got = pairOf(peaks, k, channel), read = pairOf(normal, k, channel);
          const int gotHigh = std::max(got.first, got.second), gotLow = std::min(got.first, got.second);
          ASSERT_TRUE(read.first >= gotLow && read.first <= gotHigh && read.second >= gotLow && read.second <= gotHigh)
              << "step " << k << ", channel " << channel + 1 << ": Normal reads " << read.first << " and " << read.second
              << " beside " << got.first << " and " << got.second;
          if (noise == 0.0 || c.decimation <= 3) {
            ASSERT_EQ(got.first, highAt <= lowAt ? high : low) << "step " << k << ", channel " << channel + 1;
            ASSERT_EQ(got.second, highAt <= lowAt ? low : high) << "step " << k << ", channel " << channel + 1;
          }
          highs.push_back(high), lows.push_back(low), drawnHighs.push_back(gotHigh), drawnLows.push_back(gotLow);
          highFirst += highAt <= lowAt;
          drawnHighFirst += got.first == gotHigh;
        }
        if (noise == 0.0) continue;
        for (const auto& [name, exact, drawn] :
             {std::tuple{"highest", &highs, &drawnHighs}, std::tuple{"lowest", &lows, &drawnLows}}) {
          const auto [mean, spread] = meanAndSpread(*exact);
          const auto [drawnMean, drawnSpread] = meanAndSpread(*drawn);
          EXPECT_NEAR(drawnMean, mean, noise / 6.0) << "the " << name << " codes of channel " << channel + 1;
          EXPECT_NEAR(drawnSpread, spread, noise / 6.0) << "the " << name << " codes of channel " << channel + 1;
        }
        EXPECT_NEAR(drawnHighFirst, highFirst, 0.15 * c.steps) << "steps whose high came first, channel " << channel + 1;
      }
    }
    m_a->Write32(0x10, 0x8000);
  }
}

// Over many records of the same steps, a Peak-detect step's drawn extremes fall as those of
// every address read one by one do (each record draws its noise anew; each step's signal
// is the same in each): their mean, each step against itself record by record, within four
// of its standard errors; their spread about each step's own mean, within a tenth; and the
// share of steps whose high came first, within four of its standard errors. Sines and
// triangles of many periods a step, of a part of one, or clipped at both ends of the codes,
// a noise of one code or of several, a channel sampled by both ADC halves in turn, and
// waves whose samples fall at the same few phases in every period: a few samples of each
// phase a step, a step shorter than the phases' cycle, phases visited out of their order,
// steps of a cycle and a half, and a cycle on each ADC half.
TEST_F(AcquisitionTest, PeakDetectExtremesOfLongNoisyStepsFallAsEveryAddressesDo) {
  struct Case {
    SignalSource ch1, ch2;
    bool interleaved;
    DWORD decimation;
  } const cases[] = {
      {{"sine", 4e6, 1.0, 0.0, 0.2}, {"triangle", 1.3e6, 1.5, 0.3, 0.1}, false, 1000},
      {{"sine", 1e5, 1.0, 0.0, 0.05}, {"triangle", 2e4, 2.0, 0.0, 0.1}, false, 1000},
      {{"triangle", 2.5e5, 6.0, 0.0, 0.3}, {"sine", 7e5, 3.0, 1.0, 0.3}, false, 2000},
      {{"sine", 7e5, 1.5, 0.0, 0.2}, {"sine", 2e4, 0.5, 0.0, 0.05}, true, 1000},
      {{"sine", 2e7, 1.0, 0.0, 0.2}, {"triangle", 1.23e7, 2.0, 0.0, 0.2}, false, 2000},
      {{"sine", 2e7, 1.0, 0.0, 0.2}, {"sine", 2e7, 0.5, 0.3, 0.05}, false, 100},
      {{"sine", 1.8e7, 1.5, 0.0, 0.1}, {"triangle", 2.6e7, 2.0, 0.0, 0.2}, false, 750},
      {{"triangle", 1.4e7, 1.0, 0.0, 0.05}, {"sine", 5e7, 6.0, 0.0, 0.3}, false, 300},
      {{"sine", 1e7, 1.5, 0.0, 0.2}, {"triangle", 1e7, 1.0, 0.0, 0.1}, true, 1000},
  };
  constexpr int kRecords = 8, kSteps = 250;
  constexpr DWORD kStart = 50000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ch1.waveform << " " << c.ch1.frequency << " Hz and " << c.ch2.waveform << " "
                                    << c.ch2.frequency << " Hz at " << c.decimation << (c.interleaved ? ", interleaved" : ""));
    m_board.Acquisition().SetSignal(0, c.ch1);
    m_board.Acquisition().SetSignal(1, c.ch2);
    // By channel, extreme (highest, lowest) and step: the codes of each record, as read one by one and as drawn.
    std::vector<double> exact[2][2][kSteps], drawn[2][2][kSteps];
    int highFirst[2] = {}, drawnHighFirst[2] = {};
    for (int record = 0; record < kRecords; ++record) {
      ASSERT_TRUE(Acquire(0x4000, 0, 500000, 0, c.interleaved ? 0x8200 : 0x8000));
      const auto peaks = ReadOut(kStart, c.decimation, 2 * kSteps, 0x4820, true);
      const auto each = ReadOut(kStart, 1, kSteps * static_cast<int>(c.decimation), 0x4064, true);
      for (int channel : {0, 1}) {
        for (int k = 0; k < kSteps; ++k) {
          int high = -1, low = 256, highAt = 0, lowAt = 0;
          for (int i = 0; i < static_cast<int>(c.decimation); ++i) {
            const int code = each[static_cast<size_t>(k) * c.decimation + static_cast<size_t>(i)] >> (8 * channel) & 0xFF;
            if (code > high) high = code, highAt = i;
            if (code < low) low = code, lowAt = i;
          }
          const int first = peaks[2 * static_cast<size_t>(k)] >> (8 * channel) & 0xFF;
          const int second = peaks[2 * static_cast<size_t>(k) + 1] >> (8 * channel) & 0xFF;
          exact[channel][0][k].push_back(high), exact[channel][1][k].push_back(low);
          drawn[channel][0][k].push_back(std::max(first, second)), drawn[channel][1][k].push_back(std::min(first, second));
          highFirst[channel] += highAt <= lowAt;
          drawnHighFirst[channel] += first >= second;
        }
      }
    }
    constexpr double kCount = kRecords * kSteps;
    for (int channel : {0, 1}) {
      for (int extreme : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "channel " << channel + 1 << (extreme == 0 ? ", highest" : ", lowest"));
        // the drawn codes less those read, each step's records against themselves; and
        // each code's squared distance from its step's mean
        double sum = 0.0, squares = 0.0, exactSpread = 0.0, drawnSpread = 0.0;
        for (int k = 0; k < kSteps; ++k) {
          const std::vector<double>& a = exact[channel][extreme][k];
          const std::vector<double>& b = drawn[channel][extreme][k];
          double meanA = 0.0, meanB = 0.0;
          for (int r = 0; r < kRecords; ++r) {
            const double d = b[r] - a[r];
            sum += d, squares += d * d, meanA += a[r] / kRecords, meanB += b[r] / kRecords;
          }
          for (int r = 0; r < kRecords; ++r) {
            exactSpread += (a[r] - meanA) * (a[r] - meanA);
            drawnSpread += (b[r] - meanB) * (b[r] - meanB);
          }
        }
        const double mean = sum / kCount;
        const double error = std::sqrt((squares / kCount - mean * mean) / kCount);
        EXPECT_LE(std::abs(mean), 4.0 * error) << "the drawn codes lie " << mean << " from those read";
        EXPECT_NEAR(std::sqrt(drawnSpread), std::sqrt(exactSpread), 0.1 * std::sqrt(exactSpread))
            << "the drawn codes' spread against those read";
      }
      const double share = highFirst[channel] / kCount;
      EXPECT_NEAR(drawnHighFirst[channel] / kCount, share, 4.0 * std::sqrt(2.0 * share * (1.0 - share) / kCount) + 1.0 / kCount)
          << "steps whose high came first, channel " << channel + 1;
    }
  }
}

// The unit wave of a 1 kHz source at read-out address `address` of record r, computed
// here: the square, sine or triangle from -1 to 1 (0 for any other wave).
double UnitWaveAt(const std::string& wave, const FpgaAcquisition::Record& r, int64_t address) {
  const double t = r.triggerTime + (static_cast<double>(address - r.triggerAddress) + 0.5) * r.addressSeconds;
  const double p = t * 1000.0 - std::floor(t * 1000.0);
  if (wave == "square") return p < 0.5 ? 1.0 : -1.0;
  if (wave == "sine") return std::sin(2.0 * std::numbers::pi * p);
  if (wave == "triangle") return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
  return 0.0;
}

// The codes of a read-out against the signal computed here: 0 V at code 128 and 24 codes
// per volt (1 V/div: the front end is not programmed), rising volts falling codes. Square
// codes are exact; a sine or triangle code may round the other way only where the exact
// value lies within a hair of a half. A block gives the words of as many single reads.
TEST_F(AcquisitionTest, ReadOutCodesFollowTheSignal) {
  struct Case {
    const char* wave;
    double amplitude;
    int mostOff;  // codes one off the exact rounding
  } cases[] = {{"square", 2.0, 0}, {"sine", 2.5, 4}, {"triangle", 2.5, 4}};
  constexpr int kPoints = 20000;
  constexpr DWORD kStart = 100000, kStep = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    const std::string wave = c.wave;
    m_board.Acquisition().SetSignal(0, {wave, 1000, c.amplitude, 0.0, 0.0});
    ASSERT_TRUE(Acquire(0x4000));
    const FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    const auto block = ReadOut(kStart, kStep, kPoints, 0x4064, true);
    EXPECT_EQ(block, ReadOut(kStart, kStep, kPoints));
    int off = 0;
    for (int i = 0; i < kPoints; ++i) {
      const int64_t address = kStart + static_cast<int64_t>(i) * kStep;
      const double unit = UnitWaveAt(wave, r, address);
      const long exact = std::lround(128.0 - c.amplitude * unit * 24.0);
      const long code = block[static_cast<size_t>(i)] & 0xFF;
      ASSERT_LE(std::abs(code - exact), 1) << "address " << address;
      off += code != exact;
    }
    EXPECT_LE(off, c.mostOff);
  }
}

// A noisy source: the codes scatter about the noiseless signal (computed here as above)
// with the noise's RMS in codes and no bias, and each record draws new noise.
TEST_F(AcquisitionTest, NoiseScattersTheCodesWithItsRms) {
  struct Case {
    const char* wave;
    double amplitude, offset, noise;  // volts
  } cases[] = {{"dc", 0.0, 0.5, 0.1}, {"sine", 2.0, 0.0, 0.2}, {"square", 1.0, 0.0, 0.05}};
  constexpr int kPoints = 20000;
  constexpr DWORD kStart = 100000, kStep = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    const std::string wave = c.wave;
    m_board.Acquisition().SetSignal(0, {wave, 1000, c.amplitude, c.offset, c.noise});
    ASSERT_TRUE(Acquire(0x4000));
    const FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    const auto first = ReadOut(kStart, kStep, kPoints, 0x4064, true);
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      const double unit = UnitWaveAt(wave, r, kStart + static_cast<int64_t>(i) * kStep);
      const double exact = 128.0 - (c.offset + c.amplitude * unit) * 24.0;
      const double off = (first[static_cast<size_t>(i)] & 0xFF) - exact;
      sum += off;
      squares += off * off;
    }
    // The rounding to whole codes adds 1/12 code squared.
    const double rms = std::sqrt(c.noise * 24.0 * c.noise * 24.0 + 1.0 / 12.0);
    EXPECT_NEAR(sum / kPoints, 0.0, 0.1);
    EXPECT_NEAR(std::sqrt(squares / kPoints), rms, 0.05 * rms);
    ASSERT_TRUE(Acquire(0x4000));
    EXPECT_NE(ReadOut(kStart, kStep, kPoints, 0x4064, true), first);
  }
}

// The acquisition memory holds a record as it was sampled: a noisy record read out again,
// by single reads or in a block, from another start address or at another decimation,
// gives the same samples at the same addresses, on both channels; the next armed
// acquisition samples a new record.
TEST_F(AcquisitionTest, ARecordReadsTheSameSamplesUntilTheNextAcquisition) {
  struct Case {
    const char* wave1;
    const char* wave2;
    double noise1, noise2;  // volts
  } cases[] = {{"square", "sine", 0.3, 0.2}, {"dc", "triangle", 0.0, 0.1}, {"sine", "none", 0.05, 0.0}};
  constexpr int kPoints = 6000;
  constexpr DWORD kStart = 200000, kStep = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wave1 << " " << c.wave2);
    m_board.Acquisition().SetSignal(0, {c.wave1, 1000, 1.5, 0.5, c.noise1});
    m_board.Acquisition().SetSignal(1, {c.wave2, 10000, 1.0, 0.0, c.noise2});
    ASSERT_TRUE(Acquire(0x4000));
    const auto first = ReadOut(kStart, kStep, kPoints, 0x4064, true);
    EXPECT_EQ(ReadOut(kStart, kStep, kPoints), first) << "single reads";
    EXPECT_EQ(ReadOut(kStart, kStep, kPoints, 0x4064, true), first) << "read again";
    // Every other point, from the tenth: the same words at the same addresses.
    const auto coarser = ReadOut(kStart + 10 * kStep, 2 * kStep, kPoints / 2 - 10, 0x4064, true);
    for (size_t i = 0; i < coarser.size(); ++i) {
      ASSERT_EQ(coarser[i], first[10 + 2 * i]) << "address " << kStart + (10 + 2 * i) * kStep;
    }
    // A Normal read-out (two points per decimation step) of the same addresses.
    EXPECT_EQ(ReadOut(kStart, 2 * kStep, kPoints, 0x4024, true), first) << "normal read-out";
    ASSERT_TRUE(Acquire(0x4000));
    const auto next = ReadOut(kStart, kStep, kPoints, 0x4064, true);
    for (int channel : {0, 1}) {
      const double noise = channel == 0 ? c.noise1 : c.noise2;
      int differ = 0;
      for (int i = 0; i < kPoints; ++i) {
        differ += (next[static_cast<size_t>(i)] >> (8 * channel) & 0xFF) !=
                  (first[static_cast<size_t>(i)] >> (8 * channel) & 0xFF);
      }
      // Noise of a tenth of a volt or more (2.4 codes) moves most codes.
      if (noise >= 0.1) {
        EXPECT_GT(differ, kPoints / 2) << "channel " << channel + 1 << ": the same noise again";
      }
    }
  }
}

// The TDC count measures where the trigger fell among the samples: a count one window
// higher stands for a trigger 8 samples earlier after the trigger address, so that the
// first sample past a square's edge, in samples after the trigger address, plus the
// count's share of 8 samples, is the same in every record (within the sample the edge fell
// in). In fast sampling (control bit 0) the trigger falls anywhere in a word of 8 samples,
// and the counts spread over the unit's window, which its calibration measures; otherwise
// on its own sample, and every record counts alike. Both models; both modes read alike.
class TdcTest : public AcquisitionTest, public ::testing::WithParamInterface<int> {
 protected:
  TdcTest() : AcquisitionTest(WithModel(GetParam())) {}
  static BoardConfig WithModel(int model) {
    BoardConfig config = AtTheInput();
    config.model = model;
    return config;
  }
};

TEST_P(TdcTest, TheCountSaysWhereTheTriggerFellAmongTheSamples) {
  constexpr DWORD kTrigger = 30000;
  const FrontEndConfig& unit = m_board.Config().frontEnd;
  const double window = unit.tdcMax - unit.tdcMin;
  double placeOfSlow = 0;
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast sampling" : "not fast sampling");
    double least = 1e9, most = -1e9;
    int lowest = 65536, highest = -1;
    for (int record = 0; record < 60; ++record) {
      ASSERT_TRUE(Acquire(0x4000, 0, kTrigger, 0, fast ? 0x8001 : 0x8000));
      const int count = m_c->Read16(0x50);
      const auto words = ReadOut(kTrigger - 8, 1, 40);
      const auto edge = std::find_if(words.begin(), words.end(), [&](WORD w) { return (w & 0xFF) != (words[0] & 0xFF); });
      ASSERT_NE(edge, words.end());
      const double place = static_cast<double>(edge - words.begin()) - 8 + 8.0 * (count - unit.tdcMin) / window;
      least = std::min(least, place);
      most = std::max(most, place);
      lowest = std::min(lowest, count);
      highest = std::max(highest, count);
    }
    EXPECT_LE(most - least, 1.05) << "counts " << lowest << " to " << highest;
    if (fast) {
      EXPECT_GT(highest - lowest, window / 2);
      EXPECT_NEAR((least + most) / 2, placeOfSlow, 1.0);
    } else {
      EXPECT_EQ(lowest, highest);
      placeOfSlow = least;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, TdcTest, ::testing::Values(0, 2), [](const auto& info) {
  return info.param == 0 ? std::string("TwoGS") : std::string("OneGS");
});

// Records that take their time on the clock: the board's pacer completes each when the
// clock reaches it.
BoardConfig Paced() {
  BoardConfig config = AtTheInput();
  config.pace = true;
  return config;
}

// On a clock that only the test moves.
class PacedAcquisitionTest : public AcquisitionTest {
 protected:
  PacedAcquisitionTest() : AcquisitionTest(Paced(), false) {}

  // Moves the clock by ms and looks for "SampleAPP_Event": when it is expected, until it
  // comes (the pacer runs on its own thread); else for a while in which it would have.
  bool AdvanceAndLook(uint64_t ms, bool expected) {
    m_clock.Advance(ms);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(expected ? 5000 : 50);
    while (std::chrono::steady_clock::now() < until) {
      if (platform::WaitForSingleObject(m_sample, 0) == platform::WAIT_OBJECT_0) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
};

TEST_F(PacedAcquisitionTest, ARecordCompletesAfterItsPreTriggerFillTheTriggerAndTheRest) {
  // 1 ms/div: 600000 addresses of 20 ns, 12 ms; the trigger point in the middle.
  EXPECT_FALSE(Acquire(0x4000, Divider(17), 300000));
  const FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
  EXPECT_DOUBLE_EQ(r.triggerMs, 6.0);  // the first rising edge of 1 kHz after 6 ms of fill
  EXPECT_DOUBLE_EQ(r.endMs, 12.0);
  EXPECT_FALSE(AdvanceAndLook(11, false));
  EXPECT_FALSE(m_c->Read16(0x60) & 0x1000);
  EXPECT_TRUE(AdvanceAndLook(1, true));
  EXPECT_TRUE(m_c->Read16(0x60) & 0x1000);
  // Armed again at once, the next record follows without a gap.
  EXPECT_FALSE(Acquire(0x4000, Divider(17), 300000));
  EXPECT_DOUBLE_EQ(m_board.Acquisition().LastRecord().startMs, 12.0);
  EXPECT_DOUBLE_EQ(m_board.Acquisition().LastRecord().endMs, 24.0);
}

TEST_F(PacedAcquisitionTest, SlowRecordsFillAtTheirOwnPaceAndSignalAtTheTrigger) {
  // 50 ms/div: 600 ms, read while it fills; the event comes with the trigger.
  ASSERT_FALSE(Acquire(0x4000, Divider(22), 300000));
  struct Step {
    uint64_t advance;
    bool event;
    DWORD filled;
    bool triggered, complete;
  };
  const Step steps[] = {{0, false, 0, false, false},
                        {299, false, 299000, false, false},
                        {1, true, 300000, true, false},
                        {299, false, 599000, true, false},
                        {1, false, 600000, true, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.filled);
    EXPECT_EQ(AdvanceAndLook(s.advance, s.event), s.event);
    const WORD status = m_c->Read16(0x60);
    EXPECT_EQ(DWORD{m_c->Read16(0x58)} << 16 | m_c->Read16(0x5C), s.filled);
    EXPECT_EQ((status & 0x0400) != 0, s.triggered);
    EXPECT_EQ((status & 0x1000) != 0, s.complete);
  }
}

// On the real clock a record armed after a gap starts at the moment of its start pulse,
// read on the platform clock to the fraction of its millisecond: not before the pulse (a
// record cannot hold samples from before it was armed) nor after it.
class RealClockAcquisitionTest : public AcquisitionTest {
 protected:
  RealClockAcquisitionTest() { platform::Clock::Instance().UseReal(); }
};

TEST_F(RealClockAcquisitionTest, ARecordArmedAfterAGapStartsAtThePulse) {
  platform::Clock& clock = platform::Clock::Instance();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double before = clock.NowMsExact();
    ASSERT_TRUE(Acquire(0x4000, 0, 300000));
    const double after = clock.NowMsExact();
    const double start = m_board.Acquisition().LastRecord().startMs;
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    // past the record's end: the next arm comes after a gap
    const double end = m_board.Acquisition().LastRecord().endMs;
    while (clock.NowMsExact() < end + 1.0) std::this_thread::yield();
  }
}

// Records shorter than the clock's millisecond chain without a gap, so the rate follows
// their length: 1 us/div records 600 us (1 ns addresses) of a 1 MHz sine. On a clock
// that moves by itself as the pacer sleeps.
class SelfTimedAcquisitionTest : public AcquisitionTest {
 protected:
  SelfTimedAcquisitionTest() : AcquisitionTest(Paced(), true) { m_board.Acquisition().MoveSleepingClock(true); }
};

TEST_F(SelfTimedAcquisitionTest, ShortRecordsKeepTheirRateOnAMillisecondClock) {
  m_board.Acquisition().SetSignal(0, {"sine", 1e6, 1.0, 0.0, 0.0});
  int records = 0;
  while (platform::Clock::Instance().NowMs() < 300) {
    if (!Acquire(0x4000, 0, 300000)) {
      ASSERT_EQ(platform::WaitForSingleObject(m_sample, 5000), platform::WAIT_OBJECT_0);
    }
    ++records;
  }
  EXPECT_NEAR(records, 300.0 / 0.6, 300.0 / 0.6 * 0.02);
}

// The pacer moves the clock only while a thread waits for the record: what the program
// reads of the clock between its arm and its wait is the arm's time, whenever the pacer's
// thread runs, and a wait shorter than the record ends at its own deadline.
TEST_F(SelfTimedAcquisitionTest, TheClockMovesOnlyWhileAThreadWaitsForTheRecord) {
  platform::Clock& clock = platform::Clock::Instance();
  const uint64_t armed = clock.NowMs();
  // 1 ms/div: 12 ms.
  ASSERT_FALSE(Acquire(0x4000, Divider(17), 300000));
  const double end = m_board.Acquisition().LastRecord().endMs;
  ASSERT_EQ(end, static_cast<double>(armed) + 12.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a while in which it would have moved
  EXPECT_EQ(clock.NowMs(), armed);
  EXPECT_FALSE(m_c->Read16(0x60) & 0x1000);
  EXPECT_EQ(platform::WaitForSingleObject(m_sample, 5), platform::WAIT_TIMEOUT);
  EXPECT_EQ(clock.NowMs(), armed + 5);
  EXPECT_FALSE(m_c->Read16(0x60) & 0x1000);
  EXPECT_EQ(platform::WaitForSingleObject(m_sample, 5000), platform::WAIT_OBJECT_0);
  EXPECT_EQ(static_cast<double>(clock.NowMs()), end);
  EXPECT_TRUE(m_c->Read16(0x60) & 0x1000);
}

// A record that the clock's millisecond already covers is complete as it starts, on the
// thread that started it; the next, chained to its end, waits for its own time.
TEST_F(SelfTimedAcquisitionTest, ARecordWhoseTimeTheClockShowsSignalsAsItStarts) {
  platform::Clock& clock = platform::Clock::Instance();
  ASSERT_EQ(clock.NowMs(), 0u);
  // 1 us/div: 600 us of a 1 MHz sine from 0, then from 600 us to 1.2 ms.
  m_board.Acquisition().SetSignal(0, {"sine", 1e6, 1.0, 0.0, 0.0});
  EXPECT_TRUE(Acquire(0x4000, 0, 300000));
  EXPECT_FALSE(Acquire(0x4000, 0, 300000));
  EXPECT_EQ(platform::WaitForSingleObject(m_sample, 5000), platform::WAIT_OBJECT_0);
  EXPECT_EQ(clock.NowMs(), 1u);
}

// Edges of the trigger source in the 12.5 ms counting gate before the record's end,
// whatever the record's length: the count the instrument's count table is made for.
TEST_F(AcquisitionTest, TheEdgeCountIsTheTriggerSourcesEdgesInTheCountingGate) {
  struct Case {
    double frequency;
    DWORD divider;  // 0: 1 ns addresses (600 us); else a slow time base's
    DWORD low, high;
  };
  const Case cases[] = {
      {1000, 0, 12, 13},        {1000, 15, 12, 13},  // 1 kHz, short and 12 ms records alike
      {50, 0, 0, 1},            {1e6, 0, 12499, 12501},
      {10000, 799, 124, 126},  // a 600 ms record counts the same gate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    m_board.Acquisition().SetSignal(0, {"sine", c.frequency, 1.0, 0.0, 0.0});
    ASSERT_TRUE(Acquire(0x4000, c.divider, 300000));
    const DWORD count = DWORD{m_c->Read16(0x24)} << 16 | m_c->Read16(0x26);
    EXPECT_GE(count, c.low);
    EXPECT_LE(count, c.high);
    EXPECT_EQ(count, m_board.Acquisition().LastRecord().edges);
  }
}

}  // namespace
}  // namespace board
