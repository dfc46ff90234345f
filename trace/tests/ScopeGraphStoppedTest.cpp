// Stopped records: re-positioning of the raw record, code mapping, the key-driven pan,
// time zoom and channel rescale, and the sparse-record spreading.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>

#include "platform/testing/TestSupport.h"
#include "trace/tests/TraceFixture.h"

namespace tracetest {
namespace {

class StoppedTest : public TraceFixture {
 protected:
  StoppedTest() {
    s.m_bRunning = 0;
    s.m_bCh1Running = s.m_bCh2Running = 1;
    s.m_nModelFlag = 0;
  }
  // Raw samples 1, 2, 3 ... (cycling below 256) over the whole buffer.
  void NumberRaw() {
    for (int i = 0; i < CScopeGraph::kRawSize; ++i) {
      graph->m_pRawCh1[i] = static_cast<uint8_t>(i % 250 + 1);
      graph->m_pRawCh2[i] = static_cast<uint8_t>(i % 250 + 1);
    }
  }
  // A stopped record in the main window of the model (flag 1: 2 GS/s) and type given,
  // taken at time base `stop` and shown at `shown`.
  void StoppedMain(uint16_t model, int16_t type, int stop, int shown) {
    s.m_nModelFlag = model;
    s.m_nAcquisitionMode = kMain;
    s.m_nAcquireType = type;
    s.m_nStopTimeBaseIndex = stop;
    s.m_nTimeBaseIndex = shown;
  }
  // A stopped index and a faster current index whose read-out ratio is `ratio`.
  bool FindRatio(double ratio) {
    for (int stop = 8; stop < 15; ++stop) {  // below 15: a channel alone interleaves
      for (int cur = 0; cur < stop; ++cur) {
        s.m_nStopTimeBaseIndex = stop;
        s.m_nTimeBaseIndex = cur;
        if (std::abs(GetHardware().GetReadSkipRatio(0) - ratio) < 1e-6) return true;
      }
    }
    return false;
  }
};

TEST_F(StoppedTest, TheStoppedRecordIsPlacedForTheCurrentTimeBase) {
  struct Case {
    const char* what;
    int model, type, stop, cur;
    double delay;
    int head, end;  // first point of the record, measurement window end
    double stopDelay = 0.0;
  };
  const Case cases[] = {
      // 1 ms/div shown at 2 ms/div: H' = 150, head = tail = (300 - 150) x 20.
      {"1 ms/div at 2 ms/div", 0, 3, 17, 18, 0.0, 3000, 9000},
      // Time base and delay unchanged: head = tail = (300 - H) x p, never positive.
      {"unchanged", 0, 3, 17, 17, 0.0, 0, 12000},
      {"unchanged, 1200 points", 0, 0, 17, 17, 0.0, 0, 12000},
      // A tail count above 1200 of a 1200-point record blanks all of it; window end 0.
      {"tail beyond the record", 0, 0, 17, 20, -1000.0, 0, 0},
      // The 2 GS/s record of 200 us/div spans 20 divisions: at 1 ms/div its 200 columns
      // stand about the centre, H' = 100, head = tail = (300 - 100) x 2; the trigger in
      // its middle stays at the screen's centre.
      {"2 GS/s, 200 us/div at 1 ms/div", 1, 0, 15, 17, 0.0, 400, 800},
      {"2 GS/s, 20 ms/div at 50 ms/div", 1, 0, 21, 22, 0.0, 200, 1000},
      // From 50 ms/div on the record is the screen's 12 divisions.
      {"2 GS/s, 50 ms/div at 100 ms/div", 1, 3, 22, 23, 0.0, 3000, 9000},
      // Taken at the post-trigger limit of the finest time bases, a second past the
      // trigger: 25,000,000,000 columns at 2 ns/div, 10,000,000,000 at 5 ns/div on the
      // 1 GS/s model. The screen lies inside the record (H = 12,500,000 and 600,000).
      {"2 GS/s, 2 ns/div at the limit", 1, 0, 0, 0, -2.5e10, 0, 12000, -2.5e10},
      {"1 GS/s, 5 ns/div at the limit", 0, 0, 1, 1, -1e10, 0, 12000, -1e10},
      // ... and moved on by all but 100 columns of the record's half: its first sample
      // stands at column 100.
      {"2 GS/s, 2 ns/div, moved to the record's start", 1, 3, 0, 0, -2.5e10 + 12499800.0, 2000, 12000, -2.5e10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.m_nModelFlag = static_cast<uint16_t>(c.model);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.m_nStopTimeBaseIndex = c.stop;
    s.m_nTimeBaseIndex = c.cur;
    s.m_dDelay = c.delay;
    s.m_dStopDelay = c.stopDelay;
    NumberRaw();
    graph->RescaleStoppedRawRecord();
    const int n = c.type == 0 ? 1200 : 12000;
    EXPECT_EQ(s.m_nMeasureWindowStart, c.head);
    EXPECT_EQ(s.m_nMeasureWindowEnd, c.end);
    EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), 0, c.head));
    if (c.end > c.head) {
      EXPECT_EQ(graph->m_pRawCh1[c.head], 1);  // the record's first sample
      EXPECT_EQ(graph->m_pRawCh2[c.end - 1], (c.end - 1 - c.head) % 250 + 1);
    }
    EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), std::max(c.end, c.head), n));
    EXPECT_EQ(graph->m_pRawCh1[n], n % 250 + 1);  // nothing past the record
  }
}

