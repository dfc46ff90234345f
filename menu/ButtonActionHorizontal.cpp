// The Horizontal, Acquire and Autoscale page keys. The mode keys form a small state
// machine over the horizontal mode (main, zoom, roll, XY) and the display format: each
// mode keeps some settings of its own, which the keys save when they enter the mode and
// restore when they leave it.
#include "menu/ButtonActionHorizontal.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "hardware/Hardware.h"
#include "menu/ButtonActionChannel.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using key_step::SelectedId;

constexpr int kModeMain = 110, kModeZoom = 111, kModeRoll = 112, kModeXY = 114;
constexpr int kFormatYT = 115, kFormatXY = 116;
constexpr int kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int kCursorCh1 = 1, kCursorCh2 = 2, kCursorNone = 4;
constexpr int kMeasureAnalyzer = 2;
constexpr int kRollFastestIndex = 22;  // 50 ms/div
constexpr int kShortRecord = 1200, kLongRecord = 12000;
constexpr int kTypeNormal = 0, kTypePeakDetect = 2, kTypeHighRes = 3, kTypeAverage = 4;

CSettingArchive& Settings() { return GetSettingArchive(); }
// Reads the setting afresh at each call, so a key that compares with the mode it was pressed in
// takes a copy before SetAcquisitionMode.
int Mode() { return Settings().GetAcquisitionMode(); }
// The mode alone is not enough, since the XY mode can also hold the YT format. Callers must ask
// before SetXYMode or SetAcquisitionMode changes the answer.
bool IsXYDisplay() { return Mode() == kModeXY && Settings().m_nXYMode == kFormatXY; }

// Ends the auto-scale routine and its tracking.
void EndAutoScale() {
  CSettingArchive& s = Settings();
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
  s.SetAutoScaleTracking(0);
}

// Restarts the picture: the average starts again, the four sample buffers are zeroed
// (under the trace lock the sampling and draw threads work under) and the sampling thread
// re-arms without forced refreshes.
void ClearTraces() {
  CHardware& hw = GetHardware();
  Settings().m_bRedrawRequest = 1;
  {
    std::lock_guard lock(g_csHardware);
    for (auto& buffer : hw.m_pSampleBuf) {
      // A buffer that is not allocated is skipped.
      if (buffer) std::fill_n(buffer.get(), CHardware::kSampleBufBytes, uint8_t{0});
    }
  }
  hw.NotifySettingChanged();
  // Cleared after the notification, so a refresh count set by that call would not survive.
  hw.g_nForceRefresh = 0;
}

// The channels as they were shown before the XY display.
void RestoreChannelsBeforeXY() {
  CSettingArchive& s = Settings();
  s.SetChannelShow(0, s.m_bCh1Enabled);
  s.SetChannelShow(1, s.m_bCh2Enabled);
}

// The cursor source on a channel shown once the channels are restored: a channel's source
// whose channel stays off goes to the other one; both off leave none.
void CursorOnAShownChannel() {
  // Goes by the channels' current show words, so the channels must be restored first. With channel
  // 1 off, channel 2 on and source 1, the source becomes 2.
  CSettingArchive& s = Settings();
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  if (!ch1 && !ch2) {
    s.SetCursorSource(kCursorNone, 0);
    s.m_bCursorReadout = 0;
  } else if (s.m_nCursorSource == kCursorCh1 && !ch1) {
    s.SetCursorSource(kCursorCh2, 0);
  } else if (s.m_nCursorSource == kCursorCh2 && !ch2) {
    s.SetCursorSource(kCursorCh1, 0);
  }
}

// Does nothing outside roll, so it has to run while the mode still says roll. The counterpart of
// what CMainDelayRoll::Action saves on entry.
void RestoreFromRoll() {
  CSettingArchive& s = Settings();
  if (Mode() != kModeRoll) return;
  s.SetTriggerMode(s.m_nPreRollTriggerMode);
  // Kept before SetTimeBaseHw replaces the index: leaving roll at 25 with 10 saved stores 25 for
  // the next roll and applies 10.
  s.m_nRollModeTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
  s.SetTimeBaseHw(s.m_nPreRollTimeBaseIndex);
  s.SetDelay(s.m_dPreRollDelay);
  s.SetMathMode(s.m_nSavedMathMode);
  s.SetMeasureSource(s.m_nSavedMeasureSource);
}

