// Shared libraries loaded at run time by device path ("\NAND Flash\Font\German.dll").
// A missing library or symbol is an error value, never a crash.
//
// A library file of the device is outside input: it is read once, checked whole (see
// ElfImage.h) and refused, as if it were missing, when the check fails; the refusal is
// logged. A library to run is handed to the system's loader from a sealed in-memory
// copy of exactly the bytes that were checked. A library loaded as a data file (a
// language library: nothing but its tables) is never run at all: its exported objects
// are read from a private copy of the file.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

struct Module;             // a loaded library
using HMODULE = Module*;   // null when loading failed

// LoadLibraryEx flag: read the library's exported objects; run nothing of it.
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;

// exports: names the library must define (functions, or objects for a data file); a
// library lacking one is refused before anything of it runs.
HMODULE LoadLibrary(std::string_view devicePath, std::initializer_list<const char*> exports = {});
HMODULE LoadLibraryEx(std::string_view devicePath, DWORD flags, std::initializer_list<const char*> exports = {});
// Loads from a host path (the program's own build or install folder), unchecked.
HMODULE LoadLibraryHost(const std::string& hostPath);
// The running program itself, whose exported symbols a library can look up (the
// system entries of SystemApi.h).
HMODULE LoadProgramModule();
// A data file's module gives its exported objects only.
void* GetProcAddress(HMODULE module, const char* symbol);
// The bytes of an exported object with the size the library gives it; empty when the
// module has no such object.
std::span<const BYTE> GetObjectBytes(HMODULE module, const char* symbol);
bool FreeLibrary(HMODULE module);
// Why the last LoadLibrary/GetProcAddress on this thread failed.
std::string LastLibraryError();
// The device path a module was loaded from.
std::string ModulePath(HMODULE module);

}  // namespace platform
