/*
 * Turns device notifications and mount changes into one storage state, user notices and a restart
 * of USB host mode. Two notification threads each block on a message queue; EnumerateDevices
 * drains it and passes storage and printer records to the mount setters, while
 * StorageDeviceChanged handles the arrival and removal of the device itself. An arrival without a
 * mounted volume starts a time-out thread, which a mount, a printer or a removal cancels.
 * GetUsbStorageState answers from the state these paths leave behind. StopNotifyThreads has to run
 * on the thread that owns the windows, because it pumps messages while the workers finish.
 */
#include "shell/UsbManager.h"

#include <cstring>
#include <string>
#include <thread>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/FolderTreeDlg.h"

namespace {

constexpr const char* kStorageName = "\\Hard Disk";
constexpr const char* kPrinterName = "LPT1:";
// Queue options of the notification threads: largest message 96 bytes, read access.
constexpr DWORD kMaxDeviceMessage = 96;

// The event codes: the scope view's notice code and the meter or logger view's message code.
struct UsbNotice {
  // The two codes number the same event differently: a mount is 5 for the scope view but 2 for the
  // meter and logger views. Feedback picks one of them by display mode.
  int scopeCode;
  int viewCode;
};
constexpr UsbNotice kArrivedNotMounted{2, 1};
constexpr UsbNotice kRemoved{3, 3};
constexpr UsbNotice kMounted{5, 2};
constexpr UsbNotice kPrinterAttached{6, 4};
// Has no view code because TimerThread posts it directly, whatever the display mode, instead of
// going through Feedback.
constexpr int kTimeoutCode = 7;

// The notice shows on a stopped screen at once: the resting draw thread is told.
void PostEventNotice(int code) {
  CSettingArchive& settings = GetSettingArchive();
  // Code and time are stored before the draw thread is told, so that it finds both when it wakes.
  settings.m_nEventCode = static_cast<int16_t>(code);
  settings.SetEventNoticeTime(platform::GetLocalTime());
  GetHardware().NotifyViewChanged();
}

bool UsbStartupDone() { return GetHardware().m_bUsbStarted != 0; }

}  // namespace

CUsbManager::CUsbManager() = default;

CUsbManager::~CUsbManager() { TerminateTimeout(); }

CUsbManager& GetUsbManager() {
  // Never destroyed: the notification threads run for the program's life.
  static CUsbManager& manager = *new CUsbManager;
  return manager;
}

platform::SystemTime CUsbManager::LastEvent() const {
  std::lock_guard lock(m_eventMutex);
  return m_stLastEvent;
}

void CUsbManager::MarkEvent() {
  std::lock_guard lock(m_eventMutex);
  m_stLastEvent = platform::GetLocalTime();
}

// The lock is held until both threads are created, so a new thread that reaches KeepQueue waits
// until then.
void CUsbManager::StartNotifyThreads() {
  std::lock_guard lock(m_notifyMutex);
  m_bNotifyStopping = false;
  platform::ResetEvent(m_hNotifyStop);
  for (const bool mount : {true, false}) {
    // Counted before the thread exists; otherwise a stop could read zero while a thread had yet to
    // begin.
    ++m_nNotifyRunning;
    m_notifyThreads.emplace_back([this, mount] {
      NotifyThread(mount ? platform::kStoreMountGuid : platform::kUsbDeviceGuid, mount);
      --m_nNotifyRunning;
    });
  }
}

// Shares its lock with StopNotifyThreads, so a queue is either in the list when that method closes
// them all or is refused here. No thread can be left waiting on a queue that the stop missed.
bool CUsbManager::KeepQueue(const platform::MsgQueueHandle& queue) {
  std::lock_guard lock(m_notifyMutex);
  if (m_bNotifyStopping) return false;
  m_notifyQueues.push_back(queue);
  return true;
}

void CUsbManager::StopNotifyThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_notifyMutex);
    m_bNotifyStopping = true;
    platform::SetEvent(m_hNotifyStop);
    for (const platform::MsgQueueHandle& queue : m_notifyQueues) platform::CloseMsgQueue(queue);
    m_notifyQueues.clear();
    // Taken out under the lock but joined after its release, since a thread still starting needs
    // the same lock in KeepQueue.
    threads.swap(m_notifyThreads);
  }
  // A thread may be handing a window call over to this one: run them until both are done.
  platform::WindowSystem::PumpUntil([this] { return m_nNotifyRunning == 0; }, 5000);
  for (std::thread& thread : threads) {
    // After the 5000 ms limit nothing pumps messages any more, so joining a thread that still
    // waits for a window call could block forever; it is detached instead.
    if (m_nNotifyRunning > 0) {
      platform::DebugWrite("USB notification thread did not end\r\n");
      thread.detach();
    } else {
      thread.join();
    }
  }
}

