// Picture files from the root and the stick as their callers read them: the help and
// view pictures (PNG or JPEG, through the platform's loader) and the header band and
// conversion sources (BMP, PNG or JPEG). A picture decodes to at most the side cap, or
// is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Image.h"
#include "storage/BmpFile.h"

namespace {

void CheckPicture(const platform::Image& image) {
  if (image.width < 0 || image.height < 0 || image.width > static_cast<int>(platform::kMaxImageSide) ||
      image.height > static_cast<int>(platform::kMaxImageSide) ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  fuzz::WriteRootFile("NAND Flash/Picture.img", data, size);
  platform::Image loaded;
  if (platform::LoadImageFile("\\NAND Flash\\Picture.img", loaded)) CheckPicture(loaded);
  std::string bytes;
  platform::Image decoded;
  if (platform::ReadFileBytes("\\NAND Flash\\Picture.img", bytes, platform::kMaxPictureFileBytes) ==
          platform::FileResult::Ok &&
      storage::DecodePicture(bytes, decoded))
    CheckPicture(decoded);
  return 0;
}
