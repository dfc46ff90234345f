// The overlay draw thread: composes frames while the hardware object lets it.
#include <algorithm>
#include <mutex>

#include "hardware/Hardware.h"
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
// second; a wake-up within 15 ms of the last frame waits for its turn.
void CHardware::DrawThread() {
  platform::NameThisThread("draw");
  const platform::EventHandle wakes[] = {m_hStopThreads, m_hFrameNews};
  while (platform::WaitForSingleObject(m_hStopThreads, 0) != platform::WAIT_OBJECT_0) {
    if (m_bDrawPaused) {
      platform::WaitForSingleObject(m_hStopThreads, kPausedWait);
      continue;
    }
    DWORD wait = kFrameGap;
    {
      std::lock_guard lock(g_csHardware);
      CScopeGraph& graph = m_Overlay;
      graph.Draw();
      const bool running = GetSettingArchive().m_bRunning != 0;
      wait = running ? std::max<DWORD>(wait, m_Overlay.MsToNextFrame()) : CHardwareOverlay::MsToNextSecond();
    }
    if (platform::WaitForMultipleObjects(wakes, false, wait) == platform::WAIT_OBJECT_0) break;
    if (const DWORD turn = m_Overlay.MsToNextFrame(); turn > 0) platform::WaitForSingleObject(m_hStopThreads, turn);
  }
}
