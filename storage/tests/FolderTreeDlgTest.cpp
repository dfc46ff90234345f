// The slot browser as the popup manager shows it: which tree, caption and listing each
// activation picks, the item texts from the date records, the key moves and what they
// set, and the folder tree of the USB stick.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Keyboard.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/FolderTreeDlg.h"

using platform::WindowSystem;

namespace {

const std::string kWord = "Steckplatz";  // language string 1399 of the built-in table

class FolderTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    WindowSystem::BindGuiThread();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    s.m_nDisplayMode = 1;
    s.m_nMenuCurrent = 0;
    s.m_nSaveLocation = 1539;
    s.m_nMeterLoggerSaveLocation = 1539;
    s.m_nSaveFormat = 2180;
    s.m_nSaveSlot = 4;
    GetScopeView().SetUsbRoot("\\Hard Disk");
    popups.Close();
    WindowSystem::PumpPending();
  }
  void TearDown() override {
    popups.Close();
    WindowSystem::PumpPending();
  }

  void Show() {
    popups.Show(CFolderTreeDlg::IDD);
    WindowSystem::PumpPending();
  }
  void Key(CTreeCtrlBrowse& tree, UINT key) {
    tree.OnKeyDown(key, 1, 0);
    WindowSystem::PumpPending();
  }
  void Write(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(m_root.Host(relative).parent_path());
    std::ofstream(m_root.Host(relative), std::ios::binary) << bytes;
  }
  static std::vector<std::string> Children(const CTreeCtrl& tree, HTREEITEM parent) {
    std::vector<std::string> texts;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) texts.push_back(tree.GetItemText(c));
    return texts;
  }
  CTreeCtrlSlot& Slots() { return dlg.m_treeSlot; }
  CTreeCtrlFolder& Folders() { return dlg.m_treeFolder; }
  std::string SlotText(int slot) { return Slots().GetItemText(Slots().m_hSlotItem[slot - 1]); }

  platform::test::TempRoot m_root;
  platform::test::VirtualClock clock;
  platform::DebugCapture m_log;
  CSettingArchive& s = GetSettingArchive();
  CPopupManager& popups = GetPopupManager();
  CFolderTreeDlg& dlg = *GetPopupManager().m_pFolderTree;
};

TEST_F(FolderTreeTest, NoRecordsListsTenBlankSlotsWithTheCurrentSelected) {
  Show();
  EXPECT_TRUE(Slots().IsWindowVisible());
  EXPECT_FALSE(Folders().IsWindowVisible());
  EXPECT_EQ(dlg.GetWindowText(), "Select Slot");
  EXPECT_EQ(Slots().GetItemText(Slots().m_hRootItem), "CSV");
  const std::vector<std::string> items = Children(Slots(), Slots().m_hRootItem);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], kWord + "01   " + std::string(50, ' '));
  EXPECT_EQ(items[9], kWord + "10   " + std::string(50, ' '));
  EXPECT_EQ(Slots().GetSelectedItem(), Slots().m_hSlotItem[3]);
  EXPECT_EQ(s.m_nSaveSlot, 4);
  EXPECT_TRUE(m_log.Contains("Simulate keypress\r\n"));
}

