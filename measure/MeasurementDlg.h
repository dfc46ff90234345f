// The measurement selection dialog (a popup of the popup manager).
#pragma once

// placeholder: only what the settings archive calls; the dialog itself comes with the
// measurement subsystem.
class CMeasurementDlg {
 public:
  // placeholder: 1 disables the measurement items that do not apply to an FFT source,
  // 0 enables them again. Only remembers the request.
  void UpdateControls(int fftSource);

  // placeholder: the last UpdateControls argument (-1 before the first call).
  int m_nControlsFlag = -1;
};
