/*
 * Offers the platform's library, message and hook functions under C linkage, with untyped handles
 * and wide names. The wrappers cast handles back to platform types unchecked, so a handle must be
 * one the platform gave out. Names are narrowed to ASCII first.
 */
#include "platform/SystemApi.h"

#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace {

// Library and entry names are ASCII; anything else cannot name a file or symbol here.
std::string Narrow(const wchar_t* text) {
  std::string out;
  // A null text gives an empty string.
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

}  // namespace

extern "C" {

void* LoadLibraryW(const wchar_t* name) {
  const std::string path = Narrow(name);
  // This name, in any case, goes to LoadProgramModule and never to the library loader.
  if (platform::EqualsNoCase(path, "coredll.dll")) return platform::LoadProgramModule();
  return platform::LoadLibrary(path);
}

int FreeLibrary(void* module) { return platform::FreeLibrary(static_cast<platform::HMODULE>(module)) ? 1 : 0; }

void* GetProcAddressW(void* module, const wchar_t* name) {
  // The narrowed name lives only until this call returns.
  return platform::GetProcAddress(static_cast<platform::HMODULE>(module), Narrow(name).c_str());
}

intptr_t SendMessageW(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return platform::SendMessage(static_cast<platform::HWND>(window), message, wParam, lParam);
}

void* SetWindowsHookExW(int idHook, intptr_t (*proc)(int, uintptr_t, intptr_t), void* instance, uint32_t threadId) {
  return platform::SetWindowsHookEx(idHook, proc, instance, threadId);
}

intptr_t CallNextHookEx(void* hook, int code, uintptr_t wParam, intptr_t lParam) {
  return platform::CallNextHookEx(static_cast<platform::HHOOK>(hook), code, wParam, lParam);
}

int UnhookWindowsHookEx(void* hook) {
  return platform::UnhookWindowsHookEx(static_cast<platform::HHOOK>(hook));
}

}  // extern "C"
