// Copies of the texts the status bar and the information line drew last, which the
// remote-control server reports.
//
// Threading: the GUI thread writes them while it paints; the remote-control connection
// thread reads them. Every access holds the one lock.
#pragma once
#include <array>
#include <mutex>
#include <string>

class CScreenTexts {
 public:
  enum Kind { kCh1Scale, kCh2Scale, kMainTimeDiv, kZoomTimeDiv, kDeltaX, kInverseDeltaX, kDeltaY, kDeltaYLabel,
              kSampleRate, kKinds };
  void Set(Kind kind, const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[kind] = text;
  }
  std::string Get(Kind kind) const {
    std::lock_guard lock(m_mutex);
    return m_texts[kind];
  }

 private:
  mutable std::mutex m_mutex;
  std::array<std::string, kKinds> m_texts;
};
