// The simulated power/battery controller on "COM2:". It keeps every write it receives
// and answers scripted commands (ScriptedPeer), and it answers the program as the
// board's controller does:
//   - the boot notice, the byte "A" followed by "L", with the battery report in one
//     piece: the capacity frame and then the adapter/battery frame ("CA080AI-BI");
//   - the battery query, the bytes 0x12 0x13, with five digits: 32768 when the adapter
//     is in, plus 16384 when the battery is in, plus the capacity ("49232");
//   - the answer "A", "S" to its own "AS?" needs no answer;
//   - the power-off bytes "P", "F" are counted, and they cut the board's power: the
//     action that the program running on the board set (OnPowerCut) runs, once.
// Unasked, a test sends the temperature frame ("BT" and three digits) and "AS?".
#pragma once
#include <functional>
#include <string>

#include "board/ScriptedPeer.h"

namespace board {

class PowerControllerPeer : public ScriptedPeer {
 public:
  void OnBytesFromPort(std::string_view bytes) override;

  // The simulated battery: capacity 0..100 percent, adapter and battery present.
  void SetBattery(int capacity, bool adapter, bool battery);
  // The battery temperature in degrees Celsius, 0..999.
  void SetTemperature(int degrees);
  // The report the controller sends after the boot notice.
  std::string BatteryReport() const;
  // The five-digit answer to the battery query.
  std::string QueryAnswer() const;
  // The temperature frame, "BT" and three digits.
  std::string TemperatureFrame() const;
  // Sends the temperature frame / the controller's query "AS?"; false while closed.
  bool SendTemperature() { return Send(TemperatureFrame()); }
  bool SendStatusQuery() { return Send("AS?"); }
  // How many power-off commands ("P" then "F") arrived.
  int PowerOffCount() const;
  // What the next power-off command does to the unit (the program ends as it powers
  // off), once; it runs on the thread that wrote the command. None by default: the
  // command is only counted.
  void OnPowerCut(std::function<void()> cut);

 private:
  mutable std::mutex m_stateMutex;
  int m_capacity = 80;
  bool m_adapter = true;
  bool m_battery = true;
  int m_temperature = 30;
  int m_powerOffs = 0;
  std::function<void()> m_cut;
  char m_previous = '\0';  // the byte received before the current one
};

}  // namespace board
