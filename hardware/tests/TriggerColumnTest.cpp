// Trigger address, trigger columns and the zoom bracket of the hardware object.
#include <cmath>
#include <limits>

#include "hardware/tests/AcquisitionFixture.h"

namespace hwtest {
namespace {

class TriggerColumnTest : public AcquisitionTest {
 protected:
  int32_t MainColumn(int32_t address, int valid) {
    hw.m_nTriggerAddress = address;
    hw.CalcTriggerColumn(valid);
    return hw.GetTriggerColumn();
  }
};

TEST_F(TriggerColumnTest, TriggerAddressFromTheTwoWords) {
  const struct {
    bool is2G;
    int sweep, high, low;
    int32_t address;
  } cases[] = {
      {true, kSingle, 18, 20352, 600000},  // 1200000 halved
      {true, kAuto, 9, 10176, 600000},
      {true, kNormal, 6, 6784, 400000},
      {true, kAuto, 10, 0, 600000},  // 655360 limited to one screen
      {false, kAuto, 1, 0, 60000},   // 65536 limited on the 1 GS/s models
      {false, kAuto, 0, 50000, 50000},
      {true, kAuto, 0xFFFF, 0xFFF0, -16},  // negative, stored unchanged
      // A high word of 0x8000 or more composes a negative address without overflow.
      {true, kAuto, 0x8000, 0, std::numeric_limits<int32_t>::min()},
      {true, kSingle, 0x8000, 0, std::numeric_limits<int32_t>::min() / 2},
      {true, kAuto, 0xFFFF, 0xFFFF, -1},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    Sweep(c.sweep);
    hw.SetTriggerAddress(c.high, c.low);
    EXPECT_EQ(hw.m_nTriggerAddress, c.address) << c.high << " " << c.low;
    Running(10);
    hw.SetZoomTriggerAddress(c.high, c.low);
    EXPECT_EQ(hw.m_nZoomTriggerAddress, c.address);
  }
  // While stopped the zoom address is the main address.
  Sweep(kAuto);
  hw.SetTriggerAddress(3, 0);
  Stopped(10, 10);
  hw.SetZoomTriggerAddress(1, 0);
  EXPECT_EQ(hw.m_nZoomTriggerAddress, 3 << 16);
}

TEST_F(TriggerColumnTest, ColumnWhileRunning) {
  Running(12);
  EXPECT_EQ(MainColumn(400000, 400), 400);
  EXPECT_EQ(hw.m_dTriggerTime, 400.0);
  EXPECT_EQ(MainColumn(400000, 0), 0);  // no trigger
  EXPECT_EQ(hw.m_dTriggerTime, 0.0);
  // A negative address gives column 0, never a negative column.
  EXPECT_EQ(MainColumn(-16, 1), 0);
  hw.SetTriggerAddress(0x8000, 0);
  hw.CalcTriggerColumn(1);
  EXPECT_EQ(hw.GetTriggerColumn(), 0);

  Model(false);
  hw.m_nZoomTriggerAddress = 60000;
  hw.CalcZoomTriggerColumn(600);
  EXPECT_EQ(hw.GetZoomTriggerColumn(), 600);
  EXPECT_EQ(hw.m_dZoomTriggerTime, 600.0);
  hw.m_nZoomTriggerAddress = -70000;
  hw.CalcZoomTriggerColumn(1);
  EXPECT_EQ(hw.GetZoomTriggerColumn(), 0);
  hw.CalcZoomTriggerColumn(0);
  EXPECT_EQ(hw.m_dZoomTriggerTime, 0.0);
}

TEST_F(TriggerColumnTest, ColumnWhileStoppedFollowsZoomAndDelay) {
  // Stopped at index 13, shown at 12: the held record is magnified 2.5 times about the
  // centre, (400 - 300) x 2.5 + 300.
  Stopped(13, 12);
  EXPECT_EQ(MainColumn(400000, 400), 550);
  s.m_dDelay = 10.0;
  EXPECT_EQ(MainColumn(400000, 400), 560);
  s.m_dDelay = -1e12;  // far out: the column stops at the left edge
  EXPECT_EQ(MainColumn(400000, 400), 0);
  s.m_dDelay = 0.0;
  // Roll mode scales about the left edge.
  s.m_nAcquisitionMode = kRoll;
  EXPECT_EQ(MainColumn(200000, 200), 500);
  s.m_nAcquisitionMode = kMain;
  EXPECT_EQ(MainColumn(-5000000, 1), 0);
}

TEST_F(TriggerColumnTest, StoppedColumnAtTheRightEdge) {
  // Address 600000 is exactly column 600: Single puts the column there, Auto and Normal
  // keep the previous column (limited to the screen).
  Stopped(13, 12);
  const struct {
    int sweep, previous, column;
  } cases[] = {{kAuto, 123, 123}, {kNormal, 123, 123}, {kAuto, 900, 600}, {kNormal, -5, 0}, {kSingle, 123, 600}};
  for (const auto& c : cases) {
    Sweep(c.sweep);
    hw.m_nTriggerColumn = c.previous;
    EXPECT_EQ(MainColumn(600000, 600), c.column) << c.sweep << " " << c.previous;
  }
}

TEST_F(TriggerColumnTest, ZoomColumnWhileStopped) {
  s.m_nAcquisitionMode = kZoom;
  s.m_nZoomSteps = 0;  // zoom index 12
  Stopped(13, 13);
  hw.m_nTriggerAddress = 400000;
  const struct {
    int reference;
    double position;
    int column;
  } cases[] = {{1, 0.0, 550}, {1, 100.0, 450}, {0, 0.0, 600}, {2, 0.0, 0}, {1, -1e9, 600}, {1, 1e9, 0}};
  for (const auto& c : cases) {
    s.m_nTimeReference = c.reference;
    s.m_dHorizontalPosition = c.position;
    hw.CalcZoomTriggerColumn(1);
    EXPECT_EQ(hw.GetZoomTriggerColumn(), c.column) << c.reference << " " << c.position;
    EXPECT_EQ(hw.m_nZoomTriggerAddress, 400000);
    EXPECT_EQ(hw.m_dZoomTriggerTime, 400.0);
  }
  s.m_nTimeReference = 1;
  s.m_dHorizontalPosition = 0.0;
  hw.m_nTriggerAddress = -400000;  // counts as 0
  hw.CalcZoomTriggerColumn(1);
  EXPECT_EQ(hw.GetZoomTriggerColumn(), 0);
}

TEST_F(TriggerColumnTest, ZoomBracket) {
  s.m_nAcquisitionMode = kZoom;
  s.m_nZoomSteps = 0;
  Running(13);  // zoom index 12: half-width 300 x 0.4
  EXPECT_EQ(hw.GetZoomTimeRatio(0), 180);
  EXPECT_EQ(hw.GetZoomTimeRatio(1), 420);
  s.m_dHorizontalPosition = 500.0;  // centre 500 x 120 / 300 = 200
  EXPECT_EQ(hw.GetZoomTimeRatio(0), 380);
  EXPECT_EQ(hw.GetZoomTimeRatio(1), 600);
  s.m_dHorizontalPosition = 0.0;
  s.m_nTimeReference = 0;
  EXPECT_EQ(hw.GetZoomTimeRatio(0), 0);
  EXPECT_EQ(hw.GetZoomTimeRatio(1), 170);
  s.m_nTimeReference = 1;
  s.m_nZoomSteps = 20;  // zoom index 0: the half-width is never below 4
  Running(20);
  EXPECT_EQ(hw.GetZoomTimeRatio(0), 296);
  EXPECT_EQ(hw.GetZoomTimeRatio(1), 304);
  for (int mode : {kMain, kRoll}) {
    s.m_nAcquisitionMode = static_cast<int16_t>(mode);
    EXPECT_EQ(hw.GetZoomTimeRatio(0), 0);
    EXPECT_EQ(hw.GetZoomTimeRatio(1), 600);
  }
  // Before boot complete the horizontal mode reads as main.
  s.m_nAcquisitionMode = kZoom;
  GetHardware().m_bBootComplete = 0;
  EXPECT_EQ(hw.GetZoomTimeRatio(1), 600);
}

TEST(DoubleToIntMod1e9Test, RemovesWholeMultiplesOfOneBillion) {
  const struct {
    double x;
    int result;
  } cases[] = {
      {-2500000000.7, -500000000},
      {2500000000.7, 500000000},
      {0.0, 0},
      {-0.0, 0},
      {999999999.9, 999999999},
      {1e9, 0},
      {-1e9, 0},
      {123.9, 123},
      {-0.5, 0},
      {1e15 + 700000000.25, 700000000},
  };
  for (const auto& c : cases) EXPECT_EQ(CHardware::DoubleToIntMod1e9(c.x), c.result) << c.x;
  // Magnitudes far beyond 1e9 and values that are not numbers end at once.
  EXPECT_LT(std::abs(CHardware::DoubleToIntMod1e9(1e300)), 1000000000);
  EXPECT_EQ(CHardware::DoubleToIntMod1e9(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(CHardware::DoubleToIntMod1e9(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(CHardware::DoubleToIntMod1e9(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace hwtest
