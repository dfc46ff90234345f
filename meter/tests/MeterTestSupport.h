// Helpers shared by the meter tests: a fresh settings record, a virtual clock and a
// meter core whose hooks keep what the core asked of the view.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "meter/MeterViewCore.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "platform/testing/Fresh.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace meter_test {

// 11 December 2026, 08:30:05.
inline platform::SystemTime TestStart() {
  platform::SystemTime t;
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 11;
  t.wDayOfWeek = 5;
  t.wHour = 8;
  t.wMinute = 30;
  t.wSecond = 5;
  return t;
}

// The core alone, with every hook recorded.
class RecordingCore : public CMeterViewCore {
 public:
  std::vector<std::string> writes;
  std::vector<std::string> messages;
  std::string forwarded;
  std::vector<int> buzzer;  // 1 on, 0 off, in order
  std::vector<DWORD> beeps;
  std::vector<int> f4Keys;
  std::vector<MeterArea> invalidated;
  std::vector<std::pair<UINT, UINT>> timersStarted;
  std::vector<UINT> timersStopped;
  int popupCloses = 0;
  int softKeyRedraws = 0;
  bool currentView = false;
  bool updateRunning = false;
  // What the port holds for the next read, and the counts the core asked for.
  std::string portBytes;
  std::vector<DWORD> readCounts;
  int purges = 0;

  // A FETCH? reply in the module's form, as the link keeps it (with its CR).
  static std::string ReplyText(double value) { return platform::Format("%+.6E\r", value); }

  // The writes since the last call.
  std::vector<std::string> TakeWrites() { return std::exchange(writes, {}); }

 protected:
  BOOL WriteToModule(std::string_view text) override {
    writes.emplace_back(text);
    return TRUE;
  }
  DWORD ReadFromModule(DWORD count, std::span<BYTE> buffer) override {
    readCounts.push_back(count);
    const size_t n = std::min<size_t>({count, buffer.size(), portBytes.size()});
    std::memcpy(buffer.data(), portBytes.data(), n);
    return static_cast<DWORD>(n);
  }
  void PurgeModule() override { ++purges; }
  void SetBuzzer(bool on) override { buzzer.push_back(on ? 1 : 0); }
  void BeepFor(DWORD milliseconds) override { beeps.push_back(milliseconds); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ClosePopup() override { ++popupCloses; }
  void ForwardToRemote(std::string_view text) override { forwarded.append(text); }
  void StartTimer(UINT id, UINT periodMs) override { timersStarted.emplace_back(id, periodMs); }
  void StopTimer(UINT id) override { timersStopped.push_back(id); }
  void InvalidateArea(MeterArea area) override { invalidated.push_back(area); }
  bool IsCurrentView() const override { return currentView; }
  bool IsUpdateRunning() const override { return updateRunning; }
  void SetMeterKeyF4(int key) override { f4Keys.push_back(key); }
  void RedrawSoftKeyBar() override { ++softKeyRedraws; }
};

// A fresh settings record, captured debug output and virtual time for each test.
class MeterFixture : public ::testing::Test {
 protected:
  MeterFixture() {
    // What the logger and meter engines reach besides their own view: the scope view and
    // the hardware object (which a view's show programs), the relay latches.
    platform::test::MakeFresh(Settings(), GetScopeView(), GetHardware(), ResetRelayShiftRegister);
    g_bDiodeBeeped = 0;
    m_log.Clear();
  }
  static CSettingArchive& Settings() { return GetSettingArchive(); }
  // The meter function and, for the ranged functions, the range setting.
  static void Select(int function, int range = 1194) {
    CSettingArchive& s = Settings();
    s.m_nMeterFunction = function;
    s.m_MeterData.m_nVoltRange = 1194;
    s.m_MeterData.m_nOhmRange = 1194;
    s.m_MeterData.m_nCapRange = 1194;
    if (range >= 2100 && range <= 2104) s.m_MeterData.m_nVoltRange = static_cast<uint32_t>(range);
    if (range >= 2105 && range <= 2110) s.m_MeterData.m_nOhmRange = static_cast<uint32_t>(range);
    if (range >= 2111 && range <= 2115) s.m_MeterData.m_nCapRange = static_cast<uint32_t>(range);
  }
  int ExceptionLines() const {
    const std::string text = m_log.Text();
    int count = 0;
    for (size_t at = text.find("Exception / "); at != std::string::npos; at = text.find("Exception / ", at + 1)) ++count;
    return count;
  }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{TestStart(), true};
  platform::DebugCapture m_log;
};

}  // namespace meter_test
