// The measurement pass of zoom mode: the zoom window measured into the zoom record, the
// main window alongside into the main record, and the main window's results in the
// tables where the zoom window shows too small a signal or less than a period.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "measure/MeasurementInternal.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace measurement;

namespace {

size_t ModePoints(int mode) { return mode == 0 ? 12000 : mode == 1 ? 1200 : kWorkPoints; }

// Largest minus smallest code of a work trace; code 0 counts like any other.
int WorkSpan(const WorkTrace& w) {
  int high = 0, low = 512;
  for (uint16_t code : w) {
    high = std::max<int>(high, code);
    low = std::min<int>(low, code);
  }
  return static_cast<int16_t>(high - low);
}

// The main window can stand in for trace k: a span of 20 codes, period markers at least
// 10 points apart and a period of the trace measured. (A main window whose samples cover
// part of the screen spans 20 codes from its empty columns; without a period of its own it
// gave its empty numbers: Freq. 0.000 mHz, Period 0.000 ns beside a flat pane.)
bool MainWindowUsable(const MeasureResult& main, int mainSpan, int k) {
  return mainSpan >= 20 &&
         std::abs(static_cast<int>(main.m_fPeriodMarker[1]) - static_cast<int>(main.m_fPeriodMarker[0])) >= 10 &&
         main.m_fPeriodPerTrace[k] != 0.0f;
}

// The main window's time results in table t in place of those of trace k's zoom window:
// the edges, widths, duties, frequency, period and cycle mean, and the Average where the
// pane holds a period of its own (its edges' span and a period too short to read). A pane
// without one, flat or showing less than a period, reads the mean of its own samples, as
// the main window does without a period (the main window's mean of a square stood beside
// a flat pane's Min above it).
void FormatMainTimeResults(Pass& p, int t, int k) {
  p.FormatInto(t, false, {4, 8, 2, 3, 5, 6, 12, 11, 17});
  if (p.Span(k) >= 20 && p.Period(k) != 0) p.FormatInto(t, false, {14});
}

}  // namespace

void CMeasurement::ZoomCalcMeasure(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                                   int ch1Position, int ch2Position, int mathOffset, int fftOffset, int activeChannels,
                                   int mathMode) {
  if (ScalePreviewShown()) return;
  CScopeGraph& graph = GetHardware().m_Overlay;
  const int32_t followed = m_nLastMarkerSlot;
  // Twice when the readout the markers follow changed with this record (see CalcMeasure).
  for (int run = 0; run < 2 && (run == 0 || m_nLastMarkerSlot != followed); ++run)
    ZoomCalcMeasureOn(points, ch1, ch2, math, graph.m_pTraceCh1.get(), graph.m_pTraceCh2.get(),
                      graph.m_pTraceMath.get(), ch1Position, ch2Position, mathOffset, fftOffset, activeChannels,
                      mathMode);
}

