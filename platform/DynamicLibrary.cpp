#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/Files.h"

namespace platform {

struct Module {
  void* handle;
  std::string path;
};

namespace {
thread_local std::string t_lastError;
}

HMODULE LoadLibraryHost(const std::string& hostPath) {
  void* handle = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    t_lastError = why ? why : "cannot load " + hostPath;
    return nullptr;
  }
  return new Module{handle, hostPath};
}

HMODULE LoadProgramModule() {
  void* handle = ::dlopen(nullptr, RTLD_NOW);
  if (!handle) {
    const char* why = ::dlerror();
    t_lastError = why ? why : "cannot open the program's own symbols";
    return nullptr;
  }
  return new Module{handle, "coredll.dll"};
}

HMODULE LoadLibrary(std::string_view devicePath) {
  std::filesystem::path host;
  if (FileResult r = ResolveDevicePath(devicePath, host); r != FileResult::Ok) {
    t_lastError = std::string(devicePath) + ": " + FileResultText(r);
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) {
    t_lastError = std::string(devicePath) + ": not found";
    return nullptr;
  }
  HMODULE module = LoadLibraryHost(host.string());
  if (module) module->path = std::string(devicePath);
  return module;
}

void* GetProcAddress(HMODULE module, const char* symbol) {
  if (!module || !symbol) {
    t_lastError = "no library";
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(module->handle, symbol);
  if (!address) t_lastError = std::string(symbol) + ": symbol not found";
  return address;
}

bool FreeLibrary(HMODULE module) {
  if (!module) return false;
  bool ok = ::dlclose(module->handle) == 0;
  delete module;
  return ok;
}

std::string LastLibraryError() { return t_lastError; }

std::string ModulePath(HMODULE module) { return module ? module->path : std::string(); }

}  // namespace platform
