// A simulated board, a fresh device root, a virtual clock on which every sleep passes
// at once, and the single settings record as the program starts with it: the setters
// of the front end and the trigger registers write through the hardware object to the
// board, whose logs the tests read.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "settings/tests/SettingsTestSupport.h"
#include "shell/ScopeView.h"

namespace settings_test {

// The relay patterns of each range (pulse word, hold word), positions 0..8.
inline constexpr const char* kPulsePattern[14] = {"??0101?01", "??0101?01", "??0101?01", "??0110?01", "??0010?01",
                                                  "??0010?01", "??0101?10", "??0101?10", "??0110?10", "??0010?10",
                                                  "??0000?10", "??0000?10", "??0000?10", "??0000?10"};
inline constexpr const char* kHoldPattern[14] = {"??0101?00", "??0101?00", "??0101?00", "??0110?00", "??0010?00",
                                                 "??0010?00", "??0101?00", "??0101?00", "??0110?00", "??0010?00",
                                                 "??0000?00", "??0000?00", "??0000?00", "??0000?00"};

// What channel 2's pattern contributes to a relay word: positions 4, 5 and 7 in bits
// 13, 12 and 10.
inline DWORD Ch2Bits(std::string_view pattern) {
  return (pattern[4] == '1' ? 1u << 13 : 0) | (pattern[5] == '1' ? 1u << 12 : 0) | (pattern[7] == '1' ? 1u << 10 : 0);
}

// Single bits of the relay words.
inline constexpr DWORD kInputAcCh1 = 1u << 14, kNoiseRejection = 1u << 9, kTrigCoupling8 = 1u << 8,
                       kTrigCoupling7 = 1u << 7, kSourceCh1 = 1u << 6, kProbeCompOn = 1u << 5, kProbeCompOff = 1u << 4;

// One line of the board's log: "spi <code> <words>" or "<window> <offset> <value>", hex.
inline std::string Spi(DWORD code, std::initializer_list<DWORD> words) {
  std::string line = platform::Format("spi %X", code);
  for (DWORD w : words) line += platform::Format(" %X", w);
  return line;
}
inline std::string Shift(DWORD word) { return Spi(2, {word, 1}); }
inline std::string OffsetDac(DWORD word) { return Spi(8, {word, 1}); }
inline std::string TriggerDac(DWORD word) { return Spi(9, {word, 1}); }
inline std::string Adc(DWORD reg, DWORD value) { return Spi(10, {reg, value, 1}); }
inline std::string RegA(int word, DWORD value) { return platform::Format("A %X %X", word * 4, value); }
inline std::string RegB(DWORD offset, DWORD value) { return platform::Format("B %X %X", offset, value); }

class FrontEndTest : public ::testing::Test {
 protected:
  FrontEndTest() {
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    m_board.Install();
    ResetRecord();
    GetHardware().OpenDevices();
    GetHardware().m_bBootComplete = 0;
    ResetRelayShiftRegister();
    GetScopeView().m_dTriggerLevel[0] = 0;
    GetScopeView().m_dTriggerLevel[1] = 0;
    g_nSkipCount = 0;
  }
  // The cases change the single record; the next one, of any fixture, finds it as the
  // program starts with it.
  ~FrontEndTest() override {
    ResetRecord();
    GetHardware().m_bBootComplete = 0;
  }

  // The single record back to its start-up state.
  static void ResetRecord() {
    auto fresh = NewRecord();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
  }
  static CSettingArchive& Settings() { return GetSettingArchive(); }
  // The delay parts: seconds, milliseconds, microseconds, nanoseconds, picoseconds.
  static void SetDelayParts(const std::array<int32_t, 5>& p) {
    CSettingArchive& s = Settings();
    s.m_nDelayPartS = p[0];
    s.m_nDelayPartMs = p[1];
    s.m_nDelayPartUs = p[2];
    s.m_nDelayPartNs = p[3];
    s.m_nDelayPartPs = p[4];
  }

  // Everything the board saw since the last ClearTrace, in the order it arrived.
  std::vector<std::string> Trace() {
    std::vector<std::pair<uint64_t, std::string>> lines;
    for (const auto& r : m_board.Spi().Requests()) {
      std::string line = platform::Format("spi %X", r.code);
      for (DWORD w : r.Words()) line += platform::Format(" %X", w);
      lines.emplace_back(r.order, line);
    }
    for (const auto& w : m_board.GetFpga().Writes()) {
      lines.emplace_back(w.order, platform::Format("%c %X %X", w.window, w.offset, w.value));
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> trace;
    for (auto& line : lines) trace.push_back(std::move(line.second));
    return trace;
  }
  void ClearTrace() {
    m_board.Spi().ClearRequests();
    m_board.GetFpga().ClearWrites();
    m_log.Clear();
  }
  uint64_t Now() { return platform::Clock::Instance().NowMs(); }
  // Waits (in real time, bounded) until the board has seen n lines.
  bool AwaitTrace(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Trace().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int ExceptionLines() const {
    const std::string text = m_log.Text();
    int n = 0;
    for (size_t at = text.find("Exception / "); at != std::string::npos; at = text.find("Exception / ", at + 1)) ++n;
    return n;
  }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock m_clock{platform::test::VirtualClock::DefaultStart(), true};
  platform::DebugCapture m_log;
  board::Board m_board;
};

}  // namespace settings_test
