// The hardware object: register windows, devices, serial ports, events, threads and
// the self-calibration engines.
#pragma once
#include "hardware/SelfCalibration.h"

// placeholder: only the members the settings archive uses so far; the hardware object
// itself comes with the acquisition hardware.
class CHardware {
 public:
  // placeholder: the self-calibration engines of channel 1 and channel 2.
  CSelfCalibration m_SelfCal[2];
};

// The one hardware object, built on first use.
CHardware& GetHardware();
