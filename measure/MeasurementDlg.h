// The measurement selection dialog (popup 145): one of the 30 automatic measurements,
// picked with the direction keys. A choice is stored in the measurement-selection
// setting at once, mirrored on the linked soft key and its partner, and steers the
// measure page's further steps (power and two-source measurements).
#pragma once
#include "measure/SourceDlg.h"

class CScopeButton;

class CMeasurementDlg : public CSelectionDlg {
 public:
  static constexpr UINT IDD = 145;
  static constexpr int IDC_STATIC_TIME = 1029;
  static constexpr int IDC_STATIC_VOLT = 1031;
  static constexpr int IDC_STATIC_POWER = 1032;

  explicit CMeasurementDlg(platform::CWnd* parent = nullptr);
  platform::CWnd* ConvMeasure2Wnd(int32_t id) { return ConvId2Wnd(id); }
  int ConvMeasure2Idx(int32_t id) { return ConvId2Idx(id); }
  void SetLinkedButton(CScopeButton* button) { m_pLinkedButton = button; }
  CScopeButton* GetLinkedButton() const { return m_pLinkedButton; }
  // Makes the measurement the dialog's choice and the linked key's; stores no setting.
  void SelectMeasure(int32_t id);
  // flag != 0 (the source is the FFT trace): only the measurements an FFT allows.
  void UpdateControls(int flag);
  // What a choice means for the measure page (the step flags, the page key).
  void ApplySelection(int32_t id);
  // The measurement labels of the current language.
  void ReloadLabels();
  BOOL PreTranslateMessage(platform::MSG* msg) override;

  CScopeButton* m_pLinkedButton = nullptr;
  platform::CStatic m_staticTime;
  platform::CStatic m_staticVolt;
  platform::CStatic m_staticPower;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;

 private:
  void Chosen(int32_t target);
};
