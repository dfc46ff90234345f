// The processing of an acquisition: the trace store's steps on the fresh raw record in
// their fixed order under g_csHardware, then the measurements, which read the traces
// under it too (the GUI thread's scale and position keys rewrite stopped traces), and
// the calibration hooks without it. Runs on the sampling thread.
#include <algorithm>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/HardwareInternal.h"
#include "measure/Measurement.h"
#include "platform/Clock.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace hardware_area;

namespace {

constexpr DWORD kMathInterval = 100, kMeasureInterval = 333;

bool Is2G() { return Settings().GetModelFlag() != 0; }

int16_t ShownCode(bool ch1, bool ch2) { return ch1 && ch2 ? 2 : ch1 ? 0 : ch2 ? 1 : 3; }

// The fast time-base builders of the model in use, channel 1 then channel 2.
void BuildFastRecords(CScopeGraph& graph, const CHardware::AcquisitionPass& pass, int16_t code) {
  const CSettingArchive& s = Settings();
  const auto index = static_cast<int16_t>(s.m_nTimeBaseIndex);
  const int16_t type = s.m_nAcquireType;
  const auto status = static_cast<uint16_t>(pass.status & 0xF);
  if (Is2G()) {
    graph.BuildRecordCh1For2GS(index, type, code, pass.dotMode, pass.tdcCount, status);
    graph.BuildRecordCh2For2GS(index, type, code, pass.dotMode, pass.tdcCount, status);
  } else {
    graph.BuildRecordCh1For1GS(index, type, code, pass.dotMode, pass.tdcCount, status);
    graph.BuildRecordCh2For1GS(index, type, code, pass.dotMode, pass.tdcCount, status);
  }
}

}  // namespace

