// Images: PNG decoding and encoding through libpng, JPEG decoding through libjpeg,
// and drawing an image, or part of it, into a rectangle of a device context with its
// alpha channel.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Gdi.h"

namespace platform {

// Pixels 0xAABBGGRR (a COLORREF with alpha in the top byte), row after row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool Empty() const { return width <= 0 || height <= 0; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The largest picture the decoders accept, in either direction; a larger one is
// refused before any pixel buffer is made.
constexpr unsigned kMaxImageSide = 8192;
// The largest picture file read whole (screenshots, the header band, help pictures are
// a few hundred kilobytes); a longer one is refused before it is read.
constexpr uint64_t kMaxPictureFileBytes = 32 << 20;

bool DecodePng(std::string_view data, Image& out);
bool DecodeJpeg(std::string_view data, Image& out);
// PNG or JPEG, told apart by their signatures.
bool DecodeImage(std::string_view data, Image& out);
// Reads and decodes an image file of the device file system ("\NAND Flash\...").
bool LoadImageFile(std::string_view devicePath, Image& out);

// The work buffers of a PNG encoder that writes picture after picture: kept between
// pictures, so no call allocates or clears them afresh. fast trades size for speed
// (for host aids such as screen dumps, not for the device's own picture files).
struct PngScratch {
  std::vector<unsigned char> rgb;
  std::string bytes;
  bool fast = false;
};

// 8-bit RGB PNG of a surface (or of the rectangle area of it).
bool EncodePng(const Surface& surface, std::string& out);
bool EncodePng(const Surface& surface, PngScratch& scratch);  // into scratch.bytes
bool SavePngFile(const Surface& surface, std::string_view devicePath);  // device path
bool WritePngHostFile(const Surface& surface, const std::string& hostPath);
bool WritePngHostFile(const Surface& surface, const std::string& hostPath, PngScratch& scratch);

// Draws image (its part src, whole when null) scaled into dst, blending by alpha.
void DrawImage(CDC& dc, const RECT& dst, const Image& image, const RECT* src = nullptr);

}  // namespace platform
