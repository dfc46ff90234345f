// The open, close and word-record calls that the board's device classes share.
#pragma once
#include <initializer_list>

#include "platform/Device.h"

constexpr DWORD kShareReadWrite = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;

// Opens a stream driver for reading and writing (shared for reading and writing unless
// another share mode is given).
platform::DeviceHandle OpenDriver(const char* name, DWORD shareMode = kShareReadWrite);
// The same, writing "Error %d opening device '%s' \r\n" when the open fails.
platform::DeviceHandle OpenDriverLogged(const char* name, DWORD shareMode = kShareReadWrite);
// Closes the handle if it is set, then clears it.
void CloseDriverHandle(platform::DeviceHandle& handle);
// One control call whose input is the given 32-bit words and whose output is a
// size without a buffer; the driver's result.
BOOL ControlWords(const platform::DeviceHandle& handle, DWORD code, std::initializer_list<DWORD> words, DWORD outSize);
