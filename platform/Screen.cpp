#include "platform/Screen.h"

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Image.h"
#include "platform/Sync.h"
#include "platform/TextRecord.h"
#include "platform/Window.h"

namespace platform {

namespace {

std::atomic<bool> g_dumpRequested{false};

void OnDumpSignal(int) { g_dumpRequested = true; }

// Lays a row of frame pixels over a row of the display plane into the picture's row: a
// transparent pixel shows the display's colour, any other its own colour. Eight pixels at
// a time as vectors of 16-bit words, the rest one by one: each pixel's colour is made as
// two words (red and green, then blue), which interleave into the 32-bit colours of a
// little-endian picture, four pixels a vector. Eight opaque pixels (the most of a scope
// frame) take their colours without a look at the display.
void BlendRow(const uint16_t* from, const COLORREF* under, COLORREF* to, size_t count) {
  using Words = uint16_t __attribute__((vector_size(16)));
  using Signed = int16_t __attribute__((vector_size(16)));
  using Colors = uint32_t __attribute__((vector_size(16)));
  using Halves = uint64_t __attribute__((vector_size(16)));
  static_assert(sizeof(COLORREF) == sizeof(uint32_t) && std::endian::native == std::endian::little);
  static_assert(OverlayPlane::kTransparent == 0x8000);
  constexpr uint64_t kTransparentBits = 0x8000800080008000u;
  const auto first = [](Words a, Words b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); };
  const auto second = [](Words a, Words b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); };
  // Four colours, over the picture's four where `see` is all ones (null: nowhere).
  const auto put = [](Colors color, const Words* see, const COLORREF* picture, COLORREF* out, auto pick) {
    if (see) {
      const auto keep = reinterpret_cast<Colors>(pick(*see, *see));
      Colors below;
      std::memcpy(&below, picture, sizeof below);
      color = (below & keep) | (color & ~keep);
    }
    std::memcpy(out, &color, sizeof color);
  };
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Words p;
    std::memcpy(&p, from + i, sizeof p);
    const auto halves = reinterpret_cast<Halves>(p);
    const Words redGreen = ((p >> 7) & 0xf8) | ((p << 6) & 0xf800);
    const Words blue = (p << 3) & 0xf8;
    const auto see = reinterpret_cast<Words>(reinterpret_cast<Signed>(p) >> 15);  // all ones where transparent
    const Words* blend = (halves[0] | halves[1]) & kTransparentBits ? &see : nullptr;
    put(reinterpret_cast<Colors>(first(redGreen, blue)), blend, under + i, to + i, first);
    put(reinterpret_cast<Colors>(second(redGreen, blue)), blend, under + i + 4, to + i + 4, second);
  }
  for (; i < count; ++i) to[i] = from[i] & OverlayPlane::kTransparent ? under[i] : OverlayPlane::ToColor(from[i]);
}

// A row of the picture: the display's row with `count` frame pixels over it from column
// `left` on.
void ComposeRow(const COLORREF* under, const uint16_t* frame, size_t left, size_t count, COLORREF* to) {
  if (count == 0) {
    std::memcpy(to, under, kScreenWidth * sizeof(COLORREF));
    return;
  }
  const size_t right = left + count;
  std::memcpy(to, under, left * sizeof(COLORREF));
  BlendRow(frame, under + left, to + left, count);
  std::memcpy(to + right, under + right, (kScreenWidth - right) * sizeof(COLORREF));
}

}  // namespace

bool InstallDumpSignal() {
  struct sigaction action {};
  action.sa_handler = OnDumpSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGUSR1, &action, nullptr) == 0;
}

void OverlayPlane::Show(bool on) {
  if (m_shown.exchange(on) != on) m_layoutChanges.fetch_add(1, std::memory_order_relaxed);
}

void OverlayPlane::SetWindow(int x, int y, int width, int height) {
  std::lock_guard lock(m_mutex);
  const CRect window(x, y, x + std::max(width, 0), y + std::max(height, 0));
  if (window == m_window) return;
  m_window = window;
  m_layoutChanges.fetch_add(1, std::memory_order_relaxed);
}

