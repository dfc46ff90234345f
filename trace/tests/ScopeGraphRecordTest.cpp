// Raw record to display traces: conversion, delay shifts and the clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/testing/TestSupport.h"
#include "trace/tests/TraceFixture.h"

namespace tracetest {
namespace {

using RecordTest = TraceFixture;

// Each 8-bit sample becomes the code 2 x raw, and a channel whose invert flag is 0 is mirrored to
// 512 minus that: raw 200 gives 400, mirrored 112. Raw 0 means "no sample" and has to bypass the
// mirroring, or an empty point would turn into code 512.
TEST_F(RecordTest, ConvertsRawBytesWithTheChannelsMirroring) {
  struct Case {
    uint8_t raw;
    int invert;  // invert flag of both channels
    uint16_t code;
  };
  const Case cases[] = {
      {0, 0, 0},   {0, 1, 0},                // empty stays empty either way
      {128, 0, 256}, {128, 1, 256},          // the centre
      {200, 0, 112}, {200, 1, 400}, {1, 0, 510},
  };
  s.m_nTimeBaseIndex = 17;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "raw " << int{c.raw} << " invert " << c.invert);
    s.m_Channel1.m_bInvert = s.m_Channel2.m_bInvert = c.invert;
    FillRaw(c.raw);
    graph->ConvertRawCh1(17, 2);
    graph->ConvertRawCh2(17, 2);
    // Points 0 and 1199 are the two ends of a 1200-point record, so a conversion that starts late
    // or stops early shows up here.
    EXPECT_EQ(graph->m_pTraceCh1[0], c.code);
    EXPECT_EQ(graph->m_pTraceCh2[1199], c.code);
  }
}

// For a scaled step the code goes through (400 + 256) x 0.8 - 256 = 268.8, cut to 268. The mirror
// then subtracts from 410 instead of the 512 of the plain conversion, which gives 142.
TEST_F(RecordTest, ChannelOneScalesTheCodesOfTwentyTimesProbesAtTheirSteps) {
  struct Case {
    int probe;
    int range;
    int invert;
    uint16_t ch1;
  };
  const Case cases[] = {
      {20, 4, 0, 142},   // c = 400, c' = 268 (268.8), mirrored 410 - 268
      {20, 4, 1, 268},   // not mirrored: c' itself
      {200, 10, 0, 142}, // the 20 mV step of a 200x probe
      {20, 5, 0, 112},   // 1 V/div: the plain conversion
      {10, 4, 0, 112},   // other probes: the plain conversion
  };
  FillRaw(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "probe " << c.probe << " range " << c.range);
    // Both channels get identical settings, so a difference between their traces can come only
    // from the scaling that channel 1 alone applies.
    s.m_Channel1.m_nProbe = s.m_Channel2.m_nProbe = c.probe;
    s.m_Channel1.m_nVoltIndex = s.m_Channel2.m_nVoltIndex = c.range;
    s.m_Channel1.m_bInvert = s.m_Channel2.m_bInvert = c.invert;
    graph->ConvertRawCh1(17, 2);
    graph->ConvertRawCh2(17, 2);
    EXPECT_EQ(graph->m_pTraceCh1[5], c.ch1);
    EXPECT_EQ(graph->m_pTraceCh2[5], c.invert ? 400 : 112);  // channel 2 never scales
  }
}

TEST_F(RecordTest, ScaledCodesBelowZeroAreStoredAsZero) {
  s.m_Channel1.m_nProbe = 20;
  s.m_Channel1.m_nVoltIndex = 4;
  // With the invert flag set the scaled value is stored without mirroring, so the negative result,
  // 204.8 - 256 = -51.2, reaches the store itself. In an unsigned 16-bit trace it would wrap to a
  // huge code if it were not held at 0.
  s.m_Channel1.m_bInvert = 1;
  FillRaw(0);  // (0 - 0 + 256) x 0.8 - 256 < 0
  // The old value 77 proves that the conversion writes the zero and does not merely skip the
  // point.
  graph->m_pTraceCh1[0] = 77;
  graph->ConvertRawCh1(17, 2);
  EXPECT_EQ(graph->m_pTraceCh1[0], 0);
}

