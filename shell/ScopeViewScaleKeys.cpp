// The scale and position keys of the scope view. A key-down steps the view's copy of a
// scale or the position and previews the change on the shown traces; the release
// applies the final value to the acquisition once.
#include <algorithm>
#include <cmath>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace platform;

namespace {

constexpr int kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kModeMain = 110, kModeZoom = 111, kModeRoll = 112, kModeXYState = 114, kFormatYT = 115, kFormatXY = 116;
constexpr int kLastRange = 13, kLastTimeBase = 31, kRollMinTimeBase = 22;
constexpr int kSlowPanTimeBase = 7;  // above it the release re-arms a running acquisition

CSettingArchive& Settings() { return GetSettingArchive(); }
CHardware& Hardware() { return GetHardware(); }

bool Running() { return Settings().m_bRunning != 0; }
bool IsXY() { return Settings().GetAcquisitionMode() == kModeXYState && Settings().m_nXYMode == kFormatXY; }
int LowestTimeBase() { return Settings().GetModelFlag() == 0 ? 1 : 0; }

// Normal sweep, running, no fresh trigger latched: the shown traces are stale.
bool TracesStale() {
  return Settings().m_nTriggerMode == kSweepNormal && Running() && !Hardware().m_bTriggeredLatch;
}

// The preview rule: stale traces are cleared, others re-scaled or shifted by preview.
template <typename Preview>
void PreviewOrClear(Preview preview) {
  if (TracesStale())
    Hardware().m_Overlay.ClearBuffers();
  else
    preview();
}

// A running record the screen previews at another time base than it was taken at: a
// time/div step held, or made until the first record of the new time base comes.
bool TimePreviewShown() {
  const CHardware& hw = Hardware();
  const CSettingArchive& s = Settings();
  return Running() && s.GetAcquisitionMode() == kModeMain &&
         (hw.m_nStoppedPanSteps != 0 || hw.m_nBackupTimeBaseIndex != s.m_nTimeBaseIndex);
}

// The traces a volts/div or position key would preview stale: those of the preview rule,
// and a record previewed at another time base, which the key's preview would draw from
// its backup in its own time and the readouts would measure at the volts/div and position
// it was taken at. They are cleared until the next record.
bool PreviewStale() { return TracesStale() || TimePreviewShown(); }

// The shown traces drawn `steps` time bases slower (faster where negative) until the
// acquisition delivers at the new time base, by the preview rule.
void PreviewTimeBaseSteps(int steps) {
  PreviewOrClear([steps] {
    CHardware& hw = Hardware();
    hw.m_nStoppedPanSteps += steps;
    hw.m_Overlay.PanZoomStoppedTraces(2, hw.m_nStoppedPanSteps);
  });
}

// The pan of a horizontal key for its repeat count: 4 points at the sampled acquisition
// types, 40 at the others.
double PanStep(int n) {
  const int type = Settings().m_nAcquireType;
  return (type == 0 || type == 2 || type == 4 ? 4.0 : 40.0) * n;
}

void StampEventNotice() {
  Settings().m_nEventCode = 0;
  Settings().SetEventNoticeTime(GetLocalTime());
}

enum class ScaleKind { kVoltDiv, kTimeDiv, kPosition, kHorizontal };

struct ScaleKey {
  UINT code;
  ScaleKind kind;
  int channel;     // volts/div and position keys
  bool up;         // finer, slower, up, increase
  bool clearsAll;  // channel 1 coarser clears the traces without the latch test
};

constexpr ScaleKey kScaleKeys[] = {
    {87, ScaleKind::kVoltDiv, 0, true, false},     {88, ScaleKind::kVoltDiv, 0, false, true},
    {67, ScaleKind::kVoltDiv, 1, true, false},     {52, ScaleKind::kVoltDiv, 1, false, false},
    {39, ScaleKind::kTimeDiv, 0, true, false},     {56, ScaleKind::kTimeDiv, 0, false, false},
    {82, ScaleKind::kPosition, 0, true, false},    {81, ScaleKind::kPosition, 0, false, false},
    {57, ScaleKind::kPosition, 1, true, false},    {76, ScaleKind::kPosition, 1, false, false},
    {69, ScaleKind::kHorizontal, 0, true, false},  {68, ScaleKind::kHorizontal, 0, false, false},
};

const ScaleKey* FindScaleKey(UINT code) {
  const auto* it = std::find_if(std::begin(kScaleKeys), std::end(kScaleKeys),
                                [code](const ScaleKey& k) { return k.code == code; });
  return it == std::end(kScaleKeys) ? nullptr : it;
}

}  // namespace