bool CHardware::ProcessAcquisition(const AcquisitionPass& pass) {
  dAcquisitionStep = 24;
  CSettingArchive& s = Settings();
  CScopeGraph& graph = m_Overlay;
  const bool running = s.m_bRunning != 0;
  const int mode = s.GetAcquisitionMode();
  const bool roll = mode == kModeRoll;
  const bool keyAdjusting = m_bKeyAdjusting != 0;
  const int type = s.m_nAcquireType;
  const int32_t index = s.m_nTimeBaseIndex;
  const int32_t sweep = s.m_nTriggerMode;
  const double excess = s.GetDelay() - (s.GetMaxDelay() - 300.0);
  int16_t code = running ? pass.shownCode : ShownCode(s.m_bCh1Running != 0, s.m_bCh2Running != 0);
  // The stopped record was taken at or above the limit index of the fast steps.
  const bool stoppedFast = s.m_nStopTimeBaseIndex >= StoppedLimitIndex(type);
  {
    std::lock_guard lock(g_csHardware);
    if (RecordStale(pass)) return false;
    if (pass.freeRunning) HoldFrame();
    if (roll) {
      const bool shortRecord = type == 0 || type == 2 || type == 4;
      const int32_t limit = shortRecord ? 1200 : 12000;
      const int32_t shift = m_nTriggerColumn * 20 / (shortRecord ? 10 : 1);
      if (shift < limit) {
        graph.RollRawRecord(shift);
        graph.ClearRollGap(static_cast<int16_t>(shift));
      }
      if (!running) {
        graph.ShiftStoppedRawRecord();
        if (GetReadSkipRatio(0) < 1.0) graph.SpreadSparseRawRecord();
      }
    }
    if (running && !keyAdjusting && excess > 0.0 && index >= (Is2G() ? 5 : 6)) {
      // A 12,000-point type holds one read sample where the fast step below spans it over
      // its points: its samples move by the excess in samples, so that the step places
      // them where the excess puts the record (moved by the excess in points, they left
      // the samples the step reads empty: a blank screen, or its last sixth).
      graph.ShiftRawRecord(excess / CScopeGraph::UpperFastExpansion(Is2G(), index, type), s.m_nRecordLength);
    }
    // Finer, where the trigger's phase places the codes: they move on by the addresses the
    // delay asks past the read window's limit (its part of an address the phase places).
    const bool placedByPhase = running && !keyAdjusting && index < (Is2G() ? 5 : 6);
    graph.ShiftRawHead(placedByPhase ? RunningReadPlace().head : 0);
    if (!roll && !running && !keyAdjusting) {
      graph.RescaleStoppedRawRecord();
      if (GetReadSkipRatio(0) < 1.0 && stoppedFast) graph.SpreadSparseRawRecord();
    }
    if (mode == kModeZoom) {
      CalcZoomTriggerColumn(m_nZoomTriggerAddress / (Is2G() ? 1000 : 100));
      if (!keyAdjusting) {
        graph.RescaleZoomRawRecord();
        if (GetZoomReadSkipRatio(0) < 1.0) graph.SpreadSparseZoomRecord(pass.tdcCount);
      }
    }
    if (!roll) graph.ClearRawAfterColumn();
    if (!roll && !running && sweep == kSweepNormal && m_bNormalRecord == 0) graph.ClearBuffers();
    m_bDataValid = 0;
    if (!keyAdjusting) {
      const bool untriggered = pass.triggered == 0;
      const bool leftOut = (!running && sweep != kSweepAuto && untriggered) ||
                           (running && sweep == kSweepNormal && !roll && untriggered) || g_nSkipCount != 0;
      if (!leftOut) {
        graph.ConvertRawCh1(index, code);
        graph.ConvertRawCh2(index, code);
      }
    }
    dAcquisitionStep = 25;
    // Averaging bookkeeping: a slow record counts once, at the first pass that reads it
    // (the pass after one that read a record whole), whether it reads it as it fills or,
    // where it filled before its trigger (the screen a record's length before it), whole:
    // the sums take each record read whole, and counted only when read as it fills, records
    // read whole at once were summed over a count left at 0 (a -1 V to 2 V square shown at
    // 3.3 V to 9.3 V after two records).
    bool newSample = true;
    if (index >= 22 && type == 4 && !roll) {
      newSample = m_bPrevRecordComplete == 1;
      m_bPrevRecordComplete = m_bRecordComplete.load();
    }
    if (running && type == 4 && !keyAdjusting) {
      if (s.m_bRedrawRequest) {
        s.m_nAverageDone = 0;
        s.m_bRedrawRequest = 0;
        graph.ResetAverage();
      } else if (newSample && s.m_nAverageDone != s.m_nAverageCount) {
        ++s.m_nAverageDone;
      }
    }
    if (!(!running && stoppedFast) && !keyAdjusting) BuildFastRecords(graph, pass, code);
    m_bDataValid = 1;
    if (s.m_bDcTuning) graph.MeasureFlatness();
    if (type == 3 && !keyAdjusting) graph.ApplyHighResolution(type);
    if (type == 4 && !s.m_bRedrawRequest && !keyAdjusting && sweep != kSweepSingle) {
      graph.AccumulateAverage(code, type, m_bRecordComplete);
    }
    if (!keyAdjusting && excess > 0.0) {
      graph.ShiftZoomRecord(excess, s.m_nRecordLength);
      // A stopped record is read at the delay itself, its empty head placed with it.
      if (running && !graph.HeadPlaced()) graph.ClearRecordHead(excess, s.m_nRecordLength);
    }
    bool mathUpdated = false;
    if (m_nMathPassCount > 1 && !keyAdjusting) {
      const DWORD now = platform::GetTickCount();
      // While the math or FFT fit runs, every second pass recomputes the trace, so that the
      // fit always reads the levels of the scale it set last.
      const bool fitting = s.m_bMathScaleAuto || s.m_bFFTReset;
      if (fitting || now - m_Overlay.m_dwLastMathUpdate > kMathInterval) {
        graph.UpdateMathAndFFT();
        m_Overlay.m_dwLastMathUpdate = now;
        mathUpdated = true;
      }
      m_nMathPassCount = 0;
    }
    ++m_nMathPassCount;
    if (m_nAcquisitionsSinceChannelOn < 1000) ++m_nAcquisitionsSinceChannelOn;
    // A stopped record is processed only when something changed: what this pass held
    // back for its intervals, and a channel switched on, which shows after its second
    // pass, come with a pass of their own.
    if (!running) {
      if (m_nAcquisitionsSinceChannelOn <= 1) OwePass(platform::GetTickCount());
      if (m_bNewsPass && !mathUpdated && !keyAdjusting && (s.m_nMathMode == 1 || s.m_nMathMode == 2))
        OwePass(m_Overlay.m_dwLastMathUpdate + kMathInterval + 1);
    }
    if (!running && !keyAdjusting) {
      graph.RescaleStoppedCh1(s.m_Channel1.m_nPosition, s.m_nStopCh1Position,
                              static_cast<int16_t>(s.m_Channel1.m_nVoltIndex), s.m_nStopCh1VoltDivIndex);
      graph.RescaleStoppedCh2(s.m_Channel2.m_nPosition, s.m_nStopCh2Position,
                              static_cast<int16_t>(s.m_Channel2.m_nVoltIndex), s.m_nStopCh2VoltDivIndex);
    }
    // Under a key's preview the pass built no traces: the screen shows the preview, drawn
    // from the backup traces, which stay the record as it was taken (its time base and
    // volts/div), for the next step of the hold and for the measurement after the release.
    // (Taken for the backup, the preview was measured in the columns of the record's own
    // time base: one stretched two-fold read half the frequency.)
    if (!keyAdjusting) {
      if (pass.readOutPassed) {
        graph.SaveTraceBackup();
      } else {
        graph.RestoreTraceBackup();
      }
      StartPreviewsFromBackup();
    }
    ++m_nStoredRecords;
    m_nStoredShownCode = code;
  }
  RunMeasurements(pass, code);
  RunCalibrationHooks();
  return true;
}

