// The self-calibration engine of one channel: one calibration step per acquisition.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the current calibration mode, which the self-calibration failure
// log reads; the engine itself comes with the acquisition hardware.
class CSelfCalibration {
 public:
  // Mode of the step in progress: 0 idle, 1 zero calibration, 2 and 3 offset
  // calibration, other values other steps. Set by the sampling thread.
  std::atomic<int32_t> m_nCalMode{0};
};
