// The USB manager: what is known of the USB storage volume "\Hard Disk" and the printer
// port "LPT1:", learnt from the device notifications of two threads and from the main
// frame's WM_DEVICECHANGE, told to the user, and answered to every save, recall, print
// and update action as the storage state.
//
// Threads: the GUI thread (StorageDeviceChanged, GetUsbStorageState) and the two
// notification threads call in without a lock; every field is one word written whole
// (atomic), except the last event's time, which the event lock guards. The mount
// time-out thread waits on a cancel event; stopping it sets the event and joins it. The
// time-out thread never waits for another thread, so any thread may stop it. The
// notification threads hand window calls to the GUI thread and wait for them, so the GUI
// thread stops them (StopNotifyThreads) while it runs those calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DeviceNotify.h"
#include "platform/Sync.h"

// USB modes (the settings field m_nUsbMode).
constexpr int kUsbModeOff = 1217;
constexpr int kUsbModeHost = 1218;
constexpr int kUsbModeClient = 1219;

// Storage states of GetUsbStorageState.
constexpr int kUsbStorageMounted = 0;
constexpr int kUsbStorageNone = 1;
constexpr int kUsbStorageNotMounted = 2;
constexpr int kUsbNotHost = 3;
constexpr int kUsbStorageFull = 4;

// The time from an unmounted arrival to the time-out notice.
constexpr DWORD kUsbMountTimeoutMs = 30000;

class CUsbManager {
 public:
  CUsbManager();
  ~CUsbManager();
  CUsbManager(const CUsbManager&) = delete;
  CUsbManager& operator=(const CUsbManager&) = delete;

  // Starts MountNotifyThread and DeviceNotifyThread; they run for the program's life,
  // up to StopNotifyThreads.
  void StartNotifyThreads();
  // At the program's end, before what the threads use is destroyed: their queues close,
  // a mode cycle in progress ends its pause, and each thread is joined once it has
  // finished what it was doing. The caller is the GUI thread, which runs the window
  // calls they hand over meanwhile. A later StartNotifyThreads starts them anew.
  void StopNotifyThreads();
  // Drains the queue and dispatches its device records.
  void EnumerateDevices(const platform::MsgQueueHandle& queue);
  void SetUsbStorageMount(int mounted);
  void SetUsbPrinterMount(int attached);
  // From the main frame's WM_DEVICECHANGE: 1 arrival, 0 removal.
  void StorageDeviceChanged(int arrived);
  // 0 mounted (with free space when checkFree is 1), 1 no device, 2 not mounted,
  // 3 not in host mode, 4 mounted but full.
  int GetUsbStorageState(int checkFree);

  // The body of each notification thread: 0 when its queue could not be made, 1 when
  // its wait failed.
  int NotifyThread(const platform::GUID& deviceClass, bool logQueue);

  std::atomic<int32_t> m_bStorageDevice{0};
  std::atomic<int32_t> m_bStorageMounted{0};
  // The printer port's state from the notifications; printing finds a missing printer by
  // itself, so nothing reads it.
  std::atomic<int32_t> m_bPrinterMounted{0};
  platform::SystemTime LastEvent() const;
  std::atomic<int32_t> m_bTimeoutPosting{0};
  std::atomic<int32_t> m_iStorageState{kUsbStorageNone};
  // Time-out notices posted so far (by TimerThread).
  std::atomic<int32_t> m_nTimeoutNotices{0};

 private:
  // The mount time-out: one thread with its cancel event.
  struct TimeoutThread {
    platform::EventHandle cancel = platform::CreateEvent(true, false);
    platform::Thread thread;
  };
  void TimerThread(const platform::EventHandle& cancel);
  void StartTimeout();
  void TerminateTimeout();
  // Makes next the time-out thread (null: none) and stops the one it replaces.
  void ReplaceTimeout(std::unique_ptr<TimeoutThread> next);
  void MarkEvent();
  // Cycles the USB mode Off and back to Host, and redraws the soft keys.
  void CycleUsbMode();
  // The user feedback of an event: the scope view's notice code, or the meter or logger
  // view's message code (0: none).
  static void Feedback(int scopeCode, int viewCode);

  // Keeps a notification thread's queue for StopNotifyThreads; false (the queue is left
  // to its thread to close) once the threads are stopping.
  bool KeepQueue(const platform::MsgQueueHandle& queue);

  // The notification threads: their queues and handles, guarded by m_notifyMutex; the
  // stop event ends a mode cycle's pause.
  std::mutex m_notifyMutex;
  bool m_bNotifyStopping = false;
  std::vector<platform::MsgQueueHandle> m_notifyQueues;
  std::vector<std::thread> m_notifyThreads;
  std::atomic<int> m_nNotifyRunning{0};
  platform::EventHandle m_hNotifyStop = platform::CreateEvent(true, false);

  mutable std::mutex m_eventMutex;
  platform::SystemTime m_stLastEvent{};
  std::mutex m_timerMutex;  // start and stop of the time-out thread
  std::unique_ptr<TimeoutThread> m_hTimerThread;
};

// The one USB manager, built on first use.
CUsbManager& GetUsbManager();