void CMeasurement::ZoomCalcMeasureOn(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                                     const uint16_t* mainCh1, const uint16_t* mainCh2, const uint16_t* mainMath,
                                     int ch1Position, int ch2Position, int mathOffset, int fftOffset,
                                     int activeChannels, int mathMode) {
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csResults);
  ++m_nMeasurePasses;
  Pass p(*this, static_cast<int16_t>(activeChannels), static_cast<int16_t>(mathMode), ch1Position, ch2Position,
         mathOffset, fftOffset);
  p.zoomPass = true;
  CSettingArchive& s = p.s;
  const int tb = s.m_nTimeBaseIndex;
  const int zoomTb = s.CalcOffsetTimeBaseIndex();
  p.ChooseModes(points, zoomTb);
  p.spacing[0] = RecordSpacing(s, tb);
  p.spacing[1] = RecordSpacing(s, zoomTb);
  m_MainWindow = p.window[0] = MainWindowOf(s, points);
  m_ZoomWindow = p.window[1] = ZoomWindowOf(s, points);

  MeasureResult& z = m_Zoom;
  MeasureResult& r = m_Main;
  const size_t needed = ModePoints(p.reduction);
  const int v1 = s.m_Channel1.m_nVoltIndex, v2 = s.m_Channel2.m_nVoltIndex;
  SetZoomScaleFactors(v1, v2, zoomTb);
  SetScaleFactors(v1, v2, tb);
  WorkTrace zoom1, zoom2, main1, main2;
  ReduceToWorkTraces(p.reduction, std::span(ch1, needed), std::span(ch2, needed), zoom1, zoom2);
  ReduceToWorkTraces(p.reduction, std::span(mainCh1, needed), std::span(mainCh2, needed), main1, main2);
  const double position = s.GetHorizontalPosition();
  const double delay = s.GetDelay();
  // The main window's statistics read its kept extremes: refresh them from the main
  // record first, then scan the zoom record (whose points the markers use, and whose
  // samples decide whether the trace is measured), each over its own window.
  auto scan = [&](const uint16_t* mainTrace, const uint16_t* zoomTrace, int k) {
    const bool spectrum = k == 2 && p.fft;
    p.Bound(false, mainTrace, spectrum);
    p.Bound(true, zoomTrace, spectrum);
    p.ScanExtremes(mainTrace, k, m_KeptMain, k < 2 ? delay : 0.0, m_MainWindow);
    p.ScanExtremes(zoomTrace, k, m_KeptZoom, k < 2 ? position : 0.0, m_ZoomWindow);
  };

  // Channel 1.
  scan(mainCh1, ch1, 0);
  const int mainSpan1 = WorkSpan(main1);
  PrepareZoomPowerTraces(zoom1, zoom2, p.position[0], p.position[1]);
  PreparePowerTraces(main1, main2, p.position[0], p.position[1]);
  CalcZoomLevelStatistics(zoom1, zoom1, 0, p.position[0], p.position[1], p.mathOffset);
  CalcLevelStatistics(main1, main1, 0, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(true, ch1, 0, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(false, mainCh1, 0, p.position[0], p.position[1], p.mathOffset);
  ZoomMarkers(p, 0);
  p.TakeNumbers(z, 0);
  ScaleZoomResults(1, z.m_fVoltsPerCodeCh1, p.active);
  ScaleResults(1, r.m_fVoltsPerCodeCh1, p.active);
  if (p.ch1Active) {
    p.FormatAll(kC1, true);
    ZoomChannel1Fallback(p, mainSpan1);
  }

  // Channel 2.
  scan(mainCh2, ch2, 1);
  const int mainSpan2 = WorkSpan(main2);
  CalcZoomLevelStatistics(zoom2, zoom2, 1, p.position[0], p.position[1], p.mathOffset);
  CalcLevelStatistics(main2, main2, 1, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(true, ch2, 1, p.position[0], p.position[1], p.mathOffset);
  p.MeasureAtOwnSpacing(false, mainCh2, 1, p.position[0], p.position[1], p.mathOffset);
  ZoomMarkers(p, 1);
  p.TakeNumbers(z, 1);
  PairDelayPhase(z, 1, 0, z.m_fDelay, z.m_fPhase);
  ScaleZoomResults(2, z.m_fVoltsPerCodeCh2, p.active);
  ScaleResults(2, r.m_fVoltsPerCodeCh2, p.active);
  CalcZoomPower(r.m_fVoltsPerCodeCh1, r.m_fVoltsPerCodeCh2);
  if (p.ch2Active) p.FormatAll(kC2, true);
  // W2 on the zoom record.
  if (z.m_fPeriodPerTrace[1] == 0.0f) p.Set(kC2, {7}, p.noEdges);
  if (p.ch2Active) ZoomChannel2Fallback(p, mainSpan1, mainSpan2);
  p.AbsentChannelRules();

  if (p.thirdMode != 0) {
    SetMathScaleFactor(p.mathSetting, zoomTb);
    ReduceToWorkTrace(p.reduction, std::span(math, needed), zoom1);
    ReduceToWorkTrace(p.reduction, std::span(mainMath, needed), main1);
    scan(mainMath, math, 2);
    const int offset = p.thirdMode == kMathOn ? p.mathOffset : p.fftOffset;
    CalcZoomLevelStatistics(zoom1, zoom1, 2, offset, offset, offset);
    CalcLevelStatistics(main1, main1, 2, p.position[0], p.position[1], p.mathOffset);
    if (!p.fft) {
      p.MeasureAtOwnSpacing(true, math, 2, offset, offset, offset);
      p.MeasureAtOwnSpacing(false, mainMath, 2, p.position[0], p.position[1], p.mathOffset);
    }
    KeepMathLevels(main1, offset);
    ZoomMarkers(p, 2);
    p.TakeNumbers(z, 2);
    if (p.fft) {
      z.m_fTMax += 300.0f;
      z.m_fTMin += 300.0f;
    }
    ScaleZoomMathResults(r.m_fUnitsPerCodeMath);
    // The main window's third-trace results are shown by the fallbacks: scale them too.
    ScaleMathResults(r.m_fUnitsPerCodeMath);
    ThirdTraceTexts(p, true);
    ZoomPairTexts(p);
    PairShownRule(p);
  }
  if (p.both) ZoomThirdTraceFallback(p, mainSpan2);
  MathOffRule(p);
  ZoomActiveChannelRule(p);
  p.NoSampleRule();
  p.FollowReadouts(4515, "CMeasurement::ZoomCalcMeasure");
}

// M1 on the zoom record; the markers then stand in the zoom pane.
void CMeasurement::ZoomMarkers(Pass& p, int k) {
  if (!p.MarkersOn() || p.s.m_nMarkerReadout != k || !p.sampled[k]) return;
  p.s.m_bZoomMeasureFlag = 0;
  if (k == 2 && p.s.m_nMarkerTimeKind == 4) {
    platform::DebugPrintf(">>>>>>>>>2 zoom_ppw_start : %d %d = %d\r\n", static_cast<int>(m_Zoom.m_fPosWidthMarker[0]),
                          static_cast<int>(m_Zoom.m_fPosWidthMarker[1]), static_cast<int>(m_Zoom.m_fPosWidth));
  }
  p.PlaceTraceMarkers(m_Zoom, k);
}

// ZW1.
void CMeasurement::ZoomChannel1Fallback(Pass& p, int mainSpan1) {
  bool noEdges = false;
  if (p.NoEdges(0, 20)) {
    if (!MainWindowUsable(m_Main, mainSpan1, 0)) {
      p.Set(kC1, {27, 28, 29, 30, 5, 6}, p.noEdges);
      p.DutyWordRule(kC1);
      noEdges = true;
    } else {
      p.PlaceMainWindowMarkers(m_Main, 0);
      FormatMainTimeResults(p, kC1, 0);
      p.TakeEdgesFound(false, 0);
    }
  }
  if (p.Span(0) < 20) p.Set(kC1, {11, 12}, p.noEdges);
  if (p.s.m_nMarkerReadout == 0 && p.sampled[0] && p.KeepTimeCursors(noEdges, p.Span(0)) == 2) {
    platform::DebugPrintf(">>>>>>>>> case 1\r\n");
  }
  p.ResolutionRule(kC1, 0);
}

// ZW3.
void CMeasurement::ZoomChannel2Fallback(Pass& p, int mainSpan1, int mainSpan2) {
  MeasureResult& z = m_Zoom;
  MeasureResult& r = m_Main;
  const bool mainUsable = MainWindowUsable(r, mainSpan2, 1);
  bool noEdges = false;
  if (p.NoEdges(1, 20)) {
    if (!mainUsable) {
      noEdges = true;
    } else {
      p.PlaceMainWindowMarkers(r, 1);
      FormatMainTimeResults(p, kC2, 1);
      p.TakeEdgesFound(false, 1);
    }
  }
  if (p.both) {
    PairDelayPhase(z, 0, 1, z.m_fDelay, z.m_fPhase);
    z.m_fDelay *= z.m_fTimePerPoint;
    p.FormatInto(kC1, true, {1, 7});
    if (z.m_fPeriodPerTrace[0] == 0.0f) p.Set(kC1, {7}, p.noEdges);
    if (p.NoEdges(0, 20) || p.NoEdges(1, 20)) {
      if (mainUsable && mainSpan1 >= 20) {
        PairDelayPhase(r, 0, 1, r.m_fDelay, r.m_fPhase);
        r.m_fDelay *= r.m_fTimePerPoint;
        p.FormatInto(kC1, false, {1, 7});
        PairDelayPhase(r, 1, 0, r.m_fDelay, r.m_fPhase);
        r.m_fDelay *= r.m_fTimePerPoint;
        p.FormatInto(kC2, false, {1, 7});
      } else {
        for (int t : {kC1, kC2}) p.Set(t, {7, 1}, p.noEdges);
      }
    }
    if (r.m_fPeriodPerTrace[1] == 0.0f) {
      for (int t : {kC1, kC2}) p.Set(t, {7}, p.noEdges);
    }
  }
  p.Copy(kC1, kC2, {27, 28, 29, 30});
  if (noEdges) {
    p.ResetPairMarkers();
    p.Set(kC2, {7, 1, 5, 6}, p.noEdges);
    p.DutyWordRule(kC2);
  }
  if (p.Span(1) < 20 && mainSpan2 >= 20) p.Set(kC2, {11, 12}, p.noEdges);
  if (p.s.m_nMarkerReadout == 1 && p.sampled[1]) p.KeepTimeCursors(noEdges, p.Span(1));
  if (p.NoEdges(0, 10) || p.NoEdges(1, 10) || noEdges) {
    for (int t : {kC1, kC2}) p.Set(t, {27, 28, 29, 30}, p.noEdges);
  }
  p.ResolutionRule(kC2, 1);
}

// The four pairs with the third trace, from the zoom record, or from the main record
// where the zoom window shows less than 10 points of the fallback trace's period.
void CMeasurement::ZoomPairTexts(Pass& p) {
  struct PairRow {
    bool shown;
    int s, o, table, delayEntry;
    bool pairFields;
    int fallback;
  };
  const PairRow rows[] = {
      {p.ch1Active, 2, 0, kM, 1, false, 0},
      {p.ch1Active, 0, 2, kC1, 31, true, 0},
      {p.ch2Active, 2, 1, kM, 31, true, 1},
      {p.ch2Active, 1, 2, kC2, 31, true, 1},
  };
  for (const PairRow& row : rows) {
    if (!row.shown) continue;
    const int phaseEntry = row.delayEntry == 1 ? 7 : 32;
    for (MeasureResult* rec : {&m_Zoom, &m_Main}) {
      const bool zoom = rec == &m_Zoom;
      if (!zoom && (p.fft || m_Zoom.m_fPeriodPerTrace[row.fallback] >= 10.0f)) break;
      float& delay = row.pairFields ? rec->m_fPairDelay : rec->m_fDelay;
      float& phase = row.pairFields ? rec->m_fPairPhase : rec->m_fPhase;
      PairDelayPhase(*rec, row.s, row.o, delay, phase);
      delay *= rec->m_fTimePerPoint;
      p.FormatWith(kM, zoom, row.table, {row.delayEntry, phaseEntry});
      // A phase over a trace without a period is not measured.
      const bool noPeriod = zoom ? rec->m_fPeriodPerTrace[row.s] == 0.0f
                                 : rec->m_fPeriodPerTrace[row.s] == 0.0f || rec->m_fPeriodPerTrace[row.o] == 0.0f;
      if (noPeriod) p.Set(row.table, {row.delayEntry, phaseEntry}, p.noEdges);
    }
    if (p.fft) p.Set(row.table, {row.delayEntry, phaseEntry}, p.undefined);
  }
}

// ZW11.
void CMeasurement::ZoomThirdTraceFallback(Pass& p, int mainSpan2) {
  if (p.fft || !p.NoEdges(2, 20)) return;
  // The main record holds the third trace's results, or channel 2's without a third trace.
  if (!MainWindowUsable(m_Main, mainSpan2, p.thirdMode != 0 ? 2 : 1)) {
    p.Set(kC1, {31, 32}, p.noEdges);
    p.Set(kC2, {31, 32}, p.noEdges);
    p.Set(kM, {1, 7, 31, 32, 5, 6}, p.noEdges);
    return;
  }
  p.PlaceMainWindowMarkers(m_Main, 2);
  p.FormatInto(kM, false, {1, 7});
  FormatMainTimeResults(p, kM, 2);
  p.TakeEdgesFound(false, 2);
  p.MissingEdgeRule(kM, 2);
}

// ZW13.
void CMeasurement::ZoomActiveChannelRule(Pass& p) {
  p.InactiveChannelRule();
  if (!p.both) return;
  p.Copy(kC1, kC2, {27, 28, 29, 30});
  const bool noEdges = p.NoEdges(1, 10);
  const bool sampled = p.sampled[0] && p.sampled[1];
  CSettingArchive& s = p.s;
  if (noEdges) {
    p.ResetPairMarkers();
  } else if (s.m_nMarkerTimeKind == 1 && p.MarkersOn() && sampled) {
    const int kind = s.m_nDelayPairCode;
    const int first = kind == 2 || kind == 3 ? 1 : 0;
    const int second = kind >= 1 && kind <= 4 ? 2 : 1;
    const bool zoomPeriods = m_Zoom.m_fPeriodPerTrace[first] >= 10.0f && m_Zoom.m_fPeriodPerTrace[second] >= 10.0f;
    s.m_bZoomMeasureFlag = zoomPeriods ? 0 : 1;  // first: the pair is noted in the pane it stands in
    p.PlacePairMarkers(zoomPeriods ? m_Zoom : m_Main);
  }
  if (s.m_nMarkerReadout == 2 && sampled) {
    static constexpr const char* kLines[] = {">>>>>>>>> case 6\r\n", ">>>>>>>>> case 3\r\n", ">>>>>>>>> case 13\r\n"};
    platform::DebugPrintf("%s", kLines[p.KeepTimeCursors(noEdges, p.Span(1)) - 1]);
  }
  if (p.NoEdges(0, 10) || noEdges) {
    for (int t : {kC1, kC2, kM}) p.Set(t, {27, 28, 29, 30}, p.noEdges);
  }
}