// Must run before the format goes back to YT, because IsXYDisplay would then be false and the
// channels would stay as XY forced them.
void RestoreFromXY() {
  CSettingArchive& s = Settings();
  if (!IsXYDisplay()) return;
  RestoreChannelsBeforeXY();
  s.SetMathMode(s.m_nSavedMathMode);
  s.SetMeasureSource(s.m_nSavedMeasureSource);
  CursorOnAShownChannel();
  s.ClearHorizontalNoticeTimes();
}

// Keeps the analyser mode and the measurement source for the return from roll or XY; an
// analyser measurement moves to the first channel shown.
void SaveAnalyzerAndMeasureSource() {
  CSettingArchive& s = Settings();
  s.m_nSavedMathMode = s.m_nMathMode;
  s.m_nSavedMeasureSource = s.m_nMeasureSource;
  // The saved word stays 2 for the return, while the live source becomes 0 with channel 1 shown, 1
  // with just channel 2, and 3 with neither.
  if (s.m_nSavedMeasureSource == kMeasureAnalyzer) {
    s.SetMeasureSource(s.m_Channel1.m_bShow ? 0 : s.m_Channel2.m_bShow ? 1 : 3);
  }
  s.SetMathMode(0);
}

// The X cursors into the window of channel 1's vertical position.
void PullXCursors() {
  CSettingArchive& s = Settings();
  const double p = s.m_Channel1.m_nPosition;
  // Values strictly inside p - 256 to p + 256 stay as they are. With p = 100, 400 becomes 355 and
  // -200 becomes -155.
  const auto pull = [p](double x) { return x >= p + 256 ? p + 255 : x <= p - 256 ? p - 255 : x; };
  s.SetCursorX1(pull(s.m_dCursorX1));
  s.SetCursorX2(pull(s.m_dCursorX2));
}

// The XY display needs both channels: the words before XY are kept, the channels that
// are off switched on.
void SaveAndShowBothChannels() {
  CSettingArchive& s = Settings();
  // The switching on is left to ShowOffChannels, which has to follow: saved after it, both words
  // would read as shown and the earlier state would be lost.
  s.m_bCh1Enabled = s.m_Channel1.m_bShow;
  s.m_bCh2Enabled = s.m_Channel2.m_bShow;
}

void ShowOffChannels() {
  CSettingArchive& s = Settings();
  if (!s.m_Channel1.m_bShow) s.SetChannelShow(0, 1);
  if (!s.m_Channel2.m_bShow) s.SetChannelShow(1, 1);
}

// The roll mode's path into the XY display.
void EnterXYFromRoll() {
  SaveAndShowBothChannels();
  // Placed before ShowOffChannels so that the source is chosen by the channels the user had shown;
  // with both on it would find nothing to move.
  CursorOnAShownChannel();
  ShowOffChannels();
  PullXCursors();
}

// The "XY" option's path into the XY display.
void EnterXYFromYT() {
  PullXCursors();
  SaveAndShowBothChannels();
  ShowOffChannels();
}

// Claims the active key but never releases it: a key whose condition fails leaves the pointer to
// whichever key's condition holds.
void BeActiveWhen(CScopeButton* key, bool active) {
  if (active) g_pActiveButton = key;
}

}  // namespace

// ===== Main

