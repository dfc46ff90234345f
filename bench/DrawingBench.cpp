// Costs of the drawing paths the GUI thread runs on every paint: clearing and copying
// the 640 x 385 waveform-sized area, the 640 x 480 off-screen copy of a view's paint,
// readout-sized text, and composing the screen with the overlay plane.
#include <benchmark/benchmark.h>

#include "platform/Gdi.h"
#include "platform/Screen.h"

namespace {

using namespace platform;

struct Memory {
  Memory(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(nullptr, w, h);
    dc.SelectObject(&bitmap);
  }
  CDC dc;
  CBitmap bitmap;
};

void BM_FillRect640x385(benchmark::State& state) {
  Memory m(640, 480);
  CBrush brush(RGB(0, 0, 64));
  CRect area(0, 25, 640, 410);
  for (auto _ : state) m.dc.FillRect(&area, &brush);
}
BENCHMARK(BM_FillRect640x385);

void BM_BitBlt640x385(benchmark::State& state) {
  Memory from(640, 480), to(640, 480);
  for (auto _ : state) to.dc.BitBlt(0, 25, 640, 385, &from.dc, 0, 25, SRCCOPY);
}
BENCHMARK(BM_BitBlt640x385);

void BM_BitBltToScreen640x480(benchmark::State& state) {
  Memory from(640, 480);
  CDC screen(Screen::Instance().Display(), CPoint(), CRect(0, 0, 640, 480));
  for (auto _ : state) screen.BitBlt(0, 0, 640, 480, &from.dc, 0, 0, SRCCOPY);
}
BENCHMARK(BM_BitBltToScreen640x480);

void BM_DrawTextReadout(benchmark::State& state) {
  Memory m(160, 21);
  CFont font;
  font.CreatePointFont(100, "Arial Unicode MS");
  m.dc.SelectObject(&font);
  m.dc.SetBkMode(TRANSPARENT);
  CRect box(0, 0, 160, 21);
  for (auto _ : state) m.dc.DrawText("Freq(1): 1.000kHz", &box, DT_CENTER | DT_VCENTER);
}
BENCHMARK(BM_DrawTextReadout);

void BM_ComposeScreenWithOverlay(benchmark::State& state) {
  OverlayPlane& overlay = Screen::Instance().Overlay();
  overlay.SetWindow(0, 25, 640, 385);
  overlay.Show(true);
  for (auto _ : state) benchmark::DoNotOptimize(Screen::Instance().Compose());
  overlay.Show(false);
}
BENCHMARK(BM_ComposeScreenWithOverlay);

}  // namespace
