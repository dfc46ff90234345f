// The hardware object's own duties: the model check, the triggered flag, the draw
// thread's pause, the battery warnings, the temperatures, the view power lines and the
// raw gain writers.
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>

#include "hardware/Hardware.h"
#include "hardware/tests/BoardFixture.h"
#include "menu/MenuManager.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

class HardwareObjectTest : public BoardFixture {
 protected:
  HardwareObjectTest() {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&s), fresh.get(), sizeof(CSettingArchive));
    GetHardware().OpenDevices();
    m_board.Gpio().ClearRequests();
    m_log.Clear();
  }
  ~HardwareObjectTest() override { GetHardware().m_bBootComplete = 0; }
  CSettingArchive& s = GetSettingArchive();
  CHardware& hw = GetHardware();
};

TEST_F(HardwareObjectTest, ModelCheckPairsTheModelFlagWithTheFpgaCode) {
  const struct {
    int flag, code, match;
  } cases[] = {{1, 0, 1}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {0, 2, 1}, {0, 0, 0}, {0, 1, 0}, {0, 3, 0}};
  for (const auto& c : cases) {
    s.m_nModelFlag = static_cast<uint16_t>(c.flag);
    m_log.Clear();
    EXPECT_EQ(hw.CheckModel(c.code), c.match) << c.flag << " " << c.code;
    EXPECT_EQ(m_log.Text(), platform::Format(c.match ? ">>>> MODEL MATCHED : %d \r\n"
                                                     : ">>>> MODEL UNMATCHED -> PCB_MODEL:%d \r\n",
                                             c.code));
  }
}

TEST_F(HardwareObjectTest, TriggeredFlagIsLatchedInNormalAndSingleSweep) {
  m_clock.Advance(1234);
  hw.SetTriggeredFlag(0x400);
  EXPECT_EQ(GetScopeView().m_dwLastAcquisitionTick, platform::GetTickCount());
  hw.m_bTriggeredLatch = 0;
  for (int sweep : {1155, 1157}) {
    s.m_nTriggerMode = sweep;
    EXPECT_EQ(hw.GetTriggeredFlag(), 0) << sweep;
  }
  s.m_nTriggerMode = 1156;
  EXPECT_EQ(hw.GetTriggeredFlag(), 0x400);
  // Normal sweep reads the latch without the lock, even while the lock is held elsewhere.
  s.m_nTriggerMode = 1157;
  hw.m_bTriggeredLatch = 1;
  std::atomic<int32_t> seen{-1};
  {
    std::lock_guard lock(g_csHardware);
    platform::Thread reader([&] { seen = hw.GetTriggeredFlag(); });
    reader.Join();
  }
  EXPECT_EQ(seen, 1);
}

// While drawing is paused the draw thread never takes the hardware lock: it keeps
// pausing on the clock though the lock is held; unpaused, it waits for the lock.
TEST_F(HardwareObjectTest, PausedDrawThreadLeavesTheLockAlone) {
  CHardware local;
  local.m_bDrawPaused = 1;
  g_csHardware.Enter();
  platform::Thread draw([&] { local.DrawThread(); });
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    m_clock.Advance(10);
  }
  ASSERT_TRUE(m_clock.AwaitWaiters(1));
  local.m_bDrawPaused = 0;
  m_clock.Advance(10);
  // Now blocked on the lock, no longer a waiter of the clock.
  for (int i = 0; i < 1000 && platform::Clock::Instance().Waiters() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(platform::Clock::Instance().Waiters(), 0);
  g_csHardware.Leave();
  local.StopThreads();  // ends the loop after the frame it now draws
  draw.Join();
}

TEST_F(HardwareObjectTest, NotifyBeforeTheStartSetsTheNamedEvent) {
  const platform::EventHandle wakeUp = platform::CreateEvent(false, false, "KeyPad_Event");
  ASSERT_FALSE(hw.m_hKeyPadEvent.load());
  s.m_bSettingChanged = 0;
  hw.NotifySettingChanged();
  EXPECT_EQ(s.m_bSettingChanged, 1);
  EXPECT_EQ(platform::WaitForSingleObject(wakeUp, 0), platform::WAIT_OBJECT_0);
}

