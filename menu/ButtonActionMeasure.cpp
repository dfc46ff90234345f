#include "menu/ButtonActionMeasure.h"

// placeholder: does nothing until the menu actions exist.
void CMeasureSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureSelect::Action() {}
// The "Messen" key follows the measurement chosen here.
void CMeasureSelect::Update() {
  if (m_pPartner) m_pPartner->SelectById(GetSelectedId());
}

// placeholder: does nothing until the menu actions exist.
void CMeasureAdd::Action() {}
// placeholder: ignores the direction keys until the menu actions exist.
void CMeasureAdd::KeyDown(int) {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureAdd::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureSettingKey::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureSettingKey::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureClear::Action() {}

// placeholder: does nothing until the menu actions exist.
void CMeasurePowerVoltAmp::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasurePowerVoltAmp::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasurePowerVoltProbe::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasurePowerVoltProbe::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureSensitivity::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureSensitivity::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureSource1::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureSource1::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeasureSource2::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeasureSource2::Update() {}
