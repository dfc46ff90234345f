/*
 * Feeds device and mount events to a USB manager and checks the storage state, the notices and the
 * time-out that follow. An arrival without a mounted volume starts a 30 s wait on another thread;
 * a mount or a removal ends it. Notices go to the settings' event code for the scope, or to the
 * meter or logger view, according to the display mode. The UsbTest cases use a virtual clock and a
 * manager of their own; the notification threads need real time and use the global manager. The
 * last test reads device records straight from a message queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/DeviceNotify.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/UsbManager.h"
#include "storage/FolderTreeDlg.h"

using namespace platform;

namespace {

// Polls (in real time, bounded) until done() holds.
template <class Done>
bool Eventually(Done done) {
  // Taken from the real clock, not the platform's, so the wait also ends while the virtual clock
  // stands still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The settings and the hardware are shared between tests and reset in SetUp; the manager is new
// for each test. It is declared last and so destroyed first, while the clock and the file tree
// still exist.
class UsbTest : public ::testing::Test {
 protected:
  // The hardware object sleeps while it is built: built here, on the real clock.
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    // No folder check starts by itself, so a stick put into the tree raises no events beyond those
    // a test sends.
    SetStorageWatchAutoStart(false);
    ResetDeviceNotifications();
    SetFreeDiskSpaceLimit(std::nullopt);
    ResetSettings();
    settings.m_nUsbMode = kUsbModeHost;
    GetHardware().m_bUsbStarted = 1;
    GetHardware().m_bNoRemovalNotice = 0;
  }
  void TearDown() override { SetFreeDiskSpaceLimit(std::nullopt); }
  // The scope's codes in these tests: 2 arrival, 3 removal, 5 mount, 6 printer, 7 mount time-out,
  // 0 none.
  int EventCode() const { return settings.m_nEventCode; }

  test::TempRoot root;
  test::VirtualClock clock;
  CSettingArchive& settings = GetSettingArchive();
  CUsbManager usb;
};

TEST_F(UsbTest, OnlyHostModeReportsTheStorage) {
  usb.StorageDeviceChanged(1);
  usb.SetUsbStorageMount(1);
  for (int mode : {kUsbModeOff, kUsbModeClient}) {
    settings.m_nUsbMode = mode;
    EXPECT_EQ(usb.GetUsbStorageState(0), kUsbNotHost) << mode;
    EXPECT_EQ(usb.GetUsbStorageState(1), kUsbNotHost) << mode;
  }
  settings.m_nUsbMode = kUsbModeHost;
  // The mount was kept while the mode hid it, so no new event is needed. A new manager reports no
  // storage: the state belongs to each manager.
  EXPECT_EQ(usb.GetUsbStorageState(0), kUsbStorageMounted);
  EXPECT_EQ(CUsbManager().GetUsbStorageState(0), kUsbStorageNone);
}

TEST_F(UsbTest, StickMountedWithinTheTimeOutShowsArrivalThenMount) {
  usb.StorageDeviceChanged(1);
  EXPECT_EQ(usb.GetUsbStorageState(0), kUsbStorageNotMounted);
  EXPECT_EQ(EventCode(), 2);
  EXPECT_NE(settings.GetEventNoticeTime(), 0);
  ASSERT_TRUE(clock.AwaitWaiters(1));  // the time-out thread waits
  clock.Advance(10000);
  usb.SetUsbStorageMount(1);
  EXPECT_EQ(usb.GetUsbStorageState(0), kUsbStorageMounted);
  EXPECT_EQ(EventCode(), 5);
  EXPECT_EQ(Clock::Instance().Waiters(), 0);  // the time-out was stopped
  // Now 40 s after the arrival, past the 30 s limit, so a wait still running would post its
  // notice.
  clock.Advance(30000);
  EXPECT_EQ(usb.m_nTimeoutNotices, 0);
  EXPECT_EQ(EventCode(), 5);
}

TEST_F(UsbTest, StickThatNeverMountsPostsTheTimeOutNoticeAfter30s) {
  DebugCapture log;
  usb.StorageDeviceChanged(1);
  // The thread has to be waiting before the clock moves; otherwise its 30 s could start from the
  // later time and the notice would not come when expected.
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(kUsbMountTimeoutMs - 1);
  EXPECT_EQ(usb.m_nTimeoutNotices, 0);
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  clock.Advance(1);
  // The notice comes from the other thread. The count is the signal: the code, the posting flag
  // and the redraws are read right after it without a wait, so they must be in place before it
  // goes up.
  ASSERT_TRUE(Eventually([&] { return usb.m_nTimeoutNotices == 1; }));
  EXPECT_EQ(EventCode(), 7);
  EXPECT_EQ(usb.m_bTimeoutPosting, 0);
  EXPECT_GT(GetMenuManager().m_nSoftKeyRedraws, redraws);
  EXPECT_EQ(usb.GetUsbStorageState(0), kUsbStorageNotMounted);
  EXPECT_TRUE(log.Contains(":TimerThread Start:"));
  EXPECT_TRUE(log.Contains(":TimerThread end:"));
}

TEST_F(UsbTest, ArrivalOfAMountedVolumeGoesStraightToMounted) {
  usb.SetUsbStorageMount(1);
  // Clears the mount's own 5, so that the 5 below can only come from the arrival.
  settings.m_nEventCode = 0;
  GetHardware().m_bNoRemovalNotice = 1;
  usb.StorageDeviceChanged(1);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageMounted);
  EXPECT_EQ(EventCode(), 5);
  EXPECT_EQ(Clock::Instance().Waiters(), 0);
  EXPECT_EQ(GetHardware().m_bNoRemovalNotice, 0);
}

// A save to the stick cut off by a kill left its temporary there: the next mount removes
// it before the stick is reported mounted; the user's own "*.tmp" files stay.
TEST_F(UsbTest, AMountRemovesTheTemporariesOfCutOffSavesAndKeepsTheUsersFiles) {
  const std::string left = "Hard Disk/Marvick20x0/Images/PNG/12_11_2026-15_52_7.png" + std::string(kSaveTemporarySuffix);
  std::filesystem::create_directories(root.Host("Hard Disk/Marvick20x0/Images/PNG"));
  // Each stream closes at the end of its statement, so the files are complete before the mount. A
  // plain .tmp ending is not enough for removal; the name has to carry kSaveTemporarySuffix.
  std::ofstream(root.Host(left)) << "cut off";
  std::ofstream(root.Host("Hard Disk/report.tmp")) << "the user's";
  std::ofstream(root.Host("Hard Disk/Marvick20x0/SlotNo01.dat.tmp")) << "the user's";
  DebugCapture log;
  usb.SetUsbStorageMount(1);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageMounted);
  EXPECT_FALSE(std::filesystem::exists(root.Host(left)));
  EXPECT_TRUE(log.Contains("Removed the leftover of a save cut off: \\Hard Disk\\Marvick20x0\\Images\\PNG\\"));
  EXPECT_TRUE(std::filesystem::exists(root.Host("Hard Disk/report.tmp")));
  EXPECT_TRUE(std::filesystem::exists(root.Host("Hard Disk/Marvick20x0/SlotNo01.dat.tmp")));
}

TEST_F(UsbTest, RemovalClosesTheFolderDialogAndEmptiesTheUsbBranch) {
  WindowSystem::BindGuiThread();
  CPopupManager& popups = GetPopupManager();
  popups.Show(IDD_FOLDER_TREE);
  WindowSystem::PumpPending();
  ASSERT_EQ(popups.m_pCurrent.load(), static_cast<CDialog*>(popups.m_pFolderTree));
  GetScopeView().SetUsbRoot("\\Hard Disk\\Scope");
  platform::test::InsertStick();
  ASSERT_EQ(CreateDirectory("\\Hard Disk\\Scope"), FileResult::Ok);
  CTreeCtrlFolder& tree = popups.m_pFolderTree->m_treeFolder;
  tree.ShowUsbDevice(true);
  ASSERT_GT(tree.GetCount(), 1u);  // the stick's folders are listed
  // The arrival starts a mount wait, which the removal has to stop: the last line finds no waiter.
  usb.StorageDeviceChanged(1);
  usb.StorageDeviceChanged(0);
  WindowSystem::PumpPending();
  EXPECT_EQ(usb.GetUsbStorageState(1), kUsbStorageNone);
  EXPECT_EQ(EventCode(), 3);
  EXPECT_EQ(popups.m_pCurrent.load(), nullptr);
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_EQ(tree.GetItemText(tree.GetRootItem()), "USB Device");
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk");
  EXPECT_EQ(Clock::Instance().Waiters(), 0);
}

TEST_F(UsbTest, ScopeNoticesWaitForTheUsbStartUpAndTheRemovalGuard) {
  struct Case {
    uint8_t started;
    int32_t noRemovalNotice;
    int arrival;
    int removal;
  };
  // Before the USB start-up neither event is announced; with the guard only the removal is silent;
  // without it both are announced. The storage state returns to none in every row.
  const Case cases[] = {{0, 0, 0, 0}, {1, 1, 2, 0}, {1, 0, 2, 3}};
  for (const Case& c : cases) {
    GetHardware().m_bUsbStarted = c.started;
    settings.m_nEventCode = 0;
    usb.StorageDeviceChanged(1);
    EXPECT_EQ(EventCode(), c.arrival);
    GetHardware().m_bNoRemovalNotice = c.noRemovalNotice;  // set after the arrival cleared it
    settings.m_nEventCode = 0;
    usb.StorageDeviceChanged(0);
    EXPECT_EQ(EventCode(), c.removal);
    EXPECT_EQ(usb.m_iStorageState, kUsbStorageNone);
  }
}

// A stopped screen shows a notice at once: the arrival, the mount and the removal wake
// the resting draw thread and sampling loop rather than leave the notice to the clock's
// next second.
TEST_F(UsbTest, ScopeNoticesWakeTheRestingDrawThread) {
  CHardware& hw = GetHardware();
  const struct {
    const char* name;
    void (*event)(CUsbManager&);
    int code;
  } steps[] = {
      {"arrival", [](CUsbManager& u) { u.StorageDeviceChanged(1); }, 2},
      {"mount", [](CUsbManager& u) { u.SetUsbStorageMount(1); }, 5},
      {"removal", [](CUsbManager& u) { u.StorageDeviceChanged(0); }, 3},
  };
  for (const auto& step : steps) {
    hw.m_hFrameNews->Reset();
    hw.m_hStoppedNews->Reset();
    step.event(usb);
    EXPECT_EQ(EventCode(), step.code) << step.name;
    EXPECT_TRUE(hw.m_hFrameNews->IsSet()) << step.name;
    EXPECT_TRUE(hw.m_hStoppedNews->IsSet()) << step.name;
  }
}

TEST_F(UsbTest, MeterAndLoggerViewsGetStatusMessages) {
  struct Step {
    void (*event)(CUsbManager&);
    int code;
  };
  // These views number the events their own way: a mount is 2 here but 5 for the scope, whose code
  // must stay 0.
  const Step steps[] = {
      {[](CUsbManager& u) { u.StorageDeviceChanged(1); }, 1},
      {[](CUsbManager& u) { u.SetUsbStorageMount(1); }, 2},
      {[](CUsbManager& u) { u.StorageDeviceChanged(0); }, 3},
      {[](CUsbManager& u) { u.SetUsbPrinterMount(1); }, 4},
  };
  for (int mode : {3, 4}) {
    settings.m_nDisplayMode = static_cast<int16_t>(mode);
    for (const Step& step : steps) {
      step.event(usb);
      const int shown = mode == 3 ? GetMeterView()->m_nMessage : GetLoggerView()->m_nMessageId;
      EXPECT_EQ(shown, step.code) << "mode " << mode;
      EXPECT_EQ(EventCode(), 0);
    }
    // The next mode has to start without a mounted volume, or its arrival would go straight to
    // mounted and not show 1. The device is already removed, so the USB mode is not cycled.
    usb.SetUsbStorageMount(0);
  }
}

TEST_F(UsbTest, FullStickIsReportedOnlyWhenAsked) {
  usb.StorageDeviceChanged(1);
  usb.SetUsbStorageMount(1);
  platform::test::InsertStick();
  // Full means less than 1024 bytes free: 1023 is full, 1024 is not. Only argument 1 takes the
  // space into account.
  SetFreeDiskSpaceLimit(1023);
  EXPECT_EQ(usb.GetUsbStorageState(1), kUsbStorageFull);
  EXPECT_EQ(usb.GetUsbStorageState(0), kUsbStorageMounted);
  SetFreeDiskSpaceLimit(1024);
  EXPECT_EQ(usb.GetUsbStorageState(1), kUsbStorageMounted);
}

TEST_F(UsbTest, UnmountWithTheDevicePresentCyclesTheUsbMode) {
  // The mode cycle sleeps on this thread, which then cannot call Advance; this clock moves on with
  // the sleep.
  const test::VirtualClock sleeping(test::VirtualClock::DefaultStart(), true);  // the port lines sleep
  DebugCapture log;
  usb.StorageDeviceChanged(1);
  usb.SetUsbStorageMount(1);
  const uint64_t before = Clock::Instance().NowMs();
  usb.SetUsbStorageMount(0);
  EXPECT_GE(Clock::Instance().NowMs() - before, 500u);
  EXPECT_EQ(settings.m_nUsbMode, kUsbModeHost);
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageNotMounted);
  const std::string text = log.Text();
  // The cycle has to be logged before the unmount; a missing cycle line would give npos, the
  // largest value, and fail.
  EXPECT_LT(text.find("UsbMode host->off->host"), text.find(":USB Storage Unmounted:"));

  // Without the device no cycle.
  usb.StorageDeviceChanged(0);
  log.Clear();
  usb.SetUsbStorageMount(0);
  EXPECT_FALSE(log.Contains("UsbMode host->off->host"));
  EXPECT_EQ(usb.m_iStorageState, kUsbStorageNotMounted);
}

// The notification threads read their queues with 1 ms time-outs: on the real clock.
// The devices advertised by an earlier run (COM8 among them) are forgotten first: a
// present device is announced to every new request.
TEST(UsbThreads, NotificationThreadsFollowTheHardDiskFolderAndThePrinter) {
  GetHardware();
  const test::TempRoot root;
  SetStorageWatchAutoStart(false);
  ResetDeviceNotifications();
  CSettingArchive& settings = GetSettingArchive();
  settings.m_nUsbMode = kUsbModeHost;
  // Neither 3 nor 4, so the notices go to the event code and not to the meter or logger view.
  settings.m_nDisplayMode = 1;
  const auto EventCode = [&] { return static_cast<int>(settings.m_nEventCode); };
  DebugCapture log;
  CUsbManager& manager = GetUsbManager();
  manager.StartNotifyThreads();
  ASSERT_TRUE(Eventually([&] { return log.Contains("Created message queue, h = "); }));
  manager.StorageDeviceChanged(1);  // what the frame does on DBT_DEVICEARRIVAL
  platform::test::InsertStick();
  PollStorageFolder();  // the stick enumerates
  PollStorageFolder();  // and its volume mounts
  ASSERT_TRUE(Eventually([&] { return EventCode() == 5; }));
  EXPECT_EQ(manager.m_iStorageState, kUsbStorageMounted);
  EXPECT_TRUE(Eventually([&] { return log.Contains(":\\Hard Disk insert:"); }));

  AdvertiseInterface(kUsbDeviceGuid, "LPT1:", true);
  ASSERT_TRUE(Eventually([&] { return manager.m_bPrinterMounted == 1; }));
  EXPECT_TRUE(Eventually([&] { return EventCode() == 6; }));

  AdvertiseInterface(kUsbDeviceGuid, "COM9:", true);  // logged and ignored
  EXPECT_TRUE(Eventually([&] { return log.Contains(":COM9: insert:"); }));

  // Stopped, the threads take no further notification; started again, they do.
  manager.StopNotifyThreads();
  AdvertiseInterface(kUsbDeviceGuid, "COM8:", true);
  // That something does not happen cannot be awaited: 50 ms give a thread still reading, with its
  // 1 ms time-outs, the time to log COM8.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(log.Contains(":COM8: insert:"));
  manager.StartNotifyThreads();
  EXPECT_TRUE(Eventually([&] { return log.Contains(":COM8: insert:"); }));
  manager.StopNotifyThreads();
}

TEST(DeviceNotify, RecordsCarryTheNameAndRefuseShortOrOverlongNames) {
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, 96, TRUE};
  const MsgQueueHandle queue = CreateMsgQueue(&options);
  ASSERT_TRUE(queue);
  AdvertiseInterface(kStoreMountGuid, "\\Hard Disk", true);  // present before the request
  const NotifyHandle request = RequestDeviceNotifications(kStoreMountGuid, queue, TRUE);
  BYTE buffer[96];
  DWORD read = 0, flags = 0;
  // With a time-out of 0, the record of a device already present must be in the queue when the
  // request returns.
  ASSERT_TRUE(ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags));
  // The name has 10 characters of two bytes each, which makes the 20.
  EXPECT_EQ(read, sizeof(DEVDETAIL) + 20);
  EXPECT_EQ(DeviceDetailName(buffer, read), "\\Hard Disk");
  EXPECT_FALSE(ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

  DEVDETAIL head;
  head.cbName = 200;  // longer than the record
  EXPECT_EQ(DeviceDetailName(&head, sizeof head), "");
  // 10 bytes do not even hold the fixed part of the record.
  EXPECT_EQ(DeviceDetailName(&head, 10), "");
  StopDeviceNotifications(request);
  CloseMsgQueue(queue);
  // The queue is closed, so even an endless wait has to fail at once.
  EXPECT_EQ(WaitForMsgQueue(queue, INFINITE), WAIT_FAILED);
}

}  // namespace
