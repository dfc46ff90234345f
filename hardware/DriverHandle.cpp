/*
 * Thin wrappers over the platform's device calls, which keep the open flags, the error line and
 * the input size calculation in one place. An open that fails is passed back as an empty handle,
 * which the caller must test.
 */
#include "hardware/DriverHandle.h"

#include "platform/Debug.h"

platform::DeviceHandle OpenDriver(const char* name, DWORD shareMode) {
  return platform::CreateFile(name, platform::GENERIC_READ | platform::GENERIC_WRITE, shareMode,
                              platform::OPEN_EXISTING);
}

platform::DeviceHandle OpenDriverLogged(const char* name, DWORD shareMode) {
  auto handle = OpenDriver(name, shareMode);
  if (!handle) platform::DebugPrintf("Error %d opening device '%s' \r\n", platform::GetLastError(), name);
  return handle;
}

void CloseDriverHandle(platform::DeviceHandle& handle) {
  if (handle) platform::CloseHandle(handle);
  handle.reset();
}

BOOL ControlWords(const platform::DeviceHandle& handle, DWORD code, std::initializer_list<DWORD> words, DWORD outSize) {
  DWORD returned = 0;
  // The size is passed in bytes: three words give 12.
  return platform::DeviceIoControl(handle, code, words.begin(), static_cast<DWORD>(words.size() * sizeof(DWORD)),
                                   nullptr, outSize, &returned);
}
