// Soft-key action classes of the logger and image-save pages and their confirmations.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// Gives the logger and image-save soft keys their own press handlers behind the common
// CScopeButton interface. One group overrides Action for the press and Update for the refresh; the
// confirmation and cancel keys override Action alone and inherit Update. No class adds a data
// member, so whatever an action must remember has to live in the base class or outside the key.
class CMeterAndLoggerStorage : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterAndLoggerSaveBmpLocation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterAndLoggerQuickPrint : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeterAndLoggerSaveBmpSaveData : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// A refresh of this key runs the inherited Update, so work that must happen on a refresh needs an
// override added here.
class CLoggerConfirmYes : public CScopeButton {
 public:
  void Action() override;
};

class CMeterAndLoggerEraseBmpOk : public CScopeButton {
 public:
  void Action() override;
};

class CLoggerScopeStatistics : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveLocationLogger : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLoggerScopeShow : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLoggerScopeSaveData : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLoggerMeterShow : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLoggerMeterSaveData : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CLoggerEraseDataOk : public CScopeButton {
 public:
  void Action() override;
};

class CExitScopeLoggerOk : public CScopeButton {
 public:
  void Action() override;
};

class CExitScopeLoggertoMeterOk : public CScopeButton {
 public:
  void Action() override;
};

class CExitMeterLoggerOk : public CScopeButton {
 public:
  void Action() override;
};

class CExitMeterLoggertoMeterOk : public CScopeButton {
 public:
  void Action() override;
};

class CMeterLoggerFunctionOk : public CScopeButton {
 public:
  void Action() override;
};

class CScopeToMeterLoggingOk : public CScopeButton {
 public:
  void Action() override;
};

// Declining has a class of its own beside CScopeToMeterLoggingOk, so neither Action has to test
// which answer was given.
class CScopeToMeterLoggingCancel : public CScopeButton {
 public:
  void Action() override;
};

class CMeterToScopeLoggingOk : public CScopeButton {
 public:
  void Action() override;
};

class CMeterToScopeLoggingCancel : public CScopeButton {
 public:
  void Action() override;
};

// Stop and start are separate classes for scope and meter, so a change to one confirmation must be
// repeated in its counterparts where it applies.
class CStopScopeLoggingOk : public CScopeButton {
 public:
  void Action() override;
};

class CStopMeterLoggingOk : public CScopeButton {
 public:
  void Action() override;
};

class CStartScopeLoggingOk : public CScopeButton {
 public:
  void Action() override;
};

class CStartMeterLoggingOk : public CScopeButton {
 public:
  void Action() override;
};
