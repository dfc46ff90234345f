// The simulated power/battery controller on "COM2:". It keeps every write it receives
// and answers scripted commands (ScriptedPeer), and it answers the program's boot
// notice: the byte "A" followed by the byte "L" (boot complete) is answered with the
// battery report in one piece, the capacity frame and then the adapter/battery frame
// ("CA080AI-BI"). The bytes "A", "S" (the program's answer to the controller's "AS?")
// need no answer.
#pragma once
#include <string>

#include "board/ScriptedPeer.h"

namespace board {

class PowerControllerPeer : public ScriptedPeer {
 public:
  void OnBytesFromPort(std::string_view bytes) override;

  // The simulated battery: capacity 0..100 percent, adapter and battery present.
  void SetBattery(int capacity, bool adapter, bool battery);
  // The report the controller sends after the boot notice.
  std::string BatteryReport() const;

 private:
  mutable std::mutex m_stateMutex;
  int m_capacity = 80;
  bool m_adapter = true;
  bool m_battery = true;
  char m_previous = '\0';  // the byte received before the current one
};

}  // namespace board
