// The self-calibration engine and its steps on prepared records: offset steps, the zero
// table chosen, coarse, fine and DC gain, the trigger comparators, the external-trigger
// sweep, the DRDA choice, the fine-time check and the 2 GS/s interleave calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/SelfCalibration.h"
#include "hardware/tests/SamplingFixture.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

// Bytes whose mean over all n is exactly `mean` (to 1/n).
std::vector<uint8_t> RecordWithMean(double mean, int n = 1200) {
  const int base = static_cast<int>(std::floor(mean));
  const int high = static_cast<int>(std::lround((mean - base) * n));
  std::vector<uint8_t> record(n, static_cast<uint8_t>(base));
  for (int i = 0; i < high; ++i) record[i] = static_cast<uint8_t>(base + 1);
  return record;
}

class SelfCalibrationTest : public SamplingFixture {
 protected:
  SelfCalibrationTest() {
    EXPECT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
    s.m_nAcquireType = 4;
    s.m_nRecordLength = 1200;
    AverageDone();
    CSelfCalibration::ClearCheckBuffer();
  }
  void AverageDone() { s.m_nAverageDone = s.m_nAverageCount = 8; }
  CSelfCalibration& Engine(int channel) { return hw.m_SelfCal[channel]; }
  // Fills channel 1's display trace with a square of peak-to-peak p codes around 256.
  void TracePeakToPeak(int p) {
    uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    for (int i = 0; i < 1200; ++i) trace[i] = static_cast<uint16_t>(i % 2 ? 256 - p / 2 : 256 - p / 2 + p);
  }
  // The 16-bit word of the settings file at a record offset.
  static uint16_t FileWord(int offset) {
    std::string data;
    platform::ReadFileBytes(kSettingsFilePath, data);
    uint16_t word = 0;
    if (data.size() >= static_cast<size_t>(8 + offset + 2)) std::memcpy(&word, data.data() + 8 + offset, 2);
    return word;
  }

  platform::test::TempRoot m_root;
};

// Each mean moves the offset word by the listed step; inside target +- 0.1 the word
// found is returned untouched.
TEST_F(SelfCalibrationTest, OffsetStepsFollowTheDistanceToTheTarget) {
  struct Case {
    double mean;
    int step;
    int done;
  };
  const Case cases[] = {{128.05, 0, 1}, {128.5, 2, 0},   {178.9, 2, 0},  {160.0, 96, 0},
                        {190.2, 248, 0}, {70.0, -232, 0}, {100.0, -84, 0}, {127.6, -2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    s.m_Channel1.m_wCurOffset = 0x4800;
    s.m_bRedrawRequest = 0;
    uint32_t result = 0;
    const auto record = RecordWithMean(c.mean);
    EXPECT_EQ(Engine(0).CalOffset(0, record.data(), 1200, 128.0, result), c.done);
    EXPECT_EQ(s.m_Channel1.m_wCurOffset, 0x4800 + c.step);
    EXPECT_EQ(m_board.Spi().OffsetDac(1), c.done ? 0u : static_cast<DWORD>(0x4800 + c.step));
    EXPECT_EQ(s.m_bRedrawRequest, c.done ? 0 : 1);
    EXPECT_EQ(result, c.done ? 0x4800u : 0u);
  }
}

// While the average still fills, no step measures or changes anything.
TEST_F(SelfCalibrationTest, StepsWaitForTheAverage) {
  s.m_nAverageDone = 3;
  s.m_Channel1.m_wCurOffset = 0x4800;
  s.m_Channel1.SetGainCode(5, 12);
  uint32_t result = 0;
  const auto record = RecordWithMean(170.0);
  TracePeakToPeak(200);
  EXPECT_EQ(Engine(0).CalOffset(0, record.data(), 1200, 128.0, result), 0);
  EXPECT_EQ(Engine(0).CalCoarseGain(record.data()), 0);
  EXPECT_EQ(Engine(0).CalFineGain(record.data()), 0);
  EXPECT_EQ(Engine(0).CalDcGain(record.data()), 0);
  EXPECT_EQ(s.m_Channel1.m_wCurOffset, 0x4800);
  EXPECT_EQ(s.m_Channel1.GetActiveGainCode(5), 12);
  EXPECT_EQ(s.m_bRedrawRequest, 0);
}

// A finished zero calibration stores into the table that the bandwidth limit and the
// interleaving pick, and only there.
TEST_F(SelfCalibrationTest, ZeroCalibrationStoresIntoTheTableOfBandwidthAndInterleaving) {
  struct Case {
    int bandwidth;
    bool interleaved;
    uint16_t (CChannel::*table)[kRangeCount];
  };
  const Case cases[] = {{0, false, &CChannel::m_wZeroOffset},
                        {1, false, &CChannel::m_wZeroOffset10k},
                        {0, true, &CChannel::m_wInterZeroOffset},
                        {1, true, &CChannel::m_wInterZeroOffset10k}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bandwidth * 10 + c.interleaved);
    s.m_Channel1.Initialize(0);
    s.m_Channel1.m_nVoltIndex = 7;
    s.m_Channel1.m_nBandwidth = c.bandwidth;
    s.m_Channel2.m_bShow = c.interleaved ? 0 : 1;
    s.m_nTimeBaseIndex = c.interleaved ? 11 : 14;
    const CChannel before = s.m_Channel1;
    s.m_Channel1.m_wCurOffset = 0x4777;
    Engine(0).m_nCalMode = CAL_MODE_ZERO;
    const auto record = RecordWithMean(128.0);
    EXPECT_EQ(Engine(0).Calibrating(record.data()), 0);
    EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_IDLE);
    for (auto table : {&CChannel::m_wZeroOffset, &CChannel::m_wZeroOffset10k, &CChannel::m_wInterZeroOffset,
                       &CChannel::m_wInterZeroOffset10k}) {
      EXPECT_EQ((s.m_Channel1.*table)[7], table == c.table ? 0x4777 : (before.*table)[7]);
    }
    EXPECT_EQ(s.GetCalComp(0, c.interleaved, 0, 0), 1);
    EXPECT_NE(GetScopeView().LastMessage().find("Channel1 Zero Calibration Complete"), std::string::npos);
  }
}