void CMainDelayMain::Action() {
  CSettingArchive& s = Settings();
  // Mode and display are taken before the restore steps and the setters below, which change what
  // they are read from.
  const int mode = Mode();
  const bool xy = IsXYDisplay();
  // Set ahead of the channel restore, so that CursorOnAShownChannel can still move this source off
  // a channel that goes dark.
  s.SetCursorSource(s.m_nCursorSourceMain, 0);
  RestoreFromRoll();
  if (mode == kModeZoom) {
    GetScopeView().ClearInfoText();
    s.ClearHorizontalNoticeTimes();
    GetHardware().m_dZoomPanSteps = 0.0;
  }
  if (xy) {
    RestoreChannelsBeforeXY();
    s.SetMathMode(s.m_nSavedMathMode);
    s.ClearHorizontalNoticeTimes();
    CursorOnAShownChannel();
  }
  s.SetXYMode(kFormatYT);
  // A press while already in main mode keeps the picture and the running average; the acquisition
  // restart below is requested either way.
  if (mode != kModeMain) {
    s.m_bClearRequest = 1;
    ClearTraces();
  }
  s.m_bAcquireRestart = 1;
  s.SetAcquisitionMode(kModeMain);
  GetScopeView().UpdateStatusBar();
}

void CMainDelayMain::Update() { BeActiveWhen(this, Mode() == kModeMain); }

// ===== Zoom

void CMainDelayZoom::Action() {
  CSettingArchive& s = Settings();
  const int mode = Mode();
  s.SetCursorSource(s.m_nCursorSourceZoom, 0);
  s.SetAutoScaleTracking(0);
  // The fastest time bases have no room for a zoom: index 0 is refused with model flag 1, and
  // indexes 0 and 1 otherwise.
  const int fastest = s.GetModelFlag() == 1 ? 0 : 1;
  if (s.m_nTimeBaseIndex <= fastest) {
    GetScopeView().ShowMessage(3120, 3211);
    return;
  }
  // At most one of the two restores acts, as roll and XY are different modes. Both need the old
  // mode and format, hence their place before the setters.
  RestoreFromRoll();
  RestoreFromXY();
  s.SetZoomSteps(s.m_nZoomSteps);
  s.SetXYMode(kFormatYT);
  // From main the samples are kept and just a clear is requested; a repeated press in zoom clears
  // the samples without that request; from roll or XY both happen.
  if (mode != kModeZoom) s.m_bClearRequest = 1;
  if (mode != kModeMain) ClearTraces();
  // In Normal sweep a new trigger may be long in coming, so entering zoom while running prepares
  // the overlay at once. The sweep is read after RestoreFromRoll and is therefore the one from
  // before roll.
  if (mode != kModeZoom && s.GetTriggerMode() == kSweepNormal && s.m_bRunning) {
    GetHardware().m_Overlay.InitZoomTraces();
    GetHardware().m_Overlay.ClearBuffers();
  }
  s.SetAcquisitionMode(kModeZoom);
  s.SetZoomPosition(s.GetHorizontalPosition(), s.m_nZoomSteps, 1);
  GetScopeView().UpdateStatusBar();
}

void CMainDelayZoom::Update() { BeActiveWhen(this, Mode() == kModeZoom); }

// ===== Roll

void CMainDelayRoll::Action() {
  CSettingArchive& s = Settings();
  const int mode = Mode();
  const bool roll = mode == kModeRoll, xy = IsXYDisplay();
  s.SetCursorSource(s.m_nCursorSourceRoll, 0);
  // Saved on every press: a second press in roll saves the Auto sweep of roll.
  s.m_nPreRollTriggerMode = static_cast<int16_t>(s.GetTriggerMode());
  // Roll runs in Auto sweep; the user's sweep was stored just above and comes back through
  // RestoreFromRoll.
  if (!roll && s.GetTriggerMode() != kSweepAuto) s.SetTriggerMode(kSweepAuto);
  s.SetAutoScaleTracking(0);
  // Coming from the XY display, the saved words already hold the user's choice. Saving again would
  // overwrite the analyser mode with the 0 set on entering XY.
  if (!roll && !xy) SaveAnalyzerAndMeasureSource();
  if (xy) {
    s.ClearHorizontalNoticeTimes();
    RestoreChannelsBeforeXY();
    CursorOnAShownChannel();
  }
  if (!roll) {
    s.m_nPreRollTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
    // A larger index is a slower time base. While running, a stored 18 is raised to 22; when
    // stopped, 18 is applied unchanged.
    if (s.m_bRunning && s.m_nRollModeTimeBaseIndex < kRollFastestIndex) s.m_nRollModeTimeBaseIndex = kRollFastestIndex;
    s.SetTimeBaseHw(s.m_nRollModeTimeBaseIndex);
    // Read after SetTimeBaseHw, so it takes the roll time base and not the one just saved.
    s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex;
    s.m_dPreRollDelay = s.GetDelay();
  }
  if (mode == kModeZoom) {
    GetScopeView().ClearInfoText();
    s.ClearHorizontalNoticeTimes();
  }
  // Done on entry alone, so a second press in roll keeps an acquisition type chosen since. Leaving
  // roll does not bring the earlier type back.
  if (!roll) {
    s.m_nAcquireType = kTypeNormal;
    s.m_nRecordLength = kShortRecord;
    s.m_bClearRequest = 1;
  }
  GetHardware().m_bRollKeyApply = 1;
  s.SetAcquisitionMode(kModeRoll);
  s.SetXYMode(kFormatYT);
  GetHardware().NotifySettingChanged();
}

