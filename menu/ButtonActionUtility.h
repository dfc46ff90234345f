// Soft-key action classes of the utility and system-setting pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Declares soft keys whose handlers mostly move a choice between the key and the shared settings
// archive. In the option keys, Action stores the option just reached and Update selects the stored
// one again, so the key follows the archive. The date and time keys override KeyDown and KeyUp in
// place of Action.
class CSystemInformation : public CScopeButton {
 public:
  void Action() override;
};

class CUsbMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Action toggles: with a pop-up visible it closes that and returns, otherwise it opens the
// language dialog on the stored language.
class CLanguage : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CAutoPowerOff : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CDateYear : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CDateMonth : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CDateDay : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CDateHour : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

class CDateMinute : public CScopeButton {
 public:
  void KeyDown(int key) override;
  void KeyUp(int key) override;
  void Update() override;
};

// The archive holds the option id less 1406, so id 1408 is stored as 2 and Update adds 1406 back.
class CBacklight : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CDisplayMode : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSoundBuzzer : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSoundFrequency : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSoundVolume : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSoundKey : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