TEST_F(FolderTreeTest, ListersByActivationRow) {
  // One record in each place a lister reads; the item of slot 2 shows which one was read.
  const std::string date = "WED MAR 05 14:07:09 2014  ";
  Write("NAND Flash/SETUP/SlotDateNo2.dat", "SETUPLABEL  " + date);
  Write("NAND Flash/TRACE/SlotDateNo2.dat", "TRACELABEL  " + date);
  Write("Hard Disk/Marvick20x0/SETUP/SlotDateNo2.dat", "USBLABEL    " + date);
  Write("NAND Flash/RAW/Slot_2/DateSlot_2.dat", "RAW " + date);
  Write("NAND Flash/MetLogBMP24/Slot_2/DateSlot_2.dat", "MET " + date);
  Write("NAND Flash/Log Data/Slot_2/Slot_2_date.dat", std::string("LOG") + '\0' + "ignored");
  const std::string blank30(30, ' ');
  struct Case {
    const char* name;
    int menu, mode, location, loggerLocation, kind, recallKind;
    const char* root;
    std::string slot2;
  };
  const std::string dateLabel = " WED MAR 05 14:07:09 2014      ";
  const Case cases[] = {
      {"recall setup and trace", 18, 1, 1539, 1539, 2180, 2216, "Setup/Trace", dateLabel + " SETUPLABEL  "},
      {"recall trace", 18, 1, 1539, 1539, 2180, 2215, "Setup/Trace", dateLabel + " TRACELABEL  "},
      {"recall with location 1544", 18, 3, 1544, 1539, 2180, 2214, "Setup/Trace", dateLabel + " SETUPLABEL  "},
      {"scope logging", 33, 4, 1531, 1539, 2180, 2214, "Logger Data", "LOG"},
      {"meter image", 56, 3, 1531, 1545, 2182, 2214, "Images", "MET " + date},
      {"setup and trace on the stick", 0, 1, 1531, 1531, 2179, 2214, "Setup&Trace", dateLabel + " USBLABEL    "},
      {"raw data, transfer location", 0, 1, 1545, 1531, 1557, 2214, "Raw Data", "RAW " + date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_nMenuCurrent = static_cast<int16_t>(c.menu);
    s.m_nDisplayMode = static_cast<int16_t>(c.mode);
    s.m_nSaveLocation = static_cast<int16_t>(c.location);
    s.m_nMeterLoggerSaveLocation = static_cast<int16_t>(c.loggerLocation);
    s.m_nSaveFormat = static_cast<int16_t>(c.kind);
    s.m_nRecallWhat = static_cast<int16_t>(c.recallKind);
    const std::string loggerField(reinterpret_cast<const char*>(s.m_szSlotDateText), sizeof s.m_szSlotDateText);
    Show();
    EXPECT_TRUE(Slots().IsWindowVisible());
    EXPECT_EQ(Slots().GetItemText(Slots().m_hRootItem), c.root);
    EXPECT_EQ(SlotText(2), kWord + "02   " + c.slot2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.m_szSlotDateText), sizeof s.m_szSlotDateText), loggerField);
    popups.Close();
    WindowSystem::PumpPending();
  }
  s.m_nMenuCurrent = 33;
  s.m_nDisplayMode = 4;
  s.m_nMeterLoggerSaveLocation = 1539;
  Show();
  EXPECT_EQ(SlotText(1), kWord + "01   " + std::string(32, ' '));  // a missing logger record
}

TEST_F(FolderTreeTest, DateAndLabelFormOfTheWorkedExample) {
  Write("NAND Flash/SETUP/SlotDateNo4.dat", "ABCDE       WED MAR 05 14:07:09 2014  ");
  s.m_nMenuCurrent = 18;
  s.m_nRecallSlot = 4;
  Show();
  EXPECT_EQ(SlotText(4), "Steckplatz04    WED MAR 05 14:07:09 2014       ABCDE       ");
  EXPECT_EQ(SlotText(3), kWord + "03   " + " " + std::string(30, ' ') + " " + std::string(12, ' '));
}

TEST_F(FolderTreeTest, AnUnreadableRecordIsListedBlankAndTheListingGoesOn) {
  const std::filesystem::path record = m_root.Host("NAND Flash/CSV/Slot_3/DateSlot_3.dat");
  std::filesystem::create_directories(record.parent_path());
  // A socket stands where the record should be: it exists but cannot be opened.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(record.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, record.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Write("NAND Flash/CSV/Slot_5/DateSlot_5.dat", "SLOT FIVE");
  Show();
  ::close(fd);
  EXPECT_EQ(SlotText(3), kWord + "03   " + std::string(50, ' '));
  EXPECT_EQ(SlotText(5), kWord + "05   SLOT FIVE");
  EXPECT_TRUE(m_log.Contains("Lister, Get Trace Location error"));
}

// A file of 512 MB where a 50-byte record belongs is not read at all: the slot is
// listed blank (as an unreadable record) and nothing is allocated for it.
TEST_F(FolderTreeTest, ARecordLongerThanAnyDateRecordIsListedBlankUnread) {
  Write("NAND Flash/CSV/Slot_3/DateSlot_3.dat", "SLOT THREE");
  std::filesystem::resize_file(m_root.Host("NAND Flash/CSV/Slot_3/DateSlot_3.dat"), 512ull << 20);
  Write("NAND Flash/CSV/Slot_5/DateSlot_5.dat", std::string("SLOT FIVE").append(41, ' '));
  Show();
  EXPECT_EQ(SlotText(3), kWord + "03   " + std::string(50, ' '));
  EXPECT_EQ(SlotText(5), kWord + "05   SLOT FIVE" + std::string(41, ' '));
  EXPECT_TRUE(m_log.Contains("Lister, Get Trace Location error"));
}

