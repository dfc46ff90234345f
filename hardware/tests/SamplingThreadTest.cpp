// The sampling loop on the simulated board: arming, waits, read-out, the processing order
// and the words it shares with other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "display/ScopeStatusBar.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"

namespace hwtest {
namespace {

using SamplingTest = SamplingFixture;

TEST_F(SamplingTest, AutoSweepFillsTheTracesWithTheMirroredCodesOfTheSignal) {
  Passes(1);
  EXPECT_EQ(hw.m_nPassCount, 1);
  EXPECT_EQ(hw.dAcquisitionStep, 0);
  EXPECT_EQ(hw.m_bDataValid, 1);
  EXPECT_TRUE(hw.m_bTriggered);
  // 1 ms/div: 100 points a division, one period of the 1 kHz sine; the trigger (rising,
  // mid-level) at the screen centre, point 600.
  const struct {
    int point;
    double volts;
  } points[] = {{600, 0.0}, {625, 1.0}, {650, 0.0}, {675, -1.0}, {0, 0.0}, {1199, std::sin(2 * std::numbers::pi * 0.99)}};
  for (const auto& p : points) {
    SCOPED_TRACE(p.point);
    EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[p.point], CodeOf(p.volts));
    EXPECT_EQ(hw.m_Overlay.m_pBackupTraceCh1[p.point], CodeOf(p.volts));
  }
  // Channel 2: the 10 kHz sine, ten periods a division.
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh2[600], hw.m_Overlay.m_pTraceCh2[610]);
  EXPECT_FALSE(m_log.Contains("CHECKING FAIL"));
  EXPECT_FALSE(m_log.Contains("Locking Fail"));
}

TEST_F(SamplingTest, ArmingPulsesLockAndStartAndReadsOutInTheFrame) {
  m_board.GetFpga().ClearWrites();
  Passes(1);
  std::vector<std::pair<DWORD, DWORD>> a;
  for (const auto& w : m_board.GetFpga().Writes()) {
    if (w.window == 'A' && (w.offset == 0x10 || w.offset == 0x60 || w.offset == 0x64 || w.offset == 0x70)) {
      a.push_back({w.offset, w.value});
    }
  }
  const DWORD control = hw.m_dwControlWord;
  const WORD acquire = hw.BuildAcquisitionCommand(FALSE), readOut = hw.BuildAcquisitionCommand(TRUE);
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {0x10, control}, {0x10, control | 0x4000}, {0x10, control},  // lock pulse
      {0x60, acquire},                                              // acquire form
      {0x10, control}, {0x10, control | 0x2000}, {0x10, control},  // start pulse
      {0x70, hw.GetReadStartAddress(0, 0, 0)}, {0x64, static_cast<DWORD>(hw.GetReadSkip(0, 0, 0))},
      {0x60, readOut}, {0x60, acquire},
  };
  EXPECT_EQ(a, expected);
  EXPECT_EQ(m_board.Daq().ArmCount(), 1);
  EXPECT_FALSE(m_board.Daq().Armed());
}

TEST_F(SamplingTest, ADataReadyFailureLogsAndRestoresThePreviousTraces) {
  Passes(1);
  const uint16_t good = hw.m_Overlay.m_pTraceCh1[625];
  m_board.Acquisition().FailDataReady(true);
  m_board.GetFpga().SetStatus(0);
  Passes(1);
  EXPECT_TRUE(m_log.Contains("\r\n      ...... 2CHECKING FAIL ......\r\n"));
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[625], good);
  EXPECT_EQ(hw.m_nPassCount, 2);
}

TEST_F(SamplingTest, SingleSweepStopsOnTheFirstTriggeredRecordThatReadsOut) {
  s.m_nTriggerMode = s.m_nRunTriggerMode = kSingle;
  s.m_Channel2.m_bShow = 0;
  GetMenuManager().m_nSoftKeyRedraws = 0;
  // No signal: the armed record never triggers; a completion without the trigger (the
  // driver's event alone, once the loop waits) does not end the sweep.
  m_board.Acquisition().SetSignal(0, {"none", 0, 0, 0, 0});
  auto driver = std::async(std::launch::async, [&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hw.dAcquisitionStep != 8 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    platform::SetEvent(hw.m_hSampleEvent.load());
  });
  Passes(1);
  driver.get();
  EXPECT_FALSE(hw.m_bTriggered);
  EXPECT_EQ(s.m_bRunning, 1);
  // A triggered record whose read-out fails: logged, and the sweep goes on.
  m_board.Acquisition().SetSignal(0, {"sine", 1000, 1.0, 0, 0});
  m_board.Acquisition().FailDataReady(true);
  Passes(1);
  EXPECT_TRUE(hw.m_bTriggered);
  EXPECT_TRUE(m_log.Contains(">>>>>>>>>>>>>>>ERRORv\r\n"));
  EXPECT_EQ(s.m_bRunning, 1);
  // The next triggered record that reads out is the single shot.
  m_board.Acquisition().FailDataReady(false);
  Passes(1);
  EXPECT_EQ(s.m_bRunning, 0);
  EXPECT_EQ(s.m_bCh1Running, 1);  // the channel flags of that moment
  EXPECT_EQ(s.m_bCh2Running, 0);
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, 1);
}

