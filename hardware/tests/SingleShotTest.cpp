// A single shot at every delay a person can set, through the whole chain: the record the
// simulated board takes, read out by the hardware object, placed on the screen by the
// trace store and measured by the engine, as the sampling loop runs them pass by pass on
// virtual time. On both models, in every acquisition type and at several time bases, the
// sweep armed once and then re-armed after each shot (as RUN/STOP arms the next one), the
// delay walked from the record's pre-trigger limit through its middle and past its
// post-trigger half to the post-trigger limit: the stopped shot draws, at every point
// whose time the record holds, a code the board sampled within a column of that time,
// draws nothing where the record holds no sample, and its Avg(1) reads the mean of those
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/DaqDriver.h"
#include "board/FpgaAcquisition.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "measure/tests/ReadoutNumber.h"
#include "menu/ButtonActionTrigger.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

constexpr int kSingle = 1155;
constexpr int kAverageEntry = 14;  // Avg in the result table

struct ModelCase {
  const char* name;
  int boardModel;
  WORD modelFlag;
};
constexpr ModelCase kModels[] = {{"2 GS/s", 0, 1}, {"1 GS/s", 2, 0}};

struct TypeCase {
  const char* name;
  int16_t type;
  int points;  // the display record's points
};
constexpr TypeCase kTypes[] = {{"Normal", 0, 1200}, {"Peak detect", 2, 1200}, {"Average", 4, 1200}, {"Hi-Res", 3, 12000}};

// A sine of 1.5 V at 1 V/div whose period (1.31 divisions of the time base) is no whole
// fraction of the record, so that a shot shown at another time than its columns say draws
// other codes.
board::BoardConfig SineOf(const ModelCase& model) {
  board::BoardConfig config;
  config.model = model.boardModel;
  config.ch1 = {"sine", 1000.0, 1.5, 0.0, 0.0};
  return config;
}

class SingleShot : public SamplingFixture, public ::testing::WithParamInterface<int> {
 protected:
  SingleShot() : SamplingFixture(SineOf(kModels[GetParam()])), m_model(kModels[GetParam()]) {
    CopyShippedCalibration(m_root);
    s.m_nModelFlag = m_model.modelFlag;
    s.ReloadCalibration();
    s.m_nTimeReference = 1;  // centre
    s.SetChannelProbeValue(0, 1);
    s.SetChannelShow(0, 1);
    s.SetVoltDivisionHw(0, 5, 0);  // 1 V/div
    s.SetChannelPosition(0, 0, 1);
    s.SetEdgeTriggerSource(1);
    GetMeasurement().m_strNoSignal = "No signal";
    CScopeView& view = GetScopeView();
    view.DeleteMeasureReadouts();
    view.CreateMeasureReadout(0, 0, kAverageEntry, 0);
    s.m_bMeasureOn = 1;
  }
  ~SingleShot() override { GetScopeView().DeleteMeasureReadouts(); }

  // The sweep armed in Single at a time base and type, the delay 0, its first shot taken.
  void ArmSingle(int index, int16_t type) {
    m_board.Acquisition().SetSignal(0, {"sine", 1.0 / (1.31 * SecondsPerDivision(index)), 1.5, 0.0, 0.0});
    s.SetTriggerMode(kSingle);
    s.m_nSavedTriggerMode = kSingle;
    s.m_nAcquireType = type;
    s.m_nRecordLength = type == 3 ? 12000 : 1200;
    s.SetRunStop(1);
    s.SetTimeBaseHw(index);
    s.SetDelay(0.0);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    ASSERT_TRUE(ShotTaken());
  }

  // Moves the stopped screen to a delay (as the position keys do) and arms the next shot
  // (as RUN/STOP does in a stopped Single sweep); false when no shot stopped the sweep.
  bool ShootAt(double delay) {
    MoveDelay(delay);
    s.SetRunStop(1);
    hw.ForceTriggerPositionSetting();
    hw.m_Overlay.ClearBuffers();
    hw.NotifySettingChanged();
    return ShotTaken();
  }