void CMainDelayRoll::Update() { BeActiveWhen(this, Mode() == kModeRoll); }

// ===== Time reference

void CMainDelayTimeref::Action() {
  CSettingArchive& s = Settings();
  s.m_bTimeRefKey = 1;
  if (Mode() == kModeRoll) return;
  // Stepping Mitte -> Links -> Rechts -> Mitte keeps the trigger point in place.
  struct Reference {
    uint32_t id;
    int reference;
    double delayStep;
  };
  // The ids do not follow the reference values, hence the table. The steps add up to zero: from 0
  // in the middle, the delay goes to -250, 250 and back to 0.
  static constexpr Reference kReferences[] = {{1163, 1, -250.0}, {1164, 0, -250.0}, {1165, 2, 500.0}};
  const uint32_t id = SelectedId(*this);
  const auto it = std::find_if(std::begin(kReferences), std::end(kReferences), [id](const Reference& r) { return r.id == id; });
  if (it == std::end(kReferences)) {
    LOG_EXCEPTION("CMainDelayTimeref::Action");
    return;
  }
  // Read before SetTimeReference, so the step is added to the delay that belonged to the old
  // reference.
  const double delay = s.GetDelay() + it->delayStep;
  s.SetTimeReference(it->reference);
  s.SetDelay(delay);
  s.ComputeDelayFromParts();
}

void CMainDelayTimeref::Update() {
  // A value outside 0 to 2 leaves the shown option unchanged.
  switch (Settings().m_nTimeReference) {
    case 1:
      SelectById(1163);
      break;
    case 0:
      SelectById(1164);
      break;
    case 2:
      SelectById(1165);
      break;
    default:
      break;
  }
}

// ===== YT/XY display

void CMainDelayMode::Action() {
  CSettingArchive& s = Settings();
  s.SetAutoScaleTracking(0);
  if (Mode() == kModeRoll) {
    // From roll the key always goes to the XY display.
    s.SetCursorSource(s.m_nCursorSourceXY, 0);
    // Roll's own time base is stored before the pre-roll one replaces it, as in RestoreFromRoll,
    // and all of it happens before the mode changes to XY.
    s.m_nRollModeTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
    s.SetTimeBaseHw(s.m_nPreRollTimeBaseIndex);
    s.SetDelay(s.m_dPreRollDelay);
    s.SetMathMode(s.m_nSavedMathMode);
    s.SetAcquisitionMode(kModeXY);
    s.SetXYMode(kFormatXY);
    EnterXYFromRoll();
  } else {
    if (Mode() == kModeZoom) {
      GetScopeView().ClearInfoText();
      s.ClearHorizontalNoticeTimes();
    }
    s.SetAcquisitionMode(kModeXY);
    s.m_bClearRequest = 1;
    switch (SelectedId(*this)) {
      case 1167:  // YT: back to main mode
        s.SetCursorSource(s.m_nCursorSourceMain, 0);
        RestoreChannelsBeforeXY();
        CursorOnAShownChannel();
        s.SetMathMode(s.m_nSavedMathMode);
        s.ClearHorizontalNoticeTimes();
        s.SetXYMode(kFormatYT);
        ClearTraces();
        s.SetAcquisitionMode(kModeMain);
        break;
      case 1168:  // XY
        s.SetCursorSource(s.m_nCursorSourceXY, 0);
        // Has to come before EnterXYFromYT switches the channels on, because the replacement
        // measurement source depends on which channels are shown.
        SaveAnalyzerAndMeasureSource();
        // Peak detect and average are dropped for the XY display together with their record
        // length; normal and high resolution pass through.
        if (s.m_nAcquireType == kTypePeakDetect || s.m_nAcquireType == kTypeAverage) {
          s.m_nAcquireType = kTypeNormal;
          s.m_nRecordLength = kShortRecord;
        }
        s.SetXYMode(kFormatXY);
        if (s.m_bMeasureOn == 1) {
          s.m_bCursorReadout = 0;
          s.m_bMeasureOn = 0;
        }
        EnterXYFromYT();
        break;
      default:
        LOG_EXCEPTION("CMainDelayMode::Action");
        break;
    }
    GetScopeView().UpdateStatusBar();
  }
  // The roll path makes its clear request here.
  s.m_bClearRequest = 1;
}

