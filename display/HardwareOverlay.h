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
  // placeholder: opens "OVR1:" and maps the overlay plane's frame memory (the renderer
  // will also allocate its back buffers here). Failures are logged and leave the plane
  // unmapped.
  void OpenOverlay();

  // Tick count of the last math/FFT update made by the processing of an acquisition.
  std::atomic<uint32_t> m_dwLastMathUpdate{0};
  platform::DeviceHandle m_hOverlay;
  uint16_t* m_pOverlayFrame = nullptr;
};
