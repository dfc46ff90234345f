// Costs of the drawing paths the GUI thread runs on every paint: clearing and copying
// the 640 x 385 waveform-sized area, the 640 x 480 off-screen copy of a view's paint,
// readout-sized text, selecting drawing objects, and composing the screen with the
// overlay plane: anew, or again into a kept picture after some display rows changed.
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

// A context that lives long, as the views' contexts do, selecting a pen and a brush
// in and back out again, as every readout box's paint does.
void BM_SelectObject(benchmark::State& state) {
  Memory m(160, 21);
  CPen pen(PS_SOLID, 1, RGB(255, 255, 0));
  CBrush brush(RGB(0, 0, 64));
  for (auto _ : state) {
    CPen* oldPen = m.dc.SelectObject(&pen);
    CBrush* oldBrush = m.dc.SelectObject(&brush);
    m.dc.SelectObject(oldBrush);
    benchmark::DoNotOptimize(m.dc.SelectObject(oldPen));
  }
}
BENCHMARK(BM_SelectObject);

// Arg: the display rows painted between two composes into the same picture (a readout
// box is about 60 rows; 480 is every row).
void BM_ComposeKeptPicture(benchmark::State& state) {
  OverlayPlane& overlay = Screen::Instance().Overlay();
  overlay.SetWindow(0, 25, 640, 385);
  overlay.Show(true);
  CDC screen(Screen::Instance().Display(), CPoint(), CRect(0, 0, 640, 480));
  const CRect painted(0, 0, 640, static_cast<int>(state.range(0)));
  Surface picture(kScreenWidth, kScreenHeight);
  for (auto _ : state) {
    screen.FillSolidRect(&painted, RGB(0, 0, 64));
    Screen::Instance().Compose(picture);
    benchmark::DoNotOptimize(picture.Row(0));
  }
  overlay.Show(false);
}
BENCHMARK(BM_ComposeKeptPicture)->ArgName("rows")->Arg(0)->Arg(1)->Arg(60)->Arg(480);

}  // namespace
