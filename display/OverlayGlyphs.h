// Constant pixel art of the overlay: the bitmap font of the text writers and the marker
// icons of the trace plotters. Bytes are 0 for ink and 255 for empty.
#pragma once
#include <cstdint>

namespace overlay {

// Bitmap font: 94 glyphs for the codes 0x21..0x7E, each 16 rows of 18 bytes (byte
// row x 18 + column). Capitals stand on rows 1..11, descenders reach row 14.
constexpr int kFirstGlyph = 0x21, kLastGlyph = 0x7E, kGlyphCount = 94;
constexpr int kGlyphRows = 16, kGlyphColumns = 18;
// The glyph of a code 0x21..0x7E.
const uint8_t* Glyph(int code);
// First inked column of a glyph, and the number of columns right of the ones drawn:
// the drawn columns are left .. 17 - right trim, the advance 18 - left - right trim.
int GlyphLeft(int code);
int GlyphRightTrim(int code);

// Marker icons: 25 x 25 bytes, row after row.
struct MarkerIcons {
  const uint8_t* normal;
  const uint8_t* above;
  const uint8_t* below;
};
extern const MarkerIcons kCh1GroundIcons;
extern const MarkerIcons kCh2GroundIcons;
extern const MarkerIcons kTriggerIcons;
extern const MarkerIcons kMathIcons;
extern const MarkerIcons kFftIcons;
extern const uint8_t* const kXYCh1GroundIcon;
extern const uint8_t* const kTriggerPositionIcon;
extern const uint8_t* const kTimeReferenceIcon;

}  // namespace overlay
