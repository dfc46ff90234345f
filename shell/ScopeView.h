// The scope view: the oscilloscope's main screen and the store of the program's state
// outside the settings record (readouts and result tables, the key handlers' working
// copies, request and busy words). Its GDI painting covers the status bar, the
// information strip, the readouts, the soft keys and the info texts; the waveform area
// is composed on the overlay plane by the draw thread.
//
// Threads: the window handlers (creation, timers, painting, keys, show/hide) run on the
// GUI thread. The request, busy and counter words are atomics that one side sets and the
// other polls. The result tables are written by the sampling thread and read by the GUI
// and remote threads: every access holds m_csResults. The readout slots are changed on
// the GUI thread only (a change asked for on another thread is handed to it and waited
// for); the measurement passes read a slot's source and index under m_csReadouts, which
// every change of the slots holds. The message operations may be called from any thread:
// the texts are loaded there and the boxes are shown on the GUI thread. The info texts are
// guarded by the info lock. The key handlers run on the GUI thread; a key from another
// thread goes through the window's message queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "display/ScopeStatusBar.h"
#include "measure/ResultTable.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "platform/Window.h"

class CMeasureReadout;

// The scope view's messages (the main frame forwards the keys; the view switch sends the
// show notice).
constexpr UINT WM_USER_KEY_UP = platform::WM_USER + 2;
constexpr UINT WM_USER_KEY_DOWN = platform::WM_USER + 3;
constexpr UINT WM_USER_SHOW_VIEW = platform::WM_USER + 4;

// The scope view's timers.
constexpr UINT TIMER_READOUT_REFRESH = 1;
constexpr UINT TIMER_TRIGGER_BLINK = 2;
constexpr UINT TIMER_PROGRESS = 4;
constexpr UINT TIMER_CLOSE_POPUP = 6;
constexpr UINT TIMER_BATTERY_BLINK = 9;
constexpr UINT TIMER_RUNSTOP_SINGLE = 10;
constexpr UINT TIMER_RUNSTOP_NORMAL = 11;
constexpr UINT TIMER_ACQ_BLINK = 12;
constexpr UINT TIMER_AUTOSCALE_CHECK_BATTERY = 13;

class CScopeView : public platform::CView {
 public:
  CScopeView();
  ~CScopeView() override;

  // ---- Window (ScopeView.cpp)
  // Passes its arguments to the base window creation.
  BOOL Create(const char* className, const char* windowName, DWORD style, const platform::RECT& rect,
              platform::CWnd* parent, UINT id, platform::CCreateContext* context = nullptr) override;
  // SW_SHOW: the scope view's power lines, the hardware settings again, display mode 1;
  // SW_HIDE: the preview of a key held as the view goes ends.
  platform::LRESULT OnShowView(platform::WPARAM show, platform::LPARAM);
  // 0 (end of boot): the overlay plane on and the scope view current.
  void ShowViewForMode(int state);
  // The key messages (ScopeViewKeys.cpp): one key-down or auto-repeat, one release, by
  // virtual-key code; both return 0.
  platform::LRESULT OnGlobalKeyDown(platform::WPARAM key, platform::LPARAM);
  platform::LRESULT OnKeyRelease(platform::WPARAM key, platform::LPARAM);
  // The key handlers' time-base copy.
  void SetTimeBaseIndex(int index) { m_nKeyTimeBaseIndex = index; }
  // The key handlers' volts/div copy of channel 0 or 1: whatever sets a channel's range
  // outside the volts/div keys sets it here too, so that the next key press steps from it.
  std::atomic<int32_t>& KeyVoltDivIndex(int channel) {
    return channel == 0 ? m_nKeyCh1VoltDivIndex : m_nKeyCh2VoltDivIndex;
  }
  // Converts the NUL-terminated 8-bit source into dest, at most destSize characters with
  // the terminator; returns the characters converted (without the terminator).
  static size_t AnsiToWide(wchar_t* dest, size_t destSize, const char* source);
  static void CreateInfoFont(platform::CFont& font);
  // The start-up alignment of the cursor, math and FFT sources with the shown channels.
  void ApplyChannelSources();

