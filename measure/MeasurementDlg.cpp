#include "measure/MeasurementDlg.h"

// placeholder: remembers the request until the dialog's controls exist.
void CMeasurementDlg::UpdateControls(int fftSource) { m_nControlsFlag = fftSource; }
