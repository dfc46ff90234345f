#include "menu/ButtonActionSaveRecall.h"

// placeholder: does nothing until the menu actions exist.
void CConfirmCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDefaultSetup::Action() {}

// placeholder: does nothing until the menu actions exist.
void CBackToZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CSaveFormat::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSaveFormat::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSaveLocation::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSaveLocation::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSaveInvert::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSaveInvert::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSaveSetupSelectLocationScope::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSaveSetupSelectLocationScope::Update() {}

// placeholder: does nothing until the menu actions exist.
void CPressToSave::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CPressToSave::Update() {}

// placeholder: does nothing until the menu actions exist.
void CPrintInvert::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CPrintInvert::Update() {}

// placeholder: does nothing until the menu actions exist.
void CPrintFormat::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CPrintFormat::Update() {}

// placeholder: does nothing until the menu actions exist.
void CQuickPrint::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CQuickPrint::Update() {}

// placeholder: does nothing until the menu actions exist.
void CPressToPrint::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRecallWhat::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CRecallWhat::Update() {}

// placeholder: does nothing until the menu actions exist.
void CRecallLocation::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CRecallLocation::Update() {}

// placeholder: does nothing until the menu actions exist.
void CRecallClearDisplay::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRecallStorage::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CRecallStorage::Update() {}

// placeholder: does nothing until the menu actions exist.
void CPressToSaveOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CPressToSaveCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CScopeEraseDataOK::Action() {}

// placeholder: does nothing until the menu actions exist.
void CSaveImageYes::Action() {}
