// The automatic measurement engine: the working results of the trace being measured,
// the factors that turn sample codes and work-trace points into volts and seconds, the
// values kept from the full record, and the three localized result words. The engine
// writes its output into the scope view's three result tables: words as texts, results
// as values that the table formats when somebody first reads them.
//
// Threads: the measurement passes (CalcMeasure, ZoomCalcMeasure) run on the sampling
// thread, on the remote-control thread, on the GUI thread (a scale key's release) and,
// while the markers are shown, on the draw thread before a frame of a record they were
// not placed on (CHardware::MeasureDrawnRecord). Each pass holds the scope view's result lock
// (CScopeView::m_csResults) from start to end, so two passes never overlap and the GUI,
// logger and remote readers, which take the same lock for every table read
// (ReadResultText), never see a table half written. The engine's records and kept values
// belong to whichever pass holds the lock. The result words are loaded on the GUI thread
// under m_csWords and copied by each pass at its start. A pass takes the scope view's
// readout lock only briefly, never while it reads a table through another lock.
#pragma once
#include <atomic>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "measure/ResultTable.h"

class CSettingArchive;
namespace measurement {
struct Pass;
struct PointRange;
}

// Points of a work trace: one per screen column, 50 a division; point 300 is the trigger point.
inline constexpr int kWorkPoints = 600;
// Sample codes of one work trace.
using WorkTrace = std::array<uint16_t, kWorkPoints>;

// What a pair of time markers was measured in: the readout's trace and kinds, and the
// view of the record (horizontal mode, time bases, delay, zoom window and the pane the
// markers stand in). Their points, counted from the screen's centre, mark the same times
// only in the same view.
struct MarkerView {
  int mode = 0, timeBase = 0, zoomSteps = 0, pane = 0;
  double delay = 0.0, position = 0.0;
  int source = 0, timeKind = 0, pairKind = 0;
  bool operator==(const MarkerView&) const = default;
};
// The view the settings show now.
MarkerView MarkerViewOf(const CSettingArchive& s);

// Crossing points kept per list; the counts go on beyond it.
inline constexpr int kMaxCrossings = 120;

// MeasureIndex (0-29): the order of the measurement dialog and of the stored choices.
// MeasureResultIndex (1-30, 31 pair delay, 32 pair phase): the slot of a result in the
// result tables and in the formatters. Both come from a measurement's language string id.
struct MeasureIndexEntry {
  int stringId;
  int measureIndex;
  int resultIndex;
};
inline constexpr MeasureIndexEntry kMeasureIndexTable[30] = {
    {1031, 0, 1},   {1032, 1, 3},   {1033, 2, 2},   {1034, 3, 4},   {1035, 4, 5},   {1407, 5, 6},
    {1408, 6, 7},   {1036, 7, 8},   {1037, 8, 9},   {1038, 9, 10},  {1039, 10, 11}, {1040, 11, 12},
    {1049, 12, 21}, {1042, 13, 14}, {1043, 14, 15}, {1044, 15, 16}, {1047, 16, 19}, {1046, 17, 18},
    {1045, 18, 17}, {1048, 19, 20}, {1041, 20, 13}, {1050, 21, 22}, {1051, 22, 23}, {1052, 23, 24},
    {1053, 24, 25}, {1054, 25, 26}, {2031, 26, 27}, {2032, 27, 28}, {2033, 28, 29}, {2034, 29, 30},
};
// The MeasureIndex of a measurement string id; 0 for an id outside the table.
int MeasureIdToIndex(int stringId);
// The MeasureResultIndex of a measurement string id; 0 for an id outside the table.
int MeasureIdToResultIndex(int stringId);

