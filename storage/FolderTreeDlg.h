// The slot browser (a popup of the popup manager).
#pragma once
#include "platform/Dialog.h"

// placeholder: an empty dialog with its template; the folder and slot trees come with
// the storage subsystem.
class CFolderTreeDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 251;
  explicit CFolderTreeDlg(platform::CWnd* parent = nullptr) : CDialog(IDD, parent) {
    platform::RegisterDialogTemplate({IDD, "Select Folder", "Arial Unicode MS", 8, 256, 118, platform::WS_POPUP, {}});
  }
};
