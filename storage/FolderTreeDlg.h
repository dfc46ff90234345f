// The slot browser (popup 251 of the popup manager): the user picks one of the ten
// internal slots of the chosen kind, each shown with its date record, or a folder on the
// USB stick. Two trees, one shown at a time: the slot tree and the folder tree. Moving
// the selection with the keys sets the slot number in the settings record or the USB
// destination folder of the scope view.
//
// Threading: GUI thread only (activation, keys, the location keys and the USB manager's
// storage changes all run there).
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "storage/TreeCtrl.h"

// The base of both trees: its own key moves, folder listing and child search.
class CTreeCtrlBrowse : public CTreeCtrl {
 public:
  CTreeCtrlBrowse();
  // Called after every handled key with the new selection; the base does nothing.
  virtual void OnSelectItem() {}
  // Lists the folders below path (two levels) under parent, each name once.
  void AddFolderItems(const std::string& path, HTREEITEM parent);
  // The child of parent whose text is name (case matters), or 0.
  HTREEITEM FindChildItem(HTREEITEM parent, std::string_view name) const;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  HTREEITEM m_hSelectedItem = 0;
  HTREEITEM m_hRootItem = 0;

 protected:
  void OnKeyUp(UINT, UINT, UINT) override {}
  // What follows every move of the selection: the selection noted, the tree's own
  // reaction (OnSelectItem) and the soft-key bar redrawn.
  void Selected();
  // Empties the tree and inserts the one root item.
  void ResetRoot(std::string_view rootText);
};

class CTreeCtrlFolder : public CTreeCtrlBrowse {
 public:
  void OnSelectItem() override;
  // Empties the tree to the root "USB Device" and, when list is true, lists the folders
  // of the stick below it.
  void ShowUsbDevice(bool list);
  // "\Hard Disk" for the root, "\Hard Disk\DATA" for a folder DATA below it.
  std::string GetSelectedPath();
  // Selects the folder that path names (GetSelectedPath's form), listing the folders on
  // the way there and below it; where a folder is gone from the stick, the deepest one
  // still there.
  void SelectFolder(const std::string& path);
};

class CTreeCtrlSlot : public CTreeCtrlBrowse {
 public:
  void OnSelectItem() override;
  // Each empties the slot tree and lists the ten slots of its kind anew.
  void AddInternalSlotSaveCSVImages();
  void AddInternalSlotMeterLoggerBmp();
  void AddInternalSlotSaveLogger();
  void AddInternalSlotRecall();
  void AddInternalSlotSaveSetup_Trace();

  // Items of slots 1 to 10 of the last listing (index 0 is slot 1).
  std::array<HTREEITEM, 10> m_hSlotItem{};

 private:
  enum class RecordKind { kSlotDate, kDateSlot, kLogger };
  struct Listing {
    const char* where;       // the lister's name for exception lines
    std::string rootText;
    RecordKind kind;
    std::string pathFormat;  // one %d (the slot) or two
    int currentSlot;
  };
  void List(const Listing& listing);
};

class CFolderTreeDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 251;
  static constexpr int IDC_TREE_FOLDER = 1048, IDC_TREE_SLOT = 1049;
  explicit CFolderTreeDlg(platform::CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(platform::MSG* msg) override;
  // The activation handler: chooses the tree, the caption and the listing; on an
  // activation while the popup is shown the folder tree selects the folder saves go to,
  // and key 38 is pressed into the input once for the slot tree.
  void OnActivate(UINT state, platform::CWnd* other, BOOL minimized);

  CTreeCtrlFolder m_treeFolder;
  CTreeCtrlSlot m_treeSlot;
  platform::CFont m_font;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;
  void OnShowWindow(BOOL show, UINT status) override;
  void OnKeyDown(UINT, UINT, UINT) override {}
  void OnKeyUp(UINT, UINT, UINT) override {}
};
