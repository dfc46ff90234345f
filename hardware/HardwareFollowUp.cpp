// The follow-up controllers of a pass of the sampling thread: FFT and math auto-scale,
// scale tracking and the self-calibration batch. They run after the calibration hooks,
// without g_csHardware, change at most a few settings per pass and look at the effect on
// the next one.
#include <cstdint>

#include "hardware/Hardware.h"
#include "hardware/HardwareInternal.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace hardware_area;

namespace {

constexpr int kAutoScaleManual = 1477, kAutoScaleAcqNormal = 1482;
constexpr int kSourceExternal = 2;

CChannel& Record(int channel) { return channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2; }

void RedrawSoftKeys() { GetMenuManager().RedrawSoftKeyBar(); }

// The acquisition type with its record length.
void SetAcquisition(int type, int points) {
  CSettingArchive& s = Settings();
  s.m_nAcquireType = static_cast<int16_t>(type);
  s.m_nRecordLength = points;
}

// ===== Math auto-scale

struct MathFamily {
  // A family with fewer than three functions repeats an id, so FamilyOf can search all three slots
  // without a length. A repeat is harmless because the search ends at the first match.
  int ids[3];
  int32_t CSettingArchive::*scale;
  void (CSettingArchive::*setScale)(int);
};
constexpr MathFamily kMathFamilies[] = {
    {{1080, 1081, 1082}, &CSettingArchive::m_nMathAddScale, &CSettingArchive::SetMathAddScale},
    {{1083, 1083, 1083}, &CSettingArchive::m_nMathMulScale, &CSettingArchive::SetMathMulScale},
    {{1084, 1085, 1085}, &CSettingArchive::m_nMathDivScale, &CSettingArchive::SetMathDivScale},
    {{1174, 1175, 1175}, &CSettingArchive::m_nMathIntegScale, &CSettingArchive::SetMathIntegScale},
    {{1182, 1183, 1183}, &CSettingArchive::m_nMathDiffScale, &CSettingArchive::SetMathDiffScale},
};

// Returns null for a function in no family. RunMathAutoScale then leaves scale, offset and the
// auto flag untouched.
const MathFamily* FamilyOf(int function) {
  for (const MathFamily& family : kMathFamilies) {
    for (int id : family.ids) {
      if (id == function) return &family;
    }
  }
  return nullptr;
}

// ===== Self-calibration batch

// The configurations applied at the first step of each block.
struct BatchBlock {
  // Compared with the counter after it has been raised, so step 1 is the first block. Blocks start
  // 14 steps apart, one step for each range index 0 to 13.
  int step;
  int timeBase;   // -1: by model (step 99)
  int bandwidth;  // -1 unchanged, 0 off, 1 10 kHz
  int shown;      // 0 unchanged, 1 both, 2 channel 1 only, 3 channel 2 only
};
constexpr BatchBlock kBatchBlocks[] = {
    {1, 14, 1, 0},  {15, 14, 0, 1}, {29, 11, 1, 2}, {43, 11, 1, 3},
    {57, 11, 0, 2}, {71, 11, 0, 3}, {85, 14, 1, 1}, {99, -1, -1, 1},
};
// The counter reaches 99 on the closing pass, and FinishSelfCalibrationBatch then parks it at 100,
// where no further range is set up.
constexpr int kBatchEnd = 99, kBatchDone = 100, kOffsetBlock = 85;

void SetBandwidth(int bandwidth) {
  CSettingArchive& s = Settings();
  for (int channel = 0; channel < 2; ++channel) {
    Record(channel).m_nBandwidth = bandwidth;
    s.SetHC595(1, 0);
  }
}

}  // namespace

// Auto-scale and tracking need the levels of a processed record. The batch is called on
// unprocessed passes too, because it advances by the view's idle counters.
void CHardware::RunFollowUpControllers(bool processed) {
  if (processed) {
    RunFFTAutoScale();
    RunMathAutoScale();
    RunScaleTracking();
  }
  RunSelfCalibrationBatch();
}

// ===== FFT and math auto-scale

