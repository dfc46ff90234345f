// The automatic measurement markers: the cursors the passes place on what a readout
// measures, and the choice of the readout they follow.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "measure/MeasurementInternal.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

MarkerView MarkerViewOf(const CSettingArchive& s) {
  constexpr int kModeZoom = 111;
  const int mode = s.GetAcquisitionMode();
  const bool zoom = mode == kModeZoom;
  return {mode,
          s.m_nTimeBaseIndex,
          zoom ? s.m_nZoomSteps : 0,
          zoom ? s.m_bZoomMeasureFlag : 0,
          s.GetDelay(),
          zoom ? s.GetHorizontalPosition() : 0.0,
          s.m_nMarkerReadout,
          s.m_nMarkerTimeKind,
          s.m_nMarkerTimeKind == 1 ? s.m_nDelayPairCode : 0};
}

void CMeasurement::PublishTimeMarkers(const std::optional<MarkerView>& measuredIn) {
  std::lock_guard lock(m_csPublishedMarkerView);
  m_PublishedMarkerView = measuredIn;
  m_bTimeMarkersMeasured = measuredIn.has_value();
}

bool CMeasurement::TimeMarkersShown() const {
  const CSettingArchive& s = GetSettingArchive();
  if (s.m_bMeasureOn == 0) return true;
  if (s.m_nMarkerTimeKind == 9 || !m_bTimeMarkersMeasured) return false;
  std::lock_guard lock(m_csPublishedMarkerView);
  return !m_PublishedMarkerView || *m_PublishedMarkerView == MarkerViewOf(s);
}

