// Device-interface notifications, as the board's kernel gives them: point-to-point
// message queues, notification requests per device class that deliver one device-detail
// record for each device of the class that comes or goes (and, when asked, for those
// already present), and WM_DEVICECHANGE to the program's main window.
//
// On the host the USB stick is the "Hard Disk" folder of the device root: the storage
// watch polls it and, when it appears, posts DBT_DEVICEARRIVAL to the main window and on
// its next poll announces the mounted volume "\Hard Disk"; when it goes, it announces
// the unmount and then posts DBT_DEVICEREMOVECOMPLETE. The printer layer announces the
// printer port "LPT1:" (Printer.h).
//
// Threads: every call may come from any thread; queues, requests and the list of
// present devices are guarded by one lock. A queue wait blocks only its caller.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Types.h"
#include "platform/Window.h"

namespace platform {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};
  bool operator==(const GUID&) const = default;
};
static_assert(sizeof(GUID) == 16);

// File-system mount notifications ({169E1941-04CE-4690-97AC-776187EB67CC}).
constexpr GUID kStoreMountGuid{0x169E1941, 0x04CE, 0x4690, {0x97, 0xAC, 0x77, 0x61, 0x87, 0xEB, 0x67, 0xCC}};
// The device class of the USB ports ({4FE1CEF1-E765-4A1E-B503-5B8C674D7C68}).
constexpr GUID kUsbDeviceGuid{0x4FE1CEF1, 0xE765, 0x4A1E, {0xB5, 0x03, 0x5B, 0x8C, 0x67, 0x4D, 0x7C, 0x68}};

// The options of a new queue; dwSize is the record's own size.
struct MSGQUEUEOPTIONS {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwMaxMessages = 0;  // 0: no limit
  DWORD cbMaxMessage = 0;   // largest message in bytes
  BOOL bReadAccess = FALSE;
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20);

// The device-detail record of a notification: the fixed head, then cbName bytes of the
// device name in UTF-16.
struct DEVDETAIL {
  GUID guidDevClass;
  DWORD dwReserved = 0;
  BOOL fAttached = FALSE;
  int32_t cbName = 0;
};
static_assert(sizeof(DEVDETAIL) == 28 && offsetof(DEVDETAIL, fAttached) == 20 && offsetof(DEVDETAIL, cbName) == 24);

// The device name of a record of `size` bytes; empty when the record is short or its
// name length does not fit.
std::string DeviceDetailName(const void* record, DWORD size);

class MessageQueue;
using MsgQueueHandle = std::shared_ptr<MessageQueue>;
class NotificationRequest;
using NotifyHandle = std::shared_ptr<NotificationRequest>;

// Null (last error ERROR_INVALID_PARAMETER) for missing options or a wrong dwSize.
MsgQueueHandle CreateMsgQueue(const MSGQUEUEOPTIONS* options);
// Reads the oldest message within timeoutMs; FALSE with ERROR_TIMEOUT when none came,
// ERROR_INSUFFICIENT_BUFFER (the message stays) when it does not fit, and
// ERROR_INVALID_HANDLE once the queue is closed.
BOOL ReadMsgQueue(const MsgQueueHandle& queue, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs, DWORD* flags);
// Queues a message; FALSE when it is larger than the queue takes or the queue is full.
BOOL WriteMsgQueue(const MsgQueueHandle& queue, const void* data, DWORD size);
// WAIT_OBJECT_0 once a message is queued, WAIT_TIMEOUT, or WAIT_FAILED when closed.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
DWORD WaitForMsgQueue(const MsgQueueHandle& queue, DWORD timeoutMs);
// Ends the queue: waits and reads fail from now on.
BOOL CloseMsgQueue(const MsgQueueHandle& queue);

// Delivers the records of the class to the queue; with all, first one record for each
// device of the class already present.
NotifyHandle RequestDeviceNotifications(const GUID& deviceClass, const MsgQueueHandle& queue, BOOL all);
BOOL StopDeviceNotifications(const NotifyHandle& request);

// A device of a class came (attached) or went; every request of the class gets its record.
void AdvertiseInterface(const GUID& deviceClass, std::string_view name, bool attached);

// WM_DEVICECHANGE events. lParam points to the broadcast record's header, which stays
// valid for the life of the program; the storage watch reports the stick's port.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_PORT = 3;
struct DEV_BROADCAST_HDR {
  DWORD dbch_size = 0;
  DWORD dbch_devicetype = 0;
  DWORD dbch_reserved = 0;
};

// The storage watch. One poll compares the "Hard Disk" folder with what was last seen
// and sends what changed. Once the program has turned the watch on, the first
// notification request of the mount class starts a thread that polls every
// kStorageWatchPeriodMs on the platform clock; tests leave it off and poll themselves.
constexpr DWORD kStorageWatchPeriodMs = 1000;
void PollStorageFolder();
void SetStorageWatchAutoStart(bool start);
// Ends the watch thread and waits for it; it runs by itself when the program exits.
void StopStorageWatch();
// Forgets what the watch saw (the next poll sees the folder as new) and the present
// devices; requests stay.
void ResetDeviceNotifications();

}  // namespace platform
