// What the area files of the measurement engine share.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

#include "measure/Measurement.h"

class CSettingArchive;
class CScopeView;
struct OwnSamples;

namespace measurement {

// The work-trace point of the trigger.
constexpr int kTriggerPoint = 300;

// A run of points: first inclusive, end exclusive.
struct PointRange {
  int first, end;
  bool operator==(const PointRange&) const = default;
};

// While a scale key is down the traces show its new scale, which the settings take only
// when it is released: measured now, they would give a value of one scale formatted with
// the other. The readouts keep their texts until the pass after the release.
bool ScalePreviewShown();

// The main window: a stopped record shown at a coarser time base is narrowed to the part
// of the screen it covers; a running record's is the whole record.
MeasureWindow MainWindowOf(const CSettingArchive& s, int points);
// The zoom window: a stopped record is narrowed to the part of the zoom pane it covers.
MeasureWindow ZoomWindowOf(const CSettingArchive& s, int points);
// A window w, running or stopped, bounded further to the points of `trace` (the full trace
// reduction mode `reduction` reads) that hold samples: from its first code other than 0 to
// its last. Wherever the record stands, at any time base, the screen's empty columns are
// no level and no edge of the signal.
MeasureWindow SamplesOf(const uint16_t* trace, const MeasureWindow& w, int reduction);
// The points of the full record the extremes scan reads in reduction mode `reduction`:
// of a whole window the points its levels read (those its work points reduce, or with
// `eachSample`, each display point a sample of its own, every point its fine trace
// holds), of a narrowed one every point that holds a sample.
PointRange ExtremesRange(const MeasureWindow& w, int reduction, bool eachSample);
// The work-trace points the crossing search walks.
PointRange CrossingRange(const MeasureWindow& w);
// The work-trace points that hold samples, over which the level statistics sum: the
// whole trace (of a record shown finer, but its last point), or of a narrowed window the
// points the crossing search reads (an empty run when the window holds none).
PointRange SampledRange(const MeasureWindow& w);

// How many of a stopped record's own display points one display point of the time base
// index `shown` spans: T(shown) / T(record's), 1 while running or at its own or a finer
// time base.
double RecordSpacing(const CSettingArchive& s, int shown);
// The trace of window w (a full trace the reduction mode reads) at the record's own
// sample spacing `spacing` (1 while running); no points where that is the work trace
// itself (a whole window at the record's own spacing).
// `eachSample`: every display point is a sample of its own (Peak detect's two extremes
// of a step); `shown`: a channel's codes, read as the screen shows them (ShownCode).
FineTrace FineTraceOf(const uint16_t* trace, const MeasureWindow& w, int reduction, double spacing,
                      bool eachSample = false, bool shown = false);
// The trace of a channel's own samples (a stopped record shown coarser than it was
// taken), each fine point the mean of the samples of one work point of the record's own
// time base.
FineTrace FineTraceOf(const OwnSamples& own, int channel, bool eachSample = false);

// A channel's sample code as the screen shows it: at the screen's bound on the side it
// lies beyond (a stopped record keeps it a code further out), 0 (no sample) as it is. The
// level of a sample beyond the screen is not known, only its side, which the extremes of
// the record give.
constexpr uint16_t ShownCode(uint16_t code) {
  if (code == 0) return 0;
  return code < 64 ? uint16_t{64} : code > 448 ? uint16_t{448} : code;
}

// Result table codes.
enum Table { kC1 = 0, kC2 = 1, kM = 2 };

// Third-trace display modes of the math setting.
constexpr int kMathOff = 0;
constexpr int kMathOn = 1;
constexpr int kMathFFT = 2;

// What one measurement pass (main or zoom) works with for the length of the call. The
// pass holds the scope view's result lock throughout, so the tables it writes here are
// the view's own.
struct Pass {
  Pass(CMeasurement& engine, int activeChannels, int thirdTraceMode, int ch1Position, int ch2Position,
       int mathOffset, int fftOffset);

