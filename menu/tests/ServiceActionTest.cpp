/*
 * Drives the service actions: restoring calibration tables, checking and starting a firmware
 * update, the anti-aliasing choice and the self-calibration batch. The tests lay out device files
 * and settings, call an action or press a key, then read back the files, the settings and the last
 * message recorded by the global scope view. Within a test the steps build on what earlier ones
 * left, so their order matters. The self-calibration tests add read-only calibration tables to the
 * common fixture.
 */
#include <chrono>
#include <string>

#include "menu/ButtonActionService.h"
#include "meter/LoggerView.h"
#include "menu/tests/ActionTestSupport.h"
#include "platform/Files.h"
#include "shell/UsbManager.h"
#include "shell/tests/ShellTestSupport.h"

using namespace platform;

namespace {

class ServiceTest : public ActionTest {};

TEST_F(ServiceTest, RestoreNeedsAllThreeBackupsAndKeepsTheTablesReadOnly) {
  CreateDirectory("\\NAND Flash");
  for (const char* name : {"CalCh1", "CalCh2", "CalDual"}) {
    ReplaceFileBytes(std::string("\\NAND Flash\\") + name + ".txt", "current");
    SetFileAttributes(std::string("\\NAND Flash\\") + name + ".txt", FILE_ATTRIBUTE_READONLY);
  }
  ReplaceFileBytes("\\NAND Flash\\CalCh1_bk.txt", "backup1");
  ReplaceFileBytes("\\NAND Flash\\CalDual_bk.txt", "backupD");
  // The second backup is still missing. CalCh1 keeps its content although its own backup exists,
  // so all three are looked up before the first copy is made.
  EXPECT_FALSE(RestoreCalibrationBackups());
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\CalCh1.txt"), "current");

  ReplaceFileBytes("\\NAND Flash\\CalCh2_bk.txt", "backup2");
  EXPECT_TRUE(RestoreCalibrationBackups());
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\CalCh1.txt"), "backup1");
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\CalCh2.txt"), "backup2");
  EXPECT_EQ(ReadDeviceFile("\\NAND Flash\\CalDual.txt"), "backupD");
  EXPECT_TRUE(GetFileAttributes("\\NAND Flash\\CalCh2.txt") & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(GetFileAttributes("\\NAND Flash\\CalCh2_bk.txt") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(ServiceTest, UpdateFilesOnTheStickAreCheckedFirstMatchFirst) {
  // The first case has a complete updateNew pair but is told about the missing daqNewC.xsvf, so
  // the daqNew pair is checked earlier. A plain update.bin is refused even beside a complete pair.
  // Names match in upper or lower case.
  struct Case {
    std::vector<const char*> files;
    bool listed;
    std::string result;
    const char* kernel;  // the variant that must now be KERNEL.BIN
  } cases[] = {
      {{"daqNewA.xsvf", "updateNewATN.bin", "updateNewATO.bin"}, false,
       "Please copy both daqNewA.xsvf and daqNewC.xsvf into USB Device\n", nullptr},
      {{"KERNELB.BIN"}, false, "Please copy both KERNELB.BIN and KERNELC.BIN into USB Device\n", nullptr},
      {{"kernelb.bin", "kernelc.bin"}, true, "", "kernelb"},
      {{"kernelb.bin", "kernelc.bin"}, false, "", "kernelc"},
      {{"update.bin", "updateNewATN.bin", "updateNewATO.bin"}, false,
       "Please remove the file update.bin. \n\nPlease copy the correct FW files (updateNewATN.bin & "
       "updateNewATO.bin) \ninto USB drive.\n",
       nullptr},
      {{"UPDATENEWATN.BIN"}, false, "Please copy both updateNewATN.bin \nand updateNewATO.bin into USB Device\n", nullptr},
      {{}, false, "3104", nullptr},
      {{"updateNewATN.bin", "updateNewATO.bin", "daqNewA.xsvf", "daqNewC.xsvf"}, false, "", nullptr},
  };
  int n = 0;
  platform::test::InsertStick();
  for (const Case& c : cases) {
    const std::string stick = "\\Hard Disk\\case" + std::to_string(n++);
    CreateDirectory(stick);
    // Each file contains its own name, so the content of KERNEL.BIN shows which variant was taken:
    // kernelb for a listed unit, kernelc otherwise.
    for (const char* file : c.files) ReplaceFileBytes(stick + "\\" + file, file);
    EXPECT_EQ(CheckUpdateFiles(stick, c.listed), c.result) << stick;
    if (c.kernel) {
      EXPECT_EQ(ReadDeviceFile(stick + "\\KERNEL.BIN"), std::string(c.kernel) + ".bin") << stick;
    }
  }
}

TEST_F(ServiceTest, AntiAliasingKeyStoresItsChoice) {
  CAntiAliasing key;
  AddOptions(key, {1421, 1422});
  PressTo(key, 1422);
  EXPECT_EQ(s.m_bAntiAliasing, 0);
  PressTo(key, 1421);
  EXPECT_EQ(s.m_bAntiAliasing, 1);
  // Changing the setting without the key checks the other direction: Update has to select the
  // option that fits the setting.
  s.m_bAntiAliasing = 0;
  key.Update();
  EXPECT_EQ(Shown(key), 1422u);
}

TEST_F(ServiceTest, UpdateKeyRefusesBeforeStartingTheCopy) {
  CScopeView& view = GetScopeView();
  platform::test::InsertStick();
  ReplaceFileBytes("\\Hard Disk\\daqNewA.xsvf", "a");
  ReplaceFileBytes("\\Hard Disk\\updateNewATN.bin", "n");
  ReplaceFileBytes("\\Hard Disk\\updateNewATO.bin", "o");
  CUpdateOK ok;
  s.m_nUsbMode = 1219;
  view.m_nLastMessageId = 0;
  // daqNewC.xsvf is missing already, but while the storage is not reported as mounted the press
  // ends with message 3086, before the files are checked.
  ok.Action();
  EXPECT_EQ(view.m_nLastMessageId, 3086);

  SetUsbStorageStateForTest(kUsbStorageMounted);
  ok.Action();
  EXPECT_EQ(view.LastMessage(), "Please copy both daqNewA.xsvf and daqNewC.xsvf into USB Device\n / Firmware Update");
  EXPECT_EQ(ok.m_bEnable, 1);

  ReplaceFileBytes("\\Hard Disk\\daqNewC.xsvf", "c");
  // All four files are present now, so the press gets past the file check and is stopped by the
  // running logger.
  s.m_nLoggerKind = 2;
  GetLoggerView()->m_bScopeStopped = 0;
  ok.Action();
  EXPECT_EQ(view.LastMessage(), "Logger is on. Please try again after turn off. / Firmware Update");

  // A unit of the serial table takes kernel variant B (the checks run before the logger's).
  for (const char* serial : {"QL51200101", "QL51200199"}) {
    CreateDirectory("\\NAND Flash");
    ReplaceFileBytes("\\NAND Flash\\SysInfo.txt", serial);
    // Deleted so that the KERNEL.BIN read below comes from this press. The logger still blocks the
    // update, but the variant has been chosen by then.
    DeleteFile("\\Hard Disk\\KERNEL.BIN");
    ReplaceFileBytes("\\Hard Disk\\KERNELB.BIN", "b");
    ReplaceFileBytes("\\Hard Disk\\KERNELC.BIN", "c");
    ok.Action();
    EXPECT_EQ(ReadDeviceFile("\\Hard Disk\\KERNEL.BIN"), serial == std::string("QL51200101") ? "b" : "c") << serial;
  }
  DeleteFile("\\NAND Flash\\SysInfo.txt");
  DeleteFile("\\Hard Disk\\KERNEL.BIN");
  DeleteFile("\\Hard Disk\\KERNELB.BIN");
  DeleteFile("\\Hard Disk\\KERNELC.BIN");

  // The checks pass: the copy worker starts, and without the unit's serial number it
  // refuses the update with the firmware failure message.
  GetLoggerView()->m_bScopeStopped = 1;
  view.m_nLastMessageId = 0;
  ok.Action();
  EXPECT_EQ(ok.m_bEnable, 0);
  EXPECT_EQ(view.m_nLastTimerId, 4);
  // The worker runs beside the test, so messages are pumped until the failure message has arrived
  // and the update flag has dropped. The 10 second limit turns a hang into a failed check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((view.m_nLastMessageId != 3102 || view.m_bFirmwareUpdate) && std::chrono::steady_clock::now() < deadline)
    WindowSystem::PumpPending();
  EXPECT_EQ(view.m_nLastMessageId, 3102);
  EXPECT_EQ(view.m_bFirmwareUpdate, 0);
}

class SelfCalTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    CreateDirectory("\\NAND Flash");
    for (const char* table : kTables) {
      ReplaceFileBytes(table, "table");
      SetFileAttributes(table, FILE_ATTRIBUTE_READONLY);
    }
    // The view is global and outlives a test, so values left by an earlier one would spoil the
    // checks.
    view.m_nMessage2Shown = 0, view.m_nLastMessage2Text = 0, view.m_nLastTimerId = 0;
  }
  static bool ReadOnly(const char* path) { return GetFileAttributes(path) & FILE_ATTRIBUTE_READONLY; }

  static constexpr const char* kTables[] = {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt",
                                            "\\NAND Flash\\CalDual.txt"};
  CScopeView& view = GetScopeView();
  CSelfCalOK ok;
  CSelfCalCancel cancel;
};

TEST_F(SelfCalTest, EnteringTheSubmenuAsksOnce) {
  s.m_nMenuCurrent = 31;
  // The first Update moves the menu from 31 to 35 and asks; the second finds 35 and must not ask
  // again.
  ok.Update();
  ok.Update();
  EXPECT_EQ(s.m_nMenuCurrent, 35);
  EXPECT_EQ(view.m_nMessage2Shown, 1);
  EXPECT_EQ(view.m_nLastMessage2Text, 3034);
  EXPECT_EQ(view.m_nLastMessage2Caption, 3205);
}

TEST_F(SelfCalTest, OkStartsTheBatchFromAKnownState) {
  ReplaceFileBytes("\\NAND Flash\\SelfCalResult.txt", "old failures");
  // These values differ from what the start has to produce, so a passed check proves a write: math
  // mode 2 must move to the saved mode while the active mode becomes 0, and the step goes from 100
  // to 0.
  s.m_nMathMode = 2, s.m_nPersistence = 0, s.m_nSamplingCounter = 100;
  s.m_Channel2.m_bShow = 0, s.m_Channel1.m_nCoupling = 0;
  s.SetRunStop(0);
  XYDisplay();
  ok.Action();
  struct Field {
    const char* name;
    int64_t value, expected;
  } fields[] = {
      {"running", s.m_bSelfCalRunning, 1},
      {"acquisition runs", s.m_bRunning, 1},
      {"saved math mode", s.m_nSavedMathMode, 2},
      {"math mode", s.m_nMathMode, 0},
      {"persistence", s.m_nPersistence, 1},
      {"display format", s.m_nXYMode, 115},
      {"horizontal mode", s.m_nAcquisitionMode, 110},
      {"channel 2 shown", s.m_Channel2.m_bShow, 1},
      {"channel 1 coupling", s.m_Channel1.m_nCoupling, 1},
      {"sweep", s.m_nTriggerMode, 1156},
      {"step", s.m_nSamplingCounter, 0},
      {"busy animation", view.m_nLastTimerId, 4},
      {"animation period", view.m_nLastTimerElapse, 500},
  };
  for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_FALSE(FileExists("\\NAND Flash\\SelfCalResult.txt"));
  // The tables lose their read-only mark for the time of the batch; an abort has to set it again.
  for (const char* table : kTables) EXPECT_FALSE(ReadOnly(table)) << table;
  s.m_bSelfCalRunning = 0;
}

TEST_F(SelfCalTest, CancelAsksAndOnlyAConfirmedCancelAbortsTheBatch) {
  s.m_nMathMode = 1;
  ok.Action();
  ASSERT_EQ(s.m_bSelfCalRunning, 1);
  ok.Action();  // no cancel pending: the batch goes on
  EXPECT_EQ(s.m_bSelfCalRunning, 1);

  cancel.Action();
  // This flag marks a cancel that waits for its answer: a second Cancel clears it, OK confirms it.
  EXPECT_EQ(s.m_bSelfCalRequested, 1);
  EXPECT_EQ(view.m_nLastMessage2Text, 3035);
  cancel.Action();  // withdrawn
  EXPECT_EQ(s.m_bSelfCalRequested, 0);
  EXPECT_EQ(s.m_bSelfCalRunning, 1);

  // Both flags are set opposite to what an abort must leave, which is pending 1 and TDC done 0.
  s.m_bSelfCalPending = 0, s.m_bTdcCalDone = 1;
  cancel.Action();
  ok.Action();
  EXPECT_EQ(s.m_bSelfCalRunning, 0);
  EXPECT_EQ(s.m_bSelfCalRequested, 0);
  EXPECT_EQ(s.m_bSelfCalPending, 1);
  EXPECT_EQ(s.m_bTdcCalDone, 0);
  EXPECT_EQ(s.m_nMathMode, 1);
  for (const char* table : kTables) EXPECT_TRUE(ReadOnly(table)) << table;

  s.m_bSelfCalRequested = 1;
  cancel.Action();  // not running: only the pending word is cleared
  EXPECT_EQ(s.m_bSelfCalRequested, 0);
  EXPECT_EQ(s.m_bSelfCalRunning, 0);
}

}  // namespace
