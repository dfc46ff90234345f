// The math-source selection dialog (popup 204): the math operation of the math trace,
// picked with the direction keys and stored in the math operation setting at once.
#pragma once
#include "measure/SourceDlg.h"

class CMathSourceDlg : public CSelectionDlg {
 public:
  static constexpr UINT IDD = 204;
  static constexpr int IDC_CAPTION = 1033;

  explicit CMathSourceDlg(platform::CWnd* parent = nullptr);
  platform::CWnd* ConvMathSource2Wnd(int32_t id) { return ConvId2Wnd(id); }
  int ConvMathSource2Idx(int32_t id) { return ConvId2Idx(id); }
  // Makes the operation the dialog's choice; stores no setting.
  void SelectSource(int32_t id);
  // Enables the operations the switched-on channels can feed (the channels of the
  // stopped record while the acquisition is stopped).
  void UpdateControls();
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  platform::CStatic m_staticCaption;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;
};