// In a full run the zero step finishes only after more than 5 acquisitions of the step.
TEST_F(SelfCalibrationTest, FullRunZeroWaitsForSixAcquisitions) {
  s.m_bSelfCalRunning = 1;
  s.m_Channel1.m_nBandwidth = 0;
  Engine(0).m_nCalMode = CAL_MODE_ZERO;
  const auto record = RecordWithMean(128.0);
  GetScopeView().m_nSelfCalPassCount = 5;
  EXPECT_EQ(Engine(0).Calibrating(record.data()), 1);
  EXPECT_EQ(s.GetCalComp(0, 0, 0, 0), 0);
  GetScopeView().m_nSelfCalPassCount = 6;
  EXPECT_EQ(Engine(0).Calibrating(record.data()), 0);
  EXPECT_EQ(s.GetCalComp(0, 0, 0, 0), 1);
  s.m_bSelfCalRunning = 0;
}

// A channel that is off ends any mode; mode 19 is no mode: logged, kept, unfinished.
TEST_F(SelfCalibrationTest, ChannelOffAndModeNineteen) {
  const auto record = RecordWithMean(128.0);
  Engine(1).m_nCalMode = CAL_MODE_OFFSET_TOP;
  s.m_Channel2.m_bShow = 0;
  EXPECT_EQ(Engine(1).Calibrating(record.data()), 0);
  EXPECT_EQ(Engine(1).m_nCalMode, CAL_MODE_IDLE);
  Engine(0).m_nCalMode = 19;
  EXPECT_EQ(Engine(0).Calibrating(record.data()), 1);
  EXPECT_EQ(Engine(0).m_nCalMode, 19);
  EXPECT_NE(m_log.Text().find("CSelfCalibration::Calibrating"), std::string::npos);
}

// Offset top then bottom store both words of the range.
TEST_F(SelfCalibrationTest, OffsetTopThenBottomStoreBothWords) {
  s.m_Channel1.m_nVoltIndex = 3;
  Engine(0).m_nCalMode = CAL_MODE_OFFSET_TOP;
  s.m_Channel1.m_wCurOffset = 0x4450;
  EXPECT_EQ(Engine(0).Calibrating(RecordWithMean(224.0).data()), 1);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_OFFSET_BOTTOM);
  s.m_Channel1.m_wCurOffset = 0x4BB0;
  EXPECT_EQ(Engine(0).Calibrating(RecordWithMean(32.0).data()), 0);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_IDLE);
  EXPECT_EQ(s.m_Channel1.m_wOffsetTop[3], 0x4450);
  EXPECT_EQ(s.m_Channel1.m_wInterOffsetBottom[3], 0x4BB0);
  EXPECT_EQ(s.GetCalComp(2, 0, 0, 1), 1);
}