TEST_F(StoppedTest, AStoppedRollRecordIsBlankedUpToWhatTheRollFilled) {
  s.m_nAcquisitionMode = kRoll;
  s.m_nAcquireType = 3;
  s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex = 25;
  s.m_bCh2Running = 0;  // off at the stop: zeroed even if switched on since
  s.m_Channel2.m_bShow = 1;
  GetHardware().m_nTriggerColumn = 10;
  NumberRaw();
  graph->ShiftStoppedRawRecord();
  EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), 0, 11800));
  EXPECT_EQ(graph->m_pRawCh1[11800], 11800 % 250 + 1);
  EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), 0, CScopeGraph::kRawSize));
  EXPECT_EQ(s.m_nMeasureWindowStart, 11800);
  EXPECT_EQ(s.m_nMeasureWindowEnd, 12000);
}

TEST_F(StoppedTest, ZoomRecordWhileRunningAtSlowTimeBasesIsLeftAlone) {
  s.m_bRunning = 1;
  s.m_nAcquisitionMode = kZoom;
  s.m_nAcquireType = 3;
  s.m_nTimeReference = 1;
  s.m_nTimeBaseIndex = 16;
  s.m_nStopTimeBaseIndex = 14;
  NumberRaw();
  std::copy_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, graph->m_pZoomRawCh1.get());
  graph->RescaleZoomRawRecord();
  EXPECT_EQ(graph->m_pZoomRawCh1[0], 1);
  EXPECT_EQ(graph->m_pZoomRawCh1[11999], 11999 % 250 + 1);
  EXPECT_EQ(s.m_nZoomMeasureWindowStart, 0);
  EXPECT_EQ(s.m_nZoomMeasureWindowEnd, 12000);
}

