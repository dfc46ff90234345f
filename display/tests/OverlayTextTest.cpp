// The bitmap font, outlined text and the enlarged text box.
#include "display/OverlayGlyphs.h"
#include "display/tests/OverlayFixture.h"

namespace display_test {
namespace {

using overlay::Glyph;
using overlay::GlyphLeft;
using overlay::GlyphRightTrim;

bool Ink(int code, int c, int r) { return Glyph(code)[r * 18 + c] == 0; }

TEST(OverlayFontTest, MetricsOfTheListedCharacters) {
  const struct {
    char code;
    int left, trim, advance;
  } rows[] = {{'!', 2, 12, 4}, {'A', 1, 6, 11}, {'M', 2, 3, 13}, {'W', 1, 2, 15}, {'a', 2, 7, 9},
              {'i', 2, 12, 4}, {'l', 2, 12, 4}, {':', 2, 12, 4},  {'m', 2, 4, 12}, {'-', 2, 10, 6}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(GlyphLeft(r.code), r.left);
    EXPECT_EQ(GlyphRightTrim(r.code), r.trim);
    EXPECT_EQ(18 - GlyphLeft(r.code) - GlyphRightTrim(r.code), r.advance);
  }
}

// Every glyph keeps the font's form: its left metric is its first inked column, its ink
// lies in the columns that are drawn and in rows 1..14, strokes are at least two pixels
// wide, capitals stand on rows 1..11 and the descenders reach row 14.
TEST(OverlayFontTest, EveryGlyphKeepsTheFontsForm) {
  for (int code = 0x21; code <= 0x7E; ++code) {
    SCOPED_TRACE(static_cast<char>(code));
    const bool fixed = code >= '.' && code <= '9';
    const int first = fixed ? 1 : GlyphLeft(code), last = fixed ? 9 : 17 - GlyphRightTrim(code);
    int firstInk = 18, top = 16, bottom = -1;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 18; ++c) {
        if (!Ink(code, c, r)) continue;
        firstInk = std::min(firstInk, c);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        EXPECT_TRUE(c >= first && c <= last) << c << "," << r;
        // Horizontal runs of ink are at least two pixels long.
        EXPECT_TRUE(Ink(code, c - 1, r) || Ink(code, c + 1, r)) << c << "," << r;
      }
    EXPECT_EQ(firstInk, GlyphLeft(code));
    EXPECT_GE(top, 1);
    EXPECT_LE(bottom, 14);
    if (code >= 'A' && code <= 'Z') {
      EXPECT_EQ(std::make_pair(top, bottom), std::make_pair(1, 11));
    }
    if (std::string_view("gjpqy").find(static_cast<char>(code)) != std::string_view::npos) {
      EXPECT_EQ(bottom, 14);
    }
  }
}

class OverlayTextTest : public OverlayTest {
 protected:
  // Outdoor: ink 0x5EF7 (word 19), outline 0x7FFF (word 10), both distinct from the
  // cleared frame.
  OverlayTextTest() { GetColorScheme().SetOutdoorColors(); }
  static constexpr uint16_t kInk = 0x5EF7, kOutline = 0x7FFF;