// Code 12 gives 320 codes, code 13 gives 350: the codes alternate and the fifth
// evaluation settles on 12, then the fine gain follows.
TEST_F(SelfCalibrationTest, CoarseGainOscillationSettlesOnTheThirdRepeat) {
  s.m_Channel1.m_nVoltIndex = 5;
  s.m_Channel1.SetGainCode(5, 12);
  Engine(0).SetCalMode(CAL_MODE_COARSE_GAIN);
  const std::vector<uint8_t> raw(1200, 128);
  std::vector<int> codes;
  for (int evaluation = 1; evaluation <= 5; ++evaluation) {
    TracePeakToPeak(s.m_Channel1.GetActiveGainCode(5) == 12 ? 320 : 350);
    EXPECT_EQ(Engine(0).Calibrating(raw.data()), 1);
    codes.push_back(s.m_Channel1.GetActiveGainCode(5));
  }
  EXPECT_EQ(codes, (std::vector<int>{13, 12, 13, 12, 12}));
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_FINE_GAIN);
  EXPECT_EQ(Engine(0).m_nCoarseRepeat, 0);
}

// The fine gain steps by one inside its limits and trades a coarse step at a limit.
TEST_F(SelfCalibrationTest, FineGainStepsAndCorrectsTheCoarseGainAtItsLimits) {
  struct Case {
    int range;
    int p;
    int fine;
    int expectFine;
    int expectCode;
    int done;
  };
  const Case cases[] = {
      {0, 351, 221, 128, 9, 0},  // above the upper limit: coarse down
      {0, 300, 34, 128, 11, 0},  // below the lower limit: coarse up
      {5, 340, 120, 120, 10, 1}, // inside the window
      {5, 350, 120, 121, 10, 0}, // too large: less gain
      {5, 320, 120, 119, 10, 0}, // too small: more gain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range * 1000 + c.p);
    s.m_Channel1.m_nVoltIndex = c.range;
    s.m_Channel1.SetGainCode(c.range, 10);
    s.m_Channel1.m_byFineGain[c.range] = s.m_Channel1.m_byInterFineGain[c.range] = static_cast<uint8_t>(c.fine);
    TracePeakToPeak(c.p);
    EXPECT_EQ(Engine(0).CalFineGain(nullptr), c.done);
    EXPECT_EQ(s.m_Channel1.GetActiveFineGain(c.range), c.expectFine);
    EXPECT_EQ(s.m_Channel1.GetActiveGainCode(c.range), c.expectCode);
  }
}

// Range 1 with the levels 1.0 code below 44: three measurements, then err 1.0417 % and
// 7 steps more fine gain.
TEST_F(SelfCalibrationTest, DcGainOfTheHighRangesRaisesTheFineGainBySteps) {
  s.m_Channel1.m_nVoltIndex = 1;
  s.m_Channel1.m_byFineGain[1] = s.m_Channel1.m_byInterFineGain[1] = 120;
  const auto record = RecordWithMean(43.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine(0).CalDcGain(record.data()), 0);
  EXPECT_EQ(s.m_Channel1.GetActiveFineGain(1), 120);
  EXPECT_EQ(Engine(0).CalDcGain(record.data()), 0);
  EXPECT_NEAR(Engine(0).m_dDcGainAverage, -1.0, 1e-9);
  EXPECT_NE(m_log.Text().find("ErrPercent 1.041667 GainStep 7"), std::string::npos);
  EXPECT_EQ(s.m_Channel1.GetActiveFineGain(1), 127);
  // On target: success with the average as the result.
  const auto exact = RecordWithMean(44.0);
  for (int i = 0; i < 3; ++i) Engine(0).CalDcGain(exact.data());
  EXPECT_EQ(Engine(0).CalDcGain(exact.data()), 1);
  EXPECT_EQ(Engine(0).m_dDcGainResult, 0.0);
}