  // ---- Creation (ScopeViewCreate.cpp)
  int OnCreate(platform::LPCREATESTRUCT cs) override;

  // ---- Timers and painting (ScopeViewPaint.cpp)
  void OnTimer(platform::UINT_PTR id) override;
  void OnDraw(platform::CDC* dc) override;
  void HitTestSoftKeys(UINT flags, platform::CPoint point);
  void OnLButtonDown(UINT flags, platform::CPoint point) override { HitTestSoftKeys(flags, point); }
  void OnLButtonUp(UINT flags, platform::CPoint point) override;
  // Opens the page of a menu id (nothing for the ids without a page).
  void PressMenuKey(int menuId);
  // The busy band's current picture on the screen, while a busy state shows it.
  void DrawProgressFrame();
  // Whether a busy state (self-calibration, save, transfer, copy, update) shows the band.
  bool ProgressBandShown() const;
  std::string GetStrSampleRate() const;
  // The scale texts from the settings, then the status bar invalidated.
  void UpdateStatusBar();
  void UpdateZoomTimeDivText();
  static void SetStatusTimeDivText(CScopeStatusBar& bar, int index);
  // 100 for a channel at 20 V/div, else 120; stored in m_nPeakLimit.
  int GetChannelPeakLimit(int channel);
  // Starts or restarts a view timer. Before the window exists (tests of other parts)
  // the guard and popup-close timers run as thread timers.
  platform::UINT_PTR SetTimer(platform::UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(platform::UINT_PTR id);
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const platform::RECT* rect, BOOL erase = TRUE);
  // The strip of the information line and the readouts, without erasing.
  void InvalidateReadoutArea() { InvalidateRect(&m_rcReadouts, FALSE); }

  // ---- Message boxes and info texts (ScopeViewMessage.cpp)
  int ShowMessageText(const std::string& text, const std::string& caption);
  void ShowMessageCaptionId(const std::string& text, UINT captionId);
  void ShowMessage(UINT textId, UINT captionId);
  void ShowMessageTimed(UINT textId, UINT captionId, int flag);
  void ShowMessage2(UINT textId, UINT captionId);
  void ShowMessage2Timed(UINT textId, UINT captionId, int flag);
  void ShowMessageInMode(int mode, const std::string& text, const std::string& caption);
  void ShowMessageIdInMode(int mode, UINT textId, UINT captionId);
  void ClearMessageBoxFlag();
  void ClearMessageBox2Flag();
  void ShowCalibrationComplete();
  void SetInfoText(const std::string& text);
  void SetInfoText2(const std::string& text);
  void SetInfoTextLines(const std::string& line1, const std::string& line2, const std::string& line3);
  void ClearInfoText();
  void ClearInfoText2();
  void ClearInfoTextLines();
  std::string InfoText() const;
  std::string InfoText2() const;
  // The three lines joined by "\n" (empty when all three are).
  std::string InfoTextLines() const;
  // The last message as "<text> / <caption>".
  std::string LastMessage() const;
  // Prints "\Temp\1.bmp", the image the last capture produced (overlay draw thread).
  void PrintScreenImage();

  // ---- Measurement readouts (ScopeViewReadout.cpp)
  void CreateMeasureReadout(int16_t channel, int16_t source, int resultIndex, int fromRebuild);
  void DeleteMeasureReadouts();
  void RebuildMeasureReadouts();
  void MoveReadoutToEnd(int slot);

  // Makes the "PCL Inkjet" printer the default printer with its fixed defaults.
  void SetupPrinterRegistry();
  // 1 when the unit's serial number is in the unit serial table.
  int IsListedSerial();

  // ---- Storage root of the USB stick.
  std::string GetUsbRoot() const;
  void SetUsbRoot(const std::string& root);

