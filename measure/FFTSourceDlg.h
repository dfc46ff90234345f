// The FFT-source selection dialog (popup 205): the source of the FFT trace, picked with
// the direction keys and stored in the FFT source setting at once.
#pragma once
#include "measure/SourceDlg.h"

class CFFTSourceDlg : public CSelectionDlg {
 public:
  static constexpr UINT IDD = 205;
  static constexpr int IDC_CAPTION = 1033;

  explicit CFFTSourceDlg(platform::CWnd* parent = nullptr);
  platform::CWnd* ConvFFTSource2Wnd(int32_t id) { return ConvId2Wnd(id); }
  int ConvFFTSource2Idx(int32_t id) { return ConvId2Idx(id); }
  // Makes the source the dialog's choice; stores no setting.
  void SelectSource(int32_t id);
  // Enables the sources the shown channels can feed.
  void UpdateControls();
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  platform::CStatic m_staticCaption;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;
};
