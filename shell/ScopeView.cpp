/*
 * Holds the scope view's state and the services other parts ask of it: start defaults, the switch
 * to the scope display, channel sources, timers, shared texts and the end of its workers. There is
 * one instance, reached through GetScopeView, and the thread timer callback finds the view that
 * way. Timers and repaint requests work differently while the view has no window. One mutex guards
 * the timer map, another the label and the USB root.
 */
#include "shell/ScopeView.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "menu/ScopeButton.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/CorvantaApp.h"

using namespace platform;

namespace {

// The file-name alphabet and the default name FILE_NAME_01.
constexpr char kNameAlphabet[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz()";
static_assert(sizeof(kNameAlphabet) == 66 + 1);
// Positions in kNameAlphabet, counted from the space at 0: the digits start at 1, A is 11 and the
// underscore 37, so 16 gives F and the final 1, 2 give "01".
constexpr uint8_t kDefaultName[CScopeView::kNameLength] = {16, 19, 22, 15, 37, 24, 11, 23, 15, 37, 1, 2};

constexpr int kEmptySlotKind = 3;
constexpr int16_t kLoggerStatisticNone = 2163;

}  // namespace

CScopeView::CScopeView() {
  CreateInfoFont(m_fontInfoLine);
  CMeasurement& measurement = GetMeasurement();
  measurement.m_nLastMarkerSlot = -1;
  CSettingArchive& settings = GetSettingArchive();
  settings.m_nScopeLoggerStatistic = kLoggerStatisticNone;
  for (int slot = 0; slot < 4; ++slot) settings.SetMeasureSlot(slot, kEmptySlotKind, 0, 0);
  m_fontText.CreatePointFont(110, "Arial Unicode MS");
  // The end is one short to leave out the terminator, so m_szNameChars is read by index, not as a
  // C string.
  std::copy(std::begin(kNameAlphabet), std::end(kNameAlphabet) - 1, m_szNameChars);
  for (int i = 0; i < kNameLength; ++i) m_nNameChar[i] = kDefaultName[i];
  // The window system is built before the view, so that it outlives the one instance.
  platform::IsWindow(nullptr);
  OnMessage(WM_USER_KEY_UP, [this](WPARAM w, LPARAM l) { return OnKeyRelease(w, l); });
  OnMessage(WM_USER_KEY_DOWN, [this](WPARAM w, LPARAM l) { return OnGlobalKeyDown(w, l); });
  OnMessage(WM_USER_SHOW_VIEW, [this](WPARAM w, LPARAM l) { return OnShowView(w, l); });
  OnMessage(WM_USER_POWER_DATA, [this](WPARAM w, LPARAM l) { return OnPowerControllerMessage(w, l); });
}

CScopeView::~CScopeView() {
  DeleteReadoutsNow();
  std::lock_guard lock(m_timerMutex);
  for (const auto& entry : m_threadTimers) platform::KillTimer(nullptr, entry.first);
}

CScopeView& GetScopeView() {
  static CScopeView view;
  return view;
}

BOOL CScopeView::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, CCreateContext* context) {
  return CView::Create(className, windowName, style, rect, parent, id, context);
}

LRESULT CScopeView::OnShowView(WPARAM show, LPARAM) {
  if (show != SW_SHOW) {
    // A scale or position key held while the view goes (the meter or logger key, the
    // remote port) is released in the other view: its preview ends here, or it would
    // hold the processing and the readouts back when the scope view comes again.
    EndHeldScaleKeyAsViewGoes();
    return 0;
  }
  GetHardware().PowerControlScopeView();
  CSettingArchive& settings = GetSettingArchive();
  settings.RefreshHardware();
  // With mode 1 stored, CMainFrame::OnTimer lets the auto power-off go through; it holds it back
  // for the meter and the logger.
  settings.m_nDisplayMode = 1;
  return 0;
}

