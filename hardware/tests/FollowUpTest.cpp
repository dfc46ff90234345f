// The follow-up controllers of a pass: FFT and math auto-scale, the no-signal end of the
// scale tracking and the self-calibration batch's steps.
#include <gtest/gtest.h>

#include <vector>

#include "display/ScopeStatusBar.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "hardware/tests/SamplingFixture.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

class FollowUpTest : public SamplingFixture {
 protected:
  FollowUpTest() {
    hw.m_nFFTPassCount = 0;
    hw.m_bMathChanged = false;
    hw.m_nNoSignalCount[0] = hw.m_nNoSignalCount[1] = 0;
    view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 0;
    view.m_bSelfCalRangeDue = 0;
  }
  void Levels(int mean, int min, int max) {
    view.m_nMathLevelMean = static_cast<int16_t>(mean);
    view.m_nMathLevelMin = static_cast<int16_t>(min);
    view.m_nMathLevelMax = static_cast<int16_t>(max);
  }
  CScopeView& view = GetScopeView();
  platform::test::TempRoot m_root;
};

// A math trace that stays out of range steps the scale down on every second pass only.
TEST_F(FollowUpTest, MathAutoScaleStepsDownEverySecondPass) {
  s.m_bMathScaleAuto = 1;
  s.m_nMathFunction = 1083;  // multiply
  s.m_nMathOffset = 0;
  s.m_nMathMulScale = 30;
  Levels(0, -250, 250);
  std::vector<int> scales;
  for (int pass = 0; pass < 4; ++pass) {
    hw.RunFollowUpControllers(true);
    scales.push_back(s.m_nMathMulScale);
  }
  // The setter keeps the scale inside the channels' window; each change is one step.
  const int first = scales[0];
  EXPECT_LT(first, 30);
  EXPECT_EQ(scales, (std::vector<int>{first, first, first - 1, first - 1}));
  EXPECT_EQ(s.m_bMathScaleAuto, 1);
  // A small trace inside the window: the offset is placed and the fit ends.
  hw.m_bMathChanged = false;
  Levels(0, -40, 60);
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_nMathOffset, (-40 + 180) / 2);
  EXPECT_EQ(s.m_bMathScaleAuto, 0);
}

// The FFT fit waits two passes, then at scale 6 with a low trace ends with the offset at
// the mean level.
TEST_F(FollowUpTest, FFTAutoScaleEndsAtTheLargestScaleWithTheMeanAsOffset) {
  s.m_bFFTReset = 1;
  s.m_nFFTScale = 6;
  Levels(-250, -300, -100);
  hw.RunFollowUpControllers(true);
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_bFFTReset, 1);
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_bFFTReset, 0);
  EXPECT_EQ(s.m_nFFTOffset, -250);
  EXPECT_EQ(s.m_nFFTScale, 6);
}

// The only shown channel at index 11 without a signal: the fourth such pass ends the
// tracking with message 3010.
TEST_F(FollowUpTest, TrackingWithoutASignalGivesUpOnTheFourthPass) {
  s.SetChannelShow(1, 0);
  s.m_Channel1.m_nVoltIndex = 11;
  s.m_nAutoScaleState = 0;
  s.m_bAutoScaleTracking = 1;
  s.m_nAutoScaleMode = 1476;  // automatic: only the missing signal ends it
  s.m_bCh1ShownBeforeAutoScale = 1;
  s.m_bCh2ShownBeforeAutoScale = 1;
  s.m_nPrevAcquireType = 3;
  for (int pass = 1; pass <= 4; ++pass) {
    // A flat trace at the centre: no span, inside the band around code 256.
    view.m_nAutoScalePeak[0] = view.m_nAutoScalePeak[1] = 262;
    view.m_nAutoScalePeak[2] = view.m_nAutoScalePeak[3] = 252;
    const int messages = view.m_nMessagesShown;
    hw.RunFollowUpControllers(true);
    EXPECT_EQ(view.m_nMessagesShown - messages, pass == 4 ? 1 : 0) << pass;
  }
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_nAcquireType, 3);
  EXPECT_EQ(s.m_nRecordLength, 12000);
}