bool CHardware::ReadoutsShown() {
  const CSettingArchive& s = Settings();
  return s.m_bMeasureOn || std::any_of(std::begin(s.m_nMeasureSlotKind), std::end(s.m_nMeasureSlotKind),
                                       [](int16_t kind) { return kind != 3; });
}

bool CHardware::MeasurementDue() const {
  const CSettingArchive& s = Settings();
  return s.m_bFFTReset || s.m_bMathScaleAuto || m_bMeasureFirstRecord ||
         platform::GetTickCount() - m_dwMeasureTime > kMeasureInterval;
}

void CHardware::RunMeasurements(const AcquisitionPass& pass, int16_t shownCode) {
  dAcquisitionStep = 26;
  CSettingArchive& s = Settings();
  const bool publish = pass.freeRunning;
  CMeasurement& measurement = GetMeasurement();
  const int32_t points = std::clamp<int32_t>(s.m_nRecordLength, 0, CScopeGraph::kTracePoints);
  const bool horizontalCalibration = m_bHorizCalRunning != 0;
  std::vector<uint16_t> calibrationTrace;
  {
    std::lock_guard lock(g_csHardware);
    if (RecordStale(pass)) return;
    measurement.FindRecordPeaks(std::span(m_Overlay.m_pTraceCh1.get(), points),
                                std::span(m_Overlay.m_pTraceCh2.get(), points));
    if (horizontalCalibration) calibrationTrace.assign(m_Overlay.m_pTraceCh1.get(), m_Overlay.m_pTraceCh1.get() + points);
  }
  // The calibration may show its result, so it works on a copy, without the lock.
  if (horizontalCalibration) measurement.CalcHorizontalCalibration(calibrationTrace);
  if (!s.m_bFFTReset && !s.m_bMathScaleAuto) {
    if (!ReadoutsShown()) return;
    if (!MeasurementDue()) {
      if (!s.m_bRunning && m_bNewsPass) OwePass(m_dwMeasureTime + kMeasureInterval + 1);
      return;
    }
    m_dwMeasureTime = platform::GetTickCount();
  }
  // The measurement proper: a change may have come since the look above.
  dAcquisitionStep = 27;
  // The first record after a change of a running acquisition's settings is shown at once,
  // not at the readout timer's next second: until then the readouts say what they said
  // before the change.
  bool firstRecord = false;
  {
    std::lock_guard lock(g_csHardware);
    if (RecordStale(pass)) return;
    firstRecord = std::exchange(m_bMeasureFirstRecord, false) && s.m_bRunning;
    MeasureStore(shownCode + 1);
  }
  // A changed stopped record is not measured again: its readouts pick the new texts now,
  // as the readout timer does, not at the timer's next second; so do a free-running
  // record's, whose frame waits for them.
  if ((!s.m_bRunning && m_bNewsPass) || firstRecord || publish)
    GetScopeView().PostMessage(platform::WM_TIMER, TIMER_READOUT_REFRESH);
}

