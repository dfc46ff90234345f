// The power controller's frames on "COM2:": battery capacity, adapter and battery
// presence, battery temperature, the controller's "AS?" query and the answer to the
// view's battery query; the power-off paths of an empty battery and of over-temperature.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "hardware/Hardware.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Comm.h"
#include "platform/Debug.h"
#include "platform/Dialog.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

namespace {

constexpr size_t kFrameBuffer = 2048;
constexpr int kHotLimit = 125;                 // degrees; above it the unit powers off
constexpr BYTE kSensorTemperatureRegister = 1;  // the board's temperature sensor
constexpr const char* kHighTempPath = "\\Nand Flash\\HighTemp.txt";

// The adapter and battery frames and the flags they stand for.
struct PresenceFrame {
  std::string_view frame;
  int adapter;
  int battery;
};
constexpr PresenceFrame kPresenceFrames[] = {{"AI-BI", 1, 1}, {"AO-BI", 0, 1}, {"AI-BO", 1, 0}};

const PresenceFrame* FindPresenceFrame(std::string_view frame) {
  for (const PresenceFrame& p : kPresenceFrames)
    if (p.frame == frame) return &p;
  return nullptr;
}

// The decimal number of `count` characters; a character that is not a digit counts 0,
// and nothing is read past the text's end.
int ParseDigits(const char* text, int count) {
  int value = 0;
  bool ended = false;
  for (int i = 0; i < count; ++i) {
    ended = ended || text[i] == '\0';
    const char c = ended ? '0' : text[i];
    value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return value;
}

// Each character as its own one-byte write to the power controller, the frame whole.
void SendToController(std::string_view bytes) { GetHardware().m_PowerPort.SendFrameToPowerController(bytes); }

void PowerOff() {
  GetSettingArchive().SaveEnv(kSettingsFilePath);
  SendToController("PF");
}

// The board's temperature-sensor byte, as an unsigned number.
int ReadBoardTemperature() {
  BYTE value = 0;
  GetHardware().I2c().ReadI2CRegister(kSensorTemperatureRegister, value);
  return value;
}

// The battery warnings, the icon and the status bar after a battery field changed.
void RefreshBattery(CScopeView& view) {
  GetHardware().CheckBatteryWarnings();
  GetBatteryStatus().ChooseBatteryIcon();
  view.UpdateStatusBar();
}

void CloseVisiblePopup() {
  platform::CDialog* popup = GetPopupManager().m_pCurrent;
  if (popup && popup->IsWindowVisible()) GetPopupManager().Close();
}

}  // namespace

int CScopeView::ParseThreeDigits(const char* frame) {
  for (int i = 0; i < 2; ++i)
    if (frame[i] == '\0') return 0;
  return ParseDigits(frame + 2, 3);
}

int CScopeView::ParseFiveDigits(const char* frame) { return ParseDigits(frame, 5); }

platform::LRESULT CScopeView::OnPowerControllerMessage(platform::WPARAM, platform::LPARAM lParam) {
  if (lParam <= 0) return 0;
  // A fresh buffer for every message: nothing of an earlier message can be read as a
  // frame, and one character stays free for the terminating NUL.
  std::array<char, kFrameBuffer> buffer{};
  const auto wanted = static_cast<DWORD>(std::min<platform::LPARAM>(lParam, kFrameBuffer - 1));
  CSerialPort& port = GetHardware().m_PowerPort;
  const DWORD read = port.Read(wanted, std::span(reinterpret_cast<BYTE*>(buffer.data()), kFrameBuffer - 1));
  if (read == 0 || read != wanted) return 0;
  buffer[read] = '\0';
  port.Purge(platform::PURGE_TXABORT | platform::PURGE_RXABORT | platform::PURGE_TXCLEAR | platform::PURGE_RXCLEAR);
  HandlePowerControllerText(buffer.data());
  return 0;
}

void CScopeView::HandlePowerControllerText(const char* text) {
  CSettingArchive& s = GetSettingArchive();
  CBatteryStatus& battery = GetBatteryStatus();
  const std::string_view frames(text);
  const std::string_view first = frames.substr(0, 5);
  const auto refresh = [this] { RefreshBattery(*this); };
  const auto chooseAndShow = [&] {
    battery.ChooseBatteryIcon();
    UpdateStatusBar();
  };

  if (first.starts_with("CA")) {
    const int capacity = ParseThreeDigits(text);
    s.m_nBatteryCapacity = capacity;
    chooseAndShow();
    platform::DebugPrintf(">>>>> From ATMEGA: %d \r\n\r\n", capacity);
    if (capacity == 0 && !s.m_bAdapterIn) {
      s.m_bBatteryCritical = 1;
      refresh();
      PowerOff();
    } else {
      if (capacity <= 1) {
        s.m_bBatteryCritical = 1;
      } else if (capacity <= 5) {
        s.m_bBatteryLow = 1;
      } else {
        s.m_bBatteryCritical = 0;
        s.m_bBatteryLow = 0;
      }
      refresh();
    }
    if (first == "CA100") {
      s.m_nBatteryCapacity = 98;
      chooseAndShow();
    }
  } else if (frames.size() >= 3 && frames[0] == 'A' && frames[2] == '-') {
    if (const PresenceFrame* p = FindPresenceFrame(first)) {
      s.m_bAdapterIn = p->adapter;
      s.m_bBatteryIn = p->battery;
      if (!p->battery) s.m_nBatteryTemperature = 45;
      refresh();
    }
  } else if (first.starts_with("BT")) {
    HandleTemperatureFrame(text);
  }

  if (const PresenceFrame* p = frames.size() >= 10 ? FindPresenceFrame(frames.substr(5, 5)) : nullptr) {
    s.m_bAdapterIn = p->adapter;
    s.m_bBatteryIn = p->battery;
    chooseAndShow();
  }

  if (frames.starts_with("AS?")) SendToController("AS");

  if (m_nBatteryQueryCount < 8 || s.m_nLoggerBatteryQueryCount < 1) {
    const int n = ParseFiveDigits(text);
    const int adapter = (n >> 15) & 1, batteryIn = (n >> 14) & 1;
    if (n <= 10000) {
      platform::DebugPrintf("ATMEGA SEND Autoscale Battery wrong: %d %d %d\r\n", n, adapter, batteryIn);
    } else {
      s.m_bAdapterIn = adapter;
      refresh();
      s.m_bBatteryIn = batteryIn;
      if (!batteryIn) s.m_nBatteryTemperature = 45;
      refresh();
      platform::DebugPrintf("ATMEGA SEND Autoscale Battery: %d %d %d\r\n", n, adapter, batteryIn);
    }
  }
  platform::DebugPrintf("ATMEGA SEND : %s\r\n", text);
}

void CScopeView::HandleTemperatureFrame(const char* text) {
  CSettingArchive& s = GetSettingArchive();
  const auto refresh = [this] { RefreshBattery(*this); };
  const int t = ParseThreeDigits(text);
  int board = ReadBoardTemperature();
  if (s.HighTemperature) {
    s.HighTemperature = 0;
    board = ReadBoardTemperature();
    if (t > kHotLimit || board > kHotLimit) {
      // Still hot after the warning: leave a marker for the service, then power off.
      platform::ReplacingFile file;
      if (file.Open(kHighTempPath, platform::kOpenText) == platform::FileResult::Ok) {
        file->Printf("Battery temp %d\n", t);
        file->Printf("adc_temperature temp %d\n", board);
        file->Printf("Setting.HighTemperature %d\n", s.HighTemperature);
        file.Commit();
      }
      s.m_nBatteryTemperature = 23;
      platform::Sleep(15000);
      platform::DebugPrintf(">>>>>>>> To ATMEGA <<<<<<<< : PF High Temperature\r\n");
      platform::Sleep(1000);
      CloseVisiblePopup();
      platform::DebugPrintf("Battery temp %d adc_temperature temp %d\r\n", t, board);
      SendToController("PF");
    }
  }
  if (t > kHotLimit || board > kHotLimit) {
    ShowMessageText("The unit will be power off", "High Temperature Message");
    platform::DebugPrintf("High temp detected : PF High Temperature\r\n");
    s.HighTemperature = 1;
  }
  if (t <= 45) {
    s.m_nBatteryTemperature = t;
    s.m_bChargeBlocked = 0;
    refresh();
  }
  const std::string_view frame = std::string_view(text).substr(0, 5);
  if (frame == "BT055") {
    s.m_bChargeBlocked = 1;
    s.m_nBatteryTemperature = 55;
    refresh();
  } else if (frame == "BT045") {
    s.m_bChargeBlocked = 0;
    s.m_nBatteryTemperature = 45;
    refresh();
  } else if (frame == "BT075") {
    s.m_bChargeBlocked = 1;
    s.m_nBatteryTemperature = 45;
    refresh();
    PowerOff();
  } else {
    s.m_nBatteryTemperature = t;
  }
}
