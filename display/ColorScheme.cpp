#include "display/ColorScheme.h"

#include <algorithm>
#include <array>

namespace {

using Palette = std::array<COLORREF, 29>;

// Word by word: soft-key faces (0, 2), screenshot palette entries (1, 3), readout
// background (4), texts (5, 6, 7), meter (8, 9), waveform background (10), graph pens
// (11), unused (12), channel 1, channel 2 and math traces (13, 14, 15) and their
// persistence shades (16, 17, 18), grid and overlay text (19), trigger-position marker
// (20), zoom band (21), zoom-frame highlight, face and shadow (22, 23, 24), graph fill
// (25), cursors (26, 27), scheme number (28).
constexpr Palette kOutdoor = {
    kDayBarGround, 0xD0C8C4, kDayKeyFace, 0xCA773A, 0xE5E5E5, 0x000000, 0xFFFFFF, 0xADB0B5, 0x332BE1, 0x1118B2,
    0xFFFFFF, 0xD58500, 0xFFFFFF, 0x60A4F4, 0x008019, 0xEE0E96, 0x55E8FF, 0x64EE69, 0xFF7FC9, 0xBFBFBF,
    0x256CF9, 0xB2B2B2, 0xFFFFFF, 0x404040, 0x141414, 0xFFDCDC, 0x28F028, 0x0095FF, 0};
constexpr Palette kIndoor = {
    kDayBarGround, 0xD0C8C4, kDayKeyFace, 0xCA773A, 0xE5E5E5, 0x000000, 0x000000, 0xADB0B5, 0x332BE1, 0x1118B2,
    0x000000, 0xD58500, 0x000000, 0x00FFFF, 0x00FE32, 0xEE0E96, 0x00A0A0, 0x006800, 0x62033D, 0xBEC6C6,
    0x256CF9, 0xB2B2B2, 0xFFFFFF, 0xE6EEEE, 0xA0A0A0, 0xFFDCDC, 0x09F05B, 0x0095FF, 1};
constexpr Palette kNightVision = {
    0x000000, 0x000000, 0x000000, 0x565656, 0x565656, kNightText, kNightText, 0x202099, 0x332BE1, 0x1118B2,
    0x000000, 0xD58500, 0x000000, 0x00FFFF, 0x00FE32, 0xEE0E96, 0x00A0A0, 0x006800, 0x62033D, kNightText,
    0x256CF9, 0xB2B2B2, 0xFFFFFF, 0xE6EEEE, 0xA0A0A0, 0x000000, 0x09F05B, 0x0095FF, 2};

}  // namespace

CColorScheme::CColorScheme() { SetIndoorColors(); }

CColorScheme& CColorScheme::operator=(const CColorScheme& other) {
  const Palette words = other.Words();
  std::copy(words.begin(), words.end(), m_Colors);
  return *this;
}

void CColorScheme::SetOutdoorColors() { std::copy(kOutdoor.begin(), kOutdoor.end(), m_Colors); }

void CColorScheme::SetIndoorColors() { std::copy(kIndoor.begin(), kIndoor.end(), m_Colors); }

void CColorScheme::SetNightVisionColors() { std::copy(kNightVision.begin(), kNightVision.end(), m_Colors); }

uint16_t CColorScheme::Pixel(int word) const { return ColorToPixel(m_Colors[word]); }

Palette CColorScheme::Words() const {
  Palette words;
  std::copy(std::begin(m_Colors), std::end(m_Colors), words.begin());
  return words;
}

CColorScheme& GetColorScheme() {
  static CColorScheme scheme;
  return scheme;
}
