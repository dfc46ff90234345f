/*
 * Holds the memory side of the overlay: it allocates the off-screen buffers, maps the driver's
 * frame memory and moves finished pixels from one to the other. OpenOverlay has to come first,
 * since the buffer getters return null until it has run and nothing reaches the plane until its
 * mapping succeeds. Drawing goes into the frame buffer, NoteDrawn records the touched rows in the
 * damage record, and CopyChangedRowsToPlane uses that record to copy just the changed band. The
 * buffers belong to the program, not to one overlay object, whereas the device handle and mapping
 * are per object. Notice and readout texts are kept here too, under one mutex, because other
 * threads read them.
 */
#include "display/HardwareOverlay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "display/ColorScheme.h"
#include "display/FrameDamage.h"
#include "display/OverlayPixels.h"
#include "hardware/DriverHandle.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Screen.h"
#include "settings/SettingArchive.h"

namespace {

using overlay::FillRect;
using overlay::PutPixel;

constexpr DWORD kShow = 0x2000, kHide = 0x2001, kSetWindow = 0x2002, kGetFrame = 0x2003;
// Must stay a power of two: the offset within a page is taken with the mask kPageSize - 1.
constexpr DWORD kPageSize = 4096;
constexpr int kPlaneTop = 25;  // screen row of the plane's first row

// The program's one set of back buffers (frame, persistence layer, recalled-trace layer).
struct BackBuffers {
  std::unique_ptr<uint16_t[]> frame, image, recall;
  overlay::FrameDamage damage;  // of the frame buffer
};
BackBuffers g_backBuffers;

// Notice texts by position: string ids.
constexpr std::array<int, CHardwareOverlay::kMessages> kMessageIds = {1404, 1405, 1403, 1524, 1406, 1526, 1525, 1561};

// The 5 x 5 font: '#' ink, rows top to bottom.
constexpr const char* kSmallGlyphArt[] = {
    "##### #...# #...# #...# #####",  // 0
    "..#.. ..#.. ..#.. ..#.. ..#..",  // 1
    "##### ....# ##### #.... #####",  // 2
    "##### ....# ##### ....# #####",  // 3
    "#..#. #..#. #..#. ##### ...#.",  // 4
    "##### #.... ##### ....# #####",  // 5
    "##### #.... ##### #...# #####",  // 6
    "##### ....# ....# ...#. ...#.",  // 7
    "##### #...# ##### #...# #####",  // 8
    "##### #...# ##### ....# ...#.",  // 9
    ".#..# #.### .###. .##.# #..#.",  // 10 unit sign
    "#.### ..#.. ..#.. ..#.. ..###",  // 11 degree Celsius
    "..... ..... ..... ..... ..#..",  // 12 point
};
constexpr int kSmallGlyphs = 13;

// The glyphs as 25 bytes each, row after row: 0 ink, 255 empty.
constexpr auto kSmallFont = [] {
  // Spaces only separate the rows, so i counts the 25 cells of a glyph. A drawing with more than
  // 25 marks would index past the array and fail to compile; one with fewer would leave trailing
  // zeros, which count as ink.
  std::array<std::array<uint8_t, 25>, kSmallGlyphs> font{};
  for (int g = 0; g < kSmallGlyphs; ++g) {
    int i = 0;
    for (const char* p = kSmallGlyphArt[g]; *p; ++p)
      if (*p != ' ') font[g][i++] = *p == '#' ? 0 : 255;
  }
  return font;
}();

constexpr uint16_t kDigitPixel = 0x07E0;
constexpr uint16_t kPanelDark = 0x4631, kPanelLight = 0x6739;

// Yields null instead of throwing when memory runs out, which OpenOverlay tests for; the trailing
// parentheses zero the pixels.
std::unique_ptr<uint16_t[]> NewBuffer() { return std::unique_ptr<uint16_t[]>(new (std::nothrow) uint16_t[CHardwareOverlay::kPixels]()); }

}  // namespace

void* VirtualAllocCopyPhysical(size_t size, const char* tag, DWORD physical) {
  // Mapping starts on a page boundary, so the address is split: 0x1234 gives offset 0x234 and a
  // mapping from 0x1000. The offset is below one page, so one extra page always covers the tail.
  // The caller gets base + offset, not the start of the mapping.
  const DWORD offset = physical & (kPageSize - 1);
  const size_t length = size + (offset ? kPageSize : 0);
  // The platform reserves and maps the physical pages in one step.
  char* base = static_cast<char*>(platform::MapPhysicalMemory(physical - offset, length));
  if (!base) {
    platform::SetLastError(platform::ERROR_INVALID_ADDRESS);
    platform::DebugPrintf("VirtualCopyCopyPhysical failed! %s : addr=0x%x, offset=0x%x(0x%x)\r\n", tag, physical,
                          offset, platform::GetLastError());
    return nullptr;
  }
  return base + offset;
}

CHardwareOverlay::CHardwareOverlay() = default;