void CMainDelayMode::Update() {
  BeActiveWhen(this, Mode() == kModeXY);
  SelectById(Settings().m_nXYMode == kFormatYT ? 1167 : 1168);
}

// ===== Acquisition type

void CAcquireNormal::Action() {
  CSettingArchive& s = Settings();
  // Pressing the type already in use leaves a running auto-scale and the picture untouched.
  if (s.m_nAcquireType == kTypeNormal) return;
  EndAutoScale();
  s.m_nAcquireType = kTypeNormal;
  GetHardware().m_Overlay.ClearBuffers();
  s.m_nRecordLength = kShortRecord;
  s.m_bClearRequest = 1;
  GetHardware().NotifySettingChanged();
}

void CAcquireNormal::Update() { BeActiveWhen(this, Settings().m_nAcquireType == kTypeNormal); }

void CAcquirePeakDetect::Action() {
  CSettingArchive& s = Settings();
  if (s.m_nAcquireType == kTypePeakDetect) return;
  EndAutoScale();
  s.m_nRecordLength = kShortRecord;
  // Outside roll the overlay buffers keep their contents.
  if (Mode() == kModeRoll) GetHardware().m_Overlay.ClearBuffers();
  s.m_nAcquireType = kTypePeakDetect;
  s.m_bClearRequest = 1;
  GetHardware().NotifySettingChanged();
}

void CAcquirePeakDetect::Update() { BeActiveWhen(this, Settings().m_nAcquireType == kTypePeakDetect); }

void CAcquireHighRes::Action() {
  CSettingArchive& s = Settings();
  if (s.m_nAcquireType == kTypeHighRes) return;
  EndAutoScale();
  s.m_nAcquireType = kTypeHighRes;
  // High resolution works on the long record, so the other type keys set the short length again
  // when they take over.
  s.m_nRecordLength = kLongRecord;
  GetHardware().NotifySettingChanged();
}

void CAcquireHighRes::Update() { BeActiveWhen(this, Settings().m_nAcquireType == kTypeHighRes); }

// ===== Average

namespace {
constexpr int kAverageLowest = 2, kAverageHighest = 8192;
constexpr uint32_t kAverageFirstId = 1309;  // "2"; one id per doubling up to 1321 "8192"

bool IsAverageCount(int count) {
  // The range test also keeps out 0, which the bit test would accept. 64 & 63 is 0 and passes; 96
  // & 95 is 64 and fails.
  return count >= kAverageLowest && count <= kAverageHighest && (count & (count - 1)) == 0;
}
}  // namespace

// Every press (re)starts the average; the option the press advanced to is not used.
void CAcquireAVG::Action() {
  CSettingArchive& s = Settings();
  EndAutoScale();
  s.m_nAcquireType = kTypeAverage;
  s.m_nRecordLength = kShortRecord;
  s.m_bRedrawRequest = 1;
  GetHardware().NotifySettingChanged();
}

