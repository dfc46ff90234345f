/*
 * Runs a dialog of two trees in one place, of which one is shown at a time: the folders of the USB
 * stick, or ten save slots with the dates from their record files. Each activation chooses the
 * tree from the current menu, display mode, save format and locations, refills the slot list if
 * that is the one, and then posts a task that gives the tree the focus and its starting selection.
 * Keys move the selection in the shared base class, which hands every result to the derived tree's
 * OnSelectItem; that stores the folder in the scope view or the slot in the settings.
 */
#include "storage/FolderTreeDlg.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "storage/SlotDate.h"

namespace {

// These are not the Windows virtual-key codes: 38 is VK_UP there but moves right here, and 40 is
// VK_DOWN there but moves up.
constexpr UINT kKeyLeft = 79, kKeyUp = 40, kKeyRight = 38, kKeyDown = 65;
constexpr int kSlotWord = 1399;
constexpr int kMenuRecall = 18, kMenuScopeLogging = 33, kMenuMeterLogging = 34, kMenuMeterLoggerImage = 56;
constexpr int kModeScope = 1, kModeLogger = 4;
constexpr int kSaveSetupTrace = 2179, kSaveCsv = 2180, kSaveRaw = 1557, kRecallTrace = 2215;
constexpr const char* kUsbRoot = "USB Device";
constexpr const char* kStickRoot = "\\Hard Disk";
// A slot date record starts with a 12-byte label followed by a 30-byte date; the last two widths
// serve the records shown as one text.
constexpr size_t kLabelBytes = 12, kDateBytes = 30, kDateSlotBytes = 50, kLoggerBlankBytes = 32;

bool IsInternal(int location) { return location == 1539 || location == 1544 || location == 1545; }
bool IsOneOf(UINT key, std::initializer_list<UINT> keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

// Record bytes as text, one character per byte, ending at the first NUL byte.
std::string BytesToText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::u16string units;
  // Going through unsigned char stops sign extension: the byte 0xE9 must become the unit 0x00E9,
  // not 0xFFE9.
  for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return platform::Utf16ToUtf8(units);
}

// Pads or cuts the bytes to width.
std::string Field(std::string bytes, size_t width) {
  bytes.resize(width, ' ');
  return bytes;
}

// The slot number part: "0%d   " for slots 1 to 9, "10   " for slot 10.
std::string SlotNumberText(int slot) {
  char text[16];
  std::snprintf(text, sizeof text, slot < 10 ? "0%d   " : "%d   ", slot);
  return text;
}

}  // namespace

// ===== CTreeCtrlBrowse

