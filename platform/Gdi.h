// Drawing: 32-bit RGB surfaces and device contexts with pens, brushes, fonts and
// bitmaps, shaped as the instrument's painting code calls them. Every surface pixel
// holds a COLORREF (0x00BBGGRR). The same calls always give the same pixels: lines
// and shapes follow fixed integer rules and text is rendered without anti-aliasing.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace platform {

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(LONG x0, LONG y0) { x = x0, y = y0; }
  CPoint(POINT p) : POINT(p) {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(LONG w, LONG h) { cx = w, cy = h; }
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

// A rectangle whose right and bottom edges lie outside it.
class CRect : public RECT {
 public:
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) { SetRect(l, t, r, b); }
  CRect(const RECT& r) : RECT(r) {}
  CRect(POINT topLeft, SIZE size) { SetRect(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy); }
  void SetRect(LONG l, LONG t, LONG r, LONG b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void OffsetRect(LONG dx, LONG dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void InflateRect(LONG dx, LONG dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
  void DeflateRect(LONG dx, LONG dy) { InflateRect(-dx, -dy); }
  // False (and an empty rectangle) when a and b do not overlap.
  bool IntersectRect(const RECT& a, const RECT& b);
  bool UnionRect(const RECT& a, const RECT& b);
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  // An exact match, so that C++20's reversed candidates do not make CRect == CRect ambiguous.
  bool operator==(const CRect& o) const { return *this == static_cast<const RECT&>(o); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};

inline bool PtInRect(const RECT* r, POINT p) { return CRect(*r).PtInRect(p); }

// The parts of box that none of areas covers, as rectangles that do not overlap.
std::vector<CRect> UncoveredParts(const CRect& box, const std::vector<CRect>& areas);

// A block of 32-bit pixels. Surfaces drawn from several threads (the screen) carry a
// lock that every drawing call holds while it writes.
class Surface {
 public:
  Surface(int width, int height, COLORREF fill = RGB(0, 0, 0));
  // Copies take the pixels; each surface has its own lock.
  Surface(const Surface& other) : m_width(other.m_width), m_height(other.m_height), m_pixels(other.m_pixels) {}
  Surface(Surface&& other) noexcept
      : m_width(other.m_width), m_height(other.m_height), m_pixels(std::move(other.m_pixels)) {}
  Surface& operator=(const Surface&) = delete;
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
  const uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
  COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
  void SetPixel(int x, int y, COLORREF c);
  void Fill(COLORREF c);
  std::recursive_mutex& Lock() { return m_lock; }
  // Counts the writes to the pixels: whoever writes through Row calls MarkChanged with
  // the rows it wrote [top, bottom), so that a reader can tell that the picture, or a
  // row of it, is still the one it saw. RowChanges(y) is the count of the last write
  // to row y (0: none); it is read and written under the lock.
  void MarkChanged() { MarkChanged(0, m_height); }
  void MarkChanged(int top, int bottom);
  uint64_t Changes() const { return m_changes.load(std::memory_order_relaxed); }
  uint64_t RowChanges(int y) const { return m_rowChanges[static_cast<size_t>(y)]; }

  // Kept in a picture by the screen's compositor: the change counts of what it was last
  // composed from, so that the next compose into it redoes only the rows that changed.
  struct ComposedFrom {
    uint64_t display = 0, layout = 0, frame = 0;
    uint64_t picture = ~uint64_t{0};  // this surface's own count then; none before a compose
  };
  ComposedFrom& Composed() { return m_composed; }

 private:
  int m_width;
  int m_height;
  std::vector<uint32_t> m_pixels;
  std::vector<uint64_t> m_rowChanges = std::vector<uint64_t>(static_cast<size_t>(m_height), 0);
  std::recursive_mutex m_lock;
  std::atomic<uint64_t> m_changes{0};
  ComposedFrom m_composed;
};
using SurfacePtr = std::shared_ptr<Surface>;

// Pen styles, stock objects, background modes, raster operations, DrawText flags
// and font weights, with their standard values.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

// Screen resolution for point sizes: a 10-point font is 13 pixels high.
constexpr int kLogPixelsY = 96;

struct LOGFONT {
  LONG lfHeight = 0;  // < 0: character height in pixels; > 0: cell height; 0: default
  LONG lfWidth = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  std::string lfFaceName;
};

struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmAveCharWidth = 0;
};

// Private data of the drawing objects; copies of an object share it.
struct PenData;
struct BrushData;
class FontFace;  // a face name, weight and pixel size, rendered through FreeType

class CDC;

class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
  BOOL DeleteObject();
  BOOL CreateStockObject(int index);
  bool IsValid() const { return m_pen || m_brush || m_font || m_bitmap; }

 protected:
  friend class CDC;
  std::shared_ptr<const PenData> m_pen;
  std::shared_ptr<const BrushData> m_brush;
  std::shared_ptr<const FontFace> m_font;
  SurfacePtr m_bitmap;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
};

class CFont : public CGdiObject {
 public:
  // pointSize in tenths of a point (120 = 12 pt); the device context is not needed.
  BOOL CreatePointFont(int pointSize, std::string_view faceName, CDC* dc = nullptr);
  BOOL CreateFontIndirect(const LOGFONT* font);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, std::string_view faceName);
  // The face that renders text in this font (null before creation).
  const FontFace* Face() const { return m_font.get(); }
  // The logical font this font was made from (character height, weight, face name);
  // 0 before creation.
  int GetLogFont(LOGFONT* font) const;
};

class CBitmap : public CGdiObject {
 public:
  BOOL CreateBitmap(int width, int height);  // a white 32-bit bitmap
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  // A copy of the program's bitmap resource of that id (see BitmapResource.h).
  BOOL LoadBitmap(UINT resourceId);
  // A bitmap that draws into an existing surface (for example the screen's plane).
  BOOL Attach(SurfacePtr surface);
  CSize GetBitmapDimension() const;
  const SurfacePtr& GetSurface() const { return m_bitmap; }
};

// A device context: a target surface seen through an origin and a clip rectangle,
// plus the selected pen, brush, font and text settings.
class CDC {
 public:
  CDC();
  // A context on a surface whose logical (0, 0) is the surface pixel origin and which
  // draws only inside clip and outside every excluded rectangle (surface coordinates).
  CDC(SurfacePtr target, CPoint origin, CRect clip, std::vector<CRect> excluded = {});
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // A memory context: draws nothing until a bitmap is selected into it.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  CGdiObject* SelectStockObject(int index);

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return m_bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return m_bkMode; }

  COLORREF SetPixel(int x, int y, COLORREF color);
  COLORREF GetPixel(int x, int y) const;
  CPoint MoveTo(int x, int y);
  // Draws from the current position up to, but not including, (x, y).
  BOOL LineTo(int x, int y);
  BOOL Polyline(const POINT* points, int count);
  // Outline with the pen, inside with the brush. With the null pen the filled area
  // ends one pixel short of the right and bottom edges.
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(LPCRECT rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
  BOOL RoundRect(LPCRECT rect, POINT corner) {
    return RoundRect(rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
  }
  BOOL Ellipse(int left, int top, int right, int bottom);
  void FillRect(LPCRECT rect, CBrush* brush);
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FrameRect(LPCRECT rect, CBrush* brush);

  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
  // Nearest-pixel scaling (SRCCOPY).
  BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, DWORD rop);

  // Text is UTF-8. DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE; without it
  // the lines start at the top. "&&" draws one '&' and a single '&' before a character is
  // not drawn, unless DT_NOPREFIX. Returns the height of the text.
  int DrawText(std::string_view text, LPRECT rect, UINT format);
  int DrawText(std::string_view text, const RECT& rect, UINT format) {
    RECT r = rect;
    return DrawText(text, &r, format);
  }
  BOOL TextOut(int x, int y, std::string_view text);
  // For the text log: the texts drawn inside the rectangle (logical coordinates) read as
  // this one text (a label drawn in another colour into a gap of a line).
  void RecordComposedText(const CRect& rect, std::string_view text);
  CSize GetTextExtent(std::string_view text) const;
  BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

  // The surface this context draws on (null for a memory context without a bitmap).
  const SurfacePtr& Target() const { return m_target; }
  CPoint GetViewportOrg() const { return m_origin; }
  // Logical (0, 0) falls on surface pixel (x, y) from now on; gives the old origin.
  CPoint SetViewportOrg(int x, int y) { return std::exchange(m_origin, CPoint(x, y)); }
  CRect GetClipBox() const;  // logical coordinates
  // Narrows the clip to the rectangle (logical coordinates); gives NULLREGION when
  // nothing is left to draw on, else SIMPLEREGION (or COMPLEXREGION with windows above).
  int IntersectClipRect(int left, int top, int right, int bottom);
  // Draws nothing on the rectangle from now on (logical coordinates).
  void ExcludeClipRect(const CRect& rect);
  // The rectangles inside the clip box that the context may not draw on (logical
  // coordinates): the windows above its own, and what a paint does not update.
  std::vector<CRect> GetExcludedRects() const;
  // Narrows the clip to where `other` may draw (its clip box less its excluded
  // rectangles, both contexts' logical coordinates taken as one): an off-screen picture
  // of a paint draws only what the paint shows.
  void IntersectClipOf(const CDC& other);
  // How much of rect (logical coordinates) the context may draw on.
  enum class Reach { kNone, kPart, kAll };
  Reach Reaches(const CRect& rect) const;
  // Calls run(x0, x1) for each piece of surface row y between x0 and x1 (exclusive,
  // surface coordinates) that the context may draw on: inside the clip and outside
  // the windows that lie above the one it draws for.
  template <class Run>
  void ForEachDrawableRun(int y, int x0, int x1, Run run) const;

 protected:
  // Points the context at a surface: logical (0, 0) is surface pixel origin, and it
  // draws only inside clip and outside the excluded rectangles (surface coordinates).
  void SetTarget(SurfacePtr target, CPoint origin, CRect clip, std::vector<CRect> excluded = {});

 private:
  struct Span;
  class Drawing;
  // Fills within a drawing call (a Drawing held), which marks the rows changed.
  void FillSpan(int y, int x0, int x1, COLORREF color);  // logical, x1 exclusive
  void PenPoint(int x, int y, int step);
  void FillShape(const std::vector<Span>& spans, bool outline);
  std::vector<Span> RoundRectSpans(int left, int top, int right, int bottom, int ew, int eh) const;
  void DrawTextLine(int x, int y, std::string_view text, const CRect& clip);
  const FontFace& CurrentFace() const;
  template <class T>
  T* Keep(const T& old);

  SurfacePtr m_target;
  CPoint m_origin;
  CRect m_clip;                   // surface coordinates
  std::vector<CRect> m_excluded;  // surface coordinates, inside m_clip
  bool m_memory = false;
  CPen m_pen;
  CBrush m_brush;
  CFont m_font;
  CBitmap m_bitmap;
  COLORREF m_textColor;
  COLORREF m_bkColor;
  int m_bkMode;
  CPoint m_position;
  // Objects handed back by SelectObject, kept alive for the life of the context so
  // that the caller can select them again (the last 256 of them: a ring whose oldest
  // entry is at m_oldestReturned once it is full).
  std::vector<std::unique_ptr<CGdiObject>> m_returned;
  size_t m_oldestReturned = 0;
  // The drawing calls under way (one inside another), and the target rows they wrote.
  int m_drawingDepth = 0;
  int m_drawnTop = std::numeric_limits<int>::max(), m_drawnBottom = std::numeric_limits<int>::min();
};

template <class Run>
void CDC::ForEachDrawableRun(int y, int x0, int x1, Run run) const {
  if (y < m_clip.top || y >= m_clip.bottom) return;
  int x = std::max(x0, static_cast<int>(m_clip.left));
  const int end = std::min(x1, static_cast<int>(m_clip.right));
  auto onRow = [y](const CRect& r) { return y >= r.top && y < r.bottom; };
  while (x < end) {
    bool covered = false;
    for (const CRect& r : m_excluded)
      if (onRow(r) && x >= r.left && x < r.right) x = r.right, covered = true;
    if (covered) continue;
    int stop = end;
    for (const CRect& r : m_excluded)
      if (onRow(r) && r.left > x && r.left < stop) stop = r.left;
    run(x, stop);
    x = stop;
  }
}

// The font the contexts start with (Tahoma, 10 point).
const FontFace& DefaultFontFace();

}  // namespace platform
