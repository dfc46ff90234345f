// The data logger view.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Window.h"

// placeholder: an empty view until the data logger's issue; only what the application
// shell calls.
class CLoggerView : public platform::CView {
 public:
  // placeholder: paints nothing.
  void OnDraw(platform::CDC*) override {}
  // placeholder: reloads the view's texts in the current language; only counts.
  void ReloadLabels() { ++m_nLabelReloads; }
  // placeholder: invalidates the battery icon; only counts.
  void InvalidateBatteryIcon() { ++m_nBatteryIconRepaints; }
  std::atomic<int32_t> m_nLabelReloads{0};
  std::atomic<int32_t> m_nBatteryIconRepaints{0};
};

// placeholder: the one logger view, built on first use.
inline CLoggerView* GetLoggerView() {
  static CLoggerView view;
  return &view;
}
