// The battery icon of the status bars.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Gdi.h"

// placeholder: only what the settings archive calls; the battery indicator comes with
// the application shell.
class CBatteryStatus {
 public:
  // placeholder: chooses the icon from the battery fields and the colour scheme. Only
  // counts the requests.
  void ChooseBatteryIcon() { ++m_nChooseRequests; }
  std::atomic<int32_t> m_nChooseRequests{0};
  // placeholder: draws the chosen icon (40 x 25) with its top-left corner at (x, y). Only
  // counts the requests.
  void DrawStatusIcon(platform::CDC* dc, int x, int y) { ++m_nIconDraws; }
  std::atomic<int32_t> m_nIconDraws{0};
  // placeholder: one blink step of the battery icon (the scope view's timer 9); only counts.
  void BlinkBatteryIcon() { ++m_nBlinkSteps; }
  std::atomic<int32_t> m_nBlinkSteps{0};
};

// placeholder: the one battery indicator, built on first use.
inline CBatteryStatus& GetBatteryStatus() {
  static CBatteryStatus status;
  return status;
}
