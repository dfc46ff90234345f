// "SPI1:": the analogue front end on the SPI bus. Every request ends with a word
// the program always sends as 1.
//   2  relay and attenuator shift register (bits, 1)
//   8  offset DAC (word, 1): the top nibble selects the channel, 0x4 channel 1,
//      0x8 channel 2
//   9  trigger-level DAC (word, 1)
//   10 ADC register (register, value, 1)
#pragma once
#include <functional>
#include <map>

#include "board/BoardDriver.h"

namespace board {

class SpiDriver : public BoardDriver {
 public:
  using BoardDriver::BoardDriver;

  DWORD ShiftRegister() const { return Get(m_shiftRegister); }
  int ShiftRegisterWrites() const { return Get(m_shiftWrites); }
  // Last word sent to the channel's offset DAC (channel 1 or 2), 0 when none.
  DWORD OffsetDac(int channel) const;
  DWORD TriggerDac() const { return Get(m_triggerDac); }
  // Last value of an ADC register, -1 when never written.
  long AdcRegister(DWORD reg) const;
  // Called with each accepted request (code, first and second word) under the driver's
  // lock: the front-end model listens here.
  void SetListener(std::function<void(DWORD, DWORD, DWORD)> listener);

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;

 private:
  DWORD m_shiftRegister = 0;
  int m_shiftWrites = 0;
  DWORD m_offsetDac[2] = {0, 0};
  DWORD m_triggerDac = 0;
  std::map<DWORD, DWORD> m_adc;
  std::function<void(DWORD, DWORD, DWORD)> m_listener;
};

}  // namespace board
