// The scope view: the main view with its status bar, readouts, timers and message
// boxes.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Types.h"

// placeholder: only the members the settings setters use; the view itself comes with
// the application shell. Each member records what it was asked to do.
class CScopeView {
 public:
  // placeholder: refreshes the status-bar texts. Only counts the requests.
  void UpdateStatusBar() { ++m_nStatusBarUpdates; }
  // placeholder: invalidates the measurement readout strip. Only counts the requests.
  void InvalidateReadoutArea() { ++m_nReadoutInvalidations; }
  // placeholder: starts a view timer. Only remembers the last id and period.
  void SetTimer(UINT id, UINT elapseMs) {
    m_nLastTimerId = static_cast<int32_t>(id);
    m_nLastTimerElapse = static_cast<int32_t>(elapseMs);
  }
  // placeholder: shows a message box with language texts when the display mode
  // matches. Only remembers the last request.
  void ShowMessageIdInMode(int mode, UINT textId, UINT captionId) {
    std::lock_guard lock(m_messageMutex);
    m_strLastMessage = "id " + std::to_string(textId) + " / id " + std::to_string(captionId);
  }
  // placeholder: the same with texts. Only remembers the last request.
  void ShowMessageInMode(int mode, const std::string& text, const std::string& caption) {
    std::lock_guard lock(m_messageMutex);
    m_strLastMessage = text + " / " + caption;
  }
  // placeholder: the last message request ("id <text> / id <caption>" or "<text> / <caption>").
  std::string LastMessage() const {
    std::lock_guard lock(m_messageMutex);
    return m_strLastMessage;
  }

  // Trigger level of each channel in codes, kept unrounded while the volts/div keys step.
  std::atomic<double> m_dTriggerLevel[2]{0.0, 0.0};

  // placeholder: what the members above were asked.
  std::atomic<int32_t> m_nStatusBarUpdates{0};
  std::atomic<int32_t> m_nReadoutInvalidations{0};
  std::atomic<int32_t> m_nLastTimerId{0};
  std::atomic<int32_t> m_nLastTimerElapse{0};

 private:
  mutable std::mutex m_messageMutex;
  std::string m_strLastMessage;
};

// placeholder: the one scope view, built on first use.
inline CScopeView& GetScopeView() {
  static CScopeView view;
  return view;
}
