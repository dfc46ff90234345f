// Conversions of a 24-bit screenshot: the 8-bit palette BMP built from the colour scheme
// and the picture's own colours, and the PNG written through libpng.
#include <png.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "display/ColorScheme.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Screen.h"
#include "storage/BmpFile.h"
#include "storage/ImageSave.h"

namespace {

using storage::BmpQuad;
using storage::kShotHeight;

// Palette positions 0..26 take these colour-scheme words.
constexpr int kSchemeWords[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 25};
constexpr int kSchemeEntries = static_cast<int>(std::size(kSchemeWords));  // 27
constexpr int kPaletteSize = 256;
constexpr int kPaletteLimit = 254;                // positions 0..253 may be filled
constexpr size_t kMatchKeys = 1 << 15;              // colours by their five high bits each

using Palette = std::array<BmpQuad, kPaletteSize>;

int MatchKey(const uint8_t* bgr) { return (bgr[0] >> 3) << 10 | (bgr[1] >> 3) << 5 | (bgr[2] >> 3); }
int MatchKey(const BmpQuad& q) {
  const uint8_t bgr[] = {q.blue, q.green, q.red};
  return MatchKey(bgr);
}

// Positions 1..254 grey, 0 and 255 black, then the scheme colours over 0..26.
Palette SchemePalette() {
  Palette palette{};
  for (int p = 1; p < kPaletteSize - 1; ++p) palette[p] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p), static_cast<uint8_t>(p), 0};
  const CColorScheme& scheme = GetColorScheme();
  for (int p = 0; p < kSchemeEntries; ++p) {
    const COLORREF c = scheme.m_Colors[kSchemeWords[p]];
    palette[p] = {platform::GetBValue(c), platform::GetGValue(c), platform::GetRValue(c), 0};
  }
  return palette;
}

// The palette position nearest to the colour (squared distance; the lowest on a tie).
int NearestPosition(const Palette& palette, int count, const uint8_t* bgr) {
  int best = 0, bestDistance = INT_MAX;
  for (int p = 0; p < count; ++p) {
    const int db = palette[p].blue - bgr[0], dg = palette[p].green - bgr[1], dr = palette[p].red - bgr[2];
    const int distance = db * db + dg * dg + dr * dr;
    if (distance < bestDistance) best = p, bestDistance = distance;
  }
  return best;
}

// Builds the palette from the picture and gives each pixel its index (position + 1).
class PaletteBuilder {
 public:
  PaletteBuilder() : m_palette(SchemePalette()), m_positions(kMatchKeys, -1) {
    // The first position of each key wins, so fill from the top down.
    for (int p = kSchemeEntries - 1; p >= 0; --p) m_positions[MatchKey(m_palette[p])] = static_cast<int16_t>(p);
  }
  uint8_t IndexOf(const uint8_t* bgr) {
    const int key = MatchKey(bgr);
    int position = m_positions[key];
    if (position < 0) {
      if (m_count < kPaletteLimit) {
        position = m_count++;
        m_palette[position] = {bgr[0], bgr[1], bgr[2], 0};
        m_positions[key] = static_cast<int16_t>(position);
      } else {
        platform::DebugWrite("Palette is not enough.\n");
        position = NearestPosition(m_palette, m_count, bgr);
      }
    }
    return static_cast<uint8_t>(position + 1);
  }
  int Count() const { return m_count; }
  Palette& Colors() { return m_palette; }

 private:
  Palette m_palette;
  std::vector<int16_t> m_positions;  // by match key; -1 when no position matches yet
  int m_count = kSchemeEntries;
};

// Reads the pixel bytes of a 24-bit screenshot; false when it cannot be opened or is short.
bool ReadShotPixels(const std::string& path, std::vector<uint8_t>& pixels) {
  platform::File in;
  if (in.Open(path, platform::kOpenRead) != platform::FileResult::Ok || !in.Seek(storage::kBmpHeadersSize)) return false;
  pixels.resize(storage::kShotPixelBytes);
  return in.Read(pixels.data(), pixels.size()) == pixels.size();
}

// ---- PNG through libpng, written through the device file layer.

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  storage::OutputFile* file = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

void PngWrite(png_structp png, png_bytep data, size_t size) {
  static_cast<PngWriter*>(png_get_io_ptr(png))->file->Write(data, size);
}
void PngFlush(png_structp) {}
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  platform::DebugPrintf("libpng: %s\r\n", message);
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The rows of the picture to encode, top row first: straight from a 24-bit BMP file's
// data (blue, green, red), or 8-bit RGB copies of a decoded picture.
struct PngRows {
  int width = 0;
  bool bgr = true;
  std::vector<png_bytep> rows;
  std::vector<png_byte> rgb;