// Charging is blocked at 55 with one message and released only at 45; the critical
// message wins over the low one; no battery message before the boot is complete.
TEST_F(HardwareObjectTest, BatteryWarningsFollowTheirHysteresisAndPrecedence) {
  CScopeView& view = GetScopeView();
  auto check = [&](int temperature) {
    s.m_nBatteryTemperature = temperature;
    hw.CheckBatteryWarnings();
  };
  s.m_bAdapterIn = 1;
  check(20);  // a known state: no overheating
  const int before = view.m_nMessagesShown;
  check(55);
  EXPECT_EQ(s.m_bChargeBlocked, 1);
  EXPECT_EQ(view.m_nMessagesShown, before + 1);
  std::string cool, charge;
  GetMenuManager().LoadStringFormat(cool, 3022);
  GetMenuManager().LoadStringFormat(charge, 3202);
  EXPECT_EQ(view.LastMessage(), cool + " / " + charge);
  for (int t = 54; t >= 46; --t) check(t);
  check(60);
  EXPECT_EQ(s.m_bChargeBlocked, 1);
  EXPECT_EQ(view.m_nMessagesShown, before + 1);
  check(45);
  EXPECT_EQ(s.m_bChargeBlocked, 0);
  check(50);
  EXPECT_EQ(s.m_bChargeBlocked, 0);
  check(55);
  EXPECT_EQ(view.m_nMessagesShown, before + 2);  // the next overheating shows it again
  check(30);

  // Critical and low together, without the adapter, after the boot: only critical.
  hw.m_bBootComplete = 1;
  s.m_bAdapterIn = 0;
  s.m_bBatteryCritical = 1;
  s.m_bBatteryLow = 1;
  view.m_bCriticalBatteryShown = 0;
  view.m_bLowBatteryShown = 0;
  m_log.Clear();
  const int shown = view.m_nMessagesShown;
  hw.CheckBatteryWarnings();
  EXPECT_EQ(view.m_nMessagesShown, shown + 1);
  std::string critical, criticalCaption;
  GetMenuManager().LoadStringFormat(critical, 3020);
  GetMenuManager().LoadStringFormat(criticalCaption, 3203);
  EXPECT_EQ(view.LastMessage(), critical + " / " + criticalCaption);
  EXPECT_EQ(view.m_bCriticalBatteryShown, 1);
  EXPECT_EQ(view.m_bLowBatteryShown, 0);
  EXPECT_TRUE(m_log.Contains("Crit 1\t Low 1\t Adapt 0\r\n"));

  // Low alone shows the low message.
  s.m_bBatteryCritical = 0;
  hw.CheckBatteryWarnings();
  EXPECT_EQ(view.m_bLowBatteryShown, 1);
  EXPECT_EQ(view.m_nMessagesShown, shown + 2);

  // With the adapter, or before the boot, no message; the debug line still comes.
  s.m_bBatteryCritical = 1;
  s.m_bAdapterIn = 1;
  m_log.Clear();
  hw.CheckBatteryWarnings();
  s.m_bAdapterIn = 0;
  hw.m_bBootComplete = 0;
  hw.CheckBatteryWarnings();
  EXPECT_EQ(view.m_nMessagesShown, shown + 2);
  EXPECT_EQ(m_log.Text(), "Crit 1\t Low 1\t Adapt 1\r\nCrit 1\t Low 1\t Adapt 0\r\n");
}

TEST_F(HardwareObjectTest, TemperaturesAreKeptInTheirRanges) {
  const struct {
    int in, board, fraction;
  } cases[] = {{-3, 0, 0}, {0, 0, 0}, {50, 50, 19}, {127, 127, 49}, {200, 127, 78}, {255, 127, 99}, {128, 127, 50}};
  for (const auto& c : cases) {
    hw.SetBoardTemperature(c.in);
    hw.SetAdcTemperature(c.in);
    hw.SetAdcTemperatureFraction(c.in);
    EXPECT_EQ(hw.GetBoardTemperature(), c.board) << c.in;
    EXPECT_EQ(hw.GetAdcTemperature(), c.board) << c.in;
    EXPECT_EQ(hw.GetAdcTemperatureFraction(), c.fraction) << c.in;
  }
  hw.SetAdcTemperatureFraction(0xE0);
  EXPECT_EQ(hw.GetAdcTemperatureFraction(), 87);
  hw.SetShowTemperature(TRUE);
  EXPECT_TRUE(hw.GetShowTemperature());
}

