// One full frame of the scope screen (the overlay frame with two traces, cursors and
// their readouts, and the status bar, the information line and the four measurement
// readout boxes painted with the drawing layer), the same frame composed into the
// screen picture, and the PNG dump of it. `BM_FullFrame` and `BM_FullFrameComposed` draw
// traces and readout values that change at every frame, as a live signal's do (noise on
// both traces); the `...SameTraces` variants draw the same traces and values again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
  explicit Scene(int menu = kCursorMenu, bool varying = false) {
    board.Install();
    GetHardware().m_bBootComplete = 1;
    CSettingArchive& s = GetSettingArchive();
    s.m_bCursorReadout = 1;
    s.m_nCursorSource = 1;
    s.m_dCursorX1 = 37;
    s.m_nMenuCurrent = menu;
    overlay.OpenOverlay();
    // Both traces of each frame in turn, with noise of a few codes when varying.
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    const double codes = varying ? 3.0 : 0.0;
    const auto noise = [&] { return codes * normal(random); };
    for (int frame = 0; frame < (varying ? kFrames : 1); ++frame) {
      traces.emplace_back(2 * CScopeGraph::kTracePoints);
      for (int i = 0; i < CScopeGraph::kTracePoints; ++i) {
        traces.back()[i] = static_cast<uint16_t>(256 + 100 * std::sin(i * 0.02) + noise());
        traces.back()[CScopeGraph::kTracePoints + i] = static_cast<uint16_t>(180 + 60 * std::cos(i * 0.05) + noise());
      }
      results.push_back(varying ? "1.00" + std::to_string(frame) + "kHz" : "1.000kHz");
    }
    bar.SetCh1ScaleText(s.m_Channel1.m_nVoltIndex);
    bar.SetCh2ScaleText(s.m_Channel2.m_nVoltIndex);
    bar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(s.m_nTimeBaseIndex));
    for (int slot = 0; slot < 4; ++slot) {
      readouts[slot].m_nSourceTable = static_cast<int16_t>(slot % 2);
      readouts[slot].m_nOtherSource = static_cast<int16_t>(1388 + slot % 2);
      readouts[slot].m_nResultIndex = 2 + slot / 2;
    }
  }
  void Frame() {
    const std::vector<uint16_t>& trace = traces[next % traces.size()];
    std::copy_n(trace.begin(), CScopeGraph::kTracePoints, overlay.m_pTraceCh1.get());
    std::copy_n(trace.begin() + CScopeGraph::kTracePoints, CScopeGraph::kTracePoints, overlay.m_pTraceCh2.get());
    for (int slot = 0; slot < 4; ++slot) readouts[slot].m_strResult = results[(next + slot) % results.size()];
    ++next;
    overlay.m_dwLastFrameTick = platform::GetTickCount() - 15u;
    overlay.Draw();
    bar.Draw(&dc, platform::CRect(0, 0, 640, 25));
    line.DrawInfoLine(&dc, platform::CRect(0, 409, 640, 430));
    for (int slot = 0; slot < 4; ++slot)
      readouts[slot].Draw(&dc, platform::CRect(160 * slot, 409, 160 * (slot + 1), 430));
  }
  static constexpr int kFrames = 8;
  std::vector<std::vector<uint16_t>> traces;  // both channels of each frame
  std::vector<std::string> results;           // the readouts' values
  size_t next = 0;
  board::Board board{BenchBoardConfig()};
  CHardwareOverlay overlay;
  CScopeStatusBar bar;
  CScopeInfoLine line;
  CMeasureReadout readouts[4];
  platform::SurfacePtr surface = std::make_shared<platform::Surface>(640, 480);
  platform::CDC dc{surface, {0, 0}, {0, 0, 640, 480}};
};

void FullFrame(benchmark::State& state, bool varying) {
  Scene scene(static_cast<int>(state.range(0)), varying);
  for (auto _ : state) {
    scene.Frame();
    benchmark::DoNotOptimize(CHardwareOverlay::GetFrameBuffer());
  }
}
void BM_FullFrame(benchmark::State& state) { FullFrame(state, true); }
void BM_FullFrameSameTraces(benchmark::State& state) { FullFrame(state, false); }

// The same frame as the screen shows it: composed with the display plane into a kept
// surface, as the screen window does on every refresh.
void FullFrameComposed(benchmark::State& state, bool varying) {
  Scene scene(static_cast<int>(state.range(0)), varying);
  scene.overlay.ShowOverlay(0);
  platform::Surface picture(platform::kScreenWidth, platform::kScreenHeight);
  for (auto _ : state) {
    scene.Frame();
    platform::Screen::Instance().Compose(picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
}
void BM_FullFrameComposed(benchmark::State& state) { FullFrameComposed(state, true); }
void BM_FullFrameComposedSameTraces(benchmark::State& state) { FullFrameComposed(state, false); }

void MenuArgs(benchmark::internal::Benchmark* bench) {
  bench->ArgName("menu")->Arg(kCursorMenu)->Arg(kMeasureMenu)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FullFrame)->Apply(MenuArgs);
BENCHMARK(BM_FullFrameSameTraces)->Apply(MenuArgs);
BENCHMARK(BM_FullFrameComposed)->Apply(MenuArgs);
BENCHMARK(BM_FullFrameComposedSameTraces)->Apply(MenuArgs);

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
