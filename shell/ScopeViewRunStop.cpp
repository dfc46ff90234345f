// RUN/STOP and the sweep keys of the scope view: the trigger key's long press cycles the
// sweep, the RUN/STOP long press arms one single shot, and the short RUN/STOP release
// arms a new single shot in Single sweep or toggles run and stop in Auto and Normal.
// The run state flips only where the sampling loop is not reading out a record; the key
// waits for the loop to reach such a step, never longer than a bounded time.
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/ButtonActionTrigger.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr int kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kModeZoom = 111, kModeRoll = 112;
constexpr int kRollMinTimeBase = 22;
constexpr int kStateCursor = 20;
constexpr UINT kRunStopFollowUpMs = 80;
constexpr int kMeasureWindowEnd = 12000;
constexpr DWORD kFpgaStatus = 0x60;  // window C
constexpr WORD kTriggered = 0x400;

CSettingArchive& Settings() { return GetSettingArchive(); }

bool Within(int step, int low, int high) { return step >= low && step <= high; }

void OpenTriggerPage() {
  CMenuManager& menus = GetMenuManager();
  menus.PressButton(menus.GetPage(MenuPage::TriggerSettings), 0);
}

void EndAutoScale() {
  Settings().m_bAutoScaleBusy = 0;
  Settings().SetAutoScaleTracking(0);
}

void SetSweep(int sweep) {
  Settings().SetTriggerMode(sweep);
  Settings().m_nSavedTriggerMode = sweep;
  GetMenuManager().RedrawSoftKeyBar();
}

void SetFullMeasureWindow() {
  Settings().SetMeasureWindowStart(0);
  Settings().SetMeasureWindowEnd(kMeasureWindowEnd);
}

}  // namespace

void CScopeView::CycleSweep() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  EndAutoScale();
  struct Next {
    int sweep, next;
  };
  static constexpr Next kCycle[] = {{kSweepSingle, kSweepAuto}, {kSweepAuto, kSweepNormal}, {kSweepNormal, kSweepSingle}};
  int next = kSweepAuto;  // an unknown sweep starts the cycle again
  for (const Next& row : kCycle)
    if (row.sweep == s.m_nTriggerMode) next = row.next;
  CHardware::SingleArmSetup arm(hw);
  SetSweep(next);
  if (next == kSweepSingle) {
    s.SetRunStop(1);
    if (s.m_nTimeBaseIndex < 5) s.m_bSinc = 1;
  }
  hw.m_bSingleRestart = 0;
  hw.NotifySettingChanged();
}

void CScopeView::ArmSingleShot() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  OpenTriggerPage();
  EndAutoScale();
  {
    CHardware::SingleArmSetup arm(hw);
    SetSweep(kSweepSingle);
    s.SetRunStop(1);
    hw.m_bSingleRestart = 1;
    hw.g_nForceRefresh = 0;
    hw.NotifySettingChanged();
  }
  Sleep(200);
  hw.m_bKeyAdjusting = 0;
  SetTimer(TIMER_RUNSTOP_SINGLE, kRunStopFollowUpMs);
  s.m_bHelpRunStop = 1;
}

void CScopeView::RunStopRelease() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  if (g_nLongPressCount >= 10) {
    // The single shot was armed on key-down.
    g_nLongPressCount = 0;
    s.m_bTriggerModeChanged = 0;
    return;
  }
  g_nLongPressCount = 0;
  s.SetTriggerMode(s.m_nSavedTriggerMode);
  DebugPrintf(">>>>RUN/STOP Short key : %d\r\n", static_cast<int>(s.m_nTriggerMode));
  if (s.m_nTriggerMode == kSweepSingle) {
    s.m_bTriggerModeChanged = 1;
    if (s.m_bRunning) {
      hw.m_Overlay.ClearBuffers();
      s.SetRunStop(0);
      hw.m_bKeyAdjusting = 0;
      s.m_bTriggerModeChanged = 0;
    } else {
      RearmSingle();
    }
  } else {
    ToggleRunAutoNormal();
  }
  if (s.m_nTriggerMode != kSweepSingle && s.m_nTimeBaseIndex > 21) {
    hw.m_bSlowRunToggle = hw.m_bSlowRunToggle ? 0 : 1;
    hw.NotifySettingChanged();
  }
  s.m_bTriggerModeChanged = 0;
}

