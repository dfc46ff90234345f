// Text on the overlay: outlined text in the scheme's colours and the enlarged text box.
#include <cstring>
#include <string>

#include "display/ColorScheme.h"
#include "display/HardwareOverlay.h"
#include "display/OverlayGlyphs.h"
#include "display/OverlayPixels.h"
#include "platform/Text.h"
#include "platform/TextRecord.h"

namespace {

using overlay::kGlyphColumns;
using overlay::kGlyphRows;

// The text box uses these fixed colours whatever scheme is set, while the outlined text takes its
// two colours from the scheme on every call.
constexpr uint16_t kBoxWhite = 0x7FFF, kBoxBlack = 0x0000, kBoxHighlight = 0x7965;
constexpr int kSpaceAdvance = 6;  // outlined text; the box advances 8 scale steps

// FillRect takes inclusive corners, hence the "- 1": size 2 at x = 10 fills columns 10 and 11.
// Clipping at the buffer's edges is left to FillRect.
void Block(uint16_t* frame, int x, int y, int size, uint16_t pixel) {
  overlay::FillRect(frame, x, y, x + size - 1, y + size - 1, pixel);
}

// Where one character's glyph is drawn from and how far it moves the pen (in glyph
// columns); digits, "." and "/" keep a fixed pitch.
struct GlyphSpan {
  // The defaults mean "no glyph": callers test the null pointer, and last < first would make their
  // column loop empty anyway.
  const uint8_t* glyph = nullptr;
  int first = 0, last = -1, advance = 0;
};

GlyphSpan SpanOf(unsigned char code) {
  if (code < overlay::kFirstGlyph || code > overlay::kLastGlyph) return {};
  // Nine columns are drawn but the pen moves eight, so column 9 of one digit and column 1 of the
  // next fall on the same place.
  if (code >= '.' && code <= '9') return {overlay::Glyph(code), 1, 9, 8};
  // With left 2 and trim 5, columns 2..12 are drawn and the pen moves 11. A following glyph that
  // also has left 2 then starts at column 13, directly after this one.
  const int left = overlay::GlyphLeft(code), trim = overlay::GlyphRightTrim(code);
  return {overlay::Glyph(code), left, kGlyphColumns - 1 - trim, kGlyphColumns - left - trim};
}

// Cells outside the glyph count as empty, which lets TouchesInk ask for neighbours beyond the edge
// without reading past the array.
bool IsInk(const uint8_t* glyph, int c, int r) {
  return c >= 0 && c < kGlyphColumns && r >= 0 && r < kGlyphRows && glyph[r * kGlyphColumns + c] == 0;
}

// An empty cell next to ink takes the outline colour.
bool TouchesInk(const uint8_t* glyph, int c, int r) {
  // Ink at (5, 5) outlines its four side neighbours plus (4, 4) and (6, 6), but not (6, 4) or (4,
  // 6). The cell itself is not tested, so the caller must rule out ink first.
  return IsInk(glyph, c - 1, r) || IsInk(glyph, c + 1, r) || IsInk(glyph, c, r - 1) || IsInk(glyph, c, r + 1) ||
         IsInk(glyph, c + 1, r + 1) || IsInk(glyph, c - 1, r - 1);
}

// The platform's conversion to 8-bit characters: Latin-1 where it reaches, "?" beyond.
std::string ToNarrow(const std::string& text) {
  std::string narrow;
  for (char16_t unit : platform::Utf8ToUtf16(text)) {
    if (unit >= 0xD800 && unit < 0xDC00) continue;  // the low half gives the one "?"
    narrow += unit < 0x100 ? static_cast<char>(unit) : '?';
  }
  return narrow;
}

// Back to UTF-8, for the text record.
std::string FromNarrow(std::string_view narrow) {
  std::u16string wide;
  // The step through unsigned char keeps codes from 0x80 up in Latin-1; where char is signed, 0xB5
  // would otherwise widen to 0xFFB5.
  for (char c : narrow) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return platform::Utf16ToUtf8(wide);
}

}  // namespace

