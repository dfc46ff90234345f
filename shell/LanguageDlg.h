// The language dialog (popup 197): ten languages in a grid of two columns, walked with
// the four direction keys. Every move switches the language at once: the setting, the
// language library and soft keys, and every text that other parts keep.
//
// Threads: GUI thread; SetSelectedItem may come from the remote-control thread and hands
// its change to the GUI thread.
#pragma once
#include <cstdint>

#include "measure/SourceDlg.h"
#include "platform/Gdi.h"

class CLanguageDlg : public CSelectionDlg {
 public:
  static constexpr UINT IDD = 197;
  static constexpr int IDC_FOCUS = 1030;  // the static control that takes the focus

  explicit CLanguageDlg(platform::CWnd* parent = nullptr);
  // Marks the language (an id 1206-1215) as the dialog's choice.
  void SetSelectedItem(int32_t language);
  // The grid index of a language id (0 for another value, logged).
  int ConvMenu2Idx(int32_t language) { return ConvId2Idx(language); }
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  platform::CFont m_font;
  // The grid index of the selected language (the radio group's index).
  int32_t& m_nSelected = m_nSelect;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;

 private:
  // The language of a move: stored, loaded and passed to every part that keeps texts.
  void SwitchLanguage(int32_t language);
};