void CScopeView::ShowViewForMode(int state) {
  m_nShownViewState = state;
  ++m_nShowViewRequests;
  GetHardware().m_Overlay.ShowOverlay(0);
  if (CCorvantaApp* app = GetCorvantaApp()) app->SwitchView(VIEW_SCOPE);
}

// Returns the number of wide characters without the terminator. A long source is cut: "ABCDEF"
// into a destination of 4 gives "ABC" and 3. A null source or an invalid sequence leaves an empty
// string and 0.
size_t CScopeView::AnsiToWide(wchar_t* dest, size_t destSize, const char* source) {
  if (!dest || destSize == 0) return 0;
  dest[0] = L'\0';
  if (!source) return 0;
  std::mbstate_t state{};
  const char* next = source;
  // The conversion stops one short of the destination's end, so the terminator fits.
  const size_t count = std::mbsrtowcs(dest, &next, destSize - 1, &state);
  if (count == static_cast<size_t>(-1)) {
    dest[0] = L'\0';
    return 0;
  }
  // Needed for the cut case, where mbsrtowcs stops at its limit without writing a terminator.
  dest[count] = L'\0';
  return count;
}


void CScopeView::CreateInfoFont(CFont& font) { font.CreatePointFont(100, "Arial Unicode MS"); }

void CScopeView::ApplyChannelSources() {
  CSettingArchive& s = GetSettingArchive();
  CPopupManager& popups = GetPopupManager();
  CMeasurementDlg& measure = *popups.m_pMeasurement;
  if (s.m_nMeasureSource == 2 && s.m_nMathMode == 2) {
    measure.SelectMeasure(1037);
    s.SetMeasureSource(2);
    SelectLinkedMeasureOption();
  }
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  if (ch1 && ch2) return;
  // One channel shown (or none): its derivative, unless its integral is chosen, and its FFT.
  const int channel = ch1 ? 0 : 1;
  // The cursor follows the one channel shown. With neither shown, math mode 0 also clears the
  // cursor mode and its readout, and any other mode selects source 3.
  if (ch1) {
    s.SetCursorSource(1, 0);
  } else if (ch2) {
    s.SetCursorSource(2, 0);
  } else if (s.m_nMathMode == 0) {
    s.SetCursorSource(4, 0);
    s.m_nCursorMode = 0;
    s.m_bCursorReadout = 0;
  } else {
    s.SetCursorSource(3, 0);
  }
  const int integral = 1174 + channel, derivative = 1182 + channel, fft = 1090 + channel;
  // Only the integral of this same channel is kept. With channel 2 alone, a stored 1175 stays,
  // while channel 1's integral 1174 becomes 1183.
  if (s.m_nMathFunction != integral) s.m_nMathFunction = derivative;
  popups.m_pMathSource->SelectSource(s.m_nMathFunction);
  popups.m_pMathSource->UpdateControls();
  measure.UpdateControls(1);
  if (s.m_nFFTSource != fft) {
    s.m_nFFTSource = fft;
    popups.m_pFFTSource->SelectSource(fft);
  }
  popups.m_pFFTSource->UpdateControls();
}

// Selects again the option that the linked button's index points at, by its id. With no linked
// button or an index outside the options it does nothing.
void CScopeView::SelectLinkedMeasureOption() {
  CScopeButton* linked = GetPopupManager().m_pMeasurement->GetLinkedButton();
  if (!linked || linked->m_nIndex < 0 || static_cast<size_t>(linked->m_nIndex) >= linked->m_vecOption.size()) return;
  linked->SelectById(linked->m_vecOption[static_cast<size_t>(linked->m_nIndex)].first);
}

// Any channel other than 0 reads channel 2. The result also stays in m_nPeakLimit, so a call for
// one channel overwrites the other's limit.
int CScopeView::GetChannelPeakLimit(int channel) {
  const CSettingArchive& s = GetSettingArchive();
  const CChannel& record = channel == 0 ? s.m_Channel1 : s.m_Channel2;
  m_nPeakLimit = record.m_nVoltIndex == 1 ? 100 : 120;
  return m_nPeakLimit;
}

