// The meter view: the multimeter screen and its link to the multimeter module. The
// link, the evaluation of the readings and the statistics are the core it derives from
// (MeterViewCore.h); the view gives the core its window (poll and clock timers, the
// module port's data notices, invalidation), the buzzer, the popups, the soft keys and
// the remote client, and adds the screens, the keys, showing and hiding and the labels.
//   MeterView.cpp             construction, show and hide, labels, timers, helpers
//   MeterViewDraw.cpp         the meter screen
//   MeterViewLoggerScreen.cpp the meter-logger screen
//   MeterViewKeys.cpp         the front-panel keys
//
// Threads: GUI thread, as the core. The remote-control connection thread reads the
// status text and the scale texts: they are written under m_csTexts and read with
// ReadStatusText and ReadScaleText. The busy animation runs on its own thread
// (ViewSupport.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "meter/MeterViewCore.h"
#include "meter/ViewSupport.h"
#include "platform/Window.h"

constexpr UINT TIMER_METER_LOGGER_SAVE = 4;  // one shot, 1000 ms after a save request
constexpr UINT TIMER_METER_MESSAGE = 30;     // the status message time-out, 3000 ms
constexpr UINT kMeterMessagePeriod = 3000;

class CMeterView : public platform::CView, public CMeterViewCore {
 public:
  CMeterView();
  ~CMeterView() override;

  // The meter screen, or the meter-logger screen while meter logging.
  void OnDraw(platform::CDC* dc) override;
  void DrawBarScale(platform::CDC* dc);
  // kind 0 maximum, 1 minimum, 2 average; side 0 pointer above the box, 1 below.
  void DrawMarker(int kind, platform::CDC* dc, const std::string& label, int x, int top, COLORREF color, int side);
  void DrawMeterLoggerScreen(platform::CDC* dc);

  // TIMER_METER_POLL, TIMER_METER_CLOCK, TIMER_METER_LOGGER_SAVE, TIMER_METER_MESSAGE,
  // then the common refresh of the meter-logger screen.
  void OnTimer(platform::UINT_PTR id) override;
  // SW_SHOW (5) or SW_HIDE (0). Always 0.
  platform::LRESULT OnShowView(platform::WPARAM show, platform::LPARAM);
  platform::LRESULT OnGlobalKeyDown(platform::WPARAM key, platform::LPARAM);
  platform::LRESULT OnKeyRelease(platform::WPARAM key, platform::LPARAM);
  void ReloadLabels();

  // Status message 0..4 of the meter-logger screen for three seconds (1 until replaced).
  void ShowStatusMessage(int index);
  void InvalidateMeterArea();
  void InvalidateStatusBar();
  void RedrawLoggerGraph();
  void DrawBitmap(platform::CDC* dc, UINT resourceId, int x, int y, int width, int height);
  void StartProgressThread();
  void StopProgressThread();
  void DrawSaveProgress();
  // A save key's request: the meter logger's pages are written one second later.
  void StartSaveTimer() { StartTimer(TIMER_METER_LOGGER_SAVE, 1000); }

  // Copies of texts the remote thread reads.
  std::string ReadStatusText() const;
  std::string ReadScaleText(int index) const;

  // Invalidates the rectangle (0,0)-(640,430) of the view's window without erasing; a
  // null view or one without a window is passed over. The last view and the number of
  // calls are kept for the tests only.
  static void InvalidateMeterArea(platform::CWnd* view);
  static inline std::atomic<platform::CWnd*> s_pLastAreaView{nullptr};
  static inline std::atomic<int32_t> s_nAreaInvalidations{0};

  // ===== Members of the view (the core holds the link, readings and statistics)

