#include "shell/MainFrm.h"

#include <cstdio>
#include <new>
#include <utility>

#include "hardware/Hardware.h"
#include "hook/Velkorn.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"
#include "shell/CorvantaApp.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"

using namespace platform;

std::atomic<int32_t> g_nClientRetry{0};

namespace {

constexpr int kDisplayScope = 1, kDisplayMeter = 3, kDisplayLogger = 4;
constexpr int32_t kUsbClient = 1219;
constexpr DWORD kClientLine = 38;
constexpr int32_t kClientRetries = 3;
// How long the program's end waits for the save threads, in real time.
constexpr DWORD kSaveWorkLimitMs = 20000;

struct AutoOff {
  int32_t setting;
  int64_t periodMs;
};
constexpr AutoOff kAutoOff[] = {
    {1199, 0}, {1200, 300000}, {1201, 900000}, {1202, 1800000}, {1203, 3600000}, {1204, 7200000},
};

}  // namespace

CMainFrame* GetMainFrame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

void RequestPowerOffEnd() {
  WindowSystem::PostToGuiThread([] {
    if (CMainFrame* frame = GetMainFrame())
      frame->PostMessage(WM_CLOSE);
    else
      PostQuitMessage(0);
  });
}

CMainFrame::CMainFrame() {
  OnMessage(WM_USER_HOOK_KEY, [this](WPARAM w, LPARAM l) { return OnHookKey(w, l); });
  OnMessage(WM_QUORLIN_SLEEP, [this](WPARAM w, LPARAM l) { return OnQuorlinSleep(w, l); });
  OnMessage(WM_QUORLIN_RESERVED, [](WPARAM, LPARAM) -> LRESULT { return 0; });
  OnMessage(WM_ACTIVESYNC_RETRY, [this](WPARAM w, LPARAM l) { return OnActiveSync(w, l); });
  OnMessage(WM_DEVICECHANGE, [this](WPARAM w, LPARAM l) { return OnDeviceChange(w, l); });
  OnMessage(WM_CLOSE, [this](WPARAM w, LPARAM l) { return OnClose(w, l); });
}

CMainFrame::~CMainFrame() {
  // Taken out before the delete: the server's end runs the GUI thread's pending calls, and
  // a close request among them must not find the server again.
  m_bClosing = true;
  delete std::exchange(m_pCorvantaSock, nullptr);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // The host has no shell task bar to hide. The frame's border lies outside the screen.
  cs.x = -2;
  cs.y = -2;
  cs.cx = GetSystemMetrics(SM_CXSCREEN) + 5;
  cs.cy = GetSystemMetrics(SM_CYSCREEN) + 5;
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  m_pCorvantaSock = new (std::nothrow) CCorvantaSock;
  SetWindowText("Quorlin");
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return 0;
}

LRESULT CMainFrame::OnHookKey(WPARAM keyMessage, LPARAM key) {
  CCorvantaApp* app = GetCorvantaApp();
  CWnd* view = app ? app->m_pViews[app->m_nCurrentView] : nullptr;
  CHardwareGPIO& gpio = GetHardware().Gpio();
  if (keyMessage == WM_KEYDOWN) {
    // The splash answers no keys: a key pressed during the boot is lost, and said so.
    if (app && app->m_nCurrentView == VIEW_SPLASH)
      DebugPrintf("Key %d dropped: the instrument is still starting\r\n", static_cast<int>(key));
    if (GetSettingArchive().m_bKeySound) gpio.SetKeyBuzzer(TRUE);
    if (view) view->SendMessage(WM_USER_KEY_DOWN, static_cast<WPARAM>(key), 0);
    // The view the key leaves on screen decides the auto power-off.
    const int current = app ? app->m_nCurrentView.load() : VIEW_SPLASH;
    if (current == VIEW_SCOPE)
      ResetAutoShutdownTimer(kDisplayScope);
    else if (current == VIEW_METER)
      ResetAutoShutdownTimer(kDisplayMeter);
    else
      KillTimer(TIMER_AUTO_SHUTDOWN);
  } else if (keyMessage == WM_KEYUP) {
    gpio.SetKeyBuzzer(FALSE);
    if (view) view->SendMessage(WM_USER_KEY_UP, static_cast<WPARAM>(key), 0);
  }
  // What the key changed shows at once on a stopped instrument too.
  GetHardware().NotifyViewChanged();
  return 0;
}

int64_t CMainFrame::AutoShutdownPeriod(int32_t setting) {
  for (const AutoOff& entry : kAutoOff)
    if (entry.setting == setting) return entry.periodMs;
  return -1;
}

