// The logger view: the home of the data logger's records and of the sampling tick of
// both loggers (the scope logger records the first two measurement readouts of the
// scope view, the meter logger the meter view's reading), the statistics and graph
// ranges of a recording, the display columns of its graph, the labels and value texts
// of its screens and CSV pages, and the save of those pages.
//   LoggerView.cpp        construction, timers, run and stop
//   LoggerViewRecord.cpp  the sampling tick, the two record operations, units
//   LoggerViewGraph.cpp   time window, value axes, display columns, zoom and scroll
//   LoggerViewFormat.cpp  labels, value and time texts, the readout parser
//   LoggerViewSave.cpp    the CSV pages and the save procedure
//
// Records are counted on the platform's monotonic clock: one record per elapsed second
// since the start, whatever the wall clock does. The wall clock (local time) only
// feeds the start and latest date texts.
//
// Threads: everything runs on the GUI thread (the tick, the keys, the save). Another
// thread (the remote-control connection) that reads the records, the texts or the
// formatters' results does so on the GUI thread (platform::WindowSystem::RunOnGuiThread),
// so that it sees one record and its statistics whole; nothing here takes a lock.
//
// The view itself (window, screen, keys, show and hide, status messages, busy animation):
//   LoggerViewKeys.cpp    show and hide, keys, status messages, busy animation
//   LoggerViewScreen.cpp  the scope-logger screen
// The busy animation runs on its own thread (ViewSupport.h): it reads m_bBusy, steps
// m_nProgressFrame (both atomic) and draws on the window's device context.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "meter/ViewSupport.h"

constexpr UINT TIMER_LOGGER_SAVE = 4;      // one shot, 1000 ms after a save request
constexpr UINT TIMER_LOGGER_MESSAGE = 30;  // the status message time-out, 3000 ms
constexpr UINT TIMER_LOGGER_TICK = 55;     // the sampling clock of both loggers, 100 ms
constexpr UINT kLoggerTickPeriod = 100;
constexpr UINT kLoggerMessagePeriod = 3000;

// Elements of each record array: indexes 0 .. 691,200 (eight days of seconds).
constexpr int LOGGER_MAX_RECORDS = 691201;
// Entries of each display-column buffer.
constexpr int kLoggerColumns = 600;
// Records on one CSV page (page 1 holds one more: record 0).
constexpr int kLoggerPageRecords = 21600;
constexpr int kLoggerMaxPages = 32;
// Bytes of the slot date record beside an internal logger slot.
constexpr size_t kLoggerDateRecordSize = 50;

// The single-precision codes that carry a readout's status word through the logger.
namespace LoggerStatusCode {
constexpr float kUndefined = 1e38f;
constexpr float kNoSignal = 2e38f;
constexpr float kNoEdges = 3e38f;
}  // namespace LoggerStatusCode

// Status bits of a scope record.
constexpr uint8_t kStatusNoEdgesA = 64;
constexpr uint8_t kStatusNoSignalA = 32;
constexpr uint8_t kStatusUndefinedA = 16;
constexpr uint8_t kStatusNoEdgesB = 4;
constexpr uint8_t kStatusNoSignalB = 2;
constexpr uint8_t kStatusUndefinedB = 1;

// Seconds per pixel of the 21 graph levels; a level's window is 500 pixels.
inline constexpr std::array<double, 21> LoggerGraphSecondsPerPixel = {
    0.02, 0.04, 0.1, 0.2, 0.5, 1, 2, 4, 6, 12, 18, 24, 36, 72, 144, 216, 288, 432, 576, 864, 1440};

// Areas of the logger screen that the engine invalidates.
enum class LoggerArea {
  View,        // the whole view
  Header,      // m_rcHeader
  Graph,       // m_rcGraph
  TimeAxis,    // m_rcTimeAxis
  ScaleColumn, // m_rcScaleColumn
  BottomBar,   // m_rcBottomBar
  Background,  // m_rcBackground
  Message,     // m_rcMessage
};

// The key-repeat counter of the logger view's keys: 0 at the first press of a key,
// counting up while the same key is pressed again or held.
extern int m_nLogRepCnt;
// The key code the logger view's key-down handler saw last, and the repeat count of the
// help key.
extern int m_nLogPreChar;
extern int g_nHelpKeyRepeat;

class CLoggerView : public platform::CView {
 public:
  CLoggerView();
  ~CLoggerView() override;

