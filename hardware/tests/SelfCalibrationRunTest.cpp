// A full self-calibration run on the simulated board of a fresh unit, started as the
// confirm key starts it and driven pass by pass by the sampling loop.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "hardware/SelfCalibration.h"
#include "hardware/tests/SamplingFixture.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

namespace hwtest {
namespace {

board::BoardConfig NoInputs() {
  board::BoardConfig config;  // the fresh unit's front end
  config.ch1 = config.ch2 = config.ext = {};
  return config;
}

class SelfCalibrationRunTest : public SamplingFixture {
 protected:
  SelfCalibrationRunTest() : SamplingFixture(NoInputs()) {
    EXPECT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  }
  // The raw code at 0 V that an offset word gives channel 0 or 1 of the board at a range.
  double ZeroCode(int channel, int range, uint16_t word, bool interleaved, bool bandwidth10k) const {
    const board::FrontEndConfig& fe = m_board.Config().frontEnd;
    return 128.0 - (word - board::CalibratedZeroWord(fe, channel, range, interleaved, bandwidth10k)) / fe.wordsPerCode;
  }
  platform::test::TempRoot m_root;
};

// The run takes its records at their real pace and ends within two minutes.
TEST_F(SelfCalibrationRunTest, AFullRunCalibratesEveryZeroAndLeavesReadOnlyFiles) {
  const uint64_t start = Now();
  hw.StartSelfCalibrationRun();
  int passes = 0;
  while (s.m_bSelfCalRunning && passes < 60000) {
    Passes(1);
    ++passes;
  }
  ASSERT_EQ(s.m_bSelfCalRunning, 0) << passes;
  EXPECT_LT(Now() - start, 120000u);
  EXPECT_EQ(s.m_bTdcCalDone, 0);
  EXPECT_EQ(s.m_bOffsetCalFailed, 0);
  // Every zero table of both channels puts 0 V at code 128 within half a code (the
  // records carry no noise, so the measured mean is exactly 128).
  for (int channel = 0; channel < 2; ++channel) {
    const CChannel& record = channel == 0 ? s.m_Channel1 : s.m_Channel2;
    for (int range = 0; range < kRangeCount; ++range) {
      SCOPED_TRACE(channel * 100 + range);
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wZeroOffset[range], false, false) - 128.0), 0.5);
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wZeroOffset10k[range], false, true) - 128.0), 0.5);
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wInterZeroOffset[range], true, false) - 128.0), 0.5);
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wInterZeroOffset10k[range], true, true) - 128.0), 0.5);
      // Offset words at raw 224 and 32 with the 10 kHz limit.
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wOffsetTop[range], false, true) - 224.0), 0.5);
      EXPECT_LE(std::fabs(ZeroCode(channel, range, record.m_wOffsetBottom[range], false, true) - 32.0), 0.5);
    }
  }
  // The fine-time window from the histogram of the unit's TDC counts.
  EXPECT_NEAR(s.GetCalMin(), m_board.Config().frontEnd.tdcMin, 10);
  EXPECT_NEAR(s.GetCalMax(), m_board.Config().frontEnd.tdcMax, 10);
  EXPECT_EQ(s.m_bCalCheckStored, 1);
  // The calibration files: read-only, and CalCh1.txt holds channel 1's tables as an
  // independent reader decodes them.
  for (const char* name : {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalDual.txt"}) {
    EXPECT_EQ(platform::GetFileAttributes(name) & platform::FILE_ATTRIBUTE_READONLY, platform::FILE_ATTRIBUTE_READONLY)
        << name;
  }
  for (int channel = 0; channel < 2; ++channel) {
    const CChannel& record = channel == 0 ? s.m_Channel1 : s.m_Channel2;
    const std::string binary = m_root.Host("record" + std::to_string(channel) + ".bin").string();
    std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    const std::string file = m_root.Host(channel == 0 ? "NAND Flash/CalCh1.txt" : "NAND Flash/CalCh2.txt").string();
    EXPECT_EQ(platform::test::RunCommand("python3 '" + std::string(CHECK_CALCH_SCRIPT) + "' '" + binary + "' '" + file +
                                         "' 2>&1"),
              "ok\n");
  }
}

}  // namespace
}  // namespace hwtest
