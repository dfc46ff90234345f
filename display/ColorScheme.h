// The colours of the current scheme (outdoor, indoor, night vision), read by every
// drawing part.
#pragma once
#include <cstdint>

#include "platform/Types.h"

// placeholder: the record's shape and the three scheme switches the settings archive
// calls; the palettes come with the screen overlay. Words 0..27 are colours, word 28
// the scheme number (0 outdoor, 1 indoor, 2 night vision).
class CColorScheme {
 public:
  // placeholder: each only sets the scheme number; the colour words keep their values.
  void SetOutdoorColors() { m_Colors[28] = 0; }
  void SetIndoorColors() { m_Colors[28] = 1; }
  void SetNightVisionColors() { m_Colors[28] = 2; }

  COLORREF m_Colors[29] = {};
};

// placeholder: the one colour scheme, built on first use (indoor).
inline CColorScheme& GetColorScheme() {
  static CColorScheme scheme = [] {
    CColorScheme indoor;
    indoor.SetIndoorColors();
    return indoor;
  }();
  return scheme;
}