  // ---- Drawing
  platform::CFont m_fontInfoLine;
  CScopeStatusBar m_StatusBar;
  CScopeInfoLine m_InfoLine;
  platform::CFont m_fontText;
  platform::CRect m_rcStatusBar{0, 0, 640, 25};
  platform::CRect m_rcTrigState{425, 0, 465, 25};
  platform::CRect m_rcReadouts{0, 409, 640, 430};
  platform::CRect m_rcInfoText{80, 39, 300, 59};
  platform::CRect m_rcInfoText2{110, 65, 540, 85};
  platform::CRect m_rcInfoLines{140, 95, 540, 155};
  // Draws an info text in its box: in the text font, or in a smaller copy of it where
  // the text would run past the box (some languages' notices are longer than it).
  void DrawInfoText(platform::CDC& dc, const std::string& text, const platform::CRect& box, UINT format);
  // The box of info line i (0-2) within m_rcInfoLines.
  platform::CRect InfoLineBox(int line) const;
  platform::CRect m_rcProgress{80, 191, 600, 241};
  // The off-screen picture a paint draws before it copies it to the screen; kept from
  // one paint to the next so that a paint costs no new full-screen bitmap.
  platform::CBitmap m_bmpPaint;

  // ---- Key handling: working copies of the scale indexes.
  std::atomic<int32_t> m_nKeyTimeBaseIndex{0};
  std::atomic<int32_t> m_nKeyCh1VoltDivIndex{0};
  std::atomic<int32_t> m_nKeyCh2VoltDivIndex{0};
  std::atomic<int32_t> m_nKeyZoomSteps{0};
  // The scale or position key pressed last and not yet released in this view; 0 for none.
  std::atomic<UINT> m_nHeldScaleKey{0};
  std::atomic<int32_t> m_bPosZeroStop{1};

  // ---- Busy words.
  std::atomic<int32_t> m_bFirmwareUpdate{0};
  // A scope save, screen capture or CSV export is pending or running: F5 is refused, the
  // busy animation shows on the save page, the meter and logger views drop their keys.
  // Set by the hardcopy key, the save key and the CSV export; cleared by the draw pass
  // when it has served the request, and by the CSV export at its end.
  std::atomic<int32_t> m_bSaveBusy{0};
  // The raw-data transfer runs: every key-down is refused and the busy animation shows.
  // Set by the save key before it starts the transfer thread, cleared by that thread.
  std::atomic<int32_t> m_bRawTransferBusy{0};
  // The copy of a raw-data slot to the stick runs: the busy animation shows. Set by the
  // save key before it starts the copy thread, cleared by that thread.
  std::atomic<int32_t> m_bCopyBusy{0};
  std::atomic<int32_t> m_bRemoteBusy{0};
  // The threads of the save, copy and update keys (the raw-data transfer and copy, the
  // firmware update's copy), which write files on their own: the program's end stops
  // them at their safe points and waits for them (EndWorkers).
  platform::WorkerCount m_workers;
  // Raises the workers' stop word and waits, running the window calls they hand to this
  // thread, until each has ended or limitMs of real time have passed; whether they ended.
  bool EndWorkers(DWORD limitMs);

  // ---- Requests served and cleared by the overlay draw pass.
  std::atomic<int32_t> m_bImageSaveRequest{0};
  std::atomic<int32_t> m_bPrintRequest{0};
  std::atomic<int32_t> m_bSetupSaveRequest{0};
  std::atomic<int32_t> m_bScaleTextRequest{0};
  std::atomic<int32_t> m_bQuickCaptureRequest{0};

  // ---- File-name entry of the save menu: indexes into m_szNameChars. The label step of
  // the setup-and-trace save edits the slot label with it.
  static constexpr int kNameLength = 12;
  std::atomic<int32_t> m_bNameEntry{0};
  std::atomic<int16_t> m_nNameCursor{11};
  std::atomic<int32_t> m_bNameStepStop{0};
  char m_szNameChars[66]{};
  std::atomic<uint8_t> m_nNameChar[kNameLength]{};