void CMainFrame::ResetAutoShutdownTimer(int displayMode) {
  KillTimer(TIMER_AUTO_SHUTDOWN);
  if (displayMode == kDisplayLogger) return;
  const int64_t period = AutoShutdownPeriod(GetSettingArchive().m_nAutoPowerOff);
  if (period < 0)
    LOG_EXCEPTION("CMainFrame::ResetAutoShutdownTimer");
  else if (period > 0)
    SetTimer(TIMER_AUTO_SHUTDOWN, static_cast<UINT>(period));
}

bool CMainFrame::PowerOff() {
  const bool saved = GetSettingArchive().SaveEnv(kSettingsFilePath);
  GetHardware().m_PowerPort.SendFrameToPowerController("PF");
  return saved;
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == TIMER_AUTO_SHUTDOWN) {
    const int mode = GetSettingArchive().m_nDisplayMode;
    if (mode != kDisplayLogger && mode != kDisplayMeter) {
      DebugWrite(">>>>>>>> To ATMEGA <<<<<<<< : PF\r\n");
      PowerOff();
    }
  } else {
    LOG_EXCEPTION("CMainFrame::OnTimer");
  }
  Default();
}

LRESULT CMainFrame::OnQuorlinSleep(WPARAM, LPARAM) {
  const CSettingArchive& s = GetSettingArchive();
  DebugWrite(">>>>>>>> Quorlin sleep, save file <<<<<<<< \r\n");
  DebugPrintf("OnQuorlinSleep Curr %d Prev %d\r\n\n\n\n", s.m_nMenuPrevious, s.m_nMenuCurrent);
  PowerOff();
  return 0;
}

LRESULT CMainFrame::OnActiveSync(WPARAM result, LPARAM) {
  DebugWrite("activesync.\r\n");
  if (GetSettingArchive().m_nUsbMode == kUsbClient) {
    if (result == 0 && g_nClientRetry < kClientRetries) {
      ++g_nClientRetry;
      CHardwareGPIO& gpio = GetHardware().Gpio();
      gpio.WriteLine(kClientLine, 0);
      gpio.WriteLine(kClientLine, 1);
      DebugPrintf("Client retry :%d \r\n", static_cast<int>(g_nClientRetry));
    } else {
      g_nClientRetry = 0;
    }
  }
  if (CDialog* popup = GetPopupManager().m_pCurrent; popup && popup->IsWindowVisible()) popup->SetForegroundWindow();
  return 1;
}

LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM header) {
  const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
  if (event == DBT_DEVICEARRIVAL) {
    const DWORD type = broadcast ? broadcast->dbch_devicetype : 0;
    DebugPrintf("++++++++++DBT_DEVICEARRIVAL++++++++++ %d\r\n", static_cast<int>(type));
    if (type == DBT_DEVTYP_PORT)
      GetUsbManager().StorageDeviceChanged(1);
    else
      LOG_EXCEPTION("CMainFrame::OnDeviceChange");
  } else if (event == DBT_DEVICEREMOVECOMPLETE) {
    DebugWrite("++++++++++DBT_DEVICEREMOVECOMPLETE++++++++++\r\n");
    GetUsbManager().StorageDeviceChanged(0);
  }
  return Default();
}

LRESULT CMainFrame::OnClose(WPARAM, LPARAM) {
  // A second request while the first waits for the save threads changes nothing.
  if (m_bClosing) return 0;
  m_bClosing = true;
  DebugWrite(">>>>>>>> Host ends the program, save file <<<<<<<< \r\n");
  EndSaveWork();
  if (!PowerOff()) {
    // The window's end quits with 0: this quit comes first and gives the program's status.
    DebugWrite(">>>>>>>> Host ends the program: the settings file was NOT written <<<<<<<< \r\n");
    std::fprintf(stderr, "quorlin: the settings file %s could not be written: this session's settings are lost\n",
                 kSettingsFilePath);
    platform::PostQuitMessage(kSettingsNotSavedStatus);
  }
  DestroyWindow();
  return 0;
}

void CMainFrame::EndSaveWork() {
  // The remote server first: no request changes the settings or starts a transfer from
  // here on; a transfer's join in progress ends before the server does.
  delete std::exchange(m_pCorvantaSock, nullptr);
  GetScopeView().EndWorkers(kSaveWorkLimitMs);
  if (CLoggerView* logger = GetLoggerView()) logger->StopProgressThread();
  if (CMeterView* meter = GetMeterView()) meter->StopProgressThread();
}
