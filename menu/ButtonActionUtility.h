// The utility pages: the system settings (USB mode, language, date and time, auto
// power-off), the display settings (backlight, colour scheme), the audio settings
// (buzzer, beep frequency and volume, key click) and the system information.
//
// Threads: GUI thread; the system information key blocks it for 90 ms.
#pragma once
#include <cstdint>
#include <string>

#include "menu/ScopeButton.h"
#include "platform/Clock.h"

// System F1: the USB port's mode.
class CUsbMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// System F2: opens or closes the language dialog.
class CLanguage : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// System F4: the auto power-off time.
class CAutoPowerOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// The date-and-time page: each key shows one field of the clock and steps it by one per
// key-down (key 40 up, key 65 down), setting the instrument's clock.
enum class DateField { Year, Month, Day, Hour, Minute };

class CDateKey : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;

 protected:
  explicit CDateKey(DateField field) : m_field(field) {}
  const DateField m_field;
};

class CDateYear : public CDateKey {
 public:
  CDateYear() : CDateKey(DateField::Year) {}
};

class CDateMonth : public CDateKey {
 public:
  CDateMonth() : CDateKey(DateField::Month) {}
};

class CDateDay : public CDateKey {
 public:
  CDateDay() : CDateKey(DateField::Day) {}
};

class CDateHour : public CDateKey {
 public:
  CDateHour() : CDateKey(DateField::Hour) {}
};

class CDateMinute : public CDateKey {
 public:
  CDateMinute() : CDateKey(DateField::Minute) {}
};

// The days the date keys remember across a shorter month (for the tests: both back to 0).
void ResetRememberedDays();

// Display F1: the backlight level 3..10 (options 1409..1416).
class CBacklight : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Display F2: the colour scheme.
class CDisplayMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Audio F1: the buzzer on or off.
class CSoundBuzzer : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Audio F2: the beep frequency.
class CSoundFrequency : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Audio F3: the beep volume.
class CSoundVolume : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Audio F4: the key click on or off.
class CSoundKey : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Utility F5: shows or closes the system information.
class CSystemInformation : public CScopeButton {
 public:
  void Action() override;
};

// The kernel version of the registry ("Version" under "\TARV\Kernel"): at most 100
// bytes, cut at the first terminator; empty when the key or the value is missing.
std::string ReadKernelVersion();