// The number of converted points depends on the running flag, the time base index and the channel
// code together: index 4 converts 640 points with code 2 but 1200 with code 0, and a stopped
// record is converted whole even at index 0.
TEST_F(RecordTest, FastTimeBasesConvertFewerPointsWhileRunning) {
  struct Case {
    int running;
    int index;
    int16_t code;
    int points;
  };
  const Case cases[] = {
      {1, 0, 2, 64}, {1, 1, 2, 96}, {1, 2, 0, 160}, {1, 3, 1, 272},
      {1, 4, 2, 640}, {1, 4, 0, 1200}, {1, 5, 2, 1200}, {0, 0, 2, 1200},
  };
  FillRaw(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.running << " index " << c.index << " code " << c.code);
    s.m_bRunning = c.running;
    // 9999 cannot come from an 8-bit sample, whose codes end at 510, so points left alone stay
    // distinguishable from converted ones.
    std::fill_n(graph->m_pTraceCh1.get(), CScopeGraph::kTraceSize, uint16_t{9999});
    graph->ConvertRawCh1(c.index, c.code);
    // Raw 100 gives 200, mirrored 312. The count runs over 12000 points, not 1200, so that codes
    // written past the expected end are counted too.
    const auto converted = std::count(graph->m_pTraceCh1.get(), graph->m_pTraceCh1.get() + 12000, uint16_t{312});
    EXPECT_EQ(converted, c.points);
  }
}

TEST_F(RecordTest, BelowIndexEightTheChannelAloneFollowsTheShownChannelsInvertFlag) {
  struct Case {
    int index;
    int16_t code;
    uint16_t ch1;
    uint16_t ch2;
  };
  // Channel 1 inverted (not mirrored: 400), channel 2 upright (mirrored: 112).
  const Case cases[] = {
      {7, 1, 112, 112},  // code 1: channel 1 follows channel 2
      {7, 0, 400, 400},  // code 0: channel 2 follows channel 1
      {7, 2, 400, 112},  // both shown: their own flags
      {8, 1, 400, 112},  // from index 8 on: their own flags
  };
  // The two flags must differ: with equal flags a channel would get the same code whichever flag
  // it followed.
  s.m_Channel1.m_bInvert = 1;
  s.m_Channel2.m_bInvert = 0;
  FillRaw(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " code " << c.code);
    graph->ConvertRawCh1(c.index, c.code);
    graph->ConvertRawCh2(c.index, c.code);
    EXPECT_EQ(graph->m_pTraceCh1[700], c.ch1);
    EXPECT_EQ(graph->m_pTraceCh2[700], c.ch2);
  }
}

TEST_F(RecordTest, ZoomModeConvertsTheZoomRecordAndNormalSweepMarksTheRecord) {
  s.m_nAcquisitionMode = kZoom;
  s.m_nTriggerMode = kNormal;
  // Only the zoom record is filled with 200, so code 112 in the zoom trace shows which record was
  // read. Point 1199 lies far beyond the 160 points that index 2 converts in a running main
  // record.
  std::fill_n(graph->m_pZoomRawCh2.get(), 1200, uint8_t{200});
  GetHardware().m_bNormalRecord = 0;
  graph->ConvertRawCh2(2, 2);  // the zoom record ignores the fast-index count
  EXPECT_EQ(graph->m_pZoomTraceCh2[1199], 112);
  EXPECT_EQ(GetHardware().m_bNormalRecord, 1);
  s.m_nTriggerMode = kAuto;
  // Cleared again because the normal sweep above left it at 1; the auto sweep must leave it at 0.
  GetHardware().m_bNormalRecord = 0;
  graph->ConvertRawCh2(17, 2);
  EXPECT_EQ(GetHardware().m_bNormalRecord, 0);
}

TEST_F(RecordTest, ShiftRawRecordMovesTheRecordRightAndEmptiesItsHead) {
  // The samples run from 1 to 250 and are never 0, so a zero after the shift can only be a cleared
  // point.
  for (int i = 0; i < 12000; ++i) graph->m_pRawCh1[i] = static_cast<uint8_t>(i % 250 + 1);
  graph->ShiftRawRecord(10.0, 12000);  // (12000 / 600) x 10 = 200 points
  EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), 0, 200));
  EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), 0, 200));
  EXPECT_EQ(graph->m_pRawCh1[200], 1);
  EXPECT_EQ(graph->m_pRawCh1[11999], (11799 % 250) + 1);
  // N + 1 points are written when a record of N is shifted, so the raw buffers must be longer than
  // the record.
  EXPECT_EQ(graph->m_pRawCh1[12000], (11800 % 250) + 1);  // the copy reaches index N
}

// An excess of 1e12 columns asks for 2e13 points, more than a 32-bit integer holds. The shift has
// to be limited to the record length before it serves as an index or a count.
TEST_F(RecordTest, ShiftsStayInsideTheBuffersForAnyExcess) {
  FillRaw(9);
  graph->ShiftRawRecord(1e12, 12000);
  EXPECT_TRUE(AllZero(graph->m_pRawCh1.get(), 0, 12000));
  EXPECT_EQ(graph->m_pRawCh1[12001], 9);
  graph->ShiftRawRecord(-5.0, 12000);  // a delay inside the range: nothing moves
  EXPECT_EQ(graph->m_pRawCh1[12001], 9);
}