void CHardware::RunFFTAutoScale() {
  CSettingArchive& s = Settings();
  if (!s.m_bFFTReset) return;
  // The first two passes after a reset are skipped, so the third is the first to judge the levels.
  // The count goes back to zero only when the scale has been accepted, so later scale steps don't
  // wait again here.
  if (++m_nFFTPassCount <= 2) return;
  const CScopeView& view = GetScopeView();
  // While the mean or the minimum lies below -200, the scale index rises one step at a time up to
  // 6. At 6 the level is accepted as it is, which ends the loop.
  if ((view.m_nMathLevelMean < -200 || view.m_nMathLevelMin < -200) && s.m_nFFTScale < 6) {
    if (m_nMathPassCount > 1) {
      s.SetFFTScale(s.m_nFFTScale + 1);
      RedrawSoftKeys();
    }
    return;
  }
  m_nFFTPassCount = 0;
  s.m_bFFTReset = 0;
  s.SetFFTOffset(view.m_nMathLevelMean);
  RedrawSoftKeys();
}

// Makes at most one change of scale or offset per call, picked by where the trace's extremes lie
// around the offset. The branches are tested in order, so each one relies on the limits the
// earlier ones have ruled out.
void CHardware::RunMathAutoScale() {
  CSettingArchive& s = Settings();
  if (!s.m_bMathScaleAuto) return;
  const MathFamily* family = FamilyOf(s.m_nMathFunction);
  if (!family) return;
  const CScopeView& view = GetScopeView();
  const int off = s.m_nMathOffset;
  const int hi = view.m_nMathLevelMax - off, lo = view.m_nMathLevelMin - off;
  const int scale = s.*family->scale;
  // A change waits one pass: the pass after it only clears the change flag.
  const auto stepBack = [this](auto action) {
    // With the flag clear, pass 1 acts and sets it, pass 2 just clears it, and pass 3 may act
    // again on levels measured after the change. Without the idle pass, a second step could be
    // based on levels from before the first one.
    if (m_bMathChanged) {
      m_bMathChanged = false;
      return;
    }
    action();
    m_bMathChanged = true;
  };
  const auto coarser = [&s, family, scale] { (s.*family->setScale)(scale - 1); };
  const auto offset = [&s](int value) {
    s.SetMathOffset(value);
    RedrawSoftKeys();
  };
  if (hi < -193 || hi > 193 || lo < -193 || lo > 193) {
    stepBack(coarser);
  } else if (hi - lo > 360 && scale < 44) {
    stepBack([&] {
      coarser();
      RedrawSoftKeys();
    });
  } else if (hi < 180 && lo > -180 && scale < 44) {
    // The trace fits within 180 either way, so this is the last adjustment. The offset moves by
    // half the gap below the trace: with off 20 and lo -100 it becomes 20 + 80 / 2 = 60, and the
    // auto flag is cleared.
    stepBack([&] {
      s.SetMathOffset(off + (lo + 180) / 2);
      s.m_bMathScaleAuto = 0;
      RedrawSoftKeys();
    });
  } else if (hi > 180 && scale < 44) {
    // Here hi is 181 to 193. The offset is moved if the result stays below 192, otherwise the
    // scale steps down. With lo -100, off 0 gives a new offset of 80, but off 120 would give 200,
    // so the scale changes instead.
    stepBack([&] { 192 - off > lo + 180 ? offset(off + lo + 180) : coarser(); });
  } else if (lo >= -180 || scale >= 44) {
    // Reached when the scale index is 44 or more, or when hi is exactly 180 with lo at -180 or
    // above, which neither strict comparison takes. Nothing is left to adjust, so auto-scaling
    // ends.
    s.m_bMathScaleAuto = 0;
    RedrawSoftKeys();
  } else {
    // Mirror of the case above for lo below -180: the new offset must stay above -192. With off 0
    // and hi 100 it becomes -80.
    stepBack([&] { off + 192 > 180 - hi ? offset(off + hi - 180) : coarser(); });
  }
}

// ===== Self-calibration batch

