// The popup manager: the modeless dialogs shown over the waveform area.
#pragma once
#include "measure/FFTSourceDlg.h"
#include "measure/MathSourceDlg.h"
#include "measure/MeasurementDlg.h"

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
};

// The one popup manager, built on first use.
CPopupManager& GetPopupManager();