void OverlayPlane::MarkStretches(size_t first, size_t bytes, uint64_t count) {
  constexpr size_t kStretch = kScreenWidth * sizeof(uint16_t);
  const size_t end = std::min((first + bytes + kStretch - 1) / kStretch, m_stretchChanges.size());
  for (size_t i = first / kStretch; i < end; ++i) m_stretchChanges[i] = count;
}

uint64_t OverlayPlane::PixelsChanges(size_t first, size_t count) const {
  const size_t end = std::min((first + count + kScreenWidth - 1) / kScreenWidth, m_stretchChanges.size());
  uint64_t last = 0;
  for (size_t i = first / kScreenWidth; i < end; ++i) last = std::max(last, m_stretchChanges[i]);
  return last;
}

void OverlayPlane::CopyFrame(void* to, const void* data, size_t bytes, std::span<const bool> written) {
  // A screen row at a time: rows that are already there are not written again.
  constexpr size_t kChunk = kScreenWidth * sizeof(uint16_t);
  auto* out = static_cast<char*>(to);
  const auto* in = static_cast<const char*>(data);
  const auto start = static_cast<size_t>(out - reinterpret_cast<char*>(m_frame.data()));
  std::lock_guard lock(m_frameMutex);
  const uint64_t count = FrameChanges() + 1;  // this copy's count, if it changes a pixel
  bool changed = false;
  for (size_t at = 0; at < bytes; at += kChunk) {
    const size_t n = std::min(kChunk, bytes - at);
    const size_t stretch = at / kChunk;
    if (!written.empty() && (stretch >= written.size() || !written[stretch])) continue;
    if (std::memcmp(out + at, in + at, n) == 0) continue;
    std::memcpy(out + at, in + at, n);
    MarkStretches(start + at, n, count);
    changed = true;
  }
  if (changed) m_frameChanges.store(count, std::memory_order_relaxed);
}

CRect OverlayPlane::Window() const {
  std::lock_guard lock(m_mutex);
  return m_window;
}

uint16_t OverlayPlane::FromColor(COLORREF c) {
  return static_cast<uint16_t>(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3));
}

void OverlayPlane::Reset() {
  m_shown = false;
  SetWindow(0, 0, 0, 0);
  std::lock_guard lock(m_frameMutex);
  std::fill(m_frame.begin(), m_frame.end(), 0);
  const uint64_t count = FrameChanges() + 1;
  MarkStretches(0, m_frame.size() * sizeof(uint16_t), count);
  m_frameChanges.store(count, std::memory_order_relaxed);
}

Screen& Screen::Instance() {
  static Screen screen;
  return screen;
}

Screen::Screen() : m_display(std::make_shared<Surface>(kScreenWidth, kScreenHeight, RGB(0, 0, 0))) {}

Surface Screen::Compose() {
  Surface out(kScreenWidth, kScreenHeight);
  Compose(out);
  return out;
}

void Screen::Compose(Surface& out) { ComposeRows(out); }

bool Screen::ComposeChanged(Surface& out) { return ComposeRows(out) > 0; }

int Screen::ComposeRows(Surface& out) {
  Surface::ComposedFrom& from = out.Composed();
  // The layout's count is read before the layout itself: a change in between makes the
  // next compose a whole one.
  const uint64_t layout = m_overlay.LayoutChanges();
  const bool shown = m_overlay.IsShown();
  if (layout == from.layout && out.Changes() == from.picture && m_display->Changes() == from.display &&
      (!shown || m_overlay.FrameChanges() == from.frame))
    return 0;
  // Rows [top, bottom) of the picture take the overlay between columns left and right.
  CRect visible;
  const CRect window = m_overlay.Window();
  if (!shown || !visible.IntersectRect(window, CRect(0, 0, kScreenWidth, kScreenHeight))) visible.SetRectEmpty();
  const uint16_t* frame = m_overlay.FrameMemory();
  std::lock_guard displayLock(m_display->Lock());
  std::lock_guard frameLock(m_overlay.FrameLock());
  const bool whole = layout != from.layout || out.Changes() != from.picture;
  int composed = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    // The part of the row that lies inside the frame memory.
    size_t first = 0, count = 0;
    if (y >= visible.top && y < visible.bottom) {
      first = static_cast<size_t>(y - window.top) * window.Width() + (visible.left - window.left);
      if (first < OverlayPlane::kFramePixels)
        count = std::min(static_cast<size_t>(visible.Width()), OverlayPlane::kFramePixels - first);
    }
    if (!whole && m_display->RowChanges(y) <= from.display &&
        (count == 0 || m_overlay.PixelsChanges(first, count) <= from.frame))
      continue;
    ComposeRow(m_display->Row(y), frame + first, static_cast<size_t>(visible.left), count, out.Row(y));
    ++composed;
  }
  from = {m_display->Changes(), layout, m_overlay.FrameChanges(), out.Changes()};
  return composed;
}

