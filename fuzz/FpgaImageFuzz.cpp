// The FPGA image check of the simulated board: only a well-formed image of model 'A'
// or 'C' passes, and one that passes is rebuilt from its own payload.
#include <cstdlib>
#include <string_view>

#include "board/FpgaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  const std::optional<char> model = board::CheckFpgaImage(image);
  if (!model) return 0;
  const std::string_view payload = image.substr(sizeof(board::FpgaImageHeader));
  const std::string rebuilt = board::MakeFpgaImage(*model, payload);
  // Only the three reserved bytes may differ from the image.
  if (rebuilt.size() != image.size() || rebuilt.compare(0, 5, image.substr(0, 5)) != 0 ||
      rebuilt.compare(8, std::string::npos, image.substr(8)) != 0)
    std::abort();
  return 0;
}
