/*
 * Runs the multimeter screen's window side: it powers and polls the module while the view is
 * shown, keeps the status clock, and passes the core's requests on to the port, buzzer, popups and
 * soft keys. Showing the view starts the poll and clock timers; their ticks go through OnTimer to
 * the core's poll step or the clock text, then to a common refresh of the logger screen. Painting
 * is only requested here, by invalidating rectangles. The status text is shared with the remote
 * thread, so it is written and copied under m_csTexts. Timers and invalidation need the window and
 * do nothing before it exists.
 */
#include "meter/MeterView.h"

#include <mutex>
#include <utility>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "platform/BitmapResource.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "remote/CorvantaSock.h"
#include "shell/MainFrm.h"
#include "shell/ScopeView.h"

namespace {

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int count) {
  size_t end = 0;
  for (int n = 0; n < count && end < text.size(); ++n) {
    // Takes the lead byte, then its continuation bytes (10xxxxxx), so the cut never splits a
    // character: three characters of "März" are four bytes, "Mär". A shorter text is returned
    // whole.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

std::string LoadText(int id) {
  std::string text;
  return GetMenuManager().LoadStringFormat(text, id);
}

}  // namespace

CMeterView::CMeterView() {
  // The window system is built before the view, so that it outlives the one instance.
  platform::IsWindow(nullptr);
  // The handlers keep this pointer, so the view must stay at its address; GetMeterView's static
  // instance does.
  OnMessage(WM_USER_METER_DATA, [this](platform::WPARAM w, platform::LPARAM l) { return OnSerialReceive(w, l); });
  OnMessage(WM_USER_KEY_UP, [this](platform::WPARAM w, platform::LPARAM l) { return OnKeyRelease(w, l); });
  OnMessage(WM_USER_KEY_DOWN, [this](platform::WPARAM w, platform::LPARAM l) { return OnGlobalKeyDown(w, l); });
  OnMessage(WM_USER_SHOW_VIEW, [this](platform::WPARAM w, platform::LPARAM l) { return OnShowView(w, l); });
  platform::DebugWrite("---------------Meter Initial----------");
  const struct {
    platform::CFont* font;
    int tenths;
    bool bold;
  } fonts[] = {
      {&m_fontReading, 640, false},   {&m_fontMarker, 85, true},     {&m_fontStatistics, 240, false},
      {&m_fontScaleEnd, 260, true},   {&m_fontScale, 140, false},    {&m_fontRange, 120, false},
      {&m_fontTime, 160, false},      {&m_fontStatus, 90, true},     {&m_fontLogText, 120, false},
      {&m_fontLogLarge, 280, true},   {&m_fontLogHeader, 90, true},  {&m_fontLogSmall, 90, true},
      {&m_fontLogLabel, 120, true},   {&m_fontLogFunction, 90, true}, {&m_fontLogScale, 120, true},
  };
  for (const auto& f : fonts) CreateViewFont(*f.font, f.tenths, f.bold);
}

// Ends the busy animation before the members it belongs to are destroyed.
CMeterView::~CMeterView() { m_progress.Stop(); }

CMeterView* GetMeterView() {
  static CMeterView view;
  return &view;
}

int CMeterView::OnCreate(platform::LPCREATESTRUCT cs) {
  // A failed creation is passed on before the port is given a window handle.
  if (CView::OnCreate(cs) == -1) return -1;
  GetHardware().m_DmmPort.SetOwnerWindow(m_hWnd);
  return 0;
}

// ===== Show and hide, labels

platform::LRESULT CMeterView::OnShowView(platform::WPARAM show, platform::LPARAM) {
  if (show == static_cast<platform::WPARAM>(platform::SW_SHOW)) {
    CSettingArchive& s = GetSettingArchive();
    GetHardware().PowerControlMeterView();
    m_nReadingCount = 0;
    // The value IsCurrentView tests for.
    s.m_nDisplayMode = 3;
    SetGuarded(m_strStatus, m_strStarted);
    platform::DebugWrite(">>>>>> OnShowView");
    ResetMeterStatistics();
    InvalidateStatusBar();
    platform::Sleep(1000);  // the module is powered and given time to start
    // Stores the function unchanged, for the effect of the setter. It follows the wait because the
    // module has only just been powered.
    s.SetMeterFunction(s.GetMeterFunction());
    m_bRunning = 1;
    GetMenuManager().RedrawSoftKeyBar();
    StartTimer(TIMER_METER_POLL, kMeterPollPeriod);
    StartTimer(TIMER_METER_CLOCK, kMeterClockPeriod);
  } else if (show == static_cast<platform::WPARAM>(platform::SW_HIDE)) {
    // Only polling and the clock end here. A pending logger save or message time-out still fires
    // after hiding, and the view word stays until another view's show handler sets it.
    StopTimer(TIMER_METER_CLOCK);
    StopTimer(TIMER_METER_POLL);
  }
  return 0;
}

void CMeterView::ReloadLabels() {
  const struct {
    std::string* label;
    int id;
  } labels[] = {
      {&m_strMsgLimit, 1404},  {&m_strMsgUsbDetect, 1406}, {&m_strMsgUsbStorage, 1526}, {&m_strMsgUsbRemoved, 1524},
      {&m_strMsgUsbPrinter, 1525}, {&m_strMaxLabel, 2070}, {&m_strMinLabel, 2071},      {&m_strAvgLabel, 2075},
      {&m_strStart, 2131},     {&m_strPause, 1380},        {&m_strStarted, 1379},       {&m_strRelative, 1190},
      {&m_strOff, 1191},       {&m_strOn, 1192},           {&m_strStop, 2132},          {&m_strRange, 1193},
  };
  for (const auto& l : labels) *l.label = LoadText(l.id);
  // The combined labels are built from the texts loaded above, so they must follow the loop. With
  // "Stop", "Rel" and "On" the result is "Stop(Rel On)".
  const std::string relOn = "(" + m_strRelative + " " + m_strOn + ")";
  const std::string relOff = "(" + m_strRelative + " " + m_strOff + ")";
  m_strStartRelOn = m_strStart + relOn;
  m_strStartRelOff = m_strStart + relOff;
  m_strStopRelOn = m_strStop + relOn;
  m_strStopRelOff = m_strStop + relOff;
  m_strAutoRange = LoadText(1194) + " " + LoadText(1193);
  m_strManualRange = LoadText(1477) + " " + LoadText(1193);
}

// ===== Timers

void CMeterView::OnTimer(platform::UINT_PTR id) {
  switch (id) {
    case TIMER_METER_POLL: PollStep(); break;
    case TIMER_METER_CLOCK: UpdateClock(); break;
    case TIMER_METER_LOGGER_SAVE:
      // One save per request: the timer ends before the pages are written.
      StopTimer(TIMER_METER_LOGGER_SAVE);
      GetLoggerView()->RunLoggerSave(1);
      break;
    case TIMER_METER_MESSAGE: OnMessageTimeout(); break;
    default: break;
  }
  // Reached after every tick, unknown ids included, so with the 100 ms clock running the logger
  // screen is refreshed about ten times a second.
  RefreshLoggerScreen();
}

void CMeterView::UpdateClock() {
  CSettingArchive& s = GetSettingArchive();
  // GetStringMonth takes no argument, so the month of the statistics start is put into the
  // settings first.
  s.m_nClockMonth = m_stStart.wMonth;
  const std::string month = FirstCharacters(s.GetStringMonth(), 3);
  std::string text = m_strStarted + platform::Format(" %d %s %d  %.2d:%.2d:%.2d", m_stStart.wDay, month.c_str(),
                                                     m_stStart.wYear, m_stStart.wHour, m_stStart.wMinute,
                                                     m_stStart.wSecond);
  const int64_t now = platform::SystemTimeToEpochMs(platform::GetLocalTime()) / 1000;
  // Both times are local-time seconds, as m_tStart is; mixing in UTC would shift the result by the
  // zone offset. The fields are days, hours, minutes and seconds: 93784 s gives (01:02:03:04). The
  // day field starts again at 00 after 99.
  const int64_t e = now - m_tStart;
  text += platform::Format("  (%.2d:%.2d:%.2d:%.2d)", static_cast<int>(e / 86400 % 100),
                           static_cast<int>(e / 3600 % 24), static_cast<int>(e / 60 % 60), static_cast<int>(e % 60));
  SetGuarded(m_strStatus, std::move(text));
  InvalidateStatusBar();
}

void CMeterView::OnMessageTimeout() {
  // Message 1 has no time-out: its timer keeps ticking without effect until another message
  // replaces it.
  if (m_nMessage != 1) {
    StopTimer(TIMER_METER_MESSAGE);
    m_bMessage = 0;
    m_nMessage = 0;
    Invalidate(m_rcLogMessage);
  }
  platform::DebugPrintf(">>>>>Meter logger message: %d\r\n", GetLoggerView()->m_bMessage);
}

void CMeterView::RefreshLoggerScreen() {
  const CSettingArchive& s = GetSettingArchive();
  // While a save runs with the meter stopped, the periodic refresh is held back.
  if (m_bProgress != 0 && GetLoggerView()->m_bMeterStopped == 1) return;
  if (s.m_nLoggerKind != 1 || s.m_bHelpMode != 0 || IsUpdateRunning()) return;
  for (const platform::RECT* rect : {&m_rcLogGraph, &m_rcLogTimeAxis, &m_rcLogRightPanel, &m_rcLogScaleColumn,
                                     &m_rcLogScrollBar, &m_rcLogHeader})
    Invalidate(*rect);
}

// ===== Helpers

void CMeterView::ShowStatusMessage(int index) {
  m_bMessage = 1;
  m_nMessage = static_cast<int16_t>(index);
  Invalidate(m_rcLogMessage);
  // Starting the same timer id again restarts its period, so a message that replaces another gets
  // its full three seconds.
  StartTimer(TIMER_METER_MESSAGE, kMeterMessagePeriod);
}

// Erases the background, unlike the static overload, which leaves it.
void CMeterView::InvalidateMeterArea() { Invalidate(platform::RECT{0, 0, 640, 430}, TRUE); }

void CMeterView::InvalidateStatusBar() { Invalidate(m_rcStatusBar); }

void CMeterView::RedrawLoggerGraph() {
  CLoggerView* logger = GetLoggerView();
  // The graph is rescaled before the repaint is requested, so the paint finds the new scale.
  logger->RescaleMeterGraph(logger->m_nRecordCount);
  Invalidate(m_rcView);
}

void CMeterView::DrawBitmap(platform::CDC* dc, UINT resourceId, int x, int y, int width, int height) {
  platform::CBitmap bitmap;
  // A resource that cannot be loaded draws nothing.
  if (!bitmap.LoadBitmap(resourceId)) return;
  platform::CDC memory;
  memory.CreateCompatibleDC(dc);
  platform::CBitmap* old = memory.SelectObject(&bitmap);
  dc->BitBlt(x, y, width, height, &memory, 0, 0, platform::SRCCOPY);
  // The bitmap must be deselected before it is destroyed, since GDI does not delete an object
  // still selected into a device context.
  memory.SelectObject(old);
  memory.DeleteDC();
}

void CMeterView::StartProgressThread() {
  // The step runs on the animation's own thread, not on the GUI thread.
  m_progress.Start([] { return GetLoggerView()->StepProgress(); });
}

void CMeterView::StopProgressThread() { m_progress.Stop(); }

void CMeterView::DrawSaveProgress() {
  if (m_bProgress == 0) return;
  // During a save the picture appears only with the meter stopped or with menu 16 current.
  if (GetLoggerView()->m_bMeterStopped != 1 && GetSettingArchive().m_nMenuCurrent != 16) return;
  DrawProgressPicture(this, m_rcProgress, m_nProgressFrame);
}

std::string CMeterView::ReadStatusText() const {
  std::lock_guard lock(m_csTexts);
  return m_strStatus;
}

std::string CMeterView::ReadScaleText(int index) const {
  std::lock_guard lock(m_csTexts);
  // The copy is made before the lock is released; an index outside 0 to 6 gives an empty text.
  return index >= 0 && index < 7 ? m_strScale[index] : std::string();
}

void CMeterView::Invalidate(const platform::RECT& rect, BOOL erase) {
  if (m_hWnd) InvalidateRect(&rect, erase);
}

void CMeterView::SetGuarded(std::string& text, std::string value) {
  // The caller builds the value before the call, so only the move happens under the lock. Pass
  // only texts whose readers also take m_csTexts.
  std::lock_guard lock(m_csTexts);
  text = std::move(value);
}

// ===== Hooks of the core

BOOL CMeterView::WriteToModule(std::string_view text) {
  // The length goes along because a string_view need not end with a zero byte.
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

// The module's reply line goes to the remote client through the main frame's server.
void CMeterView::ForwardToRemote(std::string_view text) {
  CMainFrame* frame = GetMainFrame();
  // Without a main frame or a server the line is dropped.
  if (frame && frame->m_pCorvantaSock)
    frame->m_pCorvantaSock->SendAll(text.data(), static_cast<int32_t>(text.size()));
}

void CMeterView::StartTimer(UINT id, UINT periodMs) {
  // A start requested before the window exists is lost, not made up for later.
  if (m_hWnd) SetTimer(id, periodMs);
}

void CMeterView::StopTimer(UINT id) {
  if (m_hWnd) KillTimer(id);
}

void CMeterView::InvalidateArea(MeterArea area) {
  switch (area) {
    case MeterArea::Reading:
      // The icons, range label and bar are invalidated with the number, so they are repainted
      // together and cannot show the state of an earlier reading.
      for (const platform::RECT* rect : {&m_rcReading, &m_rcCouplingIcon, &m_rcWarningIcon, &m_rcRange, &m_rcBarArea})
        Invalidate(*rect);
      break;
    case MeterArea::Relative: Invalidate(m_rcRelative); break;
    case MeterArea::Statistics: Invalidate(m_rcStatistics); break;
    case MeterArea::MaxTime: Invalidate(m_rcMaxTime); break;
    case MeterArea::MinTime: Invalidate(m_rcMinTime); break;
  }
}

// The view on screen is the settings' view word, which each view's show handler sets.
bool CMeterView::IsCurrentView() const { return GetSettingArchive().m_nDisplayMode == 3; }

// The scope view holds the update flag; while it is set, RefreshLoggerScreen leaves the logger
// screen alone.
bool CMeterView::IsUpdateRunning() const { return GetScopeView().m_bFirmwareUpdate != 0; }

void CMeterView::SetMeterKeyF4(int key) { GetMenuManager().SetMeterKeyF4(key); }

void CMeterView::RedrawSoftKeyBar() { GetMenuManager().RedrawSoftKeyBar(); }

void CMeterView::RunOnGuiThread(const std::function<void()>& call) { platform::WindowSystem::RunOnGuiThread(call); }

void CMeterView::InvalidateMeterArea(platform::CWnd* view) {
  // Recorded before the check below, so a call with a null view also counts and becomes the last
  // view.
  s_pLastAreaView = view;
  ++s_nAreaInvalidations;
  if (!view || !view->GetSafeHwnd()) return;
  const platform::RECT area{0, 0, 640, 430};
  view->InvalidateRect(&area, FALSE);
}
