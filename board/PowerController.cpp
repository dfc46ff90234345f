#include "board/PowerController.h"

#include <algorithm>

#include "platform/Text.h"

namespace board {

void PowerControllerPeer::OnBytesFromPort(std::string_view bytes) {
  ScriptedPeer::OnBytesFromPort(bytes);
  bool bootNotice = false;
  {
    std::lock_guard lock(m_stateMutex);
    for (char c : bytes) {
      bootNotice = bootNotice || (m_previous == 'A' && c == 'L');
      m_previous = c;
    }
  }
  if (bootNotice) Send(BatteryReport());
}

void PowerControllerPeer::SetBattery(int capacity, bool adapter, bool battery) {
  std::lock_guard lock(m_stateMutex);
  m_capacity = std::clamp(capacity, 0, 100);
  m_adapter = adapter;
  m_battery = battery;
}

std::string PowerControllerPeer::BatteryReport() const {
  std::lock_guard lock(m_stateMutex);
  return platform::Format("CA%03d%s-%s", m_capacity, m_adapter ? "AI" : "AO", m_battery ? "BI" : "BO");
}

}  // namespace board
