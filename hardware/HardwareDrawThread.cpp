// The overlay draw thread: composes frames while the hardware object lets it.
#include <algorithm>
#include <mutex>

#include "hardware/Hardware.h"
#include "platform/Sync.h"

namespace {
constexpr DWORD kPausedWait = 10, kFrameGap = 1;
}  // namespace

// Draw decides itself whether a frame is due (at most one per 15 ms); the loop calls it
// under the trace lock, so a frame always sees a complete record, and sleeps until the
// next frame is due.
void CHardware::DrawThread() {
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
      wait = std::max<DWORD>(wait, m_Overlay.MsToNextFrame());
    }
    platform::WaitForSingleObject(m_hStopThreads, wait);
  }
}
