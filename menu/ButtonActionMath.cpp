#include "menu/ButtonActionMath.h"

// placeholder: does nothing until the menu actions exist.
void CAnalyzerShowChannel::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAnalyzerShowChannel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAnalyzerOff::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAnalyzerOff::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMathOperation::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMathOperation::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CMathScale::KeyDown(int) {}
void CMathScale::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CMathScale::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CMathOffset::KeyDown(int) {}
void CMathOffset::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CMathOffset::Update() {}

// placeholder: does nothing until the menu actions exist.
void CFFTSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CFFTSource::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CFFTScale::KeyDown(int) {}
void CFFTScale::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CFFTScale::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CFFTOffset::KeyDown(int) {}
void CFFTOffset::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CFFTOffset::Update() {}

// placeholder: does nothing until the menu actions exist.
void CFFTWindow::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CFFTWindow::Update() {}
