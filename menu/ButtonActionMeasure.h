// The measure pages: the measurement source, the selection of a measurement, adding it
// as a readout, the settings of the power and two-source measurements, and clearing
// the readouts. The readouts live in the scope view; the measurement slots of the
// settings mirror them after every add and clear.
//
// Threads: GUI thread. The sampling thread reads the measurement settings and the
// readouts (under the scope view's readout lock).
#pragma once
#include <cstdint>

#include "menu/ScopeButton.h"

// The result index of a measurement option id (1-30); 0 for any other id.
int32_t MeasureResultIndex(uint32_t id);

// Root F1: the measurement source.
class CMeasureSource : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

  CScopeButton* m_pSelectButton = nullptr;  // the "Auswählen" key (set by the tree)
};

// Root F2: opens or closes the measurement selection dialog; the dialog picks its option.
class CMeasureSelect : public CScopeButton {
 public:
  void Action() override;
  void Update() override;

  CScopeButton* m_pPartner = nullptr;  // the "Messen" key (set by the tree)
};

// Root F3: adds the selected measurement as a readout.
class CMeasureAdd : public CScopeButton {
 public:
  void Action() override;
  void KeyDown(int key) override;
  void Update() override;

  CScopeButton* m_pSelectButton = nullptr;  // the "Auswählen" key (set by the tree)
  int32_t m_bAnyReadout = 0;    // a readout is shown
  int32_t m_bPowerReadout = 0;  // a power readout is shown (set by each add; no key reads it)
};

// Root F4: opens the power or the two-source page, by the selected measurement.
class CMeasureSettingKey : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Root F5: removes every readout.
class CMeasureClear : public CScopeButton {
 public:
  void Action() override;
};

// Power F1: which channel carries the voltage and which the current.
class CMeasurePowerVoltAmp : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Power F2: the voltage probe.
class CMeasurePowerVoltProbe : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Power F3: the current probe's sensitivity.
class CMeasureSensitivity : public CScopeButton {
 public:
  void Action() override;
  void Update() override;
};

// Two-source F1 and F2: the sources of Delay and Phase.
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
