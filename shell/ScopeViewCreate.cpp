// The scope view's creation: the settings file, the front end programmed from it, the
// clean-ups of an interrupted run, the language and the menus, the readouts and the
// periodic timers.
#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

// Brings a newly created scope view into working order, with one settings record as the source for
// nearly every step. The record is loaded first, and the status bar and the front end are then set
// from it. Leftovers of an interrupted calibration or update are reset before the stored menu key
// is replayed, so the view does not reopen on such a page. Language texts follow, then the
// readouts, and the periodic timers start last.
constexpr const char* kCalibrationFiles[] = {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh2.txt",
                                             "\\NAND Flash\\CalDual.txt"};
constexpr const char* kSelfCalResultFile = "\\NAND Flash\\SelfCalResult.txt";
constexpr int kMenuFirmwareUpdate = 45;

struct PeriodicTimer {
  UINT id;
  UINT periodMs;
};
constexpr PeriodicTimer kPeriodicTimers[] = {
    {TIMER_READOUT_REFRESH, 1000},
    {TIMER_TRIGGER_BLINK, 1000},
    {TIMER_ACQ_BLINK, 100},
    {TIMER_AUTOSCALE_CHECK_BATTERY, 500},
};

// The front end and the trigger programmed from the loaded record.
void ProgramFrontEnd(CSettingArchive& s) {
  s.SetVoltDivisionHw(0, s.m_Channel1.m_nVoltIndex, 0);
  s.SetVoltDivisionHw(1, s.m_Channel2.m_nVoltIndex, 0);
  s.SetTriggerSetting(s.GetTriggerSetting());
  s.SetAutoScaleTracking(0);
  s.SetEdgeTriggerSource(s.m_nEdgeTriggerSource);
  s.SetTriggerLevelPosition(s.GetTriggerLevelPosition());
  s.SetTriggerLevelHw(0, s.GetChannelTriggerLevel(0));
  s.SetTriggerLevelHw(1, s.GetChannelTriggerLevel(1));
}

// The calibration files stay read-only outside a calibration; a leftover result file of
// a self-calibration goes.
void ProtectCalibrationFiles() {
  // The whole attribute word is compared, not just the read-only bit: a file that also has the
  // archive bit (0x21 against 0x01) counts as different and is set to read-only alone.
  for (const char* path : kCalibrationFiles)
    if (GetFileAttributes(path) != FILE_ATTRIBUTE_READONLY) SetFileAttributes(path, FILE_ATTRIBUTE_READONLY);
  if (FileExists(kSelfCalResultFile)) DeleteFile(kSelfCalResultFile);
}

}  // namespace

int CScopeView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  ModifyStyle(0, WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  CSettingArchive& s = GetSettingArchive();
  CHardware& hardware = GetHardware();
  s.HighTemperature = 0;
  hardware.m_PowerPort.SetOwnerWindow(m_hWnd);
  s.SetDelayTouched(0.0);
  s.SetTimeReference(1);
  s.SetChannelProbeValue(0, 10);
  s.SetChannelProbeValue(1, 10);
  if (s.m_nPowerVoltAmp == 1500)
    s.m_nPowerVoltProbe = 1504;
  else
    s.m_nPowerSensitivity = 1510;

  s.Load(kSettingsFilePath, 1);
  m_StatusBar.SetCh1ScaleText(s.m_Channel1.m_nVoltIndex);
  m_StatusBar.SetCh2ScaleText(s.m_Channel2.m_nVoltIndex);
  m_StatusBar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(s.m_nTimeBaseIndex));
  ProgramFrontEnd(s);
  m_dTriggerLevel[0] = s.GetChannelTriggerLevel(0);
  m_dTriggerLevel[1] = s.GetChannelTriggerLevel(1);

  // No self-calibration can be under way while the view is still being created, so a set running
  // flag is left from an earlier session.
  if (s.m_nDisplayMode == 1 && s.m_bSelfCalRunning == 1) {
    s.m_nMenuCurrent = 0;
    s.m_bSelfCalRunning = 0;
    s.m_nSamplingCounter = 100;
    m_nSelfCalIdle[0] = m_nSelfCalIdle[1] = 100;
    hardware.SetChannelCalMode(0, s.m_Channel1.m_bShow, s.m_Channel2.m_bShow);
    DebugWrite(">>>>>> UM053 cleared \r\n");
  }
  if (s.m_bTdcCalDone == 1) s.m_bTdcCalDone = 0;
  if (s.m_bSelfCalPending == 0) s.m_bSelfCalPending = 1;
  // PressMenuKey below replays this state; left at 45, it would bring back a page where
  // KeyPassesScreenState lets only F4, F5 and help through.
  if (s.m_nMenuCurrent == kMenuFirmwareUpdate) s.m_nMenuCurrent = 0;
  ProtectCalibrationFiles();

  CMenuManager& menus = GetMenuManager();
  menus.SetLanguage();
  GetMeterView()->ReloadLabels();
  GetLoggerView()->ReloadLabels();
  hardware.m_Overlay.LoadMessageStrings();
  GetMeasurement().LoadResultWords();
  if (CScopeButton* channel = menus.GetPage(MenuPage::Channel)) {
    if (CScopeButton* probe = channel->m_pChild[3]) probe->m_bEnable = 0;  // ProbeCalCH
  }
  // Set only after the self-calibration check above has tested the loaded mode; set earlier, half
  // of that check would always be true.
  s.m_nDisplayMode = 1;
  PressMenuKey(s.m_nMenuCurrent);
  ApplyChannelSources();
  RebuildMeasureReadouts();
  SetupPrinterRegistry();
  s.m_bRedrawRequest = 1;
  hardware.m_Overlay.ClearBuffers();
  // The battery timer starts at 500 ms here; releasing the auto-scale key sets the same id again
  // with 1000 ms.
  for (const PeriodicTimer& t : kPeriodicTimers) SetTimer(t.id, t.periodMs);
  DebugWrite(">>>>> End of Initial Settings\r\n");
  return 0;
}
