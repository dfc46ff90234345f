// The main frame of the application shell.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the auto power-off restart that the utility keys call; the frame
// itself comes with the application shell.
class CMainFrame {
 public:
  // placeholder: restarts the power-off timer for the view of displayMode (1 scope,
  // 3 meter) or stops it (4 logger); here it only remembers the request.
  void ResetAutoShutdownTimer(int displayMode) {
    m_nLastShutdownMode = displayMode;
    ++m_nShutdownResets;
  }
  std::atomic<int32_t> m_nLastShutdownMode{0};
  std::atomic<int32_t> m_nShutdownResets{0};
};

// placeholder: the one main frame, built on first use.
inline CMainFrame& GetMainFrame() {
  static CMainFrame frame;
  return frame;
}
