// What a program that loads the keyboard-hook library shares with it: the message the
// hook sends to the target window for every key event.
#pragma once
#include "platform/Window.h"

// wParam: WM_KEYDOWN or WM_KEYUP; lParam: the virtual-key code.
constexpr UINT WM_USER_HOOK_KEY = platform::WM_USER + 1;

// The types of the two C entries, which the program looks up by name: "InstallHook"
// with the target window, "UninstallHook". The library defines them with exactly these
// types: a call through a pointer of another function type is undefined.
using InstallHookFn = int (*)(platform::HWND window);
using UninstallHookFn = int (*)();
