// Soft-key action classes of the display page.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Each key except CDisplayClear stores the selected item in the settings in Action and selects it
// again from there in Update; CDisplayClear clears measurements and display.
class CVectorOnOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CDisplaySinc : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CDisplayPersistence : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CDisplayClear : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
