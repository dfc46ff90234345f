// Soft-key action classes of the save, print and recall pages and their confirmations.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CConfirmCancel : public CScopeButton {
 public:
  void Action() override;
};

class CDefaultSetup : public CScopeButton {
 public:
  void Action() override;
};

class CBackToZero : public CScopeButton {
 public:
  void Action() override;
};

class CSaveFormat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveLocation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveInvert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CSaveSetupSelectLocationScope : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToSave : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPrintInvert : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPrintFormat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CQuickPrint : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToPrint : public CScopeButton {
 public:
  void Action() override;
};

class CRecallWhat : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CRecallLocation : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CRecallClearDisplay : public CScopeButton {
 public:
  void Action() override;
};

class CRecallStorage : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CPressToSaveOk : public CScopeButton {
 public:
  void Action() override;
};

class CPressToSaveCancel : public CScopeButton {
 public:
  void Action() override;
};

class CScopeEraseDataOK : public CScopeButton {
 public:
  void Action() override;
};

class CSaveImageYes : public CScopeButton {
 public:
  void Action() override;
};
