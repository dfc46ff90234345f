// Soft-key action classes of the multimeter page and its range keys.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Opens or closes the source popup; the action stores no function itself, and Update only reads it
// back.
class CMeterFunction : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterRelative : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterRestartTest : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Unlike the other two range keys, its step also depends on the meter function, which can override
// the option reached.
class CMeterVoltRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterOhmRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterCapRange : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
