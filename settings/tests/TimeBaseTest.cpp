// The time-base ladder and setter, the horizontal mode, run/stop with its stop snapshot,
// the zoom steps and the auto-scale tracking helpers.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

constexpr int kSingle = 1155, kAuto = 1156, kNormal = 1157;

class TimeBaseTest : public FrontEndTest {
 protected:
  TimeBaseTest() {
    GetScopeView().m_nLastTimerId = 0;
    GetScopeView().m_nKeyZoomSteps = -1;
    GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns = 0;
  }

  // Both channels shown or not.
  static void Show(int ch1, int ch2) {
    Settings().m_Channel1.m_bShow = ch1;
    Settings().m_Channel2.m_bShow = ch2;
  }
  // The mode in force is the stored one only once the hardware start is complete.
  static void UseMode(int mode) {
    GetHardware().m_bBootComplete = 1;
    Settings().m_nAcquisitionMode = static_cast<int16_t>(mode);
  }
};

TEST_F(TimeBaseTest, LadderTablesAndTheirIndexCheck) {
  const struct {
    int index;
    double ms;
    float seconds;
    int holdoffStep;
  } cases[] = {
      {0, 2e-6, 2e-9f, 1},
      {7, 5e-4, 5e-7f, 1},
      {8, 1e-3, 1e-6f, 2},
      {13, 5e-2, 5e-5f, 100},
      {17, 1.0, 1e-3f, 2000},
      {22, 50.0, 5e-2f, 100000},
      {31, 50000.0, 50.0f, 100000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Settings().Time2DoubleFloat(c.index), c.ms);
    EXPECT_EQ(Settings().GetTimeDivision(c.index), c.seconds);
    EXPECT_EQ(Settings().GetHoldoffStep(c.index), c.holdoffStep);
  }
  for (int index : {-1, 32, 1000}) {
    SCOPED_TRACE(index);
    m_log.Clear();
    EXPECT_EQ(Settings().Time2DoubleFloat(index), 0.0);
    EXPECT_EQ(Settings().GetTimeDivision(index), 0.0f);
    EXPECT_EQ(Settings().GetHoldoffStep(index), 1);
    EXPECT_TRUE(m_log.Contains("Exception / .\\SettingArchive("));
    EXPECT_TRUE(m_log.Contains(") / CSettingArchive::Time2DoubleFloat\r\n"));
    EXPECT_TRUE(m_log.Contains(") / CSettingArchive::GetTimeDivision\r\n"));
  }
}

TEST_F(TimeBaseTest, SweepDecidesTheDiscardedAcquisitionsAndTimer11) {
  const struct {
    int sweep;
    int skip;
    int timer;
  } cases[] = {{kSingle, 7, 0}, {kAuto, 2, 0}, {kNormal, 2, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sweep);
    Settings().m_nTriggerMode = c.sweep;
    g_nSkipCount = 7;
    GetScopeView().m_nLastTimerId = 0;
    const uint64_t before = Now();
    Settings().SetTimeBaseHw(20);
    EXPECT_EQ(g_nSkipCount, c.skip);
    EXPECT_EQ(GetScopeView().m_nLastTimerId, c.timer);
    if (c.timer) {
      EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 100);
    }
    EXPECT_EQ(Now() - before, c.sweep == kSingle ? 0u : 1u);  // the 1 ms pause after the counter
    EXPECT_EQ(Settings().m_nTimeBaseIndex, 20);
    EXPECT_EQ(GetScopeView().m_nKeyTimeBaseIndex, 20);
  }
}

TEST_F(TimeBaseTest, AcquisitionTypeSelectsTheRecordLength) {
  for (int index : {0, 17, 31}) {
    for (const auto& [type, length] : {std::pair{0, 1200}, {1, 12000}, {2, 1200}, {3, 12000}, {4, 1200}}) {
      Settings().m_nAcquireType = static_cast<int16_t>(type);
      Settings().SetTimeBaseHw(index);
      EXPECT_EQ(Settings().m_nRecordLength, length) << index << " " << type;
    }
  }
}

TEST_F(TimeBaseTest, InterleaveCalibrationOnlyForOneChannelAtFastTimeBases) {
  const struct {
    int model, ch1, ch2, index;
    bool runs;
  } cases[] = {
      {1, 1, 1, 0, false}, {1, 0, 0, 0, false},  {1, 0, 1, 13, true}, {0, 0, 1, 13, false}, {1, 1, 0, 14, false},
      {0, 1, 0, 11, true}, {0, 1, 0, 12, false}, {1, 1, 0, 0, true},  {1, 1, 1, 13, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << " " << c.ch1 << c.ch2 << " " << c.index);
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    Show(c.ch1, c.ch2);
    GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns = 0;
    Settings().SetTimeBaseHw(c.index);
    EXPECT_EQ(GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns, c.runs ? 1 : 0);
  }
}

