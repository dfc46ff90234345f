// Soft-key action classes of the service, firmware-update and self-calibration pages.
#pragma once
#include <cstdint>
#include <string>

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

// Copies the three calibration backups over the calibration tables, each through a
// temporary file renamed over its table, keeping the read-only attribute. Nothing is
// touched and false is returned when any backup is missing; false too when a copy failed.
bool RestoreCalibrationBackups();
// Checks the update files in a stick folder: the refusal text, "3104" when no update
// file is there, or empty when the update may go on. With both kernel variants the one
// chosen by the serial-number list is renamed "KERNEL.BIN".
std::string CheckUpdateFiles(const std::string& root, bool listedSerial);