TEST_F(RecordTest, ClearRecordHeadZeroesTheFirstPointsAndReturnsTheirCount) {
  std::fill_n(graph->m_pTraceCh1.get(), 1200, uint16_t{300});
  std::fill_n(graph->m_pTraceCh2.get(), 1200, uint16_t{300});
  // 1200 points over 600 columns are 2 per column, so 10.5 columns make 21 points. Unlike
  // ShiftRawRecord this moves nothing: point 21 keeps its code.
  EXPECT_EQ(graph->ClearRecordHead(10.5, 1200), 21);
  EXPECT_TRUE(AllZero(graph->m_pTraceCh1.get(), 0, 21));
  EXPECT_TRUE(AllZero(graph->m_pTraceCh2.get(), 0, 21));
  EXPECT_EQ(graph->m_pTraceCh1[21], 300);
  EXPECT_EQ(graph->ClearRecordHead(0.0, 1200), 0);
}

TEST_F(RecordTest, ShiftZoomRecordTakesTheShiftFromTheZoomGeometry) {
  s.m_nAcquisitionMode = kZoom;
  s.m_nTimeBaseIndex = 17;  // zoom index 16: R = 2
  s.m_nZoomSteps = 0;
  s.m_nTimeReference = 1;
  // The 10 columns beyond the largest delay count double in the zoom window (R = 2), and half a
  // screen of 300 columns is added; at 2 points per column the shift is 640 points.
  s.m_dDelay = s.GetMaxDelay() + 10.0;  // E = 10 x 2 + 300 - 0 = 320, y = 2 x 320
  s.m_dHorizontalPosition = 0.0;
  for (int i = 0; i < 1200; ++i) graph->m_pZoomTraceCh1[i] = static_cast<uint16_t>(i + 1);
  graph->ShiftZoomRecord(-1.0, 1200);  // the excess passed in is not used
  EXPECT_TRUE(AllZero(graph->m_pZoomTraceCh1.get(), 0, 640));
  EXPECT_EQ(graph->m_pZoomTraceCh1[640], 1);
  s.m_nAcquisitionMode = kMain;
  graph->m_pZoomTraceCh1[0] = 5;
  // Outside zoom mode the call must do nothing; a shift of 100 columns would have emptied point 0.
  graph->ShiftZoomRecord(100.0, 1200);
  EXPECT_EQ(graph->m_pZoomTraceCh1[0], 5);
}

// The first cleared point is the trigger column times the points per column: column 300 gives 600
// in a record of 1200 points and 6000 in one of 12000. Columns outside the screen are held to the
// record's ends.
TEST_F(RecordTest, ClearRawAfterColumnBlanksTheTailOfASlowRecord) {
  struct Case {
    int running;
    int tailClear;
    int index;
    int column;
    int type;
    int from;  // first cleared point, -1 for none
  };
  const Case cases[] = {
      {0, 0, 22, 300, 0, 600},     // stopped at 50 ms/div, 1200 points
      {0, 0, 22, 300, 3, 6000},    // 12000 points
      {0, 0, 21, 300, 0, -1},      // faster time bases keep the record
      {1, 0, 22, 300, 0, -1},      // running without the tail-clear flag
      {1, 1, 25, 150, 0, 300},     // running with it
      {0, 0, 22, -40, 0, 0},       // a negative column clears from the start
      {0, 0, 22, 900, 0, 1200},    // a column past the screen clears nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " column " << c.column << " type " << c.type);
    s.m_bRunning = c.running;
    s.m_nTimeBaseIndex = s.m_nStopTimeBaseIndex = c.index;
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    GetHardware().m_bTailClear = c.tailClear;
    GetHardware().m_nTriggerColumn = c.column;
    FillRaw(7);
    graph->ClearRawAfterColumn();
    const int m = c.type == 3 ? 12000 : 1200;
    // A case that clears nothing is treated as clearing from the record's end, so the same checks
    // serve both kinds.
    const int from = c.from < 0 ? m : c.from;
    EXPECT_EQ(std::count(graph->m_pRawCh1.get(), graph->m_pRawCh1.get() + m, 7), from);
    EXPECT_TRUE(AllZero(graph->m_pRawCh2.get(), from, m));
    EXPECT_EQ(graph->m_pRawCh1[m], 7);  // nothing past the record
  }
}

