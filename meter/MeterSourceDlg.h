// The meter-function popup (a popup of the popup manager).
#pragma once
#include "platform/Dialog.h"

// placeholder: an empty dialog with its template; the meter functions come with the
// meter view.
class CMeterSourceDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 179;
  explicit CMeterSourceDlg(platform::CWnd* parent = nullptr) : CDialog(IDD, parent) {
    platform::RegisterDialogTemplate({IDD, "Meter", "Arial Unicode MS", 8, 256, 118, platform::WS_POPUP, {}});
  }
  // placeholder: reloads the localized labels. Only counts the requests.
  void ReloadLabels() { ++m_nReloads; }
  int m_nReloads = 0;
};
