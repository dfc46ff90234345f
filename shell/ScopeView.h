// The scope view: the main view with its key, timer, readout and request state.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Sync.h"

// placeholder: only the members the measurement engine uses; the view itself comes with
// the application shell.
class CScopeView {
 public:
  // placeholder: the result texts of channel 1, channel 2 and the third trace, by
  // measurement result index (entry 0 is shown by nothing). Written by the measurement
  // engine on the sampling thread, read on the GUI and remote threads: every access holds
  // m_csResults.
  std::string m_strResultCh1[33];
  std::string m_strResultCh2[33];
  std::string m_strResultMath[33];
  platform::CriticalSection m_csResults;

  // placeholder: the highest and lowest codes of the last records for the auto-scale:
  // channel 1 maximum, channel 2 maximum, channel 1 minimum, channel 2 minimum. Written by
  // the sampling thread, read by the auto-scale.
  std::atomic<int16_t> m_nAutoScalePeak[4]{};
  // placeholder: 1 when a channel's trace does not reach the band around code 256.
  std::atomic<int32_t> m_bAutoScaleOffCentre{};

  // placeholder: shows the message box with the text and caption only while the
  // application shows the view of that mode; here it only remembers the last message.
  void ShowMessageInMode(int mode, const std::string& text, const std::string& caption);
  std::string m_strLastMessage;
  std::string m_strLastCaption;
};

// The one scope view, built on first use.
CScopeView& GetScopeView();
