// placeholder: the meter view comes with the multimeter issue. Only the words the
// multimeter port and the settings archive use are here.
#pragma once
#include <atomic>
#include <cstdint>

// placeholder: the meter view window; here only its link words.
class CMeterView {
 public:
  // placeholder: sends the configuration of a meter function to the module. Only
  // remembers the function.
  void ConfigureMeterFunction(int function) { m_nLastConfiguredFunction = function; }

  std::atomic<int32_t> m_bAwaitingReply{0};
  // State of the poll cycle: 0 reconfigures the module at the next poll tick.
  std::atomic<int32_t> m_nPollState{1};
  // 1 while the module's calibration mode is on.
  std::atomic<int32_t> m_bCalibration{0};
  // placeholder: what ConfigureMeterFunction was asked.
  std::atomic<int32_t> m_nLastConfiguredFunction{0};
};

// placeholder: the one meter view.
inline CMeterView* GetMeterView() {
  static CMeterView view;
  return &view;
}
