// The FFT-source selection dialog (a popup of the popup manager).
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only what the settings archive calls; the dialog comes with the
// measurement subsystem.
class CFFTSourceDlg {
 public:
  // placeholder: enables the sources that the shown channels allow. Only counts the
  // requests.
  void UpdateControls() { ++m_nUpdateControlsCalls; }
  // placeholder: the number of UpdateControls requests so far.
  std::atomic<int32_t> m_nUpdateControlsCalls{0};
};
