/*
 * Handle checks each request's word-sized header and then splits by code: writes go to WriteTo,
 * which matches the address and the shape of the bytes, while reads are served from the sensor's
 * register map. A one-byte sensor write only sets m_sensorPointer, so a caller selects a register
 * first and reads it with a second request.
 */
#include "board/I2cDriver.h"

#include <algorithm>

namespace board {

namespace {
constexpr DWORD kRead = 4, kWrite = 5;
constexpr DWORD kMaxRead = 4;
}  // namespace

I2cDriver::I2cDriver(std::shared_ptr<Sequence> sequence, int temperature) : BoardDriver(std::move(sequence)) {
  SetTemperature(temperature);
}

void I2cDriver::SetTemperature(int degrees) {
  // Clamping keeps the degrees within one signed byte: 200 is stored as 127, and -5 as 0xFB.
  const BYTE value = static_cast<BYTE>(std::clamp(degrees, -128, 127));
  std::lock_guard lock(m_mutex);
  m_sensor[0x00] = value;
  m_sensor[0x01] = value;
  m_sensor[0x10] = 0;
}

void I2cDriver::SetSensorRegister(BYTE reg, BYTE value) {
  std::lock_guard lock(m_mutex);
  m_sensor[reg] = value;
}

BYTE I2cDriver::SensorRegister(BYTE reg) const {
  std::lock_guard lock(m_mutex);
  return ValueOr(m_sensor, reg, BYTE{0});
}

int I2cDriver::Device58Register(BYTE reg) const {
  std::lock_guard lock(m_mutex);
  auto it = m_device58.find(reg);
  return it == m_device58.end() ? -1 : it->second;
}

BOOL I2cDriver::WriteTo(DWORD address, std::span<const BYTE> bytes) {
  if (address == kSensor && bytes.size() == 1) {
    m_sensorPointer = bytes[0];
    return TRUE;
  }
  if (address == kDevice58 && bytes.size() == 4 && bytes[0] == 0x01 && bytes[2] == 0x00) {
    m_device58[bytes[1]] = bytes[3];
    return TRUE;
  }
  if (address == kDevice58 && bytes.size() == 2 && bytes[0] == 0xF0) {
    m_device58Control = bytes[1];
    return TRUE;
  }
  platform::SetLastError(platform::ERROR_GEN_FAILURE);
  return FALSE;
}

BOOL I2cDriver::Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) {
  DWORD address = 0, count = 0;
  if (!InputWord(in, 0, address) || !InputWord(in, 1, count)) return Refuse();
  if (code == kWrite) {
    // Input longer than the header and count is accepted; the subspan drops the surplus.
    if (in.size() < 8 + size_t{count}) return Refuse();
    return WriteTo(address, in.subspan(8, count));
  }
  if (code != kRead || count > kMaxRead || !out || outSize < count) return Refuse();
  if (address != kSensor) {
    platform::SetLastError(platform::ERROR_GEN_FAILURE);
    return FALSE;
  }
  auto* bytes = static_cast<BYTE*>(out);
  // The pointer stays put, so repeated reads return the same registers. Register numbers wrap from
  // 0xFF to 0x00, and registers never set read 0.
  for (DWORD i = 0; i < count; ++i) bytes[i] = ValueOr(m_sensor, static_cast<BYTE>(m_sensorPointer + i), BYTE{0});
  if (returned) *returned = count;
  return TRUE;
}

}  // namespace board