// While running, the current shown flags decide; once stopped, the flags kept from the stop do. In
// the last case both channels are hidden now, yet nothing is blanked because both were on at the
// stop.
TEST_F(RecordTest, HiddenChannelsAreBlankedAtTheEndOfAnAcquisition) {
  struct Case {
    int running;
    int mode;
    int shown1, shown2;       // shown flags now
    int atStop1, atStop2;     // shown flags of the stopped record
    bool main1, main2, zoom1;  // still holding codes afterwards
  };
  const Case cases[] = {
      {1, kZoom, 1, 0, 1, 1, true, false, true},   // running: main trace only
      {0, kZoom, 1, 1, 0, 1, false, true, false},  // stopped: the stopped record's flags, zoom too
      {0, kMain, 1, 1, 0, 1, false, true, true},
      {0, kZoom, 0, 0, 1, 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "running " << c.running << " mode " << c.mode);
    s.m_bRunning = c.running;
    s.m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    s.m_Channel1.m_bShow = c.shown1;
    s.m_Channel2.m_bShow = c.shown2;
    s.m_bCh1Running = c.atStop1;
    s.m_bCh2Running = c.atStop2;
    for (auto* t : {&graph->m_pTraceCh1, &graph->m_pTraceCh2, &graph->m_pZoomTraceCh1}) {
      std::fill_n(t->get(), 12000, uint16_t{5});
    }
    graph->ClearHiddenTraces();
    EXPECT_EQ(graph->m_pTraceCh1[11999] != 0, c.main1);
    EXPECT_EQ(graph->m_pTraceCh2[0] != 0, c.main2);
    EXPECT_EQ(graph->m_pZoomTraceCh1[100] != 0, c.zoom1);
  }
}

// In auto sweep the call leaves the traces alone. ClearHiddenTraces is what blanks a hidden
// channel at the end of an acquisition.
TEST_F(RecordTest, SwitchingAChannelOffBlanksItAtOnceOnlyInSingleAndNormalSweep) {
  for (int sweep : {kSingle, kNormal, kAuto}) {
    SCOPED_TRACE(sweep);
    s.m_nTriggerMode = sweep;
    s.m_Channel2.m_bShow = 0;
    std::fill_n(graph->m_pTraceCh2.get(), 12000, uint16_t{5});
    std::fill_n(graph->m_pZoomTraceCh2.get(), 12000, uint16_t{5});
    std::fill_n(graph->m_pTraceCh1.get(), 12000, uint16_t{5});
    graph->ClearTracesOnChannelOff();
    const bool blanked = sweep != kAuto;
    EXPECT_EQ(AllZero(graph->m_pTraceCh2.get(), 0, 12000), blanked);
    EXPECT_EQ(AllZero(graph->m_pZoomTraceCh2.get(), 0, 12000), blanked);
    EXPECT_EQ(graph->m_pTraceCh1[0], 5);
  }
}

TEST_F(RecordTest, ClearsFromTheGuiThreadWaitForTheHardwareLock) {
  // Normal sweep with channel 2 hidden is needed for ClearTracesOnChannelOff to clear anything;
  // otherwise the final check for 0 would fail.
  s.m_nTriggerMode = kNormal;
  s.m_Channel2.m_bShow = 0;
  using Clear = void (CScopeGraph::*)();
  for (Clear clear : {Clear{&CScopeGraph::ClearTracesOnChannelOff}, Clear{&CScopeGraph::ClearBuffers}}) {
    std::fill_n(graph->m_pTraceCh2.get(), 12000, uint16_t{5});
    std::atomic<bool> started{false}, cleared{false};
    std::atomic<pid_t> tid{0};
    // Taken before the thread is created, so the clear cannot slip through first.
    std::unique_lock lock(g_csHardware);  // as the sampling thread holds it while processing
    std::thread gui([&] {
      // The id is stored before the started flag, so the main thread has a valid id once it leaves
      // its wait loop.
      tid = platform::test::CurrentThreadId();
      started = true;
      (graph.get()->*clear)();
      cleared = true;
    });
    while (!started) std::this_thread::yield();
    // Waiting until the thread really blocks gives the next two checks their meaning: without it,
    // an untouched trace could just mean that the thread had not reached the call yet.
    EXPECT_TRUE(platform::test::AwaitBlocked(tid));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(graph->m_pTraceCh2[0], 5);
    // The lock must be released before the join, or both threads would wait for each other
    // forever.
    lock.unlock();
    gui.join();
    EXPECT_EQ(graph->m_pTraceCh2[0], 0);
  }
}

}  // namespace
}  // namespace tracetest
