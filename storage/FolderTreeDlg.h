// The slot browser (a popup of the popup manager).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Dialog.h"

// placeholder: the slot tree of the folder dialog; only counts what it is asked.
class CTreeCtrlSlot {
 public:
  // 0 empties the USB branch to its root item "USB Device"; 1 lists "\Hard Disk".
  void ShowUsbDevice(int show) {
    m_nLastUsbShow = show;
    ++m_nUsbShows;
  }
  std::atomic<int32_t> m_nLastUsbShow{-1};
  std::atomic<int32_t> m_nUsbShows{0};
};

// placeholder: an empty dialog with its template; the folder and slot trees come with
// the storage subsystem.
class CFolderTreeDlg : public platform::CDialog {
 public:
  // placeholder: the slot tree.
  CTreeCtrlSlot m_treeSlot;
  static constexpr UINT IDD = 251;
  explicit CFolderTreeDlg(platform::CWnd* parent = nullptr) : CDialog(IDD, parent) {
    platform::RegisterDialogTemplate({IDD, "Select Folder", "Arial Unicode MS", 8, 256, 118, platform::WS_POPUP, {}});
  }
};
