// The hardware object's sampling loop driven pass by pass on a test's thread, as the
// sampling thread runs it: the state the loop needs after boot, the passes, and the state
// put back for the next test.
#pragma once
#include "hardware/Hardware.h"
#include "platform/Sync.h"

namespace hwtest {

// Boot complete, the loop's events clear, nothing requested, paused or counted, the overlay's
// buffers clear and the acquisition programmed.
inline void PrepareSamplingLoop(CHardware& hw) {
  hw.m_bBootComplete = 1;
  hw.m_hKeyPadEvent = platform::CreateEvent(false, false, "KeyPad_Event");
  hw.m_hSampleEvent = platform::CreateEvent(false, false, "SampleAPP_Event");
  // The events live by their names while a holder keeps them (the board's driver): one
  // left set before this loop (after an earlier test's boot) would end its first wait at
  // once, before the record's time.
  platform::ResetEvent(hw.m_hKeyPadEvent.load());
  platform::ResetEvent(hw.m_hSampleEvent.load());
  hw.m_b2GSCalRequest = 0;
  hw.m_bUsbStarted = 1;
  hw.m_bDrawPaused = 0;
  hw.m_bKeyAdjusting = 0;
  hw.m_bRawTransferRequest = 0;
  hw.m_nSramAccessState = 0;
  hw.m_bSingleRestart = 0;
  hw.m_bReprogram = 0;
  hw.m_nPassCount = 0;
  hw.m_nMathPassCount = 0;
  g_nSkipCount = 0;
  hw.g_nForceRefresh = 0;
  hw.AnswerFrameAsks();  // no frame waits on a rest an earlier test left
  hw.m_Overlay.ClearBuffers();
  hw.ProgramAcquisition();
}

inline void EndSamplingLoop(CHardware& hw) {
  hw.m_bBootComplete = 0;
  hw.m_hKeyPadEvent = platform::EventHandle();
  hw.m_hSampleEvent = platform::EventHandle();
  g_nSkipCount = 0;
}

// Passes as the thread runs them: a pass that ends in a setting change programs anew.
inline void RunSamplingPasses(CHardware& hw, int n) {
  for (int i = 0; i < n; ++i) {
    if (hw.RunSamplingPass() == CHardware::PassEnd::kReprogram) hw.ProgramAcquisition();
  }
}

}  // namespace hwtest
