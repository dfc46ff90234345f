// The three palettes and the conversion of their words to overlay pixels.
#include <gtest/gtest.h>

#include "display/ColorScheme.h"

namespace {

// Word, then for outdoor, indoor and night vision the colour and its overlay pixel
// (R, G, B each cut to five bits, red highest).
struct PaletteRow {
  // Index into m_Colors. Rows exist for 0 to 27 only; word 28 holds the scheme number and is
  // checked apart from them.
  int word;
  // Colours are written with blue in the top byte and red in the lowest, the reverse of the pixel.
  // Word 3 is 0xCA773A: red 0x3A gives 7, green 0x77 gives 14 and blue 0xCA gives 25, which pack
  // to 0x1DD9.
  COLORREF outdoor;
  uint16_t outdoorPixel;
  COLORREF indoor;
  uint16_t indoorPixel;
  COLORREF night;
  uint16_t nightPixel;
};

constexpr PaletteRow kPalette[] = {
    {0, 0xF7EFEF, 0x77BE, 0xF7EFEF, 0x77BE, 0x000000, 0x0000},
    {1, 0xD0C8C4, 0x633A, 0xD0C8C4, 0x633A, 0x000000, 0x0000},
    {2, 0xE0AF8B, 0x46BC, 0xE0AF8B, 0x46BC, 0x000000, 0x0000},
    {3, 0xCA773A, 0x1DD9, 0xCA773A, 0x1DD9, 0x565656, 0x294A},
    {4, 0xE5E5E5, 0x739C, 0xE5E5E5, 0x739C, 0x565656, 0x294A},
    {5, 0x000000, 0x0000, 0x000000, 0x0000, 0x3300FF, 0x7C06},
    {6, 0xFFFFFF, 0x7FFF, 0x000000, 0x0000, 0x3300FF, 0x7C06},
    {7, 0xADB0B5, 0x5AD5, 0xADB0B5, 0x5AD5, 0x202099, 0x4C84},
    {8, 0x332BE1, 0x70A6, 0x332BE1, 0x70A6, 0x332BE1, 0x70A6},
    {9, 0x1118B2, 0x5862, 0x1118B2, 0x5862, 0x1118B2, 0x5862},
    {10, 0xFFFFFF, 0x7FFF, 0x000000, 0x0000, 0x000000, 0x0000},
    {11, 0xD58500, 0x021A, 0xD58500, 0x021A, 0xD58500, 0x021A},
    {12, 0xFFFFFF, 0x7FFF, 0x000000, 0x0000, 0x000000, 0x0000},
    {13, 0x60A4F4, 0x7A8C, 0x00FFFF, 0x7FE0, 0x00FFFF, 0x7FE0},
    {14, 0x008019, 0x0E00, 0x00FE32, 0x1BE0, 0x00FE32, 0x1BE0},
    {15, 0xEE0E96, 0x483D, 0xEE0E96, 0x483D, 0xEE0E96, 0x483D},
    {16, 0x55E8FF, 0x7FAA, 0x00A0A0, 0x5280, 0x00A0A0, 0x5280},
    {17, 0x64EE69, 0x37AC, 0x006800, 0x01A0, 0x006800, 0x01A0},
    {18, 0xFF7FC9, 0x65FF, 0x62033D, 0x1C0C, 0x62033D, 0x1C0C},
    {19, 0xBFBFBF, 0x5EF7, 0xBEC6C6, 0x6317, 0x3300FF, 0x7C06},
    {20, 0x256CF9, 0x7DA4, 0x256CF9, 0x7DA4, 0x256CF9, 0x7DA4},
    {21, 0xB2B2B2, 0x5AD6, 0xB2B2B2, 0x5AD6, 0xB2B2B2, 0x5AD6},
    {22, 0xFFFFFF, 0x7FFF, 0xFFFFFF, 0x7FFF, 0xFFFFFF, 0x7FFF},
    {23, 0x404040, 0x2108, 0xE6EEEE, 0x77BC, 0xE6EEEE, 0x77BC},
    {24, 0x141414, 0x0842, 0xA0A0A0, 0x5294, 0xA0A0A0, 0x5294},
    {25, 0xFFDCDC, 0x6F7F, 0xFFDCDC, 0x6F7F, 0x000000, 0x0000},
    {26, 0x28F028, 0x17C5, 0x09F05B, 0x2FC1, 0x09F05B, 0x2FC1},
    {27, 0x0095FF, 0x7E40, 0x0095FF, 0x7E40, 0x0095FF, 0x7E40},
};

// Runs the three palette switches on one scheme object and compares each word with the table. The
// scramble value occurs nowhere in the table, so a word that a switch leaves out fails the
// comparison.
TEST(ColorSchemeTest, EveryPaletteWordAndItsPixel) {
  CColorScheme scheme;
  // Garbage first, so that each switch must write every word.
  const auto scramble = [&] { std::fill(std::begin(scheme.m_Colors), std::end(scheme.m_Colors), 0x00ABCDEFu); };
  // Pointers to members pair each switch with its own two table columns, so one loop serves the
  // three palettes.
  const struct {
    void (CColorScheme::*set)();
    COLORREF number;
    COLORREF PaletteRow::*color;
    uint16_t PaletteRow::*pixel;
  } schemes[] = {{&CColorScheme::SetOutdoorColors, 0, &PaletteRow::outdoor, &PaletteRow::outdoorPixel},
                 {&CColorScheme::SetIndoorColors, 1, &PaletteRow::indoor, &PaletteRow::indoorPixel},
                 {&CColorScheme::SetNightVisionColors, 2, &PaletteRow::night, &PaletteRow::nightPixel}};
  for (const auto& s : schemes) {
    SCOPED_TRACE(s.number);
    scramble();
    (scheme.*s.set)();
    EXPECT_EQ(scheme.m_Colors[28], s.number);
    for (const PaletteRow& row : kPalette) {
      EXPECT_EQ(scheme.m_Colors[row.word], row.*s.color) << "word " << row.word;
      // The pixel is checked by two ways, through the scheme's word and by converting the table's
      // colour directly, against the same expected number.
      EXPECT_EQ(scheme.Pixel(row.word), row.*s.pixel) << "word " << row.word;
      EXPECT_EQ(ColorToPixel(row.*s.color), row.*s.pixel) << "word " << row.word;
    }
  }
}

// Checks that construction alone yields the indoor palette, then tries the conversion on edge
// values.
TEST(ColorSchemeTest, ANewSchemeIsIndoorAndThePixelNeverSetsTheTransparentBit) {
  const CColorScheme scheme;
  EXPECT_EQ(scheme.m_Colors[28], 1u);
  for (const PaletteRow& row : kPalette) EXPECT_EQ(scheme.m_Colors[row.word], row.indoor) << row.word;
  EXPECT_EQ(ColorToPixel(0xFFFFFFFFu), 0x7FFF);  // the unused top byte does not leak into bit 15
  EXPECT_EQ(ColorToPixel(0x070707), 0x0000);     // the low three bits of each channel are dropped
  // One full channel at a time shows where each lands: 0xF8 cut to five bits is 31, which sits at
  // bit 10 for red (0x7C00), bit 5 for green (0x03E0) and bit 0 for blue (0x001F).
  EXPECT_EQ(ColorToPixel(0x0000F8), 0x7C00);
  EXPECT_EQ(ColorToPixel(0x00F800), 0x03E0);
  EXPECT_EQ(ColorToPixel(0xF80000), 0x001F);
}

}  // namespace