// The zero-level comparator: inside the window on the first and second pass it goes
// on, on the third it switches to the falling edge; the falling edge ends with the mean
// of both words, which the settings file already holds.
TEST_F(SelfCalibrationTest, TriggerZeroCalibrationStoresTheMeanBeforeTheSave) {
  s.m_Channel2.m_bShow = 0;
  s.m_nTimeBaseIndex = 11;  // interleaved set
  s.m_nTriggerMode = 1156;
  hw.m_bTriggered = 0x400;
  s.m_nTrigZeroCalWord = 0;
  s.SetCh1TrigZeroRise(0x8800);
  Engine(0).m_nCalMode = CAL_MODE_CH1_TRIG_ZERO_RISE;
  const auto atZero = RecordWithMean(128.0);
  EXPECT_EQ(Engine(0).Calibrating(atZero.data()), 1);
  EXPECT_EQ(Engine(0).Calibrating(atZero.data()), 1);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_CH1_TRIG_ZERO_RISE);
  EXPECT_EQ(Engine(0).Calibrating(atZero.data()), 1);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_CH1_TRIG_ZERO_FALL);
  EXPECT_EQ(s.GetTriggerCalCh1(), 0x8800);
  // Falling edge: the mean lies above the window twice, the word rises by 2 each time.
  const auto above = RecordWithMean(130.0);
  EXPECT_EQ(Engine(0).Calibrating(above.data()), 1);
  EXPECT_EQ(Engine(0).Calibrating(above.data()), 1);
  EXPECT_EQ(s.GetTriggerCalCh1(), 0x8804);
  EXPECT_EQ(Engine(0).Calibrating(atZero.data()), 0);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_IDLE);
  EXPECT_EQ(s.GetCh1TrigZeroRise(), 0x8802);
  EXPECT_EQ(s.GetTriggerCalCh1(), 0x8802);
  EXPECT_EQ(FileWord(3640), 0x8802);  // interleaving set, channel 1 rising zero
  EXPECT_EQ(FileWord(3646), 0x8802);  // falling zero
  EXPECT_EQ(s.GetCalComp(6, 1, 0, 1), 1);
}

// An acquisition that did not trigger ends a comparator step, even one inside the
// window that has just switched to the falling edge; the DAC gets the zero word back.
TEST_F(SelfCalibrationTest, AnUntriggeredAcquisitionFailsTheComparatorStep) {
  s.m_nTriggerMode = 1156;
  hw.m_bTriggered = 0;
  s.SetCh1TrigPosRise(0x8AB0);
  s.SetCh1TrigZeroRise(0x8700);
  s.SetCh1TrigZeroFall(0x8710);
  Engine(0).m_nCalMode = CAL_MODE_CH1_TRIG_POS_RISE;
  s.m_nAcquireType = 4;
  EXPECT_EQ(Engine(0).Calibrating(RecordWithMean(32.0).data()), 0);
  EXPECT_EQ(Engine(0).m_nCalMode, CAL_MODE_IDLE);
  EXPECT_EQ(m_board.Spi().TriggerDac(), 0x8710u);  // now a falling-edge mode: its zero word
  EXPECT_EQ(s.GetCh1TrigPosFall(), 0x8710);
  EXPECT_NE(GetScopeView().LastMessage().find("Trigger Calibration Failed. Please repeat."), std::string::npos);
  EXPECT_NE(m_log.Text().find("Failed, calmode: 10"), std::string::npos);
}

// The external-trigger sweep between the first and the last triggering word.
TEST_F(SelfCalibrationTest, ExternalTriggerSweepDerivesTheThreeWords) {
  struct Case {
    WORD low, high;  // words that trigger; low > high: none
    uint16_t zero, pos, neg;
    int passed;
  };
  const Case cases[] = {{1, 0, 1426, 3517, 1013, 0}, {0x8700, 0x8A00, 0x8880, 0x8C6A, 0x8496, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed);
    s.m_nTrigLevelCalZero = 1426;
    s.m_nTrigLevelCalPos = 3517;
    s.m_nTrigLevelCalNeg = 1013;
    s.m_nExtTrigCal[0] = 0x8B00;
    s.m_nExtTrigCal[1] = 0x8600;
    s.m_nExtTrigCal[2] = s.m_nExtTrigCal[3] = 0;
    s.SetCalComp(9, 0, 0, 0, 7);
    s.m_nTriggerMode = 1156;
    Engine(0).m_nCalMode = CAL_MODE_EXT_TRIG;
    int passes = 0;
    while (Engine(0).m_nCalMode == CAL_MODE_EXT_TRIG && passes < 2000) {
      const WORD word = s.m_nExtTrigCal[0];
      hw.m_bTriggered = word >= c.low && word <= c.high ? 0x400 : 0;
      EXPECT_EQ(Engine(0).Calibrating(nullptr), 1);
      ++passes;
    }
    EXPECT_EQ(passes, 0x8B00 - 0x8600 + 1);
    EXPECT_EQ(s.m_nTrigLevelCalZero, c.zero);
    EXPECT_EQ(s.m_nTrigLevelCalPos, c.pos);
    EXPECT_EQ(s.m_nTrigLevelCalNeg, c.neg);
    EXPECT_EQ(s.GetCalComp(9, 0, 0, 0), c.passed);
    EXPECT_EQ(platform::FileExists(kSettingsFilePath), c.passed == 1);
  }
}

