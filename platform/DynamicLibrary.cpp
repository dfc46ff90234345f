#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Debug.h"
#include "platform/ElfImage.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {

namespace {

constexpr off_t kMaxLibraryBytes = 64 << 20;

// A library the system's loader holds, with the sealed copy it was loaded from (kept
// open, so that its name stays this library's while it is loaded).
struct LoadedCode {
  void* handle = nullptr;
  UniqueFd copy;
  ~LoadedCode() {
    if (handle) ::dlclose(handle);
  }
};

// A library read as a data file: a private, read-only copy of the file.
struct DataFile {
  void* bytes = MAP_FAILED;
  size_t size = 0;
  ElfImage image;
  ~DataFile() {
    if (bytes != MAP_FAILED) ::munmap(bytes, size);
  }
};

thread_local std::string t_lastError;

// Libraries loaded to run, by the file they came from: loading one again gives the
// same copy, as the system does by name.
struct CodeCache {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<LoadedCode>> loaded;
};
CodeCache& TheCodeCache() {
  static CodeCache cache;
  return cache;
}

std::nullptr_t Refuse(std::string why) {
  t_lastError = std::move(why);
  return nullptr;
}

// A library that fails its check is logged and then treated as missing.
std::nullptr_t RefuseDamaged(std::string_view devicePath, const std::string& why) {
  DebugPrintf("Library %.*s refused: %s\r\n", static_cast<int>(devicePath.size()), devicePath.data(), why.c_str());
  return Refuse(std::string(devicePath) + ": damaged library: " + why);
}

// Loads a checked copy in a child process first: damage that no check of the file can
// see (in the library's start-up code, say) then ends the child, not the program. A
// trial load that hangs is ended after kTrialLoadMs. The child tells that the load came
// back by a byte through a pipe, written only then: any other end (a signal, an exit from
// inside the load, as a sanitizer ends a process after its report) is a failed trial.
// The child ends with the thread that forked it: a program that ends while a trial load
// hangs (at a power-off) leaves no child behind holding what it inherited, the device
// root's lock among it.
constexpr int kTrialLoadMs = 10000;
constexpr char kTrialLoadCameBack = 'L';
bool TrialLoadSurvives(const std::string& path) {
  // Read without waiting once the child has ended: a child forked meanwhile by another
  // thread may hold the writing end open for longer.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  UniqueFd report(ends[0]), reportEnd(ends[1]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // one that fails cleanly is told by the real load
    ::_exit(::write(reportEnd.Get(), &kTrialLoadCameBack, 1) == 1 ? 0 : 1);
  }
  reportEnd.Reset();
  UniqueFd done(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  pollfd wait{done.Get(), POLLIN, 0};
  if (!done || ::poll(&wait, 1, kTrialLoadMs) != 1) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char told = 0;
  ssize_t got = 0;
  while ((got = ::read(report.Get(), &told, 1)) < 0 && errno == EINTR) {
  }
  return got == 1 && told == kTrialLoadCameBack && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadWhole(int fd, BYTE* into, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pread(fd, into + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::shared_ptr<LoadedCode> LoadCode(std::string_view devicePath, int fd, const struct stat& st,
                                     std::initializer_list<const char*> exports) {
  std::vector<BYTE> bytes(static_cast<size_t>(st.st_size));
  if (!ReadWhole(fd, bytes.data(), bytes.size())) return Refuse(std::string(devicePath) + ": cannot read");
  ElfImage image;
  if (!image.Check(bytes, std::span<const char* const>(exports.begin(), exports.size())))
    return RefuseDamaged(devicePath, image.Error());
  auto code = std::make_shared<LoadedCode>();
  const std::string name = std::filesystem::path(std::string(devicePath)).filename().string();
  code->copy = UniqueFd(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
  const int copy = code->copy.Get();
  bool written = copy >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    ssize_t n = ::write(copy, bytes.data() + done, bytes.size() - done);
    written = n > 0;
    done += written ? static_cast<size_t>(n) : 0;
  }
  if (!written || ::fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return Refuse(std::string(devicePath) + ": cannot copy the library");
  const std::string path = Format("/proc/self/fd/%d", copy);
  if (!TrialLoadSurvives(path)) return RefuseDamaged(devicePath, "the trial load failed");
  code->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!code->handle) {
    const char* why = ::dlerror();
    return RefuseDamaged(devicePath, why ? why : "cannot load");
  }
  return code;
}

std::shared_ptr<DataFile> LoadData(std::string_view devicePath, int fd, const struct stat& st,
                                   std::initializer_list<const char*> exports) {
  auto data = std::make_shared<DataFile>();
  data->size = static_cast<size_t>(st.st_size);
  // Mapped from the file, so that it shows as this library among the process's
  // mappings, and filled again by reading, so that every page is a private copy.
  data->bytes = ::mmap(nullptr, data->size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (data->bytes == MAP_FAILED || !ReadWhole(fd, static_cast<BYTE*>(data->bytes), data->size) ||
      ::mprotect(data->bytes, data->size, PROT_READ) != 0)
    return Refuse(std::string(devicePath) + ": cannot read");
  std::span<const BYTE> file(static_cast<const BYTE*>(data->bytes), data->size);
  if (!data->image.Check(file, std::span<const char* const>(exports.begin(), exports.size())))
    return RefuseDamaged(devicePath, data->image.Error());
  for (const char* name : exports)
    if (data->image.ObjectBytes(name).empty()) return RefuseDamaged(devicePath, std::string("no data export ") + name);
  return data;
}

}  // namespace

struct Module {
  std::shared_ptr<LoadedCode> code;
  std::shared_ptr<DataFile> data;
  std::string path;
};

HMODULE LoadLibraryHost(const std::string& hostPath) {
  auto code = std::make_shared<LoadedCode>();
  code->handle = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!code->handle) {
    const char* why = ::dlerror();
    return Refuse(why ? why : "cannot load " + hostPath);
  }
  return new Module{std::move(code), nullptr, hostPath};
}

HMODULE LoadProgramModule() {
  auto code = std::make_shared<LoadedCode>();
  code->handle = ::dlopen(nullptr, RTLD_NOW);
  if (!code->handle) {
    const char* why = ::dlerror();
    return Refuse(why ? why : "cannot open the program's own symbols");
  }
  return new Module{std::move(code), nullptr, "coredll.dll"};
}

HMODULE LoadLibraryEx(std::string_view devicePath, DWORD flags, std::initializer_list<const char*> exports) {
  FileResult result;
  UniqueFd fd(OpenDeviceFile(devicePath, O_RDONLY, result));
  struct stat st{};
  if (!fd) return Refuse(std::string(devicePath) + ": " + FileResultText(result));
  if (::fstat(fd.Get(), &st) != 0 || st.st_size <= 0 || st.st_size > kMaxLibraryBytes)
    return RefuseDamaged(devicePath, "empty or too large");
  auto module = std::make_unique<Module>();
  module->path = std::string(devicePath);
  if (flags & LOAD_LIBRARY_AS_DATAFILE) {
    module->data = LoadData(devicePath, fd.Get(), st, exports);
    return module->data ? module.release() : nullptr;
  }
  auto& cache = TheCodeCache();
  std::lock_guard lock(cache.mutex);
  std::weak_ptr<LoadedCode>& entry = cache.loaded[{st.st_dev, st.st_ino}];
  module->code = entry.lock();
  if (!module->code) module->code = LoadCode(devicePath, fd.Get(), st, exports);
  if (!module->code) return nullptr;
  entry = module->code;
  return module.release();
}

HMODULE LoadLibrary(std::string_view devicePath, std::initializer_list<const char*> exports) {
  return LoadLibraryEx(devicePath, 0, exports);
}

void* GetProcAddress(HMODULE module, const char* symbol) {
  if (!module || !symbol) {
    t_lastError = "no library";
    return nullptr;
  }
  void* address = nullptr;
  if (module->data) {
    address = const_cast<BYTE*>(module->data->image.ObjectBytes(symbol).data());
  } else {
    ::dlerror();
    address = ::dlsym(module->code->handle, symbol);
  }
  if (!address) t_lastError = std::string(symbol) + ": symbol not found";
  return address;
}

std::span<const BYTE> GetObjectBytes(HMODULE module, const char* symbol) {
  if (module && module->data) return module->data->image.ObjectBytes(symbol);
  const void* address = GetProcAddress(module, symbol);
  Dl_info info{};
  void* found = nullptr;
  if (!address || !::dladdr1(address, &info, &found, RTLD_DL_SYMENT) || !found || info.dli_saddr != address) return {};
  const auto* entry = static_cast<const Elf64_Sym*>(found);
  if (ELF64_ST_TYPE(entry->st_info) != STT_OBJECT) return {};
  return {static_cast<const BYTE*>(address), static_cast<size_t>(entry->st_size)};
}

bool FreeLibrary(HMODULE module) {
  if (!module) return false;
  delete module;
  return true;
}

std::string LastLibraryError() { return t_lastError; }

std::string ModulePath(HMODULE module) { return module ? module->path : std::string(); }

}  // namespace platform