bool CScopeView::ScaleKeyDown(UINT key) {
  const ScaleKey* k = FindScaleKey(key);
  if (!k) return false;
  // Once a hold: where a page or another view takes the rest of it, the debug output
  // shows whether the key was still down.
  if (m_nHeldScaleKey.exchange(key) != key) DebugPrintf("Scale key %u held\r\n", key);
  switch (k->kind) {
    case ScaleKind::kVoltDiv: VoltDivKeyDown(k->channel, k->up, k->clearsAll); break;
    case ScaleKind::kTimeDiv: TimeDivKeyDown(k->up); break;
    case ScaleKind::kPosition: PositionKeyDown(k->channel, k->up); break;
    case ScaleKind::kHorizontal: HorizontalKeyDown(k->up); break;
  }
  return true;
}

bool CScopeView::ScaleKeyUp(UINT key) {
  const ScaleKey* k = FindScaleKey(key);
  if (!k) return false;
  m_nHeldScaleKey = 0;
  switch (k->kind) {
    case ScaleKind::kVoltDiv: VoltDivKeyUp(k->channel); break;
    case ScaleKind::kTimeDiv: TimeDivKeyUp(!k->up); break;
    case ScaleKind::kPosition: PositionKeyUp(key); break;
    case ScaleKind::kHorizontal: HorizontalKeyUp(); break;
  }
  // Whatever changed while the key was down (its channel switched off, the X-Y display),
  // the release ends the preview: a preview left standing holds the processing and the
  // measurements back for good.
  Hardware().m_bKeyAdjusting = 0;
  return true;
}

bool CScopeView::EndScalePreview(UINT key) {
  const ScaleKey* k = FindScaleKey(key);
  if (!k) return false;
  DebugPrintf("Scale key %u released on page %d, which refuses it\r\n", key, Settings().m_nMenuCurrent);
  m_nHeldScaleKey = 0;
  switch (k->kind) {
    case ScaleKind::kTimeDiv:
      // The held steps stood in the view's copy and the status bar only, until a release
      // that the page refused: they are dropped. The copy and the status bar come back to
      // the time base the settings kept, and the release runs on it, which changes no
      // time base and lets the acquisition and the readouts go on at it.
      m_nKeyTimeBaseIndex = Settings().m_nTimeBaseIndex;
      SetStatusTimeDivText(m_StatusBar, m_nKeyTimeBaseIndex);
      InvalidateRect(&m_rcStatusBar, FALSE);
      TimeDivKeyUp(!k->up);
      break;
    case ScaleKind::kVoltDiv: {
      // The held volts/div key has set its range's relays and offset: the amplifier, the
      // potentiometers and the control word follow, so that the front end is wholly in
      // the range the channel's settings and status bar say.
      const CChannel& record = *Settings().ChannelRecord(k->channel);
      if (record.m_bShow) Settings().ApplyVoltDivisionHw(k->channel, record.m_nVoltIndex, 0);
      break;
    }
    // A position the hold stopped at zero (or at the time reference) stays there, and the
    // stop ends with the key, so that the next press moves it on.
    case ScaleKind::kPosition: PositionKeyUp(key); break;
    case ScaleKind::kHorizontal: HorizontalKeyUp(); break;
  }
  Hardware().m_bKeyAdjusting = 0;
  return true;
}

void CScopeView::EndHeldScaleKeyAsViewGoes() {
  // The time/div key keeps its steps in the view's copy until its release, which now
  // comes to the other view: the steps are applied here as the release applies them, so
  // that the settings, the acquisition and the status bar agree with the index the next
  // press steps from.
  const ScaleKey* k = FindScaleKey(m_nHeldScaleKey.exchange(0));
  if (k) DebugPrintf("Scale key %u: the scope view goes while it is down\r\n", k->code);
  if (k && k->kind == ScaleKind::kTimeDiv) TimeDivKeyUp(!k->up);
  Hardware().m_bKeyAdjusting = 0;
}