CTreeCtrlBrowse::CTreeCtrlBrowse() {
  // Answers character messages with 0 and does nothing else, so a key's character has no effect
  // beside what OnKeyDown does.
  OnMessage(platform::WM_CHAR, [](platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
}

// Deleting the items makes the old handles stale, so the remembered selection is cleared and the
// root handle replaced at once. No item is selected here; that is left to the caller.
void CTreeCtrlBrowse::ResetRoot(std::string_view rootText) {
  DeleteAllItems();
  m_hSelectedItem = 0;
  m_hRootItem = InsertItem(rootText);
}

// Looks at the direct children only and compares names exactly, upper and lower case being
// different; 0 when there is none.
HTREEITEM CTreeCtrlBrowse::FindChildItem(HTREEITEM parent, std::string_view name) const {
  for (HTREEITEM child = GetChildItem(parent); child != 0; child = GetNextSiblingItem(child))
    if (GetItemText(child) == name) return child;
  return 0;
}

namespace {

// The sub-folders of a folder, without "." and "..". A name that holds a path separator
// (which another system let a stick carry) is left out: its path would name another
// folder, such as the one it stands in.
std::vector<std::string> SubFolders(const std::string& path) {
  std::vector<std::string> names;
  for (const platform::FileInfo& entry : platform::FindFiles(path + "\\*.*"))
    if (entry.isDirectory && entry.name != "." && entry.name != ".." && entry.name.find_first_of("\\/") == std::string::npos)
      names.push_back(entry.name);
  return names;
}

}  // namespace

// Adds two levels: the sub-folders of path under parent, and their own sub-folders below them, so
// a folder's children are known before anyone moves into it. Items already there are kept, which
// lets the same folder be listed again without duplicates; folders that have gone from the stick
// are not removed. path and parent must name the same folder, since nothing here compares them.
void CTreeCtrlBrowse::AddFolderItems(const std::string& path, HTREEITEM parent) {
  const std::vector<std::string> folders = SubFolders(path);
  if (folders.empty()) {
    platform::DebugWrite("tree: No files found\r\n");
    return;
  }
  for (const std::string& name : folders) {
    HTREEITEM item = FindChildItem(parent, name);
    if (!item) {
      item = InsertItem(name, parent, true);
      platform::DebugPrintf("AddTreeItem %s\r\n", name.c_str());
    }
    const std::vector<std::string> below = SubFolders(path + "\\" + name);
    if (below.empty()) platform::DebugWrite("tree: No files found2\r\n");
    for (const std::string& sub : below) {
      if (FindChildItem(item, sub)) continue;
      InsertItem(sub, item, true);
      platform::DebugPrintf("AddTreeItem2 %s\r\n", sub.c_str());
    }
  }
}

// Moves the selection for the four arrow keys. Any other key moves nothing, but still ends in
// Selected(), so the stored choice and the soft keys are brought up to date after every key.
void CTreeCtrlBrowse::OnKeyDown(UINT key, UINT, UINT) {
  // With nothing selected the caret stands on the first item.
  if (!GetSelectedItem() && GetRootItem()) SelectItem(GetRootItem());
  const HTREEITEM selected = GetSelectedItem();
  const HTREEITEM parent = GetParentItem(selected);
  switch (key) {
    case kKeyUp: {
      const HTREEITEM previous = GetPrevVisibleItem(selected);
      // The visible item above a first child is its parent. Up stops there, because leaving a
      // level is the left key's part.
      if (previous && previous != parent) SelectItem(previous);
      break;
    }
    case kKeyDown: {
      const HTREEITEM next = GetNextVisibleItem(selected);
      // Requiring the same parent keeps Down from entering an expanded item's children and from
      // running past the last sibling into the level above.
      if (next && next != parent && GetParentItem(next) == parent) SelectItem(next);
      break;
    }
    case kKeyLeft:
      if (parent) {
        // The parent is selected before it is collapsed, so the selection does not rest on an item
        // that the collapse hides. The root has no parent, so there this key does nothing.
        SelectItem(parent);
        Expand(parent, false);
      }
      break;
    case kKeyRight: {
      // The root's text tells the folder tree from the slot tree, whose keys must not read the
      // stick. The listing relies on the USB root naming the selected folder, which holds because
      // Selected() stores it after each move.
      if (GetItemText(m_hRootItem) == kUsbRoot) AddFolderItems(GetScopeView().GetUsbRoot(), selected);
      const HTREEITEM child = GetChildItem(selected);
      if (child && child != m_hRootItem) SelectItem(child);
      break;
    }
    default:
      break;
  }
  Selected();
}

// The order matters: OnSelectItem stores the new folder or slot first, and the soft keys are
// redrawn after it.
void CTreeCtrlBrowse::Selected() {
  m_hSelectedItem = GetSelectedItem();
  OnSelectItem();
  GetMenuManager().RedrawSoftKeyBar();
}

// ===== CTreeCtrlFolder

void CTreeCtrlFolder::ShowUsbDevice(bool list) {
  // Without list the tree holds its root alone, and the folders are added later by SelectFolder or
  // the right key.
  ResetRoot(kUsbRoot);
  if (list) AddFolderItems(kStickRoot, m_hRootItem);
}

// Joins the item texts from the selection up to the root, then puts the stick's real path in place
// of the root's display name: "USB Device\A\B" becomes "\Hard Disk\A\B". Only the start of the
// path is replaced, so a folder on the stick that is itself called "USB Device" keeps its name.
std::string CTreeCtrlFolder::GetSelectedPath() {
  const HTREEITEM selected = GetSelectedItem();
  std::string path = GetItemText(selected);
  for (HTREEITEM up = GetParentItem(selected); up != 0; up = GetParentItem(up)) path = GetItemText(up) + "\\" + path;
  const std::string rootPrefix = std::string(kUsbRoot) + "\\";
  if (path.compare(0, rootPrefix.size(), rootPrefix) == 0) path = std::string(kStickRoot) + "\\" + path.substr(rootPrefix.size());
  // The root on its own has no trailing separator, so the prefix test above misses it.
  if (path == kUsbRoot) path = kStickRoot;
  platform::DebugPrintf("PATH : %s\r\n", path.c_str());
  return path;
}

// Walks down from the root one name at a time, reading a folder from the stick only when the
// wanted child is not in the tree yet. For "\Hard Disk\A\B" it takes "A", leaving "\B", then "B".
// A path outside the stick ends at the root.
void CTreeCtrlFolder::SelectFolder(const std::string& path) {
  HTREEITEM item = m_hRootItem;
  std::string walked = kStickRoot;
  std::string_view rest = path;
  if (rest.substr(0, walked.size()) == walked) {
    rest.remove_prefix(walked.size());
    // Demanding a separator here keeps "\Hard Disk2" from counting as a folder of the stick; the
    // size test ends the walk at a trailing separator.
    while (item && rest.size() > 1 && rest.front() == '\\') {
      rest.remove_prefix(1);
      const std::string name(rest.substr(0, rest.find('\\')));
      rest.remove_prefix(name.size());
      HTREEITEM child = FindChildItem(item, name);
      if (!child) {
        AddFolderItems(walked, item);
        child = FindChildItem(item, name);
      }
      // A folder that is no longer there ends the walk at its deepest existing ancestor; item and
      // walked still name the same folder, as the listing below needs.
      if (!child) break;
      item = child;
      walked += "\\" + name;
    }
  }
  // Its sub-folders, as key 38 lists them, shown without moving into them.
  if (item) {
    AddFolderItems(walked, item);
    Expand(item, true);
  }
  SelectItem(item);
  // Stores the folder actually reached as the USB root, so a stored folder that has vanished is
  // replaced by the ancestor found.
  Selected();
}

void CTreeCtrlFolder::OnSelectItem() {
  const std::string path = GetSelectedPath();
  if (!path.empty()) GetScopeView().SetUsbRoot(path);
}

// ===== CTreeCtrlSlot

void CTreeCtrlSlot::OnSelectItem() {
  const auto it = std::find(m_hSlotItem.begin(), m_hSlotItem.end(), GetSelectedItem());
  // The root is no slot and leaves the settings alone. The test for 0 is needed because List fills
  // the handles with 0 first, and "nothing selected" would match such an entry.
  if (GetSelectedItem() == 0 || it == m_hSlotItem.end()) return;
  const int slot = static_cast<int>(it - m_hSlotItem.begin()) + 1;
  CSettingArchive& s = GetSettingArchive();
  // The current menu decides which of the three slot settings takes the number; menus not named
  // here go to the save slot.
  const int menu = s.m_nMenuCurrent;
  if (menu == kMenuRecall)
    s.m_nRecallSlot = slot;
  else if (menu == kMenuScopeLogging || menu == kMenuMeterLogging)
    s.m_nLoggerSlot = slot;
  else
    s.m_nSaveSlot = slot;
}

// Rebuilds the list with ten rows whatever files exist, so that row n stands for slot n and a
// handle's index in m_hSlotItem is its slot less one.
void CTreeCtrlSlot::List(const Listing& listing) {
  ResetRoot(listing.rootText);
  m_hSlotItem.fill(0);
  std::string word;
  GetMenuManager().LoadStringFormat(word, kSlotWord);
  // The name in where is more than log text: changing that string at the meter lister also changes
  // which error message is written below.
  const bool meterLister = std::string_view(listing.where) == "CTreeCtrlSlot::AddInternalSlotMeterLoggerBmp";
  for (int slot = 1; slot <= 10; ++slot) {
    char path[512];
    // The slot is passed twice because some patterns hold one %d and others two; snprintf ignores
    // the spare argument.
    std::snprintf(path, sizeof path, listing.pathFormat.c_str(), slot, slot);
    std::string bytes;
    bool found = platform::FileExists(path);
    if (found && platform::ReadFileBytes(path, bytes, storage::kMaxDateRecordBytes) != platform::FileResult::Ok) {
      // A record that cannot be read is shown blank; the listing goes on.
      platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, listing.where);
      platform::DebugPrintf("%s\r\n", meterLister ? "Lister, Meter Bmp  Location error" : "Lister, Get Trace Location error");
      found = false;
    }
    std::string text = word + SlotNumberText(slot);
    switch (listing.kind) {
      case RecordKind::kSlotDate: {
        // The record holds the label before the date, but the row shows the date first. Padding is
        // done on the bytes before conversion, since one byte from 0x80 up becomes two in UTF-8. A
        // record of 12 bytes or fewer has no date and gets blanks.
        const std::string label = found ? Field(bytes.substr(0, kLabelBytes), kLabelBytes) : std::string(kLabelBytes, ' ');
        const std::string date = found && bytes.size() > kLabelBytes
                                     ? Field(bytes.substr(kLabelBytes, kDateBytes), kDateBytes)
                                     : std::string(kDateBytes, ' ');
        text += " " + BytesToText(date) + " " + BytesToText(label);
        break;
      }
      case RecordKind::kDateSlot:
      case RecordKind::kLogger: {
        // The width differs only for a missing record; a record that was read is cut at 50 bytes
        // for both kinds.
        const size_t blanks = listing.kind == RecordKind::kLogger ? kLoggerBlankBytes : kDateSlotBytes;
        text += found ? BytesToText(std::string_view(bytes).substr(0, kDateSlotBytes)) : std::string(blanks, ' ');
        break;
      }
    }
    m_hSlotItem[static_cast<size_t>(slot - 1)] = InsertItem(text, m_hRootItem, true);
  }
  // A stored slot outside 1 to 10 would index past the array, so the root is selected instead and
  // the case logged.
  if (listing.currentSlot >= 1 && listing.currentSlot <= 10) {
    SelectItem(m_hSlotItem[static_cast<size_t>(listing.currentSlot - 1)]);
  } else {
    SelectItem(m_hRootItem);
    platform::LogException(QUORLIN_DEBUG_SOURCE, __LINE__, listing.where);
  }
}

// Recall has no location setting of its own here: the save location decides between the internal
// flash and the stick. Both use the same file names, "SlotDateNo3.dat" for slot 3.
void CTreeCtrlSlot::AddInternalSlotRecall() {
  const CSettingArchive& s = GetSettingArchive();
  const std::string base = IsInternal(s.m_nSaveLocation) ? "NAND Flash" : "Hard Disk\\Marvick20x0";
  const char* folder = s.m_nRecallWhat == kRecallTrace ? "TRACE" : "SETUP";
  List({"CTreeCtrlSlot::AddInternalSlotRecall", "Setup/Trace", RecordKind::kSlotDate,
        "\\" + base + "\\" + folder + "\\SlotDateNo%d.dat", s.m_nRecallSlot});
}

// Reads the SETUP folder's records for either location and starts on the save slot, where the
// recall list starts on the recall slot.
void CTreeCtrlSlot::AddInternalSlotSaveSetup_Trace() {
  const CSettingArchive& s = GetSettingArchive();
  const std::string base = IsInternal(s.m_nSaveLocation) ? "NAND Flash\\SETUP" : "Hard Disk\\Marvick20x0\\SETUP";
  List({"CTreeCtrlSlot::AddInternalSlotSaveSetup_Trace", "Setup&Trace", RecordKind::kSlotDate,
        "\\" + base + "\\SlotDateNo%d.dat", s.m_nSaveSlot});
}

void CTreeCtrlSlot::AddInternalSlotSaveCSVImages() {
  const CSettingArchive& s = GetSettingArchive();
  struct KindFolder {
    int kind;
    const char* folder;
  };
  static constexpr KindFolder kFolders[] = {{2180, "CSV"}, {2181, "PNG"}, {2183, "BMP24"}, {2182, "BMP8"}, {1557, "RAW"}};
  // Format 2183 with slot 3 reads "\NAND Flash\BMP24\Slot_3\DateSlot_3.dat". The path is always in
  // the internal flash, so OnActivate picks this lister only for an internal save location.
  const auto* found = std::find_if(std::begin(kFolders), std::end(kFolders),
                                   [&](const KindFolder& k) { return k.kind == s.m_nSaveFormat; });
  const std::string folder = found == std::end(kFolders) ? "" : found->folder;
  const char* root = s.m_nSaveFormat == kSaveCsv ? "CSV" : s.m_nSaveFormat == kSaveRaw ? "Raw Data" : "Images";
  List({"CTreeCtrlSlot::AddInternalSlotSaveCSVImages", root, RecordKind::kDateSlot,
        "\\NAND Flash\\" + folder + "\\Slot_%d\\DateSlot_%d.dat", s.m_nSaveSlot});
}

void CTreeCtrlSlot::AddInternalSlotMeterLoggerBmp() {
  const CSettingArchive& s = GetSettingArchive();
  List({"CTreeCtrlSlot::AddInternalSlotMeterLoggerBmp", s.m_nSaveFormat == kSaveCsv ? "CSV" : "Images",
        RecordKind::kDateSlot, "\\NAND Flash\\MetLogBMP24\\Slot_%d\\DateSlot_%d.dat", s.m_nSaveSlot});
}

void CTreeCtrlSlot::AddInternalSlotSaveLogger() {
  // The record's text is shown as it stands; the settings' logger start-date field,
  // which the logger save fills itself, is left alone.
  List({"CTreeCtrlSlot::AddInternalSlotSaveLogger", "Logger Data", RecordKind::kLogger,
        "\\NAND Flash\\Log Data\\Slot_%d\\Slot_%d_date.dat", GetSettingArchive().m_nLoggerSlot});
}

// ===== CFolderTreeDlg

CFolderTreeDlg::CFolderTreeDlg(platform::CWnd* parent) : CDialog(IDD, parent) {
  constexpr DWORD kTreeStyle = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP | TVS_HASBUTTONS |
                               TVS_HASLINES | TVS_LINESATROOT;
  // The template has to be known before the dialog's window is created, hence its place in the
  // constructor. The side-by-side tree positions given here are replaced in OnInitDialog.
  platform::RegisterDialogTemplate({IDD,
                                    "Select Folder",
                                    "Arial Unicode MS",
                                    8,
                                    187,
                                    95,
                                    platform::WS_POPUP,
                                    {{"SysTreeView32", IDC_TREE_FOLDER, "", kTreeStyle, 7, 6, 86, 81, 0},
                                     {"SysTreeView32", IDC_TREE_SLOT, "", kTreeStyle, 95, 6, 88, 80, 0}}});
}

void CFolderTreeDlg::DoDataExchange(platform::CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  platform::DDX_Control(dx, IDC_TREE_FOLDER, m_treeFolder);
  platform::DDX_Control(dx, IDC_TREE_SLOT, m_treeSlot);
}

BOOL CFolderTreeDlg::OnInitDialog() {
  // The base call comes first because it leads to DoDataExchange, which ties the two tree members
  // to their windows; the calls below need that.
  CDialog::OnInitDialog();
  platform::DebugWrite(">>>>>>>>>>> CFolderTreeDlg::OnInitDialog\r\n");
  m_font.CreatePointFont(90, "Arial Unicode MS");  // normal weight
  m_treeFolder.SetFont(&m_font);
  // Both trees get the same rectangle, so exactly one may be visible; OnActivate sees to that.
  m_treeFolder.MoveWindow(2, 2, 378, 179);
  m_treeSlot.MoveWindow(2, 2, 378, 179);
  return TRUE;
}

// Closes the popup when a key other than the four arrows is released, unless the key is on the
// kept list. Key 55 is kept in logger mode but closes the popup in scope mode, and in other
// display modes nothing is closed here. The message goes on to the base class in either case.
BOOL CFolderTreeDlg::PreTranslateMessage(platform::MSG* msg) {
  const UINT key = static_cast<UINT>(msg->wParam);
  if (msg->message == platform::WM_KEYUP && !IsOneOf(key, {kKeyLeft, kKeyRight, kKeyUp, kKeyDown})) {
    const int mode = GetSettingArchive().m_nDisplayMode;
    const bool kept = IsOneOf(key, {53, 87, 88, 67, 52, 81, 82, 76, 57, 56, 39, 68, 69});
    if ((mode == kModeScope && !kept) || (mode == kModeLogger && !kept && key != 55)) GetPopupManager().Close();
  }
  GetMenuManager().RedrawSoftKeyBar();
  return CDialog::PreTranslateMessage(msg);
}

void CFolderTreeDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Hiding is passed on as state 0, which still chooses the tree and refills the slot list but
  // posts no focus change.
  OnActivate(show ? 1u : 0u, nullptr, FALSE);
}