void CHardware::ApplyBatchConfiguration(bool repaint) {
  CSettingArchive& s = Settings();
  SetAcquisition(4, 1200);
  s.m_nAverageCount = 8;
  s.m_bAcquireRestart = 1;
  s.m_bRedrawRequest = 1;
  for (int channel = 0; channel < 2; ++channel) {
    Record(channel).m_nCoupling = 1;
    s.SetHC595(1, 0);
  }
  s.SetTriggerMode(kSweepAuto);
  s.SetEdgeTriggerSource(kSourceExternal);
  NotifySettingChanged();
  s.RefreshHardware();
  CScopeView& view = GetScopeView();
  view.UpdateStatusBar();
  if (repaint) view.Invalidate();
}

// Works as a state machine over passes, with m_nSamplingCounter as its state. A pass either waits
// for the idle counters or advances one step, applies a block if one starts there, and puts the
// shown channels into a calibration mode.
void CHardware::RunSelfCalibrationBatch() {
  CSettingArchive& s = Settings();
  if (!s.m_bSelfCalRunning) return;
  CScopeView& view = GetScopeView();
  int step = s.m_nSamplingCounter;
  // The counter stays 0 until both idle counts exceed 2, so this setup is repeated on each pass
  // until then.
  if (step == 0) {
    s.SetTimeBaseHw(14);
    SetBandwidth(1);
    ApplyBatchConfiguration(true);
  }
  if (view.m_nSelfCalIdle[0] > 2 && view.m_nSelfCalIdle[1] > 2) {
    view.m_bSelfCalRangeDue = 1;
    s.m_nSamplingCounter = static_cast<int16_t>(++step);
    for (const BatchBlock& block : kBatchBlocks) {
      if (block.step != step) continue;
      // At step 99 the time base index is 0 if the model flag is set and 1 if not.
      s.SetTimeBaseHw(block.timeBase >= 0 ? block.timeBase : s.GetModelFlag() != 0 ? 0 : 1);
      if (block.bandwidth >= 0) SetBandwidth(block.bandwidth);
      if (block.shown != 0) {
        s.SetChannelShow(0, block.shown != 3 ? 1 : 0);
        s.SetChannelShow(1, block.shown != 2 ? 1 : 0);
      }
      if (step == kBatchEnd) {
        s.SetTriggerLevelHw(0, 0);
        s.SetTriggerLevelHw(1, 0);
        s.SetDelay(0.0);
        view.KeyVoltDivIndex(0) = view.KeyVoltDivIndex(1) = 6;
      } else {
        ApplyBatchConfiguration(false);
      }
    }
  } else {
    view.m_bSelfCalRangeDue = 0;
  }
  if (!view.m_bSelfCalRangeDue || step >= kBatchDone) return;
  view.m_bSelfCalRangeDue = 0;
  view.m_nSelfCalPassCount = 0;
  // Clearing the counts makes the next step wait for them to exceed 2 again. From step 85 on, the
  // first count is left alone and just the second one is restarted.
  if (step < kOffsetBlock) view.m_nSelfCalIdle[0] = 0;
  view.m_nSelfCalIdle[1] = 0;
  if (step == kBatchEnd) {
    FinishSelfCalibrationBatch();
    return;
  }
  // Maps each block onto ranges 0 to 13: step 15 gives 0, step 28 gives 13 and step 29 starts
  // again at 0.
  const int range = (step - 1) % 14;
  for (int channel = 0; channel < 2; ++channel) {
    s.SetVoltDivisionHw(channel, range, 0);
  }
  view.UpdateStatusBar();
  s.RefreshHardware();
  // The new range gets 100 ms to take effect before a calibration mode is set on it.
  platform::Sleep(100);
  const int mode = step >= kOffsetBlock ? CAL_MODE_OFFSET_TOP : CAL_MODE_ZERO;
  for (int channel = 0; channel < 2; ++channel) {
    // A hidden channel gets no mode, so blocks 29 to 84 calibrate one channel at a time.
    if (Record(channel).m_bShow) m_SelfCal[channel].SetCalMode(mode);
  }
}