TEST_F(StoppedTest, CodesFollowTheVoltsPerDivisionAndPositionSinceTheStop) {
  struct Case {
    int stopIndex, index, stopPosition, position;
    uint16_t code, mapped;
  };
  const Case cases[] = {
      {5, 4, 0, 0, 352, 304},  // 1 V/div to 2 V/div: G = 0.5
      {5, 4, 0, 0, 0, 0},      // empty stays empty
      {5, 6, 0, 0, 400, 449},  // 500 mV/div: 544 is pinned at 449
      {5, 6, 0, 0, 100, 63},   // -56 is pinned at 63
      {5, 5, 0, 20, 300, 280}, // position moved by +20
      {5, 5, 0, 20, 70, 63},
      {2, 0, 0, 0, 306, 266},  // 10 V/div to 50 V/div: G = 0.4 x 0.5
  };
  graph->m_nRecordLength = 12000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stopIndex << " -> " << c.index << " code " << c.code);
    std::fill_n(graph->m_pTraceCh1.get(), 12000, c.code);
    std::fill_n(graph->m_pTraceCh2.get(), 12000, c.code);
    graph->RescaleStoppedCh1(c.position, c.stopPosition, static_cast<int16_t>(c.index),
                             static_cast<int16_t>(c.stopIndex));
    EXPECT_EQ(graph->m_pTraceCh1[11999], c.mapped);
    EXPECT_EQ(graph->m_pTraceCh2[0], c.code);  // the other channel is not touched
  }
}

TEST_F(StoppedTest, KeyDrivenRescaleStartsFromTheBackupsInBothWindows) {
  s.m_nAcquisitionMode = kZoom;
  graph->m_nRecordLength = 1200;
  std::fill_n(graph->m_pBackupTraceCh1.get(), 12000, uint16_t{352});
  std::fill_n(graph->m_pBackupZoomTraceCh1.get(), 12000, uint16_t{352});
  std::fill_n(graph->m_pTraceCh1.get(), 12000, uint16_t{1});
  GetHardware().m_nBackupVoltIndexCh1 = 5;
  GetHardware().m_nStoppedShiftCh1 = 0;
  s.m_Channel1.m_nPosition = 0;
  for (int press = 0; press < 2; ++press) graph->RescaleStoppedChannel(0, 1);  // one step coarser
  EXPECT_EQ(graph->m_pTraceCh1[0], 304);
  EXPECT_EQ(graph->m_pZoomTraceCh1[0], 304);  // re-scaled once, from its own backup
}

class TimeZoomTest : public StoppedTest {
 protected:
  TimeZoomTest() {
    graph->m_nRecordLength = 12000;
    for (int i = 0; i < 12000; ++i) {
      graph->m_pBackupTraceCh1[i] = static_cast<uint16_t>(100 + i % 300);
      graph->m_pBackupTraceCh2[i] = 77;
    }
    GetHardware().m_nLastTimeBaseIndex = 19;
  }
  const uint16_t* Ch1() const { return graph->m_pTraceCh1.get(); }
};

TEST_F(TimeZoomTest, OneStepFasterSpreadsTheMiddleOfTheBackup) {
  for (const int vectors : {0, 1}) {
    SCOPED_TRACE(vectors);
    s.m_bVectors = vectors;
    graph->PanZoomStoppedTraces(2, -1);  // 5 ms/div to 2 ms/div: F = 0.4, cnt 4800
    // Points at 0, 2, 5, 7, 10 from backup points 3600, 3601, ...
    const struct {
      int at;
      uint16_t code;
    } placed[] = {{0, 100 + 3600 % 300}, {2, 101}, {5, 102}, {7, 103}, {10, 104}, {11997, 100 + 8399 % 300}};
    for (const auto& p : placed) EXPECT_EQ(Ch1()[p.at], p.code) << p.at;
    if (vectors) {
      EXPECT_EQ(Ch1()[1], 100);  // (100 + 101) / 2
      EXPECT_EQ(Ch1()[3], 101);  // (101 x 2 + 102) / 3
      EXPECT_EQ(Ch1()[4], 101);
      EXPECT_EQ(Ch1()[6], 102);
    } else {
      for (int at : {1, 3, 4, 6, 8, 9}) EXPECT_EQ(Ch1()[at], 0) << at;
    }
  }
}

