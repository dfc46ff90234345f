// The hardware object on a simulated board with its acquisition model, the settings
// record of a fresh start on the 2 GS/s model (running, Auto sweep, 1 ms/div), and the
// sampling loop driven pass by pass on the test's thread; each record takes its time on
// the clock.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "hardware/Hardware.h"
#include "hardware/tests/AcquisitionFixture.h"
#include "hardware/tests/BoardFixture.h"
#include "hardware/tests/SamplingLoop.h"
#include "platform/testing/Fresh.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace hwtest {

// A 1 V sine at the input of channel 1 (a 1:1 probe); the board's unit fits the built-in
// calibration words.
inline board::BoardConfig SineOnChannel1() {
  board::BoardConfig config;
  config.ch1 = {"sine", 1000, 1.0, 0.0, 0.0};
  return config;
}

// Seconds per division at a time-base index, as the status bar names them: 2 ns, 5 ns,
// 10 ns, 20 ns, ... from index 0 on.
inline double SecondsPerDivision(int index) {
  static constexpr double kMantissa[] = {2e-9, 5e-9, 10e-9};
  return kMantissa[index % 3] * std::pow(10.0, index / 3);
}

#ifdef SHIPPED_CALIBRATION_DIR
// The calibration tables the board's unit ships with, in the device root's NAND Flash:
// its trigger comparators switch at the levels the instrument sets.
inline void CopyShippedCalibration(const platform::test::TempRoot& root) {
  std::filesystem::create_directories(root.Host("NAND Flash"));
  for (const char* name : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"})
    std::filesystem::copy_file(std::filesystem::path(SHIPPED_CALIBRATION_DIR) / name,
                               root.Host(std::string("NAND Flash/") + name));
}
#endif

class SamplingFixture : public BoardFixture {
 protected:
  explicit SamplingFixture(board::BoardConfig config = SineOnChannel1()) : BoardFixture(std::move(config)) {
    platform::test::MakeFresh(s, GetScopeView(), hw, ResetRelayShiftRegister);
    s.m_nModelFlag = 1;  // the board's model 0
    m_board.Acquisition().MoveSleepingClock(true);
    hw.OpenDevices();
    PrepareSamplingLoop(hw);
    m_log.Clear();
  }
  ~SamplingFixture() override { EndSamplingLoop(hw); }

  // Passes as the thread runs them: a pass that ends in a setting change programs anew.
  void Passes(int n) { RunSamplingPasses(hw, n); }
  // One of the loop's rests (RestWhileStopped, RestWhileFilling) on a thread of its own,
  // once it waits on the clock; whether it still rests a tenth of a second later.
  std::future<CHardware::PassEnd> RestOnThread(CHardware::PassEnd (CHardware::*rest)()) {
    const int before = platform::Clock::Instance().Waiters();
    auto resting = std::async(std::launch::async, [this, rest] { return (hw.*rest)(); });
    EXPECT_TRUE(m_clock.AwaitWaiters(before + 1));
    return resting;
  }
  static bool Resting(std::future<CHardware::PassEnd>& rest) {
    return rest.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
  }
  // A record of the time base `index` read as it fills: the wake-up of the change, then
  // the pass that arms, waits for the record's trigger and reads it as far as it has filled.
  void StartFillingRecord(int index) {
    s.SetTimeBaseHw(index);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(1);
    hw.m_Daq.ArmAcquisition(false);
    platform::ResetEvent(hw.m_hSampleEvent.load());
    Passes(1);
  }
  // The loop as the sampling thread runs it over a record that fills, on a thread of its
  // own, until a rest ends otherwise or `stop` holds at the end of one; its passes.
  std::future<uint32_t> LoopOnThread(const std::atomic<bool>& stop) {
    return std::async(std::launch::async, [this, &stop] {
      uint32_t passes = 0;
      while (hw.RestWhileFilling() == CHardware::PassEnd::kNextPass && !stop) {
        hw.RunSamplingPass();
        ++passes;
      }
      return passes;
    });
  }
  // The board's write address, in the record's finest points (1000 a division).
  int FilledFinePoints() { return (hw.m_Daq.ReadWindowC(0x58) << 16 | hw.m_Daq.ReadWindowC(0x5C)) / 50; }
  // A frame's ask for the record that fills, as the draw thread makes it, without waiting
  // for the answer; whether the loop answers it within 10 s of real time.
  uint32_t AskFrame() {
    const uint32_t ask = ++hw.m_nFrameAsks;
    platform::SetEvent(hw.m_hFrameAsked);
    return ask;
  }
  bool Answered(uint32_t ask) {
    for (int ms = 0; ms < 10000; ++ms) {
      if (static_cast<int32_t>(hw.m_nFrameAnswers - ask) >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The code the trace shows for a voltage at 1 V/div: 0 V at 256, 48 codes per division.
  static uint16_t CodeOf(double volts) {
    const long raw = 128 - std::lround(volts * 24.0);
    return static_cast<uint16_t>(512 - 2 * raw);
  }

  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
};

}  // namespace hwtest
