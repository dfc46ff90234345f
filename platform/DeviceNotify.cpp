/*
 * Tells interested code about devices that come and go, through message queues and window
 * messages. AdvertiseInterface updates the list of present devices and writes a record to the
 * queue of each request for that class. PollStorageFolder, run by the watch thread, turns the
 * storage folder's appearance and loss into such records and WM_DEVICECHANGE posts. The registry's
 * mutex is released before a queue is written or the watch is joined. SetStorageWatchAutoStart has
 * to come before the request that is to start the watch.
 */
#include "platform/DeviceNotify.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace platform {

// A queue's state lives under the clock's wait lock, so that timed waits follow the
// platform clock: every change runs in Clock::Notify, every look in Clock::WaitFor, on
// the channel of the queue (or of the watch) they concern.
class MessageQueue {
 public:
  explicit MessageQueue(const MSGQUEUEOPTIONS& options) : m_options(options) {}
  MSGQUEUEOPTIONS m_options;
  std::deque<std::string> m_messages;
  bool m_closed = false;
};

class NotificationRequest {
 public:
  GUID deviceClass;
  MsgQueueHandle queue;
};

namespace {

constexpr const char* kStorageFolder = "\\Hard Disk";

struct PresentDevice {
  GUID deviceClass;
  std::string name;
};

struct Registry {
  std::mutex mutex;
  std::vector<NotifyHandle> requests;
  std::vector<PresentDevice> present;
  // The storage watch.
  bool autoStart = false;
  // Never set back, so the watch is started at most once in a process, even after
  // StopStorageWatch.
  bool watchStarted = false;
  bool seen = false;     // the folder was there at the last poll
  bool mounted = false;  // the volume was announced
  std::thread watch;
  bool stopWatch = false;  // under the clock's wait lock
};

// Never destroyed: a request may come from any thread until the program ends.
Registry& State() {
  static Registry* const registry = new Registry;
  return *registry;
}

// Builds a DEVDETAIL header followed directly by the UTF-16 name, with no terminator; cbName
// counts bytes, not characters. The storage folder's name has 10 characters, so its cbName is 20.
std::string MakeRecord(const GUID& deviceClass, std::string_view name, bool attached) {
  const std::u16string wide = Utf8ToUtf16(name);
  DEVDETAIL head;
  head.guidDevClass = deviceClass;
  head.fAttached = attached ? TRUE : FALSE;
  head.cbName = static_cast<int32_t>(wide.size() * sizeof(char16_t));
  std::string record(sizeof head + static_cast<size_t>(head.cbName), '\0');
  std::memcpy(record.data(), &head, sizeof head);
  std::memcpy(record.data() + sizeof head, wide.data(), static_cast<size_t>(head.cbName));
  return record;
}

void PostDeviceChange(WPARAM event) {
  // Static because the message is handled after this function has returned, when a local header
  // would be gone.
  static const DEV_BROADCAST_HDR kStickPort{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
  if (CWnd* frame = AfxGetMainWnd())
    PostMessage(frame->GetSafeHwnd(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&kStickPort));
}

void WatchLoop() {
  Registry& state = State();
  for (;;) {
    bool stop = false;
    Clock::Instance().WaitOn(&state, kStorageWatchPeriodMs, [&] { return stop = state.stopWatch; });
    if (stop) return;
    PollStorageFolder();
  }
}

}  // namespace

std::string DeviceDetailName(const void* record, DWORD size) {
  DEVDETAIL head;
  if (!record || size < sizeof head) return {};
  std::memcpy(&head, record, sizeof head);
  // A negative length is refused before the cast would turn it into a huge one, and size is at
  // least the header here, so the subtraction cannot wrap. An odd byte count cannot be whole
  // UTF-16 units.
  if (head.cbName < 0 || static_cast<DWORD>(head.cbName) > size - sizeof head || head.cbName % 2) return {};
  std::u16string wide(static_cast<size_t>(head.cbName) / 2, u'\0');
  std::memcpy(wide.data(), static_cast<const BYTE*>(record) + sizeof head, static_cast<size_t>(head.cbName));
  return Utf16ToUtf8(wide);
}

MsgQueueHandle CreateMsgQueue(const MSGQUEUEOPTIONS* options) {
  if (!options || options->dwSize != sizeof(MSGQUEUEOPTIONS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return std::make_shared<MessageQueue>(*options);
}

BOOL ReadMsgQueue(const MsgQueueHandle& queue, void* buffer, DWORD size, DWORD* read, DWORD timeoutMs, DWORD* flags) {
  if (!queue) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD error = ERROR_TIMEOUT;
  Clock::Instance().WaitOn(queue.get(), timeoutMs, [&] {
    if (queue->m_closed) {
      error = ERROR_INVALID_HANDLE;
      return true;
    }
    if (queue->m_messages.empty()) return false;
    const std::string& message = queue->m_messages.front();
    // The message stays at the front, so the caller can try again with a larger buffer.
    if (!buffer || message.size() > size) {
      error = ERROR_INSUFFICIENT_BUFFER;
      return true;
    }
    std::memcpy(buffer, message.data(), message.size());
    if (read) *read = static_cast<DWORD>(message.size());
    queue->m_messages.pop_front();
    error = ERROR_SUCCESS;
    return true;
  });
  if (flags) *flags = 0;
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

BOOL WriteMsgQueue(const MsgQueueHandle& queue, const void* data, DWORD size) {
  if (!queue || (size && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool written = false;
  Clock::Instance().Notify([&] {
    const MSGQUEUEOPTIONS& options = queue->m_options;
    // A dwMaxMessages of 0 means no limit; with 2, a third unread message is refused. The writer
    // does not wait for room.
    const bool full = options.dwMaxMessages && queue->m_messages.size() >= options.dwMaxMessages;
    if (queue->m_closed || size > options.cbMaxMessage || full) return;
    queue->m_messages.emplace_back(static_cast<const char*>(data), size);
    written = true;
  }, queue.get());
  if (!written) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return written ? TRUE : FALSE;
}

// Reports a waiting message without taking it; ReadMsgQueue does that. A closed queue gives
// WAIT_FAILED even with messages still in it.
DWORD WaitForMsgQueue(const MsgQueueHandle& queue, DWORD timeoutMs) {
  if (!queue) return WAIT_FAILED;
  bool closed = false;
  const bool ready = Clock::Instance().WaitOn(queue.get(), timeoutMs, [&] {
    closed = queue->m_closed;
    return closed || !queue->m_messages.empty();
  });
  if (closed) return WAIT_FAILED;
  return ready ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseMsgQueue(const MsgQueueHandle& queue) {
  if (!queue) return FALSE;
  // Notifying the channel wakes readers blocked on the queue, which then see m_closed and fail.
  Clock::Instance().Notify([&] { queue->m_closed = true; }, queue.get());
  return TRUE;
}

NotifyHandle RequestDeviceNotifications(const GUID& deviceClass, const MsgQueueHandle& queue, BOOL all) {
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto request = std::make_shared<NotificationRequest>();
  request->deviceClass = deviceClass;
  request->queue = queue;
  std::vector<std::string> already;
  bool startWatch = false;
  {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    // Added under the same lock as the look at the present devices, so a device attached by
    // another thread is either in that list or reported through this request.
    state.requests.push_back(request);
    if (all) {
      for (const PresentDevice& device : state.present)
        if (device.deviceClass == deviceClass) already.push_back(MakeRecord(deviceClass, device.name, true));
    }
    startWatch = deviceClass == kStoreMountGuid && state.autoStart && !state.watchStarted;
    state.watchStarted = state.watchStarted || startWatch;
    // The watch runs for the program's life, as the kernel's does, and ends before the
    // statics that it uses (the device root among them) are destroyed: exit handlers
    // run before the destructors of statics made before them.
    if (startWatch) {
      state.watch = std::thread(WatchLoop);
      std::atexit(StopStorageWatch);
    }
  }
  for (const std::string& record : already) WriteMsgQueue(queue, record.data(), static_cast<DWORD>(record.size()));
  return request;
}

// An AdvertiseInterface that has already collected its queues can still write its record after
// this returns.
BOOL StopDeviceNotifications(const NotifyHandle& request) {
  Registry& state = State();
  std::lock_guard lock(state.mutex);
  const auto found = std::find(state.requests.begin(), state.requests.end(), request);
  if (found == state.requests.end()) return FALSE;
  state.requests.erase(found);
  return TRUE;
}

void AdvertiseInterface(const GUID& deviceClass, std::string_view name, bool attached) {
  std::vector<MsgQueueHandle> queues;
  {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    auto& present = state.present;
    // Dropping the old entry first keeps one entry per class and name when a device is attached
    // twice.
    std::erase_if(present, [&](const PresentDevice& d) { return d.deviceClass == deviceClass && d.name == name; });
    if (attached) present.push_back({deviceClass, std::string(name)});
    for (const NotifyHandle& request : state.requests)
      if (request->deviceClass == deviceClass) queues.push_back(request->queue);
  }
  const std::string record = MakeRecord(deviceClass, name, attached);
  for (const MsgQueueHandle& queue : queues) WriteMsgQueue(queue, record.data(), static_cast<DWORD>(record.size()));
}

// Compares the folder with the last poll. For a folder that appears and stays, the first poll
// posts the arrival, the second announces the mount and later ones do nothing; when it goes, the
// unmount record is sent before the removal message. A folder gone again after one poll was not
// mounted, so just the removal is posted.
void PollStorageFolder() {
  const bool there = DirectoryExists(kStorageFolder);
  Registry& state = State();
  bool arrived = false, mount = false, removed = false, unmount = false;
  {
    std::lock_guard lock(state.mutex);
    if (there && !state.seen) {
      arrived = true;  // the volume follows on the next poll, as a stick mounts after it enumerates
    } else if (there && !state.mounted) {
      mount = true;
    } else if (!there && state.seen) {
      removed = true;
      unmount = state.mounted;
    }
    state.seen = there;
    state.mounted = there && (state.mounted || mount);
  }
  if (arrived) PostDeviceChange(DBT_DEVICEARRIVAL);
  if (mount || unmount) AdvertiseInterface(kStoreMountGuid, kStorageFolder, mount);
  if (removed) PostDeviceChange(DBT_DEVICEREMOVECOMPLETE);
}

void StopStorageWatch() {
  Registry& state = State();
  std::thread watch;
  {
    std::lock_guard lock(state.mutex);
    // Moved out under the lock, so of several callers one joins the thread. The join must come
    // after the unlock, as the thread may be waiting for this mutex in PollStorageFolder.
    watch = std::move(state.watch);
  }
  if (!watch.joinable()) return;
  Clock::Instance().Notify([&] { state.stopWatch = true; }, &state);
  watch.join();
}

// Sets the flag alone: it neither starts a watch for requests already made nor stops a running
// one.
void SetStorageWatchAutoStart(bool start) {
  Registry& state = State();
  std::lock_guard lock(state.mutex);
  state.autoStart = start;
}

// Forgets the devices and the folder state without sending detach records; requests and the watch
// stay. If the folder is there, the next poll reports it as newly arrived.
void ResetDeviceNotifications() {
  Registry& state = State();
  std::lock_guard lock(state.mutex);
  state.present.clear();
  state.seen = false;
  state.mounted = false;
}

}  // namespace platform