void CHardware::MeasureStore(int activeChannels) {
  const CSettingArchive& s = Settings();
  const bool zoom = s.GetAcquisitionMode() == kModeZoom;
  const uint16_t* ch1 = zoom ? m_Overlay.m_pZoomTraceCh1.get() : m_Overlay.m_pTraceCh1.get();
  const uint16_t* ch2 = zoom ? m_Overlay.m_pZoomTraceCh2.get() : m_Overlay.m_pTraceCh2.get();
  const uint16_t* math = zoom ? m_Overlay.m_pZoomTraceMath.get() : m_Overlay.m_pTraceMath.get();
  const auto calc = zoom ? &CMeasurement::ZoomCalcMeasure : &CMeasurement::CalcMeasure;
  (GetMeasurement().*calc)(s.m_nRecordLength, ch1, ch2, math, s.m_Channel1.m_nPosition, s.m_Channel2.m_nPosition,
                           s.m_nMathOffset, s.m_nFFTOffset, activeChannels, s.m_nMathMode);
  // A scale preview measures nothing (the pass leaves it); markers off place none.
  if (s.m_bMeasureOn != 0 && m_bKeyAdjusting == 0) m_nMarkedRecord = m_nStoredRecords;
}

void CHardware::MeasureDrawnRecord() {
  if (Settings().m_bMeasureOn == 0 || m_nMarkedRecord == m_nStoredRecords) return;
  MeasureStore(m_nStoredShownCode + 1);
}

void CHardware::MeasureShownTraces(int channels) {
  const CSettingArchive& s = Settings();
  std::lock_guard lock(g_csHardware);
  const int32_t takenAt = m_nBackupTimeBaseIndex;
  const bool previewed = s.m_bRunning != 0 && s.GetAcquisitionMode() == kModeMain && takenAt != s.m_nTimeBaseIndex;
  CScopeGraph& g = m_Overlay;
  const auto shown = [&](const auto& trace, const auto& backup) { return (previewed ? backup : trace).get(); };
  GetMeasurement().CalcMeasureTakenAt(previewed ? takenAt : s.m_nTimeBaseIndex, s.m_nRecordLength,
                                      shown(g.m_pTraceCh1, g.m_pBackupTraceCh1), shown(g.m_pTraceCh2, g.m_pBackupTraceCh2),
                                      shown(g.m_pTraceMath, g.m_pBackupTraceMath), s.m_Channel1.m_nPosition,
                                      s.m_Channel2.m_nPosition, s.m_nMathOffset, s.m_nFFTOffset, channels, s.m_nMathMode);
  // The main window's traces: in zoom mode the markers now stand where the zoom pane's
  // frames would not place them, and the next frame places them anew.
  if (s.GetAcquisitionMode() == kModeZoom) m_nMarkedRecord = UINT64_MAX;
}

void CHardware::RunCalibrationHooks() {
  const bool running = Settings().m_bSelfCalRunning != 0;
  CScopeView& view = GetScopeView();
  if (running) ++view.m_nSelfCalPassCount;  // counted before the engines look at it
  const int r1 = m_SelfCal[0].Calibrating(m_Overlay.m_pRawCh1.get());
  const int r2 = m_SelfCal[1].Calibrating(m_Overlay.m_pRawCh2.get());
  if (!running) return;
  const int results[] = {r1, r2};
  for (int channel = 0; channel < 2; ++channel) {
    if (results[channel] == 0) {
      ++view.m_nSelfCalIdle[channel];
    } else {
      view.m_nSelfCalIdle[channel] = 0;
    }
  }
}
