// Soft-key action classes of the measure pages.
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

class CMeasureSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
  CScopeButton* m_pSelectButton = nullptr;  // the "Auswählen" key
};

class CMeasureSelect : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
  CScopeButton* m_pPartner = nullptr;  // the "Messen" key
};

class CMeasureAdd : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void Update() override;
  CScopeButton* m_pSelectButton = nullptr;  // the "Auswählen" key
};

class CMeasureSettingKey : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeasureClear : public CScopeButton {
 public:
  void Action() override;
};

class CMeasurePowerVoltAmp : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeasurePowerVoltProbe : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeasureSensitivity : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeasureSource1 : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

class CMeasureSource2 : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};
