// Screenshots of the scope screen: the 24-bit BMP, and the PNG (capture to the scratch
// file, conversion, removal of the scratch file), each written to a device root in the
// system's temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchBoard.h"
#include "board/Board.h"
#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Screen.h"
#include "storage/BmpFile.h"
#include "storage/ImageSave.h"

namespace {

// Each benchmark builds one of these before its timing loop, so the folders, header file, board
// and pictures are set up outside the measured time.
struct Scene {
  Scene() {
    // mkdtemp writes the unique name over the six X's, so the template has to be a writable array
    // and not a string literal.
    char folder[] = "/tmp/quorlin-bench-XXXXXX";
    root = ::mkdtemp(folder);
    platform::SetDeviceRoot(root);
    std::filesystem::create_directories(root / "NAND Flash" / "ImgSrc");
    std::filesystem::create_directories(root / "Temp");
    WriteHeader();
    board.Install();
    // Follows Install, which registers the "OVR1:" stream driver; the frame buffer is then fetched
    // only once the overlay has been opened.
    overlay.OpenOverlay();
    // A busy picture: a gradient screen and a patterned overlay frame.
    platform::Surface& screen = *platform::Screen::Instance().Display();
    // Red and green each run through 256 values, giving 65,536 different colours, far more than
    // the 256 entries an 8-bit BMP palette can hold.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) screen.SetPixel(x, y, platform::RGB(x & 0xFF, y & 0xFF, (x + y) & 0x3F));
    uint16_t* frame = CHardwareOverlay::GetFrameBuffer();
    // Taking 640 pixels a row, the first 40 columns get 0x8000 and the rest seven times the row
    // number: row 100 holds 700.
    for (size_t i = 0; i < CHardwareOverlay::kPixels; ++i) frame[i] = static_cast<uint16_t>(i % 640 < 40 ? 0x8000 : (i / 640) * 7);
  }
  ~Scene() { std::filesystem::remove_all(root); }
  void WriteHeader() {
    storage::BmpFileHeader file;
    file.bfOffBits = storage::kBmpHeadersSize;
    // A row is 640 * 3 = 1,920 bytes, already a multiple of four, so BMP needs no row padding and
    // the pixels come to 67,200 bytes.
    file.bfSize = static_cast<uint32_t>(storage::kBmpHeadersSize + 640 * 35 * 3);
    storage::BmpInfoHeader info;
    info.biWidth = 640;
    info.biHeight = 35;
    info.biBitCount = 24;
    std::ofstream out(root / "NAND Flash" / "ImgSrc" / "ScreenShotHeader.bmp", std::ios::binary);
    // Both structs go out as raw memory, so their layout in memory must match the file format byte
    // for byte.
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out << std::string(640 * 35 * 3, '\xEE');
  }
  std::filesystem::path root;
  // Declared before the overlay and therefore destroyed after it, so the drivers are still
  // registered while the overlay is torn down.
  board::Board board{BenchBoardConfig()};
  CHardwareOverlay overlay;
};

void BM_ScreenshotBmp24(benchmark::State& state) {
  Scene scene;
  for (auto _ : state)
    if (GetImageSave().CreateScreenshotBmp24("\\Temp\\shot.bmp", FALSE) != 0) state.SkipWithError("capture failed");
}
BENCHMARK(BM_ScreenshotBmp24)->Unit(benchmark::kMillisecond);

void BM_ScreenshotPng(benchmark::State& state) {
  Scene scene;
  CImageSave& saver = GetImageSave();
  for (auto _ : state)
    if (saver.CreateScreenshotBmp24("\\Temp\\1.bmp", FALSE) != 0 ||
        saver.ConvertBmpToPng("\\Temp\\1.bmp", "\\Temp\\shot.png", TRUE) != 0)
      state.SkipWithError("capture failed");
}
BENCHMARK(BM_ScreenshotPng)->Unit(benchmark::kMillisecond);

void BM_ScreenshotBmp8(benchmark::State& state) {
  Scene scene;
  CImageSave& saver = GetImageSave();
  platform::DebugCapture quiet;  // the palette-full lines
  for (auto _ : state) {
    if (saver.CreateScreenshotBmp24("\\Temp\\1.bmp", FALSE) != 0 ||
        saver.ConvertBmpToBmp8("\\Temp\\1.bmp", "\\Temp\\shot8.bmp", TRUE, FALSE) != 0)
      state.SkipWithError("capture failed");
    // Emptied on every pass, so the captured text does not pile up over the iterations.
    quiet.Clear();
  }
}
BENCHMARK(BM_ScreenshotBmp8)->Unit(benchmark::kMillisecond);

}  // namespace
