// The math-source selection dialog (a popup of the popup manager).
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only what the settings archive calls; the dialog comes with the
// measurement subsystem.
class CMathSourceDlg {
 public:
  // placeholder: enables the operations that the shown channels allow. Only counts the
  // requests.
  void UpdateControls() { ++m_nUpdateControlsCalls; }
  // placeholder: makes the math function of the id the dialog's selection. Only remembers
  // the id and counts the requests.
  void SelectSource(int id) {
    m_nSelectedId = id;
    ++m_nSelectSourceCalls;
  }
  std::atomic<int32_t> m_nSelectedId{0};
  std::atomic<int32_t> m_nSelectSourceCalls{0};
  // placeholder: the number of UpdateControls requests so far.
  std::atomic<int32_t> m_nUpdateControlsCalls{0};
};
