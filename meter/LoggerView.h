// The logger view: the scope and meter logger screens.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: only what the application shell calls; the view itself comes with the
// data logger. Each member records the request.
class CLoggerView {
 public:
  // Shows the status message of a USB code (1 not mounted yet, 2 mounted, 3 removed,
  // 4 printer) for 3000 ms.
  void ShowStatusMessage(int code) { m_nLastStatusMessage = code; }
  std::atomic<int32_t> m_nLastStatusMessage{0};
  // Starts and stops the busy-animation thread.
  void StartProgressThread() { ++m_nProgressStarts; }
  void StopProgressThread() { ++m_nProgressStops; }
  std::atomic<int32_t> m_nProgressStarts{0};
  std::atomic<int32_t> m_nProgressStops{0};
  // Reloads the view's texts in the current language.
  void ReloadLabels() { ++m_nLabelReloads; }
  std::atomic<int32_t> m_nLabelReloads{0};
  // Appends one meter-logger or scope-logger record.
  void RecordMeterSample() { ++m_nMeterSamples; }
  void RecordScopeSample() { ++m_nScopeSamples; }
  std::atomic<int32_t> m_nMeterSamples{0};
  std::atomic<int32_t> m_nScopeSamples{0};
};

// placeholder: the one logger view, built on first use.
inline CLoggerView* GetLoggerView() {
  static CLoggerView view;
  return &view;
}
