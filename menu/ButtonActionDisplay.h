// The soft keys of the Display page: vectors, sin(x)/x interpolation, persistence and
// clear display. They write settings words that the trace store and the overlay read on
// their next pass, and re-render or clear the trace store under the global trace lock.
//
// Threads: every key operation runs on the GUI thread.
#pragma once
#include "menu/ScopeButton.h"

// Display F1: traces as joined segments or as dots.
class CVectorOnOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Display F2: sin(x)/x interpolation on or off.
class CDisplaySinc : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Display F3: persistence off or infinite.
class CDisplayPersistence : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Display F5: wipes traces, readouts and the recalled-trace layer.
class CDisplayClear : public CScopeButton {
 public:
  void Action() override;
};