// Runs once the counter has reached 99. It parks the counter before EndCal, then leaves the
// averaging acquisition and applies each channel's recorded volt index.
void CHardware::FinishSelfCalibrationBatch() {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  SetBandwidth(0);
  s.m_nSamplingCounter = kBatchDone;
  view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 100;
  EndCal();
  platform::Sleep(100);
  s.m_nTdcCalWord = 0;
  s.m_bTdcCalDone = 1;
  NotifySettingChanged();
  s.m_nEdgeCoupling = 1;
  s.SetHC595(1, 0);
  SetAcquisition(0, 1200);
  for (int channel = 0; channel < 2; ++channel) {
    s.SetVoltDivisionHw(channel, Record(channel).m_nVoltIndex, 0);
  }
  view.UpdateStatusBar();
}

void CHardware::StartSelfCalibrationRun() {
  CSettingArchive& s = Settings();
  if (s.m_bSelfCalRunning) return;
  platform::DeleteFile("\\Nand Flash\\SelfCalResult.txt");
  CSelfCalibration::ClearCheckBuffer();
  StartCal();
  // The counter must be zero before the running flag is set: the sampling thread ignores the batch
  // until it sees the flag, and would otherwise start from the previous run's step.
  s.m_nSamplingCounter = 0;
  s.m_bSelfCalRunning = 1;
}

// Polls until the running flag clears. It must not be called on the sampling thread, whose passes
// advance the batch. A timeout of 0 fails at once if a run is active.
BOOL CHardware::WaitSelfCalibrationRun(DWORD timeoutMs) {
  CSettingArchive& s = Settings();
  const DWORD start = platform::GetTickCount();
  while (s.m_bSelfCalRunning) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    if (platform::GetTickCount() - start >= timeoutMs) {
      EnableSelfCalibration(FALSE);
      s.m_bSelfCalRunning = 0;
      s.m_bTdcCalDone = 0;
      s.SaveSelfCalFail(0);
      s.SaveSelfCalFail(1);
      s.m_bCalibrationChanged = 1;
      self_calibration::RestoreMenu();
      self_calibration::ShowCalibrationMessage("Self Calibration Failed. Please repeat.\r\n");
      platform::DebugPrintf(">>> Self calibration stalled at step %d\r\n", static_cast<int>(s.m_nSamplingCounter));
      return FALSE;
    }
    platform::Sleep(1);
  }
  return TRUE;
}

// ===== Scale tracking

void CHardware::RunScaleTracking() {
  CSettingArchive& s = Settings();
  if (!s.m_bAutoScaleTracking) return;
  // 0 or 1 tracks that channel alone, 2 tracks both. The channels go first because TrackNoSignal
  // and TrackTimeBase use the counts and settled flags they leave.
  const int target = s.m_nAutoScaleState;
  for (int channel = 0; channel < 2; ++channel) {
    if (target == 2 || target == channel) TrackChannel(channel);
  }
  if (!TrackNoSignal()) {
    TrackTimeBase();
    GetScopeView().m_StatusBar.SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
  }
}

