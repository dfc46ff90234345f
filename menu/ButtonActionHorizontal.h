// The soft keys of the Horizontal page (main, zoom and roll mode, time reference, YT/XY
// display), the Acquire page (normal, peak detect, high resolution, average) and the
// Autoscale page.
//
// Threads: every key operation runs on the GUI thread. The keys change the settings
// through their setters and end with the wake-up of the sampling thread; the trace-buffer
// clears they make take the global trace lock.
#pragma once
#include "menu/ScopeButton.h"

// ===== Horizontal page

class CMainDelayMain : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMainDelayZoom : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMainDelayRoll : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMainDelayTimeref : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMainDelayMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// ===== Acquire page

class CAcquireNormal : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAcquirePeakDetect : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAcquireHighRes : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// The average count is stepped by the direction keys, one doubling or halving per event.
class CAcquireAVG : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void Update() override;
};

// ===== Autoscale page

class CAutoScaleUndo : public CScopeButton {
 public:
  void Action() override;
};

class CAutoScaleMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAutoScaleChannels : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAutoScaleAcqMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAutoScaleBack : public CScopeButton {
 public:
  void Action() override;
};