// The working results of one trace. Before scaling, levels are codes (relative to the
// trace's 0 V code unless said otherwise), times are work-trace points, and markers are
// point indexes relative to the trigger point; after scaling, times are milliseconds,
// frequencies kilohertz and levels volts (amperes, or the third trace's unit).
struct MeasureResult {
  float m_fFrequency;           // 1 / period in points; kHz
  float m_fPeriod;              // points between two rising mid-level crossings; ms
  float m_fPeriodMarker[2];     // the two crossings, index - 299
  float m_fPeriodMarkerLevel;   // code at the period's end crossing
  float m_fAverage;             // mean code
  float m_fCycleMean;           // mean code over one cycle
  float m_fRmsDc;               // root mean square of the codes
  float m_fRmsAc;               // root mean square of the deviations from the mean
  float m_fCycleLength;         // points of one cycle; ms
  float m_fStdDeviation;        // codes
  float m_fCrest;               // crest factor
  float m_fTMax, m_fTMin;       // point of the maximum, of the minimum; ms (FFT: frequency)
  float m_fDevLowLevel, m_fDevHighLevel;  // mean minus and plus a share of the deviation
  float m_fCycleMarker[2];      // bounds of the measured cycle(s)
  float m_fPeakToPeak, m_fMax, m_fMin;
  float m_fAmplitude, m_fTop, m_fBase;
  float m_fPosWidth, m_fNegWidth;  // points; ms
  float m_fRise, m_fFall;          // points; ms
  float m_fPosDuty, m_fNegDuty;    // percent
  float m_fPosWidthMarker[2], m_fNegWidthMarker[2];  // start and end, index - 300
  float m_fRiseMarker[2], m_fFallMarker[2];          // start and end, index - 300
  float m_fPosWidthEndLevel, m_fNegWidthEndLevel;    // codes at the width's end crossing
  float m_fOvershoot;           // percent
  float m_fPreshootCopy, m_fPreshoot;  // percent, both the same value
  float m_fExtremeMarker[4];    // positions around T-Max and T-Min for the cursors
  float m_fDelay, m_fPhase;     // channel-pair results of the pass; Delay in ms
  float m_fPairDelay, m_fPairPhase;  // result slots 31 and 32
  float m_fPeriodStartCh1, m_fPeriodEndCh1;  // crossing points of channel 1's period
  float m_fPeriodStartCh2, m_fPeriodEndCh2;  // crossing points of channel 2's period
  float m_fActivePower, m_fApparentPower, m_fReactivePower, m_fPowerFactor;
  uint16_t m_nUpCrossing[kMaxCrossings];    // points of rising mid-level crossings
  uint16_t m_nDownCrossing[kMaxCrossings];  // points of falling mid-level crossings
  int16_t m_nUpCount, m_nDownCount;         // crossings found; may exceed kMaxCrossings
  float m_fFreqPerPoint;        // 0.001 / time per point
  float m_fTimePerPoint;        // milliseconds per work-trace point
  float m_fVoltsPerCodeCh1, m_fVoltsPerCodeCh2;
  float m_fUnitsPerCodeMath;    // units per code of the third trace
  float m_fL90, m_fL50, m_fL10;  // absolute codes of the 90 %, 50 % and 10 % levels
  float m_fMiddleCrossing[3];   // per trace: the middle rising crossing, index - 300
  float m_fPeriodPerTrace[3];   // per trace: the period in points
  float m_fMiddleCrossingLevel[3];  // per trace: code at that crossing
  // The side of the screen a level lies beyond, which it reads as the screen's bound: 1
  // above its top, -1 below its bottom, 0 on the screen.
  int32_t m_bMaxClipped, m_bMinClipped, m_bTopClipped, m_bBaseClipped;
  int32_t m_bAverageClipped, m_bCycleMeanClipped;
};

// Values kept from the full acquired record (the pass fills the times and codes before the
// level statistics run) and the AC RMS of both channels for the power measurements.
struct KeptValues {
  float m_fAcRmsCh1, m_fAcRmsCh2;  // codes
  int16_t m_nTimeOfMax[3];         // channel 1, channel 2, third trace
  int16_t m_nTimeOfMin[3];
  int16_t m_nMaxCode[3];
  int16_t m_nMinCode[3];
};

// Where a window's record holds samples. A stopped record shown at another time base or
// position, or a zoom window moved partly off it, holds samples only from `start` to
// `stop` (points of the record measured, `points` of them); a window that is not
// narrowed is measured whole. Running or stopped, the record's points without a sample
// (code 0) bound it further. `finer`: a stopped record shown finer than it was taken, or
// the zoom pane, running or stopped, whose last column is the line toward a sample beyond
// the screen.
struct MeasureWindow {
  bool narrowed = false;
  int start = 0, stop = 12000;
  int points = 12000;
  bool finer = false;
};