// Passes the FPGA's registers on to the acquisition model and calls `act` before each read
// of the status word.
class StatusTap : public board::FpgaObserver {
 public:
  StatusTap(board::FpgaAcquisition& acquisition, std::function<void()> act)
      : m_acquisition(acquisition), m_act(std::move(act)) {}
  void Written(char window, DWORD offset, DWORD value) override { m_acquisition.Written(window, offset, value); }
  void BeforeRead(DWORD offset) override {
    if (offset == board::Fpga::kStatus) m_act();
    m_acquisition.BeforeRead(offset);
  }

 private:
  board::FpgaAcquisition& m_acquisition;
  std::function<void()> m_act;
};

// RUN/STOP's follow-up timer clears the restart flag of a Single chosen during an
// acquisition; where it comes between the read-out that left the record unread for the
// restart and the end of the pass, the sweep rearms: it stopped on the unread record (a
// blank screen and "No Signal", seen on a loaded machine).
TEST_F(SamplingTest, ASingleRestartClearedAfterTheReadOutStillRearms) {
  s.m_nTriggerMode = s.m_nRunTriggerMode = kSingle;
  hw.m_bSingleRestart = 1;
  bool cleared = false;
  m_board.GetFpga().SetObserver(std::make_shared<StatusTap>(m_board.Acquisition(), [&] {
    // (the status read that follows the read-out's decision)
    if (hw.dAcquisitionStep == 12 && hw.m_bSingleRestart.exchange(0)) cleared = true;
  }));
  Passes(1);
  m_board.GetFpga().SetObserver(std::shared_ptr<board::FpgaObserver>(std::shared_ptr<void>(), &m_board.Acquisition()));
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(hw.m_bTriggered);
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(s.m_bSettingChanged, 1);
  // The programming anew, then the shot.
  Passes(2);
  EXPECT_EQ(s.m_bRunning, 0);
  const uint8_t* raw = hw.m_Overlay.m_pRawCh1.get();
  EXPECT_GT(std::count_if(raw, raw + 1200, [](uint8_t code) { return code != 0; }), 1000);
}

// Only a record read out whose arming came after the last arm ends a Single sweep: not one
// armed while the arm was set up (running again, its trigger not yet placed at the delay
// set), nor the stopped record that a stopped pass reads as another path runs the sweep
// again (each is discarded and the sweep armed anew), nor a triggered record that a pass
// did not read (drawing paused for a raw-data transfer). The sweep then stops on the record
// armed next.
TEST_F(SamplingTest, OnlyARecordReadOutOfAnArmingAfterTheArmEndsASingleSweep) {
  s.m_nTriggerMode = s.m_nRunTriggerMode = kSingle;
  Passes(1);
  ASSERT_EQ(s.m_bRunning, 0);
  struct Case {
    const char* name;
    std::function<void()> run;
    bool armedAnew;
  };
  const Case cases[] = {
      {"armed while the arm is set up",
       [&] {
         const CHardware::SingleArmSetup arm(hw);
         s.SetRunStop(1);
         Passes(1);
       },
       true},
      {"a stopped pass reads the stopped record as the sweep runs again",
       [&] {
         hw.dAcquisitionStep.SetStoreHook([&](int16_t step) {
           if (step == 12) s.SetRunStop(1);
         });
         Passes(1);
         hw.dAcquisitionStep.SetStoreHook(nullptr);
       },
       true},
      {"drawing paused: the triggered record is not read",
       [&] {
         m_board.Acquisition().StopPacing();  // complete at its start: no wait needed
         s.SetRunStop(1);
         hw.m_bDrawPaused = 1;
         Passes(1);
         hw.m_bDrawPaused = 0;
         ASSERT_TRUE(hw.m_bTriggered);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_bSettingChanged = 0;
    c.run();
    EXPECT_EQ(s.m_bRunning, 1);
    EXPECT_EQ(s.m_bSettingChanged, c.armedAnew ? 1 : 0);
    const int arms = m_board.Daq().ArmCount();
    Passes(2);  // (the programming anew,) the shot
    EXPECT_EQ(s.m_bRunning, 0);
    EXPECT_GT(m_board.Acquisition().LastRecord().arm, arms);
  }
}

TEST_F(SamplingTest, ChoosingSingleDuringAnAcquisitionDiscardsItAndRearms) {
  s.m_nTriggerMode = s.m_nRunTriggerMode = kSingle;
  hw.m_bSingleRestart = 1;
  Passes(1);
  EXPECT_EQ(s.m_bRunning, 1);
  EXPECT_EQ(hw.m_bSingleRestart, 0);
  EXPECT_EQ(s.m_bSettingChanged, 1);
  EXPECT_EQ(platform::WaitForSingleObject(hw.m_hKeyPadEvent.load(), 0), platform::WAIT_OBJECT_0);
}

TEST_F(SamplingTest, ATimeBaseChangeDiscardsTheNextTwoCompletions) {
  Passes(1);
  s.SetTimeBaseHw(18);
  hw.NotifySettingChanged();
  EXPECT_EQ(g_nSkipCount, 2);
  const uint16_t before = hw.m_Overlay.m_pTraceCh1[625];
  Passes(1);  // the wake-up: full programming
  EXPECT_EQ(hw.m_nPassCount, 1);
  Passes(2);  // two completions thrown away without read-out
  EXPECT_EQ(hw.m_nPassCount, 1);
  EXPECT_EQ(g_nSkipCount, 0);
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[625], before);
  Passes(1);
  EXPECT_EQ(hw.m_nPassCount, 2);
  // 2 ms/div: half a period a quarter division after the centre.
  EXPECT_EQ(before, CodeOf(1.0));
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[625], CodeOf(0.0));
}

