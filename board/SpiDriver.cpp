/*
 * Checks a request's length, decodes it by code into the last value kept for that part, and passes
 * it to the listener. A refused request returns before the listener call and leaves the stored
 * values unchanged.
 */
#include "board/SpiDriver.h"

namespace board {

namespace {
constexpr DWORD kShiftRegister = 2, kOffsetDac = 8, kTriggerDac = 9, kAdcRegister = 10;
}  // namespace

BOOL SpiDriver::Handle(DWORD code, std::span<const BYTE> in, void*, DWORD, DWORD* returned) {
  DWORD a = 0, b = 0, last = 0;
  const size_t words = code == kAdcRegister ? 3 : 2;
  if (!InputWord(in, 0, a) || !InputWord(in, words - 1, last)) return Refuse();
  switch (code) {
    case kShiftRegister:
      m_shiftRegister = a;
      ++m_shiftWrites;
      break;
    case kOffsetDac: {
      // The shift keeps all bits above the low twelve: 0x4800 gives 4, while 0x14800 gives 0x14
      // and is refused.
      const DWORD channel = a >> 12;
      if (channel != 0x4 && channel != 0x8) return Refuse();
      m_offsetDac[channel == 0x4 ? 0 : 1] = a;
      break;
    }
    case kTriggerDac:
      m_triggerDac = a;
      break;
    case kAdcRegister:
      // Needs no check: the third word was found above, so the second is there.
      InputWord(in, 1, b);
      m_adc[a] = b;
      break;
    default:
      return Refuse();
  }
  if (m_listener) m_listener(code, a, b);
  if (returned) *returned = 0;
  return TRUE;
}

void SpiDriver::SetListener(std::function<void(DWORD, DWORD, DWORD)> listener) {
  std::lock_guard lock(m_mutex);
  m_listener = std::move(listener);
}

DWORD SpiDriver::OffsetDac(int channel) const {
  std::lock_guard lock(m_mutex);
  return channel == 1 || channel == 2 ? m_offsetDac[channel - 1] : 0;
}

long SpiDriver::AdcRegister(DWORD reg) const {
  std::lock_guard lock(m_mutex);
  auto it = m_adc.find(reg);
  return it == m_adc.end() ? -1 : static_cast<long>(it->second);
}

}  // namespace board
