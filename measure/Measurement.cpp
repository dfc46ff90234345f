/*
 * Holds the engine's single instance and its access to the result words and tables. Words are
 * replaced under their own lock, table entries are read and overwritten under the scope view's
 * result lock, and no method here holds both at once. The clearing methods prepare a record for
 * new statistics or put the no-signal word in the tables.
 */
#include "measure/Measurement.h"

#include <algorithm>

#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "shell/ScopeView.h"

// ===== Construction, result words and tables =====

CMeasurement::CMeasurement()
    : m_Main{}, m_Zoom{}, m_nEdgeMissingZoom{}, m_PowerZoom{}, m_KeptZoom{}, m_nEdgeMissingMain{}, m_PowerMain{},
      m_KeptMain{}, m_nLastMarkerSlot(-1) {}

CMeasurement::~CMeasurement() = default;

void CMeasurement::LoadResultWords() {
  std::string noSignal, noEdges, undefined;
  CMenuManager& menu = GetMenuManager();
  menu.LoadStringFormat(noSignal, 1401);
  menu.LoadStringFormat(noEdges, 1400);
  menu.LoadStringFormat(undefined, 1402);
  // The strings are loaded before the lock is taken, so readers wait only for three moves and
  // never find words of two languages mixed.
  std::lock_guard lock(m_csWords);
  m_strNoSignal = std::move(noSignal);
  m_strNoEdges = std::move(noEdges);
  m_strUndefined = std::move(undefined);
}

std::string& CMeasurement::ReadResultText(std::string& out, int table, int index) {
  if (index < 0 || index > 32) {
    LOG_EXCEPTION("CMeasurement::ReadResultText");
    out.clear();
    return out;
  }
  CScopeView& view = GetScopeView();
  std::lock_guard lock(view.m_csResults);
  // The table may format a value on its first read, so even reading needs the lock; the caller
  // keeps its own copy after it is released.
  out = view.ResultTable(table).Text(index);
  return out;
}

void CMeasurement::ClearMeasure() {
  std::string word;
  {
    std::lock_guard lock(m_csWords);
    word = m_strNoSignal;
  }
  CScopeView& view = GetScopeView();
  {
    std::lock_guard lock(view.m_csResults);
    // 31 is a count, covering entries 0 to 30; the pair results in 31 and 32 are not part of it.
    for (int table = 0; table < 3; ++table) view.ResultTable(table).Fill(31, word);
    // The cursors left now (at the screen's edges on a Normal sweep without a trigger,
    // or as a recalled file holds them) mark nothing until a pass measures them.
    m_TimeCursorView.reset();
    m_SavedTimeCursorView.reset();
    PublishTimeMarkers(std::nullopt);
  }
  platform::DebugPrintf("===========Clear MEASURE : ================\r\n");
}

// Zeroes the listed fields instead of the whole record, because the scale factors are set
// separately and must survive. Crossing lists, per-trace values, pair results and powers are not
// listed either and keep their values; a new result has to be added here to be cleared.
void CMeasurement::ClearRecord(MeasureResult& r) {
  for (float* field :
       {&r.m_fFrequency, &r.m_fPeriod, &r.m_fPeriodMarker[0], &r.m_fPeriodMarker[1], &r.m_fPeriodMarkerLevel,
        &r.m_fAverage, &r.m_fCycleMean, &r.m_fRmsDc, &r.m_fRmsAc, &r.m_fStdDeviation, &r.m_fCrest, &r.m_fTMax,
        &r.m_fTMin, &r.m_fCycleMarker[0], &r.m_fCycleMarker[1], &r.m_fPeakToPeak, &r.m_fMax, &r.m_fMin,
        &r.m_fAmplitude, &r.m_fTop, &r.m_fBase, &r.m_fPosWidth, &r.m_fNegWidth, &r.m_fRise, &r.m_fFall,
        &r.m_fPosDuty, &r.m_fNegDuty, &r.m_fPosWidthMarker[0], &r.m_fPosWidthMarker[1], &r.m_fNegWidthMarker[0],
        &r.m_fNegWidthMarker[1], &r.m_fRiseMarker[0], &r.m_fRiseMarker[1], &r.m_fFallMarker[0],
        &r.m_fFallMarker[1], &r.m_fPosWidthEndLevel, &r.m_fNegWidthEndLevel, &r.m_fOvershoot, &r.m_fPreshootCopy,
        &r.m_fPreshoot, &r.m_fExtremeMarker[0], &r.m_fExtremeMarker[1], &r.m_fExtremeMarker[2],
        &r.m_fExtremeMarker[3], &r.m_fDelay, &r.m_fPhase, &r.m_fL90, &r.m_fL50, &r.m_fL10}) {
    *field = 0.0f;
  }
  // Zero means on the screen, so a level clipped on the previous trace does not mark the next one.
  r.m_bMaxClipped = r.m_bMinClipped = r.m_bTopClipped = r.m_bBaseClipped = 0;
  r.m_bAverageClipped = r.m_bCycleMeanClipped = 0;
}

void CMeasurement::ClearResult() { ClearRecord(m_Main); }
void CMeasurement::ClearZoomResult() { ClearRecord(m_Zoom); }

CMeasurement& GetMeasurement() {
  // The language makes this first construction thread-safe, whichever thread calls first; access
  // to the members still needs the locks.
  static CMeasurement measurement;
  return measurement;
}