TEST_F(SamplingTest, HoldoffProgramsItsRegistersOnTheFirstCompletionAfterAChange) {
  struct Case {
    int holdoff;
    DWORD high, low;
    bool bit10;
  };
  const Case cases[] = {{100000, 1, 0x86A0, true}, {7, 0, 7, true}, {6, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holdoff);
    s.m_nHoldoff = c.holdoff;
    s.m_TriggerModeRegister = 0x0001;
    s.m_bSettingChanged = 1;
    m_board.GetFpga().ClearWrites();
    Passes(1);
    EXPECT_EQ(s.m_bSettingChanged, 0);
    DWORD tmsr = 0;
    std::vector<DWORD> holdoff;
    for (const auto& w : m_board.GetFpga().Writes()) {
      if (w.window == 'A' && w.offset == 0x90) tmsr = w.value;
      if (w.window == 'A' && (w.offset == 0x50 || w.offset == 0x54)) holdoff.push_back(w.value);
    }
    EXPECT_EQ(tmsr, c.bit10 ? 0x0401u : 0x0001u);
    EXPECT_EQ(holdoff, c.bit10 ? (std::vector<DWORD>{c.high, c.low}) : std::vector<DWORD>{});
    EXPECT_EQ((s.m_TriggerModeRegister & 0x400) != 0, c.bit10);
  }
}

TEST_F(SamplingTest, TheTdcCountIsLimitedAndAZeroCountKeepsTheLastOne) {
  struct Case {
    WORD fpga;
    int32_t count;
  };
  const Case cases[] = {{6000, 6000}, {0, 6000}, {65535, 65500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fpga);
    s.m_bRunning = 0;  // stopped: no arming, the FPGA's word stands as set
    m_board.GetFpga().SetWindowCWord(0x50, c.fpga);
    Passes(1);
    EXPECT_EQ(static_cast<WORD>(s.m_nSamplingScratch), c.count == 65500 ? 65500 : 6000);
    EXPECT_EQ(s.m_nSamplingResult, c.fpga == 0 ? 0 : c.count);
  }
}

TEST_F(SamplingTest, WhileStoppedTheLoopNeitherArmsNorWaits) {
  Passes(1);
  s.SetRunStop(0);
  const int arms = m_board.Daq().ArmCount();
  Passes(3);
  EXPECT_EQ(m_board.Daq().ArmCount(), arms);
  EXPECT_EQ(hw.m_nPassCount, 4);
}

