// BMP files: the two headers of the screenshot files the image saver writes, and a
// reader for the uncompressed pictures that come from the device's folders or the USB
// stick (the screenshot header band, a screenshot to convert).
//
// Layout (little-endian): a 14-byte file header, a 40-byte information header, the
// colour table of a palette picture, then the pixel rows, each padded to four bytes;
// a positive height stores the bottom row first.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/Image.h"

namespace storage {

static_assert(std::endian::native == std::endian::little, "the BMP headers are written as they lie in memory");

#pragma pack(push, 1)
struct BmpFileHeader {
  uint16_t bfType = 0x4D42;  // "BM"
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};
struct BmpInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
// A colour-table entry.
struct BmpQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(offsetof(BmpFileHeader, bfSize) == 2 && offsetof(BmpFileHeader, bfReserved1) == 6 &&
              offsetof(BmpFileHeader, bfReserved2) == 8 && offsetof(BmpFileHeader, bfOffBits) == 10);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(offsetof(BmpInfoHeader, biWidth) == 4 && offsetof(BmpInfoHeader, biHeight) == 8 &&
              offsetof(BmpInfoHeader, biPlanes) == 12 && offsetof(BmpInfoHeader, biBitCount) == 14 &&
              offsetof(BmpInfoHeader, biCompression) == 16 && offsetof(BmpInfoHeader, biSizeImage) == 20 &&
              offsetof(BmpInfoHeader, biXPelsPerMeter) == 24 && offsetof(BmpInfoHeader, biYPelsPerMeter) == 28 &&
              offsetof(BmpInfoHeader, biClrUsed) == 32 && offsetof(BmpInfoHeader, biClrImportant) == 36);
static_assert(sizeof(BmpQuad) == 4);

// The screenshot picture: 640 x 465, 24 bits, bottom-up rows of 1,920 bytes.
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 465;
constexpr size_t kShotRowBytes = kShotWidth * 3;
constexpr size_t kShotPixelBytes = kShotRowBytes * kShotHeight;  // 892,800
constexpr size_t kBmpHeadersSize = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);
constexpr size_t kShotFileSize = kBmpHeadersSize + kShotPixelBytes;  // 892,854
static_assert(kShotFileSize == 892854);

// Decodes an uncompressed BMP (BI_RGB) of 1, 4, 8, 24 or 32 bits per pixel, bottom-up
// or top-down, into opaque pixels. False for anything else: other compressions, a
// side above platform::kMaxImageSide, pixel data or colour table beyond the end.
bool DecodeBmp(std::string_view data, platform::Image& out);
// A picture file written through a replacing file: the data goes to a new temporary
// beside the file, which replaces the file on Commit; without a successful Commit the old
// file stays and the temporary goes.
class OutputFile {
 public:
  // Creates the temporary; false when it cannot.
  bool Create(std::string_view devicePath);
  // Puts the data on the medium and the file in place of the old one; false when this
  // or a write failed.
  bool Commit();
  // False when the file is not open or this or an earlier write failed.
  bool Write(const void* data, size_t size);
  bool Write(std::string_view data) { return Write(data.data(), data.size()); }
  // True while every write so far succeeded.
  bool Ok() const { return m_ok; }

 private:
  platform::ReplacingFile m_file;
  bool m_ok = false;
};

// Creates the file (replacing an old one) and writes the two headers, then each part in turn;
// false when it cannot be created or fully written.
bool WriteBmpFile(std::string_view devicePath, const BmpFileHeader& file, const BmpInfoHeader& info,
                  std::initializer_list<std::string_view> parts);

// The rows of an uncompressed 24-bit BMP where they lie in data (blue, green, red for
// each pixel), top row first; false for any other picture.
bool Bgr24Rows(std::string_view data, int& width, std::vector<const uint8_t*>& rows);

// A BMP file, or a PNG or JPEG picture (told apart by their signatures).
bool DecodePicture(std::string_view data, platform::Image& out);

}  // namespace storage