TEST_F(TimeBaseTest, WritesFineGainClockRegistersAndOffsetsInThatOrder) {
  Settings().m_nModelFlag = 1;
  Show(1, 0);  // channel 1 alone: both ADCs take its interleaved byte at index 3
  Settings().m_Channel1.m_byInterFineGain[5] = 0x91;
  Settings().m_Channel1.m_byFineGain[5] = 0x66;
  Settings().m_Channel1.m_nPosition = 0;
  Settings().m_Channel2.m_nPosition = 0;
  ClearTrace();
  Settings().SetTimeBaseHw(3);
  const std::vector<std::string> trace = Trace();
  ASSERT_EQ(trace.size(), 9u);
  EXPECT_EQ(trace[0], Adc(1, 0x9191));
  EXPECT_EQ(trace[1], Adc(1, 0x9191));
  EXPECT_EQ(trace[2], Adc(0, 0x7CBC));  // the interleave calibration starts
  EXPECT_EQ(trace[3], Adc(0, GetHardware().GetAdcModeWord()));  // and ends with the mode word
  EXPECT_EQ(trace[4], Adc(3, 0x80));
  EXPECT_EQ(trace[5], Adc(2, 0x80));
  EXPECT_EQ(trace[6].rfind("spi 8 4", 0), 0u) << trace[6];  // channel 1 offset word
  EXPECT_EQ(trace[7].rfind("spi 9 8", 0), 0u) << trace[7];  // its trigger level kept (the source)
  EXPECT_EQ(trace[8].rfind("spi 8 8", 0), 0u) << trace[8];  // channel 2 offset word
}

TEST_F(TimeBaseTest, RollModeNeverRunsFasterThanFiftyMsPerDivision) {
  const struct { int from, to; } cases[] = {{17, 22}, {25, 25}, {21, 22}, {22, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    UseMode(110);
    Settings().m_nTimeBaseIndex = c.from;
    Settings().m_bRecalledTraceShown = 1;  // cleared with the overlay's recalled image
    const int bars = GetScopeView().m_nStatusBarUpdates;
    Settings().SetAcquisitionMode(112);
    EXPECT_EQ(Settings().m_nAcquisitionMode, 112);
    EXPECT_EQ(Settings().m_nTimeBaseIndex, c.to);
    EXPECT_EQ(Settings().m_bRecalledTraceShown, 0);
    EXPECT_GE(GetScopeView().m_nStatusBarUpdates, bars + 1);
  }
  // The same mode again leaves the display; before the hardware start the mode in force
  // is 110 whatever is stored.
  Settings().m_bRecalledTraceShown = 1;
  Settings().SetAcquisitionMode(112);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
  GetHardware().m_bBootComplete = 0;
  Settings().m_nAcquisitionMode = 111;
  Settings().SetAcquisitionMode(110);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
  Settings().SetAcquisitionMode(111);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 0);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 22);
}

TEST_F(TimeBaseTest, StopSnapshotKeepsTheFirstStop) {
  CSettingArchive& s = Settings();
  s.m_nTimeBaseIndex = 12;
  s.m_Channel1.m_nVoltIndex = 3;
  s.m_Channel2.m_nVoltIndex = 9;
  s.m_Channel1.m_nPosition = -40;
  s.m_Channel2.m_nPosition = 77;
  s.m_nTimeReference = 2;
  s.m_dDelay = 123.5;
  s.m_nTriggerMode = kNormal;
  s.SetRunStop(0);
  EXPECT_EQ(s.m_bRunning, 0);
  EXPECT_EQ(s.m_nRunTriggerMode, kNormal);
  EXPECT_EQ(s.m_nStopTimeBaseIndex, 12);
  EXPECT_EQ(s.m_nStopCh1VoltDivIndex, 3);
  EXPECT_EQ(s.m_nStopCh2VoltDivIndex, 9);
  EXPECT_EQ(s.m_nStopCh1Position, -40);
  EXPECT_EQ(s.m_nStopCh2Position, 77);
  EXPECT_EQ(s.m_nStopTimeReference, 2);
  EXPECT_EQ(s.m_dStopDelay, 123.5);
  // A second stop keeps the snapshot; a run while running only copies the sweep.
  s.m_nTimeBaseIndex = 20;
  s.m_dDelay = -5.0;
  s.m_nTriggerMode = kAuto;
  s.SetRunStop(0);
  EXPECT_EQ(s.m_nStopTimeBaseIndex, 12);
  EXPECT_EQ(s.m_dStopDelay, 123.5);
  EXPECT_EQ(s.m_nRunTriggerMode, kAuto);
  s.SetRunStop(1);
  const int bars = GetScopeView().m_nStatusBarUpdates;
  s.m_nTriggerMode = kSingle;
  s.SetRunStop(1);
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(s.m_nRunTriggerMode, kSingle);
  EXPECT_EQ(s.m_nStopTimeBaseIndex, 12);
  EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, bars + 1);
}