  // Runs passes until the shot stops the sweep, then the stopped passes that show and
  // measure it.
  bool ShotTaken() {
    for (int pass = 0; pass < 20 && s.m_bRunning; ++pass) Passes(1);
    if (s.m_bRunning) return false;
    m_clock.Advance(400);  // past the readouts' interval
    const int before = GetMeasurement().m_nMeasurePasses;
    for (int pass = 0; pass < 10 && GetMeasurement().m_nMeasurePasses == before; ++pass) Passes(1);
    return GetMeasurement().m_nMeasurePasses != before;
  }

  // The drawn trace against the board's record: "point: what" texts for the points that
  // hold no sample of their time, or one where the record holds none; the mean of the
  // samples at the points' times in `mean`, the points whose times the record holds in
  // `sampled`.
  std::vector<std::string> Misdrawn(int points, double& mean, int& sampled) {
    const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    board::FpgaAcquisition& fpga = m_board.Acquisition();
    const double perColumn = SecondsPerDivision(s.m_nTimeBaseIndex) / 50.0 / r.addressSeconds;
    const double reach = 1.5 * perColumn;  // the addresses either side a point may show
    const auto length = static_cast<double>(r.length);
    const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    // Trace codes: 512 - 2 x the converter's code.
    const auto traceCode = [](int raw) { return 512 - 2 * raw; };
    std::vector<std::string> wrong;
    double sum = 0;
    sampled = 0;
    for (int j = 0; j < points; ++j) {
      // Column x shows the time x - 300 - delay columns after the trigger.
      const double column = (j + 0.5) * 600.0 / points;
      const double address = (column - 300.0 - s.GetDelay()) * perColumn + static_cast<double>(r.triggerAddress);
      const double low = address - reach, high = address + reach;
      std::ostringstream what;
      if (high < 0.0 || low >= length) {
        if (trace[j] != 0) what << "code " << trace[j] << " where the record holds no sample";
      } else if (low >= 0.0 && high < length) {
        int least = 512, most = 0;
        for (int k = 0; k <= 32; ++k) {
          const int code = traceCode(fpga.SampleAt(static_cast<int64_t>(low + (high - low) * k / 32)) & 0xFF);
          least = std::min(least, code);
          most = std::max(most, code);
        }
        const int at = fpga.SampleAt(static_cast<int64_t>(address)) & 0xFF;
        sum += (128 - at) / 24.0;
        ++sampled;
        if (trace[j] == 0) {
          what << "no sample where the record holds " << traceCode(at);
        } else if (trace[j] < least - 2 || trace[j] > most + 2) {
          what << "code " << trace[j] << ", the samples within a column of its time " << least << " to " << most;
        }
      }
      if (!what.str().empty()) wrong.push_back(std::to_string(j) + ": " + what.str());
    }
    mean = sampled ? sum / sampled : 0.0;
    return wrong;
  }

  // Avg(1) as the screen's readout reads it.
  std::string AverageText() {
    CScopeView& view = GetScopeView();
    std::lock_guard lock(view.m_csResults);
    return view.ResultTable(0).Text(kAverageEntry);
  }
  // Whether Avg(1) reads the mean of the samples shown.
  testing::AssertionResult AverageReads(double mean) {
    const std::string text = AverageText();
    const std::optional<double> average = measure_test::Number(text);
    if (average && std::fabs(*average - mean) < 0.1) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "Avg(1) reads " << text << ", the samples shown " << mean << " V";
  }

  // The delays walked at the time base shown (columns, the delay setting's sign: the
  // screen's centre `-delay` columns after the trigger): both limits and the columns just
  // inside them, the record's middle, its ends at the post-trigger side (a record of
  // `half` columns each side of its middle) and the delays past them.
  std::vector<double> Delays(double half) const {
    const double most = s.GetMaxDelay(), least = s.GetMinDelay();
    std::set<double> delays = {most,          most - 1.0,   most - 300.0, 300.0,   0.0,     -300.0,        -half + 1.0,
                               -half,         -half - 1.0,  -601.0,       -700.0,  -1000.0, -1001.0,       -1500.0,
                               -2.0 * half,   least + 1.0,  least};
    std::vector<double> walked;
    for (auto it = delays.rbegin(); it != delays.rend(); ++it)
      if (*it <= most && *it >= least) walked.push_back(*it);
    return walked;
  }

