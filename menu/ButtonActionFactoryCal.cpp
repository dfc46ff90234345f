#include "menu/ButtonActionFactoryCal.h"

// placeholder: ignores the direction keys until the menu actions exist.
void CChannelHiddenKey::KeyDown(int) {}
// placeholder: shows nothing new until the menu actions exist.
void CChannelHiddenKey::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CAnalyzerHiddenKey::KeyDown(int) {}
// placeholder: shows nothing new until the menu actions exist.
void CAnalyzerHiddenKey::Update() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCal2GS::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalTdc::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugHorizPosNonInter::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugHorizPosInter::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugHorizPosCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterZeroCh1::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterZero10kCh1::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalInterZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalInterZero10k::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCancel::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterZeroCh2::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterZero10kCh2::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalOffsetCh1::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalOffsetCh2::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterAcGainCh1::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterAcGainCh2::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalInterGain::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterDcGainCh1::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalNonInterDcGainCh2::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugDP2_2CalInterDCGain::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalExtTrig::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigInterZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigInterPositive::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigInterNegative::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigNonInterZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigNonInterPositive::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh1TrigNonInterNegative::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigInterZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigInterPositive::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigInterNegative::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigNonInterZero::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigNonInterPositive::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalCh2TrigNonInterNegative::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalEnd::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugShowAdcSetting::Action() {}

// placeholder: does nothing until the menu actions exist.
void CDebugCalStart::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRequestCh1Gain::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRequestCh2Gain::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRequestCh1Gpio::Action() {}

// placeholder: does nothing until the menu actions exist.
void CRequestCh2Gpio::Action() {}