// A stopped loop rests after a quiet pass: it looks again when it is told of news and runs
// a pass only when something it works from changed, when a pass owes one, or once every
// refresh period. It does not poll: a change nobody tells of waits for the refresh.
TEST_F(SamplingTest, AStoppedLoopRestsAfterAQuietPassUntilNewsOrItsRefresh) {
  using End = CHardware::PassEnd;
  s.SetRunStop(0);
  Passes(1);
  EXPECT_EQ(hw.RestWhileStopped(), End::kNextPass);  // the first pass after news does not rest
  const auto restOnThread = [&] { return RestOnThread(&CHardware::RestWhileStopped); };
  const auto resting = &SamplingFixture::Resting;
  const auto ends = [](std::future<End>& rest) {
    return rest.wait_for(std::chrono::seconds(5)) == std::future_status::ready && rest.get() == End::kNextPass;
  };
  auto rest = restOnThread();
  platform::SetEvent(hw.m_hKeyPadEvent.load());
  EXPECT_EQ(rest.get(), End::kReprogram);  // a key ends the rest at once
  const struct {
    const char* change;
    std::function<void()> make;
  } changes[] = {
      {"a setting", [&] { ++s.m_nCursorSource; }},
      {"the stopped pan", [&] { hw.m_nStoppedPanSteps = 3; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    Passes(1);
    rest = restOnThread();
    hw.NotifyViewChanged();  // news that changed nothing: the loop rests on
    EXPECT_TRUE(resting(rest));
    c.make();
    EXPECT_TRUE(resting(rest));  // nobody told
    hw.NotifyViewChanged();
    EXPECT_TRUE(ends(rest));
  }
  // Nothing changed: a pass once a refresh period all the same (the second pass starts
  // from the stopped pan the first one zeroed).
  Passes(2);
  rest = restOnThread();
  m_clock.Advance(CHardware::kStoppedRefreshMs - 1);
  EXPECT_TRUE(resting(rest));
  m_clock.Advance(1);
  EXPECT_TRUE(ends(rest));
  // A channel switched on is drawn after its second pass: the first owes the second at once.
  hw.m_nAcquisitionsSinceChannelOn = 0;
  Passes(1);
  EXPECT_EQ(hw.RestWhileStopped(), End::kNextPass);
  Passes(1);
  rest = restOnThread();
  EXPECT_TRUE(resting(rest));
  platform::SetEvent(hw.m_hKeyPadEvent.load());
  EXPECT_EQ(rest.get(), End::kReprogram);
  s.SetRunStop(1);
  EXPECT_EQ(hw.RestWhileStopped(), End::kNextPass);  // a running loop never rests
}

TEST_F(SamplingTest, ASlowRecordIsReadAsItFillsAndReArmedWhenComplete) {
  // 50 ms/div: a record of 600 ms, read in the part filled so far.
  s.SetTimeBaseHw(22);
  hw.NotifySettingChanged();
  g_nSkipCount = 0;
  Passes(1);  // the wake-up of the time-base change
  // The record that pass armed is abandoned: its completion, due on the board's own
  // time, is not the one waited for next.
  hw.m_Daq.ArmAcquisition(false);
  platform::ResetEvent(hw.m_hSampleEvent.load());
  const int arms = m_board.Daq().ArmCount();
  Passes(1);  // armed; the record signals at its trigger, after 300 ms of pre-trigger fill
  EXPECT_EQ(m_board.Daq().ArmCount(), arms + 1);
  EXPECT_NEAR(static_cast<double>(Now()) - m_board.Acquisition().LastRecord().startMs, 300.0, 1.0);
  EXPECT_EQ(hw.m_bRecordComplete, 0);
  EXPECT_NEAR(hw.m_nTriggerAddress, 300000, 1000);
  EXPECT_NE(hw.m_Overlay.m_pRawCh1[590], 0);  // 300000 / 50 / 10 points read
  m_clock.Advance(150);
  Passes(1);  // three quarters filled: no arming, no wait
  EXPECT_EQ(m_board.Daq().ArmCount(), arms + 1);
  EXPECT_NEAR(hw.m_nTriggerAddress, 450000, 1000);
  m_clock.Advance(150);
  Passes(1);  // complete: the whole record is read
  EXPECT_EQ(hw.m_bRecordComplete, 1);
  Passes(1);  // and the next one armed
  EXPECT_EQ(m_board.Daq().ArmCount(), arms + 2);
  EXPECT_FALSE(m_log.Contains("CHECKING FAIL"));
}

// A record read as it fills is read again only once the board has filled a new column of
// the screen (of the zoom pane, the finer one, in zoom mode) and a frame asks for it: the
// loop rests, without a pass, while the record's write address stays in the column the
// last pass read (a frame that asks then is answered at once), and after it has left it
// until a frame asks. A key, a setting change and a full record end the rest at once; a
// stopped loop, roll mode, paused drawing and a forced refresh do not rest on a record.
TEST_F(SamplingTest, ARecordStillFillingIsReadAgainOnceTheBoardHasFilledANewColumn) {
  using End = CHardware::PassEnd;
  const auto restOnThread = [&] { return RestOnThread(&CHardware::RestWhileFilling); };
  // The rest's end, or none within 10 s: the rest is then ended by news, and the test fails.
  const auto ending = [&](std::future<End>& rest) -> std::optional<End> {
    if (rest.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return rest.get();
    hw.NotifyViewChanged();
    rest.get();
    return std::nullopt;
  };
  const auto restsNot = [&] {
    auto rest = std::async(std::launch::async, [&] { return hw.RestWhileFilling(); });
    return ending(rest) == End::kNextPass;
  };
  const struct {
    const char* what;
    int index, type, zoomSteps;  // no zoom pane below 0
    int columnPoints;
  } cases[] = {
      {"50 ms/div", 22, 0, -1, 20},
      {"200 ms/div, High resolution", 24, 3, -1, 20},
      {"200 ms/div, the zoom pane at 50 ms/div", 24, 0, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.m_nAcquisitionMode = static_cast<int16_t>(c.zoomSteps < 0 ? 110 : 111);
    s.m_nZoomSteps = static_cast<int16_t>(std::max(0, c.zoomSteps));
    StartFillingRecord(c.index);
    ASSERT_EQ(hw.m_bRecordComplete, 0);
    const uint64_t readAt = Now();
    const int read = FilledFinePoints();
    auto rest = restOnThread();
    for (int ms = 1; FilledFinePoints() / c.columnPoints == read / c.columnPoints; ++ms) {
      ASSERT_LT(ms, 100) << "the board filled no new column";
      EXPECT_TRUE(Resting(rest)) << ms - 1 << " ms after the read, in the column it read";
      // A frame that asks finds nothing new to read: answered at once, and the rest goes on.
      if (ms == 1) {
        EXPECT_TRUE(Answered(AskFrame())) << "a frame asked for the column read, and no answer came";
      }
      m_clock.Advance(1);
    }
    EXPECT_LT(Now() - readAt, CHardware::kUnaskedFillingReadMs) << "the column filled past the time of an unasked read";
    EXPECT_TRUE(Resting(rest)) << "a new column filled, and the loop read it before a frame asked";
    const uint32_t ask = AskFrame();
    EXPECT_EQ(ending(rest), End::kNextPass) << "a frame asked for a new column, and the loop went on resting";
    Passes(1);
    EXPECT_TRUE(Answered(ask)) << "the read did not answer the frame";
    // News and changes end the rest at once.
    rest = restOnThread();
    platform::SetEvent(hw.m_hKeyPadEvent.load());
    EXPECT_EQ(ending(rest), End::kReprogram);
    rest = restOnThread();
    hw.NotifyViewChanged();
    EXPECT_EQ(ending(rest), End::kNextPass);
  }
  // No rest on a record while the loop must pass.
  const struct {
    const char* what;
    std::function<void()> make, undo;
  } busy[] = {
      {"stopped", [&] { s.m_bRunning = 0; }, [&] { s.m_bRunning = 1; }},
      {"roll mode", [&] { s.m_nAcquisitionMode = 112; }, [&] { s.m_nAcquisitionMode = 110; }},
      {"drawing paused", [&] { hw.m_bDrawPaused = 1; }, [&] { hw.m_bDrawPaused = 0; }},
      {"a refresh forced", [&] { hw.g_nForceRefresh = 1; }, [&] { hw.g_nForceRefresh = 0; }},
  };
  for (const auto& b : busy) {
    SCOPED_TRACE(b.what);
    ASSERT_EQ(hw.m_bRecordComplete, 0);
    b.make();
    EXPECT_TRUE(restsNot());
    b.undo();
  }
  // A full record is read out whole at once, however little of its last column came.
  m_clock.Advance(static_cast<uint64_t>(std::ceil(m_board.Acquisition().LastRecord().endMs)) + 1 - Now());
  EXPECT_TRUE(restsNot());
  EXPECT_TRUE(restsNot());
}

// A record read as it fills is read no more often than the screen draws it: between two
// frames the board fills many columns (15 at 50 ms/div), and the loop reads the record
// once, when the frame asks for it, in every acquisition type; the frame then finds every
// column the board filled before it asked. Where no frame asks, the loop reads a new
// column once every kUnaskedFillingReadMs. The loop runs on a thread of its own; the
// clock moves to each frame while it rests.
TEST_F(SamplingTest, ARecordStillFillingIsReadOnceForEachFrameThatAsksForIt) {
  constexpr int kFrames = 12;
  constexpr uint64_t kFrameMs = CHardwareOverlay::kFrameInterval;
  const struct {
    const char* what;
    int index, type;
    bool asking;  // frames ask for the record
  } cases[] = {
      {"50 ms/div, Normal", 22, 0, true},
      {"50 ms/div, Peak detect", 22, 2, true},
      {"50 ms/div, Average", 22, 4, true},
      {"50 ms/div, High resolution", 22, 3, true},
      {"100 ms/div, Peak detect", 23, 2, true},
      {"200 ms/div, High resolution", 24, 3, true},
      {"50 ms/div, no frame asking", 22, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    StartFillingRecord(c.index);
    ASSERT_EQ(hw.m_bRecordComplete, 0);
    std::atomic<bool> stop{false};
    auto loop = LoopOnThread(stop);
    const int columnPoints = 20;  // the record's finest points a column
    platform::Clock& clock = platform::Clock::Instance();
    uint64_t frameAt = Now();
    int stale = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      frameAt += kFrameMs;
      while (Now() < frameAt) clock.MoveForWaiter(hw.m_hFrameAsked.get(), frameAt, [] { return false; });
      if (!c.asking) continue;
      const int column = FilledFinePoints() / columnPoints;
      auto drawn = std::async(std::launch::async, [&] { hw.AwaitFrameRecord(); });
      if (drawn.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "frame " << frame << ": no answer";
        m_clock.Advance(kFrameMs);
        drawn.get();
      }
      if (hw.m_nRestPoints / columnPoints != column) ++stale;
    }
    EXPECT_EQ(hw.m_bRecordComplete, 0) << "the record was full before the frames ended";
    stop = true;
    hw.NotifyViewChanged();
    const int reads = static_cast<int>(loop.get());
    EXPECT_EQ(stale, 0) << "frames that found the columns filled before them unread";
    if (c.asking) {
      EXPECT_EQ(reads, kFrames) << "reads of the record for " << kFrames << " frames";
    } else {
      EXPECT_NEAR(reads, kFrames * kFrameMs / CHardware::kUnaskedFillingReadMs, 1) << "reads without frames";
    }
  }
}

// The draw thread itself asks for a record that fills before each running frame: every
// frame it draws shows the record as read at the frame's own tick (the columns the board
// had filled when it asked), never a read the loop made unasked up to
// kUnaskedFillingReadMs before; and the loop reads once a frame. The loop and the draw
// thread run on threads of their own, the clock moving while the loop rests.
TEST_F(SamplingTest, TheDrawThreadAsksForTheFillingRecordBeforeEachRunningFrame) {
  constexpr uint32_t kFrames = 12;
  hw.m_Overlay.OpenOverlay();
  s.m_nAcquireType = 0;
  StartFillingRecord(22);  // 50 ms/div: a column a millisecond
  ASSERT_EQ(hw.m_bRecordComplete, 0);
  std::atomic<bool> stop{false};
  auto loop = LoopOnThread(stop);
  platform::ResetEvent(hw.m_hStopThreads);
  hw.m_hFrameDrawn->Reset();
  const uint32_t drawnBefore = hw.m_nFramesDrawn;
  platform::Thread draw([&] { hw.DrawThread(); });
  // Both threads end however the test ends.
  const auto end = [&] {
    stop = true;
    platform::SetEvent(hw.m_hStopThreads);
    draw.Join();
    const uint32_t reads = loop.get();
    platform::ResetEvent(hw.m_hStopThreads);
    return reads;
  };
  // A frame drawn, and the draw thread waiting for the next one's tick beside the resting
  // loop, within 10 s of real time: the time moves only where the test moves it.
  const auto drawnAfter = [&](uint32_t drawn) {
    const auto done = [&] {
      return hw.m_nFramesDrawn != drawn && hw.m_hFrameDrawn->IsSet() && platform::Clock::Instance().Waiters() >= 2;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    return done();
  };
  // The clock moves while the loop rests: to each time it looks at the board again, and
  // on to the next frame's tick.
  platform::Clock& clock = platform::Clock::Instance();
  uint32_t stale = 0;
  for (uint32_t frame = 0, drawn = drawnBefore; frame <= kFrames; ++frame, drawn = hw.m_nFramesDrawn) {
    const uint64_t frameAt = Now() + (frame == 0 ? 0 : CHardwareOverlay::kFrameInterval);
    if (frame > 0) hw.m_hFrameDrawn->Reset();
    while (Now() < frameAt) clock.MoveForWaiter(hw.m_hFrameAsked.get(), frameAt, [] { return false; });
    if (!drawnAfter(drawn)) {
      ADD_FAILURE() << "frame " << frame << ": not drawn";
      end();
      return;
    }
    if (hw.m_dwRestReadTick != hw.m_Overlay.m_dwLastFrameTick) ++stale;
  }
  const uint32_t reads = end();
  EXPECT_EQ(hw.m_bRecordComplete, 0) << "the record was full before the frames ended";
  EXPECT_EQ(stale, 0u) << "frames that drew a read older than their own tick";
  EXPECT_NEAR(reads, kFrames, 1) << "reads of the record for " << kFrames << " frames";
}

// A key released while a pass reads out: the settings change under the pass. The record it
// read was taken at the old settings and is left to the programming that follows, which
// measures its first record at once.
TEST_F(SamplingTest, ARecordReadWhileTheSettingsChangeIsLeftToTheNextProgramming) {
  s.m_bMeasureOn = 1;
  // 50 ms/div: a slow record read as it fills, pass after pass without a wait.
  s.SetTimeBaseHw(22);
  hw.NotifySettingChanged();
  g_nSkipCount = 0;
  Passes(2);
  m_clock.Advance(150);
  Passes(1);
  ASSERT_EQ(hw.m_bRecordComplete, 0);
  const std::vector<uint16_t> shown(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200);
  const int measured = GetMeasurement().m_nMeasurePasses;
  // The release of a time/div key at 200 us/div once the pass has looked for the wake-up
  // and for completions to skip: what it reads is the filling 50 ms/div record.
  s.SetTimeBaseHw(15);
  hw.NotifySettingChanged();
  platform::ResetEvent(hw.m_hKeyPadEvent.load());
  g_nSkipCount = 0;
  m_clock.Advance(400);  // past the measurement interval
  EXPECT_EQ(hw.RunSamplingPass(), CHardware::PassEnd::kNextPass);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), hw.m_Overlay.m_pTraceCh1.get()))
      << "the old record was drawn as if taken at 200 us/div";
  EXPECT_EQ(GetMeasurement().m_nMeasurePasses, measured) << "the old record was measured as if taken at 200 us/div";
  // The programming the wake-up brings: its first whole record is measured, not held back
  // by the interval since the last measurement.
  hw.ProgramAcquisition();
  Passes(1);
  const int afterFirst = GetMeasurement().m_nMeasurePasses;
  EXPECT_EQ(afterFirst, measured + 1);
  m_clock.Advance(20);
  hw.ProgramAcquisition();
  Passes(1);
  EXPECT_EQ(GetMeasurement().m_nMeasurePasses, afterFirst + 1) << "20 ms after the last measurement";
  // Without a new programming the interval holds the next measurement back again.
  Passes(1);
  EXPECT_EQ(GetMeasurement().m_nMeasurePasses, afterFirst + 1);
}

// A setting change while the loop waits abandons the armed acquisition. Where that one
// completes while the loop programs anew, its completion ends no later wait: the next pass
// reads its own record once that has completed, in Normal sweep drawn where the new delay
// puts the trigger. (Taken for the next one's, it ended that wait at once: the pass read
// the new acquisition before its trigger, and in Normal sweep kept the trace taken at the
// old delay, whose readouts it measured.)
TEST_F(SamplingTest, TheCompletionOfAnAbandonedAcquisitionEndsNoLaterWait) {
  s.m_nTriggerMode = s.m_nRunTriggerMode = kNormal;
  Passes(2);
  // The delay half a division on: half a period of the 1 kHz sine at 1 ms/div.
  s.SetDelay(25.0);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
  hw.NotifySettingChanged();
  ASSERT_EQ(hw.RunSamplingPass(), CHardware::PassEnd::kReprogram);  // armed, then woken by the change
  const board::FpgaAcquisition::Record abandoned = m_board.Acquisition().LastRecord();
  m_clock.Advance(static_cast<uint64_t>(std::ceil(abandoned.endMs)) + 1 - Now());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m_board.Acquisition().PacerSettled()) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the board never completed the abandoned record";
    std::this_thread::yield();
  }
  hw.ProgramAcquisition();
  Passes(1);
  const board::FpgaAcquisition::Record read = m_board.Acquisition().LastRecord();
  EXPECT_NE(read.arm, abandoned.arm);
  EXPECT_LT(read.endMs, static_cast<double>(Now()) + 1.0) << "read before its record completed";
  EXPECT_TRUE(hw.m_bTriggered);
  // Half a period on: the sine's highest and lowest a quarter division either side of the
  // middle change places.
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[625], CodeOf(-1.0));
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[675], CodeOf(1.0));
}

