#include "menu/ButtonActionChannel.h"

// placeholder: does nothing until the menu actions exist.
void ProbeCalCH::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void ProbeCalCH::Update() {}

// placeholder: does nothing until the menu actions exist.
void CChProbeCal::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CChProbeCal::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1OnOff::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1OnOff::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CCh1Offset::KeyDown(int) {}
void CCh1Offset::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCh1Offset::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1Coupling::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1Coupling::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1ProbeUnit::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1ProbeUnit::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1Probe::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1Probe::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1Invert::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1Invert::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh1Bandwidth::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh1Bandwidth::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2OnOff::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2OnOff::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CCh2Offset::KeyDown(int) {}
void CCh2Offset::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCh2Offset::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2Coupling::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2Coupling::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2ProbeUnit::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2ProbeUnit::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2Probe::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2Probe::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2Invert::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2Invert::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCh2Bandwidth::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCh2Bandwidth::Update() {}
