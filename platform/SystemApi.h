// The system entries that the program exports to the shared libraries it loads (the
// keyboard-hook library imports them by name, as it would from the system on the
// board). Programs that load such libraries link the object library
// `platform_system_api` and export their symbols (ENABLE_EXPORTS). Strings are wide,
// as the libraries pass them; names are ASCII.
#pragma once
#include <cstdint>

extern "C" {
// "coredll.dll" (any case) is the program's own module; any other name is a device path.
void* LoadLibraryW(const wchar_t* name);
int FreeLibrary(void* module);
void* GetProcAddressW(void* module, const wchar_t* name);
intptr_t SendMessageW(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Looked up by name in "coredll.dll".
void* SetWindowsHookExW(int idHook, intptr_t (*proc)(int, uintptr_t, intptr_t), void* instance, uint32_t threadId);
intptr_t CallNextHookEx(void* hook, int code, uintptr_t wParam, intptr_t lParam);
int UnhookWindowsHookEx(void* hook);
}
