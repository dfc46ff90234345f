// The simulated board, a fresh device root and settings record, the power port open
// and the virtual clock on which every pause passes at once: for the scope view's
// handlers that run on the GUI thread.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "board/Board.h"
#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "platform/Comm.h"
#include "platform/Debug.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

namespace shelltest {

class PowerFixture : public ::testing::Test {
 protected:
  explicit PowerFixture(board::BoardConfig config = {}) : m_board(std::move(config)) {
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    m_board.Install();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetColorScheme().SetIndoorColors();
    CHardware& hw = GetHardware();
    hw.OpenDevices();
    hw.m_bBootComplete = 0;
    hw.m_PowerPort.OpenPowerPort(19200, 8, 1, 0);
    CScopeView& view = GetScopeView();
    view.m_nBatteryQueryCount = 1;
    view.m_nMessagesShown = 0;
    view.m_nLastTimerId = 0;
    view.m_nLastKilledTimer = 0;
    GetBatteryStatus().m_iState = 135;
    g_nBatteryBlinkPhase = 0;
  }
  ~PowerFixture() override { GetHardware().CloseSerialLinks(); }

  uint64_t Now() { return platform::Clock::Instance().NowMs(); }
  // Bytes waiting on the power port.
  static DWORD Waiting() {
    platform::COMSTAT status{};
    DWORD errors = 0;
    platform::ClearCommError(GetHardware().m_PowerPort.Port(), &errors, &status);
    return status.cbInQue;
  }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
};

}  // namespace shelltest
