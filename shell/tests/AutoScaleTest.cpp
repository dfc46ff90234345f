// The auto-scale start on the simulated board: the channels found from the probing
// peaks, the set-up it writes, and what it restores when no signal is found.
#include "hardware/Hardware.h"
#include "shell/tests/PowerFixture.h"

namespace shelltest {
namespace {

class AutoScaleTest : public PowerFixture {
 protected:
  // The fixture is built anew for each test, so a run starts from volts indexes 3 and 4 and time
  // base 20. Finding these numbers afterwards means the value was kept or put back; another number
  // means the auto-scale wrote it.
  AutoScaleTest() {
    CSettingArchive& s = GetSettingArchive();
    s.m_Channel1.m_nVoltIndex = 3;
    s.m_Channel2.m_nVoltIndex = 4;
    s.m_nTimeBaseIndex = 20;
    s.m_nAutoScaleChannels = 1479;  // every channel may be chosen
  }
  // The peaks the measurement engine left of the probing acquisition: channel 1 and 2
  // maximum, then minimum.
  static void SetPeaks(int max1, int max2, int min1, int min2) {
    // The two maxima come before the two minima, so channel 2 is elements 1 and 3. The peaks must
    // be in place before RunAutoScale, which chooses the channels from them.
    const int peaks[] = {max1, max2, min1, min2};
    for (int i = 0; i < 4; ++i) GetScopeView().m_nAutoScalePeak[i] = static_cast<int16_t>(peaks[i]);
  }
  uint64_t RunTimed() {
    const uint64_t start = Now();
    GetScopeView().RunAutoScale();
    return Now() - start;
  }
};

TEST_F(AutoScaleTest, NoSignalRestoresThePreviousSetting) {
  CSettingArchive& s = GetSettingArchive();
  s.m_Channel2.m_bShow = 0;
  s.SetTriggerMode(1155);
  s.m_nAcquireType = 3;
  s.m_nRecordLength = 12000;
  // Channel 1 spans 258 - 254 = 4 and channel 2 spans 257 - 255 = 2, too little for either to
  // count as a signal.
  SetPeaks(258, 257, 254, 255);
  // Cleared first, so an id left by an earlier message can't pass for the 3010 expected below.
  GetScopeView().m_nLastMessageId = 0;
  RunTimed();
  EXPECT_EQ(GetScopeView().m_nLastMessageId, 3010);
  EXPECT_EQ(s.m_nAutoScaleState, 3);
  EXPECT_EQ(s.m_Channel1.m_bShow, 1);
  EXPECT_EQ(s.m_Channel2.m_bShow, 0);
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 3);
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 4);
  EXPECT_EQ(s.m_nTimeBaseIndex, 20);
  EXPECT_EQ(s.m_nTriggerMode, 1156);  // Single comes back as Auto
  EXPECT_EQ(s.m_nSavedTriggerMode, 1156);
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_bAutoScaleBusy, 0);
  EXPECT_EQ(s.m_nAcquireType, 3);
  EXPECT_EQ(s.m_nRecordLength, 12000);
  EXPECT_EQ(s.m_nPrevCh1VoltDivIndex, 3);
  EXPECT_TRUE(m_log.Contains("before GetActiveChanngel()"));
  EXPECT_TRUE(m_log.Contains("after GetActiveChanngel() = 3"));
}

TEST_F(AutoScaleTest, NoSignalRecordFromThePreviousType) {
  const struct {
    // Type 1 does not come back as it was but as 0, while 0, 2 and 3 are kept. The length goes
    // with the resulting type: 12000 for 3, 1200 for 0 and 2.
    int previous, type, length;
  } cases[] = {{0, 0, 1200}, {1, 0, 1200}, {3, 3, 12000}, {2, 2, 1200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.previous);
    CSettingArchive& s = GetSettingArchive();
    s.m_nAcquireType = static_cast<int16_t>(c.previous);
    SetPeaks(258, 257, 254, 255);
    GetScopeView().RunAutoScale();
    EXPECT_EQ(s.m_nAcquireType, c.type);
    EXPECT_EQ(s.m_nRecordLength, c.length);
  }
}

