// BMP pictures come from the device's folders and the USB stick: the screenshot header
// band, screenshots to convert, and the captured screen "\Temp\1.bmp" that printing reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Image image;
  if (storage::DecodeBmp(std::string_view(reinterpret_cast<const char*>(data), size), image) &&
      (image.width > static_cast<int>(platform::kMaxImageSide) || image.height > static_cast<int>(platform::kMaxImageSide) ||
       image.pixels.size() != static_cast<size_t>(image.width) * image.height))
    __builtin_trap();
  return 0;
}