int CUsbManager::NotifyThread(const platform::GUID& deviceClass, bool logQueue) {
  platform::MSGQUEUEOPTIONS options;
  options.dwSize = sizeof options;
  options.dwFlags = 0;
  options.dwMaxMessages = 0;
  options.cbMaxMessage = kMaxDeviceMessage;
  options.bReadAccess = TRUE;
  const platform::MsgQueueHandle queue = platform::CreateMsgQueue(&options);
  if (!queue) return 0;
  if (!KeepQueue(queue)) platform::CloseMsgQueue(queue);
  if (logQueue)
    platform::DebugPrintf("Created message queue, h = %08X\n",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(queue.get())));
  // In the Windows CE call, TRUE also asks for devices already present, so a stick plugged in
  // before the start is reported too.
  const platform::NotifyHandle request = platform::RequestDeviceNotifications(deviceClass, queue, TRUE);
  while (platform::WaitForMsgQueue(queue, INFINITE) == platform::WAIT_OBJECT_0) EnumerateDevices(queue);
  platform::StopDeviceNotifications(request);
  platform::CloseMsgQueue(queue);
  return 1;
}

void CUsbManager::EnumerateDevices(const platform::MsgQueueHandle& queue) {
  // Cleared so that the error logged at the end does not stem from an earlier call.
  platform::SetLastError(platform::ERROR_SUCCESS);
  BYTE buffer[kMaxDeviceMessage];
  DWORD read = 0, flags = 0;
  while (platform::ReadMsgQueue(queue, buffer, sizeof buffer, &read, 1, &flags)) {
    platform::DEVDETAIL detail;
    // A record too short for the fixed part is skipped, as the copy below would take bytes the
    // read never filled.
    if (read < sizeof detail) continue;
    std::memcpy(&detail, buffer, sizeof detail);
    const std::string name = platform::DeviceDetailName(buffer, read);
    platform::DebugPrintf("INFO / %s(%d) / %s / :%s insert:\r\n", platform::ModuleName(QUORLIN_DEBUG_SOURCE).c_str(),
                          __LINE__, "EnumerateDevices", name.c_str());
    if (name == kPrinterName)
      SetUsbPrinterMount(detail.fAttached ? 1 : 0);
    else if (name == kStorageName)
      SetUsbStorageMount(detail.fAttached ? 1 : 0);
  }
  platform::DebugPrintf("\r\n\r\nLeaving Enumerate, error = %d\r\n\r\n", static_cast<int>(platform::GetLastError()));
}

void CUsbManager::SetUsbStorageMount(int mounted) {
  MarkEvent();
  // A save to the stick cut off by a kill left its temporary there: it goes before any
  // save can start on the stick.
  if (mounted) platform::RemoveStickSaveLeftovers(kStorageName);
  m_bStorageMounted = mounted;
  if (mounted) {
    m_iStorageState = kUsbStorageMounted;
    TerminateTimeout();
    platform::DebugWrite(":USB Storage Mounted:");
    Feedback(kMounted.scopeCode, kMounted.viewCode);
    return;
  }
  // The mode is cycled only when the volume goes while the device still counts as attached; after
  // a removal there is nothing to restart.
  if (m_bStorageDevice == 1) CycleUsbMode();
  m_iStorageState = kUsbStorageNotMounted;
  platform::DebugWrite(":USB Storage Unmounted:");
}

void CUsbManager::SetUsbPrinterMount(int attached) {
  MarkEvent();
  m_bPrinterMounted = attached;
  if (attached) {
    TerminateTimeout();
    platform::DebugWrite(":USB Usb Printer Mounted:");
    Feedback(kPrinterAttached.scopeCode, kPrinterAttached.viewCode);
    return;
  }
  if (m_bStorageDevice == 1) CycleUsbMode();
  platform::DebugWrite(":USB Usb Printer Unmounted:");
}

