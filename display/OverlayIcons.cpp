// The marker icons of the trace plotters, built from a few shapes: letters with
// 3-pixel strokes, arrowheads (right-pointing 13 rows high and 7 columns deep, up and
// down 6 rows high and 11 columns wide), the ground symbol and the position triangle.
#include <array>

#include "display/OverlayGlyphs.h"

namespace overlay {

namespace {

constexpr int kSize = 25;
using Icon = std::array<uint8_t, kSize * kSize>;

constexpr void Ink(Icon& icon, int x, int y) {
  if (x >= 0 && x < kSize && y >= 0 && y < kSize) icon[y * kSize + x] = 0;
}

constexpr void Fill(Icon& icon, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) Ink(icon, x, y);
}

// A letter on a grid of 5 rows ("#" ink, rows separated by spaces), each cell 3 x 3.
constexpr void Letter(Icon& icon, const char* rows, int x, int y) {
  int row = 0, column = 0;
  for (const char* p = rows; *p; ++p) {
    if (*p == ' ') {
      ++row;
      column = 0;
      continue;
    }
    if (*p == '#') Fill(icon, x + 3 * column, y + 3 * row, x + 3 * column + 2, y + 3 * row + 2);
    ++column;
  }
}

constexpr const char* kOne = ".#. ##. .#. .#. ###";
constexpr const char* kTwo = "### ..# ### #.. ###";
constexpr const char* kT = "### .#. .#. .#. .#.";
constexpr const char* kF = "### #.. ##. #.. #..";
constexpr const char* kM = "#...# ##.## #.#.# #...# #...#";

// Apex at (24, 12), pointing into the plot area.
constexpr void ArrowRight(Icon& icon) {
  for (int j = 0; j <= 6; ++j) Fill(icon, 24 - j, 12 - j, 24 - j, 12 + j);
}

constexpr void ArrowUp(Icon& icon, int cx, int top) {
  for (int i = 0; i < 6; ++i) Fill(icon, cx - i, top + i, cx + i, top + i);
}

constexpr void ArrowDown(Icon& icon, int cx, int bottom) {
  for (int i = 0; i < 6; ++i) Fill(icon, cx - i, bottom - i, cx + i, bottom - i);
}

constexpr Icon Blank() {
  Icon icon{};
  for (auto& b : icon) b = 255;
  return icon;
}

// Digit, ground symbol on its side (three bars shrinking away from the stem), arrowhead.
constexpr Icon GroundNormal(const char* digit) {
  Icon icon = Blank();
  Letter(icon, digit, 0, 5);
  Fill(icon, 10, 10, 10, 14);
  Fill(icon, 12, 8, 12, 16);
  Fill(icon, 14, 6, 14, 18);
  Fill(icon, 15, 11, 17, 13);
  ArrowRight(icon);
  return icon;
}

// Digit and an arrow on a stem pointing up (above) or down (below).
constexpr Icon GroundOffScreen(const char* digit, bool above) {
  Icon icon = Blank();
  Letter(icon, digit, 0, 5);
  if (above) {
    ArrowUp(icon, 18, 2);
    Fill(icon, 17, 8, 19, 22);
  } else {
    Fill(icon, 17, 2, 19, 16);
    ArrowDown(icon, 18, 22);
  }
  return icon;
}

// A letter and the arrowhead; width is the letter's grid width.
constexpr Icon LetterNormal(const char* letter, int width) {
  Icon icon = Blank();
  Letter(icon, letter, width > 3 ? 0 : 4, 5);
  ArrowRight(icon);
  return icon;
}

// An up arrowhead over the letter, or the letter over a down arrowhead, in the right half.
constexpr Icon LetterOffScreen(const char* letter, int width, bool above) {
  Icon icon = Blank();
  const int cx = width > 3 ? 16 : 18;  // column 24 stays empty: only pointing icons reach it
  const int x = cx - (3 * width - 1) / 2;
  if (above) {
    ArrowUp(icon, cx, 0);
    Letter(icon, letter, x, 8);
  } else {
    Letter(icon, letter, x, 2);
    ArrowDown(icon, cx, 24);
  }
  return icon;
}

// Channel 1 on the top edge of the X-Y display: digit, arrowhead on a stem standing on
// the ground symbol. The apex (column 14) stands over the channel's zero.
constexpr Icon XYGround() {
  Icon icon = Blank();
  Letter(icon, kOne, 0, 5);
  ArrowUp(icon, 14, 0);
  Fill(icon, 13, 6, 15, 14);
  Fill(icon, 9, 15, 19, 16);
  Fill(icon, 11, 18, 17, 19);
  Fill(icon, 13, 21, 15, 22);
  return icon;
}

// A down-pointing triangle 13 wide and 7 high at the top, apex in column 12.
constexpr Icon Triangle(bool filled) {
  Icon icon = Blank();
  for (int i = 0; i <= 6; ++i) {
    if (filled || i == 0) {
      Fill(icon, 6 + i, i, 18 - i, i);
    } else {
      Ink(icon, 6 + i, i);
      Ink(icon, 18 - i, i);
    }
  }
  return icon;
}

constexpr Icon kCh1Ground = GroundNormal(kOne), kCh1Above = GroundOffScreen(kOne, true),
               kCh1Below = GroundOffScreen(kOne, false);
constexpr Icon kCh2Ground = GroundNormal(kTwo), kCh2Above = GroundOffScreen(kTwo, true),
               kCh2Below = GroundOffScreen(kTwo, false);
constexpr Icon kTrigger = LetterNormal(kT, 3), kTriggerAbove = LetterOffScreen(kT, 3, true),
               kTriggerBelow = LetterOffScreen(kT, 3, false);
constexpr Icon kMath = LetterNormal(kM, 5), kMathAbove = LetterOffScreen(kM, 5, true),
               kMathBelow = LetterOffScreen(kM, 5, false);
constexpr Icon kFft = LetterNormal(kF, 3), kFftAbove = LetterOffScreen(kF, 3, true),
               kFftBelow = LetterOffScreen(kF, 3, false);
constexpr Icon kXYGround = XYGround();
constexpr Icon kTriggerPosition = Triangle(true);
constexpr Icon kTimeReference = Triangle(false);

}  // namespace

const MarkerIcons kCh1GroundIcons = {kCh1Ground.data(), kCh1Above.data(), kCh1Below.data()};
const MarkerIcons kCh2GroundIcons = {kCh2Ground.data(), kCh2Above.data(), kCh2Below.data()};
const MarkerIcons kTriggerIcons = {kTrigger.data(), kTriggerAbove.data(), kTriggerBelow.data()};
const MarkerIcons kMathIcons = {kMath.data(), kMathAbove.data(), kMathBelow.data()};
const MarkerIcons kFftIcons = {kFft.data(), kFftAbove.data(), kFftBelow.data()};
const uint8_t* const kXYCh1GroundIcon = kXYGround.data();
const uint8_t* const kTriggerPositionIcon = kTriggerPosition.data();
const uint8_t* const kTimeReferenceIcon = kTimeReference.data();

}  // namespace overlay
