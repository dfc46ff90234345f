// The main frame: the one top-level window of the instrument program. It keeps the
// remote-control server, turns the keyboard hook's reports into the key click and the
// key messages of the current view, runs the auto power-off timer, powers off on that
// timer and on the sleep message, pulses the USB client line after failed client
// connections and passes storage arrival and removal to the USB manager.
//
// Threads: every handler runs on the GUI thread (the hook and the views send their
// messages there). The host's end of the program (Ctrl-C, SIGTERM, closing the window)
// reaches the frame as messages posted to it.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/DeviceNotify.h"
#include "platform/Window.h"

class CCorvantaSock;

constexpr UINT WM_QUORLIN_SLEEP = 0x497;
constexpr UINT WM_QUORLIN_RESERVED = 0x498;
constexpr UINT WM_ACTIVESYNC_RETRY = 0x3FE;
constexpr UINT TIMER_AUTO_SHUTDOWN = 517;
// The program's exit status after a host power-off that could not write the settings file.
constexpr int kSettingsNotSavedStatus = 3;

// The header of a device-change broadcast record (the events are platform::DBT_*).
using platform::DBT_DEVTYP_PORT;
using platform::DEV_BROADCAST_HDR;

// The reconnect count of the USB client.
extern std::atomic<int32_t> g_nClientRetry;

class CMainFrame : public platform::CFrameWnd {
 public:
  CMainFrame();
  // The server goes with the frame when the program ends.
  ~CMainFrame() override;

  BOOL PreCreateWindow(platform::CREATESTRUCT& cs) override;
  // Stops the power-off timer; display mode 4 (logger) leaves it off, any other
  // restarts it from the auto power-off setting.
  void ResetAutoShutdownTimer(int displayMode);
  // The auto power-off period of a setting id in ms: 0 for 1199 (off), -1 for an id
  // outside 1199-1204.
  static int64_t AutoShutdownPeriod(int32_t setting);

  platform::LRESULT OnHookKey(platform::WPARAM keyMessage, platform::LPARAM key);
  platform::LRESULT OnQuorlinSleep(platform::WPARAM, platform::LPARAM);
  platform::LRESULT OnActiveSync(platform::WPARAM result, platform::LPARAM);
  platform::LRESULT OnDeviceChange(platform::WPARAM event, platform::LPARAM header);
  void OnTimer(platform::UINT_PTR id) override;
  // The host's end of the program: the save threads end (EndSaveWork), the power-off
  // path, then the frame closes and the program ends with status 0, or with
  // kSettingsNotSavedStatus (said on stderr and in the debug output) when the settings
  // file could not be written.
  platform::LRESULT OnClose(platform::WPARAM, platform::LPARAM);

  CCorvantaSock* m_pCorvantaSock = nullptr;

 protected:
  int OnCreate(platform::LPCREATESTRUCT cs) override;

 private:
  // Writes the settings file, then sends "P" and "F" to the power controller (one
  // frame: no other thread's bytes come between them). False when the settings file
  // could not be written.
  static bool PowerOff();
  // Ends what writes files on its own, each at a safe point, so that every file is the
  // old one or the whole new one and nothing draws once the screen goes: the remote
  // server (with a transfer's join), the scope view's workers (raw-data transfer and
  // copy, firmware update copy) and the busy animations of the logger saves.
  void EndSaveWork();

  bool m_bClosing = false;
};

// The program's main frame, once it exists.
CMainFrame* GetMainFrame();

// Ends the program as the instrument powers off, from any thread: the main frame's close
// request on the GUI thread (CMainFrame::OnClose), or the pump's end with status 0 before
// the frame exists. The host's end signals and the cut of the simulated power controller
// take this way.
void RequestPowerOffEnd();