bool Screen::DumpPng(const std::string& hostPath) {
  std::lock_guard lock(m_dumpMutex);
  ComposeChanged(m_dumpPicture);
  RecordScreenDump(hostPath);
  if (WritePngHostFile(m_dumpPicture, hostPath, m_dumpPng)) return true;
  DebugPrintf("Screen dump to %s failed\r\n", hostPath.c_str());
  return false;
}

struct Screen::Dumper {
  std::string path;
  uint32_t interval = 0;
  bool stop = false;  // guarded by the clock's wait lock
  Thread thread;
};

bool Screen::StartDumping(const std::string& hostPath, uint32_t intervalMs) {
  StopDumping();
  std::lock_guard lock(m_dumperMutex);
  if (!InstallDumpSignal()) return false;
  // A request from before the screen existed is not one for this picture.
  g_dumpRequested = false;
  m_dumper = new Dumper;
  m_dumper->path = hostPath;
  m_dumper->interval = intervalMs;
  Dumper* d = m_dumper;
  d->thread.Start([this, d] {
    Clock& clock = Clock::Instance();
    uint64_t next = clock.NowMs() + d->interval;
    for (;;) {
      // Polls for the signal a few times a second; the interval dumps run on time.
      DWORD wait = 100;
      const uint64_t now = clock.NowMs();
      if (d->interval) wait = static_cast<DWORD>(std::min<uint64_t>(wait, next > now ? next - now : 0));
      if (clock.WaitFor(wait, [d] { return d->stop; })) break;
      const bool due = d->interval && clock.NowMs() >= next;
      // A dump asked for is taken on the GUI thread, between two of its messages, as the
      // key feed's are: the screen as a person reads it, not halfway through a paint.
      if (g_dumpRequested.exchange(false)) WindowSystem::PostToGuiThread([this, path = d->path] { DumpPng(path); });
      if (due) DumpPng(d->path);
      if (due) next += d->interval;
    }
  });
  return true;
}

void Screen::StopDumping() {
  std::lock_guard lock(m_dumperMutex);
  if (!m_dumper) return;
  Clock::Instance().Notify([this] { m_dumper->stop = true; });
  m_dumper->thread.Join();
  delete m_dumper;
  m_dumper = nullptr;
}

void Screen::Reset() {
  std::lock_guard lock(m_display->Lock());
  m_display->Fill(RGB(0, 0, 0));
  m_overlay.Reset();
}

void* MapPhysicalMemory(DWORD physicalAddress, size_t bytes) {
  const DWORD base = OverlayPlane::kFramePhysicalAddress;
  const size_t size = OverlayPlane::kFramePixels * sizeof(uint16_t);
  if (physicalAddress < base || physicalAddress - base + bytes > size) return nullptr;
  return reinterpret_cast<char*>(Screen::Instance().Overlay().FrameMemory()) + (physicalAddress - base);
}

void CopyToPhysicalMemory(void* mapped, const void* data, size_t bytes) {
  Screen::Instance().Overlay().CopyFrame(mapped, data, bytes);
}

void CopyWrittenToPhysicalMemory(void* mapped, const void* data, size_t bytes, std::span<const bool> written) {
  if (!written.empty()) Screen::Instance().Overlay().CopyFrame(mapped, data, bytes, written);
}

}  // namespace platform