  // What a shot shows: its record's trigger address, the trace drawn and Avg(1).
  struct Shown {
    int64_t triggerAddress;
    std::vector<uint16_t> trace;
    double average;
  };
  Shown ShownNow(int points) {
    const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    return Shown{m_board.Acquisition().LastRecord().triggerAddress, std::vector<uint16_t>(trace, trace + points),
                 measure_test::Number(AverageText()).value_or(NAN)};
  }
  // Whether a shot shows what one taken at rest at its delay shows, but for the trigger's
  // place between two samples (a few codes).
  static testing::AssertionResult ShowsAsAtRest(const Shown& now, const Shown& rest) {
    if (now.triggerAddress != rest.triggerAddress) {
      return testing::AssertionFailure() << "the shot taken at another delay (trigger address " << now.triggerAddress
                                         << ", at rest " << rest.triggerAddress << ")";
    }
    int worst = 0;
    for (size_t i = 0; i < rest.trace.size(); ++i) worst = std::max(worst, std::abs(now.trace[i] - rest.trace[i]));
    if (worst > 12) return testing::AssertionFailure() << "the trace drawn is not the shot's (" << worst << " codes off)";
    if (!(std::fabs(now.average - rest.average) <= 0.02))
      return testing::AssertionFailure() << "Avg(1) reads another record: " << now.average << ", at rest " << rest.average;
    return testing::AssertionSuccess();
  }
  // The delay set by the position keys.
  void MoveDelay(double delay) {
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
  }
  // The looks a test takes at the loop's steps hold its words: they go with them, however
  // the test ends.
  struct StoreHookGuard {
    CHardware& hw;
    ~StoreHookGuard() { hw.dAcquisitionStep.SetStoreHook(nullptr); }
  };

  platform::test::TempRoot m_root;
  ModelCase m_model;
};

TEST_P(SingleShot, EveryDelayShowsAndMeasuresTheShotTakenThere) {
  // 10 us/div, 100 us/div and 1 ms/div: the record's middle 5,000, 500 and 500 columns
  // from its ends on the 2 GS/s model, 300 columns on the 1 GS/s one from 100 us/div on.
  for (const int index : {11, 14, 17}) {
    for (const TypeCase& type : kTypes) {
      ArmSingle(index, type.type);
      const double half = static_cast<double>(hw.GetRecordLength() / 2) / (hw.GetAddressesPerDivision() / 50.0);
      for (const double delay : Delays(half)) {
        SCOPED_TRACE(testing::Message() << m_model.name << ", " << type.name << ", " << SecondsPerDivision(index) * 1e6
                                        << " us/div, the screen's centre " << -delay << " columns after the trigger");
        ASSERT_TRUE(ShootAt(delay));
        ASSERT_EQ(s.GetDelay(), delay);
        double mean = 0;
        int sampled = 0;
        const std::vector<std::string> wrong = Misdrawn(type.points, mean, sampled);
        EXPECT_GT(sampled, type.points / 3);  // the screen shows a part of the record at every delay
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " points misdrawn, first " << wrong.front() << ", last "
                                   << wrong.back();
        EXPECT_TRUE(AverageReads(mean));
      }
    }
  }
}

// ===== A new shot armed against the sampling loop

// Where RUN/STOP's new shot meets the loop, counted in steps the loop stores from the press
// on: its set-up (running again, the trigger placed at the delay set, the screen cleared)
// at `setup`; its answer to the step it then finds, the restart word (`restart`) or a
// programming request, `answer` steps later; the follow-up timer, which clears the restart
// word, `timer` steps after that (-1: after the shot). Any of them may come late, as a
// loaded GUI thread makes them.
struct Press {
  int setup, answer;
  bool restart;
  int timer;
};

std::ostream& operator<<(std::ostream& out, const Press& p) {
  out << "the set-up at the press's step " << p.setup << ", ";
  out << (p.restart ? "the restart word " : "a programming request ") << p.answer << " steps later, the timer ";
  if (p.timer < 0) return out << "after the shot";
  return out << p.timer << " steps after it";
}

