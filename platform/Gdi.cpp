/*
 * Draws lines, shapes, text and bitmap copies in software into 32-bit pixel surfaces, behind an
 * interface in the style of Windows GDI. A device context holds a target surface, an origin, a
 * clip box and a list of excluded rectangles; callers pass logical coordinates, and the origin is
 * added on the way to the surface. Shapes and text are reduced to horizontal spans that end in
 * FillSpan, while StretchBlt moves rows itself; both ask ForEachDrawableRun which stretches of a
 * row may be written. Span drawing runs under a Drawing object, which locks the target and reports
 * the touched rows at the end. Pens, brushes, fonts and bitmaps are handles to shared data, so
 * selecting one copies a pointer.
 */
#include "platform/Gdi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/FittingFont.h"
#include "platform/Font.h"
#include "platform/TextRecord.h"

namespace platform {

// Shared as const once made: a pen selected into a context keeps its look when the caller's CPen
// is deleted or created anew.
struct PenData {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

// When hollow is set the colour is not used: FillRect and FillShape test hollow first.
struct BrushData {
  bool hollow = false;
  COLORREF color = 0;
};

// One row of a shape in logical coordinates: x0 = 2 and x1 = 5 cover the pixels 2, 3 and 4.
struct CDC::Span {
  int y;
  int x0;
  int x1;  // exclusive
};

namespace {

std::shared_ptr<const PenData> MakePen(int style, int width, COLORREF color) {
  // A width of 0 or less becomes 1, so the drawing code can count on at least one pixel. The mask
  // keeps the top byte zero, as in the stored surface pixels.
  return std::make_shared<const PenData>(PenData{style, std::max(width, 1), color & 0xFFFFFF});
}

std::shared_ptr<const BrushData> MakeBrush(bool hollow, COLORREF color) {
  return std::make_shared<const BrushData>(BrushData{hollow, color & 0xFFFFFF});
}

// Dash patterns of the pen styles (pixels on, pixels off).
struct Dash {
  int on;
  int off;
};
Dash DashOf(int style) {
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    // An off length of 0 means a solid line; PenPoint tests it before it works out the place in
    // the pattern.
    default:
      return {1, 0};
  }
}

// Tenths of a point to pixels, rounded to the nearest: a point is 1/72 inch, so the divisor is 720
// and 360 is half of it. At 96 pixels per inch, 100 tenths give (9600 + 360) / 720 = 13.
int PointsToPixels(int tenths) { return (tenths * kLogPixelsY + 360) / 720; }

// Sets `count` pixels to one colour, eight at a time as a vector: the compiler leaves a
// plain fill loop at one pixel a step.
void FillPixels(uint32_t* to, size_t count, uint32_t color) {
  using Eight = uint32_t __attribute__((vector_size(32)));
  // Adding a scalar to a zero vector puts it into all eight lanes.
  const Eight eight = Eight{} + color;
  size_t i = 0;
  // memcpy asks for no alignment, so a run may start at any pixel. A count of 19 takes two steps
  // of eight here and leaves three pixels to the loop below.
  for (; i + 8 <= count; i += 8) std::memcpy(to + i, &eight, sizeof eight);
  for (; i < count; ++i) to[i] = color;
}

// Without a surface the result is an empty lock, so a context that has no target can still run its
// drawing calls. The mutex is recursive, so a thread that already holds the surface can take it
// again.
std::unique_lock<std::recursive_mutex> LockSurface(const SurfacePtr& s) {
  return s ? std::unique_lock<std::recursive_mutex>(s->Lock()) : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

// ---- rectangles and surfaces ----

bool CRect::IntersectRect(const RECT& a, const RECT& b) {
  // Either argument may be this rectangle itself: IntersectClipRect passes m_clip both as a source
  // and as the result.
  SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom));
  // Rectangles that do not meet give crossed edges (0 to 10 and 20 to 30 give left 20, right 10);
  // they are stored as the plain empty rectangle instead.
  if (IsRectEmpty()) {
    SetRectEmpty();
    return false;
  }
  return true;
}

bool CRect::UnionRect(const RECT& a, const RECT& b) {
  // An empty rectangle adds nothing, so its position does not stretch the union; only when both
  // are empty is the result empty.
  if (CRect(a).IsRectEmpty()) {
    *this = b;
  } else if (CRect(b).IsRectEmpty()) {
    *this = a;
  } else {
    SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom));
  }
  return !IsRectEmpty();
}

std::vector<CRect> UncoveredParts(const CRect& box, const std::vector<CRect>& areas) {
  // Bands between the areas' top and bottom edges; in each, the stretches of the box's
  // width that no area spanning the band covers.
  std::vector<LONG> edges{box.top, box.bottom};
  // Only edges strictly inside the box cut it. A box of 0,0 to 10,10 with one area of 2,3 to 5,6
  // gets the edges 0, 3, 6 and 10, and so three bands: the first and last stay whole, the middle
  // one leaves 0 to 2 and 5 to 10.
  for (const CRect& a : areas)
    for (LONG y : {a.top, a.bottom})
      if (y > box.top && y < box.bottom) edges.push_back(y);
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<CRect> parts;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const LONG top = edges[i], bottom = edges[i + 1];
    std::vector<std::pair<LONG, LONG>> covered;
    // Since the areas' own edges bound the bands, an area either spans a band fully or misses it;
    // there is no partial case.
    for (const CRect& a : areas)
      if (a.top <= top && a.bottom >= bottom && a.left < a.right) covered.emplace_back(a.left, a.right);
    std::sort(covered.begin(), covered.end());
    LONG x = box.left;
    for (const auto& [left, right] : covered) {
      // x is how far the band is covered so far, going left to right. Taking the larger of x and
      // right matters when a short area lies within a longer one, which would otherwise move x
      // back. An area that begins beyond the box yields the rest of the width here and then ends
      // the loop.
      if (left > x) parts.emplace_back(x, top, std::min(left, box.right), bottom);
      x = std::max(x, right);
      if (x >= box.right) break;
    }
    if (x < box.right) parts.emplace_back(x, top, box.right, bottom);
  }
  std::erase_if(parts, [](const CRect& r) { return r.IsRectEmpty(); });
  return parts;
}

