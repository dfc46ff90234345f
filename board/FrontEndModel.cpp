#include "board/FrontEndModel.h"

namespace board {

namespace {
constexpr DWORD kShiftRegister = 2, kOffsetDac = 8, kTriggerDac = 9, kAdcRegister = 10;
// ADC register 0 with both calibration bits starts the interleave calibration.
constexpr DWORD kAdcCalibrationBits = 0x0C00;
// Hold-word bits of the 10 kHz limit: channel 1 bit 0, channel 2 bit 2.
constexpr DWORD kBandwidth10k[2] = {0x1, 0x4};
}  // namespace

void FrontEndModel::SpiRequest(DWORD code, DWORD a, DWORD b, uint64_t nowMs) {
  std::lock_guard lock(m_mutex);
  switch (code) {
    case kShiftRegister: m_shiftRegister = a; break;
    case kTriggerDac: m_triggerDac = a; break;
    case kOffsetDac: m_offsetDac[(a >> 12) == 0x8 ? 1 : 0] = a; break;
    case kAdcRegister:
      if (a == 1) m_fineGain = static_cast<long>(b);
      if (a == 0 && (b & kAdcCalibrationBits) == kAdcCalibrationBits) {
        m_adcBusyUntil = nowMs + static_cast<uint64_t>(m_config.adcCalibrationMs);
      }
      break;
    default: break;
  }
}

FrontEndModel::Channel FrontEndModel::State(int channel) const {
  std::lock_guard lock(m_mutex);
  Channel state;
  const DWORD word = m_offsetDac[channel];
  if (word != 0) {
    state.zeroCode = 128.0 - (word - m_config.zeroWord[channel]) / m_config.wordsPerCode;
    if (m_shiftRegister & kBandwidth10k[channel]) state.zeroCode += m_config.bandwidthCodes;
  }
  if (m_fineGain >= 0) {
    const long fine = (m_fineGain >> (channel * 8)) & 0xFF;
    state.gain = 1.0 - (fine - 128) * m_config.fineGainStep;
  }
  return state;
}

std::optional<double> FrontEndModel::ComparatorCode(bool falling) const {
  std::lock_guard lock(m_mutex);
  if (m_triggerDac == 0) return std::nullopt;
  // A higher word switches at a higher voltage, that is a lower code.
  const double zero = m_config.comparatorZeroWord + (falling ? -1.0 : 1.0) * m_config.comparatorHysteresis;
  return 128.0 - (m_triggerDac - zero) / m_config.comparatorWordsPerCode;
}

bool FrontEndModel::AdcCalibrating(uint64_t nowMs) const {
  std::lock_guard lock(m_mutex);
  return nowMs < m_adcBusyUntil;
}

WORD FrontEndModel::NextTdcCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<WORD>(std::uniform_int_distribution<int>(m_config.tdcMin, m_config.tdcMax)(m_random));
}

}  // namespace board
