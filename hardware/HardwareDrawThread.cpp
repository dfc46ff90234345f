// The overlay draw thread: composes frames while the hardware object lets it, and the
// hold of a free-running record's frames until its readouts are painted.
#include <algorithm>
#include <mutex>

#include "hardware/Hardware.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/ThreadName.h"
#include "settings/SettingArchive.h"

namespace {
constexpr DWORD kPausedWait = 10, kFrameGap = 1;
}  // namespace

// Draw decides itself whether a frame is due (at most one per 15 ms); the loop calls it
// under the trace lock, so a frame always sees a complete record. While the acquisition
// runs, a frame is due every 15 ms. A stopped frame changes only when something it shows
// does: the loop then sleeps until the sampling loop has processed the record again or
// NotifyViewChanged says a key, a request or a popup came, or until the clock's next
// second; a wake-up within 15 ms of the last frame waits for its turn. A held frame (see
// HoldFrame) waits for its release or the end of the hold. Before a running frame, the
// record that still fills is read as far as the board has filled it (AwaitFrameRecord).
void CHardware::DrawThread() {
  platform::NameThisThread("draw");
  const platform::EventHandle wakes[] = {m_hStopThreads, m_hFrameNews};
  while (platform::WaitForSingleObject(m_hStopThreads, 0) != platform::WAIT_OBJECT_0) {
    if (m_bDrawPaused) {
      platform::WaitForSingleObject(m_hStopThreads, kPausedWait);
      continue;
    }
    DWORD wait = kFrameGap;
    if (GetSettingArchive().m_bRunning != 0 && CHardwareOverlay::GetFrameBuffer() && m_Overlay.MsToNextFrame() == 0)
      AwaitFrameRecord();
    {
      // The hold is set under the lock, before the trace store changes.
      std::lock_guard lock(g_csHardware);
      if (const DWORD held = FrameHoldLeft(); held > 0) {
        wait = held;
      } else {
        if (DrawFrame()) ++m_nFramesDrawn;
        const bool running = GetSettingArchive().m_bRunning != 0;
        wait = running ? std::max<DWORD>(wait, m_Overlay.MsToNextFrame()) : CHardwareOverlay::MsToNextSecond();
      }
    }
    platform::SetEvent(m_hFrameDrawn);
    if (platform::WaitForMultipleObjects(wakes, false, wait) == platform::WAIT_OBJECT_0) break;
    // A frame kept for its texts goes onto the plane as soon as they are painted.
    if (m_Overlay.FrameKept()) continue;
    if (const DWORD turn = m_Overlay.MsToNextFrame(); turn > 0) platform::WaitForSingleObject(m_hStopThreads, turn);
  }
}

bool CHardware::DrawFrame() {
  if (m_Overlay.CopyKeptFrame()) return true;
  if (m_Overlay.MsToNextFrame() == 0) MeasureDrawnRecord();
  const uint32_t last = m_Overlay.m_dwLastFrameTick;
  CScopeGraph& graph = m_Overlay;
  graph.Draw();
  return m_Overlay.m_dwLastFrameTick != last;
}

void CHardware::HoldFrame() {
  m_dwFrameHeldTick = platform::GetTickCount();
  m_bFrameHeld = true;
}

DWORD CHardware::FrameHoldLeft() {
  if (!m_bFrameHeld) return 0;
  const DWORD elapsed = platform::GetTickCount() - m_dwFrameHeldTick;
  if (elapsed < kFrameHoldMs) return kFrameHoldMs - elapsed;
  m_bFrameHeld = false;
  return 0;
}

void CHardware::ShowHeldFrame(const std::function<void()>& paint) {
  // The count read before the release: a frame the draw thread finished before the hold
  // began was counted before it.
  const uint32_t drawn = m_nFramesDrawn;
  {
    // No record or frame changes meanwhile: a frame kept for its texts reaches the plane
    // right after the paint that shows them.
    std::lock_guard lock(g_csHardware);
    if (paint) paint();
    if (m_Overlay.CopyKeptFrame()) ++m_nFramesDrawn;
  }
  if (!m_bFrameHeld.exchange(false) || !m_hDrawThread.Running()) return;
  platform::SetEvent(m_hFrameNews);
  const DWORD start = platform::GetTickCount();
  while (m_nFramesDrawn == drawn) {
    const DWORD elapsed = platform::GetTickCount() - start;
    if (elapsed >= kFrameHoldMs ||
        platform::WaitForSingleObject(m_hFrameDrawn, kFrameHoldMs - elapsed) != platform::WAIT_OBJECT_0)
      return;
  }
}
