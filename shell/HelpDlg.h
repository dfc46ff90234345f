// The help viewer (a popup of the popup manager).
#pragma once
#include "platform/Dialog.h"

// placeholder: an empty viewer with its template; the pages come with the application
// shell.
class CHelpDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 206;
  explicit CHelpDlg(platform::CWnd* parent = nullptr) : CDialog(IDD, parent) {
    platform::RegisterDialogTemplate({IDD, "", "Arial Unicode MS", 8, 386, 214, platform::WS_POPUP, {}});
  }
  // placeholder: the picture of a menu id, page and soft key comes with the viewer.
  void ShowHelp(int /*menu*/, int /*page*/, int /*key*/) {}
};
