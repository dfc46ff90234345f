// The popup manager: the modeless dialogs shown over the waveform area.
#pragma once
#include <atomic>
#include <cstdint>

#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/MeasurementDlg.h"
#include "menu/MessageBoxDlg.h"
#include "platform/Types.h"

// placeholder: only the dialogs the settings archive reaches; the manager itself comes
// with the menu system.
class CPopupManager {
 public:
  CPopupManager();
  CPopupManager(const CPopupManager&) = delete;
  CPopupManager& operator=(const CPopupManager&) = delete;

  // placeholder: the measurement dialog, owned for the program's life.
  CMeasurementDlg* m_pMeasurement;
  // placeholder: the math-source and FFT-source dialogs, owned for the program's life.
  CMathSourceDlg* m_pMathSourceDlg;
  CFFTSourceDlg* m_pFFTSourceDlg;
  // placeholder: the first message box, owned for the program's life.
  CMessageBoxDlg* m_pMessageBox;

  // placeholder: shows the popup of a template id; here it only remembers the id.
  void Show(UINT templateId) { m_nCurrentId = static_cast<int32_t>(templateId); }
  // placeholder: hides the open popup; here it only forgets the id and counts.
  void Close() {
    m_nCurrentId = 0;
    ++m_nCloseCount;
  }
  std::atomic<int32_t> m_nCurrentId{0};
  std::atomic<int32_t> m_nCloseCount{0};
};

// The one popup manager, built on first use.
CPopupManager& GetPopupManager();