// A new single shot from a stopped Single sweep. Each wait for the sampling loop ends
// after kRunStopWaitMs; a loop that does not get there is re-armed by a plain
// re-programming request instead of the single-shot arming.
void CScopeView::RearmSingle() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  s.m_bDisplayCleared = 0;
  const char* const step1 = "> dAcquisitionStep1:%d\r\n";
  bool reached = AwaitAcquisitionStep(step1, kRunStopWaitMs, [](int step) { return Within(step, 1, 24); }) &&
                 AwaitAcquisitionStep(step1, kRunStopWaitMs, [](int step) { return !Within(step, 17, 20); });
  hw.StartSingleShot();
  reached = reached && AwaitAcquisitionStep(step1, kRunStopWaitMs, [](int step) { return Within(step, 7, 21); });
  const int step = hw.dAcquisitionStep;
  const bool zoom = s.GetAcquisitionMode() == kModeZoom;
  const bool early = zoom ? (s.m_nTimeBaseIndex < 5 ? step <= 8 : Within(step, 1, 8)) : Within(step, 1, 21);
  if (reached && early) {
    DebugPrintf("> dAcquisitionStep2:%d\r\n", step);
    hw.m_bSingleRestart = 1;
  } else {
    DebugPrintf("> dAcquisitionStep3:%d\r\n", step);
    hw.g_nForceRefresh = 0;
    hw.NotifySettingChanged();
  }
  SetTimer(TIMER_RUNSTOP_SINGLE, kRunStopFollowUpMs);
  SetFullMeasureWindow();
  hw.m_bKeyAdjusting = 0;
  s.m_bTriggerModeChanged = 0;
}

void CScopeView::ToggleRunAutoNormal() {
  CSettingArchive& s = Settings();
  CHardware& hw = GetHardware();
  EndAutoScale();
  const bool roll = s.GetAcquisitionMode() == kModeRoll;
  const bool normal = s.m_nTriggerMode == kSweepNormal;
  if (!s.m_bRunning && roll && s.m_nTimeBaseIndex < kRollMinTimeBase) s.SetTimeBaseHw(kRollMinTimeBase);
  const bool anyShown = s.m_Channel1.m_bShow || s.m_Channel2.m_bShow;
  if (s.m_bRunning && !roll && anyShown && s.m_nTriggerMode == kSweepAuto && s.m_nTimeBaseIndex < kRollMinTimeBase) {
    // Past the wait for its record and not waiting for data ready: the loop wakes this
    // wait when it gets there, which it passes too quickly for a look now and then.
    int16_t step = 0;
    hw.dAcquisitionStep.Await([](int at) { return at >= 9 && at != 19; }, kRunStopWaitMs, step);
    DebugPrintf(">>>>RUN/STOP 01A:%d\r\n", static_cast<int>(step));
  }
  s.SetRunStop(s.m_bRunning ? 0 : 1);
  if (!s.m_bRunning) {
    hw.WriteAcquisitionCommand();
  } else if (normal) {
    g_nSkipCount = 1;
    DebugPrintf(">>> g_nSkipCount=1\r\n");
  }
  if (s.m_nTimeBaseIndex < kRollMinTimeBase) hw.NotifySettingChanged();
  hw.m_bSingleRestart = 0;
  if (!s.m_bRunning) {
    DebugPrintf(">>>>RUN/STOP 05\r\n");
    s.m_bCh1Running = s.m_Channel1.m_bShow;
    s.m_bCh2Running = s.m_Channel2.m_bShow;
    return;
  }
  hw.ResetTriggerPosition();
  SetFullMeasureWindow();
  ClearSampleBuffers();
  hw.g_nForceRefresh = 0;
  s.m_bDisplayCleared = 0;
  DebugPrintf(">>>>\r\nClear Data\r\n");
  hw.m_Overlay.ClearBuffers();
  if (normal) SetTimer(TIMER_RUNSTOP_NORMAL, kRunStopFollowUpMs);
  s.AdjustMathToShownChannels();
  const bool triggered = (hw.Daq().ReadWindowC(kFpgaStatus) & kTriggered) != 0;
  if (!normal || triggered || s.m_nMenuCurrent == kStateCursor) return;
  // A Normal sweep that starts without a trigger puts the cursors at the screen's edges
  // and clears the results.
  if (s.m_nCursorSource == 1 || s.m_nCursorSource == 2) {
    const int p = (s.m_nCursorSource == 1 ? s.m_Channel1 : s.m_Channel2).m_nPosition;
    s.SetCursorY1(-192 - p);
    s.SetCursorY2(192 - p);
  }
  s.SetCursorX1(-300.0);
  s.SetCursorX2(300.0);
  GetMeasurement().ClearMeasure();
}
