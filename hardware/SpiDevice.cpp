#include "hardware/SpiDevice.h"

#include "hardware/DriverHandle.h"

namespace {
constexpr DWORD kShiftRegister = 2, kOffsetDac = 8, kTriggerDac = 9, kAdcRegister = 10;
}  // namespace

CSpiDevice::CSpiDevice() : m_hSpi(OpenDriverLogged("SPI1:")) {}

CSpiDevice::~CSpiDevice() { CloseDriverHandle(m_hSpi); }

BOOL CSpiDevice::WriteShiftRegister(DWORD bits, DWORD last) {
  return ControlWords(m_hSpi, kShiftRegister, {bits, last}, 0);
}

BOOL CSpiDevice::WriteOffsetDac(DWORD word, DWORD last) { return ControlWords(m_hSpi, kOffsetDac, {word, last}, 0); }

BOOL CSpiDevice::WriteTriggerDac(DWORD word, DWORD last) { return ControlWords(m_hSpi, kTriggerDac, {word, last}, 0); }

BOOL CSpiDevice::WriteAdcRegister(DWORD reg, DWORD value, DWORD last) {
  return ControlWords(m_hSpi, kAdcRegister, {reg, value, last}, 0);
}
