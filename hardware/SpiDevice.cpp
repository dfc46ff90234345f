/*
 * Turns each register write into one control request on a driver handle held for the object's
 * whole life. The public writers choose the control code and word order, and Transfer sends the
 * words under the bus lock.
 */
#include "hardware/SpiDevice.h"

#include "hardware/DriverHandle.h"

namespace {
constexpr DWORD kShiftRegister = 2, kOffsetDac = 8, kTriggerDac = 9, kAdcRegister = 10;
}  // namespace

CSpiDevice::CSpiDevice() : m_hSpi(OpenDriverLogged("SPI1:")) {}

CSpiDevice::~CSpiDevice() { CloseDriverHandle(m_hSpi); }

BOOL CSpiDevice::Transfer(DWORD code, std::initializer_list<DWORD> words) {
  std::lock_guard lock(m_deviceMutex);
  return ControlWords(m_hSpi, code, words, 0);
}

BOOL CSpiDevice::WriteShiftRegister(DWORD bits, DWORD last) { return Transfer(kShiftRegister, {bits, last}); }

BOOL CSpiDevice::WriteOffsetDac(DWORD word, DWORD last) { return Transfer(kOffsetDac, {word, last}); }

BOOL CSpiDevice::WriteTriggerDac(DWORD word, DWORD last) { return Transfer(kTriggerDac, {word, last}); }

// The register number goes ahead of its value, making three words where the other writers send
// two.
BOOL CSpiDevice::WriteAdcRegister(DWORD reg, DWORD value, DWORD last) { return Transfer(kAdcRegister, {reg, value, last}); }