  CMeasurement& m;
  CSettingArchive& s;
  CScopeView& view;
  CResultTable* table[3];
  std::string noSignal, noEdges, undefined;
  std::string resolution = "< 2.0us";
  int active;
  bool ch1Active, ch2Active, both;
  bool stopped;  // the record is a stopped one
  bool peak;     // Peak detect: each display point is a sample, a step's two extremes
  bool zoomPass = false;  // the pass measures the zoom window (the main window alongside)
  int thirdMode;    // the pass's third-trace argument
  int mathSetting;  // the math display mode setting
  bool fft;
  int mathFunction;
  int position[3];  // channel positions and 0 for the third trace (marker levels)
  int mathOffset, fftOffset;
  int reduction = 2;       // 0 means of 20, 1 pair means, 2 copy
  // The time base the main window's record was taken at: the settings' own, or the one of
  // a record shown at another until the next record comes (CalcMeasureTakenAt).
  int timeBase;
  // Spacing of the main and the zoom window's record (RecordSpacing).
  double spacing[2] = {1.0, 1.0};
  // The main and the zoom window as the settings give them, before each trace bounds
  // them to its samples.
  MeasureWindow window[2];
  // Whether the last extremes scan of trace k found a sample in its window; a trace
  // without one measures nothing and moves no marker.
  bool sampled[3] = {true, true, true};
  int maxPoint[3] = {0, 0, 0}, minPoint[3] = {600, 600, 600};  // work-trace points
  int rise[3] = {0, 0, 0}, fall[3] = {0, 0, 0};
  // Whether trace k's rise [0] and fall [1] texts were formatted from an edge whose start
  // or end the points of their record do not hold (the record's edge-missing flags): the
  // record the rise and fall points come from, or the main window's where a zoom
  // fallback formatted them from it.
  bool edgeMissing[3][2] = {};
  // The period of trace k of the main [0] or zoom [1] record in the points of the
  // record's own spacing it was measured in (MeasureAtOwnSpacing), -1 where the screen's
  // work points measured it: the word rules count the samples of a period, not the
  // columns a coarser view draws it in.
  float ownPeriod[2][3] = {{-1.0f, -1.0f, -1.0f}, {-1.0f, -1.0f, -1.0f}};

  // Measurement numbers: span, period points.
  int Span(int k) const;
  int Period(int k) const;
  // No edges: span below the limit or fewer than 10 period points.
  bool NoEdges(int k, int spanLimit) const { return Span(k) < spanLimit || Period(k) < 10; }
  // Takes the measurement numbers and the rise and fall points of trace k from r.
  void TakeNumbers(const MeasureResult& r, int k);
  // Takes whether trace k's edges lack their start or end in the main (zoom false) or
  // zoom record, the one its rise and fall texts are formatted from.
  void TakeEdgesFound(bool zoom, int k);

  void Set(int t, std::initializer_list<int> entries, const std::string& text);
  void SetAll(int t, const std::string& text);  // entries 0-30
  void Copy(int to, int from, std::initializer_list<int> entries);
  // Entries 0-30 of table t from the main (zoom false) or zoom record's formatter: the
  // values, formatted when read.
  void FormatAll(int t, bool zoom);
  // Result index of the main or zoom record as the formatter of table `formatter` makes it.
  ResultValue Value(int formatter, bool zoom, int index, const ResultFormatSettings& settings) const;
  void FormatInto(int t, bool zoom, std::initializer_list<int> entries);