  bool From(std::string_view data) {
    std::vector<const uint8_t*> bgrRows;
    if (storage::Bgr24Rows(data, width, bgrRows)) {
      // libpng copies each row before it transforms it: the file's data stays as it is.
      for (const uint8_t* row : bgrRows) rows.push_back(const_cast<png_bytep>(row));
      return true;
    }
    platform::Image image;
    if (!storage::DecodePicture(data, image)) return false;
    width = image.width;
    bgr = false;
    rgb.resize(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const uint32_t c = image.pixels[i];
      rgb[3 * i] = static_cast<png_byte>(c), rgb[3 * i + 1] = static_cast<png_byte>(c >> 8), rgb[3 * i + 2] = static_cast<png_byte>(c >> 16);
    }
    for (int y = 0; y < image.height; ++y) rows.push_back(&rgb[static_cast<size_t>(y) * width * 3]);
    return true;
  }
};

// The libpng calls, apart from the caller's buffers so that the jump back on an error
// leaves no local of this function half-changed.
[[gnu::noinline]] bool EncodePng(PngWriter& w, PngRows& picture) {
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, PngWrite, PngFlush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.rows.size()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fast settings keep a screenshot well under 20 ms: screens compress well anyway.
  png_set_compression_level(w.png, 1);
  png_set_compression_strategy(w.png, Z_RLE);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_rows(w.png, w.info, picture.rows.data());
  png_write_png(w.png, w.info, picture.bgr ? PNG_TRANSFORM_BGR : PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

// Writes the picture as an 8-bit RGB PNG; false on failure.
bool WritePng(storage::OutputFile& file, PngRows& picture) {
  PngWriter w;
  w.file = &file;
  return EncodePng(w, picture) && file.Ok();
}

}  // namespace

int CImageSave::ConvertBmpToBmp8(std::string source, std::string destination, BOOL bDeleteSource, BOOL bInvert) {
  const int width = platform::kScreenWidth;
  const size_t rowBytes = static_cast<size_t>(((width * 8 + 31) >> 3) & ~3);
  const size_t imageSize = rowBytes * kShotHeight;
  std::vector<uint8_t> pixels;
  if (!ReadShotPixels(source, pixels)) {
    LOG_EXCEPTION("CImageSave::ConvertBmpToBmp8");
    return -1;
  }
  PaletteBuilder builder;
  std::vector<uint8_t> indices(imageSize);
  for (size_t row = 0; row < kShotHeight; ++row)
    for (size_t x = 0; x < static_cast<size_t>(storage::kShotWidth); ++x)
      indices[row * rowBytes + x] = builder.IndexOf(&pixels[row * storage::kShotRowBytes + 3 * x]);
  platform::DebugPrintf("paletteCount: %d \n", builder.Count());

  Palette& palette = builder.Colors();
  if (bInvert)
    for (int p = 0; p < kPaletteSize - 1; ++p)
      palette[p] = {static_cast<uint8_t>(255 - palette[p].blue), static_cast<uint8_t>(255 - palette[p].green),
                    static_cast<uint8_t>(255 - palette[p].red), palette[p].reserved};
  storage::BmpFileHeader file;
  // Colour-table entry 0, then the 256 palette positions.
  file.bfOffBits = static_cast<uint32_t>(storage::kBmpHeadersSize + sizeof(BmpQuad) * (kPaletteSize + 1));
  static_assert(storage::kBmpHeadersSize + sizeof(BmpQuad) * (kPaletteSize + 1) == 1082);
  file.bfSize = static_cast<uint32_t>(file.bfOffBits + imageSize);
  storage::BmpInfoHeader info;
  info.biWidth = width;
  info.biHeight = kShotHeight;
  info.biBitCount = 8;
  info.biSizeImage = static_cast<uint32_t>(imageSize);
  info.biClrUsed = info.biClrImportant = kPaletteSize;
  const BmpQuad entry0{};
  const auto bytes = [](const void* data, size_t size) { return std::string_view(static_cast<const char*>(data), size); };
  if (!storage::WriteBmpFile(destination, file, info,
                             {bytes(&entry0, sizeof entry0), bytes(palette.data(), sizeof palette), bytes(indices.data(), indices.size())}))
    return -1;
  if (bDeleteSource) platform::DeleteFile(source);
  return 0;
}

int CImageSave::ConvertBmpToPng(std::string source, std::string destination, BOOL bDeleteSource) {
  constexpr const char* kWhere = "CImageSave::ConvertBmpToPng";
  try {
    // The numbered failure points: the picture cannot be read (2), the destination
    // cannot be created (4), the encoder fails (6).
    int failure = 0;
    std::string data;
    PngRows picture;
    storage::OutputFile out;
    if (platform::ReadFileBytes(source, data, platform::kMaxPictureFileBytes) != platform::FileResult::Ok ||
        !picture.From(data))
      failure = 2;
    else if (!out.Create(destination))
      failure = 4;
    else if (!WritePng(out, picture) || !out.Commit())
      failure = 6;
    if (failure) {
      LOG_EXCEPTION(kWhere);
      platform::DebugPrintf("%dAn error occurred.\r\n", failure);
    }
    if (bDeleteSource) platform::DeleteFile(source);
    return failure ? -1 : 0;
  } catch (const std::exception&) {
    LOG_EXCEPTION(kWhere);
    return -1;
  }
}