// Acquisitions take the time of their records: the record the program programs at 1 ms/div
// (50000 addresses a division) and at 1 us/div (addresses of 1 ns), with its trigger
// point in the middle.
TEST_F(SamplingTest, AcquisitionsPerSecondFollowTheRecordDurations) {
  struct Case {
    int timeBase;
    double frequency;  // of the sine triggered on, far faster than the records
    double addressSeconds;
  };
  const Case cases[] = {{17, 10000, 20e-9}, {8, 1e7, 1e-9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeBase);
    m_board.Acquisition().SetSignal(0, {"sine", c.frequency, 1.0, 0.0, 0.0});
    s.SetTimeBaseHw(c.timeBase);
    hw.NotifySettingChanged();
    Passes(3);  // the change and the records it discards
    const uint64_t start = Now();
    int acquisitions = 0;
    for (; Now() - start < 1000; ++acquisitions) Passes(1);
    const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    const double recordMs = r.length * r.addressSeconds * 1000.0;
    EXPECT_DOUBLE_EQ(r.addressSeconds, c.addressSeconds);
    EXPECT_NEAR(r.endMs - r.startMs, recordMs, recordMs * 0.01);  // and a wait for the trigger
    const double expected = 1000.0 / recordMs;
    EXPECT_NEAR(acquisitions * 1000.0 / static_cast<double>(Now() - start), expected, expected * 0.1);
  }
}

