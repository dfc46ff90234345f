// Soft-key action classes of the horizontal, acquire and auto-scale pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CAutoScaleUndo : public CScopeButton {
 public:
  void Action() override;
};

// The setting holds the option id itself, so Update selects it without a table. The channel and
// acquisition mode keys below work the same way.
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

// The four acquisition keys share one type setting. Each changes it in Action and claims the
// active key in Update when the setting matches its own type.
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

class CAcquireAVG : public CScopeButton {
 public:
  void Action() override;
  // Changes the average count by a factor of two, whereas Action switches averaging on or starts
  // it again.
  void KeyDown(int key) override;
  void Update() override;
};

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

// Moves the delay along with the reference; in roll a press changes neither.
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
