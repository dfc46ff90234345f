// The self-calibration engine of one channel: one calibration step per acquisition.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the current calibration mode, which the self-calibration failure
// log reads, and the 2 GS/s interleave calibration entry; the engine itself comes with
// the acquisition hardware.
class CSelfCalibration {
 public:
  // Mode of the step in progress: 0 idle, 1 zero calibration, 2 and 3 offset
  // calibration, other values other steps. Set by the sampling thread.
  std::atomic<int32_t> m_nCalMode{0};

  // placeholder: the 2 GS/s interleave calibration (on the third engine). Only counts
  // the requests until the calibration itself is built.
  void Calibrate2GS() { ++m_nCalibrate2GSRuns; }
  // placeholder: the number of Calibrate2GS requests so far.
  std::atomic<int32_t> m_nCalibrate2GSRuns{0};
  // placeholder: one calibration step on the channel's raw record; 0 (no step made) until
  // the engine is built.
  int Calibrating(const uint8_t* raw) {
    (void)raw;
    return 0;
  }
  // placeholder: the fine-time check of one acquisition. Ends the check mode at once
  // (the settings' check word), so the acquisition goes on until the check is built.
  void CheckCalibrationResult(int tdcCount);
};