// Negative sizes become 0. The pixel count reads m_width and m_height, so the class must declare
// those two before m_pixels; the cast keeps the product from overflowing an int.
Surface::Surface(int width, int height, COLORREF fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * m_height, fill & 0xFFFFFF) {}

COLORREF Surface::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
  return Row(y)[x];
}

void Surface::SetPixel(int x, int y, COLORREF c) {
  if (x >= 0 && y >= 0 && x < m_width && y < m_height) Row(y)[x] = c & 0xFFFFFF;
  MarkChanged(y, y + 1);
}

void Surface::Fill(COLORREF c) {
  std::fill(m_pixels.begin(), m_pixels.end(), c & 0xFFFFFF);
  MarkChanged();
}

// Each call takes a new number from the counter and stamps it on its rows, so a row with a higher
// stamp was marked later. The range is clamped first: rows 5 to 200 of a surface 100 high stamp 5
// to 99. An empty range still raises the counter but stamps no row.
void Surface::MarkChanged(int top, int bottom) {
  const uint64_t count = m_changes.fetch_add(1, std::memory_order_relaxed) + 1;
  top = std::clamp(top, 0, m_height);
  bottom = std::clamp(bottom, top, m_height);
  std::fill(m_rowChanges.begin() + top, m_rowChanges.begin() + bottom, count);
}

// ---- drawing objects ----

BOOL CGdiObject::DeleteObject() {
  const bool had = IsValid();
  m_pen.reset();
  m_brush.reset();
  m_font.reset();
  m_bitmap.reset();
  return had ? TRUE : FALSE;
}

BOOL CGdiObject::CreateStockObject(int index) {
  static const auto blackPen = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
  static const auto whitePen = MakePen(PS_SOLID, 1, RGB(255, 255, 255));
  static const auto nullPen = MakePen(PS_NULL, 1, 0);
  static const auto brushes = std::array<std::shared_ptr<const BrushData>, 6>{
      MakeBrush(false, RGB(255, 255, 255)), MakeBrush(false, RGB(192, 192, 192)),
      MakeBrush(false, RGB(128, 128, 128)), MakeBrush(false, RGB(64, 64, 64)),
      MakeBrush(false, RGB(0, 0, 0)),       MakeBrush(true, 0)};
  // The old content goes first, so an unknown index leaves the object empty as well as returning
  // FALSE.
  DeleteObject();
  // The index is used directly as the array position, so the brushes above must stay in the order
  // of the stock numbers from WHITE_BRUSH to NULL_BRUSH.
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) {
    m_brush = brushes[static_cast<size_t>(index)];
  } else if (index == WHITE_PEN) {
    m_pen = whitePen;
  } else if (index == BLACK_PEN) {
    m_pen = blackPen;
  } else if (index == NULL_PEN) {
    m_pen = nullPen;
  } else if (index == SYSTEM_FONT) {
    m_font = FontFace::Get("Tahoma", PointsToPixels(100), FW_NORMAL);
  } else {
    return FALSE;
  }
  return TRUE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  DeleteObject();
  m_pen = MakePen(style, width, color);
  return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  DeleteObject();
  m_brush = MakeBrush(false, color);
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSize, std::string_view faceName, CDC*) {
  LOGFONT font;
  // The negative sign asks for an em height rather than a cell height; pointSize is in tenths of a
  // point.
  font.lfHeight = -PointsToPixels(pointSize);
  font.lfFaceName = std::string(faceName);
  return CreateFontIndirect(&font);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
  DeleteObject();
  if (!font) return FALSE;
  // A negative height is the em itself, a positive one is a cell height that the face converts to
  // an em, and 0 stands for the default of 10 points.
  int em = font->lfHeight < 0   ? -font->lfHeight
           : font->lfHeight > 0 ? FontFace::EmForCellHeight(font->lfHeight, font->lfWeight)
                                : PointsToPixels(100);
  m_font = FontFace::Get(font->lfFaceName, em, font->lfWeight);
  return TRUE;
}

// The unnamed parameters are ignored. A weight of 0 means normal, and a height follows the sign
// rule of CreateFontIndirect.
BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       BYTE, std::string_view faceName) {
  LOGFONT font;
  font.lfHeight = height;
  font.lfWeight = weight == 0 ? FW_NORMAL : weight;
  font.lfItalic = italic;
  font.lfFaceName = std::string(faceName);
  return CreateFontIndirect(&font);
}

// Describes the face as made, not as asked for: the height comes back as a negative em, and the
// weight only as bold or normal. Passing the result to CreateFontIndirect therefore asks for the
// same size again, which SelectFittingFont builds on. Returns 0 without a font.
int CFont::GetLogFont(LOGFONT* font) const {
  if (!font || !m_font) return 0;
  font->lfHeight = -m_font->PixelHeight();
  font->lfWidth = 0;
  font->lfWeight = m_font->Bold() ? FW_BOLD : FW_NORMAL;
  font->lfItalic = 0;
  font->lfFaceName = m_font->Name();
  return 1;
}