TEST_F(SamplingTest, RawTransferBlocksAreServedWhileDrawingIsPaused) {
  hw.m_bDrawPaused = 1;
  hw.dAccessSRAMCount = 3;
  hw.m_bRawTransferRequest = 1;
  m_board.GetFpga().ClearWrites();
  Passes(1);
  EXPECT_EQ(hw.m_nSramAccessState, 2);
  EXPECT_EQ(hw.m_bRawTransferRequest, 0);
  EXPECT_TRUE(m_log.Contains("ACCESSING : dAccessSRAMCount:[3]\r\n"));
  EXPECT_TRUE(m_log.Contains("COMPLETE : dAccessSRAMCount:[3]\r\n"));
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x70), 0u);
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x74), 30000u);
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x64), 1u);
  EXPECT_EQ(hw.m_nPassCount, 1);  // counted, not processed
}

// The volts a division of a status-bar scale label such as "500mV/" or "10V/".
double LabelVolts(const std::string& label) {
  size_t used = 0;
  const double value = std::stod(label, &used);
  const char prefix = label[used];
  return prefix == 'k' ? value * 1e3 : prefix == 'm' ? value * 1e-3 : value;
}

// Every range through the setter the volts/div keys use, with the 10:1 probe at the tip
// and in the settings: a sine of three divisions at the scale the channel's label shows
// spans 3 x 48 codes of the trace (within one converter code at each peak), so a step
// between any two ranges changes the trace by the ratio of their labels.
TEST_F(SamplingTest, EveryRangeShowsTheSignalAtTheScaleItsLabelSays) {
  s.SetChannelProbeValue(0, 10);
  for (int range = 0; range < 14; ++range) {
    const std::string label = CScopeStatusBar::GetStrVolt(range, 10);
    SCOPED_TRACE(label);
    m_board.Acquisition().SetSignal(0, {"sine", 1000, 1.5 * LabelVolts(label), 0.0, 0.0, 10});
    s.SetVoltDivisionHw(0, range, 0);
    hw.NotifySettingChanged();
    const int processed = hw.m_nPassCount;
    Passes(4);  // the change's programming and the two records its relays discard
    ASSERT_EQ(hw.m_nPassCount, processed + 1);
    const auto [low, high] = std::minmax_element(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200);
    EXPECT_NEAR(*high - *low, 3 * 48, 2);
  }
}

