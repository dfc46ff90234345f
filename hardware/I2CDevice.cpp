/*
 * Turns sensor reads and device writes into driver control calls on one handle, opened at
 * construction and closed at destruction. Both public operations take the device mutex and send
 * through Write, which takes no lock itself.
 */
#include "hardware/I2CDevice.h"

#include <algorithm>

#include "hardware/DriverHandle.h"

namespace {
constexpr DWORD kRead = 4, kWrite = 5;
constexpr DWORD kSensor = 0x4C, kDevice58 = 0x58;
}  // namespace

CI2CDevice::CI2CDevice() : m_hI2c(OpenDriverLogged("I2C1:")) {}

CI2CDevice::~CI2CDevice() { CloseDriverHandle(m_hI2c); }

BOOL CI2CDevice::Write(DWORD address, std::initializer_list<BYTE> bytes) {
  I2C_WRITE_RECORD record{address, static_cast<DWORD>(bytes.size()), {}};
  // Callers pass at most four bytes, the capacity of data. {0xF0, c} gives count 2 and an input
  // size of 10.
  std::copy(bytes.begin(), bytes.end(), record.data);
  DWORD returned = 0;
  return platform::DeviceIoControl(m_hI2c, kWrite, &record, 8 + record.dwCount, nullptr, 0, &returned);
}

BOOL CI2CDevice::ReadI2CRegister(BYTE reg, BYTE& value) {
  value = 0;
  std::lock_guard lock(m_deviceMutex);
  if (!Write(kSensor, {reg})) return FALSE;
  const I2C_READ_RECORD record{kSensor, 1};
  BYTE out[4] = {};
  DWORD returned = 0;
  if (!platform::DeviceIoControl(m_hI2c, kRead, &record, sizeof record, out, sizeof out, &returned)) return FALSE;
  value = out[0];
  return TRUE;
}

BOOL CI2CDevice::WriteI2CDevice58(BYTE a, BYTE b, BYTE c) {
  std::lock_guard lock(m_deviceMutex);
  const BOOL reg = Write(kDevice58, {0x01, a, 0x00, b});
  // Sent even when the first write failed.
  const BOOL control = Write(kDevice58, {0xF0, c});
  return reg && control;
}
