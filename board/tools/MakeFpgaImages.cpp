// Build step: writes the FPGA configuration images that the simulated board ships in
// NAND flash, "daqA.xsvf" and "daqC.xsvf", into the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/FpgaImage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeFpgaImages <output folder>\n");
    return 2;
  }
  constexpr size_t kPayloadSize = 256 * 1024;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const char model : {'A', 'C'}) {
    const std::string image = board::MakeFpgaImage(model, board::DefaultFpgaPayload(model, kPayloadSize));
    std::ofstream out(folder / (std::string("daq") + model + ".xsvf"), std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) return 1;
  }
  return 0;
}
