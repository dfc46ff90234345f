// What the math-source and the FFT-source selection dialogs share.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only what the settings archive calls; the dialogs come with the
// measurement subsystem.
class CSourceDlg {
 public:
  // placeholder: enables the choices that the shown channels allow. Only counts the
  // requests.
  void UpdateControls() { ++m_nUpdateControlsCalls; }
  // placeholder: makes the choice of the id the dialog's selection. Only remembers the id.
  void SelectSource(int id) { m_nSelectedId = id; }
  std::atomic<int32_t> m_nSelectedId{0};
  // placeholder: the number of UpdateControls requests so far.
  std::atomic<int32_t> m_nUpdateControlsCalls{0};
};