TEST_F(AutoScaleTest, SignalOnChannel2Only) {
  CSettingArchive& s = GetSettingArchive();
  s.m_Channel2.m_nCoupling = 0;
  // Channel 1 spans 10 and still counts as having no signal; channel 2 spans 300 and is chosen.
  SetPeaks(260, 400, 250, 100);
  EXPECT_GE(RunTimed(), 1200u);  // the probing pauses
  EXPECT_EQ(s.m_nAutoScaleState, 1);
  EXPECT_EQ(s.m_Channel1.m_bShow, 0);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_Channel2.m_nCoupling, 1);
  EXPECT_EQ(s.m_nCursorSource, 2);
  EXPECT_EQ(s.m_nMeasureSource, 1);
  EXPECT_EQ(s.m_nMathFunction, 1183);
  EXPECT_EQ(s.m_nFFTSource, 1091);
  EXPECT_EQ(s.m_nEdgeTriggerSource, 0);  // the probing acquisition did not trigger
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 3);
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 11);
  // The view's own key copies have to agree with the archive after the run: 3 for the channel left
  // alone, 11 for the rescaled one.
  EXPECT_EQ(GetScopeView().m_nKeyCh1VoltDivIndex, 3);
  EXPECT_EQ(GetScopeView().m_nKeyCh2VoltDivIndex, 11);
  EXPECT_EQ(s.m_bAutoScaleCh1Pending, 1);
  EXPECT_EQ(s.m_bAutoScaleCh2Pending, 0);
  // Unlike the run without a signal, this one returns with tracking and busy still set.
  EXPECT_EQ(s.m_bAutoScaleTracking, 1);
  EXPECT_EQ(s.m_bAutoScaleBusy, 1);
  EXPECT_EQ(s.m_nTimeBaseIndex, 18);
  EXPECT_EQ(s.m_nAcquireType, 2);
  EXPECT_EQ(s.m_nRecordLength, 1200);
  EXPECT_EQ(s.m_nPrevTimeBaseIndex, 20);
}

TEST_F(AutoScaleTest, BothChannelsAndTheStandardSetUp) {
  CSettingArchive& s = GetSettingArchive();
  s.m_bRunning = 0;
  // These values differ from the standard set-up, so the expectations below prove a write:
  // persistence goes from 2 to 0, holdoff from 40 to 6, vectors and sinc from 0 to 1.
  s.m_nPersistence = 2;
  s.m_bVectors = 0;
  s.m_bSinc = 0;
  s.m_Channel1.m_nBandwidth = 2;
  s.m_Channel1.m_bInvert = 1;
  s.m_nHoldoff = 40;
  SetPeaks(400, 400, 100, 100);
  // The bound is 200 above the 1200 of SignalOnChannel2Only, which covers starting the
  // acquisition.
  EXPECT_GE(RunTimed(), 1400u);  // the stopped acquisition is started first
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(s.m_nAutoScaleState, 2);
  EXPECT_EQ(s.m_Channel1.m_bShow, 1);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_nPersistence, 0);
  EXPECT_EQ(s.m_bClearRequest, 1);
  EXPECT_EQ(s.m_bVectors, 1);
  EXPECT_EQ(s.m_bSinc, 1);
  EXPECT_EQ(s.m_Channel1.m_nBandwidth, 0);
  EXPECT_EQ(s.m_Channel1.m_bInvert, 0);
  EXPECT_EQ(s.m_nHoldoff, 6);
  EXPECT_EQ(s.m_nTriggerType, 1103);
  EXPECT_EQ(s.m_nTriggerMode, 1156);
  EXPECT_EQ(s.m_nAcquisitionMode, 110);
  EXPECT_EQ(s.m_Channel1.m_nPosition, 0);
  EXPECT_EQ(s.m_Channel2.m_nPosition, 0);
  EXPECT_EQ(s.m_bAutoScaleTracking, 1);
  EXPECT_EQ(s.m_bSettingChanged, 1);
}

}  // namespace
}  // namespace shelltest