// The presses a run takes: at every step of the stopped pass the press meets, the set-up
// with its answer and the timer at once (the restart word cleared before any pass reads it)
// and with a programming request, and as many more as a seed draws (QUORLIN_SWEEP_SEED sets
// it; QUORLIN_SWEEP_FULL=1 takes every press within kLate steps).
std::vector<Press> Presses(int steps) {
  constexpr int kLate = 20, kDrawn = 8;
  const char* full = std::getenv("QUORLIN_SWEEP_FULL");
  const char* seed = std::getenv("QUORLIN_SWEEP_SEED");
  std::mt19937 draw(seed != nullptr && *seed != '\0' ? static_cast<unsigned>(std::stoul(seed)) : 109u);
  const auto late = [&] { return static_cast<int>(draw() % (kLate + 1)); };
  std::vector<Press> presses;
  for (int setup = 0; setup < steps; ++setup) {
    if (full != nullptr && std::string(full) == "1") {
      for (int answer = 0; answer <= kLate; ++answer)
        for (const bool restart : {true, false})
          for (int timer = -1; timer <= kLate; ++timer) presses.push_back({setup, answer, restart, timer});
      continue;
    }
    presses.push_back({setup, 0, true, 0});
    presses.push_back({setup, 0, false, -1});
    for (int i = 0; i < kDrawn; ++i) presses.push_back({setup, late(), draw() % 2 == 0, late() - 1});
  }
  return presses;
}

// Frees a loop that waits for an acquisition nobody armed (a pass that started stopped and
// found the sweep running): it would wait for ever. Looks every 100 ms; a loop standing
// blocked at that wait for ten looks is woken with a programming request and reported.
class UnarmedWaitWatch {
 public:
  explicit UnarmedWaitWatch(CHardware& hw, board::DaqDriver& daq) : m_loop(platform::test::CurrentThreadId()) {
    m_thread = std::thread([this, &hw, &daq] {
      int still = 0;
      for (uint64_t seen = m_stores; !m_end; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
        const bool waiting = !m_held && m_stores == seen && hw.dAcquisitionStep == 8 && !daq.Armed() &&
                             platform::test::AwaitBlocked(m_loop) && m_stores == seen;
        still = waiting ? still + 1 : 0;
        seen = m_stores;
        if (still < 10) continue;
        m_freed = true;
        still = 0;
        platform::SetEvent(hw.m_hKeyPadEvent.load());
      }
    });
  }
  ~UnarmedWaitWatch() {
    m_end = true;
    m_thread.join();
  }
  void Stored() { ++m_stores; }
  // A loop that waits for another thread the test runs against it (held) is not looked at.
  void Hold(bool held) { m_held = held; }
  bool Freed() { return m_freed.exchange(false); }

 private:
  pid_t m_loop;
  std::atomic<uint64_t> m_stores{0};
  std::atomic<bool> m_end{false}, m_freed{false}, m_held{false};
  std::thread m_thread;
};

