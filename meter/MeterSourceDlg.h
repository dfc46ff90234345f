// The meter-function popup (popup 179): ten radio items in two columns, walked with the
// four direction keys; every move selects the new meter function at once (settings,
// module, range, and a fresh logger recording while meter logging).
//
// Threads: GUI thread; SelectSource called from another thread is posted to it.
#pragma once
#include <cstdint>

#include "platform/Dialog.h"

class CMeterSourceDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 179;
  static constexpr int kItems = 10;

  explicit CMeterSourceDlg(platform::CWnd* parent = nullptr);

  // The language texts of the ten items.
  void ReloadLabels();
  // Opens on the function: the item of the id becomes the selection.
  void SelectSource(int32_t id);
  // The item index of a function id; 0 (logged) for an id not in the popup.
  int ConvMeterSource2Idx(int32_t id);
  // The key releases (ConvKey2Idx); every message then goes to the base.
  BOOL PreTranslateMessage(platform::MSG* msg) override;
  BOOL ConvKey2Idx(platform::MSG* msg);
  // Selects a function as a direction key does.
  void ApplyFunction(int32_t id);

  platform::CStatic m_staticFocus;
  int32_t m_anNeighbour[kItems][4]{};  // by item: keys 79, 40, 38, 65
  int m_nSelected = 0;

 protected:
  void DoDataExchange(platform::CDataExchange* dx) override;
};