// A raw-data transfer stops the acquisition and pauses drawing, then asks for block after
// block; the stopped loop serves each on its next pass without resting between quiet
// passes, so a block costs the pass's own sleeps (10 ms after the read, 11 ms paused).
TEST_F(SamplingTest, AStoppedLoopServesRawBlocksPassAfterPassWithoutResting) {
  // The loop's rest on a thread of its own: true when it waited on the clock (released by
  // a key), false when it went on at once.
  const auto rests = [&] {
    const int before = platform::Clock::Instance().Waiters();
    auto rest = std::async(std::launch::async, [&] { return hw.RestWhileStopped(); });
    while (rest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (platform::Clock::Instance().Waiters() > before) {
        platform::SetEvent(hw.m_hKeyPadEvent.load());
        EXPECT_EQ(rest.get(), CHardware::PassEnd::kReprogram);
        return true;
      }
      std::this_thread::yield();
    }
    EXPECT_EQ(rest.get(), CHardware::PassEnd::kNextPass);
    return false;
  };
  s.SetRunStop(0);
  hw.m_bDrawPaused = 1;
  Passes(1);
  constexpr int kBlocks = 5;
  const uint64_t start = Now();
  for (int16_t block = 0; block < kBlocks; ++block) {
    SCOPED_TRACE(block);
    hw.dAccessSRAMCount = block;
    hw.m_nSramAccessState = 0;
    hw.m_bRawTransferRequest = 1;
    EXPECT_FALSE(rests());
    ASSERT_EQ(hw.RunSamplingPass(), CHardware::PassEnd::kNextPass);
    EXPECT_EQ(hw.m_nSramAccessState, 2);
    EXPECT_EQ(hw.m_bRawTransferRequest, 0);
  }
  EXPECT_EQ(Now() - start, kBlocks * 21u);
  // Drawing resumed, a quiet stopped loop rests again.
  hw.m_bDrawPaused = 0;
  EXPECT_TRUE(rests());
}