// Every new shot of a stopped Single sweep, wherever its press meets the sampling loop,
// stops on a shot armed after its set-up, at the delay set, and shows and measures that
// record: a stopped pass that read the last shot as the set-up came, or the timer clearing
// the restart word before the pass that had read it ended, stopped the new sweep on the
// last shot's record ("Stop" beside the record of the delay before, or beside a blank
// screen), and a pass that started stopped waited for an acquisition nobody armed.
TEST_P(SingleShot, EveryNewShotTakesItsOwnRecordWhereverThePressMeetsTheLoop) {
  const StoreHookGuard unhook{hw};
  struct Base {
    int index;
    TypeCase type;
  };
  // 100 us/div, and High resolution at 50 ns/div.
  for (const Base& base : {Base{14, kTypes[0]}, Base{4, kTypes[3]}}) {
    ArmSingle(base.index, base.type.type);
    // What a shot taken at rest at each delay walked shows.
    const double delays[] = {0.0, 250.0, -250.0};
    std::map<double, Shown> atRest;
    for (const double delay : delays) {
      ASSERT_TRUE(ShootAt(delay));
      atRest[delay] = ShownNow(base.type.points);
      const std::vector<uint16_t>& trace = atRest[delay].trace;
      const auto drawn = std::count_if(trace.begin(), trace.end(), [](uint16_t code) { return code != 0; });
      ASSERT_GT(drawn, base.type.points / 3);
      ASSERT_TRUE(std::isfinite(atRest[delay].average));
    }
    // The steps of a stopped pass.
    int steps = 0;
    hw.dAcquisitionStep.SetStoreHook([&](int16_t) { ++steps; });
    Passes(1);
    UnarmedWaitWatch watch(hw, m_board.Daq());
    int walked = 0;
    for (const Press& press : Presses(steps)) {
      const double delay = delays[++walked % std::size(delays)];
      SCOPED_TRACE(testing::Message() << m_model.name << ", " << base.type.name << ", "
                                      << SecondsPerDivision(base.index) * 1e9 << " ns/div, the delay " << delay
                                      << ": " << press);
      MoveDelay(delay);
      int stored = 0, armsAtSetup = 0;
      const int answer = press.setup + press.answer, timer = press.timer < 0 ? -1 : answer + press.timer;
      hw.dAcquisitionStep.SetStoreHook([&](int16_t) {
        watch.Stored();
        if (stored == press.setup) {
          hw.StartSingleShot();
          armsAtSetup = m_board.Daq().ArmCount();
        }
        if (stored == answer && press.restart) hw.m_bSingleRestart = 1;
        if (stored == answer && !press.restart) {
          hw.g_nForceRefresh = 0;
          hw.NotifySettingChanged();
        }
        if (stored == timer) GetScopeView().OnTimer(TIMER_RUNSTOP_SINGLE);
        ++stored;
      });
      for (int pass = 0; pass < 40 && (stored <= std::max(answer, timer) || s.m_bRunning); ++pass) Passes(1);
      hw.dAcquisitionStep.SetStoreHook(nullptr);
      ASSERT_FALSE(watch.Freed()) << "a pass waited for an acquisition nobody armed";
      ASSERT_EQ(s.m_bRunning, 0) << "no shot stopped the sweep";
      const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
      ASSERT_TRUE(r.triggered && r.arm > armsAtSetup)
          << "stopped on a record armed before the set-up (arm " << r.arm << ", " << armsAtSetup << " at the set-up)";
      ASSERT_TRUE(ShotTaken());
      ASSERT_TRUE(ShowsAsAtRest(ShownNow(base.type.points), atRest[delay]));
    }
  }
}

// ===== An arm whose set-up the loop's steps fall into

