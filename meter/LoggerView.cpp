/*
 * Builds the single logger view, routes its timers, and starts and stops the two recordings. A
 * start arms the shared sampling tick, notes the monotonic start time and marks the data unsaved;
 * resetting the record count is a separate call. The remaining methods are the hooks through which
 * the logger reaches its window, the power controller and the scope and meter views. Those
 * touching the view's own window do nothing until it exists.
 */
#include "meter/LoggerView.h"

#include <string_view>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

int m_nLogRepCnt = 0;
int m_nLogPreChar = 0;
int g_nHelpKeyRepeat = 0;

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
  OnMessage(WM_USER_KEY_UP, [this](platform::WPARAM w, platform::LPARAM l) { return OnKeyRelease(w, l); });
  OnMessage(WM_USER_KEY_DOWN, [this](platform::WPARAM w, platform::LPARAM l) { return OnGlobalKeyDown(w, l); });
  OnMessage(WM_USER_SHOW_VIEW, [this](platform::WPARAM w, platform::LPARAM l) { return OnShowView(w, l); });
  const struct {
    platform::CFont* font;
    int tenths;
  } fonts[] = {{&m_fontText, 120},       {&m_fontValue, 280}, {&m_fontHeader, 90},    {&m_fontLabel, 90},
               {&m_fontStatistics, 140}, {&m_fontScale, 110}, {&m_fontTraceLabel, 90}};
  for (const auto& f : fonts) CreateViewFont(*f.font, f.tenths, f.tenths != 120);
}

// Stopped in the body, while all members still exist, because the animation thread reads the busy
// flag and steps the frame counter of this object.
CLoggerView::~CLoggerView() { m_progress.Stop(); }

int CLoggerView::OnCreate(platform::LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  m_nRecordCount = 0;
  return 0;
}

CLoggerView* GetLoggerView() {
  static CLoggerView view;
  return &view;
}

void CLoggerView::OnTimer(platform::UINT_PTR id) {
  if (id == TIMER_LOGGER_TICK) OnLoggerTick();
  if (id == TIMER_LOGGER_SAVE) RunLoggerSave(0);
  if (id == TIMER_LOGGER_MESSAGE) {
    // Message 1 has no time-out: the timer keeps firing and the message stays until another id is
    // set, which the next tick then clears.
    if (m_nMessageId != 1) {
      StopTimer(TIMER_LOGGER_MESSAGE);
      m_bMessage = 0;
      m_nMessageId = 0;
      InvalidateArea(LoggerArea::Message, false);
    }
    platform::DebugPrintf(">>>>>logger message: %d\r\n", m_bMessage);
  }
}

// ===== Run and stop

void CLoggerView::SetScopeLoggerStopped(int flag) {
  m_bScopeStopped = static_cast<int16_t>(flag);
  InvalidateArea(LoggerArea::BottomBar, true);
  // A stop ends here with the tick still running; StopLoggingFull, for one, kills the timer
  // itself.
  if (flag != 0) return;
  StartTimer(TIMER_LOGGER_TICK, kLoggerTickPeriod);
  // Elapsed seconds count from here again, while m_nRecordCount keeps its value unless
  // ResetRecords is called too.
  m_tStart = MonotonicSeconds();
  GetSettingArchive().m_nScopeLoggerState = 2169;
  m_bUnsaved = 1;
}

void CLoggerView::SetMeterLoggerStopped(int flag) {
  // Unlike the scope logger's setter, this one repaints nothing.
  m_bMeterStopped = static_cast<int16_t>(flag);
  if (flag != 0) return;
  StartTimer(TIMER_LOGGER_TICK, kLoggerTickPeriod);
  m_tStart = MonotonicSeconds();
  GetSettingArchive().m_nMeterLoggerState = 2171;
  m_bUnsaved = 1;
}

void CLoggerView::ResetRecords() {
  // Only the count is reset here; the arrays keep their old values, so entries at or beyond the
  // count must not be read as records.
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
    // Any other kind leaves the tick, the scroll position and both loggers as they are.
    return;
  }
  m_nScroll = 0;
  RedrawSoftKeyBar();
  StopTimer(TIMER_LOGGER_TICK);
  InvalidateArea(LoggerArea::View, true);
}

// ===== Hooks

void CLoggerView::StartTimer(UINT id, UINT periodMs) {
  // Without a window the request is dropped, not postponed, so a recording started before the
  // window exists gets no tick from here.
  if (m_hWnd) SetTimer(id, periodMs);
}

void CLoggerView::StopTimer(UINT id) {
  if (m_hWnd) KillTimer(id);
}

void CLoggerView::InvalidateArea(LoggerArea area, bool erase) {
  if (!m_hWnd) return;
  // Indexed by the enum value, so the order must match LoggerArea: BottomBar is 5 and picks the
  // sixth entry. A new area needs its rectangle at the same position.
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

// Cuts one path component per round until a folder exists. For "\Hard Disk\A\B" with both
// subfolders gone, the cuts fall at 12 and then 10, leaving "\Hard Disk". Though const, it writes
// a changed path back to the scope view, so later saves begin there.
std::string CLoggerView::UsbRootPath() const {
  CScopeView& view = GetScopeView();
  const std::string chosen = view.GetUsbRoot();
  std::string root = chosen;
  // The stick's top itself ("\Hard Disk", the one separator at 0) is never walked past:
  // without it the stick is gone and the save fails.
  for (size_t up = root.rfind('\\'); !platform::DirectoryExists(root) && up != 0 && up != std::string::npos;
       up = root.rfind('\\'))
    root.resize(up);
  if (root != chosen) {
    platform::DebugPrintf("USB folder %s is gone: %s\r\n", chosen.c_str(), root.c_str());
    view.SetUsbRoot(root);
  }
  return root;
}

void CLoggerView::RedrawMeterLoggerGraph() { GetMeterView()->RedrawLoggerGraph(); }

void CLoggerView::StopMeterProgress() {
  CMeterView& meter = *GetMeterView();
  meter.m_bProgress = 0;
  meter.StopProgressThread();
}

void CLoggerView::AdvanceMeterProgress() {
  CMeterView& meter = *GetMeterView();
  meter.m_nProgressFrame = meter.m_nProgressFrame < 19 ? m_nProgressFrame + 1 : 0;
  meter.DrawSaveProgress();
}

void CLoggerView::SwitchView(int index) { view_shell::SwitchView(index); }
