/*
 * Simulates the GPIO driver's requests: it stores output lines and PWM settings, and takes the
 * FPGA through configuration. Image bytes arrive through HandleWrite in one or more pieces, the
 * configure request then checks the collected image, and the status request reports the outcome.
 * The readers at the end turn stored settings back into a beep volume and a backlight level.
 */
#include "board/GpioDriver.h"

#include "board/FpgaImage.h"

namespace board {

namespace {
constexpr DWORD kFirstLine = 16, kLastLine = 66;
constexpr DWORD kBuzzerLine = 81, kVolumeLow = 82, kVolumeHigh = 83;
constexpr DWORD kBuzzerPwm = 84, kPwmSetup = 96, kBacklightPwm = 98, kStatus = 115, kConfigure = 145;
}  // namespace

BOOL GpioDriver::Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) {
  DWORD a = 0, b = 0;
  if ((code >= kFirstLine && code <= kLastLine) || (code >= kBuzzerLine && code <= kVolumeHigh)) {
    if (!InputWord(in, 0, a) || a > 1) return Refuse();
    m_lines[code] = a;
    return TRUE;
  }
  switch (code) {
    case kBuzzerPwm:
      if (!InputWord(in, 0, a) || !InputWord(in, 1, b)) return Refuse();
      // Only the low 10 bits of the period and 6 bits of the prescaler are kept; higher bits are
      // dropped without refusal.
      m_buzzerPeriod = a & 0x3FF;
      m_buzzerPrescale = b & 0x3F;
      return TRUE;
    case kPwmSetup:
      if (!InputWord(in, 0, a)) return Refuse();
      m_pwmSetup = a;
      return TRUE;
    case kBacklightPwm:
      if (!InputWord(in, 0, a)) return Refuse();
      m_backlightPeriod = a & 0x3FF;
      return TRUE;
    case kStatus:
      if (!out || outSize < 1) return Refuse();
      *static_cast<BYTE*>(out) = m_configured ? 1 : 0;
      if (returned) *returned = 1;
      return TRUE;
    case kConfigure: {
      if (in.empty()) return Refuse();
      const std::optional<char> model = CheckFpgaImage(m_image);
      m_configured = model.has_value();
      m_configuredModel = model.value_or('\0');
      ++m_configurations;
      // Set after success and failure alike, so the next write begins a new image instead of
      // extending this one. Until then the bytes stay, and another configure request checks them
      // again.
      m_imageStarted = true;
      // A malformed image is refused here rather than left to hang the ready wait.
      return m_configured ? TRUE : Refuse();
    }
    default:
      return Refuse();
  }
}

BOOL GpioDriver::HandleWrite(std::span<const BYTE> data) {
  if (m_imageStarted) {
    m_image.clear();
    m_imageStarted = false;
    m_configured = false;
    m_configuredModel = '\0';
  }
  m_image.append(data.begin(), data.end());
  return TRUE;
}

DWORD GpioDriver::Line(DWORD code, DWORD unset) const {
  std::lock_guard lock(m_mutex);
  return ValueOr(m_lines, code, unset);
}

int GpioDriver::BeepVolume() const { return static_cast<int>(Line(kVolumeLow) << 1 | Line(kVolumeHigh)); }

// Looks for the level whose period matches exactly: level 3 is 767 - 213 = 554 and level 10 is 57.
// A period between two levels gives -1.
int GpioDriver::BacklightLevel() const {
  const DWORD period = BacklightPeriod();
  for (int level = 3; level <= 10; ++level)
    if (period == static_cast<DWORD>(767 - 71 * level)) return level;
  return -1;
}

}  // namespace board