// An arm path run on a thread of its own, as the GUI thread runs it, against the sampling
// loop on the test's thread, one of the two moving at a time. The loop hands the arm its
// turn at the step the arm starts on. The arm hands it back after each change of the
// sweep's run state or mode it makes, to take it again `gaps[i]` loop steps later (the
// i-th change; none past the list), as it begins to wait for a loop step, to take it again
// at the first step its wait takes, and as it ends. An arm standing blocked elsewhere (on
// the trace store's lock, which the loop holds at that step) lets the loop go on until
// it frees the lock, then finishes its turn before the loop's next step.
class ArmAgainstLoop {
 public:
  ArmAgainstLoop(CHardware& hw, int start, std::vector<int> gaps, std::function<void()> path)
      : m_hw(hw), m_toStart(start), m_gaps(std::move(gaps)) {
    s_current = this;
    SetSweepChangeHook([] { s_current.load()->Changed(); });
    m_hw.dAcquisitionStep.SetAwaitHook([this](CAcquisitionStep::Accepts accepts) {
      if (OnArmThread()) HandBack(std::nullopt, accepts);
    });
    m_thread = std::thread([this, path = std::move(path)] {
      {
        std::unique_lock lock(m_mutex);
        m_tid = platform::test::CurrentThreadId();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_turn == Turn::kArm || m_released; });
      }
      path();
      std::lock_guard lock(m_mutex);
      m_ended = true;
      m_turn = Turn::kLoop;
      m_changed.notify_all();
    });
    // The loop looks at the arm's thread by its id: known before the loop's first step.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_tid != 0; });
  }
  ~ArmAgainstLoop() {
    Release();
    m_thread.join();
    m_hw.dAcquisitionStep.SetAwaitHook(nullptr);
    SetSweepChangeHook(nullptr);
    s_current = nullptr;
  }
  ArmAgainstLoop(const ArmAgainstLoop&) = delete;
  ArmAgainstLoop& operator=(const ArmAgainstLoop&) = delete;

  // From the loop's store hook, at each step it stores.
  void LoopStep(int16_t step) {
    std::unique_lock lock(m_mutex);
    AwaitTurnBack(lock);
    if (m_ended || m_released) return;
    bool due = false;
    if (m_toStart >= 0) {
      due = m_toStart-- == 0;
    } else if (m_awaiting != nullptr) {
      due = m_awaiting(step);
    } else if (m_gapLeft) {
      due = (*m_gapLeft)-- == 0;
    }
    if (!due) return;
    m_awaiting = nullptr;
    m_gapLeft.reset();
    m_turn = Turn::kArm;
    m_changed.notify_all();
    AwaitTurnBack(lock);
  }
  bool Ended() {
    std::lock_guard lock(m_mutex);
    return m_ended;
  }
  // The loop takes no more steps: the arm runs on alone (its waits for the loop end at
  // their bounds).
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  enum class Turn { kLoop, kArm };

  bool OnArmThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
  void Changed() {
    if (!OnArmThread()) return;
    std::unique_lock lock(m_mutex);
    const int gap = m_changes < m_gaps.size() ? m_gaps[m_changes] : 0;
    ++m_changes;
    lock.unlock();
    HandBack(gap, nullptr);
  }
  // On the arm's thread: the loop's turn until the gap has passed or the wait takes a step.
  void HandBack(std::optional<int> gap, CAcquisitionStep::Accepts accepts) {
    std::unique_lock lock(m_mutex);
    if (m_released) return;
    m_gapLeft = gap;
    m_awaiting = accepts;
    m_turn = Turn::kLoop;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_turn == Turn::kArm || m_released; });
  }
  // On the loop's thread: until the arm hands the turn back, ends, or stands blocked outside
  // its turns: at two looks 100 us apart (a lock held a moment passes), or at once where
  // it stood so at the loop's step before.
  void AwaitTurnBack(std::unique_lock<std::mutex>& lock) {
    const auto back = [&] { return m_turn == Turn::kLoop || m_ended || m_released; };
    const auto blockedOutside = [&, tid = m_tid] {
      lock.unlock();
      const bool blocked = platform::test::AwaitBlocked(tid);
      lock.lock();
      return blocked && !back();
    };
    if (std::exchange(m_outside, false) && !back() && blockedOutside()) {
      m_outside = true;
      return;
    }
    for (int blocked = 0; blocked < 2;) {
      if (m_changed.wait_for(lock, std::chrono::microseconds(100), back)) return;
      blocked = blockedOutside() ? blocked + 1 : 0;
    }
    m_outside = true;
  }

  static inline std::atomic<ArmAgainstLoop*> s_current{nullptr};
  CHardware& m_hw;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Turn m_turn = Turn::kLoop;
  bool m_ended = false, m_released = false;
  bool m_outside = false;  // the arm stood blocked outside its turns at the loop's last look
  int m_toStart;
  std::vector<int> m_gaps;
  size_t m_changes = 0;
  std::optional<int> m_gapLeft;
  CAcquisitionStep::Accepts m_awaiting = nullptr;
  pid_t m_tid = 0;
  std::thread m_thread;
};

// Where an arm meets the loop: it starts at the loop's step `start` (counted from the
// first pass after the state before it was set), lets the loop take `gaps[i]` steps after
// its i-th change of the sweep's state, and the Single follow-up timer comes `timer` steps
// after the arm's end (-1: after the shot).
struct Meeting {
  int start;
  std::vector<int> gaps;
  int timer;
};

