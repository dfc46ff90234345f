// CSpiDevice: the board's SPI bus driver "SPI1:", which reaches the analogue front
// end. One operation per control code; each sends 32-bit words, the last of which
// the callers pass as 1, and returns the driver call's success.
//   2 relay and attenuator shift register   8 channel offset DAC
//   9 trigger-level DAC                      10 ADC register
//
// Threads: the sampling thread programs the ADC and the DACs, the GUI thread's keys
// (relays, offsets, trigger levels, calibration and tuning keys) and the remote thread
// write as well. Each operation holds the bus's device lock for its transfer, so one
// thread at a time drives the bus. The lock is the innermost one.
#pragma once
#include <initializer_list>
#include <mutex>

#include "platform/Device.h"
#include "platform/Types.h"

class CSpiDevice {
 public:
  CSpiDevice();
  ~CSpiDevice();
  CSpiDevice(const CSpiDevice&) = delete;
  CSpiDevice& operator=(const CSpiDevice&) = delete;

  BOOL WriteShiftRegister(DWORD bits, DWORD last);
  BOOL WriteOffsetDac(DWORD word, DWORD last);
  BOOL WriteTriggerDac(DWORD word, DWORD last);
  BOOL WriteAdcRegister(DWORD reg, DWORD value, DWORD last);

  platform::DeviceHandle m_hSpi;

 private:
  BOOL Transfer(DWORD code, std::initializer_list<DWORD> words);
  std::mutex m_deviceMutex;
};