// The scale tracking that an auto-scale leaves running on channel 1 alone (from the
// probing range 11 at 2 ms/div): it settles on the time base that the count table gives
// for the board's edge count, 12.5 ms / T per signal period, and stays there.
TEST_F(FollowUpTest, AutoScaleTrackingSettlesOnTheTimeBaseOfTheCountTable) {
  struct Case {
    double frequency;
    int timeBase;  // 5 ms/div for any count up to 4, else the table entry nearest the count
  };
  const Case cases[] = {{50, 19}, {1000, 17}, {1e6, 8}};
  // The comparator words of the non-interleaved set, as the settings load gives them
  // without "NonInterTrigCal.txt".
  std::copy(std::begin(s.m_nTrigCalInter), std::end(s.m_nTrigCalInter), std::begin(s.m_nTrigCalNonInter));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    m_board.Acquisition().SetSignal(0, {"square", c.frequency, 1.5, 1.5, 0, 10});
    s.SetChannelProbeValue(0, 10);
    s.SetChannelShow(0, 1);
    s.SetChannelShow(1, 0);
    s.m_nAcquireType = 2;
    s.m_nRecordLength = 1200;
    s.SetEdgeTriggerSource(1);
    s.SetTimeBaseHw(18);
    s.SetVoltDivisionHw(0, 11, 0);
    view.KeyVoltDivIndex(0) = 11;
    s.SetChannelPosition(0, 0, 1);
    s.SetTriggerLevelHw(0, 0);
    s.m_bAutoScaleCh1Pending = s.m_bAutoScaleCh2Pending = 0;  // the channels' settled flags
    s.m_bAutoTrackEnabled = 0;                                 // the time base's
    s.m_nAutoScaleState = 0;
    s.m_nAutoScaleMode = 1476;  // automatic: the tracking goes on following the signal
    s.SetAutoScaleTracking(1);
    hw.NotifySettingChanged();
    const uint64_t start = Now();
    int steady = 0, last = -1;
    while (steady < 10 && Now() - start < 20000) {
      Passes(1);
      const bool settled = s.m_bAutoScaleCh1Pending && s.m_bAutoTrackEnabled;
      steady = settled && s.m_nTimeBaseIndex == last ? steady + 1 : 0;
      last = s.m_nTimeBaseIndex;
    }
    EXPECT_EQ(s.m_nTimeBaseIndex, c.timeBase);
    EXPECT_EQ(steady, 10);
    EXPECT_LT(Now() - start, 5000u);
    s.SetAutoScaleTracking(0);
  }
}

// The batch: step 0 sets up, an advance needs both idle counts above 2, the range stage
// starts the zero calibration on the shown channels' engines only.
TEST_F(FollowUpTest, SelfCalibrationBatchStartsTheShownChannelsOnly) {
  s.SetChannelShow(1, 0);
  hw.StartSelfCalibrationRun();
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_nSamplingCounter, 0);
  EXPECT_EQ(s.m_nTimeBaseIndex, 14);
  EXPECT_EQ(s.m_nAcquireType, 4);
  EXPECT_EQ(s.m_Channel1.m_nBandwidth, 1);
  view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 3;
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_nSamplingCounter, 1);
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 0);
  EXPECT_EQ(hw.m_SelfCal[0].m_nCalMode, CAL_MODE_ZERO);
  EXPECT_EQ(hw.m_SelfCal[1].m_nCalMode, CAL_MODE_IDLE);
  EXPECT_EQ(view.m_nSelfCalIdle[0], 0);
  // Step 14 -> 15 switches both channels on without the limit.
  s.m_nSamplingCounter = 14;
  view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 3;
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_Channel2.m_nBandwidth, 0);
  EXPECT_EQ(hw.m_SelfCal[1].m_nCalMode, CAL_MODE_ZERO);
  // Step 98 -> 99 ends the batch and starts the fine-time check.
  for (CSelfCalibration& engine : hw.m_SelfCal) engine.m_nCalMode = CAL_MODE_IDLE;
  s.m_nSamplingCounter = 98;
  view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 3;
  hw.RunFollowUpControllers(true);
  EXPECT_EQ(s.m_nSamplingCounter, 100);
  EXPECT_EQ(s.m_bTdcCalDone, 1);
  EXPECT_EQ(s.m_nAcquireType, 0);
  EXPECT_EQ(s.m_nTimeBaseIndex, 0);  // the 2 GS/s model
  EXPECT_EQ(view.m_nSelfCalIdle[0], 100);
  s.m_bTdcCalDone = 0;
  s.m_bSelfCalRunning = 0;
}

// A run whose sampling thread makes no pass ends by the bound with the failure path;
// a finished run returns at once.
TEST_F(FollowUpTest, WaitingForAStalledRunEndsItWithTheFailureMessage) {
  EXPECT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
  hw.StartSelfCalibrationRun();
  hw.m_SelfCal[0].m_nCalMode = CAL_MODE_ZERO;
  const uint64_t start = Now();
  EXPECT_EQ(hw.WaitSelfCalibrationRun(2000), FALSE);
  EXPECT_GE(Now() - start, 2000u);
  EXPECT_EQ(s.m_bSelfCalRunning, 0);
  EXPECT_EQ(hw.m_SelfCal[0].m_nCalMode, CAL_MODE_IDLE);
  EXPECT_NE(view.LastMessage().find("Self Calibration Failed"), std::string::npos);
  EXPECT_TRUE(platform::FileExists("\\Nand Flash\\SelfCalResult.txt"));
  EXPECT_EQ(hw.WaitSelfCalibrationRun(2000), TRUE);
}

}  // namespace
}  // namespace hwtest
