// CI2CDevice: the board's I2C bus driver "I2C1:": the temperature sensor at 0x4C
// (register 0x00 board temperature, 0x01 ADC temperature, 0x10 its fraction) and
// the board device at 0x58.
//
// Threads: the draw thread reads the temperatures, the GUI thread the board
// temperature, the sampling thread writes device 0x58. Each operation holds the bus's
// device lock over all its transfers, so a register read (select, then read) is never
// split by another thread's select. The lock is the innermost one.
#pragma once
#include <cstddef>
#include <mutex>

#include "platform/Device.h"
#include "platform/Types.h"

// Transfer records of "I2C1:". On the board the write record points at the bytes to
// send; here they travel inside the record, and the input size is 8 + count.
struct I2C_WRITE_RECORD {
  DWORD dwAddress;  // 7-bit device address
  DWORD dwCount;
  BYTE data[4];
};
static_assert(sizeof(I2C_WRITE_RECORD) == 12);
static_assert(offsetof(I2C_WRITE_RECORD, data) == 8);

struct I2C_READ_RECORD {
  DWORD dwAddress;
  DWORD dwCount;  // bytes to read into the 4-byte output buffer
};
static_assert(sizeof(I2C_READ_RECORD) == 8);

class CI2CDevice {
 public:
  CI2CDevice();
  ~CI2CDevice();
  CI2CDevice(const CI2CDevice&) = delete;
  CI2CDevice& operator=(const CI2CDevice&) = delete;

  // Reads one sensor register. False when either transfer fails; the byte is then 0.
  BOOL ReadI2CRegister(BYTE reg, BYTE& value);
  // Writes register a = b and control c to device 0x58; false when a transfer fails.
  BOOL WriteI2CDevice58(BYTE a, BYTE b, BYTE c);

  platform::DeviceHandle m_hI2c;

 private:
  // One write transfer; the caller holds m_deviceMutex.
  BOOL Write(DWORD address, std::initializer_list<BYTE> bytes);
  std::mutex m_deviceMutex;
};