TEST_F(FolderTreeTest, SlotKeysMoveAndSetTheSlotOfTheMenu) {
  struct Case {
    int menu;
    int32_t CSettingArchive::*slot;
  };
  for (const Case& c : {Case{0, &CSettingArchive::m_nSaveSlot}, Case{18, &CSettingArchive::m_nRecallSlot},
                        Case{34, &CSettingArchive::m_nLoggerSlot}}) {
    SCOPED_TRACE(c.menu);
    s.m_nMenuCurrent = static_cast<int16_t>(c.menu);
    s.m_nDisplayMode = c.menu == 34 ? 3 : 1;
    s.*c.slot = 10;
    Show();
    Key(Slots(), 65);  // past the last slot: nothing
    EXPECT_EQ(s.*c.slot, 10);
    Key(Slots(), 40);
    EXPECT_EQ(s.*c.slot, 9);
    for (int i = 0; i < 12; ++i) Key(Slots(), 40);  // never up to the root
    EXPECT_EQ(s.*c.slot, 1);
    EXPECT_EQ(Slots().m_hSelectedItem, Slots().m_hSlotItem[0]);
    Key(Slots(), 79);  // to the root, collapsed: no slot changes
    EXPECT_EQ(Slots().GetSelectedItem(), Slots().m_hRootItem);
    EXPECT_EQ(s.*c.slot, 1);
    Key(Slots(), 38);
    EXPECT_EQ(Slots().GetSelectedItem(), Slots().m_hSlotItem[0]);
    popups.Close();
    WindowSystem::PumpPending();
  }
  // A current slot outside 1..10 selects the root; the simulated key 38 of the opening
  // then moves to slot 1.
  s.m_nMenuCurrent = 0;
  s.m_nDisplayMode = 1;
  s.m_nSaveSlot = 11;
  Show();
  EXPECT_EQ(Slots().GetSelectedItem(), Slots().m_hSlotItem[0]);
  EXPECT_EQ(s.m_nSaveSlot, 1);
  EXPECT_TRUE(m_log.Contains("AddInternalSlotSaveCSVImages"));
}

TEST_F(FolderTreeTest, FolderTreeListsEachFolderOnceAndSetsTheUsbFolder) {
  for (const char* folder : {"Hard Disk/DATA/SUB/DEEP", "Hard Disk/DATA/MORE", "Hard Disk/LOGS"})
    std::filesystem::create_directories(m_root.Host(folder));
  Write("Hard Disk/file.txt", "not a folder");
  Folders().ShowUsbDevice(true);
  EXPECT_EQ(Folders().GetItemText(Folders().m_hRootItem), "USB Device");
  EXPECT_EQ(Children(Folders(), Folders().m_hRootItem), (std::vector<std::string>{"DATA", "LOGS"}));
  const HTREEITEM data = Folders().FindChildItem(Folders().m_hRootItem, "DATA");
  EXPECT_EQ(Children(Folders(), data), (std::vector<std::string>{"MORE", "SUB"}));
  EXPECT_EQ(Folders().FindChildItem(Folders().m_hRootItem, "data"), 0u);

  // Meter view, setup-and-trace save: the folder tree; no key release closes it.
  s.m_nDisplayMode = 3;
  s.m_nSaveFormat = 2179;
  s.m_nSaveLocation = 1531;
  Show();
  EXPECT_TRUE(Folders().IsWindowVisible());
  EXPECT_FALSE(Slots().IsWindowVisible());
  EXPECT_EQ(dlg.GetWindowText(), "Select Folder");
  // The opening selects the folder saves go to: the stick's top.
  EXPECT_EQ(Folders().GetSelectedItem(), Folders().m_hRootItem);
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk");
  Folders().SelectItem(Folders().m_hRootItem);
  Key(Folders(), 38);  // into DATA
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk\\DATA");
  Key(Folders(), 38);  // into MORE, listing DATA again
  Key(Folders(), 79);
  Key(Folders(), 38);
  EXPECT_EQ(Children(Folders(), data), (std::vector<std::string>{"MORE", "SUB"}));
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk\\DATA\\MORE");
  Key(Folders(), 65);
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk\\DATA\\SUB");
  Key(Folders(), 38);  // SUB lists DEEP
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk\\DATA\\SUB\\DEEP");
  Key(Folders(), 79);
  Key(Folders(), 79);
  Key(Folders(), 79);
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk");
  platform::MSG release{dlg.m_hWnd, platform::WM_KEYUP, 70, 0, 0};
  dlg.PreTranslateMessage(&release);
  EXPECT_TRUE(dlg.IsWindowVisible());

  // Scope view: a key outside the list closes the browser, one in it does not.
  s.m_nDisplayMode = 1;
  release.wParam = 53;
  dlg.PreTranslateMessage(&release);
  WindowSystem::PumpPending();
  EXPECT_TRUE(dlg.IsWindowVisible());
  release.wParam = 70;
  dlg.PreTranslateMessage(&release);
  WindowSystem::PumpPending();
  EXPECT_FALSE(dlg.IsWindowVisible());
}