TEST_F(HardwareObjectTest, ViewPowerControlSwitchesTheLinesInOrder) {
  hw.PowerControlScopeView();
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{48, {0}}, {64, {1}}, {50, {1}}}));
  m_board.Gpio().ClearRequests();
  hw.PowerControlLoggerView();
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{48, {0}}, {64, {1}}, {50, {1}}}));
  m_board.Gpio().ClearRequests();
  m_board.Daq().ClearRequests();
  m_board.GetFpga().ClearWrites();
  hw.PowerControlMeterView();
  EXPECT_EQ(Calls(m_board.Gpio()), (std::vector<Call>{{48, {1}}, {64, {0}}, {50, {0}}, {37, {0}}, {17, {0}}}));
  const auto daq = m_board.Daq().Requests();
  ASSERT_EQ(daq.size(), 1u);
  EXPECT_EQ(daq[0].code, 3u);
  EXPECT_EQ(m_board.GetFpga().Register('A', 0x60), static_cast<DWORD>(hw.BuildAcquisitionCommand(FALSE) | 0x10));
  EXPECT_LT(m_board.Gpio().Requests().front().order, daq[0].order);
  EXPECT_LT(daq[0].order, m_board.Gpio().Requests()[1].order);
  EXPECT_TRUE(m_log.Contains(">>>> [POWER_CONTROL_METER_VIEW] \r\n"));
}

TEST_F(HardwareObjectTest, RawGainWritersPutTheCodeIntoTheRegisterWithoutABanner) {
  hw.SetCh1AD8370Raw(0x5A);
  hw.SetCh2AD8370Raw(0x5A);
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x10), 0x5A00u);
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x14), 0x5A00u);
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(HardwareObjectTest, BuzzersOfTheHardwareObjectFollowTheSettings) {
  auto& gpio = hw.Gpio();
  const struct {
    int32_t keySound, meterBuzzer;
    void (CHardwareGPIO::*call)(BOOL);
    std::vector<Call> sent;
  } cases[] = {
      {0, 1, &CHardwareGPIO::SetKeyBuzzer, {}},
      {1, 0, &CHardwareGPIO::SetKeyBuzzer, {{81, {0}}}},
      {1, 0, &CHardwareGPIO::SetMeterBuzzer, {}},
      {0, 1, &CHardwareGPIO::SetMeterBuzzer, {{81, {0}}}},
  };
  for (const auto& c : cases) {
    m_board.Gpio().ClearRequests();
    s.m_bKeySound = c.keySound;
    s.m_bMeterBuzzer = c.meterBuzzer;
    (gpio.*c.call)(TRUE);
    EXPECT_EQ(Calls(m_board.Gpio()), c.sent) << c.keySound << c.meterBuzzer;
  }
}

TEST_F(HardwareObjectTest, UsbModeSwitchesItsThreeLines) {
  const struct {
    int id;
    std::vector<Call> calls;
  } cases[] = {{1218, {{16, {1}}, {34, {1}}, {38, {0}}}},
               {1219, {{16, {1}}, {34, {0}}, {38, {1}}}},
               {1217, {{16, {0}}, {34, {0}}, {38, {0}}}}};
  for (const auto& c : cases) {
    m_board.Gpio().ClearRequests();
    s.SetUsbMode(c.id);
    EXPECT_EQ(s.m_nUsbMode, c.id);
    EXPECT_EQ(Calls(m_board.Gpio()), c.calls) << c.id;
  }
  m_board.Gpio().ClearRequests();
  s.SetUsbMode(5);
  EXPECT_EQ(s.m_nUsbMode, 5);  // an unlisted id is logged and stored, and switches nothing
  EXPECT_TRUE(Calls(m_board.Gpio()).empty());
}

}  // namespace
}  // namespace hwtest
