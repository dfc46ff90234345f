// Soft-key action classes of the service, firmware-update and self-calibration pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CAntiAliasing : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CUpdateOK : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CUpdateCancel : public CScopeButton {
 public:
  void Action() override;
};

class CSelfCalRestore : public CScopeButton {
 public:
  void Action() override;
};

class CSelfCalOK : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSelfCalCancel : public CScopeButton {
 public:
  void Action() override;
};
