// Windows bitmap files: uncompressed 8-bit (palette), 24-bit and 32-bit pictures, bottom-up
// or top-down. Every size in the headers is checked against the data before a pixel is read.
#include <cstring>

#include "platform/Files.h"
#include "platform/Image.h"

namespace platform {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

// Copying through memcpy allows an offset of any alignment. The caller must already have checked
// that four bytes lie at it, as nothing is checked here.
uint32_t Le32(std::string_view data, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, data.data() + at, 4);
  return v;
}
uint16_t Le16(std::string_view data, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, data.data() + at, 2);
  return v;
}

}  // namespace

bool DecodeBmp(std::string_view data, Image& out) {
  if (data.size() < kFileHeader + kInfoHeader || data.substr(0, 2) != "BM") return false;
  const uint32_t pixelOffset = Le32(data, 10);
  const uint32_t headerSize = Le32(data, 14);
  const auto width = static_cast<int32_t>(Le32(data, 18));
  const auto rawHeight = static_cast<int32_t>(Le32(data, 22));
  const uint16_t bits = Le16(data, 28);
  const uint32_t compression = Le32(data, 30);
  uint32_t colours = Le32(data, 46);
  if (headerSize < kInfoHeader || headerSize > data.size() - kFileHeader || compression != 0) return false;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // INT32_MIN has no positive counterpart in 32 bits, so it is refused before the negation below.
  if (rawHeight == INT32_MIN) return false;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || static_cast<unsigned>(width) > kMaxImageSide ||
      static_cast<unsigned>(height) > kMaxImageSide)
    return false;
  // Rows are padded to whole 4-byte words: a 24-bit row 3 pixels wide has 72 bits, (72 + 31) / 32
  // * 4 = 12 bytes for 9 bytes of colour.
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  // The offset is compared first so that the subtraction cannot wrap around.
  if (pixelOffset > data.size() || stride * static_cast<size_t>(height) > data.size() - pixelOffset) return false;
  const size_t palette = kFileHeader + headerSize;
  if (bits == 8) {
    if (colours == 0 || colours > 256) colours = 256;
    if (palette > pixelOffset || (pixelOffset - palette) / 4 < colours) return false;
  }
  // From here on nothing fails, so a refused file leaves out as it was.
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = bytes + pixelOffset + stride * static_cast<size_t>(rawHeight < 0 ? y : height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      // A palette index at or beyond the colour count yields null and is drawn as opaque black
      // instead of reading past the palette.
      const uint8_t* p = bits == 8 ? (row[x] < colours ? bytes + palette + 4u * row[x] : nullptr) : row + x * (bits / 8);
      // The file stores blue, green, red; the pixel keeps red in the low byte. Bytes 10 20 30
      // (hex) become 0xFF102030. The fourth byte of a 32-bit pixel is ignored.
      const uint32_t rgb = p ? p[2] | p[1] << 8 | p[0] << 16 : 0;
      out.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | rgb;
    }
  }
  return true;
}

bool LoadBitmapFile(std::string_view devicePath, Image& out) {
  std::string data;
  return ReadFileBytes(devicePath, data) == FileResult::Ok && DecodeBmp(data, out);
}

}  // namespace platform
