// The analogue front end of one unit as the acquisition model sees it: the offset DAC
// words move each channel's zero code by a fixed number of words per code, each range has
// the zero word and the ADC fine-gain byte that its factory calibration found, the
// 10 kHz limit adds its own offset, the two ADC halves of the interleaved mode differ in
// offset, gain and sampling phase until the ADC's interleave calibration has run (its
// busy bit stays set for a while), the trigger comparators switch where their DAC words
// put them, and the TDC count spreads over the unit's own window. Words the program has
// never written leave the front end ideal (zero at code 128, gain 1).
//
// The unit's calibration words (what a calibration of this front end finds) are given by
// the functions below; the calibration files the board ships are made from them, so the
// instrument reads true on a fresh board and its self-calibration finds the same words.
//
// Threading: fed by "SPI1:" (under the driver's lock) and read by the acquisition model
// (under its lock); its own lock guards the state and calls nothing outside.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "platform/Types.h"

namespace board {

inline constexpr int kFrontEndRanges = 14;  // 50 V/div (0) to 2 mV/div (13)

// The trims of one unit.
struct FrontEndConfig {
  // Offset DAC word that puts 0 V at raw code 128, per channel and range, with one ADC per
  // channel and with one channel on both ADC halves (interleaved).
  double zeroWord[2][kFrontEndRanges] = {
      {0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x48C0, 0x492C, 0x48B0, 0x48B0},
      {0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x88C0, 0x892C, 0x88B0, 0x88B0}};
  double interZeroWord[2] = {0x4820, 0x8820};  // every range
  // Offset DAC words per raw code (a higher word gives a lower code). Above 10, so that
  // the calibration's finest step (2 words) stays inside its window of 0.2 codes.
  double wordsPerCode = 10.5;
  double bandwidthCodes = 1.5;  // offset of the 10 kHz limit, codes
  // The ADC fine-gain byte at which each range's gain is exact; a step changes the gain
  // by fineGainStep (a higher byte, a lower gain).
  int fineGain[kFrontEndRanges] = {120, 120, 110, 130, 120, 100, 128, 100, 110, 130, 150, 100, 110, 128};
  double fineGainStep = 0.0025;
  double adcOffsetCodes = 0.8;      // second ADC half's offset before the interleave calibration
  double adcGain = 0.01;            // its relative gain error
  double adcPhaseSeconds = 20e-12;  // its sampling delay
  int tdcMin = 5480, tdcMax = 6370;  // the unit's TDC window
  int tdcFixed = 0;                  // a count every trigger gives (0: anywhere in the window)
  double adcCalibrationMs = 5.0;     // busy time of the interleave calibration
  // Trigger comparators: the word at which a channel's comparator switches at raw code 128,
  // the words per raw code, and the words the rising edge sits above and the falling below.
  double comparatorZeroWord = 0x8704;
  double comparatorWordsPerCode = 9.875;
  double comparatorHysteresis = 0.0;
};

// The unit's calibration words: what a calibration of this front end finds.
// The zero word of a channel and range (the 10 kHz limit on or off).
WORD CalibratedZeroWord(const FrontEndConfig& config, int channel, int range, bool interleaved, bool bandwidth10k);
// The offset word that puts 0 V at a raw code (224 at +4 divisions, 32 at -4) with the
// 10 kHz limit on, as the offset calibration measures it.
WORD CalibratedOffsetWord(const FrontEndConfig& config, int channel, int range, double code);
// The comparator word that switches at a raw code.
WORD CalibratedComparatorWord(const FrontEndConfig& config, bool falling, double code);

class FrontEndModel {
 public:
  explicit FrontEndModel(const FrontEndConfig& config) : m_config(config) {}

  const FrontEndConfig& Config() const { return m_config; }

  // A request of "SPI1:": 2 shift register (a), 8 offset DAC (a), 9 trigger DAC (a),
  // 10 ADC register a = b.
  void SpiRequest(DWORD code, DWORD a, DWORD b, uint64_t nowMs);

  struct Channel {
    double zeroCode = 128.0;  // raw code at 0 V
    double gain = 1.0;        // factor on the codes per volt
  };
  // Channel 0 or 1 at a range, as the front end presents it now, with one ADC per channel
  // or with one channel on both ADC halves (interleaved).
  Channel State(int channel, int range, bool interleaved) const;
  // True while the ADC's mode word (register 0) puts one channel on both halves.
  bool SamplesInterleaved() const;
  // The second ADC half of the interleaved mode: offset in codes, gain factor, delay
  // (none once the interleave calibration has run).
  struct AdcHalf {
    double offsetCodes = 0.0;
    double gain = 1.0;
    double phaseSeconds = 0.0;
  };
  AdcHalf SecondHalf(uint64_t nowMs) const;
  // True while the ADC's interleave calibration runs.
  bool AdcCalibrating(uint64_t nowMs) const;
  // The channel (0 or 1) the relay words route to the trigger comparator.
  int TriggerChannel() const;
  // The raw code at which the source channel's rising or falling comparator switches for
  // the comparator word last written; none before the first word.
  std::optional<double> ComparatorCode(bool falling) const;
  // A TDC count of the unit's window for an asynchronous trigger.
  WORD NextTdcCount();
  // The unit's TDC window: the counts of a trigger 0 and 8 sample periods before the
  // counter's reference edge (a trigger outside it counts on past its ends).
  std::pair<int, int> TdcWindow() const { return {m_config.tdcMin, m_config.tdcMax}; }

 private:
  const FrontEndConfig m_config;
  mutable std::mutex m_mutex;
  DWORD m_offsetDac[2] = {0, 0};
  DWORD m_shiftRegister = 0;
  DWORD m_comparatorDac = 0;
  long m_fineGain = -1;
  DWORD m_adcMode = 0;
  uint64_t m_adcBusyUntil = 0;
  bool m_adcCalibrationRun = false;
  std::mt19937 m_random{2024};
};

}  // namespace board
