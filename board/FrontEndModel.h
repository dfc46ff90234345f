// The analogue front end of a fresh unit as the acquisition model sees it: the offset
// DAC words move each channel's zero code, the 10 kHz limit adds its own offset, the ADC
// fine-gain bytes scale the gain, the two ADC halves of the interleaved mode differ in
// offset, gain and sampling phase, the ADC's interleave calibration keeps its busy bit
// set for a while, and the TDC count spreads over the unit's own window. Words the
// program has never written leave the front end ideal (zero at code 128, gain 1).
//
// Threading: fed by "SPI1:" (under the driver's lock) and read by the acquisition model
// (under its lock); its own lock guards the state and calls nothing outside.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

#include "platform/Types.h"

namespace board {

// The trims of one unit. The defaults are those of a fresh unit: off the program's
// built-in calibration words, within reach of its calibration.
struct FrontEndConfig {
  double zeroWord[2] = {0x4850, 0x8838};  // offset DAC word that puts 0 V at code 128
  double wordsPerCode = 11.0;              // offset DAC words per raw code
  double bandwidthCodes = 1.5;             // offset of the 10 kHz limit, codes
  double adcOffsetCodes = 0.8;             // second ADC half's offset, codes
  double adcGain = 0.01;                   // second ADC half's relative gain error
  double adcPhaseSeconds = 20e-12;         // second ADC half's sampling delay
  double fineGainStep = 0.0025;            // gain change per fine-gain step (128 nominal)
  int tdcMin = 5480, tdcMax = 6370;        // the unit's TDC window
  double adcCalibrationMs = 5.0;           // busy time of the interleave calibration
  double comparatorZeroWord = 0x8740;      // trigger DAC word of a comparator at code 128
  double comparatorWordsPerCode = 9.9;     // trigger DAC words per raw code
  double comparatorHysteresis = 6.0;       // words the rising edge sits above, the falling below
};

class FrontEndModel {
 public:
  explicit FrontEndModel(const FrontEndConfig& config) : m_config(config) {}

  // A request of "SPI1:": 2 shift register (a), 8 offset DAC (a), 10 ADC register a = b.
  void SpiRequest(DWORD code, DWORD a, DWORD b, uint64_t nowMs);

  struct Channel {
    double zeroCode = 128.0;  // raw code at 0 V
    double gain = 1.0;        // factor on the codes per volt
  };
  // Channel 0 or 1 as the front end presents it now.
  Channel State(int channel) const;
  // The second ADC half of the interleaved mode: offset in codes, gain factor, delay.
  double AdcOffsetCodes() const { return m_config.adcOffsetCodes; }
  double AdcGain() const { return 1.0 + m_config.adcGain; }
  double AdcPhaseSeconds() const { return m_config.adcPhaseSeconds; }
  // True while the ADC's interleave calibration runs.
  bool AdcCalibrating(uint64_t nowMs) const;
  // The raw code at which channel 1's rising or falling comparator switches for the
  // trigger DAC word last written; none before the first word.
  std::optional<double> ComparatorCode(bool falling) const;
  // A TDC count of the unit's window for an asynchronous trigger.
  WORD NextTdcCount();

 private:
  const FrontEndConfig m_config;
  mutable std::mutex m_mutex;
  DWORD m_offsetDac[2] = {0, 0};
  DWORD m_shiftRegister = 0;
  DWORD m_triggerDac = 0;
  long m_fineGain = -1;
  uint64_t m_adcBusyUntil = 0;
  std::mt19937 m_random{2024};
};

}  // namespace board
