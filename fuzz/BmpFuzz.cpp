// Bitmap files: the captured screen "\Temp\1.bmp" that printing reads, and bitmaps that a
// USB stick may put in its place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Image image;
  if (platform::DecodeBmp(std::string_view(reinterpret_cast<const char*>(data), size), image) &&
      (image.width > static_cast<int>(platform::kMaxImageSide) || image.height > static_cast<int>(platform::kMaxImageSide) ||
       image.pixels.size() != static_cast<size_t>(image.width) * image.height))
    __builtin_trap();
  return 0;
}
