// Devices opened by name: the board's stream drivers ("DAQ1:", "GPX1:", "I2C1:",
// "SPI1:", "OVR1:") and the serial ports ("COM2:", "COM4:"), with the calls the
// instrument makes on them (control codes with input and output buffers, reads,
// writes), and the board-specific kernel requests.
//
// The platform only routes: whoever provides a device (the simulated board, or a
// serial line set up by Comm.h) registers it here by name, and the programs wire
// the providers at start. So nothing in platform/ links against the board.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Types.h"

namespace platform {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;

// What an open device refers to. Each call reports failure as FALSE with the
// thread's last error set; the defaults refuse with ERROR_NOT_SUPPORTED.
class DeviceObject {
 public:
  virtual ~DeviceObject() = default;
  // `returned` may be null; `in` and `out` may be null with non-zero sizes, as callers
  // pass sizes without buffers for codes that carry no data.
  virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  virtual BOOL Read(void* buffer, DWORD size, DWORD* read);
  virtual BOOL Write(const void* data, DWORD size, DWORD* written);
  // The handle that opened this object was closed.
  virtual void Close() {}
};

// One open of a device. Copies of a handle share the open; CloseHandle ends it for
// every copy, and later calls fail with ERROR_INVALID_HANDLE.
class OpenDevice {
 public:
  explicit OpenDevice(std::shared_ptr<DeviceObject> object) : m_object(std::move(object)) {}
  std::shared_ptr<DeviceObject> Object() const;  // null once closed
  void Close();

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<DeviceObject> m_object;
};
using DeviceHandle = std::shared_ptr<OpenDevice>;

// A driver registered under a device name; Open gives the object a new handle
// refers to, or null with the last error set.
class StreamDriver {
 public:
  virtual ~StreamDriver() = default;
  virtual std::shared_ptr<DeviceObject> Open(DWORD access, DWORD shareMode) = 0;
};

// Names compare without regard to case ("com2:" is "COM2:"). Registering a name
// again replaces the driver; handles already open keep the old one.
void RegisterStreamDriver(std::string_view name, std::shared_ptr<StreamDriver> driver);
void UnregisterStreamDriver(std::string_view name);

// Opens a registered device; null with ERROR_FILE_NOT_FOUND for an unknown name.
DeviceHandle CreateFile(std::string_view name, DWORD access, DWORD shareMode, DWORD creation = OPEN_EXISTING);
BOOL CloseHandle(const DeviceHandle& handle);
BOOL DeviceIoControl(const DeviceHandle& handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned);
BOOL ReadFile(const DeviceHandle& handle, void* buffer, DWORD size, DWORD* read);
BOOL WriteFile(const DeviceHandle& handle, const void* data, DWORD size, DWORD* written);

// The object behind an open handle, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<DeviceObject> HandleObject(const DeviceHandle& handle);

// The kernel's reboot request (no data). The platform answers it itself: it records
// the request and ends the window system's pump with kRebootExitStatus, so the program
// closes its files and exits with that status; the runner that started the launcher
// starts it again. The call returns TRUE and the caller goes on until the pump ends.
constexpr DWORD IOCTL_HAL_REBOOT = 0x0101003C;
constexpr int kRebootExitStatus = 75;
// Reboot requests made so far (tests clear the count).
int RebootRequestCount();
void ClearRebootRequests();
// The program's boot has shown its views (it takes keys): the runner that boots the
// device learns it through the host file named by QUORLIN_UP_FILE, created here once as
// a new plain file (whatever stands under that name already is left as it is, with a
// debug line), and so tells the reboot of a device that came up from that of one that
// never did.
inline constexpr const char* kUpFileVariable = "QUORLIN_UP_FILE";
void NoteProgramUp();

// Board-specific kernel requests (such as the board argument block). A request
// with no handler fails with ERROR_NOT_SUPPORTED.
using KernelRequest = std::function<BOOL(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned)>;
void RegisterKernelIoControl(DWORD code, KernelRequest handler);
void UnregisterKernelIoControl(DWORD code);
BOOL KernelIoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);

}  // namespace platform
