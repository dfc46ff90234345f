// The zoom ratio between the shown time base and the one a stopped record was taken at.
#include <gtest/gtest.h>

#include "settings/tests/SettingsTestSupport.h"

namespace {

// Equal indexes do not give one fixed ratio: 17 against 17 gives 100, but 10 against 10 gives 5.
// Showing 18 instead of 17 doubles the 100 to 200. Long jumps stop at a cap set by the stopped
// index, 200 for index 0 and 50000 for index 18.
TEST(TimeBaseZoomRatioTest, RatioOfTheTimeBasesWithinTheCapOfTheStoppedIndex) {
  struct Case {
    int stopped, shown;
    double ratio;
  };
  for (const Case& c : {Case{17, 17, 100}, Case{17, 18, 200}, Case{16, 25, 40000}, Case{10, 10, 5},
                        Case{0, 31, 200}, Case{20, 19, 50}, Case{2, 31, 1000}, Case{3, 31, 2000},
                        Case{5, 31, 10000}, Case{6, 31, 20000}, Case{15, 31, 50000}, Case{18, 31, 50000},
                        Case{14, 0, 0.002}}) {
    auto record = settings_test::NewRecord();
    record->m_bRunning = 0;
    record->m_nStopTimeBaseIndex = c.stopped;
    record->m_nTimeBaseIndex = c.shown;
    EXPECT_DOUBLE_EQ(record->GetTimeBaseZoomRatio(), c.ratio) << c.stopped << " " << c.shown;
  }
}

// m_bRunning keeps its starting value here, and the two indexes do not enter the result.
TEST(TimeBaseZoomRatioTest, RunningRecordGivesTwoHundred) {
  auto record = settings_test::NewRecord();
  record->m_nStopTimeBaseIndex = 3;
  record->m_nTimeBaseIndex = 20;
  EXPECT_DOUBLE_EQ(record->GetTimeBaseZoomRatio(), 200.0);
}

// Tests both ends of the range, one per channel.
TEST(TimeBaseZoomRatioTest, ChannelPositionIsClamped) {
  auto record = settings_test::NewRecord();
  record->SetChannelPosition(0, 250, 0);
  record->SetChannelPosition(1, -300, 1);
  EXPECT_EQ(record->m_Channel1.m_nPosition, 192);
  EXPECT_EQ(record->m_Channel2.m_nPosition, -192);
}

}  // namespace