// A stopped record at its own sample spacing: the codes of its window, each fine point
// the mean of the display points one work point of the record's own time base spans
// (`workPoints` work points of the screen; fewer samples than that are one point), the
// first from the work point `firstWorkPoint` of the screen.
struct FineTrace {
  std::array<uint16_t, 12000> trace{};
  int points = 0;
  float workPoints = 1.0f;
  float firstWorkPoint = 0.0f;
  // The trace gives the levels only: a window shown finer than its samples keeps the
  // times of the screen's points, whose lines cross where the signal does between them.
  bool levelsOnly = false;
};

// The zero-referenced voltage and current work traces of the power measurements.
struct PowerTraces {
  int16_t m_nVoltage[kWorkPoints];
  int16_t m_nCurrent[kWorkPoints];
};

class CMeasurement {
 public:
  CMeasurement();
  ~CMeasurement();
  CMeasurement(const CMeasurement&) = delete;
  CMeasurement& operator=(const CMeasurement&) = delete;

  // ===== Result words and tables =====

  // Loads the no-signal, no-edges and undefined words (strings 1401, 1400, 1402).
  void LoadResultWords();
  // Copies entry index (0-32) of table 0 (channel 1), 1 (channel 2) or any other (third
  // trace) into out and returns it.
  std::string& ReadResultText(std::string& out, int table, int index);
  // Writes the no-signal word into entries 0-30 of all three tables.
  void ClearMeasure();
  // Zero the results of one record before its statistics are computed.
  void ClearResult();
  void ClearZoomResult();

  // ===== Scale factors =====

  void SetScaleFactors(int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex);
  void SetZoomScaleFactors(int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex);
  // mode: the analyser setting (1 math, 2 FFT; anything else leaves the factor alone).
  void SetMathScaleFactor(int mode, int timeBaseIndex);
  // channel 1 or 2; activeChannels 1 channel 1 only, 2 channel 2 only, 3 both, 4 none.
  void ScaleResults(int channel, float voltsPerCode, int activeChannels);
  void ScaleZoomResults(int channel, float voltsPerCode, int activeChannels);
  void ScaleMathResults(float unitsPerCode);
  void ScaleZoomMathResults(float unitsPerCode);

  // ===== Work traces =====

  // mode 0: means of 20 of 12000 points, 1: means of pairs of 1200 points (end points
  // copied from their neighbours), other: the first 600 points.
  static void ReduceToWorkTraces(int mode, std::span<const uint16_t> ch1, std::span<const uint16_t> ch2,
                                 WorkTrace& ch1Work, WorkTrace& ch2Work);
  // The same for one trace, end points as computed.
  static void ReduceToWorkTrace(int mode, std::span<const uint16_t> trace, WorkTrace& work);

  // ===== Level statistics =====

  // Every level, edge, width, period and cycle result of trace k (0 channel 1, 1 channel
  // 2, 2 third trace) into the main record; positions and offset are vertical positions
  // in codes (the zero code is 256 - position).
  void CalcLevelStatistics(const WorkTrace& trace, const WorkTrace& histogramTrace, int k, int ch1Position,
                           int ch2Position, int mathOffset);
  void CalcZoomLevelStatistics(const WorkTrace& trace, const WorkTrace& histogramTrace, int k, int ch1Position,
                               int ch2Position, int mathOffset);
  // The levels (average, RMS, deviation, crest, Top, Base and what rests on them) and the
  // period, widths, duties, frequency and their markers of trace k of the main (zoom
  // false) or zoom record measured again on the record's samples at their own spacing,
  // times in the screen's work points: a stopped record reads its own samples at any view,
  // not the screen's points that mix them, hold none of them or draw lines between them
  // (`fine.levelsOnly`: the levels alone). Returns the period in those samples' points (0
  // for none), or -1 when `fine` holds no point or gives the levels only.
  float MeasureAtOwnSpacing(bool zoom, const FineTrace& fine, int k, int ch1Position, int ch2Position, int mathOffset);

  // ===== Power =====

  void PreparePowerTraces(const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position, int ch2Position);
  void PrepareZoomPowerTraces(const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position, int ch2Position);
  void CalcPower(float ch1VoltsPerCode, float ch2VoltsPerCode);
  void CalcZoomPower(float ch1VoltsPerCode, float ch2VoltsPerCode);

  // ===== Result texts =====

