#include "menu/ButtonActionHorizontal.h"

// placeholder: does nothing until the menu actions exist.
void CAutoScaleUndo::Action() {}

// placeholder: does nothing until the menu actions exist.
void CAutoScaleMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAutoScaleMode::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAutoScaleChannels::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAutoScaleChannels::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAutoScaleAcqMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAutoScaleAcqMode::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAutoScaleBack::Action() {}

// placeholder: does nothing until the menu actions exist.
void CAcquireNormal::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAcquireNormal::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAcquirePeakDetect::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAcquirePeakDetect::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAcquireHighRes::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CAcquireHighRes::Update() {}

// placeholder: does nothing until the menu actions exist.
void CAcquireAVG::Action() {}
// placeholder: ignores the direction keys until the menu actions exist.
void CAcquireAVG::KeyDown(int) {}
// placeholder: shows nothing new until the menu actions exist.
void CAcquireAVG::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMainDelayMain::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMainDelayMain::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMainDelayZoom::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMainDelayZoom::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMainDelayRoll::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMainDelayRoll::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMainDelayTimeref::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMainDelayTimeref::Update() {}

// placeholder: does nothing until the menu actions exist.
void CMainDelayMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CMainDelayMode::Update() {}