  // The scope-logger screen, then the pending screen saves.
  void OnDraw(platform::CDC* dc) override;
  void DrawLoggerScopeData(platform::CDC* dc);
  // TIMER_LOGGER_TICK runs the sampling tick, TIMER_LOGGER_SAVE the scope-logger save,
  // TIMER_LOGGER_MESSAGE the status message time-out.
  void OnTimer(platform::UINT_PTR id) override;

  // ===== View (LoggerViewKeys.cpp)

  // SW_SHOW (5) or SW_HIDE (0). Always 0.
  platform::LRESULT OnShowView(platform::WPARAM show, platform::LPARAM);
  platform::LRESULT OnGlobalKeyDown(platform::WPARAM key, platform::LPARAM);
  platform::LRESULT OnKeyRelease(platform::WPARAM key, platform::LPARAM);
  void ShowStatusMessage(int16_t id);
  void InvalidateBatteryIcon();
  void InvalidateHeader() { InvalidateArea(LoggerArea::Header, false); }
  std::string GetStatisticsLabel() const { return m_strNone; }
  void StartProgressThread();
  // Ends the busy animation: its thread stops at its flag and is joined.
  virtual void StopProgressThread();
  void DrawProgressBarFrame();
  // One step of the busy animation: false (the thread ends) once m_bBusy is clear.
  bool StepProgress();
  void StartTick() { StartTimer(TIMER_LOGGER_TICK, kLoggerTickPeriod); }
  // A save key's request: the scope logger's pages are written one second later.
  void StartSaveTimer() { StartTimer(TIMER_LOGGER_SAVE, 1000); }
  void StopTick() { StopTimer(TIMER_LOGGER_TICK); }
  // A fresh meter recording: records reset, run, window at its start, the meter-logging
  // page's F4 and F5 disabled, the tick and the start time.
  void StartMeterRecording();

  // ===== Recording (LoggerViewRecord.cpp)

  // One tick of the sampling clock.
  void OnLoggerTick();
  // One record at index m_nRecordCount; at the record limit the logger stops instead.
  void RecordScopeSample();
  void RecordMeterSample();
  // After a language change: the labels and the date texts in the new language; no
  // record is taken.
  void OnLanguageChanged();
  void SetScopeLoggerStopped(int flag);
  void SetMeterLoggerStopped(int flag);
  void ResetRecords();
  // Forced stop of kind 1 (meter) or 2 (scope); the records are kept.
  void StopLoggingFull(int kind);
  static int IsOverflowValue(float value);
  // Unit text of scope quantity 0 (A) or 1 (B).
  std::string GetScopeQuantityUnit(int quantity) const;
  // Seconds of the monotonic clock that counts the records.
  static int64_t MonotonicSeconds();

  // ===== Graph scaling and navigation (LoggerViewGraph.cpp)

  void GetLoggerGraphRange(int count, int16_t zoom, int scroll);
  void SetGraphZoom(int16_t zoom) { m_nZoom = zoom; }
  void SetGraphScroll(int seconds) { m_nScroll = seconds; }
  void AutoRangeScope(int quantity);
  void AutoRangeMeter(int array);
  void RescaleScopeGraph(int count);
  void RescaleMeterGraph(int count);
  void RedrawScopeGraph() { RescaleScopeGraph(m_nRecordCount); }
  // The number of columns the scope drawing plots for the present window.
  int ComputePlotColumns() const;
  // The zoom (56 in, 39 out) and scroll (68 later, 69 earlier) keys of the scope logger;
  // false for any other key or logger kind.
  bool OnGraphKey(UINT key);

  // ===== Labels and value texts (LoggerViewFormat.cpp)

  void ReloadLabels();
  std::string GetMeterModeName() const;
  std::string GetMeterUnit() const;
  std::string GetMeterFunctionLabel() const;
  std::string GetMeterSubModeTag() const;
  std::string GetQuantityLabelA() const;
  std::string GetQuantityLabelB() const;
  std::string GetCsvLabelA() const;
  std::string GetCsvLabelB() const;
  std::string FormatScopeValueA(float value, int decimalComma) const;
  std::string FormatScopeValueB(float value, int decimalComma) const;
  std::string FormatMeterValue(float value, int spelledOhm, int decimalComma) const;
  std::string FormatScaledValue(float value, int decimalComma) const;
  // The newest meter record (index m_nRecordCount - 1) as FormatMeterValue or
  // FormatScaledValue (second array) writes it; "----" while there is no record.
  std::string FormatLastMeterValue(int spelledOhm, int decimalComma) const;
  std::string FormatLastScaledValue(int decimalComma) const;
  std::string FormatTotalTime(int withLabel) const;
  static std::string FormatElapsed(unsigned seconds);
  std::string FormatElapsedShort(int right) const;
  // A readout text as a number (status words as LoggerStatusCode).
  static float ParseReadoutText(std::string_view text);
  float ParseReadoutA();
  float ParseReadoutB();
  // The status word a readout text shows: 1 no edges, 2 no signal, 3 undefined, 0 none.
  static int StatusWordOf(std::string_view text);