  // The text of MeasureResultIndex index (-2..32) of the main or zoom record.
  std::string& FormatResult(std::string& out, int index);
  std::string& FormatResultCh2(std::string& out, int index);
  std::string& FormatResultMath(std::string& out, int index, int mathOperation);
  std::string& FormatZoomResult(std::string& out, int index);
  std::string& FormatZoomResultCh2(std::string& out, int index);
  std::string& FormatZoomResultMath(std::string& out, int index, int mathOperation);
  // The unit of a value of result index for channel 1, channel 2 and the third trace.
  std::string& GetResultUnit(std::string& unit, float value, int index);
  std::string& GetResultUnitCh2(std::string& unit, float value, int index);
  std::string& GetResultUnitMath(std::string& unit, float value, int index);
  // The settings the result texts depend on, as they are now.
  static ResultFormatSettings FormatSettingsNow();
  // Result index of r for channel 0, 1 or 2 (the third trace) with what its text is made
  // from; the table formats it when the entry is first read.
  static ResultValue ValueOf(const MeasureResult& r, int index, int channel, int mathOperation,
                             const ResultFormatSettings& settings);

  // ===== Auto-scale support =====

  // Leaves the highest and lowest code of each channel record in the scope view.
  void FindRecordPeaks(std::span<const uint16_t> ch1, std::span<const uint16_t> ch2);
  // 0 channel 1, 1 channel 2, 2 both, 3 no usable signal; writes the off-centre flag.
  int DetectAutoScaleChannel();
  // One step of the horizontal position calibration on the channel 1 display trace.
  void CalcHorizontalCalibration(std::span<const uint16_t> ch1);

  // ===== The measurement pass (MeasurementPass.cpp) =====

  // Every measurement of the main window (ZoomCalcMeasure: of the zoom window) from the
  // given traces; activeChannels 1 channel 1, 2 channel 2, 3 both, 4 none.
  void CalcMeasure(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math, int ch1Position,
                   int ch2Position, int mathOffset, int fftOffset, int activeChannels, int mathMode);
  // The same of traces whose record was taken at time base `takenAt`, where the one set
  // is another (a running record the screen previews at the new one until the next record
  // comes): its times are read in its own columns, and its markers are not shown at the
  // time base set.
  void CalcMeasureTakenAt(int takenAt, int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                          int ch1Position, int ch2Position, int mathOffset, int fftOffset, int activeChannels,
                          int mathMode);
  void ZoomCalcMeasure(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math, int ch1Position,
                       int ch2Position, int mathOffset, int fftOffset, int activeChannels, int mathMode);
  // The main pass on one record (CalcMeasure runs it once more when the readout the
  // markers follow changed with it).
  void CalcMeasureOnce(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math, int ch1Position,
                       int ch2Position, int mathOffset, int fftOffset, int activeChannels, int mathMode,
                       int timeBase);
  // The zoom pass on the given main display traces (ZoomCalcMeasure takes them from the
  // trace store).
  void ZoomCalcMeasureOn(int points, const uint16_t* ch1, const uint16_t* ch2, const uint16_t* math,
                         const uint16_t* mainCh1, const uint16_t* mainCh2, const uint16_t* mainMath, int ch1Position,
                         int ch2Position, int mathOffset, int fftOffset, int activeChannels, int mathMode);
  // The number of measurement passes run so far (main and zoom).
  std::atomic<int32_t> m_nMeasurePasses{0};
  // Leaves the mean of the main window's math or FFT work trace and the extremes of its
  // whole record (kept by the pass), each counted from the trace's zero line, in the
  // scope view's math level words for the automatic math and FFT fit.
  void KeepMathLevels(const WorkTrace& work, int offset);

  // ===== Members =====

  // The result words; readers on other threads than the loader hold m_csWords.
  std::string m_strNoSignal;
  std::string m_strNoEdges;
  std::string m_strUndefined;
  std::mutex m_csWords;

