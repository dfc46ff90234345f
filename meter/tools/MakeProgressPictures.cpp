// Build step: draws the frames of the busy animation that a new unit ships in
// "\NAND Flash\ImgSrc\LogProgBar\": LoggerProgressBar0.png .. LoggerProgressBar20.png,
// 520 x 50 pixels each, into the folder given. The views show frame 20 minus their
// animation counter, so the frames run 19, 18 .. 1, 20: frame n fills 20 - n of the
// band's twenty cells.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Gdi.h"
#include "platform/Image.h"

namespace {

using platform::CBrush;
using platform::CDC;
using platform::CPoint;
using platform::CRect;
using platform::RGB;

constexpr int kWidth = 520, kHeight = 50, kCells = 20, kFrames = 20;

bool DrawFrame(const std::filesystem::path& folder, int frame) {
  auto surface = std::make_shared<platform::Surface>(kWidth, kHeight, RGB(255, 255, 255));
  CDC dc(surface, CPoint(0, 0), CRect(0, 0, kWidth, kHeight));
  CBrush edge(RGB(0x50, 0x50, 0x50)), track(RGB(0xE6, 0xE6, 0xE6)), cell(RGB(0x20, 0x60, 0xC0));
  const CRect band(0, 0, kWidth, kHeight);
  dc.FillRect(&band, &track);
  dc.FrameRect(&band, &edge);
  // Twenty cells of 24 pixels with 1-pixel gaps, centred in the band.
  constexpr int kCellWidth = 24, kGap = 1, kLeft = (kWidth - kCells * (kCellWidth + kGap) + kGap) / 2;
  for (int i = 0; i < kFrames - frame; ++i) {
    const int left = kLeft + i * (kCellWidth + kGap);
    const CRect box(left, 8, left + kCellWidth, kHeight - 8);
    dc.FillRect(&box, &cell);
  }
  const std::filesystem::path path = folder / ("LoggerProgressBar" + std::to_string(frame) + ".png");
  return platform::WritePngHostFile(*surface, path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeProgressPictures <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (int frame = 0; frame <= kFrames; ++frame)
    if (!DrawFrame(folder, frame)) return 1;
  return 0;
}