namespace measurement {

namespace {

int Trunc(float value) { return static_cast<int>(value); }

// The period markers of trace k: from the period's start crossing to one period of the
// readout on (the period in points, which scaling leaves in its per-trace copy). The
// crossing lists hold every second point, so the pair they give can miss the period the
// readout says by a point or two (96 us beside 10.000 kHz at 200 us/div). A pair further
// from it stands on crossings of another spacing (crossings unevenly spaced: a square's
// rises 210 and 190 columns apart, far before its trigger at 5 ns/div): one period on
// from its start stood where the trace crosses nothing. The markers then stand on the
// crossings the period was read from, as the channel's period pair keeps them.
constexpr int kListSlack = 2;

std::pair<int, int> PeriodMarkers(const MeasureResult& r, int k) {
  const int start = Trunc(r.m_fPeriodMarker[0]), end = Trunc(r.m_fPeriodMarker[1]);
  const float period = r.m_fPeriodPerTrace[k];
  if (period <= 0.0f) return {start, end};
  const int onePeriodOn = start + static_cast<int>(std::lround(period));
  if (std::abs(end - onePeriodOn) <= kListSlack || k > 1) return {start, onePeriodOn};
  const float from = k == 0 ? r.m_fPeriodStartCh1 : r.m_fPeriodStartCh2;
  const float to = k == 0 ? r.m_fPeriodEndCh1 : r.m_fPeriodEndCh2;
  return {Trunc(from) - (kTriggerPoint - 1), Trunc(to) - (kTriggerPoint - 1)};
}

// Time-marker and level-marker kinds by MeasureResultIndex (index 0 has none).
struct MarkerKinds {
  int16_t time, level;
};
constexpr MarkerKinds kKinds[33] = {
    {-1, -1}, {1, 21}, {4, 19},  {5, 20}, {6, 15}, {0, 18}, {0, 18}, {1, 21}, {7, 16}, {2, 4},  {3, 5},
    {5, 20},  {4, 19}, {9, 3},   {10, 0}, {9, 2},  {9, 13}, {0, 7},  {9, 4},  {9, 5},  {12, 8}, {9, 6},
    {11, 9},  {13, 12}, {9, 1},  {0, 3},  {0, 3},  {0, 3},  {0, 3},  {0, 3},  {0, 3},  {1, 21}, {1, 21},
};

// A level result (13 Amplitude to 26 RMS DC) of a stopped record reads the samples of the
// whole window, not a cycle, an extreme pair or the screen's width: its markers mark no
// time (kind 9: no time lines, no time beside it), only its levels.
int16_t TimeKind(int index, bool stopped) {
  constexpr int kFirstLevel = 13, kLastLevel = 26;
  return stopped && index >= kFirstLevel && index <= kLastLevel ? int16_t{9} : kKinds[index].time;
}

}  // namespace

bool Pass::MarkersOn() const { return s.m_bMeasureOn != 0; }

MarkerView Pass::ViewNow() const {
  // Markers placed on a record shown at another time base than it was taken at stand in
  // its view: not on the screen until a record of the shown time base places them.
  MarkerView view = MarkerViewOf(s);
  view.timeBase = timeBase;
  return view;
}

void Pass::NoteTimeCursors(bool measured) {
  m.m_TimeCursorView = measured ? std::optional<MarkerView>(ViewNow()) : std::nullopt;
}

void Pass::PlaceTraceMarkers(const MeasureResult& r, int k) {
  if (!MarkersOn() || s.m_nMarkerReadout != k || !sampled[k]) return;
  // A pair that falls on one point marks no period, cycle, pulse or edge: the record
  // has none (its markers were cleared to 0). An extreme is marked against the trigger
  // point, wherever it lies.
  auto setX = [this](float x1, float x2) {
    s.SetCursorX1(Trunc(x1));
    s.SetCursorX2(Trunc(x2));
    const int kind = s.m_nMarkerTimeKind;
    NoteTimeCursors(kind == 2 || kind == 3 || Trunc(x1) != Trunc(x2));
  };
  const auto [periodStart, periodEnd] = PeriodMarkers(r, k);
  switch (s.m_nMarkerTimeKind) {
    case 0: setX(static_cast<float>(periodStart), static_cast<float>(periodEnd)); break;
    case 2: setX(static_cast<float>(maxPoint[k] - kTriggerPoint), 0.0f); break;
    case 3: setX(static_cast<float>(minPoint[k] - kTriggerPoint), 0.0f); break;
    case 4: setX(r.m_fPosWidthMarker[0], r.m_fPosWidthMarker[1]); break;
    case 5: setX(r.m_fNegWidthMarker[0], r.m_fNegWidthMarker[1]); break;
    case 6: setX(r.m_fFallMarker[0], r.m_fFallMarker[1]); break;
    case 7: setX(r.m_fRiseMarker[0], r.m_fRiseMarker[1]); break;
    case 8: setX(0.0f, 0.0f); break;
    case 10: setX(r.m_fCycleMarker[0], r.m_fCycleMarker[1]); break;
    case 11: setX(r.m_fExtremeMarker[2], r.m_fExtremeMarker[3]); break;
    case 12: setX(r.m_fExtremeMarker[0], r.m_fExtremeMarker[1]); break;
    case 13: setX(-300.0f, 300.0f); break;
    default: break;  // 1 (delay, M3), 9 (levels) and others keep the time cursors
  }
  auto setY = [this](int y1, int y2) {
    s.SetCursorY1(y1);
    s.SetCursorY2(y2);
  };
  switch (s.m_nMarkerLevelKind) {
    case 0: setY(-Trunc(r.m_fAverage), 0); break;
    case 1: setY(-Trunc(r.m_fTop), 0); break;
    case 2: setY(-Trunc(r.m_fBase), 0); break;
    case 3: setY(-Trunc(r.m_fTop), -Trunc(r.m_fBase)); break;
    case 4: setY(-Trunc(r.m_fMax), 0); break;
    case 5: setY(-Trunc(r.m_fMin), 0); break;
    case 6: setY(-Trunc(r.m_fMax), -Trunc(r.m_fMin)); break;
    case 8: setY(-Trunc(r.m_fMax), -Trunc(r.m_fTop)); break;
    case 9: setY(-Trunc(r.m_fMin), -Trunc(r.m_fBase)); break;
    case 12: setY(-Trunc(r.m_fDevLowLevel), -Trunc(r.m_fDevHighLevel)); break;
    case 13: setY(-Trunc(r.m_fMax), -Trunc(r.m_fRmsDc)); break;
    default: PlaceEdgeLevels(r, k); break;  // 10, 11, 17, 21 (delay, M3) keep the level cursors
  }
}

void Pass::PlaceEdgeLevels(const MeasureResult& r, int k) {
  auto setY = [this](int y1, int y2) {
    s.SetCursorY1(y1);
    s.SetCursorY2(y2);
  };
  const int pos = position[k];
  switch (s.m_nMarkerLevelKind) {
    case 7: setY(-Trunc(r.m_fRmsDc), 0); break;
    case 14: setY(0, 0); break;
    case 15: setY(256 - Trunc(r.m_fL90) - pos, 256 - Trunc(r.m_fL10) - pos); break;
    case 16: setY(256 - Trunc(r.m_fL10) - pos, 256 - Trunc(r.m_fL90) - pos); break;
    case 18:
    case 19:
    case 20: setY(-((Trunc(r.m_fTop) + Trunc(r.m_fBase)) / 2), 0); break;
    default: break;
  }
}

int Pass::KeepTimeCursors(bool noEdges, int span) {
  const int kind = s.m_nMarkerTimeKind;
  const bool pulseOrEdge = kind >= 4 && kind <= 7;
  const bool on = s.m_bMeasureOn == 1;
  int step = 3;
  if (noEdges && on && !pulseOrEdge) {
    step = 1;
  } else if (span < 20 && on && pulseOrEdge) {
    step = 2;
  }
  if (step == 3) {
    s.SetSavedCursorX(s.m_dCursorX1, s.m_dCursorX2);
    m.m_SavedTimeCursorView = m.m_TimeCursorView;
    return step;
  }
  // The saved pair is the last valid place in the view it was measured in; in another
  // (the time base, the delay, roll or zoom changed since, or another readout) it marks
  // nothing here, and the pair this record measured, if any, stays.
  const MarkerView now = ViewNow();
  if (m.m_SavedTimeCursorView != now && m.m_TimeCursorView == now) return step;
  s.SetCursorX1(s.GetSavedCursorX1());
  s.SetCursorX2(s.GetSavedCursorX2());
  m.m_TimeCursorView = m.m_SavedTimeCursorView;
  return step;
}

void Pass::ResetPairMarkers() {
  if (s.m_nMarkerTimeKind != 1 || !MarkersOn() || !sampled[0] || !sampled[1]) return;
  s.SetCursorX1(0.0);
  s.SetCursorX2(0.0);
  s.SetCursorY1(0);
  s.SetCursorY2(0);
  NoteTimeCursors(false);
}

void Pass::PlacePairMarkers(const MeasureResult& r) {
  if (s.m_nMarkerTimeKind != 1 || !MarkersOn() || !sampled[0] || !sampled[1]) return;
  const int c1 = Trunc(r.m_fMiddleCrossing[0]), c2 = Trunc(r.m_fMiddleCrossing[1]);
  const int cM = Trunc(r.m_fMiddleCrossing[2]);
  const float h1 = r.m_fMiddleCrossingLevel[0], h2 = r.m_fMiddleCrossingLevel[1];
  const float hM = r.m_fMiddleCrossingLevel[2];
  const float p1 = static_cast<float>(position[0]), p2 = static_cast<float>(position[1]);
  const float mo = static_cast<float>(mathOffset);
  struct Cursors {
    int x1, x2;
    float y1, y2;  // the sums before truncation, negated after it
  };
  Cursors c;
  switch (s.m_nDelayPairCode) {
    case 1: c = {c1, cM, h1, p1 + hM - mo}; break;
    case 2: c = {c2, cM, h2, p2 + hM - mo}; break;
    case 3: c = {cM, c2, hM, mo + h2 - p2}; break;
    case 4: c = {cM, c1, hM, mo + h1 - p1}; break;
    case 5: c = {c1, c2, h1, p1 + h2 - p2}; break;
    default: c = {c1, c2, p2 + h1 - p1, h2}; break;
  }
  s.SetCursorX1(c.x1);
  s.SetCursorX2(c.x2);
  s.SetCursorY1(-Trunc(c.y1));
  s.SetCursorY2(-Trunc(c.y2));
  NoteTimeCursors(true);  // two crossings, one point apart where the delay is 0
}

void Pass::FollowReadouts(int line, const char* where) {
  ChooseFollowedReadout(line, where);
  // After the choice: kinds chosen anew have not been placed yet.
  const MarkerView now = ViewNow();
  m.PublishTimeMarkers(m.m_TimeCursorView == now ? std::optional(now) : std::nullopt);
}

void Pass::ChooseFollowedReadout(int line, const char* where) {
  if (!MarkersOn()) return;
  // The fixed words of the loaded language mark a readout that measures nothing.
  auto isWord = [this](const std::string& text) { return text == noSignal || text == noEdges || text == undefined; };
  // The slots' sources are copied first: the readout lock is never held while a table is read.
  struct Slot {
    bool used = false;
    int index = 0, table = 0;
  };
  Slot slots[4];
  {
    std::lock_guard lock(view.m_csReadouts);
    for (int slot = 0; slot < 4; ++slot) {
      if (const CMeasureReadout* readout = view.m_pReadout[slot]) {
        slots[slot] = {true, readout->m_nResultIndex, readout->m_nSourceTable};
      }
    }
  }
  // The highest slot whose readout reads a value (-1: every one says a word).
  int chosen = -1;
  for (int slot = 3; slot >= 0 && chosen < 0; --slot) {
    const Slot& readout = slots[slot];
    if (!readout.used || readout.index < 0 || readout.index > 32) continue;
    std::string text;
    if (!isWord(m.ReadResultText(text, readout.table, readout.index))) chosen = slot;
  }
  // Stored once: the overlay's thread reads it while the pass runs.
  m.m_bMarkersFollowAReading = chosen >= 0;
  const bool stopped = s.m_bRunning == 0;
  if (chosen < 0 || (chosen == m.m_nLastMarkerSlot && stopped == m.m_bMarkerKindsStopped)) return;
  m.m_bMarkerKindsStopped = stopped;
  const Slot& readout = slots[chosen];
  m.m_nLastMarkerSlot = chosen;
  s.m_nMarkerReadout = static_cast<int16_t>(readout.table);
  if (readout.index == 0) {
    platform::LogException(QUORLIN_DEBUG_SOURCE, line, where);
    return;
  }
  s.m_nMarkerTimeKind = TimeKind(readout.index, stopped);
  s.m_nMarkerLevelKind = kKinds[readout.index].level;
}

void Pass::PlaceMainWindowMarkers(const MeasureResult& r, int k) {
  if (!MarkersOn() || s.m_nMarkerReadout != k || !sampled[k]) return;
  s.m_bZoomMeasureFlag = 1;
  auto setX = [this](float x1, float x2) {
    s.SetCursorX1(Trunc(x1));
    s.SetCursorX2(Trunc(x2));
    NoteTimeCursors(Trunc(x1) != Trunc(x2));
  };
  const auto [periodStart, periodEnd] = PeriodMarkers(r, k);
  switch (s.m_nMarkerTimeKind) {
    case 0: setX(static_cast<float>(periodStart), static_cast<float>(periodEnd)); break;
    case 4:
      if (k == 2) {
        setX(r.m_fPosWidthMarker[0], r.m_fPosWidthMarker[1]);
      } else {
        s.m_bZoomMeasureFlag = 0;
        if (k == 0) platform::DebugPrintf(">>>>>>>>> case 30\r\n");
      }
      break;
    case 5:
      if (k == 2) {
        setX(r.m_fNegWidthMarker[0], r.m_fNegWidthMarker[1]);
      } else {
        s.m_bZoomMeasureFlag = 0;
      }
      break;
    case 10: setX(r.m_fCycleMarker[0], r.m_fCycleMarker[1]); break;
    default: break;
  }
  PlaceEdgeLevels(r, k);
}

}  // namespace measurement
