// Shared libraries loaded at run time by device path ("\NAND Flash\Font\German.dll").
// A missing library or symbol is an error value, never a crash.
#pragma once
#include <string>
#include <string_view>

namespace platform {

struct Module;             // a loaded library
using HMODULE = Module*;   // null when loading failed

HMODULE LoadLibrary(std::string_view devicePath);
// Loads from a host path (the program's own build or install folder).
HMODULE LoadLibraryHost(const std::string& hostPath);
// The running program itself, whose exported symbols a library can look up (the
// system entries of SystemApi.h).
HMODULE LoadProgramModule();
void* GetProcAddress(HMODULE module, const char* symbol);
bool FreeLibrary(HMODULE module);
// Why the last LoadLibrary/GetProcAddress on this thread failed.
std::string LastLibraryError();
// The device path a module was loaded from.
std::string ModulePath(HMODULE module);

}  // namespace platform
