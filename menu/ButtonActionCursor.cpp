#include "menu/ButtonActionCursor.h"

// placeholder: does nothing until the menu actions exist.
void CDisplayCursor::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CDisplayCursor::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCursorMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCursorMode::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCursorOffset1::Action() {}
// placeholder: ignores the direction keys until the menu actions exist.
void CCursorOffset1::KeyDown(int) {}
void CCursorOffset1::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCursorOffset1::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCursorOffset2::Action() {}
// placeholder: ignores the direction keys until the menu actions exist.
void CCursorOffset2::KeyDown(int) {}
void CCursorOffset2::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCursorOffset2::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCursorOffset12::Action() {}
// placeholder: ignores the direction keys until the menu actions exist.
void CCursorOffset12::KeyDown(int) {}
void CCursorOffset12::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCursorOffset12::Update() {}
