// The overlay renderer: composes the waveform area on the overlay plane from the
// trace store it derives from.
#pragma once
#include <atomic>
#include <cstdint>

#include "trace/ScopeGraph.h"

// placeholder: nothing beyond the trace store yet; the renderer comes with the screen
// overlay.
class CHardwareOverlay : public CScopeGraph {
 public:
  // placeholder: composes nothing.
  void Draw() override {}
  // placeholder: empties the recalled-trace layer's plot area. Only counts the requests.
  void ClearDisplay() { ++m_nClearDisplayRequests; }
  std::atomic<int32_t> m_nClearDisplayRequests{0};
};
