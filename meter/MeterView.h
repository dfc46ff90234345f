// The meter view: the multimeter screen and its link to the multimeter module. The
// link, the evaluation of the readings and the statistics are the core it derives from
// (MeterViewCore.h); the view gives the core its window (poll and clock timers, the
// module port's data notices, invalidation), the buzzer, the popups, the soft keys and
// the remote client.
//
// placeholder: the screen drawing, the keys, showing and hiding, the language labels and
// the meter-logger screen come with the meter view; here only what the core needs.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "meter/MeterViewCore.h"
#include "platform/Window.h"

class CMeterView : public platform::CView, public CMeterViewCore {
 public:
  CMeterView();
  ~CMeterView() override;

  // placeholder: paints nothing yet.
  void OnDraw(platform::CDC* dc) override {}

  // Places on the meter screen that the readouts invalidate.
  platform::RECT m_rcReading{15, 25, 500, 140};
  platform::RECT m_rcCouplingIcon{516, 58, 566, 108};
  platform::RECT m_rcWarningIcon{581, 58, 631, 108};
  platform::RECT m_rcStatistics{40, 290, 300, 420};
  platform::RECT m_rcBarArea{0, 175, 625, 260};
  platform::RECT m_rcRange{425, 155, 665, 175};
  platform::RECT m_rcRelative{40, 175, 300, 275};
  platform::RECT m_rcMaxTime{320, 302, 575, 332};
  platform::RECT m_rcMinTime{320, 345, 575, 375};

  // placeholder: takes what was sent to the remote client while the module was in its
  // calibration mode (the remote-control server's send comes with that server).
  std::string TakeForwardedToRemote();

  // TIMER_METER_POLL runs one poll step.
  void OnTimer(platform::UINT_PTR id) override;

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
  std::string m_strForwarded;  // guarded by m_csTexts

 public:
  // placeholder: what the application shell calls; each only records the request.
  // Shows the status message of a USB code (1 not mounted yet, 2 mounted, 3 removed,
  // 4 printer) for 3000 ms.
  void ShowStatusMessage(int code) { m_nLastStatusMessage = code; }
  std::atomic<int32_t> m_nLastStatusMessage{0};
  // Starts and stops the busy-animation thread.
  void StartProgressThread() { ++m_nProgressStarts; }
  void StopProgressThread() { ++m_nProgressStops; }
  std::atomic<int32_t> m_nProgressStarts{0};
  std::atomic<int32_t> m_nProgressStops{0};
  // Reloads the view's texts in the current language.
  void ReloadLabels() { ++m_nLabelReloads; }
  std::atomic<int32_t> m_nLabelReloads{0};
};

// The one meter view, built on first use.
CMeterView* GetMeterView();
