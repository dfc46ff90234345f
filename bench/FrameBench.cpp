// One full frame of the scope screen (the overlay frame with two traces, cursors and
// their readouts, and the status bar and information line painted with the drawing
// layer), the same frame composed into the screen picture, and the PNG dump of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "bench/BenchBoard.h"
#include "board/Board.h"
#include "display/HardwareOverlay.h"
#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Gdi.h"
#include "platform/Screen.h"
#include "settings/SettingArchive.h"

namespace {

struct Scene {
  Scene() {
    board.Install();
    GetHardware().m_bBootComplete = 1;
    CSettingArchive& s = GetSettingArchive();
    s.m_bCursorReadout = 1;
    s.m_nCursorSource = 1;
    s.m_dCursorX1 = 37;
    s.m_nMenuCurrent = 20;  // cursor menu: the information line shows the readouts
    overlay.OpenOverlay();
    for (int i = 0; i < CScopeGraph::kTracePoints; ++i) {
      overlay.m_pTraceCh1[i] = static_cast<uint16_t>(256 + 100 * std::sin(i * 0.02));
      overlay.m_pTraceCh2[i] = static_cast<uint16_t>(180 + 60 * std::cos(i * 0.05));
    }
    bar.SetCh1ScaleText(s.m_Channel1.m_nVoltIndex);
    bar.SetCh2ScaleText(s.m_Channel2.m_nVoltIndex);
    bar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(s.m_nTimeBaseIndex));
  }
  void Frame() {
    overlay.m_dwLastFrameTick = platform::GetTickCount() - 15u;
    overlay.Draw();
    bar.Draw(&dc, platform::CRect(0, 0, 640, 25));
    line.DrawInfoLine(&dc, platform::CRect(0, 409, 640, 430));
  }
  board::Board board{BenchBoardConfig()};
  CHardwareOverlay overlay;
  CScopeStatusBar bar;
  CScopeInfoLine line;
  platform::SurfacePtr surface = std::make_shared<platform::Surface>(640, 480);
  platform::CDC dc{surface, {0, 0}, {0, 0, 640, 480}};
};

void BM_FullFrame(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Frame();
    benchmark::DoNotOptimize(CHardwareOverlay::GetFrameBuffer());
  }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMicrosecond);

// The same frame as the screen shows it: composed with the display plane into a kept
// surface, as the screen window does on every refresh.
void BM_FullFrameComposed(benchmark::State& state) {
  Scene scene;
  scene.overlay.ShowOverlay(0);
  platform::Surface picture(platform::kScreenWidth, platform::kScreenHeight);
  for (auto _ : state) {
    scene.Frame();
    platform::Screen::Instance().Compose(picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
}
BENCHMARK(BM_FullFrameComposed)->Unit(benchmark::kMicrosecond);

void BM_PngScreenDump(benchmark::State& state) {
  Scene scene;
  scene.Frame();
  scene.overlay.ShowOverlay(0);
  const std::string path = (std::filesystem::temp_directory_path() / "frame_bench_dump.png").string();
  for (auto _ : state) benchmark::DoNotOptimize(platform::Screen::Instance().DumpPng(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_PngScreenDump)->Unit(benchmark::kMillisecond);

}  // namespace