// A folder whose name holds a path separator (another system's stick can carry "\\")
// would name the folder it stands in: it is never listed, so no step down lists the
// stick inside itself or grows the path.
TEST_F(FolderTreeTest, NamesHoldingAPathSeparatorAreNotListed) {
  for (const char* folder : {"Hard Disk/\\", "Hard Disk/A\\B", "Hard Disk/\\NAND Flash", "Hard Disk/DATA/\\"})
    std::filesystem::create_directories(m_root.Host(folder));
  Folders().ShowUsbDevice(true);
  EXPECT_EQ(Children(Folders(), Folders().m_hRootItem), (std::vector<std::string>{"DATA"}));
  const HTREEITEM data = Folders().FindChildItem(Folders().m_hRootItem, "DATA");
  EXPECT_EQ(Children(Folders(), data), (std::vector<std::string>{}));
  Folders().SelectItem(Folders().m_hRootItem);
  for (int step = 0; step < 4; ++step) Key(Folders(), 38);
  EXPECT_EQ(GetScopeView().GetUsbRoot(), "\\Hard Disk\\DATA");
  EXPECT_EQ(Folders().GetCount(), 2u);
}

// Each opening of the logger's location browser selects the folder the logger saves to,
// however often it opens, and lists the folders below it; leaving it changes nothing.
TEST_F(FolderTreeTest, EachOpeningSelectsTheFolderSavesGoTo) {
  for (const char* folder : {"Hard Disk/Log Data/Earlier/Older", "Hard Disk/DATA/SUB/DEEP/DEEPER"})
    std::filesystem::create_directories(m_root.Host(folder));
  s.m_nDisplayMode = 4;
  s.m_nMenuCurrent = 33;
  s.m_nMeterLoggerSaveLocation = 1531;
  Folders().ShowUsbDevice(true);
  const struct {
    const char* folder;
    const char* selected;  // the folder selected and kept
    std::vector<std::string> below;
  } cases[] = {
      {"\\Hard Disk", "\\Hard Disk", {"DATA", "Log Data"}},
      {"\\Hard Disk\\Log Data", "\\Hard Disk\\Log Data", {"Earlier"}},
      {"\\Hard Disk\\DATA\\SUB\\DEEP", "\\Hard Disk\\DATA\\SUB\\DEEP", {"DEEPER"}},  // listed on the way
      {"\\Hard Disk\\DATA\\GONE\\X", "\\Hard Disk\\DATA", {"SUB"}},  // gone from the stick
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    GetScopeView().SetUsbRoot(c.folder);
    for (int opening = 0; opening < 3; ++opening) {
      Show();
      EXPECT_TRUE(Folders().IsWindowVisible());
      EXPECT_EQ(Folders().GetSelectedPath(), c.selected);
      const HTREEITEM selected = Folders().GetSelectedItem();
      EXPECT_EQ(Children(Folders(), selected), c.below);
      EXPECT_EQ(Folders().GetNextVisibleItem(selected), Folders().GetChildItem(selected));  // shown open
      popups.Close();
      WindowSystem::PumpPending();
      EXPECT_EQ(GetScopeView().GetUsbRoot(), c.selected);
    }
  }
}

TEST_F(FolderTreeTest, EmptyStickAndNoStick) {
  std::filesystem::create_directories(m_root.Host("Hard Disk"));
  Folders().ShowUsbDevice(true);
  EXPECT_EQ(Folders().GetCount(), 1u);
  EXPECT_TRUE(m_log.Contains("tree: No files found\r\n"));
  std::filesystem::create_directories(m_root.Host("Hard Disk/DATA"));
  Folders().ShowUsbDevice(false);
  EXPECT_EQ(Folders().GetCount(), 1u);
  Folders().SelectItem(Folders().m_hRootItem);
  EXPECT_EQ(Folders().GetSelectedPath(), "\\Hard Disk");
}

}  // namespace