CHardwareOverlay::~CHardwareOverlay() {
  // Hiding goes through the driver, so it must come before the handle is closed.
  ShowOverlay(1);
  m_pOverlayPlane = nullptr;
  CloseDriverHandle(m_hOverlay);
  // Frees the set shared by the whole program; pointers obtained earlier from the buffer getters
  // are invalid from here on.
  g_backBuffers = {};
}

void CHardwareOverlay::OpenOverlay() {
  // A second call keeps existing buffers and their contents and only opens the device again.
  if (!g_backBuffers.frame) {
    g_backBuffers = {NewBuffer(), NewBuffer(), NewBuffer(), {}};
    // All three or none: a partial set is released, so a non-null frame buffer implies that the
    // other two exist.
    if (!g_backBuffers.frame || !g_backBuffers.image || !g_backBuffers.recall) {
      g_backBuffers = {};
      LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
      return;
    }
    std::fill_n(g_backBuffers.image.get(), kPixels, GetColorScheme().Pixel(10));
  }
  m_pOverlayPlane = nullptr;
  m_hOverlay = OpenDriverLogged("OVR1:", 0);
  if (!m_hOverlay) return;
  DWORD address = 0, returned = 0;
  // A reply shorter than the address counts as a failure too, so a partly filled address is never
  // mapped.
  if (!platform::DeviceIoControl(m_hOverlay, kGetFrame, nullptr, 0, &address, sizeof address, &returned) ||
      returned < sizeof address) {
    LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
    CloseDriverHandle(m_hOverlay);
    return;
  }
  m_pOverlayPlane = static_cast<uint16_t*>(VirtualAllocCopyPhysical(kBufferBytes, "test", address));
  if (!m_pOverlayPlane) {
    CloseDriverHandle(m_hOverlay);
    return;
  }
  // The newly mapped plane holds unknown pixels, and frames composed without a plane have already
  // used up their change flags, so the next copy must send every row.
  g_backBuffers.damage.ChangeAll();
  // Uncached frame memory needs no attributes on this platform.
  ControlWords(m_hOverlay, kSetWindow, {0, kPlaneTop, kWidth, kHeight}, 0);
}

void CHardwareOverlay::ShowOverlay(int bHide) {
  DWORD returned = 0;
  platform::DeviceIoControl(m_hOverlay, bHide ? kHide : kShow, nullptr, 0, nullptr, 0, &returned);
}

void CHardwareOverlay::CopyFrameToPlane() {
  if (m_pOverlayPlane && g_backBuffers.frame)
    platform::CopyToPhysicalMemory(m_pOverlayPlane, g_backBuffers.frame.get(), kBufferBytes);
}

void CHardwareOverlay::CopyChangedRowsToPlane() {
  overlay::FrameDamage& damage = g_backBuffers.damage;
  const platform::OverlayPlane& plane = platform::Screen::Instance().Overlay();
  // A differing count means the plane was written since this overlay's last changed-row copy, so
  // the rows thought unchanged can no longer be relied on.
  if (plane.FrameChanges() != m_planeChangesSeen) damage.ChangeAll();
  // Taking the changes empties the record even if the next test returns without copying.
  const overlay::FrameDamage::Changes changes = damage.TakeChanges();
  uint16_t* frame = g_backBuffers.frame.get();
  if (!m_pOverlayPlane || !frame || changes.top > changes.bottom) return;
  // Rows 100 to 109, for example, start at word 64,000 and span 12,800 bytes; the row flags are
  // cut to the same band, so flag 0 belongs to row 100.
  const size_t at = static_cast<size_t>(changes.top) * kWidth;
  const size_t rows = static_cast<size_t>(changes.bottom - changes.top + 1);
  platform::CopyWrittenToPhysicalMemory(m_pOverlayPlane + at, frame + at, rows * kWidth * sizeof(uint16_t),
                                        std::span(changes.rows).subspan(static_cast<size_t>(changes.top), rows));
  m_planeChangesSeen = plane.FrameChanges();
}

uint16_t* CHardwareOverlay::GetFrameBuffer() { return g_backBuffers.frame.get(); }

void CHardwareOverlay::NoteDrawn(const uint16_t* buffer, int x1, int y1, int x2, int y2) {
  // The null test matters before allocation, when a null buffer would equal the null frame
  // pointer.
  if (buffer && buffer == g_backBuffers.frame.get()) g_backBuffers.damage.Add(x1, y1, x2, y2);
}

overlay::FrameDamage& CHardwareOverlay::Damage() { return g_backBuffers.damage; }

uint16_t* CHardwareOverlay::GetImageLayerBuffer() { return g_backBuffers.image.get(); }

uint16_t* CHardwareOverlay::GetRecallLayerBuffer() { return g_backBuffers.recall.get(); }

void CHardwareOverlay::ClearDisplay() {
  GetSettingArchive().m_bRecalledTraceShown = 0;
  uint16_t* layer = GetRecallLayerBuffer();
  if (!layer) return;
  // Lets a stopped display notice that the layer changed.
  ++m_recallChanges;
  GetHardware().NotifyViewChanged();
  // Goes row by row because the marker columns 0..39 lie between the plot parts of successive rows
  // and are left alone.
  for (int y = 0; y < kHeight; ++y) std::fill_n(layer + y * kWidth + kPlotLeft, kPlotColumns, uint16_t{0});
}

