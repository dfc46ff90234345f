// Soft-key action classes of the channel pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Declares soft keys that plug into the menu through the virtual functions of CScopeButton. Most
// override Action and Update; the two offset keys override KeyDown, KeyUp and Update instead and
// leave Action to the base class. Channel 1 and channel 2 have separate classes with matching
// overrides, so a change to one channel's key does not reach the other's. No class here adds a
// data member.
class ProbeCalCH : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CChProbeCal : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh1OnOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Press and release arrive as separate calls, and Action stays the base class's.
class CCh1Offset : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCh1Coupling : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh1ProbeUnit : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh1Probe : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh1Invert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh1Bandwidth : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh2OnOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Same three overrides as CCh1Offset, kept as a class of its own.
class CCh2Offset : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CCh2Coupling : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh2ProbeUnit : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh2Probe : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh2Invert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CCh2Bandwidth : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
