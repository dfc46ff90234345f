// The scope view's front-panel keys on the simulated board (the power fixture without
// the power port): the menu tree built (without a language library), the key counts and
// the view's scale copies reset, and the virtual clock on which every pause passes at
// once. Helpers press, hold and release keys as the main frame sends them.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/tests/PowerFixture.h"

namespace shelltest {

class KeysFixture : public PowerFixture {
 protected:
  KeysFixture() {
    CHardware& hw = GetHardware();
    // No serial reader waits on the clock while a test plays the sampling loop.
    hw.CloseSerialLinks();
    hw.m_bBootComplete = 1;
    hw.dAcquisitionStep = 0;
    hw.m_bSingleRestart = 0;
    hw.m_bKeyAdjusting = 0;
    hw.m_bTriggeredLatch = 0;
    GetMenuManager().SetLanguage();
    g_pActiveButton = nullptr;
    g_nKeyRepeat = 0;
    g_nLastKey = 0;
    g_nLongPressCount = 0;
    CScopeView& view = GetScopeView();
    const CSettingArchive& s = GetSettingArchive();
    view.m_nKeyCh1VoltDivIndex = s.m_Channel1.m_nVoltIndex;
    view.m_nKeyCh2VoltDivIndex = s.m_Channel2.m_nVoltIndex;
    view.m_nKeyTimeBaseIndex = s.m_nTimeBaseIndex;
    view.m_nKeyZoomSteps = s.m_nZoomSteps;
    view.m_nHeldScaleKey = 0;
    view.m_bPosZeroStop = 1;
    view.m_bSaveBusy = view.m_bRawTransferBusy = view.m_bFirmwareUpdate = 0;
    view.m_bNameEntry = view.m_bNameStepStop = 0;
    view.m_bPrintRequest = view.m_bQuickCaptureRequest = view.m_bScaleTextRequest = 0;
    view.m_nLastMessageId = view.m_nLastMessage2Text = 0;
    view.m_nLastTimerId = 0;
  }
  ~KeysFixture() override {
    g_pActiveButton = nullptr;
    GetScopeView().m_bSaveBusy = GetScopeView().m_bRawTransferBusy = 0;
  }

  static CSettingArchive& Settings() { return GetSettingArchive(); }
  static CScopeView& View() { return GetScopeView(); }
  static void Down(UINT key) { View().OnGlobalKeyDown(key, 0); }
  static void Up(UINT key) { View().OnKeyRelease(key, 0); }
  static void Press(UINT key) {
    Down(key);
    Up(key);
  }
  // A key-down and its auto-repeats: downs key-downs in all.
  static void Hold(UINT key, int downs) {
    for (int i = 0; i < downs; ++i) Down(key);
  }
  // Writes of the FPGA's window B at an offset so far.
  int WindowBWrites(DWORD offset) {
    int count = 0;
    for (const auto& write : m_board.GetFpga().Writes())
      if (write.window == 'B' && write.offset == offset) ++count;
    return count;
  }

  // Runs action while a second thread plays the sampling loop on a clock that only this
  // thread moves, a millisecond at a time while the action waits on it: before each
  // millisecond the loop's step becomes script(elapsed ms). The time stands while the
  // action works, however slowly a loaded machine runs it, so that a step the script
  // shows for one millisecond comes while the action waits for it. Returns the virtual
  // milliseconds the action took.
  uint64_t PlaySteps(const std::function<void()>& action, const std::function<int(uint64_t)>& script) {
    platform::Clock& clock = platform::Clock::Instance();
    clock.UseVirtual(platform::test::VirtualClock::DefaultStart(), false);
    CHardware& hw = GetHardware();
    const uint64_t start = clock.NowMs();
    hw.dAcquisitionStep = static_cast<int16_t>(script(0));
    std::atomic<bool> done{false};
    std::thread loop([&] {
      while (!done) {
        if (clock.Waiters() > 0) {
          hw.dAcquisitionStep = static_cast<int16_t>(script(clock.NowMs() + 1 - start));
          clock.Advance(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    action();
    done = true;
    loop.join();
    const uint64_t took = clock.NowMs() - start;
    clock.UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
    return took;
  }
};

// A soft key that records the key codes it is given and the thread it ran on.
class RecordingKey : public CScopeButton {
 public:
  void KeyDown(int key) override {
    m_downs.push_back(key);
    m_thread = std::this_thread::get_id();
  }
  void KeyUp(int key) override { m_ups.push_back(key); }
  std::vector<int> m_downs, m_ups;
  std::thread::id m_thread;
};

}  // namespace shelltest