TEST_F(TimeZoomTest, SlowerTimeBasesShrinkTheBackupIntoTheMiddleOrTheRightEdge) {
  for (const int mode : {kMain, kRoll}) {
    SCOPED_TRACE(mode);
    s.m_nAcquisitionMode = static_cast<int16_t>(mode);
    GetHardware().m_nLastTimeBaseIndex = 17;
    graph->PanZoomStoppedTraces(2, 3);  // F = 0.1: 1200 points, every tenth
    const int from = mode == kRoll ? 10800 : 5400;
    EXPECT_TRUE(AllZero(Ch1(), 0, from));
    EXPECT_EQ(Ch1()[from], 100);
    EXPECT_EQ(Ch1()[from + 1], 110);
    EXPECT_EQ(Ch1()[from + 1199], 100 + 11990 % 300);
    EXPECT_TRUE(AllZero(Ch1(), from + 1200, 12000));
    EXPECT_TRUE(AllZero(graph->m_pTraceMath.get(), 0, 12000));  // cleared, math display off
  }
  s.m_nAcquisitionMode = kMain;
  graph->PanZoomStoppedTraces(2, 0);  // no step: the backups return
  EXPECT_TRUE(std::equal(Ch1(), Ch1() + 12000, graph->m_pBackupTraceCh1.get()));
}