  // The pixels text leaves in a cleared frame, relative to (x, y).
  std::set<Point> Drawn(const char* text, int x = 100, int y = 100) {
    ClearBuffer(Frame());
    Overlay().DrawBitmapText(text, x, y);
    std::set<Point> points;
    for (const Point& p : Written(Frame())) points.insert({p.first - x, p.second - y});
    return points;
  }
  static std::set<Point> Shifted(const std::set<Point>& points, int dx, int dy) {
    std::set<Point> moved;
    for (const Point& p : points) moved.insert({p.first + dx, p.second + dy});
    return moved;
  }
  static std::set<Point> Union(std::set<Point> a, const std::set<Point>& b) {
    a.insert(b.begin(), b.end());
    return a;
  }
};

TEST_F(OverlayTextTest, AMinusIsInkWithTheOutlineAboveAndBelow) {
  ClearBuffer(Frame());
  Overlay().DrawBitmapText("-", 100, 100);
  // Ink on glyph row 6, columns 2..7; the outline on rows 5 and 7 of the drawn columns.
  std::set<Point> ink, outline;
  for (int c = 102; c <= 107; ++c) {
    ink.insert({c, 106});
    outline.insert({c, 105});
    outline.insert({c, 107});
  }
  EXPECT_EQ(Holding(Frame(), kInk), ink);
  EXPECT_EQ(Holding(Frame(), kOutline), outline);
}

TEST_F(OverlayTextTest, DeltaSignStandsOnADoubleBaseLine) {
  // "$" is drawn as a capital delta: the top ink row is the narrowest, the rows widen
  // downwards and the two lowest ink rows run the full width with a gap between them.
  ClearBuffer(Frame());
  Overlay().DrawBitmapText("$X = 1.00ms", 100, 100);
  const int left = 100 + GlyphLeft('$'), right = 100 + 17 - GlyphRightTrim('$');
  std::vector<int> width(16);
  for (int r = 0; r < 16; ++r)
    for (int x = left; x <= right; ++x) width[r] += At(Frame(), x, 100 + r) == kInk;
  std::vector<int> full, inked;
  for (int r = 0; r < 16; ++r) {
    if (width[r]) inked.push_back(r);
    if (width[r] == right - left) full.push_back(r);  // all but the empty column at the right
  }
  ASSERT_EQ(full.size(), 4u);              // two base lines, two rows each
  EXPECT_EQ(full.back(), inked.back());    // nothing below them
  EXPECT_EQ(width[full[1] + 1], 0);        // an empty row between the lines
  EXPECT_EQ(full[2], full[1] + 2);
  EXPECT_EQ(width[inked.front()], 2);      // the apex
  EXPECT_TRUE(std::is_sorted(width.begin() + inked.front(), width.begin() + full[0] + 1));
  // The X follows at the delta's advance.
  EXPECT_EQ(At(Frame(), 100 + (18 - GlyphLeft('$') - GlyphRightTrim('$')) + GlyphLeft('X'), 101), kInk);
}

TEST_F(OverlayTextTest, PenMovesAsTheFontSays) {
  const std::set<Point> a = Drawn("A"), b = Drawn("B"), one = Drawn("1"), m = Drawn("m");
  const int advanceA = 18 - GlyphLeft('A') - GlyphRightTrim('A');
  const struct {
    const char* name;
    const char* text;
    std::set<Point> expected;
  } cases[] = {
      {"glyph advance", "AB", Union(a, Shifted(b, advanceA, 0))},
      {"digits keep an 8-pixel pitch", "111", Union(Union(one, Shifted(one, 8, 0)), Shifted(one, 16, 0))},
      {"then a letter after 24 pixels", "111m", Union(Union(Union(one, Shifted(one, 8, 0)), Shifted(one, 16, 0)),
                                                       Shifted(m, 24, 0))},
      {"space moves 6", "A B", Union(a, Shifted(b, advanceA + 6, 0))},
      {"line feed returns to x, 16 rows down", "A\nB", Union(a, Shifted(b, 0, 16))},
      {"codes outside the font draw nothing and do not move", "A\x01\x7F\xB5\tB", Union(a, Shifted(b, advanceA, 0))},
  };
  for (const auto& c : cases) EXPECT_EQ(Drawn(c.text), c.expected) << c.name;
  // "111" spans 24 pixels plus its outline: columns 1..24 of the pen.
  std::set<int> columns;
  for (const Point& p : Drawn("111")) columns.insert(p.first);
  EXPECT_EQ(*columns.begin(), 1);
  EXPECT_EQ(*columns.rbegin(), 24);
}

TEST_F(OverlayTextTest, WideTextConvertsToEightBitCharacters) {
  ClearBuffer(Frame());
  Overlay().DrawText("\xC2\xB5s \xCE\xA9", 100, 100);  // "µs Ω": µ has no glyph, Ω becomes "?"
  const std::vector<uint16_t> wide(Frame(), Frame() + CHardwareOverlay::kPixels);
  ClearBuffer(Frame());
  Overlay().DrawBitmapText("s ?", 100, 100);
  EXPECT_TRUE(std::equal(wide.begin(), wide.end(), Frame()));
}

TEST_F(OverlayTextTest, TextIsClippedToTheFrame) {
  std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
  Overlay().DrawBitmapText("WWW\nWWW", 625, 370);
  // Nothing wraps into the next row's first columns or beyond the last row.
  for (int y = 371; y < 385; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(At(Frame(), x, y), 0x1111) << x << "," << y;
  EXPECT_EQ(At(Frame(), 627, 371), kInk);
}

TEST_F(OverlayTextTest, TextBoxGeometryAtScaleThree) {
  std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
  Overlay().DrawTextBox("", 150, 120, 0, 3);
  constexpr uint16_t W = 0x7FFF, B = 0x0000, kept = 0x1111;
  const struct {
    int x, y;
    uint16_t pixel;
  } probes[] = {
      {145, 120, W}, {145, 168, W}, {525, 120, W}, {525, 168, W},  // sides on rows 120..168 (49 rows)
      {300, 168, W}, {146, 168, W}, {524, 168, W},                 // bottom row
      {146, 117, W}, {524, 117, W}, {300, 117, W},                 // top edge one scale step above
      {145, 117, kept}, {525, 117, kept}, {300, 118, kept}, {300, 119, kept},
      {300, 120, kept}, {146, 120, kept},                          // row y of the inner columns
      {146, 121, B}, {300, 167, B}, {524, 140, B},                 // black inside
      {144, 140, kept}, {526, 140, kept}, {300, 169, kept},
  };
  for (const auto& p : probes) EXPECT_EQ(At(Frame(), p.x, p.y), p.pixel) << p.x << "," << p.y;
}

TEST_F(OverlayTextTest, TextBoxEnlargesGlyphPixelsAndHighlightsTheCursor) {
  for (const int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    ClearBuffer(Frame());
    Overlay().DrawTextBox("A1", 150, 100, 0, scale);
    // Each glyph cell is a scale x scale block: white ink, black empty.
    for (int r = 0; r < 16; ++r)
      for (int c = GlyphLeft('A'); c <= 17 - GlyphRightTrim('A'); ++c)
        for (int d = 0; d < scale * scale; ++d)
          ASSERT_EQ(At(Frame(), 150 + c * scale + d % scale, 100 + r * scale + d / scale), Ink('A', c, r) ? 0x7FFF : 0)
              << c << "," << r;
    // The digit follows after A's advance and draws columns 1..9.
    const int pen = (18 - GlyphLeft('A') - GlyphRightTrim('A')) * scale;
    for (int r = 0; r < 16; ++r)
      for (int c = 1; c <= 9; ++c)
        ASSERT_EQ(At(Frame(), 150 + pen + c * scale, 100 + r * scale), Ink('1', c, r) ? 0x7FFF : 0) << c << "," << r;
    EXPECT_TRUE(Holding(Frame(), 0x7965).empty());  // cursor 0: nothing highlighted
  }

  // Cursor 2 highlights the digit: its empty cells turn orange, one row higher.
  ClearBuffer(Frame());
  Overlay().DrawTextBox("A1", 150, 100, 2, 3);
  const int pen = (18 - GlyphLeft('A') - GlyphRightTrim('A')) * 3;
  const std::set<Point> orange = Holding(Frame(), 0x7965);
  ASSERT_FALSE(orange.empty());
  for (const Point& p : orange) {
    EXPECT_GE(p.first, 150 + pen + GlyphLeft('1') * 3);
    EXPECT_LE(p.first, 150 + pen + 9 * 3 + 2);
  }
  // Glyph row 0 is empty: its blocks stand on rows 99..101.
  const int x = 150 + pen + 5 * 3;
  EXPECT_EQ(At(Frame(), x, 99), 0x7965);
  EXPECT_EQ(At(Frame(), x, 101), 0x7965);
  // A highlighted space: columns 1..9 of every row.
  ClearBuffer(Frame());
  Overlay().DrawTextBox("A ", 150, 100, 2, 1);
  EXPECT_EQ(Holding(Frame(), 0x7965).size(), 9u * 16u);
}

TEST_F(OverlayTextTest, TextBoxIsClippedToTheFrame) {
  std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
  Overlay().DrawTextBox("WWWWWWWW", 400, 360, 3, 3);  // the box reaches column 775 and row 408
  // Columns past 639 would land at the start of the next row.
  for (int y = 361; y < 385; ++y)
    for (int x = 0; x < 136; ++x) ASSERT_EQ(At(Frame(), x, y), 0x1111) << x << "," << y;
  EXPECT_EQ(At(Frame(), 395, 370), 0x7FFF);  // left side
  EXPECT_EQ(At(Frame(), 639, 384), 0x0000);  // inside, last pixel of the frame
  // Left of column 0: the box's left side at x - 5 < 0 is dropped, not wrapped.
  std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
  Overlay().DrawTextBox("1", 2, 100, 0, 1);
  EXPECT_EQ(At(Frame(), 637, 99), 0x1111);
  EXPECT_EQ(At(Frame(), 638, 98), 0x1111);
  EXPECT_EQ(At(Frame(), 639, 100), 0x1111);
  EXPECT_EQ(At(Frame(), 0, 101), 0x0000);
}

}  // namespace
}  // namespace display_test