TEST_F(SamplingTest, WaitsOfOtherThreadsEndAtTheirLimit) {
  hw.dAcquisitionStep = 11;
  EXPECT_FALSE(hw.WaitAcquisitionIdle(50));
  hw.dAcquisitionStep = 8;
  EXPECT_TRUE(hw.WaitAcquisitionIdle(50));
  hw.dAcquisitionStep = 0;
  // No sampling thread serves the block: the request is withdrawn.
  EXPECT_FALSE(hw.ReadRawBlock(2, 100));
  EXPECT_EQ(hw.m_bRawTransferRequest, 0);
  EXPECT_EQ(hw.m_nSramAccessState, 0);
  EXPECT_TRUE(m_log.Contains(">>> Memory block 2 not served\r\n"));
}

// Auto with readouts shown, a level the signal crosses or never reaches. A triggered
// record is processed at every pass. A free-running one (a 733 Hz square of 0.5 V, the
// level far above it) starts wherever the re-arm put it: it enters the trace
// store only in a pass that measures it, and its frame is held until the GUI thread shows
// its readouts, so the screen, its readouts and the port's answers read one record.
TEST_F(SamplingTest, AFreeRunningRecordReachesTheTracesOnlyWithItsMeasurement) {
  struct Case {
    const char* name;
    board::SignalSource signal;
    bool free;
  };
  const Case cases[] = {{"triggered sine", {"sine", 700, 1.0, 0.0, 0.0}, false},
                        {"free-running square", {"square", 733, 0.5, 0.0, 0.0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_board.Acquisition().SetSignal(0, c.signal);
    if (c.free) s.SetTriggerLevelHw(0, 96);
    s.m_bMeasureOn = 1;
    hw.NotifySettingChanged();
    Passes(3);  // the change and the records it discards
    hw.ShowHeldFrame();
    int passes = 0, changes = 0, measured = 0;
    const int processedBefore = hw.m_nPassCount;
    for (const uint64_t start = Now(); Now() - start < 2000; ++passes) {
      const std::vector<uint16_t> before(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200);
      const int measures = GetMeasurement().m_nMeasurePasses;
      Passes(1);
      const bool changed = !std::equal(before.begin(), before.end(), hw.m_Overlay.m_pTraceCh1.get());
      const bool measuredNow = GetMeasurement().m_nMeasurePasses != measures;
      changes += changed;
      measured += measuredNow;
      if (c.free) {
        ASSERT_EQ(hw.m_bTriggered, 0) << "pass " << passes;
        ASSERT_TRUE(!changed || measuredNow) << "pass " << passes << ": a record drawn that nothing measured";
        ASSERT_EQ(hw.FrameHeld(), measuredNow) << "pass " << passes;
      }
      hw.ShowHeldFrame();  // the GUI thread's part, at once
      EXPECT_FALSE(hw.FrameHeld());
    }
    const int processed = hw.m_nPassCount - processedBefore;
    EXPECT_GE(measured, 4);
    if (c.free) {
      EXPECT_GE(changes, 3) << "the free-running records all looked alike";
      EXPECT_EQ(processed, measured) << "of " << passes << " passes";
      EXPECT_GT(passes, 10 * measured);
    } else {
      EXPECT_EQ(processed, passes);
    }
  }
}

// A hold the GUI thread never ends ends by itself.
TEST_F(SamplingTest, AHeldFrameIsDrawnAtTheLatestWhenTheHoldRunsOut) {
  hw.HoldFrame();
  EXPECT_EQ(hw.FrameHoldLeft(), CHardware::kFrameHoldMs);
  m_clock.Advance(CHardware::kFrameHoldMs - 1);
  EXPECT_EQ(hw.FrameHoldLeft(), 1u);
  EXPECT_TRUE(hw.FrameHeld());
  m_clock.Advance(1);
  EXPECT_EQ(hw.FrameHoldLeft(), 0u);
  EXPECT_FALSE(hw.FrameHeld());
}

TEST_F(SamplingTest, AReaderHoldingTheLockNeverSeesAHalfProcessedRecord) {
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    for (int i = 0; i < 40; ++i) {
      // Alternate the signal so every record differs from the one before.
      s.m_Channel1.m_nVoltIndex = i % 2 ? 5 : 6;
      hw.RunSamplingPass();
    }
    done = true;
  });
  int looks = 0;
  while (!done) {
    std::lock_guard lock(g_csHardware);
    ASSERT_EQ(hw.m_bDataValid, 1);
    ASSERT_TRUE(std::equal(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200,
                           hw.m_Overlay.m_pBackupTraceCh1.get()));
    ++looks;
  }
  sampler.join();
  EXPECT_GT(looks, 0);
  EXPECT_EQ(hw.m_nPassCount, 40);
}

}  // namespace
}  // namespace hwtest
