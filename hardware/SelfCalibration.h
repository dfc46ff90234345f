// The self-calibration engine: one calibration step per processed acquisition.
//
// Threading: Calibrating and CheckCalibrationResult run on the sampling thread after an
// acquisition has been processed, without g_csHardware. SetCalMode is called from the
// GUI thread, the remote connection thread and the sampling thread; the mode word is
// the only member those threads share with the sampling thread, so it is atomic. All
// other members are the sampling thread's own.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Calibration modes of an engine.
enum CalMode : int32_t {
  CAL_MODE_IDLE = 0,
  CAL_MODE_ZERO = 1,
  CAL_MODE_OFFSET_TOP = 2,
  CAL_MODE_OFFSET_BOTTOM = 3,
  CAL_MODE_COARSE_GAIN = 4,
  CAL_MODE_FINE_GAIN = 5,
  CAL_MODE_CH1_TRIG_ZERO_RISE = 6,
  CAL_MODE_CH1_TRIG_POS_RISE = 7,
  CAL_MODE_CH1_TRIG_NEG_RISE = 8,
  CAL_MODE_CH1_TRIG_ZERO_FALL = 9,
  CAL_MODE_CH1_TRIG_POS_FALL = 10,
  CAL_MODE_CH1_TRIG_NEG_FALL = 11,
  CAL_MODE_CH2_TRIG_ZERO_RISE = 12,
  CAL_MODE_CH2_TRIG_POS_RISE = 13,
  CAL_MODE_CH2_TRIG_NEG_RISE = 14,
  CAL_MODE_CH2_TRIG_ZERO_FALL = 15,
  CAL_MODE_CH2_TRIG_POS_FALL = 16,
  CAL_MODE_CH2_TRIG_NEG_FALL = 17,
  CAL_MODE_EXT_TRIG = 18,
  CAL_MODE_DC_GAIN = 20,
  CAL_MODE_DRDA_FAST = 21,
  CAL_MODE_DRDA_SLOW = 22,
};

// Counters of the fine-time (TDC) histogram.
inline constexpr int kCalCheckBufferSize = 65500;
// The histogram of the TDC counts of the fine-time check, indexed by the count. Shared
// by all engines; written only by the sampling thread (and cleared by ClearCheckBuffer).
extern uint16_t g_wCalCheckBuffer[kCalCheckBufferSize];

class CSelfCalibration {
 public:
  CSelfCalibration();

  // Stores the mode and sets the channel's position to 0; mode 4 also sets DC coupling,
  // re-sends the relay bits and programs the range's gain code.
  void SetCalMode(int mode);
  // One step of the current mode on the channel's raw 8-bit record: 0 when idle, just
  // finished or a trigger step failed; 1 while a step goes on.
  int Calibrating(const uint8_t* raw);
  // The fine-time check of one acquisition with its TDC count (at most 65500).
  void CheckCalibrationResult(int count);
  // The 2 GS/s ADC interleave calibration.
  void Calibrate2GS();
  // Sets all counters of g_wCalCheckBuffer to 0.
  static void ClearCheckBuffer();

  // ---- The steps (SelfCalibrationSteps.cpp): 1 when the range's calibration has converged.
  int CalOffset(int channel, const uint8_t* record, int count, double target, uint32_t& result);
  int CalCoarseGain(const uint8_t* record);
  int CalFineGain(const uint8_t* record);
  int CalDcGain(const uint8_t* record);
  // Mean of record[count x 40 / 100 .. count x 85 / 100) minus reference.
  static double AverageSamples(const uint8_t* record, int count, double reference);
  // Mean of record[first .. last).
  static double AverageSampleRange(const uint8_t* record, int first, int last);

  struct CoarseEntry {
    double peakToPeak;
    int32_t gainCode;
  };

  // ---- Members, in their order
  double m_dDcGainAverage = 0.0;
  int32_t m_nDcGainPhase = 0;
  double m_dDcGainLevel1 = 0.0, m_dDcGainLevel2 = 0.0;
  double m_dDcGainSum = 0.0;
  int32_t m_nDcGainCount = 0;
  std::atomic<int32_t> m_nCalMode{0};
  int32_t m_Channel = 0;
  uint32_t m_nZeroResult = 0;
  uint32_t m_nOffsetTopResult = 0;
  uint32_t m_nOffsetBottomResult = 0;
  double m_dDrdaFast[7]{};
  double m_dDrdaSlow[7]{};
  uint32_t m_nDrdaPassCount = 0;
  uint32_t m_nDrdaBest = 255;
  int32_t m_nDrdaBestSlow = 0;
  int32_t m_nDrdaBestFast = 0;
  int32_t m_nCoarseRepeat = 0;
  int32_t m_nFineRetry = 0;
  CoarseEntry m_CoarseHistory[3]{};
  int32_t m_nDcGainAverageCount = 3;
  double m_dDcGainResult = 0.0;
  // Interleave calibrations started on this engine since the program began.
  std::atomic<int32_t> m_nCalibrate2GSRuns{0};

 private:
  int CalibrateZero(const uint8_t* raw);
  int CalibrateOffsetTop(const uint8_t* raw);
  int CalibrateOffsetBottom(const uint8_t* raw);
  int CalibrateCoarseGain(const uint8_t* raw);
  int CalibrateFineGain(const uint8_t* raw);
  int CalibrateDcGain(const uint8_t* raw);
  // Modes 6-17, 18, 21 and 22 (SelfCalibrationTrigger.cpp).
  int CalibrateTriggerComparator(const uint8_t* raw);
  int CalibrateExternalTrigger();
  int CalibrateDrda();
  bool TriggerComparatorFailed();
  // The DC-gain adjustment of ranges 3..13 after an unsuccessful measurement.
  int AdjustDcGain(int range);
  int Range() const;
  // The message box of the calibration with a formatted text.
  void Message(const std::string& text) const;
  void Mark(int kind, int subKind, int passed) const;
};

// Common steps of the calibration modes, shared by the engine's area files.
namespace self_calibration {
// When the current menu is the hidden calibration keys (48), the previous menu returns.
void RestoreMenu();
// The scope view's message box in scope mode with the calibration caption.
void ShowCalibrationMessage(const std::string& text);
// Writes the settings file (which also writes the calibration files).
void Save();
// The channel's position to 0 with its trigger level re-applied.
void CentreChannel(int channel);
}  // namespace self_calibration
