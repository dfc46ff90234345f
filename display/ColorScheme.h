// The colours of the current scheme (outdoor, indoor, night vision), read by every
// drawing part at the moment it draws.
//
// Threading: the GUI thread switches the scheme (through the settings archive's
// colour-scheme setter) while the overlay draw thread reads it: every word is an atomic
// of its own. A frame drawn while the words are being overwritten may mix two palettes
// for that one frame, and nothing depends on it; a part that needs one palette for a
// whole picture takes Words() once.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/Types.h"

// Words the outdoor and indoor palettes share: the status bar ground (word 0) and the
// soft-key face (word 2); the pictures drawn on them are made on these colours. The
// night-vision palette draws its texts in kNightText on black.
inline constexpr COLORREF kDayBarGround = 0xF7EFEF;
inline constexpr COLORREF kDayKeyFace = 0xE0AF8B;
inline constexpr COLORREF kNightText = 0x3300FF;

// A plain record of 29 words: words 0..27 are colours (0x00BBGGRR), word 28 the scheme
// number (0 outdoor, 1 indoor, 2 night vision).
class CColorScheme {
 public:
  static constexpr int kColorWords = 28;

  // The indoor palette.
  CColorScheme();
  // Word by word (for keeping and restoring a scheme).
  CColorScheme(const CColorScheme& other) { *this = other; }
  CColorScheme& operator=(const CColorScheme& other);

  // Each overwrites all 29 words with its palette.
  void SetOutdoorColors();
  void SetIndoorColors();
  void SetNightVisionColors();

  // The overlay pixel of colour word `word` (0..27).
  uint16_t Pixel(int word) const;
  // A copy of the 29 words.
  std::array<COLORREF, 29> Words() const;

  std::atomic<COLORREF> m_Colors[29];
};
static_assert(std::atomic<COLORREF>::is_always_lock_free && sizeof(std::atomic<COLORREF>) == 4);
static_assert(sizeof(CColorScheme) == 29 * 4);

// A COLORREF as a 16-bit X1R5G5B5 overlay pixel: each channel keeps its top five bits;
// bit 15 (the plane's transparent bit) is never set.
constexpr uint16_t ColorToPixel(COLORREF color) {
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// The one colour scheme, built on first use (indoor); never destroyed.
CColorScheme& GetColorScheme();
