// CHardwareGPIO: the board's GPIO driver "GPX1:": power and control lines, the
// buzzer, the beep volume, the backlight PWM and the driver's status byte. Every
// operation is one or two driver control calls of 32-bit words.
#pragma once
#include <functional>
#include <initializer_list>

#include "platform/Device.h"
#include "platform/Types.h"

class CHardwareGPIO {
 public:
  // A settings word that gates a buzzer (the key-beep and the meter-beeper setting).
  // The hardware object points both at the settings record when it is built; until
  // then they read off.
  using SettingGate = std::function<bool()>;

  CHardwareGPIO();
  ~CHardwareGPIO();
  CHardwareGPIO(const CHardwareGPIO&) = delete;
  CHardwareGPIO& operator=(const CHardwareGPIO&) = delete;

  BOOL WriteLine(DWORD code, DWORD value);
  void WriteLineNoWait(DWORD code, DWORD value);
  void SetBacklightLevel(int level);
  void SetBeepVolume(int volume);
  BYTE ReadStatusByte();
  BOOL SetBuzzerPwm(DWORD period, DWORD prescale);
  void BeepFor(DWORD milliseconds);
  void SetMeterBuzzer(BOOL on);
  void SetKeyBuzzer(BOOL on);

  void SetBuzzerGates(SettingGate keySound, SettingGate meterBuzzerEnable);

  platform::DeviceHandle m_hGpio;

 private:
  void SetBacklightPeriod(WORD period);
  SettingGate m_keySound = [] { return false; };
  SettingGate m_meterBuzzerEnable = [] { return false; };
};
