/*
 * Checks the drawing layer pixel by pixel: shapes, pens, copies, clipping, text and pictures are
 * drawn on small surfaces in memory and the result is compared with what the rules say. Many tests
 * draw through a MemoryDC and compare its Picture, one letter per pixel, with rows written out in
 * the test. Tests of window clipping build a CDC straight on a Surface with an origin, a clip and
 * excluded rectangles, then read the surface itself. Text tests work out positions from the
 * selected FontFace's metrics and use InkBox to find where the ink landed. Picture tests pass
 * encoded bytes to the decoders, with JPEG input built by MakeJpeg and altered by WithFrameSize.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "platform/testing/TestSupport.h"

// After the platform headers: libjpeg defines TRUE and FALSE as macros.
#include <jpeglib.h>

using namespace platform;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory context on a white bitmap, as the instrument's painting code makes one.
class MemoryDC {
 public:
  // What is drawn through dc lands in bitmap, which has to exist before it is selected. Nothing is
  // filled here, so the expected pictures rely on a new bitmap being white.
  MemoryDC(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(nullptr, w, h);
    dc.SelectObject(&bitmap);
  }
  // The picture as text rows: '.' white, '#' black, 'r' red, 'b' blue, '?' other.
  std::vector<std::string> Picture(int x0, int y0, int x1, int y1) const {
    // The pixels are read through the context, so the coordinates are logical and follow the
    // viewport origin: with the origin at (-100, -50), column 100 is the bitmap's column 0. x1 and
    // y1 are exclusive.
    std::vector<std::string> rows;
    for (int y = y0; y < y1; ++y) {
      std::string row;
      for (int x = x0; x < x1; ++x) {
        COLORREF c = dc.GetPixel(x, y);
        row += c == kWhite ? '.' : c == kBlack ? '#' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  CDC dc;
  CBitmap bitmap;
};

using Rows = std::vector<std::string>;

// Pen, brush and current position are state of the context, so the order of the selections decides
// what each shape below looks like.
TEST(GdiTest, RectangleLineAndFillFollowTheGdiPixelRules) {
  MemoryDC m(12, 10);
  CBrush red(kRed);
  CBrush blue(kBlue);
  CBrush* oldBrush = m.dc.SelectObject(&red);
  // Right and bottom are exclusive: the shape takes columns 1 to 5 and rows 1 to 4, and the
  // outline is the outermost ring of those pixels.
  m.dc.Rectangle(1, 1, 6, 5);  // black pen: outline on the edges, inside red
  m.dc.SelectStockObject(NULL_PEN);
  m.dc.SelectObject(&blue);
  // With a pen this would be three pixels each way; without one it fills only columns 7 and 8 of
  // rows 1 and 2.
  m.dc.Rectangle(7, 1, 10, 4);  // null pen: one pixel short at right and bottom
  m.dc.SelectStockObject(BLACK_PEN);
  m.dc.MoveTo(1, 7);
  m.dc.LineTo(6, 7);  // the end point is not drawn
  m.dc.MoveTo(7, 5);
  // Draws (7, 5), (8, 6) and (9, 7). The end point (10, 8) is left to the fill below, whose top
  // left pixel it is.
  m.dc.LineTo(10, 8);
  CRect fill(10, 8, 12, 10);
  m.dc.FillRect(&fill, &red);
  m.dc.SelectObject(oldBrush);
  m.dc.Rectangle(0, 9, 0, 9);  // empty: nothing

  EXPECT_EQ(m.Picture(0, 0, 12, 10), (Rows{
                                         "............",
                                         ".#####.bb...",
                                         ".#rrr#.bb...",
                                         ".#rrr#......",
                                         ".#####......",
                                         ".......#....",
                                         "........#...",
                                         ".#####...#..",
                                         "..........rr",
                                         "..........rr",
                                     }));
}

TEST(GdiTest, RoundRectCutsItsCornersAndHollowBrushLeavesTheInside) {
  MemoryDC m(8, 6);
  m.dc.SelectStockObject(HOLLOW_BRUSH);
  // A corner ellipse of 2 by 2 takes away just the one pixel at each corner.
  m.dc.RoundRect(0, 0, 8, 6, 2, 2);
  EXPECT_EQ(m.Picture(0, 0, 8, 6), (Rows{
                                       ".######.",
                                       "#......#",
                                       "#......#",
                                       "#......#",
                                       "#......#",
                                       ".######.",
                                   }));
}

// Filled shapes with a pen: a pixel of the shape is outline exactly when a pixel within
// the pen width to its left, right, above or below lies outside the shape; the rows are
// filled as spans, which must give that picture.
TEST(GdiTest, PenOutlinesOfFilledShapesFollowThePenWidth) {
  // The shapes start at (1, 1) with an exclusive right and bottom. A corner of 17 is larger than
  // the 16 by 14 shape, so the rounding takes up whole sides; the 4 by 4 square with a pen of 3 is
  // all outline, no pixel being more than two from an edge.
  struct Case {
    int right, bottom, corner, pen;
  } cases[] = {{20, 12, 2, 1}, {20, 12, 6, 2}, {17, 15, 17, 1}, {17, 15, 17, 3}, {9, 30, 4, 2}, {5, 5, 0, 3}};
  for (const Case& c : cases) {
    MemoryDC m(24, 32);
    CPen pen(PS_SOLID, c.pen, kBlue);
    CBrush red(kRed);
    m.dc.SelectObject(&pen);
    m.dc.SelectObject(&red);
    m.dc.RoundRect(1, 1, c.right, c.bottom, c.corner, c.corner);
    const Rows picture = m.Picture(0, 0, 24, 32);
    // The shape is read from the picture itself, as whatever is not white, so the test ties the
    // colours to the drawn shape. Positions off the bitmap count as outside.
    auto inside = [&](int x, int y) { return y >= 0 && y < 32 && x >= 0 && x < 24 && picture[y][x] != '.'; };
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 24; ++x) {
        if (!inside(x, y)) continue;
        bool edge = false;
        // Looks along the row and the column only, not diagonally. With a pen of 2, a pixel two
        // steps from the left side is still outline and one three steps away is brush.
        for (int d = 1; d <= c.pen; ++d)
          edge = edge || !inside(x - d, y) || !inside(x + d, y) || !inside(x, y - d) || !inside(x, y + d);
        EXPECT_EQ(picture[y][x], edge ? 'b' : 'r') << c.right << "x" << c.bottom << " pen " << c.pen << " at " << x
                                                   << "," << y;
      }
  }
}

TEST(GdiTest, WidePensAndDashesAreDrawnTheSameEveryTime) {
  MemoryDC m(30, 6);
  CPen wide(PS_SOLID, 3, kBlue);
  m.dc.SelectObject(&wide);
  m.dc.MoveTo(1, 2);
  // The line covers columns 1 to 3 of row 2, its end point left out. A pen of 3 adds one pixel on
  // every side, giving columns 0 to 4 of rows 1 to 3.
  m.dc.LineTo(4, 2);
  CPen dash(PS_DASH, 1, kRed);
  m.dc.SelectObject(&dash);
  m.dc.MoveTo(0, 5);
  // The dash pattern is 18 pixels drawn and 6 skipped, so 30 pixels show one full period and the
  // first 6 pixels of the next dash.
  m.dc.LineTo(30, 5);
  EXPECT_EQ(m.Picture(0, 1, 6, 4), (Rows{"bbbbb.", "bbbbb.", "bbbbb."}));
  EXPECT_EQ(m.Picture(0, 5, 30, 6), (Rows{"rrrrrrrrrrrrrrrrrr......rrrrrr"}));
}

TEST(GdiTest, BitBltCopiesAndStretchBltScalesByNearestPixel) {
  MemoryDC src(4, 2);
  src.dc.SetPixel(0, 0, kBlack);
  src.dc.SetPixel(3, 1, kRed);
  MemoryDC dst(10, 4);
  // Moves everything by (1, 1): the black pixel goes from (0, 0) to (1, 1) and the red one from
  // (3, 1) to (4, 2).
  dst.dc.BitBlt(1, 1, 4, 2, &src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.Picture(0, 0, 6, 4), (Rows{"......", ".#....", "....r.", "......"}));
  MemoryDC big(8, 4);
  big.dc.StretchBlt(0, 0, 8, 4, &src.dc, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(big.Picture(0, 0, 8, 4), (Rows{"##......", "##......", "......rr", "......rr"}));
  // Source pixels outside the source leave the destination alone.
  MemoryDC clipped(4, 2);
  // Source columns 2 to 5 are asked for but the source ends at 3, so the red pixel of column 3
  // lands in column 1 and columns 2 and 3 are not written.
  clipped.dc.BitBlt(0, 0, 4, 2, &src.dc, 2, 0, SRCCOPY);
  EXPECT_EQ(clipped.Picture(0, 0, 4, 2), (Rows{"....", ".r.."}));
}

// A small bitmap kept for a strip far from the corner: drawn and copied at the strip's
// own coordinates, anything beside the strip left out.
TEST(GdiTest, AMovedOriginDrawsAndCopiesAtLogicalCoordinates) {
  MemoryDC strip(4, 2);
  // The call returns the origin it replaces. From here logical (100, 50) is the bitmap's pixel (0,
  // 0).
  EXPECT_EQ(strip.dc.SetViewportOrg(-100, -50), CPoint(0, 0));
  CBrush red(kRed);
  // Becomes (-1, -1, 2, 1) on the bitmap, of which only the first two pixels of row 0 exist.
  CRect over(99, 49, 102, 51);
  strip.dc.FillRect(&over, &red);
  strip.dc.SetPixel(103, 51, kBlack);
  // One column past the strip's right edge, so it must leave no trace.
  strip.dc.SetPixel(104, 51, kBlue);
  EXPECT_EQ(strip.Picture(100, 50, 104, 52), (Rows{"rr..", "...#"}));
  EXPECT_EQ(strip.dc.SetViewportOrg(0, 0), CPoint(-100, -50));
  EXPECT_EQ(strip.Picture(0, 0, 4, 2), (Rows{"rr..", "...#"}));
  strip.dc.SetViewportOrg(-100, -50);
  MemoryDC screen(8, 4);
  // Logical (100, 50) falls on pixel (2, 1) here and on (0, 0) in the strip. Each context applies
  // its own origin, so one pair of logical coordinates serves for both ends of the copy.
  screen.dc.SetViewportOrg(-98, -49);
  screen.dc.BitBlt(100, 50, 4, 2, &strip.dc, 100, 50, SRCCOPY);
  screen.dc.SetViewportOrg(0, 0);
  EXPECT_EQ(screen.Picture(0, 0, 8, 4), (Rows{"........", "..rr....", ".....#..", "........"}));
}

TEST(GdiTest, IntersectClipRectNarrowsTheClipInLogicalCoordinates) {
  auto surface = std::make_shared<Surface>(8, 4, kWhite);
  // Origin (1, 1); a window above covers surface pixel (5, 1).
  CDC dc(surface, CPoint(1, 1), CRect(0, 0, 8, 4), {CRect(5, 1, 6, 2)});
  CBrush red(kRed);
  // Reaches past the surface on each side, so that the picture shows the clip and nothing of the
  // fill's own edges.
  auto fillAll = [&] { dc.FillRect(CRect(-5, -5, 20, 20), &red); };
  auto rows = [&] {
    Rows picture;
    for (int y = 0; y < 4; ++y) {
      std::string row;
      for (int x = 0; x < 8; ++x) row += surface->GetPixel(x, y) == kRed ? 'r' : '.';
      picture.push_back(row);
    }
    return picture;
  };
  // The steps build on each other, since a clip can only get narrower. First, logical (1, -3, 6,
  // 2) is surface (2, -2, 7, 3), cut to (2, 0, 7, 3); it still holds the excluded pixel, hence a
  // complex region. Then surface (2, 1, 4, 3) is left, clear of that pixel and so simple. The last
  // rectangle starts at surface column 4, where nothing is left.
  const struct {
    CRect narrowTo;  // logical
    int region;
    CRect clipBox;
    Rows picture;
  } steps[] = {
      {CRect(1, -3, 6, 2), COMPLEXREGION, CRect(1, -1, 6, 2), Rows{"..rrrrr.", "..rrr.r.", "..rrrrr.", "........"}},
      {CRect(0, 0, 3, 9), SIMPLEREGION, CRect(1, 0, 3, 2), Rows{"........", "..rr....", "..rr....", "........"}},
      {CRect(3, 0, 9, 9), NULLREGION, CRect(), Rows{"........", "........", "........", "........"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.region);
    // A second context with the full clip whitens the surface, because dc can no longer reach the
    // pixels that earlier steps painted.
    CDC whole(surface, CPoint(), CRect(0, 0, 8, 4));
    const CRect all(0, 0, 8, 4);
    whole.FillSolidRect(&all, kWhite);
    EXPECT_EQ(dc.IntersectClipRect(step.narrowTo.left, step.narrowTo.top, step.narrowTo.right, step.narrowTo.bottom),
              step.region);
    CRect box = dc.GetClipBox();
    // Empty rectangles can have different coordinates, so they are brought to zeros before the
    // comparison with CRect().
    if (box.IsRectEmpty()) box.SetRectEmpty();
    EXPECT_TRUE(box == step.clipBox);
    fillAll();
    EXPECT_EQ(rows(), step.picture);
  }
}

// Bounding box of the pixels of one colour, or an empty rectangle.
CRect InkBox(const CDC& dc, int w, int h, COLORREF ink) {
  // Starts empty, and UnionRect ignores an empty rectangle, so the first matching pixel becomes
  // the box instead of stretching it from (0, 0). Only an exact match of the colour counts.
  CRect box;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dc.GetPixel(x, y) == ink) box.UnionRect(box, CRect(x, y, x + 1, y + 1));
  return box;
}

TEST(GdiTest, TextIsPlacedPixelExactlyByTheFontMetricsAndTheAlignmentFlags) {
  CFont font;
  // The size is in tenths of a point: 120 is 12 points, which at 96 dots per inch is 12 * 96 / 72
  // = 16 pixels.
  ASSERT_TRUE(font.CreatePointFont(120, "Arial"));
  const FontFace& face = *font.Face();
  EXPECT_EQ(face.PixelHeight(), 16);
  const FontFace::Glyph& glyph = face.GetGlyph(U'I');
  ASSERT_GT(glyph.height, 0);

  MemoryDC m(100, 40);
  m.dc.SelectObject(&font);
  m.dc.SetTextColor(kBlue);
  m.dc.SetBkMode(TRANSPARENT);
  CRect box(10, 5, 90, 35);
  m.dc.DrawText("I", &box, DT_LEFT | DT_TOP | DT_SINGLELINE);
  // The glyph's ink sits at its bearing from the pen and its rows above the baseline.
  const int baseline = 5 + face.Ascent();
  EXPECT_EQ(InkBox(m.dc, 100, 40, kBlue),
            CRect(10 + glyph.left, baseline - glyph.top, 10 + glyph.left + glyph.width,
                  baseline - glyph.top + glyph.height));

  // Centred in both directions (single line), right-aligned, and measured alike.
  const CSize extent = m.dc.GetTextExtent("I");
  // The extent is the advance by the line height, not the size of the ink. Alignment therefore
  // places this cell, and the ink follows at its bearing inside it.
  EXPECT_EQ(extent, CSize(glyph.advance, face.Height()));
  struct Case {
    UINT flags;
    int penX;
    int top;
  } cases[] = {
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 10 + (80 - extent.cx) / 2, 5 + (30 - extent.cy) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 90 - extent.cx, 35 - extent.cy},
      {DT_CENTER | DT_VCENTER, 10 + (80 - extent.cx) / 2, 5},  // no vertical centring without single line
  };
  for (const Case& c : cases) {
    MemoryDC n(100, 40);
    n.dc.SelectObject(&font);
    n.dc.SetTextColor(kBlue);
    n.dc.SetBkMode(TRANSPARENT);
    n.dc.DrawText("I", &box, c.flags);
    CRect ink = InkBox(n.dc, 100, 40, kBlue);
    EXPECT_EQ(ink.left, c.penX + glyph.left) << c.flags;
    EXPECT_EQ(ink.top, c.top + face.Ascent() - glyph.top) << c.flags;
  }

  // DT_CALCRECT measures without drawing; word breaks make more lines.
  CRect calc(0, 0, 30, 0);
  MemoryDC k(100, 40);
  k.dc.SelectObject(&font);
  // Within 30 pixels each of the three words gets a line of its own. The return value is the
  // height of the text, and the rectangle is changed to the measured size.
  EXPECT_EQ(k.dc.DrawText("Ab Cd Ef", &calc, DT_WORDBREAK | DT_CALCRECT), 3 * face.Height());
  EXPECT_EQ(calc.Height(), 3 * face.Height());
  EXPECT_LE(calc.Width(), 30);
  EXPECT_TRUE(InkBox(k.dc, 100, 40, kBlack).IsRectEmpty());
}

// Captions write an ampersand as "&&"; a single one marks a key letter and is not drawn.
TEST(GdiTest, DrawTextShowsADoubledAmpersandAsOne) {
  CFont font;
  font.CreatePointFont(100, "Tahoma");
  // Returns the pixels of the text drawn on a fresh bitmap, so two captions can be compared by
  // what they show, including any line under a key letter.
  const auto pixels = [&font](std::string_view text, UINT flags) {
    MemoryDC m(160, 20);
    m.dc.SelectObject(&font);
    m.dc.SetBkMode(TRANSPARENT);
    CRect box(0, 0, 160, 20);
    m.dc.DrawText(text, &box, DT_LEFT | DT_SINGLELINE | flags);
    std::vector<COLORREF> all;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 160; ++x) all.push_back(m.dc.GetPixel(x, y));
    return all;
  };
  // In "A&&&B" the first two make one ampersand and the third marks the B, leaving "A&B". An
  // ampersand at the very end has no letter to mark and is drawn as it stands.
  const struct {
    const char* caption;
    const char* shown;
  } cases[] = {{"Set Date && Time", "Set Date & Time"}, {"&Save", "Save"}, {"A&&&B", "A&B"}, {"a trailing &", "a trailing &"}};
  for (const auto& c : cases) {
    EXPECT_EQ(pixels(c.caption, 0), pixels(c.shown, DT_NOPREFIX)) << c.caption;
    // Drawn without prefix handling the two texts must differ; otherwise the equality above would
    // hold even if the ampersands were not treated at all. The trailing case is skipped because
    // its two strings are the same.
    if (std::string_view(c.caption) != c.shown) {
      EXPECT_NE(pixels(c.caption, DT_NOPREFIX), pixels(c.shown, DT_NOPREFIX)) << c.caption;
    }
  }
  // Measuring has to treat the ampersands as drawing does, or a caption would be centred by a
  // width it does not have.
  CRect measured(0, 0, 160, 0), plain(0, 0, 160, 0);
  MemoryDC k(10, 10);
  k.dc.SelectObject(&font);
  k.dc.DrawText("Set Date && Time", &measured, DT_SINGLELINE | DT_CALCRECT);
  k.dc.DrawText("Set Date & Time", &plain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(measured, plain);
}

TEST(GdiTest, OpaqueTextFillsItsCellAndClippingKeepsTextInsideTheRectangle) {
  CFont font;
  font.CreatePointFont(100, "Tahoma");
  MemoryDC m(60, 30);
  m.dc.SelectObject(&font);
  m.dc.SetBkColor(kRed);
  // The background mode is not set, so the context's initial opaque mode applies: the red cell
  // starts at the text position and is as high as the extent, while the text is black.
  m.dc.TextOut(2, 2, "Hi");
  const CSize extent = m.dc.GetTextExtent("Hi");
  EXPECT_EQ(InkBox(m.dc, 60, 30, kRed).left, 2);
  EXPECT_EQ(InkBox(m.dc, 60, 30, kRed).bottom, 2 + extent.cy);
  EXPECT_FALSE(InkBox(m.dc, 60, 30, kBlack).IsRectEmpty());

  MemoryDC c(60, 30);
  c.dc.SelectObject(&font);
  c.dc.SetBkMode(TRANSPARENT);
  CRect tiny(0, 0, 3, 30);
  c.dc.DrawText("WWWW", &tiny, DT_LEFT);
  // The text is far wider than the 3 pixel rectangle and is cut at its right edge. DT_NOCLIP below
  // lets the same text run on.
  EXPECT_LE(InkBox(c.dc, 60, 30, kBlack).right, 3);
  CRect free(0, 0, 3, 30);
  c.dc.DrawText("WWWW", &free, DT_LEFT | DT_NOCLIP);
  EXPECT_GT(InkBox(c.dc, 60, 30, kBlack).right, 10);
}

TEST(GdiTest, ACjkCaptionRendersWithTheCjkFaceAndLatinWithTheSansFace) {
  CFont font;
  font.CreatePointFont(110, "Arial Unicode MS");
  const FontFace& face = *font.Face();
  // The file is chosen per character, so one caption can mix files while its font stays a single
  // face.
  EXPECT_EQ(face.FileFor(U'Q'), "LiberationSans-Regular.ttf");
  EXPECT_EQ(face.FileFor(U'\u0394'), "LiberationSans-Regular.ttf");  // the ΔX readouts
  EXPECT_EQ(face.FileFor(U'\u6CE2'), "wqy-microhei.ttc");            // 波
  EXPECT_EQ(face.FileFor(U'\uD55C'), "wqy-microhei.ttc");            // 한

  const std::string caption = "\xE6\xB3\xA2\xE5\xBD\xA2 Quorlin";  // 波形
  MemoryDC m(200, 30);
  m.dc.SelectObject(&font);
  m.dc.SetBkMode(TRANSPARENT);
  CRect box(0, 0, 200, 30);
  m.dc.DrawText(caption, &box, DT_LEFT | DT_SINGLELINE);
  // Each CJK glyph has ink of its own inside its advance.
  const FontFace::Glyph& bo = face.GetGlyph(U'\u6CE2');
  EXPECT_GT(bo.width * bo.height, 0);
  // The scan stops at the first character's advance, so ink of the second cannot make the box look
  // large enough.
  CRect first = InkBox(m.dc, bo.advance, 30, kBlack);
  EXPECT_GT(first.Width(), bo.advance / 2);
  EXPECT_GT(first.Height(), face.PixelHeight() / 2);
  // The width is counted over decoded characters, not over the bytes of the UTF-8 string.
  EXPECT_EQ(m.dc.GetTextExtent(caption).cx, face.TextWidth(DecodeUtf8(caption)));

  // The same calls give the same pixels.
  MemoryDC again(200, 30);
  again.dc.SelectObject(&font);
  again.dc.SetBkMode(TRANSPARENT);
  again.dc.DrawText(caption, &box, DT_LEFT | DT_SINGLELINE);
  EXPECT_EQ(again.Picture(0, 0, 200, 30), m.Picture(0, 0, 200, 30));
}

TEST(GdiTest, ImagesDrawScaledWithAlpha) {
  Image image;
  image.width = 2;
  image.height = 1;
  // Alpha is in the top byte and red in the lowest, the byte order of a COLORREF with alpha added.
  // Scaled to 4 by 2, each source pixel fills a 2 by 2 block.
  image.pixels = {0xFF0000FFu /* opaque red */, 0x800000FFu /* half red */};
  MemoryDC m(4, 2);
  DrawImage(m.dc, CRect(0, 0, 4, 2), image);
  EXPECT_EQ(m.dc.GetPixel(1, 1), kRed);
  // White shows through with weight 255 - 128 = 127, rounded by adding half the divisor: (32385 +
  // 127) / 255 = 127. Red stays 255, as it is full in both the picture and the background.
  const BYTE half = static_cast<BYTE>((255 * 127 + 127) / 255);
  EXPECT_EQ(m.dc.GetPixel(2, 0), RGB(255, half, half));
  // Only the second source pixel, which must then fill the whole target with no share of the
  // first.
  const RECT part{1, 0, 2, 1};
  MemoryDC p(2, 1);
  DrawImage(p.dc, CRect(0, 0, 2, 1), image, &part);
  EXPECT_EQ(p.dc.GetPixel(0, 0), RGB(255, half, half));
}

