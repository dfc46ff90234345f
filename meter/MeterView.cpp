#include "meter/MeterView.h"

#include <mutex>
#include <utility>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

CMeterView::CMeterView() {
  // The window system is built before the view, so that it outlives the one instance.
  platform::IsWindow(nullptr);
  OnMessage(WM_USER_METER_DATA, [this](platform::WPARAM wParam, platform::LPARAM lParam) {
    return OnSerialReceive(wParam, lParam);
  });
}

CMeterView::~CMeterView() = default;

CMeterView* GetMeterView() {
  static CMeterView view;
  return &view;
}

int CMeterView::OnCreate(platform::LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  GetHardware().m_DmmPort.SetOwnerWindow(m_hWnd);
  return 0;
}

void CMeterView::OnTimer(platform::UINT_PTR id) {
  // placeholder: the clock (53), the meter-logger save (4), the message time-out (30)
  // and the common tail come with the meter view.
  if (id == TIMER_METER_POLL) PollStep();
}

BOOL CMeterView::WriteToModule(std::string_view text) {
  return GetHardware().m_DmmPort.SendToDmm(static_cast<DWORD>(text.size()), text);
}

DWORD CMeterView::ReadFromModule(DWORD count, std::span<BYTE> buffer) {
  return GetHardware().m_DmmPort.Read(count, buffer);
}

void CMeterView::PurgeModule() { GetHardware().m_DmmPort.Purge(); }

void CMeterView::SetBuzzer(bool on) { GetHardware().Gpio().SetMeterBuzzer(on ? TRUE : FALSE); }

void CMeterView::BeepFor(DWORD milliseconds) { GetHardware().Gpio().BeepFor(milliseconds); }

void CMeterView::ShowMessage(const std::string& text) {
  CPopupManager& popups = GetPopupManager();
  popups.Show(149);
  popups.m_pMessageBox->ShowMessage(text.c_str());
}

void CMeterView::ClosePopup() { GetPopupManager().Close(); }

void CMeterView::ForwardToRemote(std::string_view text) {
  std::lock_guard lock(m_csTexts);
  m_strForwarded.append(text);
}

std::string CMeterView::TakeForwardedToRemote() {
  std::lock_guard lock(m_csTexts);
  return std::exchange(m_strForwarded, {});
}

void CMeterView::StartTimer(UINT id, UINT periodMs) {
  if (m_hWnd) SetTimer(id, periodMs);
}

void CMeterView::StopTimer(UINT id) {
  if (m_hWnd) KillTimer(id);
}

void CMeterView::InvalidateArea(MeterArea area) {
  if (!m_hWnd) return;
  switch (area) {
    case MeterArea::Reading:
      for (const platform::RECT* rect : {&m_rcReading, &m_rcCouplingIcon, &m_rcWarningIcon, &m_rcRange, &m_rcBarArea})
        InvalidateRect(rect, FALSE);
      break;
    case MeterArea::Relative: InvalidateRect(&m_rcRelative, FALSE); break;
    case MeterArea::Statistics: InvalidateRect(&m_rcStatistics, FALSE); break;
    case MeterArea::MaxTime: InvalidateRect(&m_rcMaxTime, FALSE); break;
    case MeterArea::MinTime: InvalidateRect(&m_rcMinTime, FALSE); break;
  }
}

// placeholder: the application's table of views comes with the shell; until then the
// view on screen is the settings' view word (3 the meter).
bool CMeterView::IsCurrentView() const { return GetSettingArchive().m_nDisplayMode == 3; }

bool CMeterView::IsUpdateRunning() const { return GetScopeView().m_bFirmwareUpdate != 0; }

void CMeterView::SetMeterKeyF4(int key) { GetMenuManager().SetMeterKeyF4(key); }

void CMeterView::RedrawSoftKeyBar() { GetMenuManager().RedrawSoftKeyBar(); }

void CMeterView::RunOnGuiThread(const std::function<void()>& call) { platform::WindowSystem::RunOnGuiThread(call); }

void CMeterView::InvalidateMeterArea(platform::CWnd* view) {
  s_pLastAreaView = view;
  ++s_nAreaInvalidations;
  if (!view || !view->GetSafeHwnd()) return;
  const platform::RECT area{0, 0, 640, 430};
  view->InvalidateRect(&area, FALSE);
}