// ===== Volts/div

void CScopeView::VoltDivKeyDown(int channel, bool finer, bool clearsAll) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  if (!s.ChannelRecord(channel)->m_bShow) return;
  s.SetAutoScaleTracking(0);
  hw.m_nVertKeyChannel = channel == 0 ? 1 : 0;
  std::atomic<int32_t>& copy = KeyVoltDivIndex(channel);
  int index = copy + (finer ? 1 : -1);
  if (index < 0 || index > kLastRange) {
    index = std::clamp(index, 0, kLastRange);
    s.SetCh1PositionNoticeTime(GetLocalTime());  // the notice of either channel
  } else {
    s.m_nCh1PositionNoticeTime = 0;
  }
  copy = index;
  s.StepVoltDivisionHw(channel, index, 0);
  s.m_bRedrawRequest = 1;
  GetMenuManager().RedrawSoftKeyBar();
  if (channel == 0)
    m_StatusBar.SetCh1ScaleText(index);
  else
    m_StatusBar.SetCh2ScaleText(index);
  InvalidateRect(&m_rcStatusBar, FALSE);

  const bool atEnd = finer ? index >= kLastRange : index <= 0;
  if (!atEnd && s.GetAcquisitionMode() != kModeRoll) {
    hw.m_bKeyAdjusting = 1;
    std::atomic<int32_t>& steps = channel == 0 ? hw.m_nStoppedVoltStepsCh1 : hw.m_nStoppedVoltStepsCh2;
    if (s.GetAcquisitionMode() == kModeZoom && s.m_nTriggerMode == kSweepAuto && Running()) {
      ++steps;
    } else if (clearsAll && s.m_nTriggerMode == kSweepNormal && Running()) {
      hw.m_Overlay.ClearBuffers();
    } else if (PreviewStale()) {
      hw.m_Overlay.ClearBuffers();
    } else {
      steps += finer ? -1 : 1;
      hw.m_Overlay.RescaleStoppedChannel(channel, steps);
    }
  }
  if (!finer && index == 0) s.SetChannelPosition(channel, 0, 1);
}

void CScopeView::VoltDivKeyUp(int channel) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  const CChannel& record = *s.ChannelRecord(channel);
  if (!record.m_bShow) {
    // Switched off during the hold: the held key has set its range's relays and offset;
    // the amplifier, the potentiometers and the control word follow, and nothing else.
    s.ApplyVoltDivisionHw(channel, record.m_nVoltIndex, 0);
    return;
  }
  s.SetAutoScaleTracking(0);
  s.ApplyVoltDivisionHw(channel, record.m_nVoltIndex, 0);
  if (Running() && s.m_nTriggerMode == kSweepNormal) {
    hw.m_bTriggeredLatch = 0;
    hw.m_bTriggered = 0;
  }
  ClearSampleBuffers();
  if (s.GetAcquisitionMode() == kModeRoll && Running()) hw.m_bRollKeyApply = 1;
  hw.g_nForceRefresh = 0;
  hw.m_bKeyAdjusting = 0;
}

// ===== Time/div

