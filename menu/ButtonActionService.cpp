#include "menu/ButtonActionService.h"

// placeholder: does nothing until the menu actions exist.
void CAntiAliasing::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAntiAliasing::Update() {}

// placeholder: does nothing until the menu actions exist.
void CUpdateOK::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CUpdateOK::Update() {}

// placeholder: does nothing until the menu actions exist.
void CUpdateCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CSelfCalRestore::Action() {}

// placeholder: does nothing until the menu actions exist.
void CSelfCalOK::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSelfCalOK::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSelfCalCancel::Action() {}
