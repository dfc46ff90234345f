#include "menu/ButtonActionDisplay.h"

// placeholder: does nothing until the menu actions exist.
void CVectorOnOff::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CVectorOnOff::Update() {}

// placeholder: does nothing until the menu actions exist.
void CDisplaySinc::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CDisplaySinc::Update() {}

// placeholder: does nothing until the menu actions exist.
void CDisplayPersistence::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CDisplayPersistence::Update() {}

// placeholder: does nothing until the menu actions exist.
void CDisplayClear::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CDisplayClear::Update() {}