void CScopeView::TimeDivKeyDown(bool slower) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  s.SetAutoScaleTracking(0);
  s.m_bAutoScaleBusy = 0;
  s.m_nCh1PositionNoticeTime = 0;
  s.m_nCh2PositionNoticeTime = 0;
  hw.m_bTimeDivKey = 1;
  if (IsXY()) return StampEventNotice();
  const int mode = s.GetAcquisitionMode();
  const int lowest = LowestTimeBase();

  if (mode == kModeZoom) {
    const bool atLimit = slower ? m_nKeyZoomSteps <= 0 : s.m_nTimeBaseIndex - m_nKeyZoomSteps - 1 <= lowest;
    if (atLimit) {
      s.SetZoomNoticeTime(GetLocalTime());
    } else {
      m_nKeyZoomSteps += slower ? -1 : 1;
      m_StatusBar.SetTimeDivText(s.m_nTimeBaseIndex - m_nKeyZoomSteps - 1);
      SystemTime zero;
      CSettingArchive::SplitTimeStamp(zero, 0);
      s.SetDelayNoticeTime(zero);
      s.SetZoomSteps(m_nKeyZoomSteps);
      s.ComputeDelayFromParts();
      if (slower ? m_nKeyTimeBaseIndex < kLastTimeBase : m_nKeyTimeBaseIndex > lowest) {
        hw.m_bKeyAdjusting = 1;
        PreviewOrClear([&] {
          hw.m_dZoomPanSteps = hw.m_dZoomPanSteps + (slower ? 1.0 : -1.0);
          hw.m_Overlay.PanZoomStoppedZoomTraces(2, static_cast<int32_t>(hw.m_dZoomPanSteps));
        });
      }
    }
    InvalidateRect(&m_rcStatusBar, FALSE);
    return;
  }

  const bool rollRunning = mode == kModeRoll && Running();
  int index = m_nKeyTimeBaseIndex;
  if (slower ? index >= kLastTimeBase : index <= lowest) {
    s.SetHorizontalLimitNoticeTime(GetLocalTime());
  } else {
    index += slower ? 1 : -1;
    m_nKeyTimeBaseIndex = index;
    hw.m_bKeyAdjusting = 1;
    if (!(rollRunning && !slower && index < kRollMinTimeBase)) PreviewTimeBaseSteps(slower ? 1 : -1);
  }
  if (rollRunning && m_nKeyTimeBaseIndex < kRollMinTimeBase) {
    m_nKeyTimeBaseIndex = kRollMinTimeBase;
    s.SetZoomNoticeTime(GetLocalTime());
  }
  SetStatusTimeDivText(m_StatusBar, m_nKeyTimeBaseIndex);
  InvalidateRect(&m_rcStatusBar, FALSE);
}

void CScopeView::TimeDivKeyUp(bool faster) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  const int mode = s.GetAcquisitionMode();
  const bool roll = mode == kModeRoll;
  if (faster && roll && Running() && m_nKeyTimeBaseIndex == kRollMinTimeBase &&
      s.m_nTimeBaseIndex == kRollMinTimeBase) {
    hw.m_bKeyAdjusting = 0;
    DebugPrintf(">>>> BREAK-----------\r\n");
    return;
  }
  if (IsXY()) return;
  {
    // (its end notifies the loop of the change)
    CHardware::SettingChange change(hw);
    // In zoom mode the keys stepped the zoom window: the time base stays.
    ApplyTimeBase(mode == kModeZoom ? s.m_nTimeBaseIndex : m_nKeyTimeBaseIndex.load(), false);
    if (mode == kModeZoom)
      s.ComputeDelayFromParts();
    else if (!roll)
      s.ClipDelayLimits();
  }
  hw.g_nForceRefresh = 0;
  hw.m_bKeyAdjusting = 0;
}

void CScopeView::SetTimeBaseFromPort(int index) {
  CHardware& hw = Hardware();
  {
    // Begun before anything changes: from here on no record of the earlier time base is
    // read out, processed or measured, whatever step its pass is at. Its end notifies the
    // loop, as the key's release does.
    CHardware::SettingChange change(hw);
    // The sampling loop takes no record while the time base changes under it, as while a
    // key steps it.
    hw.m_bKeyAdjusting = 1;
    // The shown traces follow at once, as the key's steps preview them: measured at the
    // new time base as they were drawn at the old one, they read its times stretched.
    if (Settings().GetAcquisitionMode() == kModeMain) PreviewTimeBaseSteps(index - Settings().m_nTimeBaseIndex);
    ApplyTimeBase(index, true);
    SetTimeBaseIndex(index);
  }
  hw.m_bKeyAdjusting = 0;
}

