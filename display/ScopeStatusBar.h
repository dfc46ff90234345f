// The status bar of the scope view.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the time/division text the sampling thread's scale tracking sets;
// the bar itself comes with the screen overlay.
class CScopeStatusBar {
 public:
  // placeholder: remembers the time-base index of the text (index 0 shows as 1 on the
  // 1 GS/s models).
  void SetTimeDivText(int index) {
    m_nTimeDivIndex = index;
    ++m_nTimeDivTexts;
  }
  std::atomic<int32_t> m_nTimeDivIndex{0};
  std::atomic<int32_t> m_nTimeDivTexts{0};
};

// placeholder: the one status bar, built on first use.
inline CScopeStatusBar& GetScopeStatusBar() {
  static CScopeStatusBar bar;
  return bar;
}
