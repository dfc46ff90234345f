// Soft-key action classes of the hidden front-end tuning pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Declares soft keys that plug into the CScopeButton hooks and add no data members of their own,
// so what they work on lives in the base class or outside. The adjusting keys override KeyDown,
// KeyUp and Update and leave Action to the base, so they handle press and release themselves. The
// last four keys override Action instead, with KeyUp or Update where needed.
class CTuneDrdaModeFast : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneDrdaModeSlow : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh1AD5262A : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh1AD5262B : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh1AD8370 : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh1AdcGain : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh2AD5262A : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh2AD5262B : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh2AD8370 : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneCh2AdcGain : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

// Overrides KeyUp beside Action, so unlike the other Action keys here it also handles the release
// of a key.
class CTuneTemperature : public CScopeButton {
 public:
  void Action() override;
  void KeyUp(int key) override;
  void Update() override;
};

class CTuneDcTuning : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// With only Action overridden, redraw and key handling stay as CScopeButton defines them.
class CTuneDrdaCalFast : public CScopeButton {
 public:
  void Action() override;
};

class CTuneDrdaCalSlow : public CScopeButton {
 public:
  void Action() override;
};
