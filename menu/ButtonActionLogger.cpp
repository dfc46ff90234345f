#include "menu/ButtonActionLogger.h"

// placeholder: does nothing until the menu actions exist.
void CMeterAndLoggerStorage::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterAndLoggerStorage::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterAndLoggerSaveBmpLocation::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterAndLoggerSaveBmpLocation::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterAndLoggerQuickPrint::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterAndLoggerQuickPrint::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMeterAndLoggerSaveBmpSaveData::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMeterAndLoggerSaveBmpSaveData::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerConfirmYes::Action() {}

// placeholder: does nothing until the menu actions exist.
void CMeterAndLoggerEraseBmpOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerScopeStatistics::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLoggerScopeStatistics::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSaveLocationLogger::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSaveLocationLogger::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerScopeShow::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLoggerScopeShow::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerScopeSaveData::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLoggerScopeSaveData::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerMeterShow::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLoggerMeterShow::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerMeterSaveData::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLoggerMeterSaveData::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLoggerEraseDataOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CExitScopeLoggerOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CExitScopeLoggertoMeterOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CExitMeterLoggerOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CExitMeterLoggertoMeterOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CMeterLoggerFunctionOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CScopeToMeterLoggingOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CScopeToMeterLoggingCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CMeterToScopeLoggingOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CMeterToScopeLoggingCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CStopScopeLoggingOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CStopMeterLoggingOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CStartScopeLoggingOk::Action() {}

// placeholder: does nothing until the menu actions exist.
void CStartMeterLoggingOk::Action() {}
