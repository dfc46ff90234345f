// The meter page: the meter-function chooser, relative measurement, the range keys that
// the menu manager puts on F4 by the meter function, and the statistics restart. The
// keys store their choice in the meter settings; the meter view reconfigures the module
// at its next poll.
//
// Threads: GUI thread only.
#pragma once
#include "menu/ScopeButton.h"

// Meter F1 and DmmLogging F1: opens or closes the meter-function chooser.
class CMeterFunction : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Meter F3: relative measurement on or off.
class CMeterRelative : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Meter F4 for the volt functions.
class CMeterVoltRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Meter F4 for resistance.
class CMeterOhmRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Meter F4 for capacitance.
class CMeterCapRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Meter F5: restarts the statistics.
class CMeterRestartTest : public CScopeButton {
 public:
  void Action() override;
};