// Only ink and outline pixels are written, so the picture behind the text stays visible. x is the
// left edge of every line, and a code without a glyph is skipped without moving the pen.
void CHardwareOverlay::DrawBitmapText(const char* text, int x, int y) {
  uint16_t* frame = GetFrameBuffer();
  const uint16_t ink = GetColorScheme().Pixel(19), outline = GetColorScheme().Pixel(10);
  int pen = 0;
  const char* line = text;
  // Each line goes to the screen's text record (for checks of the whole program).
  auto record = [&](const char* end) {
    // The lambda reads line, pen and y by reference, so it must run before a line break changes
    // them. An empty line is recorded too.
    platform::RecordOverlayText(frame, kWidth, platform::CRect(x, y, x + pen + 1, y + kGlyphRows),
                                FromNarrow(std::string_view(line, static_cast<size_t>(end - line))));
  };
  for (const char* p = text; *p; ++p) {
    const auto code = static_cast<unsigned char>(*p);
    if (code == '\n') {
      record(p);
      line = p + 1;
      pen = 0;
      y += kGlyphRows;
      continue;
    }
    if (code == ' ') {
      pen += kSpaceAdvance;
      continue;
    }
    const GlyphSpan span = SpanOf(code);
    if (!span.glyph) continue;
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = span.first; c <= span.last; ++c) {
        if (IsInk(span.glyph, c, r))
          overlay::PutPixel(frame, x + pen + c, y + r, ink);
        else if (TouchesInk(span.glyph, c, r))
          overlay::PutPixel(frame, x + pen + c, y + r, outline);
      }
    pen += span.advance;
  }
  record(line + std::strlen(line));
}

void CHardwareOverlay::DrawText(const std::string& text, int x, int y) { DrawBitmapText(ToNarrow(text).c_str(), x, y); }

// The box is 381 columns wide whatever the text or scale; its height follows the scale, so y = 100
// at scale 2 puts the bottom edge on row 132. The background goes down first because the
// characters are painted over it.
void CHardwareOverlay::DrawTextBox(const char* text, int x, int y, int cursor, int scale) {
  uint16_t* frame = GetFrameBuffer();
  const int s = scale, bottom = y + kGlyphRows * s;
  for (int row = y; row <= bottom; ++row) {
    overlay::PutPixel(frame, x - 5, row, kBoxWhite);
    overlay::PutPixel(frame, x + 375, row, kBoxWhite);
  }
  for (int column = x - 5; column <= x + 375; ++column) overlay::PutPixel(frame, column, bottom, kBoxWhite);
  for (int column = x - 4; column <= x + 374; ++column) {
    overlay::PutPixel(frame, column, y - s, kBoxWhite);
    for (int row = y + 1; row < bottom; ++row) overlay::PutPixel(frame, column, row, kBoxBlack);
  }

  int pen = 0, top = y;
  for (int i = 0; text[i]; ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    // cursor counts from 1, line breaks included: 1 marks text[0], and 0 marks nothing.
    const bool highlighted = i == cursor - 1;
    if (code == '\n') {
      pen = 0;
      top += kGlyphRows * s;
      continue;
    }
    if (code == ' ') {
      // A space has no glyph, so its highlight is a plain block of columns 1..9. That is one
      // column more than the advance of 8, and the next character may paint over the excess.
      if (highlighted)
        for (int r = 0; r < kGlyphRows; ++r)
          for (int c = 1; c <= 9; ++c) Block(frame, x + pen + c * s, top + r * s - 1, s, kBoxHighlight);
      pen += 8 * s;
      continue;
    }
    const GlyphSpan span = SpanOf(code);
    if (!span.glyph) continue;
    const int left = overlay::GlyphLeft(code);
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = span.first; c <= span.last; ++c) {
        const bool ink = IsInk(span.glyph, c, r);
        // Unlike the outlined text, empty cells are painted as well, so a glyph clears whatever an
        // earlier one left in its span.
        Block(frame, x + pen + c * s, top + r * s, s, ink ? kBoxWhite : kBoxBlack);
        // The highlight lies one pixel higher than its cell and so covers the last pixel row of
        // the cell above, which is why it must follow that cell. With left 3 it is limited to
        // columns 3..15 of those drawn.
        if (highlighted && !ink && c > left - 1 && c < 19 - left)
          Block(frame, x + pen + c * s, top + r * s - 1, s, kBoxHighlight);
      }
    pen += span.advance * s;
  }
  // The whole text goes into one record, line breaks included, with a rectangle that takes in the
  // border.
  platform::RecordOverlayText(frame, kWidth, platform::CRect(x - 5, y - s, x + 376, bottom + 1), FromNarrow(text));
}

// cursor counts narrowed characters, not UTF-8 bytes: "é" is two bytes in text but one position
// here.
void CHardwareOverlay::DrawTextBoxString(const std::string& text, int x, int y, int cursor, int scale) {
  DrawTextBox(ToNarrow(text).c_str(), x, y, cursor, scale);
}
