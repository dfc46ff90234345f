/*
 * Simulates the analogue front end by keeping the last words written over SPI and turning them
 * into codes, gains and timings on request. SpiRequest is the path by which register words enter;
 * the const readers compare them with the unit's trims in the configuration. The Calibrated
 * functions run the same linear relations the other way, from a wanted code to a word, so both
 * directions must change together. Times are passed in by the caller, so busy periods end without
 * a timer.
 */
#include "board/FrontEndModel.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {
constexpr DWORD kShiftRegister = 2, kOffsetDac = 8, kTriggerDac = 9, kAdcRegister = 10;
// ADC register 0 with both calibration bits starts the interleave calibration; with the
// lower one alone it samples one channel on both halves.
constexpr DWORD kAdcCalibrationBits = 0x0C00, kAdcInterleaved = 0x0400;
// Hold-word bits of the 10 kHz limit: channel 1 bit 0, channel 2 bit 2.
constexpr DWORD kBandwidth10k[2] = {0x1, 0x4};
// Relay-word bit of the trigger source: set for channel 1, clear for channel 2.
constexpr DWORD kTriggerSourceCh1 = 0x40;
// Comparator words carry this prefix; the external trigger's words lie below it.
constexpr DWORD kComparatorWords = 0x8000;

int Range(int range) { return std::clamp(range, 0, kFrontEndRanges - 1); }

// The interleaved mode has one zero word per channel, so the range is ignored there.
double ZeroWord(const FrontEndConfig& config, int channel, int range, bool interleaved) {
  return interleaved ? config.interZeroWord[channel & 1] : config.zeroWord[channel & 1][Range(range)];
}

// Rounds to nearest and saturates at 0 and 0xFFFF; a plain cast would wrap round.
WORD Word(double value) { return static_cast<WORD>(std::clamp(std::lround(value), 0L, 0xFFFFL)); }

}  // namespace

WORD CalibratedZeroWord(const FrontEndConfig& config, int channel, int range, bool interleaved, bool bandwidth10k) {
  const double shift = bandwidth10k ? config.bandwidthCodes * config.wordsPerCode : 0.0;
  return Word(ZeroWord(config, channel, range, interleaved) + shift);
}

// With the default trims, channel 0, range 0 and code 224: the zero word 18464 plus 15.75 for the
// limit rounds to 18480, and 96 codes times 10.5 take off 1008, giving 17472.
WORD CalibratedOffsetWord(const FrontEndConfig& config, int channel, int range, double code) {
  return Word(CalibratedZeroWord(config, channel, range, false, true) - (code - 128.0) * config.wordsPerCode);
}

WORD CalibratedComparatorWord(const FrontEndConfig& config, bool falling, double code) {
  const double zero = config.comparatorZeroWord + (falling ? -1.0 : 1.0) * config.comparatorHysteresis;
  return Word(zero - (code - 128.0) * config.comparatorWordsPerCode);
}

void FrontEndModel::SpiRequest(DWORD code, DWORD a, DWORD b, uint64_t nowMs) {
  std::lock_guard lock(m_mutex);
  switch (code) {
    // The mark keeps a written word of 0 apart from the never-written state that TriggerChannel
    // tests for.
    case kShiftRegister: m_shiftRegister = a | 0x80000000u; break;  // bit 31 marks "written"
    case kTriggerDac:
      if (a >= kComparatorWords) m_comparatorDac = a;
      break;
    // The top nibble picks the channel: 0x8820 goes to index 1, 0x4820 to index 0, as does any
    // word whose upper bits are not 8.
    case kOffsetDac: m_offsetDac[(a >> 12) == 0x8 ? 1 : 0] = a; break;
    case kAdcRegister:
      if (a == 1) m_fineGain = static_cast<long>(b);
      if (a == 0) m_adcMode = b;
      if (a == 0 && (b & kAdcCalibrationBits) == kAdcCalibrationBits) {
        // A repeated start sets a new busy end, and SecondHalf shows the uncorrected errors again
        // until then.
        m_adcBusyUntil = nowMs + static_cast<uint64_t>(m_config.adcCalibrationMs);
        m_adcCalibrationRun = true;
      }
      break;
    default: break;
  }
}

FrontEndModel::Channel FrontEndModel::State(int channel, int range, bool interleaved) const {
  std::lock_guard lock(m_mutex);
  Channel state;
  const DWORD word = m_offsetDac[channel];
  if (word != 0) {
    // Each wordsPerCode above the zero word lowers the code by one: 105 words above at 10.5 gives
    // 118.
    state.zeroCode = 128.0 - (word - ZeroWord(m_config, channel, range, interleaved)) / m_config.wordsPerCode;
    if (m_shiftRegister & kBandwidth10k[channel]) state.zeroCode += m_config.bandwidthCodes;
  }
  if (m_fineGain >= 0) {
    // One register word holds both gains, channel 0 in bits 0-7 and channel 1 in bits 8-15. Byte
    // 130 on range 0, whose exact byte is 120, gives a gain of 0.975.
    const long fine = (m_fineGain >> (channel * 8)) & 0xFF;
    state.gain = 1.0 - (fine - m_config.fineGain[Range(range)]) * m_config.fineGainStep;
  }
  return state;
}

bool FrontEndModel::SamplesInterleaved() const {
  std::lock_guard lock(m_mutex);
  return (m_adcMode & kAdcCalibrationBits) == kAdcInterleaved;
}

FrontEndModel::AdcHalf FrontEndModel::SecondHalf(uint64_t nowMs) const {
  std::lock_guard lock(m_mutex);
  if (m_adcCalibrationRun && nowMs >= m_adcBusyUntil) return {};
  return {m_config.adcOffsetCodes, 1.0 + m_config.adcGain, m_config.adcPhaseSeconds};
}

bool FrontEndModel::AdcCalibrating(uint64_t nowMs) const {
  std::lock_guard lock(m_mutex);
  return nowMs < m_adcBusyUntil;
}

int FrontEndModel::TriggerChannel() const {
  std::lock_guard lock(m_mutex);
  if (m_shiftRegister == 0) return 0;  // relays never set: channel 1
  return m_shiftRegister & kTriggerSourceCh1 ? 0 : 1;
}

std::optional<double> FrontEndModel::ComparatorCode(bool falling) const {
  std::lock_guard lock(m_mutex);
  if (m_comparatorDac == 0) return std::nullopt;
  // A higher word switches at a higher voltage, that is a lower code.
  const double zero = m_config.comparatorZeroWord + (falling ? -1.0 : 1.0) * m_config.comparatorHysteresis;
  // Inverts CalibratedComparatorWord: with the default trims, word 33616 lies 948 below the zero
  // of 34564, and 948 / 9.875 = 96 gives code 224.
  return 128.0 - (m_comparatorDac - zero) / m_config.comparatorWordsPerCode;
}

WORD FrontEndModel::NextTdcCount() {
  std::lock_guard lock(m_mutex);
  if (m_config.tdcFixed != 0) return static_cast<WORD>(m_config.tdcFixed);
  // Both window ends can be drawn. The generator has a fixed seed, so a new model repeats the same
  // sequence of counts.
  return static_cast<WORD>(std::uniform_int_distribution<int>(m_config.tdcMin, m_config.tdcMax)(m_random));
}

}  // namespace board
