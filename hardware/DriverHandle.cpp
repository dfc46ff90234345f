#include "hardware/DriverHandle.h"

#include "platform/Debug.h"

platform::DeviceHandle OpenSharedDriver(const char* name) {
  return platform::CreateFile(name, platform::GENERIC_READ | platform::GENERIC_WRITE,
                              platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING);
}

platform::DeviceHandle OpenSharedDriverLogged(const char* name) {
  auto handle = OpenSharedDriver(name);
  if (!handle) platform::DebugPrintf("Error %d opening device '%s' \r\n", platform::GetLastError(), name);
  return handle;
}

void CloseDriverHandle(platform::DeviceHandle& handle) {
  if (handle) platform::CloseHandle(handle);
  handle.reset();
}

BOOL ControlWords(const platform::DeviceHandle& handle, DWORD code, std::initializer_list<DWORD> words, DWORD outSize) {
  DWORD returned = 0;
  return platform::DeviceIoControl(handle, code, words.begin(), static_cast<DWORD>(words.size() * sizeof(DWORD)),
                                   nullptr, outSize, &returned);
}
