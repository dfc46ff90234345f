// The hardware object: register windows, devices, serial ports, events, threads and
// the self-calibration engines.
#pragma once
#include <atomic>
#include <cstdint>

#include "hardware/SelfCalibration.h"

// placeholder: only the members the settings archive and the measurement engine use so
// far; the hardware object itself comes with the acquisition hardware.
class CHardware {
 public:
  // placeholder: the self-calibration engines of channel 1 and channel 2.
  CSelfCalibration m_SelfCal[2];

  // placeholder: while non-zero the sampling thread runs the horizontal position
  // calibration after every acquisition; the calibration clears it when it ends.
  std::atomic<int32_t> m_bHorizCalRunning{0};
  // placeholder: the calibration's skip counter: below 1 the next acquisition is passed
  // over (one acquisition is skipped after every adjustment).
  std::atomic<int32_t> m_bHorizCalAccepted{0};
};

// The one hardware object, built on first use.
CHardware& GetHardware();