// The DRDA choice compares each average with the whole-number part of the best so far.
TEST_F(SelfCalibrationTest, DrdaChoosesTheFirstWholeNumberMinimum) {
  struct Case {
    std::vector<double> averages;
    int best;
  };
  const Case cases[] = {{{40.2, 38.9, 38.9, 41.0, 39.5, 45.1, 38.95}, 1},
                        {{40.0, 38.9, 38.5, 41.0, 39.5, 45.0, 42.0}, 1},
                        {{255, 255, 300, 255, 255, 255, 255}, 1}};  // nothing below 255: the last best
  for (const Case& c : cases) {
    SCOPED_TRACE(c.best);
    s.m_nDrdaFast = 0;
    Engine(0).m_nCalMode = CAL_MODE_DRDA_FAST;
    auto* math = reinterpret_cast<uint8_t*>(hw.m_Overlay.m_pTraceMath.get());
    int calls = 0;
    int result = 1;
    while (result == 1 && calls < 200) {
      if (s.m_nDrdaFast < 7) {
        // Bytes 240..959 with the setting's average (a value of 255 or more as 255s and 0s).
        const double avg = std::min(c.averages[s.m_nDrdaFast], 255.0);
        const auto bytes = RecordWithMean(avg, 720);
        std::memcpy(math + 240, bytes.data(), bytes.size());
      }
      result = Engine(0).Calibrating(nullptr);
      ++calls;
    }
    EXPECT_EQ(calls, 8 * 21);
    EXPECT_EQ(s.m_nDrdaFast, c.best);
    EXPECT_EQ(Engine(0).m_nDrdaBestFast, c.best);
  }
}

// The fine-time check takes the outermost adjacent occupied counters; with a single
// occupied counter it keeps the limits but still ends the check.
TEST_F(SelfCalibrationTest, FineTimeCheckSetsTheLimitsFromTheHistogram) {
  struct Case {
    std::vector<int> counts;
    int min, max;
  };
  const Case cases[] = {{{6000, 6001, 6002, 6003, 6004, 6005, 6006, 6007, 6008, 6009, 6010}, 6000, 6010},
                        {{6000}, 5505, 6350},
                        {{5490, 5600, 5601, 6200, 6201, 6400}, 5600, 6201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    for (const char* name : {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalDual.txt"}) {
      platform::SetFileAttributes(name, platform::FILE_ATTRIBUTE_NORMAL);
    }
    s.SaveEnv(kSettingsFilePath);
    s.m_nCalMin = 5505;
    s.m_nCalMax = 6350;
    s.m_bTdcCalDone = 1;
    s.m_bSelfCalRunning = 1;
    s.m_nTdcCalWord = 0;
    CSelfCalibration::ClearCheckBuffer();
    for (int i = 0; i < 2501; ++i) hw.m_SelfCalCheck.CheckCalibrationResult(c.counts[i % c.counts.size()]);
    EXPECT_EQ(s.m_bTdcCalDone, 1);
    hw.m_SelfCalCheck.CheckCalibrationResult(c.counts[0]);
    EXPECT_EQ(s.GetCalMin(), c.min);
    EXPECT_EQ(s.GetCalMax(), c.max);
    EXPECT_EQ(s.m_bTdcCalDone, 0);
    EXPECT_EQ(s.m_bSelfCalRunning, 0);
    EXPECT_EQ(s.m_nTdcCalWord, 1);  // the ending call still counts its own count
    for (const char* name : {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalDual.txt"}) {
      EXPECT_EQ(platform::GetFileAttributes(name) & platform::FILE_ATTRIBUTE_READONLY,
                platform::FILE_ATTRIBUTE_READONLY);
    }
  }
}

// With the ADC's busy bit stuck the interleave calibration gives up after 10000 polls
// of 1 ms and still restores the mode word.
TEST_F(SelfCalibrationTest, InterleaveCalibrationIsBoundedWhenTheAdcStaysBusy) {
  m_board.GetFpga().SetStatus(0x0200);
  const uint64_t start = Now();
  hw.m_SelfCalCheck.Calibrate2GS();
  EXPECT_GE(Now() - start, 10000u);
  EXPECT_LE(Now() - start, 10100u);
  EXPECT_NE(m_log.Text().find(">>>> FAIL > 2GS/S TRY AGAIN !! "), std::string::npos);
  EXPECT_EQ(m_board.Spi().AdcRegister(0), static_cast<long>(hw.GetAdcModeWord()));
}

}  // namespace
}  // namespace hwtest
