// "GPX1:": the board's GPIO lines, the buzzer and backlight PWMs and the FPGA
// configuration player.
//   16..66  switch line (one word: 0 or 1)        81  buzzer line (0 sounds it)
//   82, 83  beep volume bits                      84  buzzer PWM (period, prescale)
//   96      PWM set-up (one word)                 98  backlight PWM (period, 0)
//   115     status byte out: non-zero once the FPGA is configured
//   145     start the configuration from the image written before it (one byte 0);
//           the FPGA is configured only by a well-formed image (board/FpgaImage.h);
//           the request fails for any other image (or none)
#pragma once
#include <map>
#include <string>

#include "board/BoardDriver.h"

namespace board {

class GpioDriver : public BoardDriver {
 public:
  using BoardDriver::BoardDriver;

  // Last value written to a line; lines never written read `unset`.
  DWORD Line(DWORD code, DWORD unset = 0) const;
  bool BuzzerSounding() const { return Line(81, 1) == 0; }
  // 1..3 from the two volume lines as the program sets them; 0 when both are off.
  int BeepVolume() const;
  DWORD BuzzerPeriod() const { return Get(m_buzzerPeriod); }
  DWORD BuzzerPrescale() const { return Get(m_buzzerPrescale); }
  DWORD PwmSetup() const { return Get(m_pwmSetup); }
  DWORD BacklightPeriod() const { return Get(m_backlightPeriod); }
  // The level 3..10 whose period is set, or -1 when the period belongs to no level.
  int BacklightLevel() const;
  size_t ImageSize() const { return Get(m_image).size(); }  // bytes of the last FPGA image written
  bool FpgaConfigured() const { return Get(m_configured); }
  // The model letter of the image that configured the FPGA ('\0' while unconfigured).
  char ConfiguredModel() const { return Get(m_configuredModel); }
  // Configurations started (code 145), well-formed or not.
  int ConfigurationCount() const { return Get(m_configurations); }

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;
  BOOL HandleWrite(std::span<const BYTE> data) override;

 private:
  std::map<DWORD, DWORD> m_lines;
  DWORD m_buzzerPeriod = 0;
  DWORD m_buzzerPrescale = 0;
  DWORD m_pwmSetup = 0;
  DWORD m_backlightPeriod = 0;
  std::string m_image;
  bool m_imageStarted = false;  // a configuration ran; the next write starts a new image
  bool m_configured = false;
  char m_configuredModel = '\0';
  int m_configurations = 0;
};

}  // namespace board