// Arrival and mount come by separate paths, in either order. If the volume is already mounted, the
// mounted notice goes out at once; if not, the time-out is armed and SetUsbStorageMount cancels it
// when the mount follows.
void CUsbManager::StorageDeviceChanged(int arrived) {
  MarkEvent();
  m_bStorageDevice = arrived;
  CHardware& hardware = GetHardware();
  if (arrived) {
    platform::DebugPrintf("++++++++++usbStorageMount: %d++++++++++\r\n", static_cast<int>(m_bStorageMounted));
    TerminateTimeout();
    if (m_bStorageMounted) {
      m_iStorageState = kUsbStorageMounted;
      Feedback(kMounted.scopeCode, kMounted.viewCode);
    } else {
      m_iStorageState = kUsbStorageNotMounted;
      StartTimeout();
      // Before USB start-up is done, code 0 silences the scope view, while the meter and logger
      // views still get theirs.
      Feedback(UsbStartupDone() ? kArrivedNotMounted.scopeCode : 0, kArrivedNotMounted.viewCode);
    }
    hardware.m_bNoRemovalNotice = 0;
    return;
  }
  m_iStorageState = kUsbStorageNone;
  // While the flag is set, the time-out thread is already past its cancellable wait, so cancelling
  // could no longer hold the notice back.
  if (!m_bTimeoutPosting) TerminateTimeout();
  const bool notice = UsbStartupDone() && !hardware.m_bNoRemovalNotice;
  Feedback(notice ? kRemoved.scopeCode : 0, kRemoved.viewCode);
  CPopupManager& popups = GetPopupManager();
  if (popups.m_nCurrentId == IDD_FOLDER_TREE && popups.m_pCurrent.load()) popups.Close();
  popups.m_pFolderTree->m_treeFolder.ShowUsbDevice(false);
  GetScopeView().SetUsbRoot(kStorageName);
  GetMenuManager().RedrawSoftKeyBar();
}

int CUsbManager::GetUsbStorageState(int checkFree) {
  if (GetSettingArchive().m_nUsbMode != kUsbModeHost) return kUsbNotHost;
  const int state = m_iStorageState;
  if (state != kUsbStorageMounted || checkFree == 0) return state;
  // A free-space query that fails reports nothing free: the stick is not usable.
  const uint64_t freeBytes = platform::GetFreeDiskSpace(kStorageName);
  if (freeBytes == 0) platform::DebugPrintf("GetDiskFreeSpaceEx %s failed or full\r\n", kStorageName);
  // Counts whole kilobytes: 1023 free bytes shift to 0 and report full, 1024 shift to 1 and report
  // mounted.
  return (freeBytes >> 10) == 0 ? kUsbStorageFull : kUsbStorageMounted;
}

void CUsbManager::StartTimeout() {
  auto timeout = std::make_unique<TimeoutThread>();
  timeout->thread.Start([this, cancel = timeout->cancel] { TimerThread(cancel); });
  ReplaceTimeout(std::move(timeout));
}

void CUsbManager::TerminateTimeout() { ReplaceTimeout(nullptr); }

// Only the swap is locked. Whoever swaps a thread out is its sole owner, so it is cancelled and
// joined once, and the join does not hold up other callers.
void CUsbManager::ReplaceTimeout(std::unique_ptr<TimeoutThread> next) {
  {
    std::lock_guard lock(m_timerMutex);
    std::swap(next, m_hTimerThread);
  }
  if (!next) return;
  next->cancel->Set();
  next->thread.Join();
}

void CUsbManager::TimerThread(const platform::EventHandle& cancel) {
  platform::DebugWrite(":TimerThread Start:");
  // A true result means cancelled, and the thread ends without a notice; only the full 30000 ms
  // leads on to the post.
  if (cancel->Wait(kUsbMountTimeoutMs)) return;
  platform::DebugWrite(":TimerThread end:");
  m_bTimeoutPosting = 1;
  PostEventNotice(kTimeoutCode);
  GetMenuManager().RedrawSoftKeyBar();
  ++m_nTimeoutNotices;
  m_bTimeoutPosting = 0;
}

// Runs on the caller's thread and holds it for the pause. A stop cuts the pause short, but Host is
// still restored afterwards.
void CUsbManager::CycleUsbMode() {
  platform::DebugWrite("UsbMode host->off->host");
  CSettingArchive& settings = GetSettingArchive();
  settings.SetUsbMode(kUsbModeOff);
  // 500 ms, ended early when the threads stop; a clock that moves by its sleeps (a test's)
  // is moved by the pause.
  if (platform::Clock::Instance().AutoSleeps())
    platform::Sleep(500);
  else
    platform::WaitForSingleObject(m_hNotifyStop, 500);
  settings.SetUsbMode(kUsbModeHost);
  GetMenuManager().RedrawSoftKeyBar();
}

void CUsbManager::Feedback(int scopeCode, int viewCode) {
  switch (GetSettingArchive().m_nDisplayMode) {
    case 1:
      if (scopeCode) PostEventNotice(scopeCode);
      break;
    case 3:
      if (viewCode) GetMeterView()->ShowStatusMessage(viewCode);
      break;
    case 4:
      if (viewCode) GetLoggerView()->ShowStatusMessage(viewCode);
      break;
    default:
      break;
  }
}
