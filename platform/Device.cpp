/*
 * Routes device calls by name and kernel requests by code to whoever registered for them.
 * CreateFile finds the driver, has it open an object and wraps that in a shared handle; reads,
 * writes and control codes then reach the object through HandleObject until CloseHandle detaches
 * it. Both registries share one mutex, which is released before a driver or handler is called.
 * Reboot requests are counted apart, and a count above zero keeps NoteProgramUp from reporting the
 * boot.
 */
#include "platform/Device.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace platform {

namespace {

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

struct Registries {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<StreamDriver>> drivers;  // by lower-case name
  std::map<DWORD, KernelRequest> kernelRequests;
};

Registries& TheRegistries() {
  static Registries registries;
  return registries;
}

}  // namespace

BOOL DeviceObject::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD*) { return Refuse(ERROR_NOT_SUPPORTED); }
BOOL DeviceObject::Read(void*, DWORD, DWORD*) { return Refuse(ERROR_NOT_SUPPORTED); }
BOOL DeviceObject::Write(const void*, DWORD, DWORD*) { return Refuse(ERROR_NOT_SUPPORTED); }

// The returned copy keeps the object alive through a call even if another thread closes the handle
// meanwhile.
std::shared_ptr<DeviceObject> OpenDevice::Object() const {
  std::lock_guard lock(m_mutex);
  return m_object;
}

void OpenDevice::Close() {
  std::shared_ptr<DeviceObject> object;
  {
    std::lock_guard lock(m_mutex);
    // Only the caller that swaps out a non-null pointer goes on to close the object, so its Close
    // runs once per open. It runs outside the lock, so it may use this handle without a deadlock.
    object.swap(m_object);
  }
  if (object) object->Close();
}

void RegisterStreamDriver(std::string_view name, std::shared_ptr<StreamDriver> driver) {
  auto& r = TheRegistries();
  std::lock_guard lock(r.mutex);
  r.drivers[ToLowerAscii(name)] = std::move(driver);
}

void UnregisterStreamDriver(std::string_view name) {
  auto& r = TheRegistries();
  std::lock_guard lock(r.mutex);
  r.drivers.erase(ToLowerAscii(name));
}

DeviceHandle CreateFile(std::string_view name, DWORD access, DWORD shareMode, DWORD creation) {
  // Opening a device creates nothing, so other creation modes are refused before the name is
  // looked up.
  if (creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<StreamDriver> driver;
  {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.drivers.find(ToLowerAscii(name));
    // The copied pointer keeps the driver alive during Open even if its name is unregistered or
    // replaced after the unlock.
    if (it != r.drivers.end()) driver = it->second;
  }
  if (!driver) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto object = driver->Open(access, shareMode);
  if (!object) return nullptr;  // the driver set the last error
  SetLastError(ERROR_SUCCESS);
  return std::make_shared<OpenDevice>(std::move(object));
}

std::shared_ptr<DeviceObject> HandleObject(const DeviceHandle& handle) {
  auto object = handle ? handle->Object() : nullptr;
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

BOOL CloseHandle(const DeviceHandle& handle) {
  // A null handle and one closed earlier both end here with ERROR_INVALID_HANDLE.
  if (!HandleObject(handle)) return FALSE;
  handle->Close();
  return TRUE;
}

BOOL DeviceIoControl(const DeviceHandle& handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned) {
  // Cleared first, so the caller reads 0 when the handle is closed or the device sets no count.
  if (returned) *returned = 0;
  auto object = HandleObject(handle);
  return object ? object->IoControl(code, in, inSize, out, outSize, returned) : FALSE;
}

BOOL ReadFile(const DeviceHandle& handle, void* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  auto object = HandleObject(handle);
  return object ? object->Read(buffer, size, read) : FALSE;
}

BOOL WriteFile(const DeviceHandle& handle, const void* data, DWORD size, DWORD* written) {
  if (written) *written = 0;
  auto object = HandleObject(handle);
  return object ? object->Write(data, size, written) : FALSE;
}

void RegisterKernelIoControl(DWORD code, KernelRequest handler) {
  auto& r = TheRegistries();
  std::lock_guard lock(r.mutex);
  r.kernelRequests[code] = std::move(handler);
}

void UnregisterKernelIoControl(DWORD code) {
  auto& r = TheRegistries();
  std::lock_guard lock(r.mutex);
  r.kernelRequests.erase(code);
}

namespace {
std::atomic<int> g_rebootRequests{0};
}  // namespace

int RebootRequestCount() { return g_rebootRequests; }
void ClearRebootRequests() { g_rebootRequests = 0; }

void NoteProgramUp() {
  // A boot that asked for the reboot on its way (a model mismatch) did not come up.
  if (g_rebootRequests > 0) return;
  // The flag is used up by the first call that gets this far, even when no up-file is named; a
  // call stopped by the reboot check above leaves it unused.
  static std::once_flag noted;
  std::call_once(noted, [] {
    const char* path = std::getenv(kUpFileVariable);
    if (!path || !*path) return;
    // Made where it is named as a new plain file of its own, or not at all: never through
    // a link, standing under that name or in place of a folder on its path (the runner
    // names the path without links), never over a folder or a file that is there, and
    // never waiting on a pipe there (the open does not block). The boot goes on either way.
    const std::filesystem::path file(path);
    // A bare file name has no parent path, so it is looked for in the current folder.
    const UniqueFd folder = OpenHostFolderThroughNoLink(file.has_parent_path() ? file.parent_path() : ".");
    UniqueFd up(folder ? ::openat(folder.Get(), file.filename().c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)
                       : -1);
    if (!up) DebugPrintf("The up-file %s is not made: %s\r\n", path, std::strerror(errno));
  });
}

BOOL KernelIoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  if (returned) *returned = 0;
  // Answered before the lookup, so a handler registered under this code is not reached.
  if (code == IOCTL_HAL_REBOOT) {
    ++g_rebootRequests;
    DebugWrite(">>> REBOOT requested\r\n");
    PostQuitMessage(kRebootExitStatus);
    return TRUE;
  }
  KernelRequest handler;
  {
    auto& r = TheRegistries();
    std::lock_guard lock(r.mutex);
    auto it = r.kernelRequests.find(code);
    // Copied so that it runs without the lock and may itself register, unregister or make kernel
    // requests.
    if (it != r.kernelRequests.end()) handler = it->second;
  }
  if (!handler) return Refuse(ERROR_NOT_SUPPORTED);
  return handler(in, inSize, out, outSize, returned);
}

}  // namespace platform
