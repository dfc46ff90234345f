// The trace store: raw sample buffers and the main, zoom and backup traces.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only the buffer clear that the settings setters call; the trace store
// comes with the trace processing.
class CScopeGraph {
 public:
  // placeholder: zeroes the raw buffers and every trace. Only counts the requests.
  void ClearBuffers() { ++m_nClearBuffersCalls; }
  // placeholder: the number of ClearBuffers requests so far.
  std::atomic<int32_t> m_nClearBuffersCalls{0};
};