  // ===== CSV pages (LoggerViewSave.cpp)

  int SaveLoggerScope(const std::string& prefix, int page);
  int SaveLoggerMeter(const std::string& prefix, int page);
  // The save procedure of the scope logger (meter 0) or the meter logger (meter 1).
  void RunLoggerSave(int meter);
  // "%d_%.3s_%d-%d_%d_%d" of a local time (day, month abbreviation, year, hour, minute,
  // second); stores the month into the settings' clock month.
  static std::string MakeSaveName(const platform::SystemTime& time);

  // ===== Members (view and save state)

  int m_bSaveRequest = 0;
  int16_t m_bScopeStopped = 0;
  platform::RECT m_rcMessage{150, 227, 490, 253};
  platform::RECT m_rcGraph{19, 99, 521, 401};
  platform::RECT m_rcTimeAxis{19, 405, 521, 426};
  platform::RECT m_rcScaleColumn{521, 99, 542, 450};
  platform::RECT m_rcBottomBar{0, 402, 640, 430};
  platform::RECT m_rcBackground{0, 26, 640, 408};
  platform::RECT m_rcProgress{60, 215, 580, 265};
  platform::RECT m_rcView{0, 0, 640, 480};
  platform::CFont m_fontText, m_fontValue, m_fontHeader, m_fontLabel, m_fontTraceLabel, m_fontStatistics, m_fontScale;
  std::atomic<int32_t> m_bBusy{0};
  std::atomic<int32_t> m_nProgressFrame{0};

  // ===== Scope records
  std::unique_ptr<float[]> m_pfScopeA;
  std::unique_ptr<float[]> m_pfScopeB;
  std::unique_ptr<int16_t[]> m_psColumnsA;
  std::unique_ptr<int16_t[]> m_psColumnsB;
  std::unique_ptr<uint8_t[]> m_pbScopeStatus;

  // ===== Graph window
  int16_t m_nZoom = 0;
  int m_nScroll = 0;
  // The "last" range's first record, kept by the stop and range keys; the graph takes
  // its window from the record count, so nothing reads it.
  int m_nLastStart = 0;
  int m_bMessage = 0;
  int16_t m_nMessageId = 0;

  float m_fMaxA = 0, m_fMinA = 0, m_fMaxB = 0, m_fMinB = 0;
  float m_fTopA = 0, m_fBottomA = 0, m_fTopB = 0, m_fBottomB = 0;
  float m_fSumA = 0, m_fAvgA = 0, m_fSumB = 0, m_fAvgB = 0;
  int m_nMaxTimeA = 0, m_nMinTimeA = 0, m_nMaxTimeB = 0, m_nMinTimeB = 0;
  std::string m_strReadoutA, m_strReadoutB;

  int16_t m_nPlotColumns = 0;
  int m_nTotalSeconds = 10;
  int m_nWindowStart = 0;
  int m_nWindowEnd = 10;
  int m_nLeftTickTime = 1;
  int m_nRightTickTime = 9;
  double m_dSecondsPerPixel = 0.02;
  int m_nRangeLevel = 0;

  // Start of the recording in seconds of the monotonic clock (MonotonicSeconds).
  int64_t m_tStart = 0;
  std::string m_strStartDate, m_strStartDateEn;
  std::string m_strNowDate, m_strNowDateEn;
  int m_nRecordCount = 0;
  int m_nMeterSkip = 0;

  platform::RECT m_rcHeader{0, 0, 640, 99};
  platform::RECT m_rcBattery{600, 0, 640, 50};

  // ===== Meter records
  std::unique_ptr<float[]> m_pfMeter;
  std::unique_ptr<float[]> m_pfMeter2;
  std::unique_ptr<int16_t[]> m_psMeterColumns;
  std::unique_ptr<int16_t[]> m_psMeterColumns2;
  float m_fMeterMax = 0, m_fMeterMin = 0, m_fMeterMax2 = 0, m_fMeterMin2 = 0;
  float m_fMeterTop = 0, m_fMeterBottom = 0, m_fMeterTop2 = 0, m_fMeterBottom2 = 0;
  float m_fMeterSum = 0, m_fMeterAvg = 0, m_fMeterSum2 = 0, m_fMeterAvg2 = 0;
  int m_nMeterMaxTime = 0, m_nMeterMinTime = 0, m_nMeterMaxTime2 = 0, m_nMeterMinTime2 = 0;
  int16_t m_bMeterStopped = 0;
  int m_bUnsaved = 1;

