/*
 * Decodes uncompressed BMP pictures and writes picture files through a replacing file. Both BMP
 * readers rest on one header check, which turns the bytes into a width, a depth, a 256-entry
 * colour table for palette pictures and one pointer per row, so the pixel loops need no bounds
 * checks of their own. On the writing side one success flag runs from Create through the writes to
 * Commit, so after a failure the later calls do nothing and the old file stays.
 */
#include "storage/BmpFile.h"

#include <cstring>
#include <vector>

#include "platform/Gdi.h"

namespace storage {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

template <class T>
T ReadAt(std::string_view data, size_t offset) {
  // Copied, not cast: a value may lie at an unaligned offset, such as 14 for the information
  // header. The caller must have checked that it fits in the data.
  T value;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

uint32_t QuadColor(const BmpQuad& q) { return kOpaque | platform::RGB(q.red, q.green, q.blue); }

// Where the pixels of an uncompressed BMP lie, after every check of its headers.
struct Layout {
  int width = 0;
  int bits = 0;
  std::vector<uint32_t> table;         // 256 colours of a palette picture
  // These point into the bytes given to ParseLayout and are valid only while those bytes stay in
  // place.
  std::vector<const uint8_t*> rows;    // top row first
};

bool ParseLayout(std::string_view data, Layout& out) {
  if (data.size() < kBmpHeadersSize) return false;
  const auto file = ReadAt<BmpFileHeader>(data, 0);
  const auto info = ReadAt<BmpInfoHeader>(data, sizeof(BmpFileHeader));
  const int bits = info.biBitCount;
  if (file.bfType != 0x4D42 || info.biSize < sizeof(BmpInfoHeader) || info.biSize > data.size() - sizeof(BmpFileHeader) ||
      info.biCompression != 0)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  const int64_t width = info.biWidth;
  // Widened before the sign change, because the negative of the lowest int32_t does not fit in 32
  // bits.
  const int64_t height = info.biHeight < 0 ? -static_cast<int64_t>(info.biHeight) : info.biHeight;
  if (width <= 0 || height <= 0 || width > platform::kMaxImageSide || height > platform::kMaxImageSide) return false;

  Layout layout;
  layout.width = static_cast<int>(width);
  layout.bits = bits;
  if (bits <= 8) {
    // A count of 0 stands for the full palette of the depth, 16 entries at 4 bits.
    const size_t entries = info.biClrUsed ? info.biClrUsed : (size_t{1} << bits);
    const size_t tableAt = sizeof(BmpFileHeader) + info.biSize;
    if (entries > 256 || tableAt > data.size() || (data.size() - tableAt) / sizeof(BmpQuad) < entries) return false;
    for (size_t i = 0; i < entries; ++i)
      layout.table.push_back(QuadColor(ReadAt<BmpQuad>(data, tableAt + i * sizeof(BmpQuad))));
    layout.table.resize(256, kOpaque);  // indices beyond the table read black
  }
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words
  // or 16 bytes. With a width of at least 1 it is never 0, which the division below needs.
  const size_t stride = static_cast<size_t>((width * bits + 31) / 32) * 4;
  if (file.bfOffBits > data.size() || (data.size() - file.bfOffBits) / stride < static_cast<size_t>(height)) return false;
  const auto* pixels = reinterpret_cast<const uint8_t*>(data.data()) + file.bfOffBits;
  const bool bottomUp = info.biHeight > 0;
  for (int64_t y = 0; y < height; ++y) layout.rows.push_back(pixels + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride);
  out = std::move(layout);
  return true;
}

}  // namespace

bool DecodeBmp(std::string_view data, platform::Image& out) {
  Layout layout;
  if (!ParseLayout(data, layout)) return false;
  const int bits = layout.bits;
  platform::Image image;
  image.width = layout.width;
  image.height = static_cast<int>(layout.rows.size());
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = layout.rows[y];
    uint32_t* to = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) {
      switch (bits) {
        case 24:
        case 32: {
          const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
          to[x] = kOpaque | platform::RGB(p[2], p[1], p[0]);
          break;
        }
        case 8:
          to[x] = layout.table[row[x]];
          break;
        default: {  // 1 or 4 bits, the leftmost pixel in the high bits
          const int bit = x * bits;
          // At 4 bits, x = 3 gives bit 12: byte 1, shifted by 8 - 4 - 4 = 0, so the low half of
          // that byte.
          const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
          to[x] = layout.table[static_cast<size_t>(index)];
        }
      }
    }
  }
  out = std::move(image);
  return true;
}

bool Bgr24Rows(std::string_view data, int& width, std::vector<const uint8_t*>& rows) {
  Layout layout;
  if (!ParseLayout(data, layout) || layout.bits != 24) return false;
  width = layout.width;
  rows = std::move(layout.rows);
  return true;
}

bool OutputFile::Create(std::string_view devicePath) {
  m_ok = m_file.Open(devicePath) == platform::FileResult::Ok;
  return m_ok;
}

bool OutputFile::Commit() {
  m_ok = m_ok && m_file.Commit();
  return m_ok;
}

bool OutputFile::Write(const void* data, size_t size) {
  // The flag is tested first, so m_file is not touched before a successful Create; a short write
  // counts as a failure.
  m_ok = m_ok && m_file->Write(data, size) == size;
  return m_ok;
}

bool WriteBmpFile(std::string_view devicePath, const BmpFileHeader& file, const BmpInfoHeader& info,
                  std::initializer_list<std::string_view> parts) {
  OutputFile out;
  bool written = out.Create(devicePath) && out.Write(&file, sizeof file) && out.Write(&info, sizeof info);
  for (std::string_view part : parts) written = written && out.Write(part);
  return written && out.Commit();
}

bool DecodePicture(std::string_view data, platform::Image& out) {
  if (data.substr(0, 2) == "BM") return DecodeBmp(data, out);
  return platform::DecodeImage(data, out);
}

}  // namespace storage
