// The image saver on the simulated board: a fresh device root holding a two-colour
// header picture, a window-system screen and an overlay frame of known patterns, and the
// independent BMP reader (read_bmp.py) to look at what was written.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/tests/OverlayFixture.h"
#include "platform/Files.h"
#include "platform/Screen.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"
#include "storage/ImageSave.h"

namespace storage_test {

// Channels are plain ints, so the tests can mask or subtract without wrapping. The order here is
// r, g, b, whereas BMP files store b, g, r.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kHeaderLeft{255, 0, 0}, kHeaderRight{0, 0, 255};

// A 24-bit BMP by hand: width x height, rows bottom-up padded to four bytes.
inline std::string Bmp24(int width, int height, const std::vector<Rgb>& topDown) {
  // Rounds each row up to a multiple of four: width 2 gives 6 bytes padded to 8, width 640 gives
  // 1920 with no padding. At 640 x 465 the file is 54 + 892800 = 892854 bytes.
  const uint32_t stride = (width * 3 + 3) / 4 * 4, pixels = stride * height;
  std::string out = "BM";
  // Shifting out the low byte first gives the little-endian order BMP needs, whatever the host's
  // own order.
  const auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i)); };
  const auto u16 = [&out](uint16_t v) { out += static_cast<char>(v), out += static_cast<char>(v >> 8); };
  u32(54 + pixels), u32(0), u32(54), u32(40), u32(width), u32(height), u16(1), u16(24);
  // The last six header fields are zero except the second, the size of the pixel data.
  for (int i = 0; i < 6; ++i) u32(i == 1 ? pixels : 0);
  // A positive height in the header means the bottom row comes first, so the top-down input is
  // walked backwards. It must hold width * height entries; nothing checks this.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& c = topDown[static_cast<size_t>(y) * width + x];
      out += static_cast<char>(c.b), out += static_cast<char>(c.g), out += static_cast<char>(c.r);
    }
    out.append(stride - width * 3, '\0');
  }
  return out;
}

class ImageSaveTest : public display_test::OverlayTest {
 protected:
  ImageSaveTest() {
    // The header picture: red on the left half, blue on the right.
    WriteHost("NAND Flash/ImgSrc/ScreenShotHeader.bmp", Bmp24(2, 1, {kHeaderLeft, kHeaderRight}));
    std::filesystem::create_directories(m_root.Host("Temp"));
    platform::Surface& screen = *platform::Screen::Instance().Display();
    for (int y = 0; y < platform::kScreenHeight; ++y)
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        const Rgb c = ScreenColor(x, y);
        screen.SetPixel(x, y, platform::RGB(c.r, c.g, c.b));
      }
    for (int r = 0; r < CHardwareOverlay::kHeight; ++r)
      for (int x = 0; x < CHardwareOverlay::kWidth; ++x) At(Frame(), x, r) = FramePixel(x, r);
    CHardwareOverlay& overlay = GetHardware().m_Overlay;
    // This state is reached through accessors and not owned by the fixture, so each test sets it
    // to known values before it starts.
    overlay.m_bInfoTextShown = overlay.m_bInfoText2Shown = overlay.m_bInfoLinesShown = 0;
    GetImageSave().m_bBusy = 0;
    CScopeView& view = GetScopeView();
    view.m_bPrintRequest = 0;
    view.SetUsbRoot("\\Hard Disk");
  }
  // Clears the flags a test may have raised, such as the info text or a print request.
  ~ImageSaveTest() override {
    CHardwareOverlay& overlay = GetHardware().m_Overlay;
    overlay.m_bInfoTextShown = overlay.m_bInfoText2Shown = overlay.m_bInfoLinesShown = 0;
    GetScopeView().m_bPrintRequest = 0;
  }

  static Rgb ScreenColor(int x, int y) { return {(x * 7) & 0xFF, y & 0xFF, (x ^ (3 * y)) & 0xFF}; }
  // The sum wraps to 16 bits: x = 1, r = 64 gives 66021, stored as 485.
  static uint16_t FramePixel(int x, int r) { return static_cast<uint16_t>(x * 37 + r * 1031); }
  // Inversion happens on the five-bit value before the shift, so channels run from 0 to 248, not
  // 255: 0x7C00 gives (248, 0, 0), inverted (0, 248, 248). Bit 15 is ignored.
  static Rgb FrameColor(uint16_t p, bool invert) {
    const auto channel = [invert](int c) { return (invert ? 31 - c : c) << 3; };
    return {channel((p >> 10) & 31), channel((p >> 5) & 31), channel(p & 31)};
  }

  // Creates missing parent folders and replaces an existing file. The temporary stream closes at
  // the end of its statement, so the bytes are written out before a test reads them.
  void WriteHost(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(m_root.Host(relative).parent_path());
    std::ofstream(m_root.Host(relative), std::ios::binary) << bytes;
  }
  std::string Host(const std::string& relative) const { return m_root.Host(relative).string(); }
  // A missing file reads as an empty string.
  std::string FileBytes(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(m_root.Host(relative)); }
  // Zero stands for a missing file as well as an empty one.
  uintmax_t SizeOf(const std::string& relative) const {
    return Exists(relative) ? std::filesystem::file_size(m_root.Host(relative)) : 0;
  }

  // Counts regular files at any depth; folders alone leave the count at 0.
  int FilesBelow(const std::string& relative) const {
    if (!Exists(relative)) return 0;
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Host(relative))) n += entry.is_regular_file();
    return n;
  }

  // The independent reader's answer for these arguments (its standard output).
  static std::string ReadBmp(const std::string& arguments) {
    // Callers quote their own paths, since names such as "NAND Flash" contain spaces.
    return platform::test::RunCommand("python3 '" READ_BMP_SCRIPT "' " + arguments);
  }
  // A picture file decoded by the independent reader: rows of RGB, top row first.
  struct Decoded {
    // Stays 0 when the reader prints no size, so a width check fails.
    int width = 0, height = 0;
    std::string rgb;
    Rgb At(int x, int y) const {
      // No bounds check: x and y must lie inside the picture. At width 640, (10, 2) starts at byte
      // 3870.
      const size_t i = (static_cast<size_t>(y) * width + x) * 3;
      return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]), static_cast<uint8_t>(rgb[i + 2])};
    }
  };
  Decoded Decode(const std::string& relative) {
    Decoded d;
    const std::string raw = Host("decoded.rgb");
    // The reader must finish before the raw file is opened: it prints the size and writes the
    // pixels there. Each call reuses that file.
    std::istringstream(ReadBmp("--rgb '" + Host(relative) + "' '" + raw + "'")) >> d.width >> d.height;
    std::ifstream in(raw, std::ios::binary);
    d.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return d;
  }

  platform::test::TempRoot m_root;
};

}  // namespace storage_test
