#include "menu/ButtonActionUtility.h"

// placeholder: does nothing until the menu actions exist.
void CSystemInformation::Action() {}

// placeholder: does nothing until the menu actions exist.
void CUsbMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CUsbMode::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLanguage::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLanguage::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAutoPowerOff::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAutoPowerOff::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CDateYear::KeyDown(int) {}
void CDateYear::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CDateYear::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CDateMonth::KeyDown(int) {}
void CDateMonth::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CDateMonth::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CDateDay::KeyDown(int) {}
void CDateDay::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CDateDay::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CDateHour::KeyDown(int) {}
void CDateHour::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CDateHour::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CDateMinute::KeyDown(int) {}
void CDateMinute::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CDateMinute::Update() {}

// placeholder: does nothing until the menu actions exist.
void CBacklight::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CBacklight::Update() {}

// placeholder: does nothing until the menu actions exist.
void CDisplayMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CDisplayMode::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSoundBuzzer::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSoundBuzzer::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSoundFrequency::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSoundFrequency::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSoundVolume::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSoundVolume::Update() {}

// placeholder: does nothing until the menu actions exist.
void CSoundKey::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CSoundKey::Update() {}