void CScopeView::ApplyTimeBase(int index, bool reprogram) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  const int mode = s.GetAcquisitionMode();
  const bool roll = mode == kModeRoll;
  s.SetAutoScaleTracking(0);
  if (s.m_nTriggerMode == kSweepAuto && hw.m_bTriggered) hw.m_Overlay.ClearRawBuffers();
  const int oldIndex = s.m_nTimeBaseIndex;
  if (s.m_nXYMode == kFormatYT) {
    // The time cursors keep their time across the 1-2-5 steps.
    float factor = 1.0f;
    for (int i = oldIndex; i < index; ++i) factor *= i % 3 == 0 ? 0.4f : 0.5f;
    for (int i = oldIndex; i > index; --i) factor *= i % 3 == 1 ? 2.5f : 2.0f;
    s.SetCursorX1(std::trunc(s.m_dCursorX1 * factor));
    s.SetCursorX2(std::trunc(s.m_dCursorX2 * factor));
  }
  if (roll && Running()) hw.m_bRollKeyApply = 1;
  if (reprogram || oldIndex != index) s.SetTimeBaseHw(index);
  if (mode != kModeZoom && !roll) m_StatusBar.SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
  if (!roll && Running()) s.SetAcquisitionMode(mode);
  // An average starts anew: the sums of the earlier time base's records would stand
  // beside the new ones in every view of it.
  s.m_bRedrawRequest = 1;
  ClearSampleBuffers();
}

// ===== Vertical position

void CScopeView::PositionKeyDown(int channel, bool up) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  const CChannel& record = *s.ChannelRecord(channel);
  if (!record.m_bShow) return;
  if (record.m_nVoltIndex == 0) {
    if (channel == 0)
      s.SetCh1PositionNoticeTime(GetLocalTime());
    else
      s.SetCh2PositionNoticeTime(GetLocalTime());
    return;
  }
  s.SetAutoScaleTracking(0);
  hw.m_nVertKeyChannel = channel == 0 ? 1 : 0;
  if (m_bPosZeroStop == 1) {
    const int p = record.m_nPosition, n = g_nKeyRepeat;
    // The stale traces are cleared; outside Auto sweep without a latched trigger the
    // shown traces follow the move.
    const auto preview = [&](int moved) {
      if (PreviewStale()) {
        hw.m_bKeyAdjusting = 1;
        hw.m_Overlay.ClearBuffers();
      } else if (s.m_nTriggerMode != kSweepAuto && !hw.m_bTriggeredLatch) {
        hw.m_bKeyAdjusting = 1;
        (channel == 0 ? hw.m_nStoppedShiftCh1 : hw.m_nStoppedShiftCh2) += moved;
        hw.m_Overlay.RescaleStoppedChannel(channel, channel == 0 ? hw.m_nStoppedVoltStepsCh1 : hw.m_nStoppedVoltStepsCh2);
      }
    };
    if (up ? p < 0 && p + n >= 0 : p > 0 && p - n <= 0) {
      s.SetChannelPosition(channel, 0, 1);
      preview(-p);
      m_bPosZeroStop = 0;
    } else {
      if (channel == 0)
        s.SetCh1OffsetNoticeTime(GetLocalTime());
      else
        s.SetCh2OffsetNoticeTime(GetLocalTime());
      const int moved = up ? n : -n;
      s.SetChannelPosition(channel, p + moved, 1);
      preview(moved);
      if (s.GetAcquisitionMode() == kModeRoll) hw.NotifySettingChanged();
    }
  }
  GetMenuManager().RedrawSoftKeyBar();
  s.m_bRedrawRequest = 1;
  ClearSampleBuffers();
}

void CScopeView::PositionKeyUp(UINT key) {
  const CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  if (key != 82 || s.m_Channel1.m_bShow) {
    m_bPosZeroStop = 1;
    hw.m_bKeyAdjusting = 0;
  }
  if (key != 81 && s.m_Channel2.m_bShow) hw.g_nForceRefresh = 0;
}

// ===== Horizontal position