  std::string m_strScale[7];  // bar scale: left end, four inner labels, right end, unit
  int16_t m_nBarLength = 0, m_nMaxMarkX = 0, m_nMinMarkX = 0, m_nAvgMarkX = 0;
  platform::RECT m_rcReading{15, 25, 500, 140};
  platform::RECT m_rcCouplingIcon{516, 58, 566, 108};
  platform::RECT m_rcWarningIcon{581, 58, 631, 108};
  platform::RECT m_rcMarker{0, 0, 60, 18};
  platform::RECT m_rcStatistics{40, 290, 300, 420};
  platform::RECT m_rcOverRange{520, 175, 543, 198};
  platform::RECT m_rcBarArea{0, 175, 625, 260};
  platform::RECT m_rcRange{425, 155, 665, 175};
  platform::RECT m_rcRelative{40, 175, 300, 275};
  platform::RECT m_rcStatusBar{0, 0, 640, 25};
  platform::CFont m_fontReading, m_fontMarker, m_fontStatistics, m_fontScaleEnd;
  platform::CFont m_fontScale, m_fontRange, m_fontTime, m_fontStatus;
  platform::RECT m_rcMaxTime{320, 302, 575, 332};
  platform::RECT m_rcMinTime{320, 345, 575, 375};
  double m_dHeldScaleLabel = 0.0;
  std::string m_strHeldPrefix, m_strHeldUnit;
  double m_dHeldMaxPct = 0.0, m_dHeldMinPct = 0.0, m_dHeldAvgPct = 0.0, m_dHeldBarPct = 0.0;
  // A meter-logger save runs; every key is dropped. The page writer counts the frame.
  std::atomic<int32_t> m_bProgress{0};
  std::atomic<int32_t> m_nProgressFrame{0};
  std::string m_strStatus;  // guarded by m_csTexts
  platform::RECT m_rcView{0, 0, 640, 480};
  std::atomic<int32_t> m_bRunning{1};
  platform::RECT m_rcLogMessage{190, 227, 450, 253};
  platform::RECT m_rcLogGraph{19, 99, 521, 401};
  platform::RECT m_rcLogTimeAxis{19, 405, 521, 426};
  platform::RECT m_rcLogRightPanel{521, 99, 640, 431};
  platform::RECT m_rcLogScaleColumn{521, 99, 542, 450};
  platform::RECT m_rcLogScrollBar{0, 402, 640, 430};
  platform::RECT m_rcLogHeader{0, 0, 640, 99};
  platform::RECT m_rcProgress{60, 215, 580, 265};
  platform::CFont m_fontLogText, m_fontLogLarge, m_fontLogHeader, m_fontLogSmall;
  platform::CFont m_fontLogLabel, m_fontLogFunction, m_fontLogScale;
  int m_bMessage = 0;
  int16_t m_nMessage = 0;

  // Language labels.
  std::string m_strMsgLimit, m_strMsgUsbDetect, m_strMsgUsbStorage, m_strMsgUsbRemoved, m_strMsgUsbPrinter;
  std::string m_strMaxLabel, m_strMinLabel, m_strAvgLabel;
  std::string m_strStart, m_strPause, m_strStarted;
  std::string m_strRelative, m_strOff, m_strOn;
  std::string m_strStartRelOn, m_strStartRelOff, m_strStopRelOn, m_strStopRelOff;
  std::string m_strStop, m_strAutoRange, m_strRange, m_strManualRange;

 protected:
  // Makes the view's window the owner of the module port's data notices.
  int OnCreate(platform::LPCREATESTRUCT cs) override;

  BOOL WriteToModule(std::string_view text) override;
  DWORD ReadFromModule(DWORD count, std::span<BYTE> buffer) override;
  void PurgeModule() override;
  void SetBuzzer(bool on) override;
  void BeepFor(DWORD milliseconds) override;
  void ShowMessage(const std::string& text) override;
  void ClosePopup() override;
  void ForwardToRemote(std::string_view text) override;
  void StartTimer(UINT id, UINT periodMs) override;
  void StopTimer(UINT id) override;
  void InvalidateArea(MeterArea area) override;
  bool IsCurrentView() const override;
  bool IsUpdateRunning() const override;
  void SetMeterKeyF4(int key) override;
  void RedrawSoftKeyBar() override;
  void RunOnGuiThread(const std::function<void()>& call) override;

 private:
  void UpdateClock();
  void OnMessageTimeout();
  void RefreshLoggerScreen();
  void Invalidate(const platform::RECT& rect, BOOL erase = FALSE);
  void SetGuarded(std::string& text, std::string value);
  // Meter screen pieces (MeterViewDraw.cpp).
  bool HoldApplies() const;
  bool HoldWanted() const;
  double Percent(double value) const;
  void DrawStatusBox(platform::CDC* dc);
  void DrawIcons(platform::CDC* dc);
  void DrawBar(platform::CDC* dc);
  void DrawMarkers(platform::CDC* dc);
  void DrawStatistics(platform::CDC* dc);
  void DrawMeterScreen(platform::CDC* memory);
  // Keys (MeterViewKeys.cpp).
  bool KeyGuard(UINT key, bool release);
  void BackToMeter();
  void LeaveForScope();
  void RunStopKey();
  void QuickSave();
  void GraphKey(UINT key);
  void GraphRedraw(bool scroll);
  void ShowLimitMessage();
  void HideMessage();
  void HelpKeyRelease();

  CProgressAnimation m_progress;
  platform::CBitmap m_bmpFrame;  // the off-screen frame of the paints
};

// The one meter view, built on first use.
CMeterView* GetMeterView();
