// Helpers shared by the logger tests: a logger whose hooks keep what the engine asked
// of its window and of the other views, on a fresh settings record and virtual time.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "meter/LoggerView.h"
#include "meter/tests/MeterTestSupport.h"

namespace meter_test {

class TestLogger : public CLoggerView {
 public:
  std::vector<std::pair<UINT, UINT>> timersStarted;
  std::vector<UINT> timersStopped;
  std::vector<LoggerArea> invalidated;
  std::vector<std::pair<UINT, UINT>> messages;   // box 149: text id, caption id
  std::vector<std::pair<UINT, UINT>> messages2;  // box 210
  int softKeyRedraws = 0;
  int powerNotices = 0;
  int popupCloseArms = 0;
  int progressStops = 0;
  int meterProgressStops = 0;
  int meterProgressSteps = 0;
  double reading = 0.0;
  // The readout texts of slots 0 and 1; an empty slot has no readout.
  std::string readout[2];
  std::string usbRoot = "\\Hard Disk";

  bool Invalidated(LoggerArea area) const {
    for (LoggerArea a : invalidated)
      if (a == area) return true;
    return false;
  }
  // The record count that the monotonic clock shows as already taken, so that a tick
  // takes no record.
  void HoldCount(int count) {
    m_nRecordCount = count;
    m_tStart = MonotonicSeconds() - count;
  }

 protected:
  void StartTimer(UINT id, UINT periodMs) override { timersStarted.emplace_back(id, periodMs); }
  void StopTimer(UINT id) override { timersStopped.push_back(id); }
  void InvalidateArea(LoggerArea area, bool erase) override { invalidated.push_back(area); }
  void RedrawSoftKeyBar() override { ++softKeyRedraws; }
  void SendPowerNotice() override { ++powerNotices; }
  double ReadMeterReading() const override { return reading; }
  bool ReadReadoutText(int slot, std::string& text) const override {
    if (readout[slot].empty()) return false;
    text = readout[slot];
    return true;
  }
  void ShowMessage(UINT textId, UINT captionId) override { messages.emplace_back(textId, captionId); }
  void ShowMessage2(UINT textId, UINT captionId) override { messages2.emplace_back(textId, captionId); }
  void ArmPopupClose() override { ++popupCloseArms; }
  std::string UsbRootPath() const override { return usbRoot; }
  void StopProgressThread() override { ++progressStops; }
  void StopMeterProgress() override { ++meterProgressStops; }
  void AdvanceMeterProgress() override { ++meterProgressSteps; }
};

class LoggerFixture : public MeterFixture {
 protected:
  LoggerFixture() {
    m_logger.ReloadLabels();
    m_nLogRepCnt = 0;
  }
  // Scope logging of two quantities: A frequency of channel 1, B peak-to-peak of channel 2.
  static void ScopeQuantities(int count, int qa = 5, int sa = 0, int qb = 21, int sb = 1) {
    CSettingArchive& s = Settings();
    s.m_nLoggerKind = 2;
    s.m_nScopeLoggerItemCount = static_cast<int16_t>(count);
    s.m_nScopeLoggerItems[0] = static_cast<int16_t>(qa);
    s.m_nScopeLoggerItems[1] = static_cast<int16_t>(sa);
    s.m_nScopeLoggerItems[2] = static_cast<int16_t>(qb);
    s.m_nScopeLoggerItems[3] = static_cast<int16_t>(sb);
  }
  // Ticks every 100 ms for the given virtual time.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      m_clock.Advance(100);
      m_logger.OnLoggerTick();
    }
  }

  TestLogger m_logger;
};

}  // namespace meter_test
