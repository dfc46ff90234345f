// Running records through the whole chain: records the simulated board makes, read out by
// the hardware object, placed on the screen by the trace store and measured by the engine,
// as the sampling loop runs them pass by pass on virtual time, each checked against the
// reading made here on its own (ReadoutSweepChain.h).
//
// The running sweep: on both models, in every acquisition type, Auto at every time base
// with the delay at both its limits and next to them, main and zoom window; Normal at the
// limits and re-armed after the stopped record was moved past its width; Single re-armed;
// roll mode while the screen fills. The running property: in Auto (triggered and running
// free), Normal and Single, each frame's readouts and the port's measurement answer read
// the record that frame draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/tests/ReadoutSweepChain.h"
#include "remote/CorvantaSock.h"

namespace hwtest {
namespace {

// ===== Running records: each view of the record the loop has just read

// The time bases of roll mode: 1 s/div and slower; of records read as they fill: 50 ms/div
// and slower.
constexpr int kRollFrom = 26, kFillingFrom = 22;
// The time bases whose columns hold many samples of the record: 1 us/div and slower.
constexpr int kManySamplesFrom = 8;

// The sweep modes a running record is taken in.
struct SweepMode {
  const char* name;
  int mode;
};
constexpr SweepMode kAutoSweep{"Auto", kAuto}, kNormalSweep{"Normal", kNormal};

constexpr int16_t kPeakDetectType = 2, kHighResolutionType = 3;

// The port's answer to the measurement query (FMEA), its field for a result entry of
// channel 1 (the answer gives entries 1 to 26 of channel 1, then of channel 2); the whole
// answer where it has no such field.
std::string MeasureAnswer(CCorvantaSock& port, int entry) {
  const std::string query = "$XQVRQ,FMEA,";
  char request[CCorvantaSock::kRequestSize] = {};
  std::copy(query.begin(), query.end(), request);
  const std::string answer = port.CollectReplies(request, query.size());
  std::vector<std::string> fields;
  std::string field;
  for (char c : answer.substr(std::min(answer.size(), query.size()))) {
    if (c == ',' || c == ';') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return entry >= 1 && entry <= static_cast<int>(fields.size()) ? fields[static_cast<size_t>(entry - 1)] : answer;
}

class RunningChainSweep : public ChainFixture, public ::testing::WithParamInterface<CoarseCase> {
 protected:
  RunningChainSweep() : ChainFixture(kModels[GetParam().model]), m_type(kTypes[GetParam().type]) {
    // Each shape on either channel over the shards: a pair for each model and type.
    const int* pair = kPairs[(GetParam().type + GetParam().model) % 4];
    m_shapes[0] = &kShapes[pair[0]];
    m_shapes[1] = &kShapes[pair[1]];
  }

  // Runs in a sweep mode at a time base (the main window, delay 0).
  void Start(const SweepMode& sweep, int index) {
    s.SetTriggerMode(sweep.mode);
    s.m_nSavedTriggerMode = sweep.mode;
    Unzoom();
    RunKey();
    Run(index, m_type.type, *m_shapes[0], *m_shapes[1]);
  }
  // Checks the zoom pane, about the middle, on each of `records` records in a row.
  void CheckZoomRecords(int records) {
    Failures failures;
    ASSERT_TRUE(Zoom(kZoomSteps));
    SetZoomTo(0.0);
    for (int record = 0; record < records; ++record)
      Check(failures, std::string(m_model.name) + ", " + m_type.name + ", record " + std::to_string(record), "zoom", true);
    EXPECT_EQ(m_views, records);
    EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
  }
  // RUN/STOP as its key arms the acquisition: running, its measurement window the whole
  // screen again (a stopped screen's window starts and ends where its record does).
  void RunKey() {
    s.SetRunStop(1);
    s.SetMeasureWindowStart(0);
    s.SetMeasureWindowEnd(CScopeGraph::kTracePoints);
  }
  // Moves the running screen to a delay, or the zoom window to a position, as the
  // position keys do (an average starts anew).
  void SetDelayTo(double delay) {
    const double before = s.GetDelay();
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    s.m_bRedrawRequest = 1;
    LeaveTracesBehind(s.GetDelay() - before);
    hw.NotifySettingChanged();
  }
  // A record read as it fills is drawn over the traces the screen held. A position key
  // moves those traces with the delay (or clears them where no trigger came since): moved
  // by a screen's width or more, nothing of them is left on the screen.
  void LeaveTracesBehind(double moved) {
    if (s.m_bRunning && s.m_nTimeBaseIndex >= kFillingFrom && std::fabs(moved) >= kColumns) hw.m_Overlay.ClearBuffers();
  }
  void SetZoomTo(double position) {
    s.SetZoomPosition(position, s.m_nZoomSteps, 1);
    s.m_bRedrawRequest = 1;
    hw.NotifySettingChanged();
  }
  // Arms the next shot of a Single sweep at a delay (as RUN/STOP does in a stopped Single
  // sweep) and runs passes until it stopped the sweep: false when none did.
  bool ShootAt(double delay) {
    SetDelayTo(delay);
    RunKey();
    hw.ForceTriggerPositionSetting();
    hw.m_Overlay.ClearBuffers();
    hw.NotifySettingChanged();
    for (int pass = 0; pass < 20 && s.m_bRunning; ++pass) {
      Passes(1);
      WaitForRecordEnd();
    }
    return !s.m_bRunning;
  }
  // A shot at a slow time base, or far past its trigger, is full only seconds or minutes
  // of the clock after it was armed: the clock moves on to the end of the board's record.
  void WaitForRecordEnd() {
    const double end = m_board.Acquisition().LastRecord().endMs;
    if (s.m_bRunning && end > static_cast<double>(Now())) Advance(static_cast<uint64_t>(std::ceil(end)) + 1 - Now());
  }

  // Runs passes until one has measured what it read: the board's record of that pass is
  // the one its readouts read (a record still filling, as far as it had filled between
  // the pass's start and its end). False when ten passes measured nothing.
  bool MeasuredRecord() {
    Advance(400);  // past the readouts' interval
    const int before = GetMeasurement().m_nMeasurePasses;
    for (int pass = 0; pass < 10; ++pass) {
      const double from = static_cast<double>(Now());
      Passes(1);
      if (GetMeasurement().m_nMeasurePasses == before) {
        if (m_under) KeepReadWhole();
        continue;
      }
      board::FpgaAcquisition& fpga = m_board.Acquisition();
      const auto word = [&fpga](int64_t a) { return fpga.SampleAt(a); };
      const double to = static_cast<double>(Now());
      const RecordPlace filled = FilledBy(to);
      m_samples.emplace(filled, word, LineOf(filled), PointsPerColumn());
      m_earlier.reset();
      DrawnOver(filled, FilledBy(from), word);
      m_rollTrigger.reset();
      m_triggerShift = InterleaveShift();
      if (s.GetAcquisitionMode() != kModeRoll) m_triggerShift += RegisterShift(m_triggerShift);
      if (s.GetAcquisitionMode() == kModeRoll) {
        // Roll mode draws the samples so far up to the screen's right edge.
        m_rollTrigger = kColumns - static_cast<double>(filled.length - filled.trigger) * filled.addressSeconds /
                                       ColumnSeconds(s.m_nTimeBaseIndex);
      } else if (FilledBy(from).length != filled.length && !m_under) {
        m_earlier.emplace(FilledBy(from), word, LineOf(filled), PointsPerColumn());
      }
      return true;
    }
    return false;
  }
  // The columns a running record's trigger position holds beyond the delay (its correction
  // for the converters' interleave): 4, 2 and 1 columns at the three time bases from
  // 100 ns/div with both channels shown, from 50 ns/div with one, on either model. The board
  // places the trigger point where that position says, and the screen draws it there.
  double InterleaveShift() const {
    constexpr double kShift[] = {4.0, 2.0, 1.0};
    const int shown = (s.m_Channel1.m_bShow ? 1 : 0) + (s.m_Channel2.m_bShow ? 1 : 0);
    const int step = s.m_nTimeBaseIndex - (shown == 2 ? 5 : 4);
    return shown > 0 && step >= 0 && step < 3 ? kShift[step] : 0.0;
  }
  // The columns the trigger position register puts the trigger from where the delay (and
  // `shift`) does: its single-precision ratio moves a position of a billion addresses, at
  // the pre-trigger limit of the finest time bases, by tens of addresses. A position past
  // the record's length was limited to it, the interleave's correction with it: the screen
  // moves the record by what the delay asks beyond the read window's limit.
  double RegisterShift(double shift) {
    const RecordPlace r = Record();
    if (r.trigger >= r.length) return -shift;
    const double perColumn = ColumnSeconds(s.m_nTimeBaseIndex) / r.addressSeconds;
    const double wanted = WholeAddresses((RegisterDelay() + shift) * perColumn) + static_cast<double>(r.length / 2);
    return (static_cast<double>(r.trigger) - wanted) / perColumn;
  }
  // The whole addresses of a position, as the register takes them: a position of a whole
  // number of addresses is that number, where the quotient of the column's and the
  // address's times here may fall a hair short of it (the interleave's 4 columns at
  // 100 ns/div on the 1 GS/s model, 0.9999... addresses a column, read as 3 addresses:
  // the screen was read an address right of where the register put the trigger).
  static double WholeAddresses(double addresses) {
    const double nearest = std::round(addresses);
    return std::fabs(addresses - nearest) < 1e-6 ? nearest : std::trunc(addresses);
  }
  // The delay the trigger position register is written for. A running screen moves with
  // the register; a stopped one (a Single shot's) is read where its record's trigger
  // stands: the register holds the delay only as far as half a screen short of its limit,
  // and the stopped screen takes the rest from the record's own samples, which hold it (a
  // shot's record is twice as long as a running one).
  double RegisterDelay() const {
    return s.m_bRunning ? s.GetDelay() : std::min(s.GetDelay(), s.GetMaxDelay() - kColumns / 2.0);
  }
  // The board's last record as far as it had filled at a time of the clock (the loop
  // reads a record of 50 ms/div and slower as it fills, a faster one once it is full).
  RecordPlace FilledBy(double ms) {
    const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    const bool filling = s.m_nTimeBaseIndex >= kFillingFrom && r.endMs > r.fillMs;
    const double share = filling ? std::clamp((ms - r.fillMs) / (r.endMs - r.fillMs), 0.0, 1.0) : 1.0;
    return {static_cast<int64_t>(share * static_cast<double>(r.length)), r.triggerAddress, r.addressSeconds, r.triggerPhase};
  }

  // A record read as it fills is drawn over the record the loop read before it, whose
  // rest stays on the screen; the board holds only its last record, so the samples of the
  // one before are kept here. A new view (as the time-base key makes it in Auto: the
  // traces and an average cleared) and the loop reads one record of it whole, which the
  // next one is drawn over: false where ten passes read none whole.
  bool ReadOneRecordWhole() {
    hw.m_Overlay.ClearBuffers();
    s.m_bRedrawRequest = 1;
    hw.NotifySettingChanged();
    const double cleared = static_cast<double>(Now());
    m_under.reset();
    for (int pass = 0; pass < 10; ++pass) {
      Passes(1);
      if (m_board.Acquisition().LastRecord().startMs >= cleared && KeepReadWhole()) return true;
      WaitForRecordEnd();
    }
    return false;
  }
  // Keeps the board's record where the last pass read it whole (the next pass arms the
  // next record): false where it did not.
  bool KeepReadWhole() {
    if (hw.m_bRecordComplete != 1) return false;
    const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    if (m_under && m_under->startMs == r.startMs) return true;
    std::vector<WORD> words(r.length);
    for (DWORD a = 0; a < r.length; ++a) words[a] = m_board.Acquisition().SampleAt(a);
    m_under.emplace(Underlying{Record(), r.startMs, std::move(words)});
    return true;
  }
  // Where the record read as it fills (as far as `filled` at the pass's end and `begun` at
  // its start) lies over the kept record of the same view, the screen's samples are its
  // own as far as it had filled and the kept record's beyond. An average shows the mean of
  // the records read whole, over the part filled too: after the view's restart, the kept
  // record's samples (a record the trigger locks is each one alike).
  void DrawnOver(const RecordPlace& filled, const RecordPlace& begun, const std::function<WORD(int64_t)>& word) {
    const RecordPlace whole = Record();
    if (!m_under || m_board.Acquisition().LastRecord().startMs == m_under->startMs || !SamePlace(whole, m_under->place))
      return;
    const bool averaged = m_type.type == kAverageType;
    const auto over = [this, word, averaged](int64_t length) {
      if (averaged) length = 0;
      return [this, word, length](int64_t a) { return a < length ? word(a) : m_under->words[static_cast<size_t>(a)]; };
    };
    m_samples.emplace(whole, over(filled.length), LineOf(whole), PointsPerColumn());
    if (begun.length != filled.length && !averaged) m_earlier.emplace(whole, over(begun.length), LineOf(whole), PointsPerColumn());
  }
  static bool SamePlace(const RecordPlace& a, const RecordPlace& b) {
    return a.length == b.length && a.trigger == b.trigger && a.addressSeconds == b.addressSeconds && a.phase == b.phase;
  }

  // What the running screen draws between a record's samples: where they stand a column
  // apart or more, the sin(x)/x curve through them, whose points are none of the board's
  // samples.
  // A stopped High-resolution record (a Single shot's) shows the means of ten of that line.
  // Where a column holds many samples, each running point is the sample at its time; High
  // resolution shows each ten points as their mean from 1 us/div on (2 us/div on the
  // 1 GS/s model; with both channels shown), and Peak detect, where the board reads two
  // points a step (from 100 ns/div, 200 ns/div on the 1 GS/s model), a column's two
  // extremes.
  RecordSamples::Line LineOf(const RecordPlace& record) const {
    using Line = RecordSamples::Line;
    if (!DrawnThrough(record)) {
      const int finest = m_model.boardModel == 0 ? 0 : 1;
      if (!s.m_bRunning) return Line::kHeld;
      if (m_type.type == kHighResolutionType && s.m_nTimeBaseIndex >= 8 + finest) return Line::kHeldMeans;
      if (m_type.type == kPeakDetectType && s.m_nTimeBaseIndex >= 5 + finest) return Line::kExtremes;
      return Line::kHeld;
    }
    return !s.m_bRunning && m_type.type == kHighResolutionType ? Line::kSinxMeans : Line::kSinx;
  }
  // Whether the screen draws a line through the record's samples: a column apart or more.
  bool DrawnThrough(const RecordPlace& record) const {
    return record.addressSeconds >= ColumnSeconds(s.m_nTimeBaseIndex) * 0.9999;
  }
  // A running screen's points a column (0 stopped).
  int PointsPerColumn() const { return s.m_bRunning ? s.m_nRecordLength / kColumns : 0; }

  // Whether the main window shows a running average of records the board no longer holds:
  // the Average type, a periodic shape the trigger does not lock, or any periodic shape
  // where the screen draws the line through samples a column or more apart (each record
  // placed by its own measure of the trigger's phase).
  bool AverageShown(int channel) {
    const Shape& trigger = *m_shapes[m_shapes[0]->periodDivisions > 0 ? 0 : 1];
    const Shape& shape = *m_shapes[channel];
    const bool drawnThrough = DrawnThrough(Record()) && shape.periodDivisions > 0;
    return m_type.type == kAverageType && s.m_bRunning && shape.periodDivisions > 0 &&
           (shape.periodDivisions != trigger.periodDivisions || drawnThrough);
  }

  // Measures the record the loop reads next and checks its readouts on the main or the
  // zoom window.
  void Check(Failures& failures, const std::string& where, const std::string& group, bool zoom) {
    if (!MeasuredRecord()) return failures.Add(group, where, "ten passes measured nothing");
    ++m_views;
    const bool shown[2] = {!AverageShown(0), !AverageShown(1)};
    CheckView(failures, where, group, zoom, m_shapes, s.m_nTimeBaseIndex, shown);
  }

  // The delays of the running main window: both limits and the columns next to them and a
  // division in, delay 0, and one-division steps between (the others).
  PositionSet RunningDelays() {
    const double kept = s.m_dDelay;
    s.SetDelay(-1e12);
    const double least = s.GetDelay();
    s.SetDelay(1e12);
    const double most = s.GetDelay();
    s.SetDelay(kept);
    return Between(least, most, 0.0);
  }
  // The zoom window's positions at the main window's delay, alike.
  PositionSet RunningZoomPositions() {
    const double kept = s.GetHorizontalPosition();
    s.SetZoomPosition(-1e12, s.m_nZoomSteps, 1);
    const double least = s.GetHorizontalPosition();
    s.SetZoomPosition(1e12, s.m_nZoomSteps, 1);
    const double most = s.GetHorizontalPosition();
    s.SetZoomPosition(kept, s.m_nZoomSteps, 1);
    return Between(least, most, 0.0);
  }
  static PositionSet Between(double least, double most, double middle) {
    PositionSet set;
    set.always = {least, least + 1, least + 2, least + 50, middle, most - 50, most - 2, most - 1, most};
    // One-division steps, or 40 spread over a range wider than 40 divisions (the post-trigger
    // limit of the finest time bases lies millions of columns on).
    const double step = std::max(50.0, std::ceil((most - least) / 40.0 / 50.0) * 50.0);
    for (double x = least + 100; x < most - 50; x += step) set.others.push_back(std::round(x));
    set.Keep([&](double x) { return x >= least && x <= most; });
    return set;
  }

  const TypeCase& m_type;
  const Shape* m_shapes[2] = {};
  int m_views = 0;
  // The record of the view the loop read whole last, which a record filling is drawn over.
  struct Underlying {
    RecordPlace place;
    double startMs = 0;
    std::vector<WORD> words;
  };
  std::optional<Underlying> m_under;
};

// Running records through the chain at every time base below roll mode's, the delay at
// both its limits, next to them and a sample of the others, main window and zoom; Normal
// at both limits and re-armed after a stopped record was moved past its own width; Single
// re-armed at both limits and next to them; roll mode while the screen fills; periods of a
// few columns and pulses under a column, in every mode, in Auto at delay 0 and the
// post-trigger limit: every readout, and channel 1's markers, against the board's samples
// on the screen, as the stopped sweep reads them.
TEST_P(RunningChainSweep, EveryRunningViewReadsTheBoardsSamplesOnItsScreen) {
  ViewSample sample;
  Failures failures;
  const std::string at = std::string(m_model.name) + ", " + m_type.name + ", running";
  // Auto: every time base, main window and zoom.
  for (int index = m_model.finest; index < kRollFrom; ++index) {
    Start(kAutoSweep, index);
    const std::string base = TimeBaseName(index);
    for (const double delay : sample.Take(RunningDelays(), 2)) {
      SetDelayTo(delay);
      Check(failures, at + " Auto at " + base + ", delay " + Text(delay), base, false);
    }
    for (const double delay : {0.0, RunningDelays().All().front(), 1e12}) {
      if (index >= kFillingFrom) break;
      SetDelayTo(delay);
      if (!Zoom(kZoomSteps)) break;
      const std::string zoomBase = "zoom " + TimeBaseName(s.CalcOffsetTimeBaseIndex());
      const PositionSet positions = RunningZoomPositions();
      for (const double position : delay == 0.0 ? sample.Take(positions, 2) : std::vector<double>{0.0}) {
        SetZoomTo(position);
        Check(failures, at + " Auto at " + base + ", delay " + Text(s.GetDelay()) + ", " + zoomBase + " at " + Text(position),
              zoomBase, true);
      }
      Unzoom();
    }
  }
  // Normal at both limits and next to them, and Single re-armed there: a sample of the
  // time bases, some always.
  PositionSet bases;
  bases.always = {static_cast<double>(m_model.finest), 11, 14, 17, 21};
  for (int index = m_model.finest; index < kRollFrom; ++index) bases.others.push_back(index);
  bases.Keep([](double) { return true; });
  for (const double base : sample.Take(bases, 2)) {
    const int index = static_cast<int>(base);
    Start(kNormalSweep, index);
    const PositionSet delays = RunningDelays();
    std::vector<double> edges = delays.always;
    for (const double delay : edges) {
      SetDelayTo(delay);
      Check(failures, at + " Normal at " + TimeBaseName(index) + ", delay " + Text(delay), "Normal", false);
    }
    // Stopped, the record moved to the left by its whole width and a column, and run again.
    SetDelayTo(0.0);
    MeasuredRecord();
    Stop();
    const RecordPlace record = Record();
    SetDelayTo(-std::ceil(static_cast<double>(record.length) * record.addressSeconds / ColumnSeconds(index)) - 1.0);
    // The stopped screen shows the record moved before RUN/STOP arms the next one, as after
    // the position keys: the traces a running record fills over are that screen's.
    Measured();
    RunKey();
    hw.NotifySettingChanged();
    Check(failures, at + " Normal re-armed at " + TimeBaseName(index) + " after the stopped record was moved to delay " +
                        Text(s.GetDelay()), "Normal re-armed", false);
    // Single, each shot re-armed.
    Start({"Single", kSingle}, index);
    for (const double delay : edges) {
      if (!ShootAt(delay)) {
        failures.Add("Single", at + " Single at " + TimeBaseName(index) + ", delay " + Text(delay), "no shot stopped the sweep");
        continue;
      }
      Check(failures, at + " Single at " + TimeBaseName(index) + ", delay " + Text(delay), "Single", false);
    }
  }
  // Roll mode while the screen fills: a few columns, a third, two thirds and all but a few.
  PositionSet rolls;
  rolls.always = {kRollFrom, 31};
  for (int index = kRollFrom + 1; index < 31; ++index) rolls.others.push_back(index);
  for (const double base : sample.Take(rolls, 1)) {
    const int index = static_cast<int>(base);
    Start(kAutoSweep, index);
    s.SetAcquisitionMode(kModeRoll);
    hw.m_Overlay.ClearBuffers();
    hw.NotifySettingChanged();
    Passes(1);
    // The board's pacer moves the clock on its own thread toward the record's trigger
    // time while the loop runs: a roll pass would read the record at one time and the
    // reading here take it at another. The clock moves by the passes and the views alone.
    m_board.Acquisition().MoveSleepingClock(false);
    const uint64_t start = Now();
    const double screenMs = SecondsPerDivision(index) * 12.0 * 1000.0;
    for (const double share : {0.01, 0.33, 0.67, 0.97}) {
      const auto until = start + static_cast<uint64_t>(share * screenMs);
      if (Now() < until) Advance(until - Now());
      Check(failures, at + " roll at " + TimeBaseName(index) + ", " + Text(share * 100) + " % of the screen's time", "roll",
            false);
    }
    s.SetAcquisitionMode(kModeMain);
    m_board.Acquisition().MoveSleepingClock(true);
  }
  // Periods of a few columns, in every acquisition mode: the square and the sine of a time
  // base four steps finer (a period of 8 to 10 columns, and of 5 to 6.25), in Auto at delay
  // 0 and at the post-trigger limit, where the record fills half the screen, and read as it
  // fills (50 ms/div up to the last time base before roll mode's). Their levels and times
  // read every display point (in Peak detect a step's two extremes each), not the columns'
  // means: a period of five columns or more reads its times, and the levels count the
  // points of the steps at the edges, where they stand apart. A record read as it fills is
  // drawn over the rest of the record read whole before it (each view anew, its screen
  // cleared as the time-base key clears it): the readouts read both, and the markers may
  // stand on either. (Judged across the two, where the signal's phase moves, a sine's
  // crossings were uneven: "No edges", and the columns' means for its levels. Average at
  // the post-trigger limit, where each record is read whole at once, summed its records
  // over a count of 0.)
  PositionSet fewColumns;
  fewColumns.always = {20, 22, 23, 25};  // 10, 50, 100 and 500 ms/div
  for (int index = 15; index < kRollFrom; ++index) fewColumns.others.push_back(index);
  fewColumns.Keep([](double) { return true; });
  // Channel 1's square, and the 10 % pulse, under a column wide, whose every second pulse
  // the means of a pair of points lost. Average while the record fills shows the mean of
  // the records before it (the last view's), whose samples the board no longer holds. The
  // pulse, which the trigger locks, rises and falls on the board's addresses: a screen's
  // point on the time of its rise shows it, and a pulse one and a half points wide stands
  // on two points wherever its rise falls on one. High resolution shows each ten
  // points, half a column, as their mean, which spreads the pulse over one or two means
  // below its top; Peak detect shows a column's two extremes, the pulse once in each
  // column it reaches. The screen holds those, not the samples at its columns' times, and
  // its readouts read them (RecordSamples::Line).
  for (const double base : sample.Take(fewColumns, 1)) {
    const int index = static_cast<int>(base);
    for (const int first : {kSquare, kPulse}) {
      m_shapes[0] = &kShapes[first];
      m_shapes[1] = &kShapes[kSine];
      Start(kAutoSweep, index);
      for (int channel = 0; channel < 2; ++channel)
        m_board.Acquisition().SetSignal(channel, SourceOf(*m_shapes[channel], index - 4));
      hw.NotifySettingChanged();
      Passes(5);
      for (const double delay : {0.0, RunningDelays().All().back()}) {
        SetDelayTo(delay);
        const std::string where = at + " Auto at " + TimeBaseName(index) + ", " + m_shapes[0]->name +
                                  " of a few columns, delay " + Text(s.GetDelay());
        if (index >= kFillingFrom && !ReadOneRecordWhole()) {
          failures.Add("few columns", where, "ten passes read no record whole");
          continue;
        }
        Check(failures, where, "few columns", false);
        m_under.reset();
      }
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << m_views << " views of "
                                     << sample.Note() << ":\n"
                                     << failures.Summary();
}

// Running in Auto with the 10 % pulse the trigger locks on channel 1 (the sine on channel
// 2), a full average's count of records at a time base, then the time base one step
// slower by the time/div key (its press and release) and back over the port (TIME): at
// once the port's measurement reads the pulse's frequency on the traces shown, and the
// first record each new time base measures reads the board's samples there, in every
// acquisition type, the edge time bases and a sample of the others. (Over the port an
// average went on over the sums of the earlier time base's records: pulses of two
// heights, Freq.(1) 12.500 Hz and +Duty 5.050 % of the 25 Hz pulse at 20 ms/div; and
// until the first record came, the traces drawn at the earlier time base were measured
// at the new one: Freq.(1) 12.500 Hz.)
TEST_P(RunningChainSweep, EveryViewAcrossATimeBaseChangeReadsTheNewTimeBasesRecords) {
  ViewSample sample;
  Failures failures;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  const std::string at = std::string(m_model.name) + ", " + m_type.name + ", running";
  m_shapes[0] = &kShapes[kPulse];
  m_shapes[1] = &kShapes[kSine];
  PositionSet bases;
  bases.always = {static_cast<double>(m_model.finest), 17, kFillingFrom - 2};  // up to 10 ms/div
  for (int index = m_model.finest; index < kFillingFrom - 1; ++index) bases.others.push_back(index);
  bases.Keep([](double) { return true; });
  for (const double base : sample.Take(bases, 1)) {
    const int index = static_cast<int>(base);
    Start(kAutoSweep, index);
    Passes(s.m_nAverageCount + 2);
    // Until the first record of the new time base, the port measures the traces shown,
    // drawn at it: the pulse's frequency, or no period at all. Where a column holds few
    // samples (the 10 % pulse a sample or two wide at the finest time bases) the record
    // itself reads what its samples catch of the pulse: there the preview reads what the
    // record read before the change.
    const double frequency = 1.0 / (kShapes[kPulse].periodDivisions * SecondsPerDivision(index));
    const auto change = [&](const std::string& where, const std::string& group, const std::function<void()>& apply) {
      const std::optional<double> before = Number(MeasureAnswer(port, kFrequency));
      apply();
      const std::string text = MeasureAnswer(port, kFrequency);
      const std::optional<double> read = Number(text);
      const std::optional<double> expected = index >= kManySamplesFrom ? std::optional(frequency) : before;
      if (read && expected && std::fabs(*read / *expected - 1.0) > 0.02)
        failures.Add(group, where + ", before its first record",
                     "the port answers Freq.(1) " + text + " (" + Text(*expected) + " Hz before)");
      Check(failures, where, group, false);
    };
    CScopeView& view = GetScopeView();
    constexpr UINT kSlowerKey = 39;
    change(at + " Auto, " + TimeBaseName(index) + " to " + TimeBaseName(index + 1) + " by the time/div key",
           "by the key", [&] {
             view.ScaleKeyDown(kSlowerKey);
             view.ScaleKeyUp(kSlowerKey);
           });
    const std::string time = "$XQVRS,TIME," + std::string(1, static_cast<char>(index + 10)) + ",+00000,";
    char request[CCorvantaSock::kRequestSize] = {};
    std::copy(time.begin(), time.end(), request);
    change(at + " Auto, " + TimeBaseName(index + 1) + " to " + TimeBaseName(index) + " over the port",
           "over the port", [&] { port.CollectReplies(request, time.size()); });
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << m_views << " views of "
                                     << sample.Note() << ":\n"
                                     << failures.Summary();
}

// The port sets another time base where a record is read as it fills (50 ms/div to
// 100 ms/div, 100 ms/div to 200 ms/div and back), the earlier time base's record full but
// not read yet, and the loop takes passes while the command still sets the rest (the delay,
// the front end) on its own thread: no pass reads that record at the new time base, and
// the port's measurement reads the pulse's frequency or none until the new record comes.
// (The loop read it, after the port had let it take records again, as a whole record of
// the new time base: the average took it in, and the 25 Hz pulse read 12.500 Hz.)
TEST_P(RunningChainSweep, PassesWhileThePortSetsAFillingTimeBaseReadNoRecordOfTheEarlierOne) {
  Failures failures;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  m_shapes[0] = &kShapes[kPulse];
  m_shapes[1] = &kShapes[kSine];
  constexpr int kChanges[][2] = {{kFillingFrom, kFillingFrom + 1}, {kFillingFrom + 1, kFillingFrom + 2},
                                 {kFillingFrom + 2, kFillingFrom + 1}, {kFillingFrom + 1, kFillingFrom}};
  for (const auto& [index, next] : kChanges) {
    const std::string where = std::string(m_model.name) + ", " + m_type.name + ", running Auto, " +
                              TimeBaseName(index) + " to " + TimeBaseName(next) + " over the port";
    Start(kAutoSweep, index);
    if (!ReadOneRecordWhole()) {
      failures.Add("set-up", where, "ten passes read no record whole");
      continue;
    }
    Passes(1);  // arms the next record, which fills to its end
    WaitForRecordEnd();
    GetScopeView().SetTimeBaseFromPort(next);
    Passes(3);  // (a time-base change discards the next two)
    s.RefreshHardware();
    const double frequency = 1.0 / (kShapes[kPulse].periodDivisions * SecondsPerDivision(index));
    for (int pass = 0; pass < 4; ++pass) {
      const std::string text = MeasureAnswer(port, kFrequency);
      const std::optional<double> read = Number(text);
      if (read && std::fabs(*read / frequency - 1.0) > 0.02)
        failures.Add("after the change", where + ", " + std::to_string(pass) + " passes on",
                     "the port answers Freq.(1) " + text);
      Advance(200);
      Passes(1);
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

// Whether another thread could take the trace lock now: at the steps the loop stores while
// it holds it, the port's command waits for the loop to let it go.
bool TraceLockFree() {
  return std::async(std::launch::async, [] {
           if (!g_csHardware.TryEnter()) return false;
           g_csHardware.Leave();
           return true;
         })
      .get();
}

// The port's TIME placed at every step of the sampling loop its thread can meet (each step
// the loop stores without the trace lock held, over the pass in flight and the next), with
// the record filling or full, finer and coarser (10 <-> 20 ms/div; 100 <-> 200 ms/div,
// where a record is read as it fills): from the command on, the traces the screen draws, as
// the port measures them, and the readouts read the pulse's own frequency or nothing yet,
// never a record of the earlier time base. (A pass that met the command before its
// read-out read the record of the earlier time base into the raw buffers; the first record
// of the new one, read as it filled, left the rest of them standing, and the first pass
// that processed it drew and measured the earlier record's second half beside it: after
// 200 -> 100 ms/div the pulse read twice its frequency, 50.000 Hz for the 25 Hz pulse on
// the running program.) The first step, the read-out's, the processing's and the
// measurement's always, the others as a seed draws.
TEST_P(RunningChainSweep, ThePortsTimeBaseMeetsThePassAtEveryStepAndNoViewReadsTheEarlierOne) {
  struct Unhook {
    CHardware& hw;
    ~Unhook() { hw.dAcquisitionStep.SetStoreHook(nullptr); }
  } unhook{hw};
  Failures failures;
  ViewSample sample;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  m_shapes[0] = &kShapes[kPulse];
  m_shapes[1] = &kShapes[kSine];
  constexpr int kChanges[][2] = {{20, 21}, {21, 20}, {23, 24}, {24, 23}};
  constexpr int kPassesMet = 2, kPassesAfter = 8;
  constexpr uint64_t kPassMs = 150;
  for (const auto& change : kChanges) {
    const int index = change[0], next = change[1];
    for (const bool full : {false, true}) {
      const std::string where = std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(index) + " to " +
                                TimeBaseName(next) + " over the port, the record " + (full ? "full" : "filling");
      // The running loop as the command meets it: a record armed, and filling or full.
      const auto prepare = [&] {
        Start(kAutoSweep, index);
        if (!ReadOneRecordWhole()) return false;
        Passes(1);
        const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
        if (full) {
          WaitForRecordEnd();
        } else if (r.endMs > static_cast<double>(Now())) {
          Advance(static_cast<uint64_t>((r.endMs - static_cast<double>(Now())) / 2) + 1);
        }
        return true;
      };
      // The steps the command can meet, in order (a run without it).
      if (!prepare()) {
        failures.Add("set-up", where, "ten passes read no record whole");
        continue;
      }
      std::vector<int16_t> steps;
      hw.dAcquisitionStep.SetStoreHook([&](int16_t step) {
        if (TraceLockFree()) steps.push_back(step);
      });
      Passes(kPassesMet);
      hw.dAcquisitionStep.SetStoreHook(nullptr);
      PositionSet placements;
      for (size_t k = 0; k < steps.size(); ++k) {
        const bool edge = k == 0 || steps[k] == 11 || steps[k] == 24 || steps[k] == 26;
        (edge ? placements.always : placements.others).push_back(static_cast<double>(k));
      }
      for (const double placement : sample.Take(placements, 1)) {
        const auto k = static_cast<size_t>(placement);
        const std::string at = where + ", at the loop's step " + std::to_string(steps[k]) + " (" +
                               std::to_string(k) + " of " + std::to_string(steps.size()) + ")";
        if (!prepare()) {
          failures.Add("set-up", at, "ten passes read no record whole");
          continue;
        }
        size_t met = 0;
        bool sent = false;
        const auto send = [&] {
          sent = true;
          GetScopeView().SetTimeBaseFromPort(next);
        };
        hw.dAcquisitionStep.SetStoreHook([&](int16_t) {
          if (!sent && TraceLockFree() && met++ == k) send();
        });
        Passes(kPassesMet);
        hw.dAcquisitionStep.SetStoreHook(nullptr);
        if (!sent) send();
        const double pulse = 1.0 / (kShapes[kPulse].periodDivisions * SecondsPerDivision(index));
        for (int pass = 0; pass < kPassesAfter; ++pass) {
          const std::string when = at + ", " + std::to_string(pass) + " passes on";
          const auto check = [&](const std::string& what, const std::string& text, double frequency) {
            const std::optional<double> read = Number(text);
            if (read && std::fabs(*read / frequency - 1.0) > 0.02)
              failures.Add("after the change", when, what + " " + text + " (" + Text(frequency) + " Hz)");
          };
          // The readouts' texts first: the port's answer measures the shown traces anew.
          check("the readout Freq.(1) reads", Texts(0)[kFrequency], pulse);
          check("the port answers Freq.(1)", MeasureAnswer(port, kFrequency), pulse);
          Advance(kPassMs);
          Passes(1);
        }
      }
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

// A 10 % pulse a column wide at time base `coarser` (its period a fifth of a division), in
// divisions of the record's time base `index`; and how far its +Duty may read from 10 %
// at that time base and the next finer one.
Shape ColumnPulse(int index, int coarser) {
  return {"10 % pulse a column wide", "square", 0.2 * SecondsPerDivision(coarser) / SecondsPerDivision(index), 0.1,
          1.5, 1.0};
}
constexpr double kDutyTolerance = 0.5;

// The port's TIME at the steps where a pass starts its read-out (11), its processing (24),
// its measurement (26) and the measurement's store (27), 10 <-> 20 ms/div and 100 <-> 200
// ms/div (where a record is read as it fills), on a pulse a column wide at the coarser of
// the two: as the pass in flight ends, the auto-scale's record peaks stand where the record
// before left them, and every pass on the readouts and the port read the pulse's
// frequency and its 10 % (or nothing yet), never a record of the earlier time base drawn,
// averaged or measured as one of the new. Each of the loop's looks at the settings count
// has its case here: without the processing's, the pass drew the earlier record as one of
// the new (+Duty 7.550 % after 20 -> 10 ms/div); without the measurement's first, the
// auto-scale's peaks read the empty sides of the preview squeezed into the screen's middle
// (a lowest code of 0 after 10 -> 20 ms/div); without its second, the readouts measured
// the preview in the columns of the new time base (+Duty 7.550 %); in Average, without the
// read-out's, the record read out before the command stood in the raw buffers beside the
// first record of 200 ms/div read as it filled and went into its average (Freq.(1) 12.500
// Hz four passes on).
TEST_P(RunningChainSweep, ThePassInFlightAtThePortsTimeBaseNeitherDrawsNorMeasuresItsRecord) {
  struct Unhook {
    CHardware& hw;
    ~Unhook() { hw.dAcquisitionStep.SetStoreHook(nullptr); }
  } unhook{hw};
  Failures failures;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  CScopeView& view = GetScopeView();
  constexpr int kChanges[][2] = {{20, 21}, {21, 20}, {23, 24}, {24, 23}};
  constexpr int16_t kReadOutStep = 11, kProcessingStep = 24, kMeasurementStep = 26, kMeasurementStoreStep = 27;
  constexpr int kPassesMet = 4, kPassesAfter = 6;
  constexpr uint64_t kPassMs = 150;
  for (const auto& change : kChanges) {
    const int index = change[0], next = change[1];
    const Shape pulse = ColumnPulse(index, std::max(index, next));
    m_shapes[0] = &pulse;
    m_shapes[1] = &kShapes[kDc];
    const double frequency = 1.0 / (pulse.periodDivisions * SecondsPerDivision(index));
    for (const int16_t step : {kReadOutStep, kProcessingStep, kMeasurementStep, kMeasurementStoreStep}) {
      const std::string where = std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(index) + " to " +
                                TimeBaseName(next) + " at the loop's step " + std::to_string(step);
      Start(kAutoSweep, index);
      if (!ReadOneRecordWhole()) {
        failures.Add("set-up", where, "ten passes read no record whole");
        continue;
      }
      Passes(1);
      WaitForRecordEnd();
      int16_t peaks[4];
      std::copy(std::begin(view.m_nAutoScalePeak), std::end(view.m_nAutoScalePeak), peaks);
      bool sent = false;
      hw.dAcquisitionStep.SetStoreHook([&](int16_t at) {
        if (sent || at != step) return;
        sent = true;
        view.SetTimeBaseFromPort(next);
      });
      for (int pass = 0; pass < kPassesMet && !sent; ++pass) Passes(1);
      hw.dAcquisitionStep.SetStoreHook(nullptr);
      if (!sent) {
        failures.Add("set-up", where, std::to_string(kPassesMet) + " passes never reached the step");
        continue;
      }
      if (!std::equal(std::begin(peaks), std::end(peaks), std::begin(view.m_nAutoScalePeak)))
        failures.Add("the pass met", where,
                     "the auto-scale's peaks moved from " + Text(peaks[0]) + "/" + Text(peaks[2]) + " to " +
                         Text(view.m_nAutoScalePeak[0]) + "/" + Text(view.m_nAutoScalePeak[2]) + " (channel 1)");
      for (int pass = 0; pass <= kPassesAfter; ++pass) {
        const std::string when = where + ", " + std::to_string(pass) + " passes on";
        const auto check = [&](const std::string& what, const std::string& text, double wanted, double tolerance) {
          const std::optional<double> read = Number(text);
          if (read && std::fabs(*read - wanted) > tolerance)
            failures.Add("after the change", when, what + " " + text + " (" + Text(wanted) + ")");
        };
        // The readouts' texts first: the port's answer measures the shown traces anew.
        const std::vector<std::string> texts = Texts(0);
        check("the readout Freq.(1) reads", texts[kFrequency], frequency, 0.02 * frequency);
        check("the readout +Duty(1) reads", texts[kDuty], 100.0 * pulse.duty, kDutyTolerance);
        check("the port answers Freq.(1)", MeasureAnswer(port, kFrequency), frequency, 0.02 * frequency);
        check("the port answers +Duty(1)", MeasureAnswer(port, kDuty), 100.0 * pulse.duty, kDutyTolerance);
        Advance(kPassMs);
        Passes(1);
      }
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

// 200 ms/div to 100 ms/div with a whole record of 200 ms/div on the screen, over the port
// (TIME) and by the time/div key: until the first record of 100 ms/div comes, the screen
// previews the record it holds stretched two-fold, and the port's measurement reads that
// record in its own time: Freq.(1) and +Duty(1) as at 200 ms/div, the pulse's 25 Hz and 10 %.
// The pulse is a column wide there (40 ms, 4 ms high). (Read at the columns of 100 ms/div,
// its width was the lines the preview draws between its samples: +Duty 7.550 %, for up to
// 1.9 s on the running program.) Every case reads one record, before any pass at the new
// time base.
TEST_P(RunningChainSweep, ARecordPreviewedAtAFinerTimeBaseReadsItsOwnTimes) {
  constexpr int kFrom = 24, kTo = 23;  // 200 ms/div, 100 ms/div
  constexpr UINT kFasterKey = 56;
  const Shape columnPulse = ColumnPulse(kFrom, kFrom);
  Failures failures;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  m_shapes[0] = &columnPulse;
  m_shapes[1] = &kShapes[kDc];
  const double pulse = 1.0 / (columnPulse.periodDivisions * SecondsPerDivision(kFrom));
  CScopeView& view = GetScopeView();
  struct Change {
    const char* name;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"over the port", [&] { view.SetTimeBaseFromPort(kTo); }},
      {"by the time/div key",
       [&] {
         view.SetTimeBaseIndex(kFrom);
         view.ScaleKeyDown(kFasterKey);
         view.ScaleKeyUp(kFasterKey);
       }},
  };
  for (const Change& change : changes) {
    const std::string where = std::string(m_model.name) + ", " + m_type.name + ", " + change.name;
    Start(kAutoSweep, kFrom);
    if (!ReadOneRecordWhole()) {
      failures.Add("set-up", where, "ten passes read no record whole");
      continue;
    }
    const std::string before = MeasureAnswer(port, kDuty);
    change.make();
    if (s.m_nTimeBaseIndex != kTo) failures.Add("set-up", where, "the time base is " + TimeBaseName(s.m_nTimeBaseIndex));
    const std::string frequency = MeasureAnswer(port, kFrequency), duty = MeasureAnswer(port, kDuty);
    const std::optional<double> f = Number(frequency), d = Number(duty);
    if (!f || std::fabs(*f / pulse - 1.0) > 0.02)
      failures.Add("Freq.(1)", where, "the port answers " + frequency + " (" + Text(pulse) + " Hz)");
    if (!d || std::fabs(*d - 100.0 * columnPulse.duty) > kDutyTolerance || duty != before)
      failures.Add("+Duty(1)", where, "the port answers " + duty + ", " + before + " before the change");
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

// The time/div key pressed as a person presses it while running, with a whole record on
// the screen: the key down, passes of the loop while it is down (each step of a hold
// previews the record anew), the key up; both ways between 200 and 100 ms/div, two steps
// in one hold, and a volts/div step and a move of the horizontal position on top of a
// time-base preview (set by the key or over the port). From the release on, the readouts
// and the port read the record shown in its own time, volts/div and position (the 25 Hz,
// 10 % pulse, Pk-Pk(1) as before a volts/div step, Avg(1) of what the screen draws after a
// move), or no reading. (A pass while the key was down took the preview, stretched or
// squeezed, for the record: measured in the columns of the record's own time base it read
// Freq.(1) 12.500 Hz after 200 -> 100 ms/div and 50.000 Hz back, for up to 2-4 s on the
// running program; on top of a preview the volts/div step read the record at the volts of
// the other, and the moved record was read unmoved.)
TEST_P(RunningChainSweep, ATimeDivKeyPressedOverPassesReadsTheRecordShown) {
  constexpr int kCoarse = 24, kFine = 23, kFinest = 22;  // 200, 100 and 50 ms/div
  constexpr UINT kFasterKey = 56, kSlowerKey = 39, kCh1CoarserKey = 88, kEarlierKey = 68;
  constexpr uint64_t kPassMs = 150;
  constexpr int kPassesAfter = 3;
  Failures failures;
  RemoteOptions options;
  options.port = RemoteOptions::kAnyFreePort;
  CCorvantaSock port(options);
  CScopeView& view = GetScopeView();
  const auto pass = [&] {
    Advance(kPassMs);
    Passes(1);
  };
  // A hold of `steps` key-downs (the repeats of a held key), two passes after each.
  const auto press = [&](UINT key, int steps) {
    for (int step = 0; step < steps; ++step) {
      view.ScaleKeyDown(key);
      pass();
      pass();
    }
    view.ScaleKeyUp(key);
  };
  const auto faster = [&] { press(kFasterKey, 1); };
  const auto overPort = [&] { view.SetTimeBaseFromPort(kFine); };
  // The horizontal position key held until the preview moved the traces off the screen.
  const auto moveAway = [&] {
    g_nKeyRepeat = 50;
    for (int repeat = 0; repeat < 10; ++repeat) view.ScaleKeyDown(kEarlierKey);
    pass();
    view.ScaleKeyUp(kEarlierKey);
    g_nKeyRepeat = 0;
  };
  enum class Then { kNothing, kVoltDiv, kPosition };
  struct Change {
    const char* name;
    int from, to;
    std::function<void()> make;
    Then then;
  };
  const Change changes[] = {
      {"the key, faster", kCoarse, kFine, faster, Then::kNothing},
      {"the key, slower", kFine, kCoarse, [&] { press(kSlowerKey, 1); }, Then::kNothing},
      {"the key held two steps faster", kCoarse, kFinest, [&] { press(kFasterKey, 2); }, Then::kNothing},
      {"the key, then a volts/div step", kCoarse, kFine, faster, Then::kVoltDiv},
      {"the port, then a volts/div step", kCoarse, kFine, overPort, Then::kVoltDiv},
      {"the key, then the horizontal position", kCoarse, kFine, faster, Then::kPosition},
      {"the port, then the horizontal position", kCoarse, kFine, overPort, Then::kPosition},
  };
  for (const Change& change : changes) {
    const std::string where = std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(change.from) +
                              " to " + TimeBaseName(change.to) + " by " + change.name;
    const Shape pulse = ColumnPulse(change.from, kCoarse);
    m_shapes[0] = &pulse;
    m_shapes[1] = &kShapes[kDc];
    const double frequency = 1.0 / (pulse.periodDivisions * SecondsPerDivision(change.from));
    s.SetVoltDivisionHw(0, 5, 0);  // 1 V/div
    view.KeyVoltDivIndex(0) = 5;
    Start(kAutoSweep, change.from);
    view.SetTimeBaseIndex(change.from);
    if (!ReadOneRecordWhole()) {
      failures.Add("set-up", where, "ten passes read no record whole");
      continue;
    }
    const std::optional<double> peakToPeak = Number(MeasureAnswer(port, kPeakToPeak));
    change.make();
    if (s.m_nTimeBaseIndex != change.to)
      failures.Add("set-up", where, "the time base is " + TimeBaseName(s.m_nTimeBaseIndex));
    if (change.then == Then::kVoltDiv) press(kCh1CoarserKey, 1);
    if (change.then == Then::kPosition) moveAway();
    // The readouts' texts first at each look: the port's answer measures the shown traces anew.
    const auto check = [&](const std::string& when, const std::string& what, const std::string& text, double wanted,
                           double tolerance) {
      const std::optional<double> read = Number(text);
      if (read && std::fabs(*read - wanted) > tolerance)
        failures.Add(what, where + ", " + when, "reads " + text + " (" + Text(wanted) + ")");
    };
    const std::vector<std::string> released = Texts(0);
    if (change.then == Then::kVoltDiv && peakToPeak)
      check("at the release", "Pk-Pk(1)", MeasureAnswer(port, kPeakToPeak), *peakToPeak, 0.1 * *peakToPeak);
    if (change.then == Then::kPosition) {
      const Drawn drawn = DrawnOf(hw.m_Overlay.m_pTraceCh1.get(), s.m_nRecordLength);
      if (drawn.points == 0 && released[kAverage] != kNoSignal)
        failures.Add("Avg(1)", where + ", at the release", "reads " + released[kAverage] + " beside an empty screen");
      if (drawn.points > 0)
        check("at the release", "Avg(1)", released[kAverage], drawn.mean,
              std::max(0.02 * (drawn.max - drawn.min), kCodeVolts) + 1e-4);
    }
    for (int after = 0; after <= kPassesAfter; ++after) {
      const std::string when = after == 0 ? "at the release" : std::to_string(after) + " passes on";
      const std::vector<std::string> texts = after == 0 ? released : Texts(0);
      check(when, "the readout Freq.(1)", texts[kFrequency], frequency, 0.02 * frequency);
      check(when, "the readout +Duty(1)", texts[kDuty], 100.0 * pulse.duty, kDutyTolerance);
      check(when, "the port's Freq.(1)", MeasureAnswer(port, kFrequency), frequency, 0.02 * frequency);
      check(when, "the port's +Duty(1)", MeasureAnswer(port, kDuty), 100.0 * pulse.duty, kDutyTolerance);
      pass();
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningChainSweep, ::testing::ValuesIn(EveryModelWith<CoarseCase>(4)), CoarseCaseName);

// ===== The horizontal position key held while running

class RunningHeldPositionChain : public RunningChainSweep {};

// Running in Auto at 100 us/div and 1 ms/div, the horizontal position key held
// (repeat 50) until its preview moved the traces off the screen, then released:
// until the next record comes (at a delay far past the trigger, seconds later)
// the readouts read what the screen still draws (a point, or nothing: "No
// signal"), as the port's measurement does. (The readouts of the record before
// stood beside the empty screen for as long as the next record took: Freq.(1)
// 1.000 kHz and Avg(1) 1.500 V for 8 to 10 s at the post-trigger limit of 1
// ms/div.)
TEST_P(RunningHeldPositionChain,
       TheReadoutsReadTheTracesTheHoldLeftOnTheScreen) {
  std::ostringstream failures;
  CScopeView &view = GetScopeView();
  constexpr UINT kDecreaseKey = 68;
  for (const int index : {14, 17}) {
    Start(kAutoSweep, index);
    ASSERT_TRUE(MeasuredRecord());
    g_nKeyRepeat = 50;
    for (int repeat = 0; repeat < 10; ++repeat)
      view.ScaleKeyDown(kDecreaseKey);
    view.ScaleKeyUp(kDecreaseKey);
    g_nKeyRepeat = 0;
    const Drawn drawn =
        DrawnOf(hw.m_Overlay.m_pTraceCh1.get(), s.m_nRecordLength);
    const std::string average = Texts(0)[kAverage];
    const std::optional<double> read = Number(average);
    const bool right =
        drawn.points == 0
            ? average == kNoSignal
            : read && std::fabs(*read - drawn.mean) <=
                          std::max(0.02 * (drawn.max - drawn.min), kCodeVolts) +
                              1e-4;
    if (!right)
      failures << m_model.name << ", " << TimeBaseName(index) << ", delay "
               << Text(s.GetDelay()) << ": " << drawn.points
               << " points drawn, mean " << drawn.mean << " V; Avg(1) reads "
               << average << "\n";
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningHeldPositionChain,
                         ::testing::Values(CoarseCase{0, 0}, CoarseCase{1, 0}),
                         CoarseCaseName);

// ===== High resolution at the upper fast time bases, past the post-trigger limit

class RunningUpperFastChain : public RunningChainSweep {};

// High resolution running at the time bases whose few samples the fast step spans over the
// 12,000 points (100 to 500 ns/div on the 2 GS/s model, 200 ns to 1 us/div on the 1 GS/s),
// with the delay at its post-trigger limit and two columns and a division short of it, where
// the record starts inside the screen: the screen draws the board's samples from where the
// record starts, and every readout and channel 1's markers read them (moved by the excess
// in points before the step spanned each sample, the samples were left out: a blank
// screen reading "No signal", or its last sixth, at -0.5 V beside a pulse reaching 2.5 V).
TEST_P(RunningUpperFastChain, ARecordStartingInsideTheScreenIsDrawnAndReadWhereItStarts) {
  Failures failures;
  const int from = m_model.boardModel == 0 ? 5 : 6;
  for (int index = from; index < from + 3; ++index) {
    Start(kAutoSweep, index);
    for (const double back : {0.0, 2.0, 50.0}) {
      SetDelayTo(1e12);
      SetDelayTo(s.GetDelay() - back);
      Check(failures, std::string(m_model.name) + ", High resolution at " + TimeBaseName(index) + ", delay " +
                          Text(s.GetDelay()), TimeBaseName(index), false);
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningUpperFastChain, ::testing::Values(CoarseCase{0, 3}, CoarseCase{1, 3}),
                         CoarseCaseName);

// ===== The running zoom window finer than its samples

// Every trigger with the same TDC count, so that each record is drawn alike.
constexpr int kFixedTdc = 5836;

class RunningFineZoomChain : public ChainFixture, public ::testing::WithParamInterface<int> {
 protected:
  RunningFineZoomChain() : ChainFixture(kModels[GetParam()], kFixedTdc) {}

  // The time bases whose zoom column is finer than a record address: 20 to 200 ns/div on
  // the 2 GS/s model, 50 to 200 ns/div on the 1 GS/s.
  std::vector<int> FineBases() const {
    return m_model.boardModel == 0 ? std::vector{3, 4, 5, 6} : std::vector{4, 5, 6};
  }
  // Runs in Auto at a time base, the triggered square on channel 1, zoomed.
  bool RunZoomed(int index) {
    s.SetTriggerMode(kAuto);
    Run(index, 0, kShapes[kSquare], kShapes[kSine]);
    return Zoom(kZoomSteps);
  }
  // The zoom pane's points of channel 1 with the window moved to a position.
  std::vector<uint16_t> ZoomTraceAt(double position) {
    if (!MoveZoomTo(position)) return {};
    return {hw.m_Overlay.m_pZoomTraceCh1.get(), hw.m_Overlay.m_pZoomTraceCh1.get() + s.m_nRecordLength};
  }
  // What a failure names: the model, the time base and the zoom's.
  std::string Where(int index) const {
    return std::string(m_model.name) + ", " + TimeBaseName(index) + ", zoom " +
           TimeBaseName(s.CalcOffsetTimeBaseIndex());
  }
};

// The running zoom window at the time bases whose zoom column is finer than a record
// address (100 ns/div and finer on the 2 GS/s model, 200 ns/div and finer on the 1 GS/s;
// 5 to 25 zoom columns an address): a position key's move of a few columns moves the
// drawn square the trigger locks by as many columns, on either side of the trigger and
// 700 columns from it. (Read from the address its first column comes to, the window moved
// in whole addresses: a move of 7 columns left the pane as it was, and the windows on
// either side of the trigger stood an address off, 2.5 main columns at 20 ns/div.)
TEST_P(RunningFineZoomChain, APositionKeysMoveMovesTheDrawnSamplesByAsManyColumns) {
  std::ostringstream failures;
  for (const int index : FineBases()) {
    ASSERT_TRUE(RunZoomed(index));
    for (const double from : {0.0, 700.0, -700.0}) {
      for (const double moved : {7.0, -7.0, 13.0, -250.0}) {
        const std::vector<uint16_t> before = ZoomTraceAt(from), after = ZoomTraceAt(from + moved);
        ASSERT_EQ(before.size(), 1200u);
        ASSERT_EQ(after.size(), 1200u);
        // Point i after the move shows what point i + 2 x moved showed before; the ends,
        // where the record's spread may start or stop, are left out.
        const int shift = static_cast<int>(2 * moved), margin = 60;
        int wrong = 0, first = -1;
        for (int i = std::max(margin, margin - shift); i < std::min(1200 - margin, 1200 - margin - shift); ++i) {
          const int drawn = after[static_cast<size_t>(i)], was = before[static_cast<size_t>(i + shift)];
          if (std::abs(drawn - was) > 2 && wrong++ == 0) first = i;
        }
        if (wrong > 0)
          failures << Where(index) << " moved from " << from << " by " << moved << ": " << wrong
                   << " points differ, the first " << first << " (" << after[static_cast<size_t>(first)] << " where "
                   << before[static_cast<size_t>(first + shift)] << " was)\n";
      }
    }
    Unzoom();
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

// Where the drawn trace first crosses the middle of its levels rising after point `from`,
// in points (between the two points across it); -1 where it does not.
double RisingCrossing(const std::vector<uint16_t>& trace, size_t from = 0) {
  const auto [low, high] = std::minmax_element(trace.begin(), trace.end());
  const double middle = (*low + *high) / 2.0;
  for (size_t i = std::max<size_t>(from, 1); i < trace.size(); ++i)
    if (trace[i - 1] <= middle && trace[i] > middle) return static_cast<double>(i) - 0.5;
  return -1.0;
}

// The running zoom window moved onto a rising edge of the square the trigger locks: the
// zoom pane draws the edge where the main pane draws it (within a main column and a half),
// on both models at every time base whose zoom column is finer than an address. (On the
// 1 GS/s model at 50 ns/div the zoom pane drew it 6.5 main columns, three samples, right
// of the main pane's edge.)
TEST_P(RunningFineZoomChain, TheZoomPaneDrawsTheEdgeWhereTheMainPaneDoes) {
  std::ostringstream failures;
  for (const int index : FineBases()) {
    ASSERT_TRUE(RunZoomed(index));
    ASSERT_TRUE(MoveZoomTo(0.0));
    const std::vector<uint16_t> main(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200);
    // The main pane's first rising edge from two divisions left of the middle (the
    // square's period is four), in main columns.
    const double mainEdge = RisingCrossing(main, 2 * (kCentre - 100)) / 2.0;
    const double ratio = ColumnSeconds(index) / ColumnSeconds(s.CalcOffsetTimeBaseIndex());
    const std::vector<uint16_t> zoom = ZoomTraceAt(std::round((mainEdge - kCentre) * ratio));
    ASSERT_EQ(zoom.size(), 1200u);
    const double crossing = RisingCrossing(zoom);
    const double zoomEdge = kCentre + (crossing / 2.0 - kCentre + s.GetHorizontalPosition()) / ratio;
    if (mainEdge < 0 || crossing < 0 || std::fabs(zoomEdge - mainEdge) > 1.5)
      failures << Where(index) << ": the zoom pane's edge in main column " << zoomEdge << ", the main pane's in "
               << mainEdge << "\n";
    Unzoom();
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

// The first drawn point of a trace, -1 where none is drawn.
int FirstDrawn(const std::vector<uint16_t>& trace) {
  const auto found = std::find_if(trace.begin(), trace.end(), [](uint16_t code) { return code != 0; });
  return found == trace.end() ? -1 : static_cast<int>(found - trace.begin());
}

// The running zoom window with the delay at its post-trigger limit, where the record
// starts a little left of the main pane's middle: the zoom pane draws the record from
// where the main pane does (within a sample and a column), or from its left edge where
// the record starts left of it, on both models at every time base whose zoom column is
// finer than an address, the window about the middle and moved a little either way.
// (Aligned to the trigger's phase before it was moved right to where the record starts,
// the pane lost the samples the alignment moved left and drew from its middle on.)
TEST_P(RunningFineZoomChain, AtThePostTriggerLimitTheZoomPaneDrawsTheRecordFromWhereTheMainPaneDoes) {
  std::ostringstream failures;
  for (const int index : FineBases()) {
    ASSERT_TRUE(RunZoomed(index));
    s.SetDelay(1e12);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    const double ratio = ColumnSeconds(index) / ColumnSeconds(s.CalcOffsetTimeBaseIndex());
    const double sample = Record().addressSeconds / ColumnSeconds(index);
    for (const double position : {0.0, -150.0, 150.0}) {
      const std::vector<uint16_t> zoom = ZoomTraceAt(position);
      ASSERT_EQ(zoom.size(), 1200u);
      const std::vector<uint16_t> main(hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + 1200);
      // In main columns: where each pane draws its first point, and the zoom pane's left edge.
      const double mainFirst = FirstDrawn(main) / 2.0, left = kCentre + (position - kCentre) / ratio;
      const int zoomPoint = FirstDrawn(zoom);
      const double zoomFirst = kCentre + (zoomPoint / 2.0 - kCentre + position) / ratio;
      if (mainFirst < 0 || zoomPoint < 0 || std::fabs(zoomFirst - std::max(mainFirst, left)) > sample + 1.0)
        failures << Where(index) << " at " << position << ": the zoom pane draws from main column " << zoomFirst
                 << " (its point " << zoomPoint << "), the main pane from " << mainFirst << ", the zoom pane's edge "
                 << left << "\n";
    }
    Unzoom();
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningFineZoomChain, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return TestNameOf(kModels[info.param].name);
                         });

// ===== The finest time bases: records placed by the trigger's phase

class RunningFinestChain : public RunningChainSweep {};

// Running at the time bases where the screen places each record's few samples by the
// trigger's phase that the TDC count measures (2 to 50 ns/div on the 2 GS/s model, 5 to
// 100 ns/div on the 1 GS/s), in Auto and Normal at delays about the trigger and a division
// either way, and in Auto past the post-trigger limit of the read window, where the record
// starts inside the screen: every readout and channel 1's markers read the sin(x)/x line through
// the board's samples where they stand in time (placed by a count unrelated to the
// samples, the drawn edges stood 11 to 62 columns from the board's; past the limit the
// record's first samples were drawn from the screen's left edge, a division and more from
// where the record starts, and the screen blanked up to where a trigger on its own sample
// would have put the record's start).
TEST_P(RunningFinestChain, TheScreenDrawsTheSamplesWhereTheTriggersPhasePutsThem) {
  Failures failures;
  const int last = m_model.boardModel == 0 ? 4 : 5;
  for (const SweepMode& sweep : {kAutoSweep, kNormalSweep}) {
    for (int index = m_model.finest; index <= last; ++index) {
      Start(sweep, index);
      s.SetDelay(1e12);
      const double most = s.GetDelay();
      std::vector<double> delays = {0.0, 7.0, -63.0, 130.0};
      if (sweep.mode == kAuto) delays.insert(delays.end(), {most - 250.0, most - 50.0, most - 2.0, most});
      for (const double delay : delays) {
        SetDelayTo(delay);
        Check(failures, std::string(m_model.name) + ", " + sweep.name + " at " + TimeBaseName(index) + ", delay " +
                            Text(delay), TimeBaseName(index), false);
      }
    }
  }
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong:\n" << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningFinestChain, ::testing::Values(CoarseCase{0, 0}, CoarseCase{0, 1}, CoarseCase{1, 1}),
                         CoarseCaseName);

// Past the post-trigger limit at the same time bases, where the record starts inside the
// screen: the trace is drawn from where the record's first sample puts its start (half a
// sample before that sample's time), on both models at every such base, at the limit and
// at each delay a column short of it over two addresses. (Read from the address after the
// record's first, the screen left the first sample out and blanked an address more; at a
// delay of a whole number of addresses the single-precision ratio placed the record an
// address to the left.)
TEST_P(RunningFinestChain, ARecordStartingInsideTheScreenIsDrawnFromItsFirstSample) {
  std::ostringstream failures;
  const int last = m_model.boardModel == 0 ? 4 : 5;
  int views = 0;
  for (int index = m_model.finest; index <= last; ++index) {
    Start(kAutoSweep, index);
    s.SetDelay(1e12);
    const double most = s.GetDelay();
    const double perAddress = Record().addressSeconds / ColumnSeconds(index);  // columns
    for (double back = 0; back <= 2.0 * perAddress; ++back) {
      SetDelayTo(most - back);
      if (!MeasuredRecord()) {
        failures << TimeBaseName(index) << ", delay " << Text(s.GetDelay()) << ": ten passes measured nothing\n";
        continue;
      }
      const RecordPlace r = m_samples->Place();
      const ScreenPlace screen = Screen();
      const double start =
          screen.trigger - (static_cast<double>(r.trigger) + r.phase) * r.addressSeconds / screen.columnSeconds;
      if (start <= 1.0 || start >= kColumns - 1.0) continue;  // the record's start off the screen
      ++views;
      const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
      const int points = s.m_nRecordLength;
      const auto drawnFrom = std::find_if(trace, trace + points, [](uint16_t v) { return v != 0; });
      const int first = static_cast<int>(drawnFrom - trace);
      const double drawn = first * static_cast<double>(kColumns) / points;  // in columns
      // Within a column and a half: the trigger's phase places the record in whole points.
      if (std::fabs(drawn - start) > 1.5)
        failures << m_model.name << ", " << TimeBaseName(index) << ", delay " << Text(s.GetDelay())
                 << ": the trace drawn from column " << drawn << ", the record starts at column " << start << "\n";
    }
  }
  EXPECT_GT(views, 0);
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

// ===== A Single shot at the fast time bases: drawn where its samples' times put it

class SingleShotPlaceChain : public RunningChainSweep {
 protected:
  SingleShotPlaceChain() {
    m_shapes[0] = &kShapes[kSquare];
    m_shapes[1] = &kShapes[kSine];
  }
  // The columns of the crossings of the middle level between two drawn points of
  // channel 1 (points with a sample), more than `margin` columns from the screen's edges.
  std::vector<double> DrawnCrossings(double margin) const {
    const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    const int points = s.m_nRecordLength;
    const Drawn d = DrawnOf(trace, points);
    const double middle = 256.0 + 48.0 * (d.max + d.min) / 2.0;
    std::vector<double> crossings;
    for (int i = 1; i < points; ++i) {
      const double column = i * static_cast<double>(kColumns) / points;
      if (trace[i - 1] != 0 && trace[i] != 0 && (trace[i - 1] <= middle) != (trace[i] <= middle) && column > margin &&
          column < kColumns - margin)
        crossings.push_back(column);
    }
    return crossings;
  }
};

// Single shots of the square at the time bases whose few samples the fast builders draw
// (the trigger's phase placing them, or High resolution's line through them), at the
// post-trigger limit and a division short of it, at delay 0 and at the pre-trigger limit:
// each edge of the drawn square stands within an address (the trigger position register's
// single-precision shortfall) and a column and a half of a crossing of the board's samples.
// (At the post-trigger limit the stopped read took the delay's addresses past the register
// at the single-precision ratio, an address short where they were a whole number: 1 GS/s,
// 5 ns/div, two addresses, 40 columns left; High resolution read the shot from left of the
// screen as if it placed the samples by their times: 20 columns right at 50 ns/div on the
// 2 GS/s model and at 100 ns/div on the 1 GS/s, 80 at 50 ns/div on the 1 GS/s.)
TEST_P(SingleShotPlaceChain, EachEdgeIsDrawnWhereTheSamplesCross) {
  std::ostringstream failures;
  const bool hiRes = m_type.type == 3;
  const int from = hiRes ? (m_model.boardModel == 0 ? 3 : 4) : m_model.finest;
  const int to = hiRes ? (m_model.boardModel == 0 ? 4 : 5) : m_model.finest + 2;
  int shots = 0;
  for (int index = from; index <= to; ++index) {
    Start({"Single", kSingle}, index);
    s.SetDelay(1e12);
    const double most = s.GetDelay();
    s.SetDelay(-1e12);
    const double least = s.GetDelay();
    for (const double delay : {most, most - 50.0, 0.0, least}) {
      const std::string where = std::string(m_model.name) + ", " + m_type.name + ", " + TimeBaseName(index) +
                                ", delay " + Text(delay);
      if (!ShootAt(delay) || !MeasuredRecord()) {
        failures << where << ": no shot measured\n";
        continue;
      }
      const Reading samples = ReadScreen(Screen(), 0).front();
      const double slack = Record().addressSeconds / ColumnSeconds(index) + 1.5;
      // The samples' crossings as far as the screen: one just past it may be drawn inside.
      const std::vector<double> drawn = DrawnCrossings(slack);
      if (drawn.size() < 2) failures << where << ": " << drawn.size() << " edges drawn\n";
      ++shots;
      for (const double column : drawn) {
        double nearest = 1e9;
        for (const std::vector<double>* list : {&samples.rising, &samples.falling})
          for (const double c : *list) nearest = std::min(nearest, std::fabs(c - column));
        if (nearest > slack) {
          failures << where << ": an edge drawn at column " << column << ", " << nearest
                   << " columns from the samples' nearest crossing\n";
          break;
        }
      }
    }
  }
  EXPECT_GT(shots, 0);
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

INSTANTIATE_TEST_SUITE_P(Chain, SingleShotPlaceChain,
                         ::testing::Values(CoarseCase{0, 0}, CoarseCase{1, 0}, CoarseCase{0, 3}, CoarseCase{1, 3}),
                         CoarseCaseName);

// ===== The finest time bases: a move of the delay

class RunningFinestMoveChain : public ChainFixture, public ::testing::WithParamInterface<int> {
 protected:
  RunningFinestMoveChain() : ChainFixture(kModels[GetParam()], kFixedTdc) {}

  // Channel 1's drawn points with the delay moved to `delay` (as the position keys move it).
  std::vector<uint16_t> TraceAt(double delay) {
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    if (!Measured()) return {};
    return {hw.m_Overlay.m_pTraceCh1.get(), hw.m_Overlay.m_pTraceCh1.get() + s.m_nRecordLength};
  }
};

// Running at the time bases where the screen moves the record by the delay's part of an
// address (2 to 20 ns/div on either model), a move of the delay by a few columns, less
// than an address and more, moves the drawn square the trigger locks by as many columns.
// (At 20 ns/div that part moved the drawn record by two columns a column, up to four
// columns from its samples' times, and back at each whole address.)
TEST_P(RunningFinestMoveChain, APositionKeysMoveMovesTheDrawnTraceByAsManyColumns) {
  std::ostringstream failures;
  for (int index = m_model.finest; index <= 3; ++index) {
    s.SetTriggerMode(kAuto);
    Run(index, 0, kShapes[kSquare], kShapes[kSine]);
    // No delay of five columns' multiple: there a whole number of addresses, which the
    // trigger position register's single-precision ratio may put an address short.
    for (const double from : {1.0, 41.0}) {
      for (const double moved : {1.0, 2.0, 3.0, 6.0, -3.0}) {
        const std::vector<uint16_t> before = TraceAt(from), after = TraceAt(from + moved);
        ASSERT_EQ(before.size(), 1200u);
        ASSERT_EQ(after.size(), 1200u);
        // Point i after the move shows what point i - 2 x moved showed before.
        const int shift = static_cast<int>(2 * moved), margin = 60;
        int wrong = 0, first = -1;
        for (int i = margin; i < 1200 - margin; ++i) {
          const int drawn = after[static_cast<size_t>(i)], was = before[static_cast<size_t>(i - shift)];
          if (std::abs(drawn - was) > 2 && wrong++ == 0) first = i;
        }
        if (wrong > 0)
          failures << m_model.name << ", " << TimeBaseName(index) << ", delay moved from " << from << " by " << moved
                   << ": " << wrong << " points differ, the first " << first << " ("
                   << after[static_cast<size_t>(first)] << " where " << before[static_cast<size_t>(first - shift)]
                   << " was)\n";
      }
    }
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningFinestMoveChain, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return TestNameOf(kModels[info.param].name);
                         });

// ===== A flat zoom pane beside a main window partly filled

class RunningFlatZoomChain : public RunningChainSweep {};

// A flat channel 1 running zoomed about the middle with the delay at its post-trigger
// limit, where the main window's samples cover part of the screen, at the time bases whose
// zoom column is finer than an address (2 GS/s: 20 and 50 ns/div, 1 GS/s: 50 and
// 100 ns/div): neither window has a period of channel 1, and the zoom window's times read
// "No edges". (The main window's empty columns made a span of 20 codes beside period
// markers standing apart: the zoom window took the main window's empty times, +Duty
// 0.000 %, Freq. 0.000 mHz and Period 0.000 ns.)
TEST_P(RunningFlatZoomChain, AFlatPaneBesideAPartlyFilledMainWindowReadsNoEdges) {
  std::ostringstream failures;
  const int from = m_model.boardModel == 0 ? 3 : 4;
  for (int index = from; index < from + 2; ++index) {
    Start(kAutoSweep, index);
    SetDelayTo(1e12);
    ASSERT_TRUE(MeasuredRecord());
    ASSERT_TRUE(Zoom(kZoomSteps));
    SetZoomTo(0.0);
    ASSERT_TRUE(MeasuredRecord());
    const std::vector<std::string> texts = Texts(0);
    for (const int entry : kTimes)
      if (texts[static_cast<size_t>(entry)] != kNoEdges)
        failures << m_model.name << ", " << TimeBaseName(index) << ": " << ReadoutName(entry) << "(1) reads "
                 << texts[static_cast<size_t>(entry)] << "\n";
    Unzoom();
  }
  EXPECT_TRUE(failures.str().empty()) << failures.str();
}

// High resolution with the flat shape on channel 1 (the pairs of the running sweep).
INSTANTIATE_TEST_SUITE_P(Chain, RunningFlatZoomChain, ::testing::Values(CoarseCase{0, 3}, CoarseCase{1, 2}),
                         CoarseCaseName);

// ===== A running zoom pane of a few samples, joined by lines

class RunningFewSamplesZoomChain : public RunningChainSweep {
 protected:
  RunningFewSamplesZoomChain() {
    m_shapes[0] = &kShapes[kSine];
    m_shapes[1] = &kShapes[kSquare];
  }
};

// Peak detect at 100 ns/div on the 1 GS/s model (an address of 2 ns), running with the
// delay at its post-trigger limit and the zoom pane two time bases finer about the middle:
// the pane holds some fifty samples, ten of its columns apart, and draws straight lines
// between them. Channel 2's square, which the trigger on channel 1's sine does not lock,
// stands at another phase in each record, so that over the records its edges come at
// every place of the pane, at its ends too: every readout of both channels reads the
// lines the pane draws. (Read as each sample held over its address, a square's last high
// sample at the record's start, the rest of the pane low, wanted Std Dev 0.41 V where the
// pane draws 0.25 V.)
TEST_P(RunningFewSamplesZoomChain, EveryRecordsReadoutsReadTheLinesThePaneDraws) {
  Start(kAutoSweep, 5);
  SetDelayTo(1e12);
  CheckZoomRecords(40);
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningFewSamplesZoomChain, ::testing::Values(CoarseCase{1, 1}), CoarseCaseName);

// ===== A running zoom pane of many periods, its points means of many samples

// A 2 kHz sine about 0 V on channel 1, which the trigger locks at its middle, and a
// square on channel 2, at 1 ms/div, running, the zoom pane two time bases finer
// (100 us/div) about the middle: the pane holds a period in 250 of its columns, each the
// mean of its samples, with a point on the middle level where the trigger stands.
class RunningSineZoomChain : public RunningChainSweep {
 protected:
  RunningSineZoomChain() {
    m_shapes[0] = &kLockedSine;
    m_shapes[1] = &kShapes[kSquare];
  }
  static constexpr Shape kLockedSine{"sine about 0 V", "sine", 0.5, 0.5, 1.5, 0.0};
};

// Every record's readouts read the pane's samples, and its widths add up to its period
// (the pane took a crossing a point after its two-point step: in High resolution W+ 246 us
// and W- 258 us beside Period 500 us, +Duty and -Duty 100.9 %).
TEST_P(RunningSineZoomChain, EveryRecordsWidthsAddUpToItsPeriod) {
  Start(kAutoSweep, 17);
  CheckZoomRecords(10);
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningSineZoomChain, ::testing::ValuesIn(EveryModelWith<CoarseCase>(4)),
                         CoarseCaseName);

// ===== Running: the readouts of every frame read the record it draws

struct RunCase {
  int model;    // index into kModels
  int sweep;    // index into kSweeps
};

struct SweepKind {
  const char* name;
  int mode;      // the sweep setting
  double offset;  // channel 1's square: -1 V to 2 V, or lifted so that the level 0 V is never crossed
};
constexpr SweepKind kSweeps[] = {
    {"Auto triggered", kAuto, 0.5}, {"Auto running free", kAuto, 1.6}, {"Normal", kNormal, 0.5}, {"Single", kSingle, 0.5}};

std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& info) {
  return TestNameOf(std::string(kModels[info.param.model].name) + "_" + kSweeps[info.param.sweep].name);
}

class RunningChain : public ChainFixture, public ::testing::WithParamInterface<RunCase> {
 protected:
  RunningChain() : ChainFixture(kModels[GetParam().model]) {
    RemoteOptions options;
    options.port = RemoteOptions::kAnyFreePort;
    m_port = std::make_unique<CCorvantaSock>(options);
  }
  // The port's answer to the measurement query, its field for a result entry of channel 1.
  std::string PortText(int entry) { return MeasureAnswer(*m_port, entry); }

  std::unique_ptr<CCorvantaSock> m_port;
};

// Frames pass by pass, records chained as the loop re-arms at once, for a second and a
// half of the clock at each of three time bases: after every pass the readouts of
// channel 1 read what channel 1's drawn trace holds, and so does the port's answer
// (asked every 100th frame: its measurement rewrites the readouts).
TEST_P(RunningChain, EveryFramesReadoutsReadTheRecordItDraws) {
  const SweepKind& sweep = kSweeps[GetParam().sweep];
  Failures failures;
  int frames = 0;
  for (const int index : {13, 15, 17}) {
    // The 1 kHz square: at 50 us/div the screen shows less than half its period, and a
    // record running free shows a part of it that changes from record to record.
    Shape square = kShapes[kSquare];
    square.offset = sweep.offset;
    square.periodDivisions = 1e-3 / SecondsPerDivision(index);
    s.SetTriggerMode(sweep.mode);
    s.m_nRunTriggerMode = sweep.mode;
    Run(index, 0, square, kShapes[kSine]);
    const uint64_t end = Now() + 1500;
    for (int frame = 0; frame < 5000 && Now() < end; ++frame) {
      if (frame % 10 == 0) Advance(1);  // a record now and then that starts anew
      Passes(1);
      const Drawn drawn = DrawnOf(hw.m_Overlay.m_pTraceCh1.get(), s.m_nRecordLength);
      if (drawn.points == 0) continue;
      ++frames;
      const std::vector<std::string> texts = Texts(0);
      std::ostringstream where;
      where << m_model.name << ", " << sweep.name << ", " << TimeBaseName(index) << ", frame " << frame
            << ": the trace holds " << drawn.min << " to " << drawn.max << " V, mean " << drawn.mean;
      const double tolerance = std::max(0.02 * (drawn.max - drawn.min), kCodeVolts) + 1e-4;
      const auto check = [&](const std::string& name, const std::string& text, double volts) {
        const std::optional<double> got = Number(text);
        if (!got || std::fabs(*got - volts) > tolerance) failures.Add(TimeBaseName(index), where.str(), name + " " + text);
      };
      check("Avg(1) reads", texts[kAverage], drawn.mean);
      check("Max(1) reads", texts[kMax], drawn.max);
      check("Min(1) reads", texts[kMin], drawn.min);
      if (frame % 100 == 99) check("the port answers Avg(1)", PortText(kAverage), drawn.mean);
    }
  }
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(failures.Count() == 0) << failures.Count() << " readouts wrong in " << frames << " frames:\n"
                                     << failures.Summary();
}

INSTANTIATE_TEST_SUITE_P(Chain, RunningChain, ::testing::ValuesIn(EveryModelWith<RunCase>(4)), RunCaseName);

}  // namespace
}  // namespace hwtest