TEST_F(TimeZoomTest, PanMovesTheTracesAndEmptiesWhatItUncovers) {
  struct Case {
    int n;
    int firstKept;  // point now holding backup point 0 (negative: moved out)
  };
  const Case cases[] = {{100, -100}, {-100, 100}, {12000, -11999}, {-20000, 11999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    graph->PanZoomStoppedTraces(2, 0);
    graph->PanZoomStoppedTraces(1, c.n);
    for (int i = 0; i < 12000; ++i) {
      const int from = i - c.firstKept;
      const uint16_t expected = from >= 0 && from < 12000 ? graph->m_pBackupTraceCh1[from] : 0;
      ASSERT_EQ(Ch1()[i], expected) << i;
    }
  }
  graph->PanZoomStoppedTraces(7, 5);  // other modes: nothing
  EXPECT_EQ(Ch1()[0], 0);
}

TEST_F(TimeZoomTest, KeyDrivenRebuildsWaitForTheHardwareLock) {
  // The draw and sampling threads hold the lock while they use the traces: a rebuild
  // from the GUI thread must not run while it is held.
  std::atomic<bool> started{false}, done{false};
  std::atomic<pid_t> tid{0};
  std::unique_lock lock(g_csHardware);
  std::thread gui([&] {
    tid = platform::test::CurrentThreadId();
    started = true;
    graph->PanZoomStoppedTraces(2, -1);
    graph->PanZoomStoppedZoomTraces(1, 5);
    graph->RescaleStoppedChannel(1, 1);
    graph->InitZoomTraces();
    done = true;
  });
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(platform::test::AwaitBlocked(tid));
  EXPECT_FALSE(done);
  lock.unlock();
  gui.join();
  EXPECT_TRUE(done);
}

TEST_F(TimeZoomTest, InitZoomTracesWhileRunningExpandsTheMainTraces) {
  s.m_bRunning = 1;
  s.m_nAcquisitionMode = kZoom;
  s.m_nTimeBaseIndex = 19;
  s.m_nZoomSteps = 0;  // zoom index 18: one step faster
  s.m_bVectors = 0;
  GetHardware().m_dZoomPanSteps = 0.0;
  std::copy_n(graph->m_pBackupTraceCh1.get(), 12000, graph->m_pTraceCh1.get());
  graph->InitZoomTraces();
  EXPECT_EQ(graph->m_pZoomTraceCh1[0], 100 + 3600 % 300);
  EXPECT_EQ(graph->m_pZoomTraceCh1[2], 101);
  EXPECT_EQ(graph->m_pZoomTraceCh1[1], 0);
  EXPECT_TRUE(std::equal(graph->m_pZoomTraceCh1.get(), graph->m_pZoomTraceCh1.get() + 12000,
                         graph->m_pBackupZoomTraceCh1.get()));
  EXPECT_EQ(GetHardware().m_nLastOffsetTimeBaseIndex, 18);
  EXPECT_EQ(GetHardware().m_dZoomPanSteps, 0.0);
}

TEST_F(StoppedTest, ZoomPlacementAndSpreadingStayInsideTheBuffers) {
  // Compensation words far beyond a calibration's, TDC counts many windows outside, the
  // fastest time bases of both models, running and stopped: nothing is read or written
  // outside the zoom buffers (checked under the address sanitizer).
  s.m_nAcquisitionMode = kZoom;
  for (int model : {0, 1}) {
    s.m_nModelFlag = static_cast<uint16_t>(model);
    for (int running : {0, 1}) {
      s.m_bRunning = running;
      for (int index = 0; index <= 8; ++index) {
        s.m_nTimeBaseIndex = index;
        s.m_nStopTimeBaseIndex = index + 2;
        for (int steps = 0; steps <= 3; ++steps) {
          s.m_nZoomSteps = static_cast<int16_t>(steps);
          for (int32_t comp : {30000, -30000}) {
            s.m_nHorizCompInter = s.m_nHorizCompNonInter = comp;
            for (int type : {0, 3}) {
              s.m_nAcquireType = static_cast<int16_t>(type);
              for (bool ch2 : {false, true}) {
                s.m_bCh2Running = ch2;
                s.m_Channel2.m_bShow = ch2;
                for (uint16_t tdc : {uint16_t{1}, uint16_t{65500}}) {
                  graph->RescaleZoomRawRecord();
                  graph->SpreadSparseZoomRecord(tdc);
                  graph->SpreadSparseRawRecord();
                }
              }
            }
          }
        }
      }
    }
  }
  SUCCEED();
}

// ===== Sparse records

TEST_F(StoppedTest, SparseRecordsAreSpreadToTheirDisplaySpacing) {
  s.m_nAcquireType = 1;
  ASSERT_TRUE(FindRatio(0.2));  // n = 2400, step 5
  s.m_dDelay = 0.0;
  struct Case {
    int vectors;
    bool ch1, ch2;
    int at;
    uint8_t value;
  };
  const Case cases[] = {
      {0, true, true, 0, 100}, {0, true, true, 5, 150}, {0, true, true, 1, 0}, {0, true, true, 4, 0},
      {1, true, true, 1, 110}, {1, true, true, 2, 120}, {1, true, true, 4, 140},
      // Channel 1 alone (interleaved): channel 2's samples land half a step earlier, at
      // 3, 8, ... and the gaps alternate 3 and 2 wide.
      {0, true, false, 3, 60}, {0, true, false, 5, 150}, {0, true, false, 1, 0}, {0, true, false, 4, 0},
      {1, true, false, 1, 86}, {1, true, false, 2, 73}, {1, true, false, 4, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vectors " << c.vectors << " shown " << c.ch1 << c.ch2 << " at " << c.at);
    s.m_bVectors = c.vectors;
    s.m_bCh1Running = c.ch1;
    s.m_bCh2Running = c.ch2;
    std::fill_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, uint8_t{9});
    std::fill_n(graph->m_pRawCh2.get(), CScopeGraph::kRawSize, uint8_t{9});
    graph->m_pRawCh1[0] = 100;
    graph->m_pRawCh1[1] = 150;
    graph->m_pRawCh2[0] = 40;
    graph->m_pRawCh2[1] = 60;
    graph->SpreadSparseRawRecord();
    EXPECT_EQ(graph->m_pRawCh1[c.at], c.value);
  }
}

TEST_F(StoppedTest, SparseRecordsJoinOnlyTheSamplesTheyHold) {
  // Samples of level 100 at a spacing of 4 (zoom window: 100 ns/div over a 2 GS/s record
  // of 200 us/div) or 5 (main window), joined by lines. The record's last gap ends on
  // the sample that lands just past it, not on what that position held before (here
  // empty); a gap next to a blanked point (the empty head of a placed record) stays
  // empty instead of a line down to "no sample".
  struct Case {
    const char* what;
    bool zoom;
    int blankHead;  // samples emptied at the record's start
    int from, to;   // points expected ...
    uint8_t value;  // ... to hold this
  };
  const Case cases[] = {
      {"zoom window, last gap", true, 0, 1150, 1200, 100},
      {"zoom window, gap after the empty head", true, 10, 37, 40, 0},
      {"zoom window, first sample after the empty head", true, 10, 40, 44, 100},
      {"main window, last gap", false, 0, 11950, 12000, 100},
      {"main window, gap after the empty head", false, 10, 46, 50, 0},
      {"main window, first sample after the empty head", false, 10, 50, 55, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.m_bVectors = 1;
    s.m_bCh1Running = s.m_bCh2Running = 1;
    s.m_Channel1.m_bShow = s.m_Channel2.m_bShow = 1;
    s.m_dDelay = 0.0;
    uint8_t* ch1;
    uint8_t* ch2;
    int n;
    if (c.zoom) {
      s.m_nModelFlag = 1;
      s.m_nAcquisitionMode = kZoom;
      s.m_nAcquireType = 0;
      s.m_nStopTimeBaseIndex = 15;  // 200 us/div
      s.m_nTimeBaseIndex = 17;      // 1 ms/div
      s.m_nZoomSteps = 11;          // zoom 100 ns/div
      ASSERT_DOUBLE_EQ(GetHardware().GetZoomReadSkipRatio(0), 0.25);
      ch1 = graph->m_pZoomRawCh1.get();
      ch2 = graph->m_pZoomRawCh2.get();
      n = 1200;
    } else {
      s.m_nModelFlag = 0;
      s.m_nAcquisitionMode = kMain;
      s.m_nAcquireType = 1;
      ASSERT_TRUE(FindRatio(0.2));
      ch1 = graph->m_pRawCh1.get();
      ch2 = graph->m_pRawCh2.get();
      n = 12000;
    }
    for (uint8_t* b : {ch1, ch2}) {
      std::fill_n(b, CScopeGraph::kRawSize, uint8_t{0});
      std::fill_n(b, n, uint8_t{100});
      std::fill_n(b, c.blankHead, uint8_t{0});
    }
    if (c.zoom) {
      graph->SpreadSparseZoomRecord(1);
    } else {
      graph->SpreadSparseRawRecord();
    }
    for (const uint8_t* b : {ch1, ch2}) {
      const uint8_t* wrong = std::find_if(b + c.from, b + c.to, [&c](uint8_t v) { return v != c.value; });
      EXPECT_EQ(wrong, b + c.to) << "point " << (wrong - b) << " holds " << int{*wrong};
    }
  }
}

// The 1 GS/s model's record of 200 us/div viewed at 5 ns/div: two samples 800 points
// apart, the second held to the record's end (nothing lands on point 1200, which holds
// no sample from the read-out). A delay remainder that moves the record 400 points left
// brings point 1200 to point 800: it holds the held level too, not a hole of "no sample"
// inside the record.
TEST_F(StoppedTest, ASparseRecordMovedLeftKeepsItsLastGapWhole) {
  StoppedMain(0, 0, 15, 1);
  ASSERT_DOUBLE_EQ(GetHardware().GetReadSkipRatio(0), 0.00125);  // n = 1, step 800
  s.m_dDelay = -11999800.0;  // |d| mod 400 = 200: 400 points left
  for (int vectors : {1, 0}) {
    SCOPED_TRACE(vectors ? "vectors" : "dots");
    s.m_bVectors = vectors;
    for (uint8_t* b : {graph->m_pRawCh1.get(), graph->m_pRawCh2.get()}) {
      std::fill_n(b, CScopeGraph::kRawSize, uint8_t{0});
      b[0] = b[1] = 100;
    }
    graph->SpreadSparseRawRecord();
    const uint8_t* b = graph->m_pRawCh1.get();
    if (vectors) {
      const uint8_t* hole = std::find(b, b + 1200, uint8_t{0});
      EXPECT_EQ(hole, b + 1200) << "point " << hole - b << " holds no sample";
    } else {
      // Dots: the second sample at point 400, nothing after it.
      EXPECT_EQ(b[400], 100);
      EXPECT_EQ(std::count(b + 401, b + 1200, uint8_t{0}), 799);
    }
  }
}

// The 2 GS/s model's record of 200 us/div viewed at 5 ns/div: sixteen samples 80 points
// apart, the last on point 1200, joined by lines (levels 50, then 100, then 200 for the
// last). A delay remainder of 60 points moves the record left or right: the points it
// uncovers at the record's edge hold the level of the sample next to them, not the line
// they held before the move (a second edge 60 points after the last sample, a line that
// crosses the middle level where the samples never do).
TEST_F(StoppedTest, TheDelayRemainderUncoversNoStaleLine) {
  StoppedMain(1, 0, 15, 1);
  s.m_bVectors = 1;
  ASSERT_DOUBLE_EQ(GetHardware().GetReadSkipRatio(0), 0.0125);  // n = 15, step 80
  struct Case {
    double delay;  // |d| mod 40 = 30: 60 points
    int from, to;  // the points uncovered ...
    uint8_t value;  // ... hold the level next to them
  };
  for (const Case& c : {Case{-7999750.0, 1140, 1200, 200}, Case{7999750.0, 0, 60, 50}}) {
    SCOPED_TRACE(c.delay);
    s.m_dDelay = c.delay;
    for (uint8_t* b : {graph->m_pRawCh1.get(), graph->m_pRawCh2.get()}) {
      std::fill_n(b, CScopeGraph::kRawSize, uint8_t{0});
      std::fill_n(b, 15, uint8_t{100});
      b[0] = 50;
      b[15] = 200;
    }
    graph->SpreadSparseRawRecord();
    for (const uint8_t* b : {graph->m_pRawCh1.get(), graph->m_pRawCh2.get()}) {
      const uint8_t* wrong = std::find_if(b + c.from, b + c.to, [&c](uint8_t v) { return v != c.value; });
      EXPECT_EQ(wrong, b + c.to) << "point " << wrong - b << " holds " << int{*wrong};
    }
  }
}

TEST_F(StoppedTest, SparseRecordsFollowTheDelayRemainder) {
  s.m_nAcquireType = 1;
  ASSERT_TRUE(FindRatio(0.1));  // step 10
  s.m_bVectors = 0;
  s.m_nAcquisitionMode = kMain;
  const struct {
    double delay;
    int at;  // where sample 1 lands
  } cases[] = {{0.0, 10}, {7.0, 14}, {-7.0, 6}, {5.0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    s.m_dDelay = c.delay;
    std::fill_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, uint8_t{0});
    graph->m_pRawCh1[1] = 200;
    graph->SpreadSparseRawRecord();
    EXPECT_EQ(graph->m_pRawCh1[c.at], 200);
  }
  // High resolution places its samples by their times later: they stay as read.
  s.m_nAcquireType = 3;
  s.m_dDelay = 7.0;
  std::fill_n(graph->m_pRawCh1.get(), CScopeGraph::kRawSize, uint8_t{0});
  graph->m_pRawCh1[1] = 200;
  graph->SpreadSparseRawRecord();
  EXPECT_EQ(graph->m_pRawCh1[1], 200);
  EXPECT_EQ(std::count(graph->m_pRawCh1.get(), graph->m_pRawCh1.get() + CScopeGraph::kRawSize, uint8_t{0}),
            CScopeGraph::kRawSize - 1);
}

}  // namespace
}  // namespace tracetest
