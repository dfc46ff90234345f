#include "platform/Image.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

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
  if (image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return false;
  }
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

// A decompression in progress. libjpeg reports errors by jumping out of its calls, so
// every call goes through JpegStep, the one frame that sets the jump target: the jump
// crosses no C++ object, and no local lives across it.
struct JpegDecoder {
  jpeg_decompress_struct info;
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  std::string_view input;
  unsigned char* row = nullptr;

  JpegDecoder() {
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&manager);
    manager.error_exit = [](j_common_ptr common) {
      std::longjmp(reinterpret_cast<JpegDecoder*>(common->client_data)->jump, 1);
    };
    manager.output_message = [](j_common_ptr) {};
    info.client_data = this;
  }
  ~JpegDecoder() { jpeg_destroy_decompress(&info); }  // no-op while nothing was created
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Runs one step of libjpeg calls; false when libjpeg gave up on the data.
bool JpegStep(JpegDecoder& decoder, void (*step)(JpegDecoder&)) {
  if (setjmp(decoder.jump)) return false;
  step(decoder);
  return true;
}

}  // namespace

bool DecodeJpeg(std::string_view data, Image& out) {
  JpegDecoder decoder;
  decoder.input = data;
  if (!JpegStep(decoder, [](JpegDecoder& d) {
        jpeg_create_decompress(&d.info);
        jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(d.input.data()),
                     static_cast<unsigned long>(d.input.size()));
        jpeg_read_header(&d.info, TRUE);
      }))
    return false;
  // The header's size decides every buffer below: refuse a picture over the cap first.
  if (decoder.info.image_width > kMaxImageSide || decoder.info.image_height > kMaxImageSide) return false;
  decoder.info.out_color_space = JCS_RGB;
  if (!JpegStep(decoder, [](JpegDecoder& d) { jpeg_start_decompress(&d.info); })) return false;
  Image result;
  result.width = static_cast<int>(decoder.info.output_width);
  result.height = static_cast<int>(decoder.info.output_height);
  result.pixels.resize(static_cast<size_t>(result.width) * result.height);
  std::vector<unsigned char> row(static_cast<size_t>(result.width) * 3);
  decoder.row = row.data();
  while (decoder.info.output_scanline < decoder.info.output_height) {
    const size_t y = decoder.info.output_scanline;
    if (!JpegStep(decoder, [](JpegDecoder& d) { jpeg_read_scanlines(&d.info, &d.row, 1); })) return false;
    for (int x = 0; x < result.width; ++x)
      result.pixels[y * result.width + x] = 0xFF000000u | RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  if (!JpegStep(decoder, [](JpegDecoder& d) { jpeg_finish_decompress(&d.info); })) return false;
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
  return ReadFileBytes(devicePath, data, kMaxPictureFileBytes) == FileResult::Ok && DecodeImage(data, out);
}

bool EncodePng(const Surface& surface, PngScratch& scratch) {
  const size_t width = static_cast<size_t>(surface.Width());
  scratch.rgb.resize(width * surface.Height() * 3);
  unsigned char* p = scratch.rgb.data();
  for (int y = 0; y < surface.Height(); ++y) {
    const uint32_t* row = surface.Row(y);
    for (size_t x = 0; x < width; ++x, p += 3)
      p[0] = GetRValue(row[x]), p[1] = GetGValue(row[x]), p[2] = GetBValue(row[x]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.Width());
  image.height = static_cast<png_uint_32>(surface.Height());
  image.format = PNG_FORMAT_RGB;
  if (scratch.fast) image.flags |= PNG_IMAGE_FLAG_FAST;
  // One compression pass into a buffer of the largest size the picture can take; a kept
  // buffer keeps its storage from picture to picture.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  if (scratch.bytes.capacity() < size) scratch.bytes.reserve(size);
  scratch.bytes.resize(size);
  if (!png_image_write_to_memory(&image, scratch.bytes.data(), &size, 0, scratch.rgb.data(), 0, nullptr))
    return false;
  scratch.bytes.resize(size);
  return true;
}

bool EncodePng(const Surface& surface, std::string& out) {
  PngScratch scratch;
  if (!EncodePng(surface, scratch)) return false;
  out = std::move(scratch.bytes);
  return true;
}

bool SavePngFile(const Surface& surface, std::string_view devicePath) {
  std::string data;
  return EncodePng(surface, data) && ReplaceFileBytes(devicePath, data) == FileResult::Ok;
}

bool WritePngHostFile(const Surface& surface, const std::string& hostPath, PngScratch& scratch) {
  if (!EncodePng(surface, scratch)) return false;
  // Written beside the target and renamed, so a reader never sees half a picture.
  return ReplaceHostFileBytes(hostPath, scratch.bytes) == FileResult::Ok;
}

bool WritePngHostFile(const Surface& surface, const std::string& hostPath) {
  PngScratch scratch;
  return WritePngHostFile(surface, hostPath, scratch);
}

namespace {

// Puts a picture pixel with its alpha over a surface pixel.
void BlendPixel(uint32_t& d, uint32_t s) {
  const uint32_t a = s >> 24;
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

}  // namespace

void DrawImage(CDC& dc, const RECT& dst, const Image& image, const RECT* src) {
  const SurfacePtr& target = dc.Target();
  const CRect from = src ? CRect(*src) : CRect(0, 0, image.width, image.height);
  const CRect to = dst;
  if (!target || image.Empty() || from.IsRectEmpty() || to.IsRectEmpty()) return;
  std::lock_guard lock(target->Lock());
  const CPoint origin = dc.GetViewportOrg();
  CRect visible;
  if (!visible.IntersectRect(to, dc.GetClipBox())) return;
  target->MarkChanged(visible.top + origin.y, visible.bottom + origin.y);
  for (int y = visible.top; y < visible.bottom; ++y) {
    const int sy = from.top + static_cast<int>((2LL * (y - to.top) + 1) * from.Height() / (2LL * to.Height()));
    if (sy < 0 || sy >= image.height) continue;
    uint32_t* row = target->Row(y + origin.y);
    dc.ForEachDrawableRun(y + origin.y, visible.left + origin.x, visible.right + origin.x, [&](int a, int b) {
      for (int x = a - origin.x; x < b - origin.x; ++x) {
        const int sx = from.left + static_cast<int>((2LL * (x - to.left) + 1) * from.Width() / (2LL * to.Width()));
        if (sx >= 0 && sx < image.width) BlendPixel(row[x + origin.x], image.At(sx, sy));
      }
    });
  }
}

}  // namespace platform
