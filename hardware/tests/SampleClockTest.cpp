// Sample clock, record length and read-out ratios of the hardware object.
#include <cstdint>

#include "hardware/tests/AcquisitionFixture.h"

namespace hwtest {
namespace {

class SampleClockTest : public AcquisitionTest {
 protected:
  DWORD Divider() { return (DWORD{hw.GetClockDivider(0)} << 16) | hw.GetClockDivider(1); }
  DWORD StartAddress(int kind = 0, int phase = 0) {
    return (DWORD{hw.GetReadStartAddress(0, kind, phase)} << 16) | hw.GetReadStartAddress(1, kind, phase);
  }
  DWORD ZoomStartAddress(int kind = 0, int phase = 0) {
    return (DWORD{hw.GetZoomReadStartAddress(0, kind, phase)} << 16) | hw.GetZoomReadStartAddress(1, kind, phase);
  }
};

TEST_F(SampleClockTest, ClockDividerByModelLatchedSweepAndIndex) {
  const struct {
    bool is2G;
    int latched;
    int index;
    DWORD divider;
  } cases[] = {
      {true, kAuto, 13, 0},    {true, kAuto, 14, 1},     {true, kNormal, 18, 31},       {true, kAuto, 31, 799999},
      {true, kSingle, 14, 0},  {true, kSingle, 15, 1},   {true, kSingle, 19, 39},       {true, kSingle, 31, 399999},
      {false, kAuto, 11, 0},   {false, kAuto, 12, 1},    {false, kAuto, 31, 3999999},   {false, kSingle, 12, 0},
      {false, kSingle, 13, 1}, {false, kSingle, 16, 19}, {false, kSingle, 31, 1999999}, {true, kAuto, 0, 0},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    Running(c.index);
    Sweep(kAuto, c.latched);
    EXPECT_EQ(Divider(), c.divider) << c.is2G << " " << c.latched << " " << c.index;
  }
  // The divider follows the latched sweep, not the one just selected.
  Model(true);
  Running(15);
  Sweep(kSingle, kAuto);
  EXPECT_EQ(Divider(), 3u);
}

TEST_F(SampleClockTest, RecordLengthByModelSweepAndRecordIndex) {
  const struct {
    bool is2G;
    int current, latched;
    bool running;
    int recordIndex, shownIndex;
    DWORD length, latchedLength;
  } cases[] = {
      {true, kAuto, kAuto, true, 21, 21, 1000000, 1000000},
      {true, kNormal, kNormal, true, 22, 22, 600000, 600000},
      {true, kSingle, kSingle, true, 21, 21, 2000000, 2000000},
      {true, kSingle, kSingle, true, 22, 22, 1200000, 1200000},
      // Stopped at index 21, the long record stays whatever index is shown.
      {true, kAuto, kAuto, false, 21, 25, 1000000, 1000000},
      {true, kAuto, kAuto, false, 22, 13, 600000, 600000},
      {false, kAuto, kAuto, true, 5, 5, 60000, 60000},
      {false, kSingle, kSingle, true, 25, 25, 120000, 120000},
      // Single selected while the latched sweep is still Auto.
      {true, kSingle, kAuto, true, 10, 10, 2000000, 1000000},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    Sweep(c.current, c.latched);
    if (c.running) {
      Running(c.recordIndex);
    } else {
      Stopped(c.recordIndex, c.shownIndex);
    }
    EXPECT_EQ(hw.GetRecordLength(), c.length) << c.recordIndex;
    EXPECT_EQ(hw.GetLatchedRecordLength(), c.latchedLength) << c.recordIndex;
  }
}

TEST_F(SampleClockTest, AddressesPerDivision) {
  Running(13);
  EXPECT_EQ(hw.GetAddressesPerDivision(), 50000.0);
  Running(14);
  EXPECT_EQ(hw.GetAddressesPerDivision(), 50000.0);  // stops growing in Auto/Normal
  Sweep(kAuto, kSingle);
  EXPECT_EQ(hw.GetAddressesPerDivision(), 100000.0);  // doubles at 14 in Single
  Sweep(kAuto);
  Stopped(13, 10);  // walked to the shown index: x 0.4 x 0.5 x 0.5
  EXPECT_EQ(hw.GetAddressesPerDivision(), 5000.0);

  // The zoom copy of the 1 GS/s table holds 2.0 at index 1; it walks to the zoom index.
  Model(false);
  Running(1);
  s.m_nZoomSteps = 0;  // zoom index 0
  EXPECT_EQ(hw.GetAddressesPerDivision(), 2.5);
  EXPECT_DOUBLE_EQ(hw.GetZoomAddressesPerDivision(), 2.0 * 0.4);
  Running(12);
  s.m_nZoomSteps = 1;  // zoom index 10
  EXPECT_DOUBLE_EQ(hw.GetZoomAddressesPerDivision(), 5000.0 * 0.5 * 0.5);
}

TEST_F(SampleClockTest, ReadSkipRatioKeepsTheSinglePrecisionTableValues) {
  Running(0);
  EXPECT_EQ(hw.GetReadSkipRatio(TRUE), 0.0020000000949949026);
  EXPECT_EQ(hw.GetReadSkipRatio(FALSE), 0.019999999552965164);
  s.m_nAcquireType = 3;
  EXPECT_EQ(hw.GetReadSkipRatio(FALSE), 0.0020000000949949026);
  s.m_nAcquireType = 0;
  Running(5);
  EXPECT_EQ(hw.GetReadSkipRatio(TRUE), 0.10000000149011612);
  Running(14);
  EXPECT_EQ(hw.GetReadSkipRatio(TRUE), 50.0);
  EXPECT_EQ(hw.GetReadSkipRatio(FALSE), 500.0);
  Stopped(13, 10);
  EXPECT_DOUBLE_EQ(hw.GetReadSkipRatio(TRUE), 50.0 * 0.4 * 0.5 * 0.5);
  Running(13);
  s.m_nZoomSteps = 0;
  EXPECT_DOUBLE_EQ(hw.GetZoomReadSkipRatio(TRUE), 50.0 * 0.4);
}

TEST_F(SampleClockTest, ReadSkipWhileRunning) {
  const struct {
    int type, latched;
    double main, zoom;
  } cases[] = {
      // 2 GS/s at index 14, zoom steps 0 (zoom index 13): the zoom skip is the main skip
      // walked one step down.
      {0, kAuto, 1000, 400}, {2, kNormal, 1000, 400}, {0, kSingle, 2000, 1000},
      {4, kAuto, 500, 200},  {3, kAuto, 50, 20},      {1, kAuto, 50, 20},
  };
  s.m_nZoomSteps = 0;
  for (const auto& c : cases) {
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    Sweep(kAuto, c.latched);
    Running(14);
    EXPECT_DOUBLE_EQ(hw.GetReadSkip(FALSE, 0, 0), c.main) << c.type;
    Running(13);
    if (c.latched != kSingle) {
      EXPECT_DOUBLE_EQ(hw.GetZoomReadSkip(FALSE, 0, 0), c.zoom) << c.type;
    }
  }
  // The multi-phase kinds read with a fixed integer skip; the phase changes nothing.
  EXPECT_EQ(hw.GetReadSkip(FALSE, 1, 0), 25.0);
  EXPECT_EQ(hw.GetReadSkip(TRUE, 2, 1), 5.0);
  EXPECT_EQ(hw.GetZoomReadSkip(FALSE, 3, 2), 5.0);
  // Never below 1, though the ratio is.
  s.m_nAcquireType = 0;
  Running(0);
  EXPECT_EQ(hw.GetReadSkip(FALSE, 0, 0), 1.0);
  EXPECT_EQ(hw.GetReadSkip(TRUE, 0, 0), 1.0);
  EXPECT_LT(hw.GetReadSkipRatio(TRUE), 1.0);
}

TEST_F(SampleClockTest, ReadSkipWhileStoppedWalksWithThresholds) {
  const struct {
    int type, recordIndex, shownIndex;
    double skip;
  } cases[] = {
      {0, 13, 10, 100},    // 1000 x 0.4 x 0.5 x 0.5
      {0, 13, 16, 10000},  // 1000 x 2 x 2 x 2.5
      {3, 6, 10, 5},       // only the steps from index 8 on: 1 x 2 x 2.5
      {0, 10, 0, 1},       // walked below 1
  };
  for (const auto& c : cases) {
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    Stopped(c.recordIndex, c.shownIndex);
    EXPECT_DOUBLE_EQ(hw.GetReadSkip(FALSE, 0, 0), c.skip) << c.recordIndex << " " << c.shownIndex;
  }
}

TEST_F(SampleClockTest, AcquisitionTypeOutsideTheTableReadsAsNormal) {
  for (int16_t type : {int16_t{-1}, int16_t{5}, int16_t{32767}}) {
    s.m_nAcquireType = type;
    Running(3);  // fast sampling range: the debug line
    m_log.Clear();
    EXPECT_EQ(hw.GetReadSkip(FALSE, 0, 0), 1.0);
    EXPECT_EQ(m_log.Text(), ">>> >>> >>> ERROR is in 'CHardware::GetReadSkip(BOOL bTrigPos)' \r\n");
    m_log.Clear();
    hw.GetZoomReadSkip(FALSE, 0, 0);
    EXPECT_TRUE(m_log.Contains("ERROR is in 'CHardware::GetReadSkip"));
    m_log.Clear();
    EXPECT_EQ(hw.GetReadSkip(TRUE, 0, 0), 1.0);
    EXPECT_EQ(m_log.Text(), "");
    Running(14);
    EXPECT_EQ(hw.GetReadSkip(FALSE, 0, 0), 1000.0);  // as Normal
    EXPECT_EQ(hw.GetPointCount(0, 0), 1200);
    EXPECT_EQ(m_log.Text(), "");
  }
}

TEST_F(SampleClockTest, IndexesFromASettingsFileStayInsideTheTables) {
  for (int index : {-5, 32, 1000, 2147483647, -2147483647}) {
    Stopped(index, -index);
    s.m_nZoomSteps = -3;
    EXPECT_GE(hw.GetReadSkip(FALSE, 0, 0), 1.0);
    EXPECT_GE(hw.GetZoomReadSkip(TRUE, 0, 0), 1.0);
    EXPECT_GT(hw.GetZoomAddressesPerDivision(), 0.0);
    EXPECT_GT(hw.GetPointCount(0, 0), 0);
    EXPECT_GT(hw.GetZoomPointCount(0, 0), 0);
    hw.GetReadStartAddress(0, 0, 0);
    hw.GetZoomReadStartAddress(1, 0, 0);
    Running(index);
    EXPECT_LE(Divider(), 799999u);
  }
}

TEST_F(SampleClockTest, ReadKindMatchesFractionalSkips) {
  // 1 GS/s Average: 50 at index 12 walks to 12.5 at 10, 2.5 at 8 and 1.25 at 7.
  Model(false);
  s.m_nAcquireType = 4;
  const struct {
    int recordIndex, shownIndex, kind;
  } cases[] = {{12, 10, 1}, {12, 8, 2}, {12, 7, 3}, {12, 9, 0}, {12, 12, 0}};
  for (const auto& c : cases) {
    Stopped(c.recordIndex, c.shownIndex);
    EXPECT_EQ(hw.GetReadKind(), c.kind) << c.shownIndex;
  }
  Running(7);  // 2.5 while running on the 1 GS/s models
  EXPECT_EQ(hw.GetReadKind(), 2);
  Running(12);
  s.m_nZoomSteps = 1;  // zoom index 10: 12.5
  EXPECT_EQ(hw.GetZoomReadKind(), 1);
  // Running on the 2 GS/s model the main read-out is always single-phase.
  Model(true);
  Running(3);
  EXPECT_EQ(hw.GetReadKind(), 0);
}

TEST_F(SampleClockTest, PointCounts) {
  const struct {
    bool is2G;
    int type, index, count;
  } cases[] = {
      {true, 0, 0, 88},    {true, 0, 1, 124},    {true, 0, 2, 184},    {true, 3, 3, 304},   {true, 1, 4, 664},
      {true, 0, 5, 1200},  {true, 2, 20, 1200},  {true, 3, 5, 1201},   {true, 3, 6, 2401},  {true, 1, 7, 6001},
      {true, 3, 8, 12000}, {true, 3, 31, 12000}, {false, 0, 0, 76},    {false, 0, 1, 94},   {false, 0, 2, 124},
      {false, 0, 3, 184},  {false, 0, 4, 364},   {false, 4, 5, 664},   {false, 4, 6, 1200}, {false, 3, 6, 1201},
      {false, 3, 7, 3001}, {false, 1, 8, 6001},  {false, 3, 9, 12000},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    Running(c.index);
    EXPECT_EQ(hw.GetPointCount(0, 0), c.count) << c.is2G << " " << c.type << " " << c.index;
    EXPECT_EQ(hw.GetPointCount(0, 3), c.count);  // the phase changes nothing
  }
  // At the fastest indexes a delay near the minimum reads a full record.
  Model(true);
  s.m_nAcquireType = 0;
  Running(2);
  s.m_dDelay = s.GetMinDelay() + 299.0;
  EXPECT_EQ(hw.GetPointCount(0, 0), 1200);
  s.m_dDelay = s.GetMinDelay() + 300.0;
  EXPECT_EQ(hw.GetPointCount(0, 0), 184);
}

TEST_F(SampleClockTest, MultiPhaseAndTdcPointCounts) {
  const struct {
    int kind, type, count;
  } cases[] = {{1, 0, 600}, {2, 4, 600}, {1, 2, 6000}, {2, 3, 6000}, {3, 0, 300}, {3, 4, 300}, {3, 1, 3000}};
  Running(10);
  for (const auto& c : cases) {
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    EXPECT_EQ(hw.GetPointCount(c.kind, 1), c.count) << c.kind << " " << c.type;
    EXPECT_EQ(hw.GetZoomPointCount(c.kind, 2), c.count) << c.kind << " " << c.type;
  }
  s.m_bTdcCalDone = 1;
  EXPECT_EQ(hw.GetPointCount(0, 0), 1);
  EXPECT_EQ(hw.GetZoomPointCount(1, 0), 1);
}

TEST_F(SampleClockTest, ZoomPointCountsByZoomIndex) {
  const struct {
    bool is2G;
    int type, zoom, count;
  } cases[] = {
      {true, 0, 0, 88},   {true, 0, 4, 664},   {true, 3, 5, 1200},  {true, 3, 6, 2400},
      {true, 1, 7, 6000}, {true, 3, 8, 12000}, {true, 0, 6, 1200},  {true, 2, 9, 1200},
      {false, 0, 0, 88},  {false, 0, 1, 188},  {false, 0, 2, 248},  {false, 0, 3, 368},
      {false, 0, 4, 728}, {false, 3, 5, 1264}, {false, 3, 6, 2400}, {false, 4, 6, 1200},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    Running(c.zoom + 3);
    s.m_nZoomSteps = 2;
    s.m_dDelay = s.GetMinDelay();  // no delay test for the zoom window
    EXPECT_EQ(hw.GetZoomPointCount(0, 0), c.count) << c.is2G << " " << c.type << " " << c.zoom;
  }
}

TEST_F(SampleClockTest, ReadStartAddressWhileRunning) {
  Running(14);  // N = 1000000, A = 50000
  EXPECT_EQ(StartAddress(), 500000u - 300000u);
  EXPECT_EQ(hw.GetReadStartAddress(0, 0, 0), 200000 >> 16);
  EXPECT_EQ(hw.GetReadStartAddress(1, 0, 0), 200000 & 0xFFFF);
  // A trigger position beyond the record (limited to N) moves the read window down:
  // p = 2000 x 20 x 20 + 500000 = 1300000.
  Running(12);
  s.m_dDelay = 2000.0;
  EXPECT_EQ(StartAddress(), 500000u - 120000u - 300000u);
  // The phase offsets of the multi-phase read-outs.
  s.m_dDelay = 0.0;
  const struct {
    int kind, phase;
    DWORD offset;
  } phases[] = {{1, 1, 12}, {1, 0, 0}, {2, 1, 2}, {2, 2, 0}, {3, 1, 1}, {3, 2, 2}, {3, 3, 3}, {3, 4, 0}, {0, 1, 0}};
  for (const auto& p : phases) EXPECT_EQ(StartAddress(p.kind, p.phase), 380000u + p.offset) << p.kind << p.phase;
}

TEST_F(SampleClockTest, ReadStartAddressWhileStopped) {
  Stopped(14, 14);
  EXPECT_EQ(StartAddress(), 200000u);
  s.m_nStopTriggerOverrun = -50000;  // the record shift kept at the stop
  EXPECT_EQ(StartAddress(), 150000u);
  s.m_nStopTriggerOverrun = 0;
  // A delay moved far from the one at the stop gives a negative start, read as 0.
  s.m_dDelay = 700.0;
  s.m_dStopDelay = -500000.0;
  EXPECT_EQ(StartAddress(), 0u);
  s.m_dDelay = s.m_dStopDelay = 0.0;

  // High resolution: a record stopped at index 5 is drawn by the fast time bases' builders
  // from its first sample on, at the screen's left edge: it is read from there.
  s.m_nAcquireType = 3;
  Stopped(5, 5);
  EXPECT_EQ(StartAddress(), 500000u - 600u);
  // Stopped at 9, shown at 6: ratio 0.2, the shift grows by (int)(1 / 0.2 + 0.5) / 2 = 2.
  Stopped(9, 6);
  EXPECT_EQ(StartAddress(), 500000u - 1200u - 8u);
}

TEST_F(SampleClockTest, ReadStartAddressInRollMode) {
  s.m_nAcquisitionMode = kRoll;
  Stopped(25, 24);                // N = 600000, A = 20000, record zoom 2.5
  hw.m_nTriggerAddress = 600000;  // the roll filled the record
  EXPECT_EQ(StartAddress(), 600000u - 240000u);
  hw.m_nTriggerAddress = 300000;
  hw.m_nTriggerColumn = 600;
  EXPECT_EQ(StartAddress(), 60000u);  // (600 x 2.5 - 1200) x 20000 x 0.01
  hw.m_nTriggerColumn = 300;
  EXPECT_EQ(StartAddress(), 0u);
  hw.m_nTriggerAddress = -2000000000;  // a negative address reads from 0
  hw.m_nTriggerColumn = 600;
  EXPECT_EQ(StartAddress(), 0u);
}

TEST_F(SampleClockTest, ZoomReadStartAddress) {
  Running(13);
  s.m_nZoomSteps = 0;  // zoom index 12: N = 1000000, A = 20000, ratio 20
  EXPECT_EQ(ZoomStartAddress(), 380000u);
  s.m_dHorizontalPosition = 100.0;
  EXPECT_EQ(ZoomStartAddress(), 420000u);
  s.m_dHorizontalPosition = 0.0;
  s.m_nTimeReference = 0;  // -250 columns x 2.5
  EXPECT_EQ(ZoomStartAddress(), 130000u);
  s.m_nTimeReference = 1;
  // Delay beyond the last screen with the window at its left: read from 0.
  s.m_dDelay = 800.0;
  s.m_dHorizontalPosition = -450.0;
  EXPECT_EQ(ZoomStartAddress(), 0u);
  // A trigger position past the record (p = 800 x 1000 + 500000, limited to 1000000): the
  // trigger stands at the record's end, the record's first sample in main column 100, and
  // the window moves back by the 300000 addresses asked beyond it. Its first column in main
  // column 0.4 lies before the record (read from 0, its trace shifted right onto it); in 180
  // and 660, 80 and 560 columns of 1000 addresses into the record.
  for (const auto& [position, start] : {std::pair{-449.0, 0u}, std::pair{0.0, 80000u}, std::pair{1200.0, 560000u}}) {
    s.m_dHorizontalPosition = position;
    EXPECT_EQ(ZoomStartAddress(), start) << position;
  }
  s.m_dDelay = 100.0;  // p = 600000: the trigger where the position puts it
  s.m_dHorizontalPosition = -449.0;
  EXPECT_EQ(ZoomStartAddress(), 380000u - 449u * 400u);
  // Stopped: the position follows the delay change in zoom columns.
  s.m_dDelay = 10.0;
  s.m_dStopDelay = 0.0;
  s.m_dHorizontalPosition = 0.0;
  Stopped(13, 13);
  EXPECT_EQ(ZoomStartAddress(), 380000u - 25u * 400u);
}

// A stopped record's zoom window finer than its samples (less than one address a zoom
// division) starts at the address that holds its first column: 300 columns left of its
// middle, within one address.
TEST_F(SampleClockTest, ZoomReadStartOfAStoppedRecordFinerThanItsSamples) {
  const struct {
    bool is2G;
    int shownIndex;     // the zoom window three time bases finer
    double position;    // zoom columns
    DWORD start;
  } cases[] = {
      // 4 ns addresses, trigger at 500000; 2 ns/div: the first column 950 x 0.04 ns = 9.5
      // addresses before the trigger.
      {true, 3, -650.0, 500000u - 9u},
      {true, 3, 0.0, 500000u - 3u},
      // 40 ns addresses, trigger at 30000; 5 ns/div: 950 x 0.1 ns = 2.375 addresses before.
      {false, 4, -650.0, 30000u - 2u},
      {false, 4, 650.0, 30000u},
  };
  for (const auto& c : cases) {
    Model(c.is2G);
    Stopped(15, c.shownIndex);
    s.m_nZoomSteps = 2;
    s.m_dHorizontalPosition = c.position;
    EXPECT_EQ(ZoomStartAddress(), c.start) << c.is2G << " " << c.shownIndex << " " << c.position;
  }
}

TEST_F(SampleClockTest, ReadyPolls) {
  Sweep(kAuto);
  EXPECT_EQ(hw.GetReadyPollCount(), 33920);
  Sweep(kNormal);
  EXPECT_EQ(hw.GetReadyPollCount(), 50880);
  Sweep(kSingle, kAuto);
  EXPECT_EQ(hw.GetReadyPollCount(), 50880);
}

}  // namespace
}  // namespace hwtest
