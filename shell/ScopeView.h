// The scope view: the main view with its status bar, readouts, timers, message boxes
// and the result tables of the measurement engine.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "display/ScopeStatusBar.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "platform/Types.h"

class CMeasureReadout;

// placeholder: only the members the settings setters and the measurement engine use;
// the view itself comes with the application shell. Each member records what it was
// asked to do.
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

  // placeholder: refreshes the status-bar texts. Only counts the requests.
  void UpdateStatusBar() { ++m_nStatusBarUpdates; }
  // placeholder: invalidates the measurement readout strip. Does nothing yet.
  void InvalidateReadoutArea() {}
  // placeholder: starts a view timer. Remembers the last id and period; the one-shot
  // popup timers (3 and 7, the message-box guards, and 6, closing the popup) run on the
  // platform clock and do what the view's timer handler will do.
  void SetTimer(UINT id, UINT elapseMs);
  // placeholder: the message-box guard timers' work: the next key release may close
  // box 149 or 210.
  void ClearMessageBoxFlag();
  void ClearMessageBox2Flag();
  // placeholder: set by the system-information key; the next message of box 149 shows
  // its picture once and clears it.
  std::atomic<int32_t> m_bPictureRequest{0};
  // placeholder: shows a message box with language texts when the display mode
  // matches. Only remembers the request as "id <text> / id <caption>".
  void ShowMessageIdInMode(int mode, UINT textId, UINT captionId);
  // placeholder: shows the message box with the text and caption only while the
  // application shows the view of that mode; here it only remembers the last message.
  void ShowMessageInMode(int mode, const std::string& text, const std::string& caption);
  // placeholder: shows the message box with the text and the caption of two language
  // string ids; here it only remembers them (as texts of the language table), counts
  // them and writes them to the debug output.
  void ShowMessage(UINT textId, UINT captionId);
  // placeholder: makes the view of a screen state current (0: the scope view, showing
  // the overlay plane); here it only remembers the state and counts the requests.
  void ShowViewForMode(int state);
  std::atomic<int32_t> m_nShownViewState{-1};
  std::atomic<int32_t> m_nShowViewRequests{0};
  std::atomic<int32_t> m_nMessagesShown{0};

  // placeholder: 1 while a firmware update is prepared (the meter's screen refreshes wait).
  std::atomic<int32_t> m_bUpdateRunning{0};

  // Tick count of the last acquisition, stored by the hardware object.
  std::atomic<uint32_t> m_dwLastAcquisitionTick{0};
  // Set after the critical or the low battery message was shown.
  std::atomic<int32_t> m_bCriticalBatteryShown{0};
  std::atomic<int32_t> m_bLowBatteryShown{0};

  // placeholder: the last message request as "<text> / <caption>".
  std::string LastMessage() const {
    std::lock_guard lock(m_messageMutex);
    return m_strLastMessage + " / " + m_strLastCaption;
  }
  std::string m_strLastMessage;
  std::string m_strLastCaption;

  // Trigger level of each channel in codes, kept unrounded while the volts/div keys step.
  std::atomic<double> m_dTriggerLevel[2]{0.0, 0.0};

  // placeholder: the key handlers' working copies of the time-base index and the zoom
  // steps, which the setters keep in step with the settings.
  void SetTimeBaseIndex(int index) { m_nKeyTimeBaseIndex = index; }
  std::atomic<int32_t> m_nKeyTimeBaseIndex{0};
  std::atomic<int32_t> m_nKeyZoomSteps{0};
  // placeholder: the auto-scale tracking step state of the sampling thread.
  std::atomic<int32_t> m_nAutoTrackState{0};
  // placeholder: edge times the measurement engine keeps, in points of its 600-point
  // work trace: rise times of channel 1 and 2 (entries 0, 1), fall times (2, 3).
  std::atomic<int16_t> m_nEdgeTimes[7]{};

  // placeholder: what the measurement passes keep and what they read of the readouts.
  // The measurement numbers of channel 1, channel 2 and the third trace (period in
  // work-trace points, Max and Min codes), written and read by the passes only.
  std::atomic<int16_t> m_nMeasurePeriod[3]{};
  std::atomic<int16_t> m_nMeasureMax[3]{};
  std::atomic<int16_t> m_nMeasureMin[3]{};
  // The four readout slots (null when empty), owned by the view and created, refreshed and
  // drawn on the GUI thread; the passes read a slot's source and index under
  // m_csReadouts, which guards the pointers.
  CMeasureReadout* m_pMeasureReadout[4]{};
  platform::CriticalSection m_csReadouts;

  // placeholder: the self-calibration pass count and the per-channel idle counts that the
  // calibration hooks of the sampling thread keep.
  std::atomic<int32_t> m_nSelfCalPassCount{0};
  std::atomic<int32_t> m_nSelfCalIdle[2]{};

  // placeholder: the state of the follow-up controllers of the sampling thread: the math
  // or FFT trace levels the measurement leaves, the tracking's position-tried flags,
  // volts/div copies and settled count, and the batch's range-stage flag.
  std::atomic<int16_t> m_nMathLevelMean{0};
  std::atomic<int16_t> m_nMathLevelMin{0};
  std::atomic<int16_t> m_nMathLevelMax{0};
  std::atomic<int32_t> m_bTrackPositionTried[2]{};
  std::atomic<int32_t> m_nVoltIndex[2]{};
  std::atomic<int32_t> m_nTrackSettledCount{0};
  std::atomic<int32_t> m_bSelfCalRangeDue{0};
  // placeholder: 100 when the channel's volts/div index is 1, else 120; stored.
  int GetChannelPeakLimit(int channel);
  std::atomic<int32_t> m_nChannelPeakLimit{120};
  // placeholder: stops a view timer; only remembers the id.
  void KillTimer(UINT id) { m_nLastKilledTimer = static_cast<int32_t>(id); }
  std::atomic<int32_t> m_nLastKilledTimer{0};
  // placeholder: message 3302 with caption 3205, then the saved math display mode again.
  void ShowCalibrationComplete();
  // placeholder: repaints the view; only counts.
  void Invalidate() { ++m_nRepaints; }
  std::atomic<int32_t> m_nRepaints{0};

  // placeholder: what the members above were asked.
  std::atomic<int32_t> m_nStatusBarUpdates{0};
  std::atomic<int32_t> m_nLastTimerId{0};
  std::atomic<int32_t> m_nLastTimerElapse{0};


  // ---- Frame requests and busy words (set on the GUI thread, served and cleared by the
  // overlay draw pass).
  // placeholder: the request and busy words the draw pass reads.
  std::atomic<int32_t> m_bQuickCaptureRequest{0};
  std::atomic<int32_t> m_bImageSaveRequest{0};
  std::atomic<int32_t> m_bPrintRequest{0};
  std::atomic<int32_t> m_bSetupSaveRequest{0};
  std::atomic<int32_t> m_bScaleTextRequest{0};
  std::atomic<int32_t> m_bSaveBusy{0};
  std::atomic<int32_t> m_bUpdateBusy{0};
  std::atomic<int32_t> m_bRemoteBusy{0};
  std::atomic<int32_t> m_bCopyBusy{0};
  // placeholder: the slot-label editor: twelve indexes into the selectable characters,
  // the highlighted position (from 1) and the text the draw pass builds from them.
  static constexpr int kLabelLength = 12;
  std::atomic<int32_t> m_bLabelEditing{0};
  std::atomic<int32_t> m_nLabelCursor{1};
  std::atomic<int32_t> m_nLabelChar[kLabelLength]{};
  static const char* LabelCharacters() { return " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"; }
  void SetLabelText(const std::string& text) {
    std::lock_guard lock(m_infoMutex);
    m_strLabel = text;
  }
  std::string LabelText() const {
    std::lock_guard lock(m_infoMutex);
    return m_strLabel;
  }

  // ---- Notice texts. The draw thread hands them over; the GUI thread paints them.
  // Every access holds the info lock. placeholder: the view keeps the texts and counts
  // the repaints it would ask for.
  void SetInfoText(const std::string& text) { SetGuarded(m_strInfoText, text); }
  void ClearInfoText() { SetGuarded(m_strInfoText, {}); }
  void SetInfoText2(const std::string& text) { SetGuarded(m_strInfoText2, text); }
  void ClearInfoText2() { SetGuarded(m_strInfoText2, {}); }
  void SetInfoTextLines(const std::string& line1, const std::string& line2, const std::string& line3) {
    SetGuarded(m_strInfoLines, line1 + "\n" + line2 + "\n" + line3);
  }
  void ClearInfoTextLines() { SetGuarded(m_strInfoLines, {}); }
  std::string InfoText() const { return GetGuarded(m_strInfoText); }
  std::string InfoText2() const { return GetGuarded(m_strInfoText2); }
  std::string InfoTextLines() const { return GetGuarded(m_strInfoLines); }
  std::atomic<int32_t> m_nInfoRepaints{0};

  // placeholder: shows message box 210 with the texts of two language ids and arms its
  // key guard; here it only remembers the ids and counts the requests.
  void ShowMessage2Timed(UINT textId, UINT captionId) {
    m_nLastMessage2Text = static_cast<int32_t>(textId);
    m_nLastMessage2Caption = static_cast<int32_t>(captionId);
    ++m_nMessage2Shown;
  }
  std::atomic<int32_t> m_nLastMessage2Text{0};
  std::atomic<int32_t> m_nLastMessage2Caption{0};
  std::atomic<int32_t> m_nMessage2Shown{0};
  // Prints "\Temp\1.bmp", the image the last capture produced (overlay draw thread).
  void PrintScreenImage();
  std::atomic<int32_t> m_nPrints{0};

  // The status bar and information-line drawers.
  CScopeStatusBar m_StatusBar;
  CScopeInfoLine m_InfoLine;

  // placeholder: the members of the USB, printing and update paths.
  // Makes the "PCL Inkjet" printer the default printer with its fixed defaults.
  void SetupPrinterRegistry();
  // 1 when the unit's serial number is in the unit serial table.
  int IsListedSerial();
  // 1 while a firmware update is prepared; the update's cancel action clears it.
  std::atomic<int32_t> m_bFirmwareUpdate{0};
  // The storage root folder of the USB stick.
  void SetUsbRoot(const std::string& root) {
    std::lock_guard lock(m_infoMutex);
    m_strUsbRoot = root;
  }
  std::string UsbRoot() const {
    std::lock_guard lock(m_infoMutex);
    return m_strUsbRoot;
  }
  std::string m_strUsbRoot = "\\Hard Disk";

 private:
  void SetGuarded(std::string& field, const std::string& text) {
    {
      std::lock_guard lock(m_infoMutex);
      field = text;
    }
    ++m_nInfoRepaints;
  }
  std::string GetGuarded(const std::string& field) const {
    std::lock_guard lock(m_infoMutex);
    return field;
  }
  mutable std::mutex m_messageMutex;
  mutable std::mutex m_infoMutex;  // guards the notice texts and the label text
  std::string m_strInfoText;
  std::string m_strInfoText2;
  std::string m_strInfoLines;
  std::string m_strLabel;
  // placeholder: the running one-shot popup timers, platform timer id -> view timer id.
  static void OnOneShotTimer(platform::HWND hwnd, UINT message, platform::UINT_PTR id, DWORD tick);
  std::mutex m_timerMutex;
  std::map<platform::UINT_PTR, UINT> m_oneShotTimers;
};

// The one scope view, built on first use.
CScopeView& GetScopeView();
