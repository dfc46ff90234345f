// Auto-scale support: record peaks, the choice of channels, and the horizontal position
// calibration loop with its three endings.
#include <filesystem>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/tests/MeasureTestSupport.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

namespace measure_test {
namespace {

class FindRecordPeaksTest : public MeasureTest {};

TEST_F(FindRecordPeaksTest, ScanEndsWhereTheReductionModeCoversTheScreen) {
  // Codes rise by one a point from 100 and repeat every 300 points; two higher codes are
  // planted where only the longer scans reach: 480 at point 450 and 490 at point 900.
  std::vector<uint16_t> ch1(12000), ch2(12000, 250);
  // Codes run from 100 to 399. Point 299 holds 399 and point 300 holds 100, so even the shortest
  // scan, points 50 to 399, meets both ends of the ramp.
  for (size_t i = 0; i < ch1.size(); ++i) ch1[i] = static_cast<uint16_t>(100 + i % 300);
  ch1[10] = 5;   // before point 50: not scanned
  ch1[450] = 480;
  ch1[900] = 490;
  ch2[60] = 20;  // scanned
  struct Case {
    int recordLength, timeBase, sinc, ch1Shown, ch2Shown;
    int16_t ch1Max;  // 399: copy mode (to point 399), 480: pairs (799), 490: means of 20 (7999)
  };
  // The cases sit on both sides of the mode limits. With both channels shown, index 4 ends at
  // point 799 and index 5 at 7999; a record of 600 points stays in copy mode, while 599 takes the
  // longest scan. Showing one channel instead of two at index 4 also changes the mode.
  for (const Case& c : {Case{12000, 4, 0, 1, 1, 480}, Case{12000, 5, 0, 1, 1, 490},
                        Case{12000, 3, 1, 1, 1, 490}, Case{12000, 3, 0, 0, 1, 480},
                        Case{12000, 4, 0, 1, 0, 490}, Case{12000, 0, 0, 0, 0, 490},
                        Case{1200, 20, 1, 1, 1, 480}, Case{600, 20, 1, 1, 1, 399}, Case{599, 20, 1, 1, 1, 490}}) {
    SCOPED_TRACE(testing::Message() << c.recordLength << " index " << c.timeBase << " shown " << c.ch1Shown
                                    << c.ch2Shown);
    // The vectors keep 12000 points while this setting changes, so the end of the scan follows the
    // settings and not the size of the traces.
    Settings().m_nRecordLength = c.recordLength;
    Settings().m_nTimeBaseIndex = c.timeBase;
    Settings().m_bSinc = c.sinc;
    Settings().m_Channel1.m_bShow = c.ch1Shown;
    Settings().m_Channel2.m_bShow = c.ch2Shown;
    engine->FindRecordPeaks(ch1, ch2);
    const std::atomic<int16_t>* peak = GetScopeView().m_nAutoScalePeak;
    // A mean over 20 points around point 900 would be far below 490, so this value shows that the
    // peaks come from the single codes even in the mode that draws means.
    EXPECT_EQ(peak[0].load(), c.ch1Max);
    EXPECT_EQ(peak[1].load(), 250);
    // The order is maximum of channel 1, maximum of channel 2, then the two minimums. The 5
    // planted at point 10 would show up here if the scan began too early.
    EXPECT_EQ(peak[2].load(), 100);
    EXPECT_EQ(peak[3].load(), 20);
  }
}

// With no points to scan, the maximum stays at 0 and the minimum at 512, so a maximum below its
// minimum marks a trace without data.
TEST_F(FindRecordPeaksTest, EmptyTracesLeaveTheStartValues) {
  engine->FindRecordPeaks({}, {});
  const std::atomic<int16_t>* peak = GetScopeView().m_nAutoScalePeak;
  EXPECT_EQ(peak[0].load(), 0);
  EXPECT_EQ(peak[2].load(), 512);
}

class DetectAutoScaleChannelTest : public MeasureTest {
 protected:
  // Writes the four peaks as FindRecordPeaks would leave them, maximums before minimums, and
  // returns the choice: 0 channel 1, 1 channel 2, 2 both, 3 none.
  int Detect(int16_t max1, int16_t min1, int16_t max2, int16_t min2) {
    std::atomic<int16_t>* peak = GetScopeView().m_nAutoScalePeak;
    peak[0] = max1;
    peak[1] = max2;
    peak[2] = min1;
    peak[3] = min2;
    return engine->DetectAutoScaleChannel();
  }
  int OffCentre() { return GetScopeView().m_bAutoScaleOffCentre; }
  // Choice 1479 considers both channels whatever their saved states; 1480 keeps to the channels
  // that were shown before, or considers both when neither was.
  void Saved(int16_t choice, int ch1, int ch2) {
    Settings().m_nAutoScaleChannels = choice;
    Settings().m_bCh1ShownBeforeAutoScale = ch1;
    Settings().m_bCh2ShownBeforeAutoScale = ch2;
  }
};

TEST_F(DetectAutoScaleChannelTest, FlatChannelsAtZeroHaveNoSignal) {
  Settings().m_Channel1.m_nPosition = 50;
  Settings().m_Channel2.m_nPosition = -30;
  // Code 256 is the zero level once the position is 0. Spans of 0 at that level are neither a
  // signal nor off-centre, which gives 3.
  EXPECT_EQ(Detect(256, 256, 256, 256), 3);
  EXPECT_EQ(OffCentre(), 0);
  EXPECT_EQ(Settings().m_Channel1.m_nPosition, 0);  // both positions go to 0 first
  EXPECT_EQ(Settings().m_Channel2.m_nPosition, 0);
}

TEST_F(DetectAutoScaleChannelTest, ChoiceByTheSpansAndTheSavedStates) {
  struct Case {
    const char* what;
    int16_t max1, min1, max2, min2;
    int16_t choice;
    int saved1, saved2;
    int result, offCentre;
  };
  constexpr int16_t kAll = 1479, kShown = 1480;
  // A span of 100 codes counts as a signal and one of 36 does not. A small span still makes its
  // channel a candidate when it lies wholly outside the zero band, 236 to 276. In the last row
  // channel 1 touches the band at 236 and channel 2 starts at 277, so the result is 1 with the
  // off-centre flag set.
  const Case cases[] = {
      {"ch1 signal, ch2 flat, all", 306, 206, 256, 256, kAll, 0, 0, 0, 0},
      {"ch1 signal, ch2 flat, only ch2 was on", 306, 206, 256, 256, kShown, 0, 1, 3, 0},
      {"ch1 signal, ch2 flat, both were on", 306, 206, 256, 256, kShown, 1, 1, 0, 0},
      {"ch2 signal, ch1 flat, only ch1 was on", 256, 256, 330, 180, kShown, 1, 0, 3, 0},
      {"ch2 signal, ch1 flat, none was on", 256, 256, 330, 180, kShown, 0, 0, 1, 0},
      {"both signals", 330, 180, 320, 200, kShown, 1, 0, 0, 0},
      {"both signals, none was on", 330, 180, 320, 200, kShown, 0, 0, 2, 0},
      {"ch1 signal, ch2 off-centre", 306, 206, 400, 390, kShown, 0, 1, 1, 1},
      {"ch1 signal, ch2 off-centre, all", 306, 206, 400, 390, kAll, 0, 0, 2, 1},
      {"small spans, only ch2 at zero", 400, 390, 260, 250, kShown, 1, 0, 0, 1},
      {"small spans, only ch2 at zero, only ch2 was on", 400, 390, 260, 250, kShown, 0, 1, 3, 1},
      {"small spans, only ch1 at zero", 260, 250, 400, 390, kShown, 1, 1, 1, 1},
      {"small spans, only ch1 at zero, only ch1 was on", 260, 250, 400, 390, kShown, 1, 0, 3, 1},
      {"small spans, neither at zero", 400, 390, 120, 100, kShown, 1, 0, 0, 1},
      {"small spans, neither at zero, all", 400, 390, 120, 100, kAll, 1, 0, 2, 1},
      {"zero band edges: min 276 and max 236 touch", 236, 200, 300, 276, kShown, 0, 0, 3, 0},
      {"zero band edges: min 277 does not touch", 236, 200, 300, 277, kShown, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Saved(c.choice, c.saved1, c.saved2);
    EXPECT_EQ(Detect(c.max1, c.min1, c.max2, c.min2), c.result);
    // The flag does not depend on the saved states: it is 1 even in rows where they reduce the
    // result to 3.
    EXPECT_EQ(OffCentre(), c.offCentre);
  }
}

TEST_F(DetectAutoScaleChannelTest, LogsTheSpansAndPeaks) {
  platform::DebugCapture capture;
  // Saved is not called here, so 1479 is the choice the fixture starts with. The logged spans are
  // 306 - 206 = 100 and 256 - 250 = 6.
  Detect(306, 206, 256, 250);
  EXPECT_TRUE(
      capture.Contains("Active Channel : 1479 tPkPkCh1 100 Min 206 Max 306 || tPkPkCh2 6 Min 250 Max 256 \r\n"));
}

// ---- Horizontal position calibration ----

class HorizontalCalibrationTest : public MeasureTest {
 protected:
  // Puts the engine in the middle of a running calibration with the next acquisition still to be
  // passed over. The base SetUp comes first so that these values are not overwritten.
  void SetUp() override {
    MeasureTest::SetUp();
    // A successful calibration writes its settings file into this directory.
    ASSERT_EQ(platform::CreateDirectory("\\NAND Flash"), platform::FileResult::Ok);
    CHardware& hardware = GetHardware();
    hardware.m_bHorizCalRunning = 1;
    hardware.m_bHorizCalAccepted = 0;
    Settings().m_nAverageCount = 8;
    Settings().m_nAverageDone = 8;  // a completed average
    Settings().m_nHorizCalRetries = 0;
    Settings().m_nHorizCalDirection = 1;
    Settings().m_nDisplayMode = 1;
    Settings().m_nMenuCurrent = 48;
    // The two menu numbers differ so that a finished calibration can be recognised by the return
    // to 12.
    Settings().m_nMenuPrevious = 12;
    // Channel 1 alone at a fast time base: the interleaved word is the one that moves.
    Settings().m_Channel2.m_bShow = 0;
    Settings().m_nTimeBaseIndex = 0;
    // An empty start lets the tests tell that a message came from the calibration itself.
    GetScopeView().m_strLastMessage.clear();
  }

  // A trace whose points 594..597 read `before`, 598..600 `mid` and 601..603 `after`.
  static std::vector<uint16_t> Edge(int before, int mid, int after) {
    std::vector<uint16_t> trace(1200, 256);
    for (int i = 594; i <= 597; ++i) trace[i] = static_cast<uint16_t>(before);
    for (int i = 598; i <= 600; ++i) trace[i] = static_cast<uint16_t>(mid);
    for (int i = 601; i <= 603; ++i) trace[i] = static_cast<uint16_t>(after);
    return trace;
  }
  bool Running() { return GetHardware().m_bHorizCalRunning != 0; }
  const std::string& Message() { return GetScopeView().m_strLastMessage; }

  // Members are constructed before SetUp runs, so the directory made there already goes to the
  // temporary root.
  platform::test::TempRoot root;
  platform::test::VirtualClock clock{platform::test::VirtualClock::DefaultStart(), true};
};

TEST_F(HorizontalCalibrationTest, RisingEdgeAtTheTriggerPointSucceeds) {
  const auto trace = Edge(200, 256, 300);
  engine->CalcHorizontalCalibration(trace);  // the first acquisition is passed over
  EXPECT_TRUE(Running());
  EXPECT_EQ(GetHardware().m_bHorizCalAccepted.load(), 1);
  // Capturing starts after the skipped call, so the log belongs to the evaluating one.
  platform::DebugCapture capture;
  engine->CalcHorizontalCalibration(trace);
  EXPECT_FALSE(Running());
  EXPECT_EQ(Settings().m_bHorizCalDone, 1);
  EXPECT_EQ(Settings().m_bCalibrationChanged, 1);
  EXPECT_EQ(Settings().m_nMenuCurrent, 12);
  EXPECT_EQ(Message(), "Horizontal Position Calibration Complete");
  EXPECT_EQ(GetScopeView().m_strLastCaption, "Calibration Message");
  EXPECT_TRUE(capture.Contains("m_dAutoHTrigComp Successful Inter 0 Non 0\r\n"));
  EXPECT_TRUE(std::filesystem::exists(root.Host("NAND Flash/QuorlinEnv.dat")));
}

// An average of 3 out of 8 does not even use up the skipped acquisition: the accepted flag is
// still 0 after two calls.
TEST_F(HorizontalCalibrationTest, NothingHappensUntilTheAverageIsComplete) {
  Settings().m_nAverageDone = 3;
  const auto trace = Edge(200, 256, 300);
  engine->CalcHorizontalCalibration(trace);
  engine->CalcHorizontalCalibration(trace);
  EXPECT_TRUE(Running());
  EXPECT_EQ(GetHardware().m_bHorizCalAccepted.load(), 0);
}

TEST_F(HorizontalCalibrationTest, FallingEdgeTurnsTheDirectionAndJumpsTwenty) {
  Settings().m_nHorizCompInter = -50;
  const auto trace = Edge(300, 256, 200);
  engine->CalcHorizontalCalibration(trace);
  engine->CalcHorizontalCalibration(trace);
  EXPECT_TRUE(Running());
  EXPECT_EQ(Settings().m_nHorizCalDirection, -1);
  // The direction turns from 1 to -1 before the jump is applied: -50 + 20 * -1 = -70. With channel
  // 1 alone the other word stays at 0.
  EXPECT_EQ(Settings().m_nHorizCompInter, -70);
  EXPECT_EQ(Settings().m_nHorizCalRetries, 1);
  EXPECT_EQ(Settings().m_nHorizCompNonInter, 0);
}

TEST_F(HorizontalCalibrationTest, OffLevelStepsTheWordOfTheCurrentModeEverySecondAcquisition) {
  Settings().m_Channel2.m_bShow = 1;  // both channels: the non-interleaved word moves
  const auto trace = Edge(256, 300, 256);
  // Calls 1, 3 and 5 are passed over; calls 2, 4 and 6 each add the direction 1, which gives 3.
  for (int i = 0; i < 6; ++i) engine->CalcHorizontalCalibration(trace);
  EXPECT_EQ(Settings().m_nHorizCompNonInter, 3);
  EXPECT_EQ(Settings().m_nHorizCompInter, 0);
  EXPECT_EQ(Settings().m_bRedrawRequest, 1);
}

TEST_F(HorizontalCalibrationTest, RepeatFailureEndsTheCall) {
  // Three retries already used make the next completed average the repeat failure.
  Settings().m_nHorizCalRetries = 3;
  Settings().m_nHorizCompInter = -200;
  Settings().m_nHorizCompNonInter = 33;
  Settings().m_bHorizCalDone = 1;
  // With the skip already done, this call would be due for evaluation, so a flag still at 1
  // afterwards shows that it ended earlier.
  GetHardware().m_bHorizCalAccepted = 1;
  platform::DebugCapture capture;
  engine->CalcHorizontalCalibration(Edge(256, 300, 256));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Settings().m_nHorizCompInter, 0);
  // This ending clears the word of the current mode and keeps the other one, unlike the
  // out-of-bound ending, which clears both.
  EXPECT_EQ(Settings().m_nHorizCompNonInter, 33);
  EXPECT_EQ(Settings().m_bHorizCalDone, 0);
  EXPECT_EQ(Settings().m_nMenuCurrent, 12);
  EXPECT_EQ(Message(), "Horizontal Position Calibration  failed, please repeat.");
  EXPECT_TRUE(capture.Contains("CalcHTrig Calibration Fail repeat\r\n"));
  // The call ended there: no evaluation, no skip counting, no compensation step.
  EXPECT_EQ(GetHardware().m_bHorizCalAccepted.load(), 1);
  EXPECT_EQ(Settings().m_bRedrawRequest, 0);
  EXPECT_FALSE(capture.Contains("dataCh1"));
}

TEST_F(HorizontalCalibrationTest, CompensationThatNeverSettlesEndsOutOfBound) {
  Settings().m_nHorizCompInter = -200;
  Settings().m_nHorizCompNonInter = 17;
  const auto trace = Edge(256, 300, 256);  // Mid never enters 254..258
  int calls = 0;
  // The cap makes a calibration that does not end fail the checks below instead of hanging the
  // test.
  while (Running() && calls < 10000) {
    engine->CalcHorizontalCalibration(trace);
    ++calls;
  }
  EXPECT_FALSE(Running());
  EXPECT_EQ(calls, 2 * 800);  // 800 evaluated steps from -200 to 600, each after a skipped one
  EXPECT_EQ(Settings().m_nHorizCompInter, 0);
  EXPECT_EQ(Settings().m_nHorizCompNonInter, 0);
  EXPECT_EQ(Settings().m_bHorizCalDone, 0);
  EXPECT_EQ(Settings().m_nMenuCurrent, 12);
  EXPECT_EQ(Message(), "Horizontal Position Calibration Failed, out of bound");
}

// The words come from the settings file: a step that leaves the int32 range, or a word
// at its most negative value, still ends the calibration out of bound.
TEST_F(HorizontalCalibrationTest, ExtremeWordsFromTheSettingsFileEndOutOfBound) {
  struct Case {
    int32_t compensation, direction;
  };
  // 1 + INT32_MAX and -1 + INT32_MIN each pass the int32 range by one. INT32_MIN + 1 fits, but
  // INT32_MIN itself has no positive counterpart in int32, so a plain negation would overflow.
  for (const Case c : {Case{1, INT32_MAX}, Case{-1, INT32_MIN}, Case{INT32_MIN, 1}}) {
    SCOPED_TRACE(c.compensation);
    // The previous case ended the calibration, so it is started again; the accepted flag at 1 lets
    // a single call evaluate.
    GetHardware().m_bHorizCalRunning = 1;
    GetHardware().m_bHorizCalAccepted = 1;
    Settings().m_nHorizCalRetries = 0;
    Settings().m_nHorizCompInter = c.compensation;
    Settings().m_nHorizCalDirection = c.direction;
    engine->CalcHorizontalCalibration(Edge(256, 300, 256));
    EXPECT_FALSE(Running());
    EXPECT_EQ(Settings().m_nHorizCompInter, 0);
    EXPECT_EQ(Message(), "Horizontal Position Calibration Failed, out of bound");
  }
}

TEST_F(HorizontalCalibrationTest, FailureMessagesShowOnlyInTheScopeView) {
  // Outside display mode 1 the calibration still ends, but the message is held back.
  Settings().m_nDisplayMode = 3;
  Settings().m_nHorizCalRetries = 3;
  engine->CalcHorizontalCalibration(Edge(256, 256, 256));
  EXPECT_FALSE(Running());
  EXPECT_EQ(Message(), "");
}

TEST_F(HorizontalCalibrationTest, ShortTraceIsRefused) {
  // The last index is 602, one short of point 603, the last that Edge sets. The refusal is logged
  // and leaves the calibration running, so a later full trace can continue it.
  std::vector<uint16_t> trace(603, 256);
  platform::DebugCapture capture;
  engine->CalcHorizontalCalibration(trace);
  EXPECT_TRUE(Running());
  EXPECT_TRUE(capture.Contains("CMeasurement::CalcHorizontalCalibration"));
}

}  // namespace
}  // namespace measure_test