std::ostream& operator<<(std::ostream& out, const Meeting& m) {
  out << "the arm from the loop's step " << m.start << ", loop steps after each change of the sweep:";
  for (const int gap : m.gaps) out << " " << gap;
  if (m.timer < 0) return out << ", the timer after the shot";
  return out << ", the timer " << m.timer << " steps after the arm";
}

// The meetings a run takes for an arm of `changes` changes of the sweep, from each of
// `steps` loop steps: every change with no loop step after it and with a whole acquisition
// after it (the others none), the timer at once and after the shot, and as many more as a
// seed draws (QUORLIN_SWEEP_SEED sets it); QUORLIN_SWEEP_FULL=1 takes every gap up to
// kLate after each change with the timer at once, kLate steps later and after the shot.
std::vector<Meeting> Meetings(int steps, int changes) {
  constexpr int kLate = 24, kDrawn = 3;
  const char* full = std::getenv("QUORLIN_SWEEP_FULL");
  const bool whole = full != nullptr && std::string(full) == "1";
  const char* seed = std::getenv("QUORLIN_SWEEP_SEED");
  std::mt19937 draw(seed != nullptr && *seed != '\0' ? static_cast<unsigned>(std::stoul(seed)) : 114u);
  const auto late = [&] { return static_cast<int>(draw() % (kLate + 1)); };
  const std::vector<int> none(static_cast<size_t>(changes), 0);
  std::vector<Meeting> meetings;
  for (int start = 0; start < steps; ++start) {
    meetings.push_back({start, none, 0});
    meetings.push_back({start, none, -1});
    for (size_t change = 0; change < none.size(); ++change) {
      for (int gap = whole ? 1 : kLate; gap <= kLate; ++gap) {
        std::vector<int> gaps = none;
        gaps[change] = gap;
        for (const int timer : whole ? std::vector<int>{-1, 0, kLate} : std::vector<int>{late() - 1})
          meetings.push_back({start, gaps, timer});
      }
    }
    for (int i = 0; i < (whole ? 4 * kDrawn : kDrawn); ++i) {
      std::vector<int> gaps;
      for (int change = 0; change < changes; ++change) gaps.push_back(late());
      meetings.push_back({start, gaps, late() - 1});
    }
  }
  return meetings;
}

