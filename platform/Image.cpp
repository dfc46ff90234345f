#include "platform/Image.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/Files.h"

// After the platform headers (libjpeg defines TRUE and FALSE as macros), and after
// <cstdio>, which it needs.
#include <jpeglib.h>

namespace platform {

bool DecodePng(std::string_view data, Image& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // RGBA bytes in memory read as 0xAABBGGRR on this little-endian host.
  static_assert(std::endian::native == std::endian::little);
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels = std::move(pixels);
  return true;
}

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

bool DecodeJpeg(std::string_view data, Image& out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  Image result;
  std::vector<unsigned char> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  result.width = static_cast<int>(info.output_width);
  result.height = static_cast<int>(info.output_height);
  result.pixels.resize(static_cast<size_t>(result.width) * result.height);
  row.resize(static_cast<size_t>(result.width) * 3);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    unsigned char* rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < result.width; ++x)
      result.pixels[y * result.width + x] = 0xFF000000u | RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out = std::move(result);
  return true;
}

bool DecodeImage(std::string_view data, Image& out) {
  if (data.size() >= 8 && data.substr(0, 8) == "\x89PNG\r\n\x1a\n") return DecodePng(data, out);
  if (data.size() >= 3 && data.substr(0, 3) == "\xFF\xD8\xFF") return DecodeJpeg(data, out);
  return false;
}

bool LoadImageFile(std::string_view devicePath, Image& out) {
  std::string data;
  return ReadFileBytes(devicePath, data) == FileResult::Ok && DecodeImage(data, out);
}

bool EncodePng(const Surface& surface, std::string& out) {
  std::vector<unsigned char> rgb(static_cast<size_t>(surface.Width()) * surface.Height() * 3);
  for (int y = 0; y < surface.Height(); ++y) {
    const uint32_t* row = surface.Row(y);
    for (int x = 0; x < surface.Width(); ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * surface.Width() + x) * 3];
      p[0] = GetRValue(row[x]), p[1] = GetGValue(row[x]), p[2] = GetBValue(row[x]);
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.Width());
  image.height = static_cast<png_uint_32>(surface.Height());
  image.format = PNG_FORMAT_RGB;
  // One compression pass into a buffer of the largest size the picture can take.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return false;
  out.resize(size);
  return true;
}

bool SavePngFile(const Surface& surface, std::string_view devicePath) {
  std::string data;
  return EncodePng(surface, data) && WriteFileBytes(devicePath, data) == FileResult::Ok;
}

bool WritePngHostFile(const Surface& surface, const std::string& hostPath) {
  std::string data;
  if (!EncodePng(surface, data)) return false;
  // Written beside the target and renamed, so a reader never sees half a picture.
  const std::string temporary = hostPath + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file.write(data.data(), static_cast<std::streamsize>(data.size()))) return false;
  }
  return std::rename(temporary.c_str(), hostPath.c_str()) == 0;
}

void DrawImage(CDC& dc, const RECT& dst, const Image& image, const RECT* src) {
  const SurfacePtr& target = dc.Target();
  const CRect from = src ? CRect(*src) : CRect(0, 0, image.width, image.height);
  const CRect to = dst;
  if (!target || image.Empty() || from.IsRectEmpty() || to.IsRectEmpty()) return;
  std::lock_guard lock(target->Lock());
  const CPoint origin = dc.GetViewportOrg();
  CRect visible;
  if (!visible.IntersectRect(to, dc.GetClipBox())) return;
  for (int y = visible.top; y < visible.bottom; ++y) {
    const int sy = from.top + static_cast<int>((2LL * (y - to.top) + 1) * from.Height() / (2LL * to.Height()));
    if (sy < 0 || sy >= image.height) continue;
    uint32_t* row = target->Row(y + origin.y);
    for (int x = visible.left; x < visible.right; ++x) {
      const int sx = from.left + static_cast<int>((2LL * (x - to.left) + 1) * from.Width() / (2LL * to.Width()));
      if (sx < 0 || sx >= image.width) continue;
      const uint32_t s = image.At(sx, sy);
      const uint32_t a = s >> 24;
      uint32_t& d = row[x + origin.x];
      if (a == 255) {
        d = s & 0xFFFFFF;
      } else if (a != 0) {
        auto mix = [&](int shift) {
          const uint32_t sc = (s >> shift) & 0xFF, dc8 = (d >> shift) & 0xFF;
          return ((sc * a + dc8 * (255 - a) + 127) / 255) << shift;
        };
        d = mix(0) | mix(8) | mix(16);
      }
    }
  }
}

}  // namespace platform
