// The battery icon at the right end of the scope, meter and logger status bars: which
// bitmap it shows (chosen from the battery fields of the settings after each report of
// the power controller), its blink while the battery is nearly empty, and its drawing.
//
// Threads: the choice and the blink run on the GUI thread (the power-controller
// handler, the key handlers, timer 9); the status bars draw the icon from the GUI
// thread or the overlay draw thread, so the chosen id is one atomic word.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Gdi.h"

class CBatteryStatus {
 public:
  // The icon width and height in pixels.
  static constexpr int kIconWidth = 40;
  static constexpr int kIconHeight = 25;

  // Registers the icon pictures; the icon is 135 until the first choice.
  CBatteryStatus();

  // Sets m_iState from the adapter, battery, charge-blocked and capacity fields, in
  // the icon set of the colour scheme and the logger state; starts the scope view's
  // blink timer 9 at 5 % or less on battery and stops it otherwise. Whenever m_iState
  // changes (here or in a blink step), the status bars that show it are painted again.
  void ChooseBatteryIcon();
  // One blink step: the 6-20 % icon and the empty icon take turns.
  void BlinkBatteryIcon();
  // Copies the icon bitmap m_iState, 40 x 25, with its top-left corner at (x, y).
  void DrawStatusIcon(platform::CDC* dc, int x = 600, int y = 0);

  // The bitmap resource id of the icon now shown.
  std::atomic<int32_t> m_iState{135};
  // How often the icon was chosen and drawn (for the status bars' checks).
  std::atomic<int32_t> m_nChooseRequests{0};
  std::atomic<int32_t> m_nIconDraws{0};
};

// The blink phase of the nearly empty icon: 0 shows the 6-20 % icon next, 1 the
// empty one.
extern std::atomic<int32_t> g_nBatteryBlinkPhase;

// The one battery indicator, built on first use.
CBatteryStatus& GetBatteryStatus();
