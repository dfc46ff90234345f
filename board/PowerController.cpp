/*
 * Watches the bytes written to the port for two-byte commands and answers them from a simulated
 * battery state. The base class first records the write and sends a scripted reply, if there is
 * one. The scan then runs under m_stateMutex, and the answers and the power cut follow once it is
 * released.
 */
#include "board/PowerController.h"

#include <algorithm>
#include <utility>

#include "platform/Debug.h"
#include "platform/Text.h"

namespace board {

void PowerControllerPeer::OnBytesFromPort(std::string_view bytes) {
  ScriptedPeer::OnBytesFromPort(bytes);
  bool bootNotice = false, query = false;
  // Filled under the lock and used after it: BatteryReport and QueryAnswer take m_stateMutex
  // themselves, and it is not recursive.
  std::function<void()> cut;
  {
    std::lock_guard lock(m_stateMutex);
    for (char c : bytes) {
      bootNotice = bootNotice || (m_previous == 'A' && c == 'L');
      query = query || (m_previous == '\x12' && c == '\x13');
      if (m_previous == 'P' && c == 'F') {
        ++m_powerOffs;
        if (m_cut) cut = std::exchange(m_cut, nullptr);  // the power is cut once
      }
      // Kept across calls, so a pair split over two writes still matches.
      m_previous = c;
    }
  }
  if (bootNotice) Send(BatteryReport());
  if (query) Send(QueryAnswer());
  if (cut) {
    platform::DebugPrintf("Power controller: power off, the power is cut\r\n");
    cut();
  }
}

void PowerControllerPeer::OnPowerCut(std::function<void()> cut) {
  std::lock_guard lock(m_stateMutex);
  m_cut = std::move(cut);
}

void PowerControllerPeer::SetBattery(int capacity, bool adapter, bool battery) {
  std::lock_guard lock(m_stateMutex);
  m_capacity = std::clamp(capacity, 0, 100);
  m_adapter = adapter;
  m_battery = battery;
}

void PowerControllerPeer::SetTemperature(int degrees) {
  std::lock_guard lock(m_stateMutex);
  m_temperature = std::clamp(degrees, 0, 999);
}

std::string PowerControllerPeer::BatteryReport() const {
  std::lock_guard lock(m_stateMutex);
  return platform::Format("CA%03d%s-%s", m_capacity, m_adapter ? "AI" : "AO", m_battery ? "BI" : "BO");
}

std::string PowerControllerPeer::QueryAnswer() const {
  std::lock_guard lock(m_stateMutex);
  // With adapter, battery and 80 percent: 32768 + 16384 + 80 = 49232.
  return platform::Format("%05d", (m_adapter ? 32768 : 0) + (m_battery ? 16384 : 0) + m_capacity);
}

std::string PowerControllerPeer::TemperatureFrame() const {
  std::lock_guard lock(m_stateMutex);
  return platform::Format("BT%03d", m_temperature);
}

int PowerControllerPeer::PowerOffCount() const {
  std::lock_guard lock(m_stateMutex);
  return m_powerOffs;
}

}  // namespace board
