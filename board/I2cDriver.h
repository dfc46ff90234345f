// "I2C1:": the board's I2C bus with the temperature sensor (0x4C) and a second
// device (0x58).
//   5 write: address, byte count, then the bytes (8 + count bytes of input)
//   4 read:  address, byte count (at most 4); the bytes go to the output buffer
// The sensor reads from the register set by the last one-byte write: 0x00 board
// temperature, 0x01 ADC temperature, 0x10 fraction of the ADC temperature. Device
// 0x58 takes a four-byte register write (0x01, register, 0x00, value) and a
// two-byte control write (0xF0, control). A request to another address fails, as a
// transfer that nobody acknowledges.
#pragma once
#include <map>
#include <vector>

#include "board/BoardDriver.h"

namespace board {

class I2cDriver : public BoardDriver {
 public:
  static constexpr DWORD kSensor = 0x4C;
  static constexpr DWORD kDevice58 = 0x58;

  explicit I2cDriver(std::shared_ptr<Sequence> sequence, int temperature);

  // Sets the board and ADC temperature registers (degrees, fraction 0).
  void SetTemperature(int degrees);
  void SetSensorRegister(BYTE reg, BYTE value);
  BYTE SensorRegister(BYTE reg) const;
  // Value written to a register of device 0x58 (-1 when never written), and the last
  // control byte.
  int Device58Register(BYTE reg) const;
  int Device58Control() const { return Get(m_device58Control); }

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;

 private:
  BOOL WriteTo(DWORD address, std::span<const BYTE> bytes);
  std::map<BYTE, BYTE> m_sensor;
  BYTE m_sensorPointer = 0;
  std::map<BYTE, BYTE> m_device58;
  int m_device58Control = -1;
};

}  // namespace board