  MeasureResult m_Main;
  MeasureResult m_Zoom;
  // Rise edge missing of channel 1, channel 2, third trace; fall edge missing of the same.
  int16_t m_nEdgeMissingZoom[6];
  PowerTraces m_PowerZoom;
  KeptValues m_KeptZoom;
  int16_t m_nEdgeMissingMain[6];
  PowerTraces m_PowerMain;
  KeptValues m_KeptMain;
  // The measurement slot whose cursors the pass placed last; -1 until the first pass.
  int32_t m_nLastMarkerSlot;
  // Whether the kinds of that slot's markers were chosen for a stopped record (a level
  // result then marks no time): chosen again when the run state changes.
  bool m_bMarkerKindsStopped = false;
  // Whether the last pass found a readout with a reading for the markers to follow; when
  // every readout says a word the markers mark nothing it measured, and the overlay
  // draws none (written by the passes, read by the overlay's thread).
  std::atomic<bool> m_bMarkersFollowAReading{true};
  // The view the time cursors and the saved time cursors were measured in; none where
  // they measure nothing (a pair placed from a trace without the edges, cycle or pulse
  // it marks, put at 0 or at the screen's edges, or of an earlier session). Written by
  // the passes and ClearMeasure under the scope view's result lock.
  std::optional<MarkerView> m_TimeCursorView, m_SavedTimeCursorView;
  // Whether the time cursors of the last pass mark what the followed readout measured
  // (written by the passes, read by the overlay's thread).
  std::atomic<bool> m_bTimeMarkersMeasured{true};
  // Tells the readers the view the time cursors were measured in; none: they measure
  // nothing.
  void PublishTimeMarkers(const std::optional<MarkerView>& measuredIn);
  // Whether the cursors' time is marked and read (lines, dX and 1/dX): always for the
  // user's cursors; for the measurement markers where they mark a time the followed
  // readout measured in the view the settings show now (a time/div or position key, roll
  // or zoom leaves them marking the record before until the next pass places them),
  // which a level result's (time kind 9) never do.
  bool TimeMarkersShown() const;
  // Where the main and the zoom window hold samples, as the running pass found them;
  // the level statistics search their crossings there.
  MeasureWindow m_MainWindow, m_ZoomWindow;

 private:
  // The view the last published time cursors were measured in; none before the first
  // pass (then the flag alone tells) or where they measure nothing.
  std::optional<MarkerView> m_PublishedMarkerView;
  mutable std::mutex m_csPublishedMarkerView;

  // The records and side values of the main (false) or zoom (true) window.
  MeasureResult& Record(bool zoom) { return zoom ? m_Zoom : m_Main; }
  KeptValues& Kept(bool zoom) { return zoom ? m_KeptZoom : m_KeptMain; }
  PowerTraces& Power(bool zoom) { return zoom ? m_PowerZoom : m_PowerMain; }
  int16_t* EdgeMissing(bool zoom) { return zoom ? m_nEdgeMissingZoom : m_nEdgeMissingMain; }

  void ClearRecord(MeasureResult& r);
  static void SetScaleFactorsOf(MeasureResult& r, int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex);
  static void ScaleChannelOf(MeasureResult& r, int channel, float voltsPerCode, int activeChannels);
  static void ScaleMathOf(MeasureResult& r, float unitsPerCode);
  void LevelStatistics(bool zoom, const WorkTrace& v, const WorkTrace& histogramTrace, int k, int zeroCode);
  // Where the statistics write: a record, its kept values and its edge flags.
  struct StatisticsOutputs {
    MeasureResult& record;
    KeptValues& kept;
    int16_t* edgeMissing;
  };
  // The statistics of v over its points `sampled`, the crossing lists over `crossings`.
  void LevelStatisticsOf(const StatisticsOutputs& out, bool zoom, std::span<const uint16_t> v,
                         std::span<const uint16_t> histogramTrace, int k, int zeroCode, measurement::PointRange sampled,
                         measurement::PointRange crossings);
  void PreparePower(bool zoom, const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position, int ch2Position);
  void CalcPowerOf(bool zoom, float ch1VoltsPerCode, float ch2VoltsPerCode);
  std::string& Format(std::string& out, const MeasureResult& r, int index, int channel, int mathOperation);

  // Steps of the passes (MeasurementPass.cpp, MeasurementZoomPass.cpp).
  void ThirdTraceTexts(measurement::Pass& p, bool zoom);
  void PairTexts(measurement::Pass& p);
  void PairShownRule(measurement::Pass& p);
  void MathOffRule(measurement::Pass& p);
  void ZoomPairTexts(measurement::Pass& p);
  void ZoomChannel1Fallback(measurement::Pass& p, int mainSpan1);
  void ZoomChannel2Fallback(measurement::Pass& p, int mainSpan1, int mainSpan2);
  void ZoomThirdTraceFallback(measurement::Pass& p, int mainSpan2);
  void ZoomActiveChannelRule(measurement::Pass& p);
  void ZoomMarkers(measurement::Pass& p, int k);
};

// The one measurement engine, built on first use.
CMeasurement& GetMeasurement();
