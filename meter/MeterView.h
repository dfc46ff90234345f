// placeholder: the meter view comes with the multimeter issue. Only the word the
// multimeter port sets after each command is here.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: the meter view window; here only its reply-awaited flag.
class CMeterView {
 public:
  std::atomic<int32_t> m_bAwaitingReply{0};
};

// placeholder: the one meter view.
inline CMeterView* GetMeterView() {
  static CMeterView view;
  return &view;
}