void CAcquireAVG::KeyDown(int key) {
  CSettingArchive& s = Settings();
  const int count = s.m_nAverageCount;
  if (key == key_step::kCodeUp || key == key_step::kCodeDown) {
    const bool up = key == key_step::kCodeUp;
    // Used when the stored count is not a valid one: up lands on 8192, down on 2. From a valid
    // count the clamp holds the ends, as 16384 becomes 8192 and 1 becomes 2.
    int next = up ? kAverageHighest : kAverageLowest;
    if (IsAverageCount(count)) next = std::clamp(up ? count * 2 : count / 2, kAverageLowest, kAverageHighest);
    s.m_nAverageCount = static_cast<int16_t>(next);
    s.m_bRedrawRequest = 1;
    GetMenuManager().RedrawSoftKeyBar();
  } else {
    LOG_EXCEPTION("CAcquireAVG::KeyDown");
  }
  GetHardware().NotifySettingChanged();
}

void CAcquireAVG::Update() {
  CSettingArchive& s = Settings();
  s.m_nMenuCurrent = 14;
  BeActiveWhen(this, s.m_nAcquireType == kTypeAverage);
  const int count = s.m_nAverageCount;
  // Without this test the loop below would show a wrong option: a count of 100 would end on the id
  // of 128.
  if (!IsAverageCount(count)) {
    LOG_EXCEPTION("CAcquireAVG::Update");
    return;
  }
  uint32_t id = kAverageFirstId;
  // Counts the doublings from 2: for 16 it steps at 2, 4 and 8, giving 1312.
  for (int c = kAverageLowest; c < count; c *= 2) ++id;
  SelectById(id);
}

// ===== Autoscale page

void CAutoScaleUndo::Action() {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  s.SetAutoScaleTracking(0);
  s.SetChannelShow(0, s.m_bCh1ShownBeforeAutoScale);
  s.SetChannelShow(1, s.m_bCh2ShownBeforeAutoScale);
  // Follows the two channel restores because it goes by the channels shown.
  s.AdjustCursorSourceToShownChannels();
  s.SetRecallPrevSetting();
  view.SetTimeBaseIndex(s.m_nPrevTimeBaseIndex);
  s.RefreshHardware();
  GetMenuManager().RedrawSoftKeyBar();
}

void CAutoScaleMode::Action() {
  CSettingArchive& s = Settings();
  const auto id = static_cast<int16_t>(SelectedId(*this));
  s.m_nAutoScaleMode = id;
  // Ends the routine for every option; option 1476 then arms it again below.
  EndAutoScale();
  if (id != 1476) return;
  s.m_bAutoScaleActive = 1;
  s.m_bAutoScaleBusy = 1;
  s.SetAutoScaleTracking(1);
  // State 3 restarts at the first channel shown, 0 or 1. With neither shown it stays 3, and other
  // states carry on where they were.
  if (s.m_nAutoScaleState == 3) {
    if (s.m_Channel1.m_bShow) {
      s.m_nAutoScaleState = 0;
    } else if (s.m_Channel2.m_bShow) {
      s.m_nAutoScaleState = 1;
    }
  }
}

void CAutoScaleMode::Update() { SelectById(static_cast<uint32_t>(Settings().m_nAutoScaleMode)); }

void CAutoScaleChannels::Action() {
  EndAutoScale();
  Settings().m_nAutoScaleChannels = static_cast<int16_t>(SelectedId(*this));
}

void CAutoScaleChannels::Update() { SelectById(static_cast<uint32_t>(Settings().m_nAutoScaleChannels)); }

void CAutoScaleAcqMode::Action() {
  EndAutoScale();
  Settings().m_nAutoScaleAcqMode = static_cast<int16_t>(SelectedId(*this));
}

void CAutoScaleAcqMode::Update() { SelectById(static_cast<uint32_t>(Settings().m_nAutoScaleAcqMode)); }

void CAutoScaleBack::Action() { GetScopeView().PressMenuKey(Settings().m_nMenuPrevious); }