// A new bitmap starts white. A size of 0 or less fails and leaves the object empty, the earlier
// bitmap being dropped already.
BOOL CBitmap::CreateBitmap(int width, int height) {
  DeleteObject();
  if (width <= 0 || height <= 0) return FALSE;
  m_bitmap = std::make_shared<Surface>(width, height, RGB(255, 255, 255));
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

// Shares the surface instead of copying it: what a context draws on the bitmap lands in the
// caller's surface.
BOOL CBitmap::Attach(SurfacePtr surface) {
  DeleteObject();
  m_bitmap = std::move(surface);
  return m_bitmap ? TRUE : FALSE;
}

CSize CBitmap::GetBitmapDimension() const {
  return m_bitmap ? CSize(m_bitmap->Width(), m_bitmap->Height()) : CSize();
}

const FontFace& DefaultFontFace() {
  // The static pointer keeps the face alive, so the returned reference stays valid.
  static const auto face = FontFace::Get("Tahoma", PointsToPixels(100), FW_NORMAL);
  return *face;
}

// ---- device contexts ----

CDC::CDC() : CDC(nullptr, CPoint(), CRect()) {}

// The stock objects selected here mean that a context has a pen and a brush from the start, and
// SelectObject refuses empty ones. LineTo, PenPoint and FillShape rely on this and use both
// without a null check.
CDC::CDC(SurfacePtr target, CPoint origin, CRect clip, std::vector<CRect> excluded)
    : m_textColor(RGB(0, 0, 0)), m_bkColor(RGB(255, 255, 255)), m_bkMode(OPAQUE) {
  SetTarget(std::move(target), origin, clip, std::move(excluded));
  m_pen.CreateStockObject(BLACK_PEN);
  m_brush.CreateStockObject(WHITE_BRUSH);
  m_font.CreateStockObject(SYSTEM_FONT);
}

// The clip and the exclusions come in surface coordinates, not logical ones. Afterwards the clip
// lies within the surface and each exclusion within the clip; without a target the clip stays
// empty, so nothing can be drawn.
void CDC::SetTarget(SurfacePtr target, CPoint origin, CRect clip, std::vector<CRect> excluded) {
  m_target = std::move(target);
  m_origin = origin;
  m_clip.SetRectEmpty();
  m_excluded.clear();
  if (m_target) m_clip.IntersectRect(clip, CRect(0, 0, m_target->Width(), m_target->Height()));
  for (const CRect& r : excluded) {
    CRect inside;
    if (inside.IntersectRect(r, m_clip)) m_excluded.push_back(inside);
  }
}

// The window is noted under this context's address, which a later context may get again; clearing
// the entry keeps the two apart.
CDC::~CDC() { SetContextWindow(this, nullptr); }

// Makes this a memory context: it has no target, and an empty clip, until a bitmap is selected.
// Only contexts marked here accept one.
BOOL CDC::CreateCompatibleDC(CDC*) {
  m_memory = true;
  m_target.reset();
  m_bitmap.DeleteObject();
  m_origin = CPoint();
  m_clip.SetRectEmpty();
  m_excluded.clear();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  m_target.reset();
  m_bitmap.DeleteObject();
  m_clip.SetRectEmpty();
  m_excluded.clear();
  return TRUE;
}

template <class T>
T* CDC::Keep(const T& old) {
  // The last kKept objects stay alive: once all are in use, the oldest one's place is
  // taken.
  constexpr size_t kKept = 256;
  auto kept = std::make_unique<T>(old);
  // The object lives on the heap, so its address holds when the vector grows.
  T* object = kept.get();
  if (m_returned.size() < kKept) {
    m_returned.push_back(std::move(kept));
  } else {
    m_returned[m_oldestReturned] = std::move(kept);
    m_oldestReturned = (m_oldestReturned + 1) % kKept;
  }
  return object;
}

CPen* CDC::SelectObject(CPen* pen) {
  // A null or empty object changes nothing and returns null, so the context never loses its
  // working pen this way.
  if (!pen || !pen->m_pen) return nullptr;
  CPen* old = Keep(m_pen);
  m_pen.m_pen = pen->m_pen;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush || !brush->m_brush) return nullptr;
  CBrush* old = Keep(m_brush);
  m_brush.m_brush = brush->m_brush;
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  if (!font || !font->m_font) return nullptr;
  CFont* old = Keep(m_font);
  m_font.m_font = font->m_font;
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Unlike the other kinds, an empty bitmap is accepted: it is what the first selection returns as
  // the old one, and selecting it again takes the target away.
  if (!m_memory || !bitmap) return nullptr;
  CBitmap* old = Keep(m_bitmap);
  m_bitmap.m_bitmap = bitmap->m_bitmap;
  m_target = bitmap->m_bitmap;
  m_origin = CPoint();
  // The new target starts with its whole area drawable; earlier clipping and exclusions belonged
  // to the old one.
  m_clip = m_target ? CRect(0, 0, m_target->Width(), m_target->Height()) : CRect();
  m_excluded.clear();
  return old;
}

// Finds the kind by which data the object holds and passes it on in a temporary of that type. The
// temporary may go at the end, because the typed overloads copy the shared pointer. An object
// holding nothing falls through to the bitmap case.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (!object) return nullptr;
  CPen pen;
  CBrush brush;
  CFont font;
  CBitmap bitmap;
  if (object->m_pen) {
    pen.m_pen = object->m_pen;
    return SelectObject(&pen);
  }
  if (object->m_brush) {
    brush.m_brush = object->m_brush;
    return SelectObject(&brush);
  }
  if (object->m_font) {
    font.m_font = object->m_font;
    return SelectObject(&font);
  }
  bitmap.m_bitmap = object->m_bitmap;
  return SelectObject(&bitmap);
}

