#include "meter/LoggerView.h"

#include <string_view>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

int m_nLogRepCnt = 0;

CLoggerView::CLoggerView()
    // The record arrays are allocated once and cleared only when a recording starts,
    // so that a tick never allocates.
    : m_pfScopeA(new float[LOGGER_MAX_RECORDS]),
      m_pfScopeB(new float[LOGGER_MAX_RECORDS]),
      m_psColumnsA(new int16_t[kLoggerColumns]),
      m_psColumnsB(new int16_t[kLoggerColumns]),
      m_pbScopeStatus(new uint8_t[LOGGER_MAX_RECORDS]),
      m_pfMeter(new float[LOGGER_MAX_RECORDS]),
      m_pfMeter2(new float[LOGGER_MAX_RECORDS]),
      m_psMeterColumns(new int16_t[kLoggerColumns]),
      m_psMeterColumns2(new int16_t[kLoggerColumns]) {
  // The window system is built before the view, so that it outlives the one instance.
  platform::IsWindow(nullptr);
}

CLoggerView::~CLoggerView() = default;

CLoggerView* GetLoggerView() {
  static CLoggerView view;
  return &view;
}

void CLoggerView::OnTimer(platform::UINT_PTR id) {
  // placeholder: the message time-out (30) comes with the view.
  if (id == TIMER_LOGGER_TICK) OnLoggerTick();
  if (id == TIMER_LOGGER_SAVE) RunLoggerSave(0);
}

// ===== Run and stop

void CLoggerView::SetScopeLoggerStopped(int flag) {
  m_bScopeStopped = static_cast<int16_t>(flag);
  InvalidateArea(LoggerArea::BottomBar, true);
  if (flag != 0) return;
  StartTimer(TIMER_LOGGER_TICK, kLoggerTickPeriod);
  m_tStart = MonotonicSeconds();
  GetSettingArchive().m_nScopeLoggerState = 2169;
  m_bUnsaved = 1;
}

void CLoggerView::SetMeterLoggerStopped(int flag) {
  m_bMeterStopped = static_cast<int16_t>(flag);
  if (flag != 0) return;
  StartTimer(TIMER_LOGGER_TICK, kLoggerTickPeriod);
  m_tStart = MonotonicSeconds();
  GetSettingArchive().m_nMeterLoggerState = 2171;
  m_bUnsaved = 1;
}

void CLoggerView::ResetRecords() {
  m_nRecordCount = 0;
  for (LoggerArea area : {LoggerArea::Header, LoggerArea::ScaleColumn, LoggerArea::TimeAxis, LoggerArea::Background})
    InvalidateArea(area, true);
}

void CLoggerView::StopLoggingFull(int kind) {
  platform::DebugWrite("LoggerStopCompulsory \r\n");
  if (kind == 1) {
    SetMeterLoggerStopped(1);
  } else if (kind == 2) {
    SetScopeLoggerStopped(1);
  } else {
    return;
  }
  m_nScroll = 0;
  RedrawSoftKeyBar();
  StopTimer(TIMER_LOGGER_TICK);
  InvalidateArea(LoggerArea::View, true);
}

// ===== Hooks

void CLoggerView::StartTimer(UINT id, UINT periodMs) {
  if (m_hWnd) SetTimer(id, periodMs);
}

void CLoggerView::StopTimer(UINT id) {
  if (m_hWnd) KillTimer(id);
}

void CLoggerView::InvalidateArea(LoggerArea area, bool erase) {
  if (!m_hWnd) return;
  const platform::RECT* rects[] = {&m_rcView,        &m_rcHeader,    &m_rcGraph,      &m_rcTimeAxis,
                                   &m_rcScaleColumn, &m_rcBottomBar, &m_rcBackground, &m_rcMessage};
  InvalidateRect(rects[static_cast<int>(area)], erase ? TRUE : FALSE);
}

void CLoggerView::RedrawSoftKeyBar() { GetMenuManager().RedrawSoftKeyBar(); }

void CLoggerView::SendPowerNotice() {
  constexpr std::string_view kNotice("\x12\x13", 2);
  GetHardware().m_PowerPort.SendToPowerController(static_cast<DWORD>(kNotice.size()), kNotice);
}

double CLoggerView::ReadMeterReading() const { return GetMeterView()->m_dReading; }

void CLoggerView::ShowMessage(UINT textId, UINT captionId) { GetScopeView().ShowMessage(textId, captionId); }

void CLoggerView::ShowMessage2(UINT textId, UINT captionId) { GetScopeView().ShowMessage2(textId, captionId); }

void CLoggerView::ArmPopupClose() { GetScopeView().SetTimer(6, 3000); }

std::string CLoggerView::UsbRootPath() const { return GetScopeView().GetUsbRoot(); }