void CHardwareOverlay::LoadMessageStrings() {
  std::lock_guard lock(m_messageMutex);
  for (int i = 0; i < kMessages; ++i) GetMenuManager().LoadStringFormat(m_strMessage[i], kMessageIds[i]);
}

std::string CHardwareOverlay::MessageText(int position) const {
  std::lock_guard lock(m_messageMutex);
  return position >= 0 && position < kMessages ? m_strMessage[position] : std::string();
}

void CHardwareOverlay::SetReadoutText(int boxLeft, const std::string& text) {
  const int box = boxLeft / kReadoutBoxWidth;
  // The sign is tested on boxLeft because division truncates toward zero: -100 / 160 is 0 and
  // would pass as the first box. A left edge of 640 gives box 4 and is ignored.
  if (boxLeft < 0 || box >= kReadoutBoxes) return;
  std::lock_guard lock(m_messageMutex);
  m_strReadout[box] = text;
}

void CHardwareOverlay::ClearReadoutTexts() {
  std::lock_guard lock(m_messageMutex);
  for (std::string& text : m_strReadout) text = "  ";
}

std::string CHardwareOverlay::ReadoutText(int box) const {
  std::lock_guard lock(m_messageMutex);
  // An invalid box gives an empty string, unlike a valid box with nothing to show, which gives two
  // blanks.
  return box >= 0 && box < kReadoutBoxes ? m_strReadout[box] : std::string();
}

void CHardwareOverlay::DrawPanelFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  uint16_t* frame = GetFrameBuffer();
  FillRect(frame, x1 - 1, y1 - 1, x1 - 1, y2 + 1, kPanelDark);
  FillRect(frame, x2 + 1, y1 - 1, x2 + 1, y2 + 1, kPanelDark);
  FillRect(frame, x1 - 1, y1 - 1, x2 + 1, y1 - 1, kPanelDark);
  FillRect(frame, x1 - 1, y2 + 1, x2 + 1, y2 + 1, kPanelDark);
  // The light lines are the dark ones moved one pixel up and left, and come second so that they
  // win at the crossings. They cover column x2 and row y2 of the panel itself; the whole bevel
  // spans x1 - 2..x2 + 1 and y1 - 2..y2 + 1.
  FillRect(frame, x1 - 2, y1 - 2, x1 - 2, y2 + 1, kPanelLight);
  FillRect(frame, x2, y1 - 2, x2, y2 + 1, kPanelLight);
  FillRect(frame, x1 - 2, y1 - 2, x2 + 1, y1 - 2, kPanelLight);
  FillRect(frame, x1 - 2, y2, x2 + 1, y2, kPanelLight);
}

void CHardwareOverlay::DrawSmallGlyph(int glyph, int x, int y, uint16_t pixel) {
  // Also catches the negative digits that Digits yields for a negative value; those places stay
  // blank.
  if (glyph < 0 || glyph >= kSmallGlyphs) return;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k)
      if (kSmallFont[glyph][r * 5 + k] == 0) PutPixel(GetFrameBuffer(), x + k, y + r, pixel);
}

namespace {

// The decimal digits of value, most significant first, `count` of them.
template <int count>
std::array<int, count> Digits(int value) {
  std::array<int, count> digits{};
  // Short values get leading zeros and long ones lose their high digits: with four places, 57
  // gives 0 0 5 7 and 12345 gives 2 3 4 5.
  for (int i = count - 1; i >= 0; --i, value /= 10) digits[i] = value % 10;
  return digits;
}

}  // namespace

void CHardwareOverlay::DrawCalMaxDigits(int value) {
  const auto digits = Digits<4>(value);
  for (int i = 0; i < 4; ++i) DrawSmallGlyph(digits[i], 600 + 6 * i, 10, kDigitPixel);
}

void CHardwareOverlay::DrawCalMinDigits(int value) {
  const auto digits = Digits<4>(value);
  for (int i = 0; i < 4; ++i) DrawSmallGlyph(digits[i], 600 + 6 * i, 20, kDigitPixel);
}

void CHardwareOverlay::DrawCalProgressDigits(int value) {
  // The value is in tenths: 1000 shows as 100.0, with the single pixel at column 618 as the point,
  // followed by the unit sign.
  const auto digits = Digits<4>(value);
  for (int i = 0; i < 3; ++i) DrawSmallGlyph(digits[i], 600 + 6 * i, 30, kDigitPixel);
  PutPixel(GetFrameBuffer(), 618, 35, kDigitPixel);
  DrawSmallGlyph(digits[3], 620, 30, kDigitPixel);
  DrawSmallGlyph(10, 626, 30, kDigitPixel);
}

void CHardwareOverlay::DrawDebugNumber(int16_t x, int16_t y, int value) {
  const auto digits = Digits<5>(value);
  // The digits start five rows below the given y.
  for (int i = 0; i < 5; ++i) DrawSmallGlyph(digits[i], x + 6 * i, y + 5, kDigitPixel);
}