CGdiObject* CDC::SelectStockObject(int index) {
  CGdiObject stock;
  if (!stock.CreateStockObject(index)) return nullptr;
  // The returned pointer is the copy made by Keep, so it outlives the local stock object.
  return SelectObject(&stock);
}

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color & 0xFFFFFF); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_bkColor, color & 0xFFFFFF); }
int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }

// Answers in logical coordinates and gives the outer box only; the excluded rectangles are listed
// by GetExcludedRects.
CRect CDC::GetClipBox() const {
  CRect box = m_clip;
  box.OffsetRect(-m_origin.x, -m_origin.y);
  return box;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  CRect area(left, top, right, bottom);
  area.OffsetRect(m_origin.x, m_origin.y);
  m_clip.IntersectRect(m_clip, area);
  // Exclusions are cut to the smaller clip, and those wholly outside it are dropped, so that an
  // empty list below really means a simple region.
  std::erase_if(m_excluded, [&](CRect& r) { return !r.IntersectRect(r, m_clip); });
  return m_clip.IsRectEmpty() ? NULLREGION : m_excluded.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void CDC::ExcludeClipRect(const CRect& rect) {
  CRect area = rect;
  area.OffsetRect(m_origin.x, m_origin.y);
  // An exclusion that misses the clip is not stored, since the clip only shrinks until a new
  // target is set.
  if (CRect inside; inside.IntersectRect(area, m_clip)) m_excluded.push_back(inside);
}

std::vector<CRect> CDC::GetExcludedRects() const {
  std::vector<CRect> rects = m_excluded;
  for (CRect& r : rects) r.OffsetRect(-m_origin.x, -m_origin.y);
  return rects;
}

// The other clip passes through logical coordinates, so it lands at the same logical place here
// even when the two origins differ.
void CDC::IntersectClipOf(const CDC& other) {
  const CRect box = other.GetClipBox();
  IntersectClipRect(box.left, box.top, box.right, box.bottom);
  for (const CRect& r : other.GetExcludedRects()) ExcludeClipRect(r);
}

CDC::Reach CDC::Reaches(const CRect& rect) const {
  CRect area = rect;
  area.OffsetRect(m_origin.x, m_origin.y);
  CRect inside;
  if (!inside.IntersectRect(area, m_clip)) return Reach::kNone;
  int64_t open = 0;
  // The parts do not overlap, so their areas can be added up even where exclusions overlap each
  // other. A 10 by 10 rectangle with its top 4 rows excluded has 60 of 100 pixels open, which is
  // kPart.
  for (const CRect& part : UncoveredParts(inside, m_excluded)) open += int64_t{part.Width()} * part.Height();
  if (open == 0) return Reach::kNone;
  // Both tests are needed: the first fails when the clip cuts the rectangle, the second when an
  // exclusion takes pixels from it.
  return inside == area && open == int64_t{area.Width()} * area.Height() ? Reach::kAll : Reach::kPart;
}

// Held by each drawing call that fills spans: the target's lock; at the end of the
// outermost call the rows it wrote are marked changed on the target, once.
class CDC::Drawing {
 public:
  // The depth lets drawing calls nest: inner ones only add to the row range, and the outermost one
  // reports it.
  explicit Drawing(CDC& dc) : m_dc(dc), m_lock(LockSurface(dc.m_target)) { ++dc.m_drawingDepth; }
  ~Drawing() {
    // An empty range means that no pixel was written. This also covers a missing target, because
    // FillSpan returns before it touches the range.
    if (--m_dc.m_drawingDepth > 0 || m_dc.m_drawnTop >= m_dc.m_drawnBottom) return;
    // The lock is a member and is released only after this body, so the rows are marked while the
    // surface is still held.
    m_dc.m_target->MarkChanged(m_dc.m_drawnTop, m_dc.m_drawnBottom);
    // These extremes stand for an empty range: the first min and max in FillSpan replace both.
    m_dc.m_drawnTop = std::numeric_limits<int>::max();
    m_dc.m_drawnBottom = std::numeric_limits<int>::min();
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

 private:
  CDC& m_dc;
  std::unique_lock<std::recursive_mutex> m_lock;
};

// The caller must hold a Drawing, for the lock and for the report of the rows. The colour is
// stored as it is, so it must have its top byte clear already.
void CDC::FillSpan(int y, int x0, int x1, COLORREF color) {
  if (!m_target) return;
  const int sy = y + m_origin.y;
  uint32_t* row = nullptr;
  ForEachDrawableRun(sy, x0 + m_origin.x, x1 + m_origin.x, [&](int sx0, int sx1) {
    // The row is fetched only once there is something to draw in it, since a clipped y may lie
    // outside the surface.
    if (!row) row = m_target->Row(sy);
    FillPixels(row + sx0, static_cast<size_t>(sx1 - sx0), color);
  });
  // A row that was clipped away entirely does not count as changed.
  if (!row) return;
  m_drawnTop = std::min(m_drawnTop, sy);
  m_drawnBottom = std::max(m_drawnBottom, sy + 1);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  Drawing drawing(*this);
  FillSpan(y, x, x + 1, color & 0xFFFFFF);
  return color & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const {
  auto lock = LockSurface(m_target);
  // Only the clip box decides whether a pixel can be read; an excluded pixel can still be.
  if (!m_target || !m_clip.PtInRect(CPoint(x + m_origin.x, y + m_origin.y))) return CLR_INVALID;
  return m_target->GetPixel(x + m_origin.x, y + m_origin.y);
}

CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_position, CPoint(x, y)); }

void CDC::PenPoint(int x, int y, int step) {
  const PenData& pen = *m_pen.m_pen;
  const Dash dash = DashOf(pen.style);
  // With PS_DASH the steps 0 to 17 draw, 18 to 23 are skipped and 24 draws again.
  if (dash.off && step % (dash.on + dash.off) >= dash.on) return;
  const int w = pen.width;
  // The pen is a square around the point: width 3 covers x - 1 to x + 1, and an even width of 4
  // has its extra pixel to the right and below, x - 1 to x + 2.
  const int x0 = x - (w - 1) / 2;
  const int y0 = y - (w - 1) / 2;
  for (int row = 0; row < w; ++row) FillSpan(y0 + row, x0, x0 + w, pen.color);
}

BOOL CDC::LineTo(int x, int y) {
  Drawing drawing(*this);
  if (m_pen.m_pen->style != PS_NULL) {
    // Bresenham from the current position; the end point itself is not drawn.
    int x0 = m_position.x, y0 = m_position.y;
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    // dy is kept negative, so err weighs both axes in one number. From (0,0) to (4,2) dx is 4, dy
    // is -2 and err starts at 2; the points drawn are (0,0), (1,1), (2,1) and (3,2).
    int err = dx + dy;
    // The step starts at 0 in each call, so a dash pattern begins anew with each line.
    for (int step = 0; x0 != x || y0 != y; ++step) {
      PenPoint(x0, y0, step);
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // The position moves even with a null pen that draws nothing.
  m_position = CPoint(x, y);
  return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  CPoint saved = MoveTo(points[0].x, points[0].y);
  // LineTo leaves out its end point, but the next segment draws it as its start, so only the very
  // last point stays undrawn. The position is put back afterwards.
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  m_position = saved;
  return TRUE;
}

// The spans must be one per row, for consecutive rows from top to bottom: the code takes the entry
// d places away as the row d above or below.
void CDC::FillShape(const std::vector<Span>& spans, bool outline) {
  const bool hasPen = outline && m_pen.m_pen->style != PS_NULL;
  const bool hasBrush = !m_brush.m_brush->hollow;
  const COLORREF fill = m_brush.m_brush->color;
  const int w = hasPen ? m_pen.m_pen->width : 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& s = spans[i];
    if (!hasPen) {
      if (hasBrush) FillSpan(s.y, s.x0, s.x1, fill);
      continue;
    }
    // A pixel is outline when a pixel within the pen width beside it lies outside the
    // shape: the inside of a row is where it and the spans up to w rows above and below
    // all reach at least w pixels further; a row within w of the first or last has none.
    int inLeft = s.x0 + w, inRight = s.x1 - w;
    // Besides making the first and last w rows all outline, this keeps i - d and i + d within the
    // vector, as the loop below then does not run.
    if (i < static_cast<size_t>(w) || i + w >= spans.size()) inRight = inLeft;
    for (int d = 1; d <= w && inLeft < inRight; ++d) {
      inLeft = std::max({inLeft, spans[i - d].x0, spans[i + d].x0});
      inRight = std::min({inRight, spans[i - d].x1, spans[i + d].x1});
    }
    // Nothing is left inside, so the whole row is outline. In a shape 10 wide and 6 high with a
    // pen of 1, this holds for rows 0 and 5; rows 1 to 4 get pen at 0 and 9 and fill from 1 to 8.
    if (inLeft >= inRight) {
      FillSpan(s.y, s.x0, s.x1, m_pen.m_pen->color);
      continue;
    }
    FillSpan(s.y, s.x0, inLeft, m_pen.m_pen->color);
    if (hasBrush) FillSpan(s.y, inLeft, inRight, fill);
    FillSpan(s.y, inRight, s.x1, m_pen.m_pen->color);
  }
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Drawing drawing(*this);
  const bool nullPen = m_pen.m_pen->style == PS_NULL;
  // Without a pen the shape is one pixel smaller to the right and below: 0,0 to 10,10 covers 0 to
  // 8 instead of 0 to 9. The swaps above must come first, so that the larger edge is the one
  // reduced.
  if (nullPen) --right, --bottom;
  std::vector<Span> spans;
  for (int y = top; y < bottom; ++y) spans.push_back({y, left, right});
  FillShape(spans, !nullPen);
  return TRUE;
}

std::vector<CDC::Span> CDC::RoundRectSpans(int left, int top, int right, int bottom, int ew, int eh) const {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (m_pen.m_pen->style == PS_NULL) --right, --bottom;
  const int height = bottom - top;
  // A corner ellipse can be no larger than the shape, so the insets from both sides meet at most
  // in the middle.
  ew = std::min(std::abs(ew), right - left);
  eh = std::min(std::abs(eh), height);
  const double a = ew / 2.0, b = eh / 2.0;
  std::vector<Span> spans;
  for (int y = top; y < bottom; ++y) {
    // The distance to the nearer edge makes the top and bottom corners mirror images.
    const int fromEdge = std::min(y - top, bottom - 1 - y);
    int inset = 0;
    if (b > 0 && fromEdge < b) {
      // Horizontal inset of the corner ellipse at this pixel row's outer edge.
      const double dy = (b - fromEdge) / b;
      // The ellipse equation solved for x. With an ellipse of 10 by 10, a and b are 5 and the rows
      // from the edge get insets of 5, 2, 1 and then 0. The max guards the root against a value
      // just below zero.
      inset = static_cast<int>(std::lround(a - a * std::sqrt(std::max(0.0, 1.0 - dy * dy))));
    }
    // A row whose insets meet gives no span. The inset shrinks away from the edges, so such rows
    // lie only at the top and bottom, and the rest stay consecutive as FillShape needs.
    if (left + inset < right - inset) spans.push_back({y, left + inset, right - inset});
  }
  return spans;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  Drawing drawing(*this);
  FillShape(RoundRectSpans(left, top, right, bottom, width, height), true);
  return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  // An ellipse is a rounded rectangle whose corner ellipse fills the whole box.
  return RoundRect(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (!rect || !brush || !brush->m_brush || brush->m_brush->hollow) return;
  Drawing drawing(*this);
  for (int y = rect->top; y < rect->bottom; ++y) FillSpan(y, rect->left, rect->right, brush->m_brush->color);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  CBrush brush(color);
  FillRect(rect, &brush);
  m_bkColor = color & 0xFFFFFF;  // the fill colour stays as the background colour, as callers expect
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
  if (!rect || CRect(*rect).IsRectEmpty()) return;
  // The frame is one pixel wide, lies inside the rectangle and does not use the pen. The corners
  // are filled twice with the same colour.
  const RECT edges[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                         {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                         {rect->left, rect->top, rect->left + 1, rect->bottom},
                         {rect->right - 1, rect->top, rect->right, rect->bottom}};
  for (const RECT& edge : edges) FillRect(&edge, brush);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  // These two need no source, so src may be null here.
  if (rop == BLACKNESS || rop == WHITENESS) {
    CRect r(x, y, x + width, y + height);
    FillSolidRect(&r, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
    return TRUE;
  }
  return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
  if (rop != SRCCOPY || !src || !src->m_target || !m_target || width <= 0 || height <= 0 || srcWidth <= 0 ||
      srcHeight <= 0)
    return FALSE;
  Surface& from = *src->m_target;
  std::unique_lock<std::recursive_mutex> l1(from.Lock(), std::defer_lock);
  std::unique_lock<std::recursive_mutex> l2(m_target->Lock(), std::defer_lock);
  // One surface is locked once. For two, std::lock takes both without deadlock, even when another
  // thread copies the opposite way at the same time.
  if (&from == m_target.get())
    l1.lock();
  else
    std::lock(l1, l2);
  // Destination rows and columns inside the clip, in surface coordinates.
  CRect dst(x + m_origin.x, y + m_origin.y, x + m_origin.x + width, y + m_origin.y + height);
  CRect visible;
  // A copy that is clipped away entirely counts as done, not as failed.
  if (!visible.IntersectRect(dst, m_clip)) return TRUE;
  const int sx0 = xSrc + src->m_origin.x, sy0 = ySrc + src->m_origin.y;
  if (srcWidth == width && srcHeight == height) {
    // One to one: each row is one block move of the part that the source holds.
    const int dx0 = std::max<int>(visible.left, src->m_clip.left - sx0 + dst.left);
    const int dx1 = std::min<int>(visible.right, src->m_clip.right - sx0 + dst.left);
    // When a surface is copied onto itself further down, the rows go from the bottom up, so that
    // each one is read before the copy overwrites it.
    const bool upward = &from == m_target.get() && sy0 < dst.top;
    for (int i = 0; i < visible.Height() && dx0 < dx1; ++i) {
      const int dy = upward ? visible.bottom - 1 - i : visible.top + i;
      const int sy = sy0 + (dy - dst.top);
      // Rows that the source does not hold leave the destination as it was.
      if (sy < src->m_clip.top || sy >= src->m_clip.bottom) continue;
      // Runs that already hold the pixels are left alone, so that a copy of the same
      // picture counts as no change.
      ForEachDrawableRun(dy, dx0, dx1, [&](int a, int b) {
        const uint32_t* in = from.Row(sy) + sx0 + (a - dst.left);
        const size_t bytes = static_cast<size_t>(b - a) * sizeof(uint32_t);
        if (std::memcmp(m_target->Row(dy) + a, in, bytes) == 0) return;
        // On one surface the two stretches of a row can overlap, as in a sideways scroll, which
        // memcpy would not allow.
        std::memmove(m_target->Row(dy) + a, in, bytes);
        m_target->MarkChanged(dy, dy + 1);
      });
    }
    if (TextRecordingOn()) {
      CRect copied;
      copied.IntersectRect(CRect(dx0, visible.top, dx1, visible.bottom),
                           CRect(src->m_clip.left - sx0 + dst.left, src->m_clip.top - sy0 + dst.top,
                                 src->m_clip.right - sx0 + dst.left, src->m_clip.bottom - sy0 + dst.top));
      // The same rectangle in source coordinates, so that both rectangles passed on have equal
      // size.
      CRect source = copied;
      source.OffsetRect(sx0 - dst.left, sy0 - dst.top);
      RecordSurfaceCopy(src->m_target, source, m_target, copied, ContextWindow(this));
    }
    return TRUE;
  }
  // The source column of each destination column is worked out once for all rows. It is the one
  // under the pixel's centre: 2 columns stretched to 4 give 0, 0, 1, 1, and 4 shrunk to 2 give 1
  // and 3. The products are 64 bits wide, so large sizes do not overflow.
  std::vector<int> columns(static_cast<size_t>(visible.Width()));
  for (int dx = visible.left; dx < visible.right; ++dx)
    columns[static_cast<size_t>(dx - visible.left)] =
        sx0 + static_cast<int>((2LL * (dx - dst.left) + 1) * srcWidth / (2LL * width));
  std::vector<uint32_t> row(columns.size());
  // Rows are read before they are written, and in the direction that keeps a
  // same-surface overlap intact.
  const bool upward = &from == m_target.get() && sy0 < dst.top;
  m_target->MarkChanged(visible.top, visible.bottom);
  for (int i = 0; i < visible.Height(); ++i) {
    const int dy = upward ? visible.bottom - 1 - i : visible.top + i;
    const int sy = sy0 + static_cast<int>((2LL * (dy - dst.top) + 1) * srcHeight / (2LL * height));
    if (sy < src->m_clip.top || sy >= src->m_clip.bottom) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      const int sx = columns[c];
      // Columns beyond the source's clip take the pixel already in the destination, so writing the
      // row back does not change them.
      row[c] = sx >= src->m_clip.left && sx < src->m_clip.right ? from.Row(sy)[sx] : m_target->Row(dy)[visible.left + c];
    }
    ForEachDrawableRun(dy, visible.left, visible.right, [&](int a, int b) {
      std::copy(row.begin() + (a - visible.left), row.begin() + (b - visible.left), m_target->Row(dy) + a);
    });
  }
  return TRUE;
}

const FontFace& CDC::CurrentFace() const { return m_font.m_font ? *m_font.m_font : DefaultFontFace(); }

// Draws one line with its top left at x, y; the caller holds the Drawing. The clip is in logical
// coordinates and is set as the context's own for the duration, so that FillSpan applies it
// without knowing of text.
void CDC::DrawTextLine(int x, int y, std::string_view text, const CRect& clip) {
  const FontFace& face = CurrentFace();
  const std::u32string chars = DecodeUtf8(text);
  const CRect saved = m_clip;
  CRect surfaceClip = clip;
  surfaceClip.OffsetRect(m_origin.x, m_origin.y);
  m_clip.IntersectRect(saved, surfaceClip);
  // The background of the whole line is filled before any glyph, so it cannot wipe out a part of a
  // glyph that reaches into its neighbour's cell.
  if (m_bkMode == OPAQUE)
    for (int row = 0; row < face.Height(); ++row) FillSpan(y + row, x, x + face.TextWidth(chars), m_bkColor);
  const int baseline = y + face.Ascent(), left = x;
  for (char32_t c : chars) {
    const FontFace::Glyph& g = face.GetGlyph(c);
    for (int gy = 0; gy < g.height; ++gy) {
      const uint8_t* ink = g.ink.data() + static_cast<size_t>(gy) * g.width;
      // Each run of ink pixels in the glyph row is one span.
      for (int gx = 0; gx < g.width;) {
        if (!ink[gx]) {
          ++gx;
          continue;
        }
        const int start = gx;
        while (gx < g.width && ink[gx]) ++gx;
        // With y = 100 and an ascent of 12 the baseline is 112; a glyph with top 9 starts in row
        // 103.
        FillSpan(baseline - g.top + gy, x + g.left + start, x + g.left + gx, m_textColor);
      }
    }
    x += g.advance;
  }
  if (TextRecordingOn()) {
    CRect box;
    // x has moved to the end of the text by now, hence the saved left. The box is cut with the
    // narrowed clip, so this must come before the clip is restored.
    box.IntersectRect(CRect(left + m_origin.x, y + m_origin.y, x + m_origin.x, y + m_origin.y + face.Height()), m_clip);
    RecordSurfaceText(m_target, box, text, ContextWindow(this));
  }
  m_clip = saved;
}

namespace {

// Whether a line may break before or after the character: Chinese and Japanese are
// written without spaces, and a line of them breaks between any two characters.
bool BreaksAround(char32_t c) {
  // The ranges hold the ideographs with their radicals, punctuation and kana, the compatibility
  // ideographs, and the full-width forms. Korean syllables lie outside them, so Korean text breaks
  // at spaces only.
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A word cut at its break opportunities: each Chinese or Japanese character alone, the
// runs of other characters whole; an empty word is one empty piece.
std::vector<std::string> WrapPieces(std::string_view word) {
  std::vector<std::string> pieces(1);
  bool lastBreaks = false;
  for (size_t i = 0; i < word.size();) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the piece grows by whole
    // characters and is never cut within one.
    size_t length = 1;
    while (i + length < word.size() && (static_cast<unsigned char>(word[i + length]) & 0xC0) == 0x80) ++length;
    const std::u32string decoded = DecodeUtf8(word.substr(i, length));
    const bool breaks = !decoded.empty() && BreaksAround(decoded[0]);
    // A cut is possible on either side of such a character: "ab", two Chinese characters and "c"
    // in one word give four pieces. The first piece is filled rather than followed while it is
    // still empty.
    if ((breaks || lastBreaks) && !pieces.back().empty()) pieces.emplace_back();
    pieces.back().append(word.substr(i, length));
    lastBreaks = breaks;
    i += length;
  }
  return pieces;
}

// Splits text into the lines DrawText shows: at line breaks, and with word wrapping
// at spaces and between Chinese or Japanese characters, so that each line fits the
// width where it can.
std::vector<std::string> BreakLines(std::string_view text, UINT format, int width, const FontFace& face) {
  std::vector<std::string> lines;
  auto widthOf = [&](const std::string& s) { return face.TextWidth(DecodeUtf8(s)); };
  std::string current;
  auto flush = [&] {
    lines.push_back(current);
    current.clear();
  };
  // Line breaks are dropped rather than turned into spaces, and the result is always exactly one
  // line, even for empty text.
  if (format & DT_SINGLELINE) {
    for (char c : text)
      if (c != '\r' && c != '\n') current += c;
    flush();
    return lines;
  }
  size_t start = 0;
  // Equality is allowed on purpose: empty text gives one empty line, and "a" followed by a line
  // break gives two.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(format & DT_WORDBREAK)) {
      current = std::string(line);
      flush();
    } else {
      size_t pos = 0;
      while (pos < line.size()) {
        size_t space = line.find(' ', pos);
        const std::vector<std::string> pieces =
            WrapPieces(line.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos));
        for (size_t i = 0; i < pieces.size(); ++i) {
          // The space returns only before the first piece of a word, never between pieces cut from
          // one word. At the start of a line there is none, so leading spaces vanish, while a
          // double space within a line is kept through its empty piece.
          std::string candidate = current.empty() ? pieces[i] : current + (i == 0 ? " " : "") + pieces[i];
          // A piece that is too wide on its own still gets a line and is not cut; hence a line can
          // be wider than asked.
          if (!current.empty() && widthOf(candidate) > width) {
            flush();
            current = pieces[i];
          } else {
            current = candidate;
          }
        }
        if (space == std::string_view::npos) break;
        pos = space + 1;
      }
      flush();
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The text a caption shows: "&&" is one '&', and a single '&' only marks the key letter
// after it, which the keypad does not use.
std::string WithoutPrefixes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Skipping one character handles both cases, and a '&' at the very end stays: "A && &B&" is
    // shown as "A & B&".
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

}  // namespace

// Returns the height of all lines, drawn or only measured, and 0 for a null rectangle.
int CDC::DrawText(std::string_view text, LPRECT rect, UINT format) {
  if (!rect) return 0;
  Drawing drawing(*this);
  const FontFace& face = CurrentFace();
  const CRect box = *rect;
  const std::string shown = format & DT_NOPREFIX ? std::string(text) : WithoutPrefixes(text);
  const std::vector<std::string> lines = BreakLines(shown, format, box.Width(), face);
  const int lineHeight = face.Height();
  const int textHeight = lineHeight * static_cast<int>(lines.size());
  // Measuring draws nothing. The incoming width still sets where words wrap; then right and bottom
  // are moved to the text, and right can end up further out than before when a piece does not fit.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, face.TextWidth(DecodeUtf8(line)));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }
  int y = box.top;
  // Vertical alignment applies to single-line text only; other text starts at the top of the box.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = box.top + (box.Height() - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      y = box.bottom - lineHeight;
  }
  // Without DT_NOCLIP the text is cut at the rectangle; with it only the context's own clip
  // counts.
  const CRect clip = (format & DT_NOCLIP) ? GetClipBox() : box;
  for (const auto& line : lines) {
    const int width = face.TextWidth(DecodeUtf8(line));
    int x = box.left;
    if (format & DT_CENTER)
      x = box.left + (box.Width() - width) / 2;
    else if (format & DT_RIGHT)
      x = box.right - width;
    DrawTextLine(x, y, line, clip);
    y += lineHeight;
  }
  return textHeight;
}

// Draws the text as it is: no line breaking and no '&' handling, unlike DrawText.
BOOL CDC::TextOut(int x, int y, std::string_view text) {
  Drawing drawing(*this);
  DrawTextLine(x, y, text, GetClipBox());
  return TRUE;
}

// Notes text for an area without drawing it. Nothing is recorded when the area is clipped away,
// and since no span is filled here, no rows are marked as changed.
void CDC::RecordComposedText(const CRect& rect, std::string_view text) {
  if (!TextRecordingOn() || !m_target) return;
  CRect box = rect, clipped;
  box.OffsetRect(m_origin.x, m_origin.y);
  if (!clipped.IntersectRect(box, m_clip)) return;
  Drawing drawing(*this);  // the surface's lock, as the drawing calls record under it
  RecordSurfaceComposedText(m_target, clipped, text, ContextWindow(this));
}

CSize CDC::GetTextExtent(std::string_view text) const {
  const FontFace& face = CurrentFace();
  return CSize(face.TextWidth(DecodeUtf8(text)), face.Height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
  if (!metrics) return FALSE;
  const FontFace& face = CurrentFace();
  metrics->tmHeight = face.Height();
  metrics->tmAscent = face.Ascent();
  metrics->tmDescent = face.Descent();
  // The width of a lowercase x stands in for the average.
  metrics->tmAveCharWidth = face.GetGlyph(U'x').advance;
  return TRUE;
}

// Leaves a font selected in the context: the given one if the text fits, otherwise the largest
// smaller size that does, made in the caller's object.
void SelectFittingFont(CDC& dc, CFont& font, std::string_view text, int width, CFont& smaller) {
  constexpr int kSmallestPixels = 8;
  const auto widest = [&] {
    CRect box(0, 0, width, 0);
    // There is no DT_WORDBREAK here, so the width measured is that of the longest line as written,
    // free of wrapping.
    dc.DrawText(text, &box, DT_CALCRECT);
    return box.Width();
  };
  dc.SelectObject(&font);
  LOGFONT logFont;
  // An empty font also ends here, with the context's earlier font still selected.
  if (widest() <= width || font.GetLogFont(&logFont) == 0) return;
  // From an em of 13 this tries 12, 11 and so on down to 8. If even 8 is too wide, that size stays
  // selected and the text overruns the width.
  for (int pixels = -logFont.lfHeight - 1; pixels >= kSmallestPixels; --pixels) {
    logFont.lfHeight = -pixels;
    // Recreating the font while it is selected is fine, because the context holds its own
    // reference to the previous face.
    smaller.CreateFontIndirect(&logFont);
    dc.SelectObject(&smaller);
    if (widest() <= width) return;
  }
}

}  // namespace platform
