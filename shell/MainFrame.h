// The main frame: the program's top-level window and its auto power-off timer.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the power-off timer restart that the settings loader and the
// utility keys call; the frame itself comes with the application shell.
class CMainFrame {
 public:
  // placeholder: kills timer 517 and, unless the view code is 4 (logger), starts it
  // again from the auto power-off setting; here it only remembers the last code and
  // counts.
  void ResetAutoShutdownTimer(int viewCode) {
    m_nLastShutdownCode = viewCode;
    m_nLastShutdownMode = viewCode;
    ++m_nShutdownTimerResets;
    ++m_nShutdownResets;
  }
  std::atomic<int32_t> m_nLastShutdownCode{0};
  std::atomic<int32_t> m_nShutdownTimerResets{0};
  std::atomic<int32_t> m_nLastShutdownMode{0};
  std::atomic<int32_t> m_nShutdownResets{0};
};

// placeholder: the one main frame, built on first use.
inline CMainFrame& GetMainFrame() {
  static CMainFrame frame;
  return frame;
}