void CFolderTreeDlg::OnActivate(UINT state, platform::CWnd*, BOOL) {
  const CSettingArchive& s = GetSettingArchive();
  const int menu = s.m_nMenuCurrent, mode = s.m_nDisplayMode;
  const bool loggerInternal = IsInternal(s.m_nMeterLoggerSaveLocation);
  // Stays null when no slot list applies, and null means the folder tree in everything below. The
  // tests run in order and the first match wins, so recall shows slots for the stick as well as
  // for the internal flash.
  void (CTreeCtrlSlot::*lister)() = nullptr;
  if (menu == kMenuRecall) {
    lister = &CTreeCtrlSlot::AddInternalSlotRecall;
  } else if (loggerInternal && (menu == kMenuScopeLogging || menu == kMenuMeterLogging)) {
    lister = &CTreeCtrlSlot::AddInternalSlotSaveLogger;
  } else if (loggerInternal && menu == kMenuMeterLoggerImage) {
    platform::DebugWrite("USB 2\r\n");
    lister = &CTreeCtrlSlot::AddInternalSlotMeterLoggerBmp;
  } else if (s.m_nSaveFormat == kSaveSetupTrace && mode == kModeScope) {
    platform::DebugWrite("USB 3\r\n");
    lister = &CTreeCtrlSlot::AddInternalSlotSaveSetup_Trace;
  } else if (IsInternal(s.m_nSaveLocation) && mode == kModeScope) {
    lister = &CTreeCtrlSlot::AddInternalSlotSaveCSVImages;
  }
  // The casts give both branches the common base type, so that the reference binds to the real
  // tree and not to a copy.
  CTreeCtrlBrowse& shown = lister ? static_cast<CTreeCtrlBrowse&>(m_treeSlot) : m_treeFolder;
  CTreeCtrlBrowse& hidden = lister ? static_cast<CTreeCtrlBrowse&>(m_treeFolder) : m_treeSlot;
  shown.ShowWindow(platform::SW_SHOW);
  shown.EnableWindow(TRUE);
  hidden.ShowWindow(platform::SW_HIDE);
  hidden.EnableWindow(FALSE);
  SetWindowText(lister ? "Select Slot" : "Select Folder");
  // Read again at each activation, so the rows show the record files as they are now.
  if (lister) (m_treeSlot.*lister)();
  if (state == 0) return;
  // Once the popup manager has brought the dialog to the front, the shown tree takes the
  // keys. The folder tree opens on the folder saves go to: a key 38 would move one folder
  // deeper at every opening. The slot tree gets the simulated key 38, which moves only
  // from its root onto slot 1.
  const bool folders = lister == nullptr;
  platform::WindowSystem::PostToGuiThread([this, tree = &shown, folders] {
    platform::CDialog* current = GetPopupManager().m_pCurrent.load();
    // By the time this runs another popup may be current or this one hidden; then the focus and
    // the selection stay as they are. The pointer comparison comes first, before anything of this
    // dialog is used.
    if (current != this || !current->IsWindowVisible()) return;
    tree->SetFocus();
    if (folders) {
      // The walk starts at the tree's root item, so ShowUsbDevice must have made it earlier;
      // without a root nothing is listed.
      m_treeFolder.SelectFolder(GetScopeView().GetUsbRoot());
      return;
    }
    platform::DebugWrite("Simulate keypress\r\n");
    platform::InjectKey(kKeyRight, true);
    // The release completes the key press. It does not close the popup, as PreTranslateMessage
    // exempts the arrow keys.
    platform::InjectKey(kKeyRight, false);
  });
}
