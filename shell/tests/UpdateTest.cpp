/*
 * Runs the update from the USB stick to NAND on a temporary file tree and a virtual clock.
 * PrepareUpdateThread is called directly, or on a second thread where it is cancelled, and is
 * judged by the files it leaves, the view's last message, the reboot requests and the menu's
 * button presses. The view's m_bFirmwareUpdate is shared with the copy: cleared while a copy runs,
 * it stops the update. SetUp puts the shared objects back to a known state but leaves the files,
 * so a test that calls it again between cases works on what the last case left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/ScopeViewUpdate.h"

using namespace platform;

namespace {

constexpr const char* kNand[] = {"\\NAND Flash\\UPDATE.bin", "\\NAND Flash\\KERNEL.bin", "\\NAND Flash\\UPDATE.tmp",
                                 "\\NAND Flash\\KERNEL.tmp"};

class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    ResetSettings();
    ClearRebootRequests();
    CreateDirectory("\\NAND Flash");
    platform::test::InsertStick();
    view.m_nMessagesShown = 0;
    view.m_bFirmwareUpdate = 0;
    presses = GetMenuManager().m_nButtonPresses;
  }
  // The result messages leave their box open.
  void TearDown() override {
    GetPopupManager().Close();
    WindowSystem::PumpPending();
  }
  static void Put(const char* path, const std::string& data) { ASSERT_EQ(ReplaceFileBytes(path, data), FileResult::Ok); }
  static std::string Get(const char* path) {
    std::string data;
    ReadFileBytes(path, data);
    return data;
  }
  void PutStick(bool firmware = true, bool kernel = true) {
    if (firmware) {
      // Both variants go on the stick because one alone is not copied; their contents differ, so
      // the copy in NAND shows which was chosen.
      Put("\\Hard Disk\\updateNewATN.bin", "package N");
      Put("\\Hard Disk\\updateNewATO.bin", "package O");
    }
    if (kernel) Put("\\Hard Disk\\KERNEL.bin", std::string(10000, 'k'));
  }
  // The last message as "text / caption" in the language texts.
  static std::string Message(unsigned id) {
    std::string text, caption;
    GetMenuManager().LoadStringFormat(text, static_cast<int>(id));
    GetMenuManager().LoadStringFormat(caption, 3206);
    return text + " / " + caption;
  }
  static bool NandEmpty() {
    for (const char* path : kNand)
      if (FileExists(path)) return false;
    return true;
  }
  bool UtilityMenuShown() const { return GetMenuManager().m_nButtonPresses > presses; }

  test::TempRoot root;
  // With true, sleeps move the time on by themselves, so an update called on the test's own thread
  // does not wait for an Advance.
  test::VirtualClock clock{test::VirtualClock::DefaultStart(), true};
  CScopeView& view = GetScopeView();
  int presses = 0;
};

TEST_F(UpdateTest, TheSerialDigitsChooseTheFirmwareVariant) {
  struct Case {
    const char* serial;
    const char* package;
  };
  // The eight digits after the two letters are compared with 52330000: 52329999 takes O, 52330000
  // takes N, and 00000001 takes O although its letters differ. Text after the tenth character is
  // ignored.
  const Case cases[] = {{"QL52329999", "package O"}, {"QL52330000\r\n", "package N"}, {"AB00000001xyz", "package O"}};
  for (const Case& c : cases) {
    SetUp();
    Put("\\Nand Flash\\SysInfo.txt", c.serial);
    PutStick();
    EXPECT_EQ(PrepareUpdateThread(), 0);
    EXPECT_EQ(Get("\\NAND Flash\\UPDATE.bin"), c.package) << c.serial;
    EXPECT_EQ(Get("\\NAND Flash\\KERNEL.bin"), std::string(10000, 'k'));
    EXPECT_EQ(view.LastMessage(), Message(kUpdateBothCopied));
    EXPECT_EQ(RebootRequestCount(), 1);
    EXPECT_EQ(view.m_bFirmwareUpdate, 0);
    EXPECT_FALSE(FileExists("\\NAND Flash\\UPDATE.tmp"));
  }
}

// The serial asks for package N and N is there, but without O no firmware is copied; the kernel
// still is, and a reboot is requested.
TEST_F(UpdateTest, OneFirmwareVariantAloneIsNotCopied) {
  Put("\\Nand Flash\\SysInfo.txt", "QL52330000");
  Put("\\Hard Disk\\updateNewATN.bin", "package N");
  PutStick(false, true);
  PrepareUpdateThread();
  EXPECT_FALSE(FileExists("\\NAND Flash\\UPDATE.bin"));
  EXPECT_TRUE(FileExists("\\NAND Flash\\KERNEL.bin"));
  EXPECT_EQ(view.LastMessage(), Message(kUpdateKernelCopied));
  EXPECT_EQ(RebootRequestCount(), 1);
}

TEST_F(UpdateTest, AnUnreadableSerialRefusesTheUpdate) {
  // QL5233 is too short, QL5233X000 has a letter among its digits and 1234567890 lacks the two
  // leading letters. The kernel on the stick is held back too, as NandEmpty shows.
  for (const char* sysInfo : {"", "QL5233", "QL5233X000", "1234567890"}) {
    SetUp();
    if (*sysInfo) Put("\\Nand Flash\\SysInfo.txt", sysInfo);
    PutStick();
    PrepareUpdateThread();
    EXPECT_EQ(view.LastMessage(), Message(kUpdateFirmwareFailed)) << sysInfo;
    EXPECT_TRUE(NandEmpty()) << sysInfo;
    EXPECT_EQ(RebootRequestCount(), 0);
    EXPECT_TRUE(UtilityMenuShown());
    // SetUp keeps the files, so without this a later case could read this serial.
    DeleteFile("\\Nand Flash\\SysInfo.txt");
  }
}

TEST_F(UpdateTest, NothingOnTheStickReturnsToTheUtilityMenuWithoutAMessage) {
  // Stale copies of an interrupted run are never promoted.
  Put("\\NAND Flash\\UPDATE.tmp", "stale");
  Put("\\NAND Flash\\KERNEL.tmp", "stale");
  DebugCapture log;
  PrepareUpdateThread();
  EXPECT_EQ(view.m_nMessagesShown, 0);
  // The stale temporaries are gone as well, since NandEmpty looks for them too.
  EXPECT_TRUE(NandEmpty());
  EXPECT_TRUE(UtilityMenuShown());
  EXPECT_TRUE(log.Contains("Exception / .\\ScopeView("));
  EXPECT_TRUE(log.Contains(") / PrepareUpdateThread"));
  EXPECT_TRUE(log.Contains("resultCopyFirmware : [0]"));
  EXPECT_EQ(RebootRequestCount(), 0);
}

TEST_F(UpdateTest, CancelDuringTheCopyLeavesNothingInNand) {
  Put("\\Nand Flash\\SysInfo.txt", "QL52330000");
  // 64 MiB keep the copy going long enough for the loop below to see the temporary and clear the
  // flag before the end.
  Put("\\Hard Disk\\updateNewATN.bin", std::string(64 << 20, 'n'));
  Put("\\Hard Disk\\updateNewATO.bin", "package O");
  PutStick(false, true);
  std::thread update(PrepareUpdateThread);
  while (!FileExists("\\NAND Flash\\UPDATE.tmp")) std::this_thread::yield();
  // Cleared only once the copy is under way: before the start it would cancel nothing, as SetUp
  // leaves it 0 and the other runs still finish.
  view.m_bFirmwareUpdate = 0;  // the cancel action
  update.join();
  EXPECT_EQ(view.LastMessage(), Message(kUpdateCancelled));
  EXPECT_TRUE(NandEmpty());
  EXPECT_TRUE(UtilityMenuShown());
  EXPECT_EQ(RebootRequestCount(), 0);
}

TEST_F(UpdateTest, TheFpgaImageIsReplacedOnlyWholeAndOnlyWhenTheUnitHasIt) {
  Put("\\Nand Flash\\SysInfo.txt", "QL52330000");
  PutStick(false, true);
  Put("\\Hard Disk\\daqNewA.xsvf", "new A image");
  Put("\\Hard Disk\\daqNewC.xsvf", "new C image");
  Put("\\NAND Flash\\daqA.xsvf", "old A image");
  // With flag 1 the A image is replaced; the last part shows that flag 0 leaves it alone although
  // the stick holds a newer one.
  GetSettingArchive().m_nModelFlag = 1;
  PrepareUpdateThread();
  EXPECT_EQ(Get("\\NAND Flash\\daqA.xsvf"), "new A image");
  EXPECT_FALSE(FileExists("\\NAND Flash\\daqC.xsvf"));  // not added
  EXPECT_EQ(view.LastMessage(), Message(kUpdateKernelCopied));

  // A copy that cannot be made whole (here: its temporary file cannot be written) leaves
  // the old image.
  SetUp();
  PutStick(false, true);
  Put("\\Hard Disk\\daqNewA.xsvf", "newer A image");
  ASSERT_EQ(CreateDirectory("\\NAND Flash\\daqNew.tmp"), FileResult::Ok);
  PrepareUpdateThread();
  EXPECT_EQ(Get("\\NAND Flash\\daqA.xsvf"), "new A image");
  RemoveDirectory("\\NAND Flash\\daqNew.tmp");

  // Nor does a model-flag-0 unit without daqC.xsvf get one.
  SetUp();
  PutStick(false, true);
  GetSettingArchive().m_nModelFlag = 0;
  PrepareUpdateThread();
  EXPECT_FALSE(FileExists("\\NAND Flash\\daqC.xsvf"));
  EXPECT_EQ(Get("\\NAND Flash\\daqA.xsvf"), "new A image");
}

TEST_F(UpdateTest, CopyFileWithCFileReportsEachEnd) {
  // Called directly, the copy needs the flag set by hand: with 0 it returns 1, for stopped. A
  // result of 0 is a whole copy, -1 a missing source or a target folder that does not exist.
  view.m_bFirmwareUpdate = 1;
  Put("\\Hard Disk\\a.bin", std::string(9000, 'a'));
  EXPECT_EQ(CopyFileWithCFile("\\Hard Disk\\a.bin", "\\NAND Flash\\a.bin"), 0);
  EXPECT_EQ(Get("\\NAND Flash\\a.bin"), std::string(9000, 'a'));
  EXPECT_EQ(CopyFileWithCFile("\\Hard Disk\\missing.bin", "\\NAND Flash\\b.bin"), -1);
  EXPECT_EQ(CopyFileWithCFile("\\Hard Disk\\a.bin", "\\No Folder\\b.bin"), -1);
  view.m_bFirmwareUpdate = 0;
  EXPECT_EQ(CopyFileWithCFile("\\Hard Disk\\a.bin", "\\NAND Flash\\c.bin"), 1);
  EXPECT_FALSE(FileExists("\\NAND Flash\\c.bin"));  // a stopped copy leaves no part of itself
}

TEST_F(UpdateTest, ListedSerialsCompareExactlyTenCharacters) {
  struct Case {
    const char* sysInfo;
    int listed;
  };
  // Upper and lower case differ, nine characters are too few, and QL51200999 has the right form
  // but is not in the list.
  const Case cases[] = {{"QL51200101", 1}, {"QL51200324tail", 1}, {"QL5120010", 0}, {"ql51200101", 0}, {"QL51200999", 0}};
  for (const Case& c : cases) {
    Put("\\Nand Flash\\SysInfo.txt", c.sysInfo);
    EXPECT_EQ(view.IsListedSerial(), c.listed) << c.sysInfo;
  }
  // A file longer than any text record is not read at all.
  Put("\\Nand Flash\\SysInfo.txt", "QL51200101" + std::string(platform::kMaxValueFileBytes, ' '));
  // The first ten characters are a listed serial and a tail is otherwise allowed, so only the
  // length can cause the 0.
  EXPECT_EQ(view.IsListedSerial(), 0);
  DeleteFile("\\Nand Flash\\SysInfo.txt");
  EXPECT_EQ(view.IsListedSerial(), 0);
}

TEST_F(UpdateTest, OldBoardSerialIsBelow52330000) {
  DebugCapture log;
  Put("\\Nand Flash\\SysInfo.txt", "QL52329999");
  EXPECT_EQ(IsOldBoardSerial(), 1);
  EXPECT_TRUE(log.Contains(" TRUE ser_num int: 52329999\r\n"));
  Put("\\Nand Flash\\SysInfo.txt", "QL52330000");
  EXPECT_EQ(IsOldBoardSerial(), 0);
  EXPECT_TRUE(log.Contains(" FALSE ser_num int: 52330000\r\n"));
}

}  // namespace
