/*
 * Sends 32-bit words to the GPIO driver through one handle, opened in the constructor and closed
 * in the destructor. WriteLine pauses after its write, which spaces out successive line changes;
 * WriteLineNoWait and the PWM calls return without that pause. Requests to sound the buzzer first
 * ask a settings gate.
 */
#include "hardware/HardwareGPIO.h"

#include <algorithm>

#include "hardware/DriverHandle.h"
#include "platform/Clock.h"
#include "platform/Debug.h"

namespace {
constexpr DWORD kBuzzerLine = 81, kVolumeLow = 82, kVolumeHigh = 83, kBuzzerPwm = 84;
constexpr DWORD kPwmSetup = 96, kBacklightPwm = 98, kStatusByte = 115;
constexpr DWORD kPwmSetupValue = 36;
constexpr WORD kStartPeriod = 412;  // the period of backlight level 5
constexpr DWORD kPeriodScale = 64;
constexpr DWORD kLinePause = 10;
constexpr DWORD kNoOutput = 4;  // the output size the driver is given, without a buffer
// The buzzer line is active low: 0 sounds it.
constexpr DWORD kBuzzerOn = 0, kBuzzerOff = 1;
}  // namespace

CHardwareGPIO::CHardwareGPIO() : m_hGpio(OpenDriver("GPX1:")) {
  ControlWords(m_hGpio, kPwmSetup, {kPwmSetupValue}, kNoOutput);
  platform::Sleep(kLinePause);
  SetBacklightPeriod(kStartPeriod);
}

CHardwareGPIO::~CHardwareGPIO() { CloseDriverHandle(m_hGpio); }

BOOL CHardwareGPIO::WriteLine(DWORD code, DWORD value) {
  const BOOL ok = ControlWords(m_hGpio, code, {value}, kNoOutput);
  platform::Sleep(kLinePause);
  return ok;
}

void CHardwareGPIO::WriteLineNoWait(DWORD code, DWORD value) { ControlWords(m_hGpio, code, {value}, kNoOutput); }

void CHardwareGPIO::SetBacklightPeriod(WORD period) {
  platform::DebugPrintf("PERIOD SCALE - %x / %x\r\n", period, kPeriodScale);
  ControlWords(m_hGpio, kBacklightPwm, {period & 0x3FFu, 0}, kNoOutput);
}

void CHardwareGPIO::SetBacklightLevel(int level) {
  // Levels 3 to 10 give periods 554 down to 57, all within the ten bits SetBacklightPeriod keeps.
  level = std::clamp(level, 3, 10);
  SetBacklightPeriod(static_cast<WORD>(767 - 71 * level));
}

void CHardwareGPIO::SetBeepVolume(int volume) {
  // Lines 82 and 83 for volumes 1, 2 and 3.
  static constexpr DWORD kLines[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  if (volume < 1 || volume > 3) {
    LOG_EXCEPTION("CHardwareGPIO::SetBeepVolume");
    volume = 0;
  }
  WriteLine(kVolumeLow, kLines[volume][0]);
  WriteLine(kVolumeHigh, kLines[volume][1]);
}

BYTE CHardwareGPIO::ReadStatusByte() {
  // Starts at 0, so that is what the caller gets if the driver delivers no byte; the call's result
  // is only logged.
  BYTE data = 0;
  DWORD returned = 0;
  const BOOL ok = platform::DeviceIoControl(m_hGpio, kStatusByte, nullptr, 0, &data, 1, &returned);
  platform::DebugPrintf("pData =0x%x , actLen=0x%x,bRetCodes=0x%x \r\n", data, returned, ok);
  return data;
}

BOOL CHardwareGPIO::SetBuzzerPwm(DWORD period, DWORD prescale) {
  // Higher bits are dropped, not clamped: a period of 1024 becomes 0.
  return ControlWords(m_hGpio, kBuzzerPwm, {period & 0x3FF, prescale & 0x3F}, kNoOutput);
}

void CHardwareGPIO::BeepFor(DWORD milliseconds) {
  // The gate is asked once, before the beep; the caller is then blocked for the whole duration.
  if (!m_meterBuzzerEnable()) return;
  WriteLine(kBuzzerLine, kBuzzerOn);
  platform::Sleep(milliseconds);
  WriteLine(kBuzzerLine, kBuzzerOff);
}

void CHardwareGPIO::SetMeterBuzzer(BOOL on) {
  // Only switching on is gated, so a buzzer already sounding can still be silenced after the
  // setting is turned off.
  if (on && !m_meterBuzzerEnable()) return;
  WriteLine(kBuzzerLine, on ? kBuzzerOn : kBuzzerOff);
}

void CHardwareGPIO::SetKeyBuzzer(BOOL on) {
  if (on && !m_keySound()) return;
  // The key and meter buzzers share one line, so switching either off silences both.
  WriteLine(kBuzzerLine, on ? kBuzzerOn : kBuzzerOff);
}

void CHardwareGPIO::SetBuzzerGates(SettingGate keySound, SettingGate meterBuzzerEnable) {
  // The gates are called at each request, so whatever they capture has to outlive this object's
  // use of them.
  m_keySound = std::move(keySound);
  m_meterBuzzerEnable = std::move(meterBuzzerEnable);
}
