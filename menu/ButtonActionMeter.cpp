#include "menu/ButtonActionMeter.h"

// placeholder: does nothing until the menu actions exist.
void CMeterFunction::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterFunction::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterRelative::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterRelative::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterRestartTest::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterRestartTest::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterVoltRange::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterVoltRange::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterOhmRange::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterOhmRange::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterCapRange::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterCapRange::Update() {}