TEST_F(TimeBaseTest, StopDelayIsTheDelayInForce) {
  UseMode(112);
  Settings().m_dDelay = 400.0;
  Settings().SetRunStop(0);
  EXPECT_EQ(Settings().m_dStopDelay, 0.0);  // roll mode reads no delay
  EXPECT_EQ(Settings().m_dDelay, 400.0);
}

// The trigger sample of the stopped record: the clamped delay x 20 in single precision,
// times the fine read-out ratio, from the middle of the record.
TEST_F(TimeBaseTest, TriggerSampleOfTheStoppedRecord) {
  const struct {
    int model, index;
    double delay;
    int32_t overrun;
  } cases[] = {
      {1, 17, 0.0, 0},            // 0 + 500000 within 1000000
      {1, 17, 500.0, 0},          // exactly the record's end
      {1, 17, 700.0, -200000},    // 1200000 past a record of 1000000
      {1, 17, 5000.0, -200000},   // clamped to 1000 - 300
      // A trigger before the record's start (-500000): the record was taken as many
      // addresses after it and moves nothing (its wrap to 1500000 placed the screen past
      // the record's end, blank).
      {1, 17, -1000.0, 0},
      // 599.99999999 x 20 rounds to 12000 in single precision: 600000, not 599999.
      {1, 17, 599.99999999, -100000},
      {1, 0, 250000.0, 0},          // 2 GS/s, index 0: ratio 0.002: 10000 + 500000
      {1, 0, 25000000.0, -499988},  // clamped to 24999700: 999988 + 500000
      {0, 14, 300.0, 0},            // 1 GS/s: 60000 points, ratio 5: 30000 + 30000
      {0, 14, -4000.0, 0},          // -400000 + 30000: before the record's start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << " " << c.index << " " << c.delay);
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    Settings().m_nTimeBaseIndex = c.index;
    Settings().m_nTriggerMode = kAuto;
    Settings().m_bRunning = 1;
    Settings().m_dDelay = c.delay;
    Settings().SetRunStop(0);
    EXPECT_EQ(Settings().m_nStopTriggerOverrun, c.overrun);
  }
}