void CHardware::TrackChannel(int channel) {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  CChannel& record = Record(channel);
  // Holds 1 once the channel's scale is accepted and 0 while it still changes; TrackTimeBase reads
  // it that way.
  int32_t& settled = channel == 0 ? s.m_bAutoScaleCh1Pending : s.m_bAutoScaleCh2Pending;
  // Allows one position move per volt step. If the trace is still clipped on a later pass, the
  // scale is made coarser, which permits a new move.
  std::atomic<int32_t>& tried = view.m_bTrackPositionTried[channel];
  const int p = view.m_nAutoScalePeak[channel] - 256;
  const int q = view.m_nAutoScalePeak[2 + channel] - 256;
  const int pos = record.m_nPosition;
  const int v = record.m_nVoltIndex;
  const int limit = view.GetChannelPeakLimit(channel);
  m_Overlay.m_bCh1OnTop = channel == 0 ? 1 : 0;
  const auto coarser = [&] {
    s.SetVoltDivisionHw(channel, v - 1, 0);
    tried = 0;
  };
  // A trace beyond both limits matches neither test and is caught by the span check below, as is
  // one with an end exactly on a limit, such as p 200 with q -180.
  const bool topClipped = p > 180 && q > -180;
  const bool bottomClipped = p < 180 && q < -180;
  if (topClipped || bottomClipped) {
    if (!tried) {
      // With pos 10, a trace from 40 to 200 moves to 10 + 40 + 162 = 212, and one from -200 to -40
      // moves to 10 - 40 - 162 = -192.
      s.SetChannelPosition(channel, topClipped ? pos + q + 162 : pos + p - 162, 0);
      tried = 1;
    } else if (v >= 1 && v <= 11) {
      coarser();
    }
    settled = 0;
    platform::Sleep(10);
    return;
  }
  if (p - q > 360) {
    if (v >= 1 && v <= 11) {
      coarser();
      settled = 0;
    }
    platform::Sleep(10);
    return;
  }
  const int mid = (p + q) / 2;
  const auto accept = [&] {
    settled = 1;
    tried = 0;
    s.SetChannelPosition(channel, pos + mid, 0);
    // The trigger level goes to the middle of the trace, with its sign turned for an inverted
    // channel. Peaks of 100 and -60 give 20, or -20 when inverted.
    s.SetTriggerLevelHw(channel, record.m_bInvert ? -mid : mid);
  };
  const bool large = p >= 180 || q <= -180 || p - q >= 120;
  // A finer scale is tried for a span below 120 that has room on the side where the trace lies. If
  // pos + mid is exactly 0, neither side matches and the scale is accepted.
  const bool finer = !large && ((p + pos < limit && pos + mid > 0) || (q + pos > -limit && pos + mid < 0));
  if (!finer) {
    m_nNoSignalCount[channel] = 0;
    accept();
    return;
  }
  if (v >= 1 && v <= 10) {
    s.SetVoltDivisionHw(channel, v + 1, 0);
    tried = 0;
    if (channel == 0) {
      NotifySettingChanged();
    } else {
      settled = 0;
    }
    s.SetChannelPosition(channel, mid > 0 ? 190 : -190, 0);
  } else if (v == 11) {
    // Index 11 is the finest step used here. The count survives while no signal is detected, so
    // TrackNoSignal can add it up over passes.
    if (GetMeasurement().DetectAutoScaleChannel() != 3) m_nNoSignalCount[channel] = 0;
    accept();
  }
  if (channel == 1) platform::Sleep(10);
}

// Returns true on the pass that gives up tracking, so the caller skips the time base. That takes a
// count of 4 at volt index 11, on both channels if both are shown.
bool CHardware::TrackNoSignal() {
  CSettingArchive& s = Settings();
  const bool shown1 = s.m_Channel1.m_bShow != 0, shown2 = s.m_Channel2.m_bShow != 0;
  const auto noSignal = [] { return GetMeasurement().DetectAutoScaleChannel() == 3; };
  bool giveUp = false;
  if (shown1 && shown2) {
    if (s.m_Channel1.m_nVoltIndex == 11 && s.m_Channel2.m_nVoltIndex == 11 && noSignal()) {
      ++m_nNoSignalCount[0];
      ++m_nNoSignalCount[1];
      giveUp = m_nNoSignalCount[0] >= 4 && m_nNoSignalCount[1] >= 4;
    }
  } else if (shown1 || shown2) {
    const int channel = shown1 ? 0 : 1;
    if (Record(channel).m_nVoltIndex == 11 && noSignal()) giveUp = ++m_nNoSignalCount[channel] >= 4;
  }
  if (!giveUp) return false;
  SetAcquisition(0, 1200);
  GetScopeView().ShowMessage(3010, 3201);
  if (shown1 != shown2) {
    s.SetChannelShow(0, s.m_bCh1ShownBeforeAutoScale);
    s.SetChannelShow(1, s.m_bCh2ShownBeforeAutoScale);
  }
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
  s.SetAutoScaleTracking(0);
  const int saved = s.m_nPrevAcquireType;
  if (saved == 0 || saved == 1) {
    SetAcquisition(0, 1200);
  } else if (saved == 3) {
    SetAcquisition(3, 12000);
  } else {
    // Other types keep the 1200 points set above.
    s.m_nAcquireType = static_cast<int16_t>(saved);
  }
  return true;
}

