// Pictures of the screen: the header band, the window-system screen and, on the scope
// screen, the date and the overlay frame, written as one 24-bit BMP.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "platform/Screen.h"
#include "storage/BmpFile.h"
#include "storage/ImageSave.h"
#include "storage/SlotDate.h"

namespace {

using storage::kShotHeight;
using storage::kShotRowBytes;
using storage::kShotWidth;

constexpr std::string_view kHeaderPath = "\\NAND Flash\\ImgSrc\\ScreenShotHeader.bmp";
constexpr int kBandRows = 35;     // image rows 0..34: the header band
constexpr int kScreenRows = 430;  // window-system rows 0..429 land in image rows 35..464
constexpr int kOverlayTop = 60;   // image row of overlay frame row 0 (screen row 25)
constexpr COLORREF kDateGround = platform::RGB(239, 239, 247);

// Frame rectangles (bounds inclusive) that keep the window system's info panels.
struct InfoRect {
  int left, top, right, bottom;
};
constexpr InfoRect kInfoRects[] = {{80, 14, 320, 34}, {100, 40, 550, 60}, {140, 70, 540, 130}};

// The picture as it is stored: bottom-up rows of blue, green, red.
class Picture {
 public:
  Picture() : m_bytes(storage::kShotPixelBytes) {}
  uint8_t* Row(int imageRow) { return &m_bytes[static_cast<size_t>(kShotHeight - 1 - imageRow) * kShotRowBytes]; }
  std::string_view Bytes() const { return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()}; }
  void Invert() {
    for (uint8_t& b : m_bytes) b = static_cast<uint8_t>(255 - b);
  }
  // Surface rows [first, first + rows) into image rows from imageRow.
  void CopySurface(const platform::Surface& surface, int first, int rows, int imageRow) {
    for (int r = 0; r < rows; ++r) {
      const uint32_t* from = surface.Row(first + r);
      uint8_t* to = Row(imageRow + r);
      for (int x = 0; x < kShotWidth; ++x, to += 3) {
        to[0] = platform::GetBValue(from[x]);
        to[1] = platform::GetGValue(from[x]);
        to[2] = platform::GetRValue(from[x]);
      }
    }
  }

 private:
  std::vector<uint8_t> m_bytes;
};

// The header picture scaled into the band; false when it cannot be read or decoded.
bool DrawHeaderBand(platform::CDC& dc) {
  std::string data;
  platform::Image header;
  if (platform::ReadFileBytes(kHeaderPath, data, platform::kMaxPictureFileBytes) != platform::FileResult::Ok ||
      !storage::DecodePicture(data, header))
    return false;
  platform::DrawImage(dc, platform::RECT{0, 0, kShotWidth, kBandRows}, header);
  return true;
}

void DrawDateText(platform::CDC& dc) {
  platform::LOGFONT logFont;
  logFont.lfHeight = 18;
  logFont.lfWeight = platform::FW_BOLD;
  logFont.lfFaceName = "Arial";
  platform::CFont font;
  font.CreateFontIndirect(&logFont);
  dc.SelectObject(&font);
  dc.SetTextColor(platform::RGB(0, 0, 0));
  dc.SetBkColor(kDateGround);
  dc.SetBkMode(platform::OPAQUE);
  const storage::SlotDateText date = storage::SlotDateTextNow();
  platform::RECT box{200, 6, kShotWidth, kBandRows};
  dc.DrawText(std::string_view(date.data(), date.size()), &box, platform::DT_RIGHT | platform::DT_VCENTER | platform::DT_SINGLELINE);
}

// Lays the overlay frame over image rows 60..444, leaving out the rectangles of the
// info panels shown now. The frame is read under the trace lock.
void LayOverlayFrame(Picture& picture, bool invert) {
  const CHardwareOverlay& overlay = GetHardware().m_Overlay;
  const bool shown[] = {overlay.m_bInfoTextShown != 0, overlay.m_bInfoText2Shown != 0, overlay.m_bInfoLinesShown != 0};
  const unsigned flip = invert ? 0x1F : 0;
  std::lock_guard lock(g_csHardware);
  const uint16_t* frame = CHardwareOverlay::GetFrameBuffer();
  if (!frame) return;
  for (int r = 0; r < CHardwareOverlay::kHeight; ++r) {
    // Columns [keep[i].first, keep[i].second] of this row stay as the screen shows them.
    std::pair<int, int> keep[std::size(kInfoRects)];
    int kept = 0;
    for (size_t i = 0; i < std::size(kInfoRects); ++i)
      if (shown[i] && r >= kInfoRects[i].top && r <= kInfoRects[i].bottom) keep[kept++] = {kInfoRects[i].left, kInfoRects[i].right};
    const uint16_t* from = frame + static_cast<size_t>(r) * CHardwareOverlay::kWidth;
    uint8_t* to = picture.Row(kOverlayTop + r);
    for (int x = 0; x < CHardwareOverlay::kWidth; ++x) {
      if (std::any_of(keep, keep + kept, [x](const auto& k) { return x >= k.first && x <= k.second; })) continue;
      const unsigned p = from[x];
      to[3 * x] = static_cast<uint8_t>(((p & 0x1F) ^ flip) << 3);
      to[3 * x + 1] = static_cast<uint8_t>((((p >> 5) & 0x1F) ^ flip) << 3);
      to[3 * x + 2] = static_cast<uint8_t>((((p >> 10) & 0x1F) ^ flip) << 3);
    }
  }
}

bool WriteShot(const std::string& path, const Picture& picture) {
  storage::BmpFileHeader file;
  file.bfSize = storage::kShotFileSize;
  file.bfOffBits = storage::kBmpHeadersSize;
  storage::BmpInfoHeader info;
  info.biWidth = kShotWidth;
  info.biHeight = kShotHeight;
  info.biBitCount = 24;
  info.biSizeImage = storage::kShotPixelBytes;
  return storage::WriteBmpFile(path, file, info, {picture.Bytes()});
}

}  // namespace

int CImageSave::MakeScreenshot(const std::string& path, BOOL bInvert, bool scope, const char* where) {
  auto picture = std::make_unique<Picture>();
  {
    const platform::SurfacePtr& screen = platform::Screen::Instance().Display();
    std::lock_guard lock(screen->Lock());
    picture->CopySurface(*screen, 0, kScreenRows, kBandRows);
  }
  auto band = std::make_shared<platform::Surface>(kShotWidth, kBandRows, kDateGround);
  platform::CDC dc(band, platform::CPoint(0, 0), platform::CRect(0, 0, kShotWidth, kBandRows));
  const bool drawn = DrawHeaderBand(dc);
  if (drawn) {
    if (scope) DrawDateText(dc);
    picture->CopySurface(*band, 0, kBandRows, 0);
    if (bInvert) picture->Invert();
    if (scope) LayOverlayFrame(*picture, bInvert != 0);
  }
  if (!drawn || !WriteShot(path, *picture)) {
    LOG_EXCEPTION(where);
    platform::DebugWrite("An error occurred.\r\n");
    return -1;
  }
  return 0;
}

int CImageSave::CreateScreenshotBmp24(std::string path, BOOL bInvert) {
  return MakeScreenshot(path, bInvert, true, "CImageSave::CreateScreenshotBmp24");
}

int CImageSave::CreateScreenshotBmp24Meter(std::string path, BOOL bInvert) {
  return MakeScreenshot(path, bInvert, false, "CImageSave::CreateScreenshotBmp24Meter");
}
