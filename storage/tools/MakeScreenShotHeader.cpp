// Writes the band picture that heads every screenshot, "ScreenShotHeader.bmp": 640 x 35,
// 24 bits, a light ground shading downwards over a dark rule of two rows.
#include <cstdio>
#include <fstream>
#include <vector>

#include "storage/BmpFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeScreenShotHeader FILE\n");
    return 2;
  }
  constexpr int kWidth = 640, kHeight = 35, kRule = 2;
  constexpr size_t kRowBytes = kWidth * 3;
  std::vector<unsigned char> pixels(kRowBytes * kHeight);
  for (int y = 0; y < kHeight; ++y) {  // y counts from the top; rows are stored bottom-up
    const int shade = 250 - 20 * y / kHeight;
    const unsigned char bgr[3] = {static_cast<unsigned char>(y >= kHeight - kRule ? 120 : shade + 2),
                                  static_cast<unsigned char>(y >= kHeight - kRule ? 60 : shade),
                                  static_cast<unsigned char>(y >= kHeight - kRule ? 40 : shade)};
    unsigned char* row = &pixels[(kHeight - 1 - y) * kRowBytes];
    for (int x = 0; x < kWidth; ++x) std::copy(bgr, bgr + 3, row + 3 * x);
  }
  storage::BmpFileHeader file;
  file.bfOffBits = storage::kBmpHeadersSize;
  file.bfSize = static_cast<uint32_t>(storage::kBmpHeadersSize + pixels.size());
  storage::BmpInfoHeader info;
  info.biWidth = kWidth;
  info.biHeight = kHeight;
  info.biBitCount = 24;
  info.biSizeImage = static_cast<uint32_t>(pixels.size());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return out ? 0 : 1;
}