void CScopeView::HorizontalKeyDown(bool increase) {
  CSettingArchive& s = Settings();
  CHardware& hw = Hardware();
  if (IsXY()) return StampEventNotice();
  s.SetAutoScaleTracking(0);
  const int mode = s.GetAcquisitionMode();
  if (mode == kModeRoll) return s.SetHorizontalLimitNoticeTime(GetLocalTime());
  const int n = g_nKeyRepeat;
  const double step = n <= 1 ? 1.0 : 2.0 * n;
  const double sign = increase ? 1.0 : -1.0;
  const double r = (s.m_nTimeReference - 1) * 250.0;  // the delay of the time reference
  // The value reaches the stop within the next two steps (not at repeat 1).
  const auto crosses = [&](double v, double stop) {
    return n != 1 && (increase ? v < stop && v + 2 * n >= stop : v > stop && v - 2 * n <= stop);
  };

  if (mode == kModeZoom) {
    if (m_bPosZeroStop) {
      double ratio = 1.0;
      for (int i = s.CalcOffsetTimeBaseIndex(); i < s.m_nTimeBaseIndex; ++i) ratio *= i % 3 == 0 ? 2.5 : 2.0;
      const double delay = s.GetDelay(), position = s.GetHorizontalPosition();
      if (crosses(position - delay * ratio, -r * ratio)) {
        s.SetZoomPosition((delay - r) * ratio, s.m_nZoomSteps, 0);
        m_bPosZeroStop = 0;
      } else {
        s.SetZoomPosition(position + sign * step, s.m_nZoomSteps, 0);
      }
      if (Running()) {
        hw.m_bKeyAdjusting = 1;
        PreviewOrClear([&] {
          const double now = s.GetHorizontalPosition();
          if (increase ? now >= s.GetMaxPanPosition() : now <= s.GetMinPanPosition()) return;
          hw.m_dZoomPan = hw.m_dZoomPan + sign * PanStep(n);
          hw.m_Overlay.PanZoomStoppedZoomTraces(2, static_cast<int32_t>(hw.m_dZoomPanSteps));
          hw.m_Overlay.PanZoomStoppedZoomTraces(1, static_cast<int32_t>(hw.m_dZoomPan));
        });
      }
      s.SetDelayNoticeTime(GetLocalTime());
    }
    s.SplitDelayIntoParts(s.CalcOffsetTimeBaseIndex(), s.GetHorizontalPosition());
  } else {
    if (m_bPosZeroStop) {
      const double d = s.GetDelay();
      if (crosses(d, r)) {
        s.SetDelayTouched(r);
        m_bPosZeroStop = 0;
      } else if (n == 0 && d == r && !s.IsDelayPartsZero()) {
        m_bPosZeroStop = 0;
      } else {
        if (n <= 1 && d == r - sign) m_bPosZeroStop = 0;
        s.SetDelayTouched(d + sign * step);
      }
      if (Running()) {
        const bool inLimits = increase ? d < s.GetMaxDelay() + r : d > s.GetMinDelay() + r;
        if (PreviewStale()) {
          hw.m_bKeyAdjusting = 1;
          hw.m_Overlay.ClearBuffers();
        } else if (inLimits && s.m_nTimeBaseIndex > kSlowPanTimeBase) {
          hw.m_bKeyAdjusting = 1;
          hw.m_dStoppedPan = hw.m_dStoppedPan - sign * PanStep(n);
          hw.m_Overlay.PanZoomStoppedTraces(2, hw.m_nStoppedPanSteps);
          hw.m_Overlay.PanZoomStoppedTraces(1, static_cast<int32_t>(hw.m_dStoppedPan));
        }
      }
    }
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
  }
  s.m_bRedrawRequest = 1;
  ClearSampleBuffers();
  // At the slower time bases a running acquisition is re-armed by the release.
  if (!Running() || s.m_nTimeBaseIndex <= kSlowPanTimeBase) hw.NotifySettingChanged();
}

void CScopeView::HorizontalKeyUp() {
  CHardware& hw = Hardware();
  m_bPosZeroStop = 1;
  hw.g_nForceRefresh = 0;
  if (Running() && Settings().m_nTimeBaseIndex > kSlowPanTimeBase) hw.NotifySettingChanged();
  hw.m_bKeyAdjusting = 0;
  if (!Running() || Settings().GetAcquisitionMode() != kModeMain) return;
  // Until the next record the readouts read the traces the hold moved: moved off the
  // screen toward a delay seconds past the trigger, they left the readouts of the record
  // before standing beside an empty screen for as long as the next record took.
  const bool ch1 = Settings().m_Channel1.m_bShow != 0, ch2 = Settings().m_Channel2.m_bShow != 0;
  hw.MeasureShownTraces(ch1 == ch2 ? 3 : ch1 ? 1 : 2);
  RefreshReadouts();
}
