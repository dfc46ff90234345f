// The overlay renderer: composes the waveform area on the overlay plane from the
// trace store it derives from.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Device.h"
#include "trace/ScopeGraph.h"

// placeholder: the trace store with the overlay plane opened; the renderer itself comes
// with the screen overlay.
class CHardwareOverlay : public CScopeGraph {
 public:
  // placeholder: composes nothing.
  void Draw() override {}
  // placeholder: empties the recalled-trace layer's plot area. Only counts the requests.
  void ClearDisplay() { ++m_nClearDisplayRequests; }
  std::atomic<int32_t> m_nClearDisplayRequests{0};
  // placeholder: 1 while a popup but the help viewer is shown (set by the popup manager);
  // the draw pass is to leave the popup's area transparent.
  std::atomic<int32_t> m_bPopupShown{0};
  // placeholder: opens "OVR1:" and maps the overlay plane's frame memory (the renderer
  // will also allocate its back buffers here). Failures are logged and leave the plane
  // unmapped.
  void OpenOverlay();

  platform::DeviceHandle m_hOverlay;
  uint16_t* m_pOverlayFrame = nullptr;
};