  // ---- The slot-label editor: shown while the label is entered with the file-name
  // entry; the save label is the text last composed from the entry (empty until then).
  std::atomic<int32_t> m_bLabelEditing{0};
  // The twelve characters of the file-name entry.
  std::string ComposeLabel() const;
  // Takes the composed characters as the save label.
  void TakeLabel() { SetLabelText(ComposeLabel()); }
  void SetLabelText(const std::string& text);
  std::string LabelText() const;

  // ---- Measurements.
  // The four readout slots (null when empty), lowest slots first.
  CMeasureReadout* m_pReadout[4]{};
  platform::CriticalSection m_csReadouts;
  // The result texts of channel 1, channel 2 and the third trace by result index; a read
  // may format a text, so it holds m_csResults like every write.
  CResultTable m_ResultCh1;
  CResultTable m_ResultCh2;
  CResultTable m_ResultMath;
  platform::CriticalSection m_csResults;
  // Table 0 (channel 1), 1 (channel 2) or any other (the third trace).
  CResultTable& ResultTable(int table) { return table == 0 ? m_ResultCh1 : table == 1 ? m_ResultCh2 : m_ResultMath; }
  // The highest and lowest codes of the last records: channel 1 maximum, channel 2
  // maximum, channel 1 minimum, channel 2 minimum.
  std::atomic<int16_t> m_nAutoScalePeak[4]{};
  // 1 when a channel's trace does not reach the band around code 256; the channel choice
  // sets it, no auto-scale step reads it.
  std::atomic<int32_t> m_bAutoScaleOffCentre{};
  // Rise times of channel 1 and 2 (entries 0, 1), fall times (2, 3), in work-trace points.
  std::atomic<int16_t> m_nEdgeTimes[7]{};
  // The tracking's step state: cleared when the tracking ends; no tracking step reads it.
  std::atomic<int32_t> m_nAutoTrackState{0};
  std::atomic<int32_t> m_nPeakLimit{120};
  // The measurement numbers of channel 1, channel 2 and the third trace (period in
  // work-trace points, Max and Min codes), written and read by the passes only.
  std::atomic<int16_t> m_nMeasurePeriod[3]{};
  std::atomic<int16_t> m_nMeasureMax[3]{};
  std::atomic<int16_t> m_nMeasureMin[3]{};
  // The math or FFT trace levels the measurement leaves.
  std::atomic<int16_t> m_nMathLevelMean{0};
  std::atomic<int16_t> m_nMathLevelMin{0};
  std::atomic<int16_t> m_nMathLevelMax{0};

  // ---- Timing and status.
  // Tick count of the last acquisition, stored by the hardware object.
  std::atomic<uint32_t> m_dwLastAcquisitionTick{0};
  std::atomic<int32_t> m_nProgressFrame{0};
  std::atomic<int16_t> m_nBatteryQueryCount{1};
  std::atomic<int32_t> m_bLowBatteryShown{1};
  std::atomic<int32_t> m_bCriticalBatteryShown{0};
  // Set by the system-information key: the next message of box 149 shows its picture.
  std::atomic<int32_t> m_bPictureRequest{0};

  // ---- Self-calibration bookkeeping of the sampling thread: acquisitions of the run,
  // per-channel steps without change, the batch's range stage.
  std::atomic<int32_t> m_nSelfCalPassCount{0};
  std::atomic<int32_t> m_nSelfCalIdle[2]{100, 100};
  std::atomic<int32_t> m_bSelfCalRangeDue{1};
  // The follow-up controllers' tracking state.
  std::atomic<int32_t> m_bTrackPositionTried[2]{};
  std::atomic<int32_t> m_nTrackSettledCount{0};

  // Trigger level of each channel in codes, kept unrounded while the volts/div keys step.
  std::atomic<double> m_dTriggerLevel[2]{0.0, 0.0};