// Every arm of a Single shot (RUN/STOP's new shot, RUN/STOP held, Single chosen on the
// trigger page, the trigger key's cycle to Single), wherever the loop's arming or read-out
// falls inside its set-up, from a running sweep and from a stopped one whose delay was
// moved after it stopped, stops on a shot armed after the arm at the delay set and shows
// and measures it: a record armed before the arm (in Auto or Normal, running) or inside
// it (running again, the acquisition still programmed for the delay before) is never the
// shot.
TEST_P(SingleShot, NoArmingOrReadOutInsideAnArmsSetUpIsTheShot) {
  const StoreHookGuard unhook{hw};
  constexpr int kAuto = 1156, kNormal = 1157;
  ArmSingle(14, kTypes[0].type);  // 100 us/div, Normal acquisition
  const int points = kTypes[0].points;
  const double delays[] = {0.0, 250.0, -250.0};
  std::map<double, Shown> atRest;
  for (const double delay : delays) {
    ASSERT_TRUE(ShootAt(delay));
    atRest[delay] = ShownNow(points);
  }
  // The trigger page's sweep key, at Single.
  CTriggerMode sweepKey;
  for (const auto& [id, text] : {std::pair{kSingle, "Single"}, {kAuto, "Auto"}, {kNormal, "Normal"}})
    sweepKey.AddOption(static_cast<uint32_t>(id), text);
  ASSERT_EQ(sweepKey.SelectById(kSingle), 1);
  struct Path {
    const char* name;
    int changes;  // of the sweep's run state or mode the arm makes
    bool timer;   // whether the arm sets the Single follow-up timer
    std::function<void()> press;
  };
  const Path paths[] = {
      {"RUN/STOP's new shot", 2, true,
       [] {
         g_nLongPressCount = 0;
         GetScopeView().RunStopRelease();
       }},
      {"RUN/STOP held", 2, true, [] { GetScopeView().ArmSingleShot(); }},
      {"Single on the trigger page", 3, true, [&] { sweepKey.Action(); }},
      {"the trigger key's cycle", 2, false, [] { GetScopeView().CycleSweep(); }},
  };
  struct Before {
    const Path& path;
    int sweep;
    bool running;
  };
  const Before befores[] = {{paths[0], kSingle, false}, {paths[1], kAuto, true},   {paths[1], kSingle, false},
                            {paths[2], kAuto, true},    {paths[2], kAuto, false},  {paths[3], kNormal, true},
                            {paths[3], kNormal, false}};
  // The sweep before the arm: running at a delay, or stopped there (Single by its shot)
  // and the delay moved on by the position keys.
  const auto prepare = [&](const Before& before, double at, double moved) {
    if (before.sweep == kSingle) {
      ASSERT_TRUE(ShootAt(at));
    } else {
      s.SetTriggerMode(before.sweep);
      s.m_nSavedTriggerMode = before.sweep;
      MoveDelay(at);
      s.SetRunStop(1);
      hw.NotifySettingChanged();
      Passes(3);
      if (!before.running) {
        s.SetRunStop(0);
        hw.NotifySettingChanged();
        Passes(2);
      }
    }
    MoveDelay(moved);
  };
  int walked = 0;
  for (const Before& before : befores) {
    // The steps of one pass in the state before the arm.
    prepare(before, 0.0, 0.0);
    int steps = 0;
    hw.dAcquisitionStep.SetStoreHook([&](int16_t) { ++steps; });
    Passes(1);
    hw.dAcquisitionStep.SetStoreHook(nullptr);
    UnarmedWaitWatch watch(hw, m_board.Daq());
    for (const Meeting& meeting : Meetings(steps, before.path.changes)) {
      const double at = delays[walked % std::size(delays)];
      const double delay = before.running ? at : delays[++walked % std::size(delays)];
      SCOPED_TRACE(testing::Message() << m_model.name << ", " << before.path.name << " from "
                                      << (before.running ? "running " : "stopped ")
                                      << (before.sweep == kSingle ? "Single" : before.sweep == kAuto ? "Auto" : "Normal")
                                      << " at the delay " << at << ", armed at the delay " << delay << ": "
                                      << meeting);
      prepare(before, at, delay);
      const int armsBefore = m_board.Daq().ArmCount();
      int timerLeft = before.path.timer ? meeting.timer : -1;
      {
        ArmAgainstLoop arm(hw, meeting.start, meeting.gaps, before.path.press);
        hw.dAcquisitionStep.SetStoreHook([&](int16_t step) {
          watch.Stored();
          watch.Hold(true);
          arm.LoopStep(step);
          watch.Hold(false);
          if (timerLeft >= 0 && arm.Ended() && timerLeft-- == 0) GetScopeView().OnTimer(TIMER_RUNSTOP_SINGLE);
        });
        for (int pass = 0; pass < 60 && (!arm.Ended() || timerLeft >= 0 || s.m_bRunning); ++pass) Passes(1);
        hw.dAcquisitionStep.SetStoreHook(nullptr);
        ASSERT_TRUE(arm.Ended()) << "the arm waited for loop steps that never came";
      }
      if (before.path.timer && meeting.timer < 0) GetScopeView().OnTimer(TIMER_RUNSTOP_SINGLE);
      ASSERT_FALSE(watch.Freed()) << "a pass waited for an acquisition nobody armed";
      ASSERT_EQ(s.m_nTriggerMode, kSingle);
      ASSERT_EQ(s.m_bRunning, 0) << "no shot stopped the sweep";
      const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
      ASSERT_TRUE(r.triggered && r.arm > armsBefore)
          << "stopped on a record armed before the arm (arm " << r.arm << ", " << armsBefore << " before it)";
      ASSERT_TRUE(ShotTaken());
      ASSERT_TRUE(ShowsAsAtRest(ShownNow(points), atRest[delay]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SingleShot, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "TwoGiga" : "OneGiga");
                         });

}  // namespace
}  // namespace hwtest
