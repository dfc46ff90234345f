// One full frame of the scope screen (the overlay frame with two traces, cursors and
// their readouts, and the status bar, the information line and the four measurement
// readout boxes painted with the drawing layer), the same frame composed into the
// screen picture, and the PNG dump of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "bench/BenchBoard.h"
#include "board/Board.h"
#include "display/HardwareOverlay.h"
#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Gdi.h"
#include "platform/Screen.h"
#include "settings/SettingArchive.h"

namespace {

// The menu page of a scene: the cursor page shows the cursor readouts in the
// information line, the measure page the four measurement readout boxes.
constexpr int kCursorMenu = 20, kMeasureMenu = 21;

struct Scene {
  explicit Scene(int menu = kCursorMenu) {
    board.Install();
    GetHardware().m_bBootComplete = 1;
    CSettingArchive& s = GetSettingArchive();
    s.m_bCursorReadout = 1;
    s.m_nCursorSource = 1;
    s.m_dCursorX1 = 37;
    s.m_nMenuCurrent = menu;
    overlay.OpenOverlay();
    for (int i = 0; i < CScopeGraph::kTracePoints; ++i) {
      overlay.m_pTraceCh1[i] = static_cast<uint16_t>(256 + 100 * std::sin(i * 0.02));
      overlay.m_pTraceCh2[i] = static_cast<uint16_t>(180 + 60 * std::cos(i * 0.05));
    }
    bar.SetCh1ScaleText(s.m_Channel1.m_nVoltIndex);
    bar.SetCh2ScaleText(s.m_Channel2.m_nVoltIndex);
    bar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(s.m_nTimeBaseIndex));
    for (int slot = 0; slot < 4; ++slot) {
      readouts[slot].m_nSourceTable = static_cast<int16_t>(slot % 2);
      readouts[slot].m_nOtherSource = static_cast<int16_t>(1388 + slot % 2);
      readouts[slot].m_nResultIndex = 2 + slot / 2;
      readouts[slot].m_strResult = "1.000kHz";
    }
  }
  void Frame() {
    overlay.m_dwLastFrameTick = platform::GetTickCount() - 15u;
    overlay.Draw();
    bar.Draw(&dc, platform::CRect(0, 0, 640, 25));
    line.DrawInfoLine(&dc, platform::CRect(0, 409, 640, 430));
    for (int slot = 0; slot < 4; ++slot)
      readouts[slot].Draw(&dc, platform::CRect(160 * slot, 409, 160 * (slot + 1), 430));
  }
  board::Board board{BenchBoardConfig()};
  CHardwareOverlay overlay;
  CScopeStatusBar bar;
  CScopeInfoLine line;
  CMeasureReadout readouts[4];
  platform::SurfacePtr surface = std::make_shared<platform::Surface>(640, 480);
  platform::CDC dc{surface, {0, 0}, {0, 0, 640, 480}};
};

void BM_FullFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.Frame();
    benchmark::DoNotOptimize(CHardwareOverlay::GetFrameBuffer());
  }
}
BENCHMARK(BM_FullFrame)->ArgName("menu")->Arg(kCursorMenu)->Arg(kMeasureMenu)->Unit(benchmark::kMicrosecond);

// The same frame as the screen shows it: composed with the display plane into a kept
// surface, as the screen window does on every refresh.
void BM_FullFrameComposed(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  scene.overlay.ShowOverlay(0);
  platform::Surface picture(platform::kScreenWidth, platform::kScreenHeight);
  for (auto _ : state) {
    scene.Frame();
    platform::Screen::Instance().Compose(picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
}
BENCHMARK(BM_FullFrameComposed)
    ->ArgName("menu")
    ->Arg(kCursorMenu)
    ->Arg(kMeasureMenu)
    ->Unit(benchmark::kMicrosecond);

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