// ---- Timers and invalidation

UINT_PTR CScopeView::SetTimer(UINT_PTR id, UINT elapseMs) {
  m_nLastTimerId = static_cast<int32_t>(id);
  m_nLastTimerElapse = static_cast<int32_t>(elapseMs);
  if (id == TIMER_CLOSE_POPUP) m_nClosePopupShows = GetPopupManager().ShowRequests();
  if (m_hWnd) return CView::SetTimer(id, elapseMs);
  // Without a window only these three ids get a timer, one that belongs to the thread; the others
  // return 0.
  if (id != TIMER_MSGBOX_GUARD && id != TIMER_MSGBOX2_GUARD && id != TIMER_CLOSE_POPUP) return 0;
  // A thread timer gets a new id at each start, so the old one would keep running beside it.
  // KillTimer locks m_timerMutex itself and therefore comes before the lock here.
  KillTimer(id);
  std::lock_guard lock(m_timerMutex);
  m_threadTimers[platform::SetTimer(nullptr, 0, elapseMs, &CScopeView::OnThreadTimer)] = static_cast<UINT>(id);
  return id;
}

BOOL CScopeView::KillTimer(UINT_PTR id) {
  m_nLastKilledTimer = static_cast<int32_t>(id);
  if (m_hWnd) return CView::KillTimer(id);
  std::lock_guard lock(m_timerMutex);
  for (auto it = m_threadTimers.begin(); it != m_threadTimers.end();) {
    if (it->second == id) {
      platform::KillTimer(nullptr, it->first);
      it = m_threadTimers.erase(it);
    } else {
      ++it;
    }
  }
  return TRUE;
}

void CScopeView::OnThreadTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  CScopeView& view = GetScopeView();
  UINT id = 0;
  {
    std::lock_guard lock(view.m_timerMutex);
    auto it = view.m_threadTimers.find(timer);
    // A tick that arrives after its timer was killed finds no entry and is dropped.
    if (it == view.m_threadTimers.end()) return;
    id = it->second;
  }
  // Called with the mutex released, since a handler that sets or kills a timer needs it.
  view.OnTimer(id);
}

void CScopeView::Invalidate(BOOL erase) {
  ++m_nRepaints;
  if (m_hWnd) CView::Invalidate(erase);
}

void CScopeView::InvalidateRect(const RECT* rect, BOOL erase) {
  ++m_nRepaints;
  if (m_hWnd) CView::InvalidateRect(rect, erase);
}

// ---- Guarded texts

std::string CScopeView::ComposeLabel() const {
  std::string label;
  // An index past the alphabet is held to the last character. Spaces from index 0 are kept, so the
  // label has one character per name position.
  for (const auto& index : m_nNameChar) label += m_szNameChars[std::min<size_t>(index, sizeof m_szNameChars - 1)];
  return label;
}

void CScopeView::SetLabelText(const std::string& text) {
  std::lock_guard lock(m_infoMutex);
  m_strLabel = text;
}

std::string CScopeView::LabelText() const {
  // The text is copied under the lock, so the caller's string is unaffected by a later
  // SetLabelText.
  std::lock_guard lock(m_infoMutex);
  return m_strLabel;
}

std::string CScopeView::GetUsbRoot() const {
  std::lock_guard lock(m_infoMutex);
  return m_strUsbRoot;
}

void CScopeView::SetUsbRoot(const std::string& root) {
  std::lock_guard lock(m_infoMutex);
  m_strUsbRoot = root;
}

// Asks the workers to stop, then keeps the GUI thread's messages running until none is left or the
// limit passes. False means one still runs; CMainFrame::EndSaveWork goes on with closing either
// way.
bool CScopeView::EndWorkers(DWORD limitMs) {
  m_workers.Stop();
  if (platform::WindowSystem::PumpUntil([this] { return m_workers.Running() == 0; }, limitMs)) return true;
  DebugWrite("A save thread did not end\r\n");
  return false;
}