TEST_F(TimeBaseTest, RunStopAndClearRestartsOrRemembersTheChannels) {
  CSettingArchive& s = Settings();
  Show(1, 0);
  s.m_bAutoScaleTracking = 1;
  s.m_nAutoTrackStep = 3;
  s.m_nEdgeCoupling = 0;
  // Before the hardware start the wake-up event is reached by its name.
  const platform::EventHandle keyPad = platform::CreateEvent(false, false, "KeyPad_Event");
  platform::ResetEvent(keyPad);
  s.m_bSettingChanged = 0;
  s.SetRunStopAndClear();  // running -> stopped
  EXPECT_EQ(s.m_bRunning, 0);
  EXPECT_EQ(s.m_bCh1Running, 1);
  EXPECT_EQ(s.m_bCh2Running, 0);
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_nAutoTrackStep, 0);
  EXPECT_EQ(s.m_nEdgeCoupling, 1);
  EXPECT_EQ(s.m_bSettingChanged, 1);
  EXPECT_EQ(platform::WaitForSingleObject(keyPad, 0), platform::WAIT_OBJECT_0);

  for (auto& buffer : GetHardware().m_pSampleBuf) buffer[CHardware::kSampleBufBytes - 1] = 0x5A;
  s.m_bDisplayCleared = 1;
  UseMode(112);
  s.m_nTimeBaseIndex = 17;
  s.m_nTriggerMode = kSingle;
  s.SetRunStopAndClear();  // stopped -> running, roll at 1 ms/div
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(s.m_bDisplayCleared, 0);
  EXPECT_EQ(s.m_nTimeBaseIndex, 22);
  for (auto& buffer : GetHardware().m_pSampleBuf) {
    EXPECT_TRUE(std::all_of(buffer.get(), buffer.get() + CHardware::kSampleBufBytes, [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(TimeBaseTest, ZoomStepsKeepTheZoomIndexOnTheLadder) {
  const struct {
    int model, index, steps, stored, key;
  } cases[] = {
      {1, 10, 40, 9, 9},  // zoom index 0
      {0, 10, 40, 8, 8},  // zoom index 1
      {1, 10, 3, 3, -1},
      {0, 10, 8, 8, -1},
      {1, 10, -4, 0, -1},
      // The 1 GS/s models at index 0: no step count can reach zoom index 1, and the
      // count stays at 0 rather than going negative.
      {0, 0, 5, 0, 0},
      {1, 0, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.model << " " << c.index << " " << c.steps);
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    Settings().m_nTimeBaseIndex = c.index;
    GetScopeView().m_nKeyZoomSteps = -1;
    Settings().SetZoomSteps(c.steps);
    EXPECT_EQ(Settings().m_nZoomSteps, c.stored);
    EXPECT_EQ(GetScopeView().m_nKeyZoomSteps, c.key);
    EXPECT_EQ(Settings().CalcOffsetTimeBaseIndex(), std::max(0, c.index - c.stored - 1));
    EXPECT_EQ(Settings().m_nOffsetTimeBaseIndex, std::max(0, c.index - c.stored - 1));
  }
}

TEST_F(TimeBaseTest, FastSamplingRange) {
  const struct {
    int model, index, type;
    bool fast;
  } cases[] = {{1, 4, 0, true},  {1, 5, 0, false}, {0, 5, 0, true},  {0, 6, 2, false},
               {0, 20, 1, true}, {1, 20, 3, true}, {1, 20, 4, true}, {1, 20, 2, false}};
  for (const auto& c : cases) {
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    Settings().m_nTimeBaseIndex = c.index;
    Settings().m_nAcquireType = static_cast<int16_t>(c.type);
    EXPECT_EQ(Settings().IsFastSamplingRange(), c.fast) << c.model << " " << c.index << " " << c.type;
  }
}

TEST_F(TimeBaseTest, TimeBaseIndexForASignalCount) {
  const struct {
    int model, current, count, index;
  } cases[] = {
      {1, 5, 90000, 5},                                          // inside the hold window of 125000
      {1, 0, 90000, 6},    {0, 0, 90000, 6},    {1, 20, 5, 19},  // the tie between 6 and 4 goes to the slower index
      {1, 20, 7000000, 0}, {0, 20, 7000000, 1}, {1, 3, 4, 19},
      {1, 3, -7, 19},      {1, 17, 13, 17},     {1, 17, 9, 17},  // 8 < 9 < 19
      {1, 17, 20, 16},     {0, 0, 2600000, 0},  // inside the window of index 1: the current index as passed
      {1, 31, 2, 19},      {1, 31, 5, 19},      // current clamped to 20 for the window
  };
  for (const auto& c : cases) {
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    EXPECT_EQ(Settings().FindTimeBaseIndexForCount(c.current, c.count), c.index)
        << c.model << " " << c.current << " " << c.count;
  }
}

TEST_F(TimeBaseTest, AutoTrackDoneByIndexSourceAndEdges) {
  CScopeView& view = GetScopeView();
  const struct {
    int index, source;
    int16_t max, min, rise, fall;
    int count;
    bool done;
  } cases[] = {
      {8, 2, 0, 0, 0, 0, 5, true},       {13, 1, 400, 100, 2, 2, 5, false}, {13, 1, 0, 0, 0, 0, 0, true},
      {10, 2, 400, 100, 2, 2, 5, false}, {10, 2, 400, 100, 2, 2, 0, true},  // external: only a count of 0
      {10, 1, 400, 299, 2, 2, 5, true},                                     // 101 codes, steep edges, a fall time
      {10, 1, 400, 300, 2, 2, 5, false},                                    // 100 codes
      {10, 1, 400, 100, 2, 0, 5, false}, {10, 1, 400, 100, 2, 0, 0, true},  {10, 1, 400, 100, 5, 2, 5, false},
      {10, 1, 400, 100, 0, 2, 5, false}, {12, 0, 400, 100, 2, 2, 5, true},  // channel 2's own values below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " " << c.source << " " << c.rise << " " << c.fall);
    Settings().m_nEdgeTriggerSource = c.source;
    const int ch = c.source == 1 ? 0 : 1;
    view.m_nAutoScalePeak[ch] = c.max;
    view.m_nAutoScalePeak[ch + 2] = c.min;
    view.m_nAutoScalePeak[1 - ch] = 0;
    view.m_nAutoScalePeak[3 - ch] = 0;
    view.m_nEdgeTimes[ch] = c.rise;
    view.m_nEdgeTimes[ch + 2] = c.fall;
    view.m_nEdgeTimes[1 - ch] = 0;
    view.m_nEdgeTimes[3 - ch] = 9;
    EXPECT_EQ(Settings().IsAutoTrackDone(c.index, c.count), c.done);
  }
}

TEST_F(TimeBaseTest, AutoTrackRangeOfTheSourceChannel) {
  const struct {
    int source, range, index, count;
    bool stored, result;
  } cases[] = {
      {1, 3, 12, 5, true, true},   {1, 9, 11, 5, false, false}, {0, 5, 9, 5, true, true},
      {0, 5, 8, 5, false, false},  {1, 10, 7, 5, true, true},   {1, 11, 30, 5, false, false},
      {2, 3, 30, 5, false, false}, {1, 4, 12, 0, true, false},  // a count of 0 stores the range result but returns 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " " << c.range << " " << c.index << " " << c.count);
    Settings().m_nEdgeTriggerSource = c.source;
    (c.source == 1 ? Settings().m_Channel1 : Settings().m_Channel2).m_nVoltIndex = c.range;
    GetHardware().m_bAutoTrackRange = c.stored ? 0 : 1;
    EXPECT_EQ(Settings().CheckAutoTrackRange(c.index, c.count), c.result);
    EXPECT_EQ(GetHardware().m_bAutoTrackRange, c.stored ? 1 : 0);
  }
}

TEST_F(TimeBaseTest, CounterHistoryOnlyWhileTrackingIsDisabled) {
  Settings().m_bAutoTrackEnabled = 1;
  GetHardware().m_nCountHistory[0] = 11;
  Settings().CheckAutoTrackRange(10, 4321);
  EXPECT_EQ(GetHardware().m_nCountHistory[0], 11);
  Settings().m_bAutoTrackEnabled = 0;
  Settings().CheckAutoTrackRange(10, 4321);
  EXPECT_EQ(GetHardware().m_nCountHistory[0], 4321);
}

TEST_F(TimeBaseTest, EndingTheTrackingRestoresCouplingAndRelays) {
  CSettingArchive& s = Settings();
  s.m_bAutoScaleTracking = 1;
  s.m_nAutoTrackStep = 4;
  s.m_nEdgeCoupling = 3;
  s.m_bAutoScaleActive = 1;
  s.m_bAutoScaleBusy = 1;
  GetScopeView().m_nAutoTrackState = 6;
  ClearTrace();
  s.SetAutoScaleTracking(0);
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_nAutoTrackStep, 0);
  EXPECT_EQ(s.m_nEdgeCoupling, 1);
  EXPECT_EQ(s.m_bAutoScaleActive, 0);
  EXPECT_EQ(s.m_bAutoScaleBusy, 0);
  EXPECT_EQ(GetScopeView().m_nAutoTrackState, 0);
  EXPECT_FALSE(Trace().empty());  // the relay words went out
  // Ending it again, or starting it, changes nothing else.
  s.m_nAutoTrackStep = 4;
  ClearTrace();
  s.SetAutoScaleTracking(0);
  s.SetAutoScaleTracking(1);
  EXPECT_EQ(s.m_bAutoScaleTracking, 1);
  EXPECT_EQ(s.m_nAutoTrackStep, 4);
  EXPECT_TRUE(Trace().empty());
}

// A loaded settings file may hold any index: it is stored, and nothing reads outside a
// table or divides by zero.
TEST_F(TimeBaseTest, TimeBaseIndexOutsideTheLadder) {
  for (int index : {-3, 32, 40000}) {
    SCOPED_TRACE(index);
    Settings().SetTimeBaseHw(index);
    EXPECT_EQ(Settings().m_nTimeBaseIndex, index);
    Settings().m_dDelay = 1e6;
    EXPECT_EQ(Settings().GetMaxDelay(), 600.0);
    EXPECT_EQ(Settings().GetMinDelay(), -500000.0);
    EXPECT_EQ(Settings().GetDelayClamped(), 300.0);
    Settings().m_bRunning = 1;
    Settings().SetRunStop(0);
    Settings().SetZoomSteps(2);
    Settings().m_bRunning = 0;
    Settings().m_nStopTimeBaseIndex = index;
    EXPECT_GT(Settings().GetTimeBaseZoomRatio(), 0.0);
    Settings().m_bRunning = 1;
  }
}

}  // namespace