// Every way of putting pixels on a surface leaves the excluded rectangles (the windows
// above the one being painted) alone, and draws the rest of the clip.
TEST(GdiTest, EveryDrawingOperationLeavesTheExcludedRectanglesAlone) {
  MemoryDC red(8, 6);
  CBrush redBrush(kRed);
  red.dc.FillRect(CRect(0, 0, 8, 6), &redBrush);
  Image redImage;
  redImage.width = 1;
  redImage.height = 1;
  redImage.pixels = {0xFF0000FFu};
  CFont font;
  font.CreatePointFont(400, "Tahoma");
  struct Case {
    const char* name;
    std::function<void(CDC&)> draw;
  };
  const std::vector<Case> cases = {
      {"fill", [&](CDC& dc) { dc.FillRect(CRect(0, 0, 8, 6), &redBrush); }},
      {"pixels",
       [&](CDC& dc) {
         for (int y = 0; y < 6; ++y)
           for (int x = 0; x < 8; ++x) dc.SetPixel(x, y, kRed);
       }},
      {"rectangle",
       [&](CDC& dc) {
         dc.SelectObject(&redBrush);
         dc.SelectStockObject(NULL_PEN);
         // Without a pen the shape is one pixel short, so 9 by 7 is needed to fill the same 8 by 6
         // area as the other cases.
         dc.Rectangle(0, 0, 9, 7);
       }},
      {"blit", [&](CDC& dc) { dc.BitBlt(0, 0, 8, 6, &red.dc, 0, 0, SRCCOPY); }},
      {"stretch", [&](CDC& dc) { dc.StretchBlt(0, 0, 8, 6, &red.dc, 0, 0, 4, 3, SRCCOPY); }},
      {"image", [&](CDC& dc) { DrawImage(dc, CRect(0, 0, 8, 6), redImage); }},
      {"opaque text",
       [&](CDC& dc) {
         dc.SelectObject(&font);
         dc.SetBkColor(kRed);
         // A space has no ink, so the opaque background does all the painting. The cell starts 10
         // pixels above the area, and the 40 point font makes it large enough to cover the whole
         // clip.
         dc.TextOut(0, -10, " ");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clip and the exclusions are in surface pixels while the drawing is logical, shifted by
    // (1, 1). Every case has to give the same picture; the third exclusion lies off the surface
    // and must change nothing.
    auto surface = std::make_shared<Surface>(10, 8, kWhite);
    // Origin (1, 1); the clip leaves out the surface's edge; two excluded areas overlap.
    CDC dc(surface, CPoint(1, 1), CRect(1, 1, 9, 7), {CRect(3, 2, 6, 4), CRect(5, 3, 7, 5), CRect(20, 0, 30, 8)});
    c.draw(dc);
    std::vector<std::string> rows;
    for (int y = 0; y < 8; ++y) {
      std::string row;
      for (int x = 0; x < 10; ++x) row += surface->GetPixel(x, y) == kRed ? 'r' : '.';
      rows.push_back(row);
    }
    EXPECT_EQ(rows, (Rows{"..........", ".rrrrrrrr.", ".rr...rrr.", ".rr....rr.", ".rrrr..rr.", ".rrrrrrrr.",
                          ".rrrrrrrr.", ".........."}));
  }
}

// What a paint leaves alone: the parts of the update box that none of the invalidated
// areas covers, drawn as a map of the box ('#' covered by an area, '.' uncovered) so that
// the parts' shapes show; the parts never overlap.
TEST(GdiTest, UncoveredPartsAreWhatNoAreaCovers) {
  const CRect box(0, 0, 6, 5);
  struct Case {
    const char* name;
    std::vector<CRect> areas;
    Rows map;
  };
  const std::vector<Case> cases = {
      {"top and bottom strips", {CRect(0, 0, 6, 1), CRect(0, 4, 6, 5)}, {"######", "......", "......", "......", "######"}},
      {"the whole box", {CRect(0, 0, 6, 5)}, {"######", "######", "######", "######", "######"}},
      {"overlapping corners", {CRect(0, 0, 4, 3), CRect(2, 2, 6, 5)}, {"####..", "####..", "######", "..####", "..####"}},
      {"an area reaching outside", {CRect(-5, 1, 2, 9)}, {"......", "##....", "##....", "##....", "##...."}},
      {"no area", {}, {"......", "......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as if all were covered; each returned part then clears its own pixels. A pixel that
    // is already cleared means two parts overlap. The box begins at (0, 0), so its coordinates
    // serve as indexes.
    Rows map(5, std::string(6, '#'));
    for (const CRect& part : UncoveredParts(box, c.areas)) {
      for (int y = part.top; y < part.bottom; ++y)
        for (int x = part.left; x < part.right; ++x) {
          ASSERT_EQ(map[y][x], '#') << "parts overlap at " << x << "," << y;
          map[y][x] = '.';
        }
    }
    EXPECT_EQ(map, c.map);
  }
}

// A memory context narrowed to another context's clip and exclusions draws only where
// that one may.
TEST(GdiTest, AClipNarrowedAndExcludedLeavesTheRestAlone) {
  auto screen = std::make_shared<Surface>(8, 4, kWhite);
  CDC painting(screen, CPoint(0, 0), CRect(1, 0, 7, 4), {CRect(3, 1, 5, 3)});
  EXPECT_EQ(painting.GetClipBox(), CRect(1, 0, 7, 4));
  EXPECT_EQ(painting.GetExcludedRects(), (std::vector<CRect>{CRect(3, 1, 5, 3)}));
  MemoryDC memory(8, 4);
  const CRect box = painting.GetClipBox();
  // The region is still simple here because the exclusions are added only afterwards. Both
  // contexts have their origin at (0, 0), so the rectangles carry over unchanged.
  ASSERT_EQ(memory.dc.IntersectClipRect(box.left, box.top, box.right, box.bottom), SIMPLEREGION);
  for (const CRect& r : painting.GetExcludedRects()) memory.dc.ExcludeClipRect(r);
  memory.dc.FillSolidRect(CRect(0, 0, 8, 4), kRed);
  Rows rows;
  for (int y = 0; y < 4; ++y) {
    std::string row;
    // Read from the surface and not through the context, so the narrowed clip plays no part in the
    // reading.
    for (int x = 0; x < 8; ++x) row += memory.bitmap.GetSurface()->GetPixel(x, y) == kRed ? 'r' : '.';
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (Rows{".rrrrrr.", ".rr..rr.", ".rr..rr.", ".rrrrrr."}));
}

TEST(GdiTest, PngEncodesAndDecodesLosslesslyAndBadDataIsRefused) {
  Surface s(3, 2, kWhite);
  s.SetPixel(0, 0, RGB(1, 2, 3));
  s.SetPixel(2, 1, RGB(250, 128, 7));
  std::string png;
  ASSERT_TRUE(EncodePng(s, png));
  Image back;
  ASSERT_TRUE(DecodeImage(png, back));
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  // A decoded pixel has the colour in COLORREF order with alpha on top, and a surface is written
  // as fully opaque.
  EXPECT_EQ(back.At(0, 0), 0xFF000000u | RGB(1, 2, 3));
  EXPECT_EQ(back.At(2, 1), 0xFF000000u | RGB(250, 128, 7));
  // The PNG signature and header chunk take 33 bytes together, so 30 bytes end inside the header.
  // The next input begins with JPEG's marker bytes, but no picture follows.
  EXPECT_FALSE(DecodeImage(png.substr(0, 30), back));
  EXPECT_FALSE(DecodeImage("\xFF\xD8\xFF not a jpeg", back));
  EXPECT_FALSE(DecodeImage("hello", back));
}

}  // namespace

namespace {

// A small solid-colour JPEG made with libjpeg's encoder.
std::string MakeJpeg(int w, int h, BYTE r, BYTE g, BYTE b) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself, and the caller has to free it. The
  // pointer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row;
  for (int x = 0; x < w; ++x) row.insert(row.end(), {r, g, b});
  while (info.next_scanline < info.image_height) {
    // The same row is handed over for each line of the picture; jpeg_write_scanlines moves
    // next_scanline on, which ends the loop.
    unsigned char* rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress does not release the output buffer. The bytes were copied into the
  // string before this.
  std::free(buffer);
  return out;
}

TEST(GdiTest, JpegFilesOfTheDeviceDecodeOpaque) {
  test::TempRoot root;
  ASSERT_EQ(CreateDirectory("\\NAND Flash\\Help"), FileResult::Ok);
  ASSERT_EQ(ReplaceFileBytes("\\NAND Flash\\Help\\page.jpg", MakeJpeg(16, 8, 200, 100, 50)), FileResult::Ok);
  Image image;
  // The file was written under another spelling, so this also checks that device paths are found
  // whatever their case.
  ASSERT_TRUE(LoadImageFile("\\nand flash\\HELP\\page.jpg", image));
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  const uint32_t p = image.At(7, 3);
  EXPECT_EQ(p >> 24, 255u);
  // JPEG is lossy, so the colours come back close to what was encoded but not exact; alpha has no
  // such slack, as the format stores none.
  EXPECT_NEAR(GetRValue(p), 200, 3);
  EXPECT_NEAR(GetGValue(p), 100, 3);
  EXPECT_NEAR(GetBValue(p), 50, 3);
  EXPECT_FALSE(LoadImageFile("\\NAND Flash\\Help\\missing.png", image));
  const std::string jpeg = MakeJpeg(16, 8, 1, 2, 3);
  // Cut to nothing, inside the second marker, and before the frame header: none of these pieces
  // gives a picture size.
  for (size_t cut : {size_t(0), size_t(3), size_t(20)}) EXPECT_FALSE(DecodeJpeg(jpeg.substr(0, cut), image)) << cut;
}

// The JPEG with the picture size in its frame header replaced: the data still codes
// a 16 x 8 picture, so a decoder that trusts the header sizes its buffers from it.
std::string WithFrameSize(std::string jpeg, unsigned width, unsigned height) {
  // FF C0 starts the baseline frame header. After the marker come two bytes of length and one of
  // precision, so the height is at offset 5 and the width at offset 7, high byte first.
  const size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) return {};
  jpeg[sof + 5] = static_cast<char>(height >> 8), jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8), jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

TEST(GdiTest, PicturesOverTheSizeCapAreRefusedBeforeDecoding) {
  const struct {
    // The cap is on each side by itself: exactly the limit is accepted in either direction and one
    // more is refused. 65535 is the largest side the two-byte fields can hold.
    unsigned width, height;
    bool accepted;
  } cases[] = {
      {kMaxImageSide, 2, true}, {2, kMaxImageSide, true}, {kMaxImageSide + 1, 2, false},
      {2, kMaxImageSide + 1, false}, {65535, 65535, false},
  };
  const std::string jpeg = MakeJpeg(16, 8, 10, 20, 30);
  for (const auto& c : cases) {
    Image image;
    const std::string patched = WithFrameSize(jpeg, c.width, c.height);
    ASSERT_FALSE(patched.empty());
    // An accepted size is far larger than the 16 x 8 picture that is coded, and decoding still has
    // to succeed at the size in the header.
    EXPECT_EQ(DecodeJpeg(patched, image), c.accepted) << c.width << " x " << c.height;
    if (c.accepted) {
      EXPECT_EQ(image.width * image.height, static_cast<int>(c.width * c.height));
    }
    // The product is unsigned, and 65535 * 65535 = 4294836225 still fits in 32 bits. The other
    // cases have a side of 2 and stay below the bound, so only that one is skipped.
    if (c.width * c.height > kMaxImageSide * 4) continue;  // a real PNG that large is not worth making here
    Surface surface(static_cast<int>(c.width), static_cast<int>(c.height), kWhite);
    std::string png;
    ASSERT_TRUE(EncodePng(surface, png));
    EXPECT_EQ(DecodePng(png, image), c.accepted) << c.width << " x " << c.height;
  }
}

}  // namespace

// Chinese and Japanese are written without spaces: a wrapped line of them breaks between
// any two characters, while a word of other letters still breaks only at spaces.
TEST(GdiTest, WordBreakWrapsChineseAndJapaneseBetweenCharacters) {
  CFont font;
  font.CreatePointFont(100, "Arial Unicode MS");
  MemoryDC m(10, 10);
  m.dc.SelectObject(&font);
  // One full-width character gives both the unit for the widths below and, as its height, the
  // height of a line.
  const CSize glyph = m.dc.GetTextExtent("漢");
  // Seven characters at three to a line make lines of 3, 3 and 1. In the mixed cases the width
  // just fits the text up to a Chinese or Japanese character, so the break must come right after
  // it, with no space there.
  struct Case {
    const char* text;
    int width;
    int lines;
  } cases[] = {
      {"漢字漢字", 2 * glyph.cx, 2},
      {"ファイルを削除", 3 * glyph.cx, 3},
      {"「OK」を押す", m.dc.GetTextExtent("「OK」を").cx, 2},
      {"Ab 漢字", m.dc.GetTextExtent("Ab 漢").cx, 2},
      {"Abcdefgh", glyph.cx, 1},  // too wide, but a word alone is never split
  };
  for (const Case& c : cases) {
    CRect calc(0, 0, c.width, 0);
    // DT_CALCRECT returns the height without drawing, so the number of lines can be read from it
    // and the small bitmap does not matter.
    EXPECT_EQ(m.dc.DrawText(c.text, &calc, DT_WORDBREAK | DT_CALCRECT), c.lines * glyph.cy) << c.text;
  }
}