  // ---- What the view was asked, for its callers' checks.
  std::atomic<int32_t> m_nStatusBarUpdates{0};
  std::atomic<int32_t> m_nMessagesShown{0};
  std::atomic<int32_t> m_nLastMessageId{0};   // text id of the last box 149
  std::atomic<int32_t> m_nLastTimedFlag{0};   // flag of the last timed box 149
  std::atomic<int32_t> m_nReadoutRebuilds{0};
  std::atomic<int32_t> m_nLastMenuKeyId{-1};  // menu id of the last PressMenuKey
  std::atomic<int32_t> m_nMessage2Shown{0};
  std::atomic<int32_t> m_nLastMessage2Text{0};
  std::atomic<int32_t> m_nLastMessage2Caption{0};
  std::atomic<int32_t> m_nShownViewState{-1};
  std::atomic<int32_t> m_nShowViewRequests{0};
  std::atomic<int32_t> m_nLastTimerId{0};
  std::atomic<int32_t> m_nLastTimerElapse{0};
  std::atomic<int32_t> m_nLastKilledTimer{0};
  std::atomic<int32_t> m_nRepaints{0};
  std::atomic<int32_t> m_nPrints{0};
  // The last message's text and caption (guarded by the info lock).
  std::string m_strLastMessage;
  std::string m_strLastCaption;

 private:
  // The busy band's picture of the current frame into dc.
  void DrawProgressPicture(platform::CDC& dc) const;
  // Loads a language text by id (empty when the library lacks it).
  static std::string LoadText(UINT id);
  // Shows box 149 or 210 on the GUI thread; timed < 0: the plain variant.
  void ShowBox(bool second, const std::string& text, const std::string& caption, int timed);
  void SetInfoField(std::string* fields, int count, const std::string* texts, const platform::CRect& rect,
                    std::atomic<int32_t>& shown, int32_t shownValue);
  // Readout changes on the GUI thread.
  void CreateReadoutNow(int16_t channel, int16_t source, int resultIndex, int fromRebuild);
  void DeleteReadoutsNow();
  void RefreshReadouts();
  void UpdateScopeLoggerItems();
  // The measure page's linked soft key selects its own current option again.
  static void SelectLinkedMeasureOption();
  // The staleness test of timers 2 and 12: no fresh trigger while running.
  bool TriggerIsStale() const;
  // Timer 2's blink hides the run-state word only within one run state: a paint that
  // finds the run state changed since the last paint shows the new word at once (the
  // blink starts again from there). GUI thread.
  void ShowNewRunState();
  int32_t m_nPaintedRunState = -1;  // the run state of the last paint

  mutable std::mutex m_infoMutex;  // guards the info texts, the label, the USB root, the last message
  std::string m_strInfoText;
  std::string m_strInfoText2;
  std::string m_strInfoLine[3];
  std::string m_strLabel;
  std::string m_strUsbRoot{"\\Hard Disk"};
  // The thread timers run before the window exists: platform timer id -> view timer id.
  static void OnThreadTimer(platform::HWND hwnd, UINT message, platform::UINT_PTR id, DWORD tick);
  std::mutex m_timerMutex;
  std::map<platform::UINT_PTR, UINT> m_threadTimers;
  // The popup that TIMER_CLOSE_POPUP closes: the one asked for last when the timer was
  // set (the popup manager's show count then). One closed or replaced before the timer
  // ends takes the timer's close with it.
  std::atomic<uint64_t> m_nClosePopupShows{0};