  // Reduction mode and resolution text (by the time-base index given).
  void ChooseModes(int points, int timeBaseIndex);
  // Extremes of the full trace over its points `range` into kept values of trace k; the
  // times are taken less timeOffset.
  void ScanExtremes(const uint16_t* trace, int k, KeptValues& kept, double timeOffset, PointRange range);
  // The same over the points of window w that the reduction reads. Peak detect's levels
  // read each point of a channel or a math trace on its own; a spectrum's, its work points.
  void ScanExtremes(const uint16_t* trace, int k, KeptValues& kept, double timeOffset, const MeasureWindow& w) {
    ScanExtremes(trace, k, kept, timeOffset, ExtremesRange(w, reduction, peak && !(k == 2 && fft)));
  }
  // The engine's main (zoom false) or zoom window: window[zoom] bounded to the samples of
  // `trace` (as it is for a spectrum, whose codes are no samples).
  void Bound(bool zoom, const uint16_t* trace, bool spectrum = false);
  // The sums and times of trace k (its full trace given) measured again on the record's
  // own samples, after its level statistics (CMeasurement::MeasureAtOwnSpacing); where the
  // points measured (each a group of the record's own points) hold too few of a period or
  // of a pulse, measured once more on each of the record's own points.
  void MeasureAtOwnSpacing(bool zoom, const uint16_t* trace, int k, int ch1Position, int ch2Position, int offset);
  // Whether the last measure of the main (zoom false) or zoom record, on the points of
  // `fine` (the work trace where it holds none), each `group` of the record's own points,
  // holds a swing with a period under ten of them or a pulse under three: their means
  // lose a pulse under a point and move the crossings of a period of a few.
  bool TooCoarse(bool zoom, const FineTrace& fine, int group) const;
  // Measures again on `each` (each of the record's own points), from the record as it
  // stood `before` the grouped measure, and keeps that reading where it holds a period of
  // ten points or more; the grouped one otherwise. `period`: the own period kept;
  // `junction`: the first point of `each` a record read as it fills is drawn over (-1:
  // none).
  void MeasureEachPoint(bool zoom, const MeasureResult& before, const FineTrace& each,
                        const std::function<float(const FineTrace&)>& measure, float& period, int junction = -1);
  // The duties read the no-edges word where the period reads it, running and stopped
  // alike: a duty is a share of the period (a running record without one read "0.000 %").
  void DutyWordRule(int t);
  // Rise and fall resolution rule on table t for trace k: under two points, and wherever
  // the edge lacks its start or its end (MissingEdgeRule).
  void ResolutionRule(int t, int k);
  // The resolution text for the rise and fall of table t whose edge lacks its start or its
  // end: a time would run from the screen's first point, not the edge's start (an edge
  // under way at the window's first point), or to a point before the start.
  void MissingEdgeRule(int t, int k);
  // Entries of table t by the formatter of table `formatter`.
  void FormatWith(int formatter, bool zoom, int t, std::initializer_list<int> entries);
  // W4 and W5: channels that are not both active, or not shown in roll mode.
  void AbsentChannelRules();
  // W13 step 1: the table of the channel that is not active.
  void InactiveChannelRule();
  // An active trace whose scan window held no sample: its results read the no-signal
  // word, and so do the delays and phases with the other channel.
  void NoSampleRule();

  // ----- Markers (MeasurementMarkers.cpp) -----
  bool MarkersOn() const;
  // M1: cursors from trace k's results in r; maxPoint/minPoint from the extremes scan.
  void PlaceTraceMarkers(const MeasureResult& r, int k);
  // M2: keeps or saves the time cursors; returns the step that applied (1, 2 or 3). A
  // saved pair measured in another view is not taken back over a pair this view measured.
  int KeepTimeCursors(bool noEdges, int span);
  // The view the markers are placed in now.
  MarkerView ViewNow() const;
  // Notes the time cursors just placed as measured in this view, or as measuring nothing.
  void NoteTimeCursors(bool measured);
  // The level cursors both M1 and MW place: RMS DC, none, the edge levels and the middle.
  void PlaceEdgeLevels(const MeasureResult& r, int k);
  // M3 step 1: the pair cursors back to 0.
  void ResetPairMarkers();
  // M3 step 2: the cursors on the middle crossings of the pair chosen by the pair kind.
  void PlacePairMarkers(const MeasureResult& r);
  // MW: cursors of source k from the main record (zoom fallback).
  void PlaceMainWindowMarkers(const MeasureResult& r, int k);
  // M4: the readout the markers follow in the next pass; then tells the overlay whether
  // the time cursors mark what the followed readout measured in this view.
  void FollowReadouts(int line, const char* where);
  void ChooseFollowedReadout(int line, const char* where);
};

// Delay (points) and phase (degrees) from trace s to trace o of r.
void PairDelayPhase(const MeasureResult& r, int s, int o, float& delay, float& phase);

}  // namespace measurement
