#include "menu/PopupManager.h"

// placeholder: the dialogs live as long as the program, as the manager's dialogs do.
CPopupManager::CPopupManager()
    : m_pMeasurement(new CMeasurementDlg), m_pMathSourceDlg(new CMathSourceDlg), m_pFFTSourceDlg(new CFFTSourceDlg),
      m_pMessageBox(new CMessageBoxDlg) {}

CPopupManager& GetPopupManager() {
  static CPopupManager manager;
  return manager;
}