 public:
  // ---- What the meter and logger views ask of the scope view.
  // Set by the save-image key of the meter/logger image menu; the next paint of the meter
  // or logger view saves that screen as a bitmap and clears it.
  std::atomic<int32_t> m_bMeterLoggerImageRequest{0};
  // ---- Power-controller frames (ScopeViewPower.cpp) and the auto-scale start
  // ---- (ScopeViewAutoScale.cpp), both on the GUI thread.
  // WM_USER_POWER_DATA: reads the lParam bytes waiting on "COM2:" and handles the
  // frames they hold; returns 0.
  platform::LRESULT OnPowerControllerMessage(platform::WPARAM wParam, platform::LPARAM lParam);
  // The frames of one read, NUL-terminated, at most 2047 characters before the NUL.
  void HandlePowerControllerText(const char* text);
  // 0..999 from the third to fifth characters; 0..99999 from the first five. A
  // character that is not a digit counts 0.
  static int ParseThreeDigits(const char* frame);
  static int ParseFiveDigits(const char* frame);
  // The temperature steps of a "BT" frame.
  void HandleTemperatureFrame(const char* text);
  // The auto-scale key's action: set-up, probing, and the hand-over to the tracking.
  void RunAutoScale();
  // ---- Front-panel keys on the GUI thread: the dispatch and the help, hardcopy and
  // ---- file-name keys (ScopeViewKeys.cpp), the scale and position keys
  // ---- (ScopeViewScaleKeys.cpp), RUN/STOP and the sweep keys (ScopeViewRunStop.cpp).
  // Whether the confirmation page in m_nMenuCurrent lets the key through; a refused key
  // is answered as the key-down or the release answers it.
  bool KeyPassesScreenState(UINT key, bool release);
  void OnKeyAction(UINT key);
  void OnKeyReleaseAction(UINT key);
  void PageHelp(UINT key);
  void StepNameCharacter(UINT key);
  void HelpKeyRelease();
  void HardcopyLongPress();
  // The scale and position keys: true when the code is one of theirs.
  bool ScaleKeyDown(UINT key);
  bool ScaleKeyUp(UINT key);
  // The preview of a scale or position key ends without its release action (a refused
  // release): a time/div key's held steps are dropped for the time base the settings
  // kept; a volts/div key's front end is programmed wholly for the range its channel was
  // stepped to. False for other keys.
  bool EndScalePreview(UINT key);
  // The view goes while a scale or position key is held: a time/div key's steps are
  // applied as its release applies them, and every preview ends.
  void EndHeldScaleKeyAsViewGoes();
  void VoltDivKeyDown(int channel, bool finer, bool clearsUnlatched);
  void VoltDivKeyUp(int channel);
  void TimeDivKeyDown(bool slower);
  void TimeDivKeyUp(bool faster);
  // A new time base for the acquisition, as the time/div keys' release and the remote
  // port set it: the time cursors keep their time, and the traces, the sample buffers
  // and an average start anew at it. `reprogram`: the acquisition is programmed for the
  // index also where it stands already.
  void ApplyTimeBase(int index, bool reprogram);
  // The remote port's time base: the shown traces are previewed at it as the key's steps
  // preview them, then it is applied as the key's release applies it.
  void SetTimeBaseFromPort(int index);
  void PositionKeyDown(int channel, bool up);
  void PositionKeyUp(UINT key);
  void HorizontalKeyDown(bool increase);
  void HorizontalKeyUp();
  // Trigger key long press, RUN/STOP long press and short release.
  void CycleSweep();
  void ArmSingleShot();
  void RunStopRelease();
  void RearmSingle();
  void ToggleRunAutoNormal();
  // Zeroes the hardware object's four sample buffers.
  static void ClearSampleBuffers();
  // The longest wait of each step of the Single re-arm for the sampling loop, like the
  // 200 polls of the Auto/Normal path.
  static constexpr DWORD kRunStopWaitMs = 2000;
};

// The front-panel key counts of the GUI thread: the repeats of the held key, the code of
// the last key-down, and the key-downs of a held help, hardcopy, trigger or RUN/STOP key
// (the long press is the tenth).
extern int32_t g_nKeyRepeat;
extern int32_t g_nLastKey;
extern uint32_t g_nLongPressCount;

// The one scope view, built on first use.
CScopeView& GetScopeView();