void CHardware::TrackTimeBase() {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  const bool shown1 = s.m_Channel1.m_bShow != 0, shown2 = s.m_Channel2.m_bShow != 0;
  const bool settled1 = s.m_bAutoScaleCh1Pending != 0, settled2 = s.m_bAutoScaleCh2Pending != 0;
  const bool ready = s.m_nAutoScaleState == 2 ? settled1 && settled2 && shown1 && shown2
                                              : (settled1 && shown1) || (settled2 && shown2);
  if (!ready) return;
  // The counter arrives as two 16-bit halves: high 2 and low 5 give 131077. A zero reading falls
  // back on the last non-zero count.
  int count = static_cast<int>(uint32_t{m_wCounterHigh} << 16 | m_wCounterLow);
  if (count == 0) {
    count = m_nTrackCount;
  } else {
    m_nTrackCount = count;
  }
  const int current = s.m_nTimeBaseIndex;
  const int index = s.FindTimeBaseIndexForCount(current, count);
  if (index != current) {
    s.m_bAutoTrackEnabled = 0;
    view.m_nTrackSettledCount = 0;
    s.m_nAutoTrackStep = s.CheckAutoTrackRange(index, count) ? 1 : 0;
    s.m_nEdgeCoupling = 1;
    s.SetHC595(1, 0);
    s.SetTimeBaseHw(index);
    view.SetTimeBaseIndex(index);
    NotifySettingChanged();
    for (int channel = 0; channel < 2; ++channel) {
      if (Record(channel).m_bShow) s.SetVoltDivisionHw(channel, Record(channel).m_nVoltIndex, 0);
    }
    // The rest waits for a pass on which the index no longer changes, since the count must first
    // be measured at the new time base.
    return;
  }
  s.m_bAutoTrackEnabled = 1;
  // Wrapping to 3 rather than 0 keeps the test for 2 below from firing a second time without a
  // time base change.
  if (++view.m_nTrackSettledCount > 1000) view.m_nTrackSettledCount = 3;
  const bool manual = s.m_nAutoScaleMode == kAutoScaleManual;
  if (manual && view.m_nTrackSettledCount == 2) {
    s.m_bAutoScaleActive = 0;
    s.m_bAutoScaleBusy = 0;
    s.SetAutoScaleTracking(0);
    s.m_nAutoScaleEndTick = static_cast<int32_t>(platform::GetTickCount());
  }
  if (s.m_nAutoTrackStep && s.IsAutoTrackDone(index, count)) {
    s.m_nAutoTrackStep = 0;
    s.m_nEdgeCoupling = 1;
    s.SetHC595(1, 0);
  }
  // Normal sweep is chosen only in manual mode with a saved trigger mode other than auto.
  s.SetTriggerMode(s.m_nAutoScaleTriggerMode == kSweepAuto ? kSweepAuto : manual ? kSweepNormal : kSweepAuto);
  if (s.m_nAutoScaleAcqMode == kAutoScaleAcqNormal) {
    SetAcquisition(0, 1200);
  } else {
    switch (s.m_nPrevAcquireType) {
      case 1: SetAcquisition(1, 12000); break;
      case 0:
      case 2: SetAcquisition(s.m_nPrevAcquireType, 1200); break;
      case 4:
        SetAcquisition(4, 1200);
        s.m_nAverageCount = s.m_nPrevAverageCount;
        break;
      default: SetAcquisition(s.m_nPrevAcquireType, s.m_nPrevRecordLength); break;
    }
  }
  // Tracking itself is switched off above in manual mode alone; otherwise later passes go on
  // following the signal with these two flags clear.
  s.m_bAutoScaleActive = 0;
  s.m_bAutoScaleBusy = 0;
}