  // ===== Labels of the current language
  std::string m_strLimitMessage, m_strUsbDetecting, m_strUsbStorageReady, m_strUsbRemoved, m_strPrinterReady;
  std::string m_strNone, m_strMax, m_strMin, m_strAvg, m_strRunning, m_strStopped, m_strStarted;
  std::string m_astFunction[16];
  // Measurement names by index q + 2 (q from -2 upward).
  std::string m_astMeasureName[50];
  std::string m_astMeasureNameEn[50];
  std::string m_astMonth[12];
  std::string m_strTotalTime;
  // Local start time: year, day, hour, minute, second, month.
  int16_t m_stStart[6]{};
  int m_bQuickCaptureRequest = 0;
  // Local time of the latest record, for the date texts after a language change.
  platform::SystemTime m_stNow{};

 protected:
  // What the engine asks of its window and of the other views; the tests record them.
  virtual void StartTimer(UINT id, UINT periodMs);
  virtual void StopTimer(UINT id);
  virtual void InvalidateArea(LoggerArea area, bool erase);
  virtual void RedrawSoftKeyBar();
  // The two notice bytes 0x12 0x13 to the power controller.
  virtual void SendPowerNotice();
  // The meter view's present reading.
  virtual double ReadMeterReading() const;
  // The text of measurement readout slot 0 or 1 of the scope view; false when the slot
  // holds no readout.
  virtual bool ReadReadoutText(int slot, std::string& text) const;
  // Message boxes with language texts (box 149, and box 210 after closing the popup),
  // and the scope view's popup-closing timer.
  virtual void ShowMessage(UINT textId, UINT captionId);
  virtual void ShowMessage2(UINT textId, UINT captionId);
  virtual void ArmPopupClose();
  // The USB folder of the scope view that saves go to ("\Hard Disk" or a folder below
  // it). A folder removed from the stick since it was chosen gives the deepest folder of
  // its path still there, which becomes the scope view's USB folder.
  virtual std::string UsbRootPath() const;
  // The meter view's part of a meter-logger save: its graph redraw, the end of its busy
  // animation, and the next animation frame.
  virtual void RedrawMeterLoggerGraph();
  virtual void StopMeterProgress();
  virtual void AdvanceMeterProgress();
  // The view shown and view switching of the application.
  virtual void SwitchView(int index);
  int OnCreate(platform::LPCREATESTRUCT cs) override;

 private:
  void ClearScopeRecords();
  void ClearMeterRecords();
  void BuildDateTexts(const platform::SystemTime& now);
  void UpdateScopeMinMax(int i);
  void UpdateMeterMinMax(int i);
  bool UpdateExtremes(float value, int i, float& max, float& min, int& maxTime, int& minTime);
  float ParseReadout(int slot, std::string& kept);
  void ShowLimitMessage();
  void RefreshGraph();
  void ApplyLastTenWindow(int count);
  void SelectWindow(int count, int lastTenRange, int rangeSetting);
  struct Trace;
  void ComputeColumns(const Trace* traces, int traceCount, int count, int fullHeight, bool meter);
  std::string FormatScopeValue(float value, int decimalComma, int quantity) const;
  std::string QuantityLabel(int quantity, bool english, bool csv) const;
  std::string BuildScopePage(int page, bool comma) const;
  std::string BuildMeterPage(int page, bool comma);
  bool WritePage(const std::string& prefix, int page, const std::string& text) const;
  // Keys (LoggerViewKeys.cpp).
  bool KeyGuard(UINT key);
  void LeaveToMeter();
  void LeaveToScope();
  void RunStopKey();
  void HelpKeyRelease();
  bool Leavable() const;

  CProgressAnimation m_progress;
  platform::CBitmap m_bmpFrame;  // the off-screen frame of the paints
};

// The thumb of the overview bar (0..300) for a window of a recording, and the bar.
void LoggerOverviewThumb(int total, int start, int end, int& a, int& b);
void DrawLoggerOverview(platform::CDC* dc, int a, int b, platform::CPen& gridPen);

// The one logger view, built on first use.
CLoggerView* GetLoggerView();
