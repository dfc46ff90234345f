// The language dialog (a popup of the popup manager).
#pragma once
#include "platform/Dialog.h"

// placeholder: an empty dialog with its template; the language list comes with the
// application shell.
class CLanguageDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 197;
  explicit CLanguageDlg(platform::CWnd* parent = nullptr) : CDialog(IDD, parent) {
    platform::RegisterDialogTemplate({IDD, "Language", "Arial Unicode MS", 8, 256, 118, platform::WS_POPUP, {}});
  }
  // placeholder: selects the language (1206-1215) in the list; here it only remembers it.
  void SetSelectedItem(int language) { m_nSelectedLanguage = language; }
  int m_nSelectedLanguage = 0;
};
