#include "platform/Screen.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Image.h"
#include "platform/Sync.h"
#include "platform/TextRecord.h"

namespace platform {

namespace {

std::atomic<bool> g_dumpRequested{false};

void OnDumpSignal(int) { g_dumpRequested = true; }

// Lays a row of frame pixels over a row of the picture: a transparent pixel keeps the
// picture's colour, any other becomes its colour. Sixteen pixels at a time as vectors,
// the rest one by one.
void BlendRow(const uint16_t* from, COLORREF* to, size_t count) {
  using Pixels = uint16_t __attribute__((vector_size(32)));
  using Colors = uint32_t __attribute__((vector_size(64)));
  static_assert(sizeof(COLORREF) == sizeof(uint32_t));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Pixels pixels;
    Colors picture;
    std::memcpy(&pixels, from + i, sizeof pixels);
    std::memcpy(&picture, to + i, sizeof picture);
    const Colors p = __builtin_convertvector(pixels, Colors);
    Colors color = p;
    OverlayPlane::ToColorBits(color);
    static_assert(OverlayPlane::kTransparent == 0x8000);
    const Colors keep = -(p >> 15);  // all ones where transparent
    const Colors blended = (picture & keep) | (color & ~keep);
    std::memcpy(to + i, &blended, sizeof blended);
  }
  for (; i < count; ++i) to[i] = from[i] & OverlayPlane::kTransparent ? to[i] : OverlayPlane::ToColor(from[i]);
}

}  // namespace

bool InstallDumpSignal() {
  struct sigaction action {};
  action.sa_handler = OnDumpSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGUSR1, &action, nullptr) == 0;
}

void OverlayPlane::SetWindow(int x, int y, int width, int height) {
  std::lock_guard lock(m_mutex);
  m_window = CRect(x, y, x + std::max(width, 0), y + std::max(height, 0));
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

void Screen::Compose(Surface& out) {
  {
    std::lock_guard lock(m_display->Lock());
    for (int y = 0; y < kScreenHeight; ++y)
      std::copy(m_display->Row(y), m_display->Row(y) + kScreenWidth, out.Row(y));
  }
  if (!m_overlay.IsShown()) return;
  const CRect window = m_overlay.Window();
  CRect visible;
  if (!visible.IntersectRect(window, CRect(0, 0, kScreenWidth, kScreenHeight))) return;
  const uint16_t* frame = m_overlay.FrameMemory();
  std::lock_guard lock(m_overlay.FrameLock());
  for (int y = visible.top; y < visible.bottom; ++y) {
    // The part of the row that lies inside the frame memory.
    const size_t first = static_cast<size_t>(y - window.top) * window.Width() + (visible.left - window.left);
    if (first >= OverlayPlane::kFramePixels) break;
    const size_t count = std::min(static_cast<size_t>(visible.Width()), OverlayPlane::kFramePixels - first);
    BlendRow(frame + first, out.Row(y) + visible.left, count);
  }
}

bool Screen::DumpPng(const std::string& hostPath) {
  std::lock_guard lock(m_dumpMutex);
  Compose(m_dumpPicture);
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
      if (g_dumpRequested.exchange(false) || due) DumpPng(d->path);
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
  std::lock_guard lock(Screen::Instance().Overlay().FrameLock());
  std::memcpy(mapped, data, bytes);
}

}  // namespace platform
