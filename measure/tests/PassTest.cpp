// The measurement pass: synthetic two-channel records through CalcMeasure give the
// result texts and result words of each case, the reduction mode and scan window follow
// the record length and the time base, and the markers follow the readouts.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "measure/MeasurementInternal.h"
#include "measure/tests/MeasureTestSupport.h"
#include "measure/tests/ReadoutNumber.h"
#include "measure/tests/SampleMoments.h"

namespace measure_test {
namespace {

constexpr const char* kNoSignal = "No signal";
constexpr const char* kNoEdges = "No edges";
constexpr const char* kUndefined = "Undefined";

// A square wave over record points (12000 codes, enough for every mode): high for half
// of each period, starting high at point `shift`.
std::vector<uint16_t> SquareRecord(int period, int highCode = 352, int lowCode = 160, int shift = 0) {
  std::vector<uint16_t> record(12000);
  for (int i = 0; i < 12000; ++i) {
    const int x = ((i - shift) % period + period) % period;
    record[i] = static_cast<uint16_t>(x < period / 2 ? highCode : lowCode);
  }
  return record;
}

// The number of a frequency text ("10.000 kHz") in hertz; 0 for a word.
double ResultNumber(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return 0.0;
  const std::string unit(end);
  return unit == " MHz" ? value * 1e6 : unit == " kHz" ? value * 1e3 : unit == " Hz" ? value : 0.0;
}

std::vector<uint16_t> FlatRecord(int code) { return std::vector<uint16_t>(12000, static_cast<uint16_t>(code)); }

// A 1200-point record by its 600 screen columns (two points each): column c holds
// code(c), and no sample (0) outside the columns [first, end).
std::vector<uint16_t> ColumnRecord(const std::function<int(int)>& code, int first = 0, int end = 600) {
  std::vector<uint16_t> record(12000, 0);
  for (int c = first; c < end; ++c) record[2 * c] = record[2 * c + 1] = static_cast<uint16_t>(code(c));
  return record;
}

// Shapes by column between the levels 352 and 160 (Top and Base; 10 % and 90 % at 179.2
// and 332.8), for the edge searches.
constexpr int kHigh = 352, kLow = 160;
// A linear edge over the ten columns from `at` to `at` + 9 (from `from` to `to`).
int Ramp(int c, int at, int from, int to) { return c < at ? from : c >= at + 9 ? to : from + (to - from) * (c - at + 1) / 10; }
// One column high every 20, at odd columns: no two points of an even step both high.
int NarrowPulse(int c) { return c % 20 == 11 ? kHigh : kLow; }

class PassTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    engine->m_strNoSignal = kNoSignal;
    engine->m_strNoEdges = kNoEdges;
    engine->m_strUndefined = kUndefined;
    // The horizontal modes count once the instrument has booted.
    GetHardware().m_bBootComplete = 1;
  }
  void TearDown() override {
    GetHardware().m_bBootComplete = 0;
    CScopeView& view = GetScopeView();
    for (CMeasureReadout*& readout : view.m_pReadout) {
      delete readout;
      readout = nullptr;
    }
  }

  struct Records {
    std::vector<uint16_t> ch1 = SquareRecord(200);  // 100 work points: 2 ms at 1 ms/div
    std::vector<uint16_t> ch2 = SquareRecord(200);
    std::vector<uint16_t> math = SquareRecord(200);
  };

  void Run(const Records& r, int active, int thirdMode = 0, int points = 1200) {
    engine->CalcMeasure(points, r.ch1.data(), r.ch2.data(), r.math.data(), 0, 0, 0, 0, active, thirdMode);
  }
  // Measures a 12,000-point record whose channel 1 holds at(i) at its first `points` points
  // (none past them); `levels`: those codes.
  void RunChannel1(int points, const std::function<double(int)>& at, std::vector<double>& levels) {
    Records r;
    r.ch1.assign(12000, 0);
    for (int i = 0; i < points; ++i) {
      r.ch1[static_cast<size_t>(i)] = static_cast<uint16_t>(std::lround(at(i)));
      levels.push_back(r.ch1[static_cast<size_t>(i)]);
    }
    Run(r, 1, 0, points);
  }

  static std::string Text(int table, int entry) {
    CScopeView& view = GetScopeView();
    return view.ResultTable(table).Text(entry);
  }

  // A fresh start for the next case of a table, with the measurement markers on.
  CSettingArchive& RestartWithMarkers() {
    TearDown();
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bMeasureOn = 1;
    return s;
  }

  // Running: the seconds of a column, from a square of 40 columns (0 where it reads none).
  double RunningColumnSeconds() {
    Settings().m_bRunning = 1;
    Records r;
    r.ch1 = SquareRecord(80);
    Run(r, 1, 0, 1200);
    const std::optional<double> reference = Number(Text(0, 6));
    return reference ? *reference / 40.0 : 0.0;
  }
  // Channel 1's Period reads `columns` (within 5 %) and its Std Dev over Pk-Pk is that of
  // the points measured, `levels` (the scale aside).
  static void ExpectPeriodAndSpread(double columns, double column, const std::vector<double>& levels) {
    const std::optional<double> period = Number(Text(0, 6));
    if (!period) {
      ADD_FAILURE() << "Period " << Text(0, 6);
      return;
    }
    EXPECT_NEAR(*period / column, columns, 0.05 * columns) << "Period " << Text(0, 6);
    const Moments m = MomentsOf(levels);
    const std::optional<double> deviation = Number(Text(0, 23)), span = Number(Text(0, 21));
    if (!deviation || !span) {
      ADD_FAILURE() << Text(0, 23) << ", " << Text(0, 21);
      return;
    }
    EXPECT_NEAR(*deviation / *span, m.deviation / (m.max - m.min), 0.01)
        << "Std Dev " << Text(0, 23) << " beside Pk-Pk " << Text(0, 21);
  }

  void AddReadout(int slot, int index, int table) {
    delete GetScopeView().m_pReadout[slot];
    auto* readout = new CMeasureReadout;
    readout->m_nResultIndex = index;
    readout->m_nSourceTable = static_cast<int16_t>(table);
    GetScopeView().m_pReadout[slot] = readout;
  }
};

struct Expect {
  int table, entry;
  const char* text;
};

TEST_F(PassTest, ResultTextsAndWordsOfEachCase) {
  struct Case {
    const char* name;
    std::function<void(CSettingArchive&, Records&)> setup;
    int active, thirdMode;
    std::vector<Expect> expected;
  };
  const std::vector<Case> cases = {
      {"both channels, math off", [](CSettingArchive&, Records&) {}, 3, 0,
       {{0, 5, "500.000 Hz"}, {0, 6, "2.000 ms"}, {0, 21, "4.000 V"}, {1, 5, "500.000 Hz"},
        {0, 1, "0.000 ns"}, {0, 7, "0.000 °"}, {1, 1, "0.000 ns"},
        {0, 8, "< 40.0us"}, {0, 4, "< 40.0us"},  // step edges: rise and fall under two points
        {2, 5, kNoSignal}, {0, 31, kNoSignal}, {1, 32, kNoSignal}, {2, 31, kNoSignal}}},
      {"channel 2 a quarter period later",
       [](CSettingArchive&, Records& r) {
         r.ch1 = SquareRecord(400);
         r.ch2 = SquareRecord(400, 352, 160, 100);
       },
       3, 0, {{0, 7, "90.000 °"}, {1, 7, "-90.000 °"}, {0, 5, "250.000 Hz"},
        // The delays run between the middle crossings of each list: 400 (of 200, 400) and
        // 250 (of 50, 250, 450).
        {0, 1, "-3.000 ms"}, {1, 1, "3.000 ms"}}},
      {"channel 1 alone", [](CSettingArchive&, Records&) {}, 1, 0,
       {{0, 5, "500.000 Hz"}, {0, 1, kNoSignal}, {0, 7, kNoSignal}, {0, 27, kNoSignal}, {0, 30, kNoSignal},
        {1, 5, kNoSignal}, {1, 21, kNoSignal}}},
      {"flat channel 1", [](CSettingArchive&, Records& r) { r.ch1 = FlatRecord(256); }, 3, 0,
       {{0, 5, kNoEdges}, {0, 6, kNoEdges}, {0, 11, kNoEdges}, {0, 12, kNoEdges}, {0, 1, kNoEdges},
        {0, 7, kNoEdges}, {0, 27, kNoEdges}, {1, 1, kNoEdges}, {1, 7, kNoEdges}, {0, 18, "0.000 uV"},
        {1, 5, "500.000 Hz"}}},
      {"channel 2 span 15", [](CSettingArchive&, Records& r) { r.ch2 = SquareRecord(200, 263, 248); }, 3, 0,
       {{0, 1, kNoEdges}, {0, 7, kNoEdges}, {1, 1, kNoEdges}, {1, 5, kNoEdges}, {1, 6, kNoEdges},
        {1, 11, kNoEdges}, {1, 12, kNoEdges}, {0, 27, kNoEdges}, {1, 30, kNoEdges}, {0, 5, "500.000 Hz"}}},
      {"no channel", [](CSettingArchive&, Records&) {}, 4, 0,
       {{0, 0, kNoSignal}, {0, 21, kNoSignal}, {1, 30, kNoSignal}}},
      {"X-Y display", [](CSettingArchive& s, Records&) { s.m_nAcquisitionMode = 114, s.m_nXYMode = 116; }, 3, 0,
       {{0, 0, kUndefined}, {0, 5, kUndefined}, {1, 30, kUndefined}, {2, 12, kUndefined}, {0, 31, ""}}},
      {"roll mode, channel 2 not shown", [](CSettingArchive& s, Records&) {
         s.m_nAcquisitionMode = 112;
         s.m_Channel2.m_bShow = 0;
       }, 3, 0, {{1, 5, kNoSignal}, {1, 21, kNoSignal}, {0, 5, "500.000 Hz"}}},
      {"math sum of both", [](CSettingArchive& s, Records&) { s.m_nMathMode = 1; }, 3, 1,
       {{2, 5, "500.000 Hz"}, {2, 1, "0.000 ns"}, {2, 7, "0.000 °"}, {0, 31, "0.000 ns"}, {1, 32, "0.000 °"},
        {2, 8, "< 40.0us"}}},
      {"math sum with channel 1 alone", [](CSettingArchive& s, Records&) {
         s.m_nMathMode = 1;
         s.m_Channel2.m_bShow = 0;
       }, 1, 1, {{2, 5, kNoSignal}, {2, 31, kNoSignal}, {1, 31, kNoSignal}, {0, 31, "0.000 ns"}}},
      {"math with a flat third trace", [](CSettingArchive& s, Records& r) {
         s.m_nMathMode = 1;
         r.math = FlatRecord(256);
       }, 3, 1, {{2, 1, kNoEdges}, {2, 7, kNoEdges}, {0, 31, kNoEdges}, {2, 31, kNoEdges}, {1, 32, kNoEdges}}},
      {"FFT of channel 2 with channel 1 alone", [](CSettingArchive& s, Records&) {
         s.m_nMathMode = 2;
         s.m_nFFTSource = 1091;
       }, 1, 2,
       {{2, 9, kNoSignal}, {2, 10, kNoSignal}, {2, 14, kNoSignal}, {2, 18, kNoSignal}, {2, 21, kNoSignal},
        {2, 27, kNoSignal}, {2, 30, kNoSignal}, {2, 5, kUndefined}, {2, 6, kUndefined}, {2, 0, kUndefined},
        {2, 1, kUndefined}, {0, 31, kUndefined}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Records records;
    c.setup(Settings(), records);
    Run(records, c.active, c.thirdMode);
    for (const Expect& e : c.expected) {
      EXPECT_EQ(Text(e.table, e.entry), e.text) << "table " << e.table << " entry " << e.entry;
    }
  }
}

// Rise and fall read a time only from an edge whose start and end the points hold. The
// search for an edge's start steps two points: a start it misses (a period of two columns,
// a pulse a column wide) left the start at the screen's first point while the end was
// found (a fall of 592 columns beside a period of two), and a start it took at a runt's
// foot ran to the next edge's end. The edge starts after the last point at its starting
// level before its end; one already under way at the window's first column reads the
// resolution's text, as one cut at the window's end and a trace without edges do.
TEST_F(PassTest, AnEdgeReadsTheTimeFromItsOwnStart) {
  constexpr double kResolution = -1.0;  // the text "< 40.0us" (1 ms/div)
  struct Case {
    const char* name;
    bool stopped;
    int first, end;  // the columns that hold samples
    std::function<int(int)> code;
    double rise, fall;  // columns, or kResolution
  };
  const auto twoColumnPeriod = [](int from) { return [from](int c) { return c < from || c % 2 == 0 ? kHigh : kLow; }; };
  const Case cases[] = {
      {"a period of two columns, the record at the screen's right end", true, 590, 600, twoColumnPeriod(593),
       kResolution, kResolution},
      {"a period of two columns, the record at the screen's left end", true, 0, 10, twoColumnPeriod(5), kResolution,
       kResolution},
      {"a pulse a column wide every 20 columns", false, 0, 600, NarrowPulse, kResolution, kResolution},
      {"a fall under way at the screen's first column, a slow rise", false, 0, 600,
       [](int c) { return c < 5 ? 320 - 30 * c : Ramp(c, 300, kLow, kHigh); }, 7, kResolution},
      {"one slow fall", false, 0, 600, [](int c) { return Ramp(c, 300, kHigh, kLow); }, kResolution, 7},
      {"a fall cut at the screen's last column, a slow rise", false, 0, 600,
       [](int c) { return c < 595 ? Ramp(c, 100, kLow, kHigh) : 300 - 30 * (c - 595); }, 7, kResolution},
      {"a runt before a slow rise", false, 0, 600,
       [](int c) { return c >= 100 && c < 105 ? 250 : Ramp(c, 300, kLow, kHigh); }, 7, kResolution},
      {"a dip before a slow fall", false, 0, 600,
       [](int c) { return c >= 100 && c < 105 ? 250 : Ramp(c, 300, kHigh, kLow); }, kResolution, 7},
      {"flat", false, 0, 600, [](int) { return 256; }, kResolution, kResolution},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = c.stopped ? 0 : 1;
    s.m_nMeasureWindowStart = static_cast<int16_t>(2 * c.first);
    s.m_nMeasureWindowEnd = static_cast<int16_t>(2 * c.end);
    Records records;
    records.ch1 = ColumnRecord(c.code, c.first, c.end);
    Run(records, 1);
    for (const auto& [entry, columns] : {std::pair{8, c.rise}, std::pair{4, c.fall}}) {
      const std::string text = Text(0, entry);
      if (columns == kResolution) {
        EXPECT_EQ(text, "< 40.0us") << "entry " << entry;
        continue;
      }
      const std::optional<double> seconds = Number(text);
      EXPECT_TRUE(seconds && std::abs(*seconds / 20e-6 - columns) <= 2.0)
          << "entry " << entry << " reads " << text << ", the edge " << columns << " columns of 20 us";
    }
  }
}

// The reduction mode shows in the extremes scan: a spike at record point P is found at
// work-trace point P / 20 (mode 0), P / 2 (mode 1) or P (mode 2), and only inside the
// scan window.
// The pass leaves values that are formatted when first read: every reader gets the text
// the pass's values and settings give, however the settings and the engine's records
// change before the read, and the next pass's texts after it.
TEST_F(PassTest, ReadersGetThePassTextsWhateverChangesAfterThePass) {
  CSettingArchive& s = Settings();
  s.m_nMathMode = 1;
  s.m_Channel2.m_nProbeUnit = 1;  // channel 2 in amperes
  Records records;
  records.ch2 = SquareRecord(400);
  Run(records, 3, 1);
  // What the pass left changes: other units and function, the records cleared.
  s.m_Channel2.m_nProbeUnit = 0;
  s.m_nMathFunction = 1083;
  s.m_nMathMode = 2;
  engine->ClearResult();
  const Expect expected[] = {
      {0, 5, "500.000 Hz"}, {0, 6, "2.000 ms"}, {0, 21, "4.000 V"},   {1, 5, "250.000 Hz"},
      {1, 21, "4.000 A"},   {1, 6, "4.000 ms"}, {0, 8, "< 40.0us"},   {2, 14, "0.000 uU"},  // volts and amperes: mixed units
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(std::to_string(e.table) + "/" + std::to_string(e.entry));
    std::string text;
    EXPECT_EQ(engine->ReadResultText(text, e.table, e.entry), e.text);
    CMeasureReadout readout;
    readout.m_nResultIndex = e.entry;
    readout.m_nSourceTable = static_cast<int16_t>(e.table);
    readout.Refresh();
    EXPECT_EQ(readout.m_strResult, e.text);
    EXPECT_EQ(engine->ReadResultText(text, e.table, e.entry), e.text);  // read again: the same
  }
  // The next pass replaces the texts, read or not.
  s.m_nMathMode = 0;
  records.ch1 = SquareRecord(400);
  Run(records, 3);
  EXPECT_EQ(Text(0, 5), "250.000 Hz");
  EXPECT_EQ(Text(1, 21), "4.000 V");
}

TEST_F(PassTest, ReductionModeAndScanWindow) {
  struct Case {
    const char* name;
    int points, timeBase, sinc;
    bool ch1Shown, ch2Shown;
    int spikeAt;
    // -300 + point, or -300 when the spike is outside the window; the window is the points
    // the levels read: the work points' and, of pair means, all but the first and last pair
    int16_t timeOfMax;
    int16_t maxCode;
  };
  const Case cases[] = {
      {"12000 points, mean of 20", 12000, 17, 1, true, true, 11979, 598 - 300, 400},
      {"12000 points, the last column as its mean", 12000, 17, 1, true, true, 11980, 599 - 300, 400},
      {"12000 points, the first point as its mean", 12000, 17, 1, true, true, 0, -300, 400},
      {"12000 points at index 3, both shown, pairs", 12000, 3, 0, true, true, 1197, 598 - 300, 400},
      {"pairs end at point 1198", 12000, 3, 0, true, true, 1198, -300, 352},
      {"pairs start at point 2", 12000, 3, 0, true, true, 1, -300, 352},
      {"index 4 with one channel shown: means of 20", 12000, 4, 0, true, false, 1000, 50 - 300, 400},
      {"no channel shown: copy of 600", 12000, 17, 1, false, false, 598, 598 - 300, 400},
      {"no channel shown, the copy's last point", 12000, 17, 1, false, false, 599, 599 - 300, 400},
      {"1200 points: pairs", 1200, 17, 1, true, true, 1000, 500 - 300, 400},
      {"600 points: copy", 600, 17, 1, true, true, 100, 100 - 300, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_nTimeBaseIndex = c.timeBase;
    s.m_bSinc = c.sinc;
    s.m_Channel1.m_bShow = c.ch1Shown;
    s.m_Channel2.m_bShow = c.ch2Shown;
    Records records;
    // A spike on a record that starts low so that the first high code stays below it.
    records.ch1 = SquareRecord(200, 352, 160, 100);
    records.ch1[c.spikeAt] = 400;
    Run(records, 3, 0, c.points);
    if (c.timeOfMax == -300) {
      EXPECT_EQ(engine->m_KeptMain.m_nMaxCode[0], c.maxCode);
    } else {
      EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMax[0], c.timeOfMax);
      EXPECT_EQ(engine->m_KeptMain.m_nMaxCode[0], c.maxCode);
    }
  }
}

// The measurement window counts points of the record measured: 12000 or 1200 (a short
// record, such as every record of the normal acquisition).
TEST_F(PassTest, StoppedMagnifiedRecordIsScannedOverTheMeasurementWindow) {
  struct Case {
    int points, perColumn;
  };
  for (const Case& c : {Case{12000, 20}, Case{1200, 2}}) {
    SCOPED_TRACE(c.points);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = 0;
    s.m_nStopTimeBaseIndex = 14;  // shown at index 17: magnified more than 2.5 times
    s.m_nTimeBaseIndex = 17;
    ASSERT_GT(s.GetTimeBaseZoomRatio(), 166.0);
    s.m_nMeasureWindowStart = static_cast<int16_t>(300 * c.perColumn);
    s.m_nMeasureWindowEnd = static_cast<int16_t>(450 * c.perColumn);
    Records records;
    records.ch1 = FlatRecord(200);
    // Every point of the window holds a sample and is scanned, up to its last (a margin
    // left out would miss a peak the screen shows); none outside it. (The first point
    // scanned is taken for the maximum, never the minimum.)
    const int first = 300 * c.perColumn, end = 450 * c.perColumn;
    records.ch1[first - 1] = 320;
    records.ch1[end] = 310;
    records.ch1[end - 1] = 250;
    records.ch1[first + 1] = 150;
    Run(records, 3, 0, c.points);
    EXPECT_EQ(engine->m_KeptMain.m_nMaxCode[0], 250);
    EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMax[0], 449 - 300);
    EXPECT_EQ(engine->m_KeptMain.m_nMinCode[0], 150);
    EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMin[0], 300 - 300);
  }
}

// A channel without a sample in the scan window (a window in the blank part of a stopped
// record): its results read the no-signal word rather than a negative span, its numbers
// give a span of 0, and no marker moves.
TEST_F(PassTest, AWindowWithoutASampleMeasuresNothingAndMovesNoMarker) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  AddReadout(0, 5, 0);   // channel 1 frequency
  AddReadout(1, 21, 0);  // channel 1 peak to peak
  Records records;
  Run(records, 1);  // a valid pass chooses the markers' readout
  s.SetCursorX1(-40.0);
  s.SetCursorX2(60.0);
  s.SetCursorY1(-30);
  s.SetCursorY2(20);
  s.SetSavedCursorX(-10.0, 10.0);
  records.ch1.assign(12000, 0);
  Run(records, 1);
  for (int entry : {5, 21, 13, 18, 19}) EXPECT_EQ(Text(0, entry), kNoSignal) << entry;
  const CScopeView& view = GetScopeView();
  EXPECT_EQ(view.m_nMeasureMax[0] - view.m_nMeasureMin[0], 0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, -40.0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 60.0);
  EXPECT_EQ(s.m_nCursorY1, -30);
  EXPECT_EQ(s.m_nCursorY2, 20);
  EXPECT_DOUBLE_EQ(s.GetSavedCursorX1(), -10.0);
  EXPECT_DOUBLE_EQ(s.GetSavedCursorX2(), 10.0);
}

// While a scale key is down the traces show its new scale and the settings the old one:
// the pass leaves every text as it was.
TEST_F(PassTest, AScaleKeysPreviewIsNotMeasured) {
  Records records;
  Run(records, 3);
  ASSERT_EQ(Text(0, 5), "500.000 Hz");
  records.ch1 = SquareRecord(80);  // the same signal drawn at a coarser time base
  GetHardware().m_bKeyAdjusting = 1;
  Run(records, 3);
  engine->ZoomCalcMeasure(1200, records.ch1.data(), records.ch2.data(), records.math.data(), 0, 0, 0, 0, 3, 0);
  GetHardware().m_bKeyAdjusting = 0;
  EXPECT_EQ(Text(0, 5), "500.000 Hz");
  Run(records, 3);
  EXPECT_EQ(Text(0, 5), "1.250 kHz");
}

// The extremes scan against the rule walked point by point: the first highest code and
// the first lowest code other than 0, each on its own (a window's first sample is both),
// over records with missing samples, rising runs, plateaus and windows of any alignment.
TEST_F(PassTest, ExtremesScanFollowsThePointByPointRule) {
  struct Window {
    int reduction, first, end;
  };
  const Window windows[] = {{0, 1, 11980}, {1, 1, 1198}, {2, 1, 599}, {0, 6040, 8960}, {0, 37, 71}, {0, 5, 6}};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int record = 0; record < 40; ++record) {
    std::vector<uint16_t> codes(12000);
    for (int i = 0; i < 12000; ++i) {
      switch (record % 4) {
        case 0: codes[i] = static_cast<uint16_t>(next() % 512); break;                  // noise with zeros
        case 1: codes[i] = static_cast<uint16_t>(i / 24 % 512); break;                  // rising runs
        case 2: codes[i] = static_cast<uint16_t>(next() % 50 == 0 ? 0 : 256); break;    // plateau, gaps
        default: codes[i] = static_cast<uint16_t>(200 + (next() % 1000 == 0 ? next() % 300 : 0)); break;
      }
    }
    for (const Window& w : windows) {
      SCOPED_TRACE(std::to_string(record) + ": " + std::to_string(w.first) + "-" + std::to_string(w.end));
      measurement::Pass p(*engine, 3, 0, 0, 0, 0, 0);
      p.reduction = w.reduction;
      KeptValues kept{};
      p.ScanExtremes(codes.data(), 0, kept, 0.0, measurement::PointRange{w.first, w.end});
      const int divisor = w.reduction == 0 ? 20 : w.reduction == 1 ? 2 : 1;
      int maxCode = 0, minCode = 512, maxPoint = 0, minPoint = 600;
      for (int i = w.first; i < w.end; ++i) {
        if (codes[i] > maxCode) {
          maxCode = codes[i];
          maxPoint = i / divisor;
        }
        if (codes[i] != 0 && codes[i] < minCode) {
          minCode = codes[i];
          minPoint = i / divisor;
        }
      }
      EXPECT_EQ(kept.m_nMaxCode[0], maxCode);
      EXPECT_EQ(kept.m_nMinCode[0], minCode);
      EXPECT_EQ(p.maxPoint[0], maxPoint);
      EXPECT_EQ(p.minPoint[0], minPoint);
    }
  }
}

TEST_F(PassTest, ExtremesScanSkipsMissingSamplesAndTakesTheDelay) {
  Records records;
  records.ch1 = FlatRecord(0);
  Settings().m_dDelay = 25.0;
  Run(records, 3, 0, 600);
  EXPECT_EQ(engine->m_KeptMain.m_nMaxCode[0], 0);
  EXPECT_EQ(engine->m_KeptMain.m_nMinCode[0], 512);
  EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMax[0], static_cast<int16_t>(-300 - Settings().GetDelay()));
  EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMin[0], static_cast<int16_t>(300 - Settings().GetDelay()));
  records.ch1 = FlatRecord(200);
  records.ch1[100] = 150;
  records.ch1[500] = 0;
  Run(records, 3, 0, 600);
  EXPECT_EQ(engine->m_KeptMain.m_nMinCode[0], 150);
  EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMin[0], static_cast<int16_t>(100 - 300 - Settings().GetDelay()));
}

// A delay of many screens (the remote port sets up to 99999 points) puts the times
// past the 16-bit words: they stop at the words' ends instead of wrapping.
TEST_F(PassTest, ExtremeTimesStopAtTheEndsOfTheirWords) {
  const struct {
    double delay;
    int16_t timeOfMax, timeOfMin;
  } kCases[] = {{-99999.0, INT16_MAX, INT16_MAX}, {99999.0, INT16_MIN, INT16_MIN}, {-32000.0, 31800, 32200}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.delay);
    Records records;
    records.ch1 = FlatRecord(200);
    records.ch1[100] = 250;
    records.ch1[500] = 150;
    Settings().m_dDelay = c.delay;
    ASSERT_EQ(Settings().GetDelay(), c.delay);
    Run(records, 3, 0, 600);
    EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMax[0], c.timeOfMax);
    EXPECT_EQ(engine->m_KeptMain.m_nTimeOfMin[0], c.timeOfMin);
  }
}

// ---- Markers ----

TEST_F(PassTest, MarkersFollowTheLastValidReadout) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  Records records;
  AddReadout(0, 5, 0);   // channel 1 frequency
  AddReadout(2, 8, 1);   // channel 2 rise
  Run(records, 3);
  EXPECT_EQ(engine->m_nLastMarkerSlot, 2);
  EXPECT_EQ(s.m_nMarkerReadout, 1);
  EXPECT_EQ(s.m_nMarkerTimeKind, 7);
  EXPECT_EQ(s.m_nMarkerLevelKind, 16);
  // The record that made the choice has the rise markers of channel 2 and its 10 % and
  // 90 % levels placed on it, beside the readouts it gave; the next pass keeps them.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the record that chose the readout" : "the next record");
    if (pass == 1) Run(records, 3);
    EXPECT_DOUBLE_EQ(s.m_dCursorX1, 99 - 300);
    EXPECT_DOUBLE_EQ(s.m_dCursorX2, 100 - 300);
    EXPECT_EQ(s.m_nCursorY1, 256 - static_cast<int>(0.1 * 192 + 160));
    EXPECT_EQ(s.m_nCursorY2, 256 - static_cast<int>(0.9 * 192 + 160));
  }
  // Channel 2 alone: slot 2 reads the no-signal word and the markers go to slot 0.
  Run(records, 1);
  EXPECT_EQ(engine->m_nLastMarkerSlot, 0);
  EXPECT_EQ(s.m_nMarkerReadout, 0);
  EXPECT_EQ(s.m_nMarkerTimeKind, 0);
  EXPECT_EQ(s.m_nMarkerLevelKind, 18);
}

TEST_F(PassTest, ReadoutsAreComparedWithTheWordsOfTheLoadedLanguage) {
  engine->m_strNoSignal = "Kein Signal";
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  AddReadout(0, 23, 0);  // standard deviation of channel 1
  AddReadout(3, 5, 1);   // channel 2 frequency: the loaded no-signal word with channel 1 alone
  Records records;
  Run(records, 1);
  EXPECT_EQ(Text(1, 5), "Kein Signal");
  EXPECT_EQ(engine->m_nLastMarkerSlot, 0);
  EXPECT_EQ(s.m_nMarkerTimeKind, 13);
  Run(records, 1);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, -300.0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 300.0);
  // An English text in a table counts as a result under another language.
  GetScopeView().m_ResultCh2.SetText(5, "No signal");
  engine->m_nLastMarkerSlot = -1;
  measurement::Pass p(*engine, 1, 0, 0, 0, 0, 0);
  p.FollowReadouts(1, "test");
  EXPECT_EQ(engine->m_nLastMarkerSlot, 3);
}

// A level result of a stopped record reads the whole window: its markers mark no time,
// only its levels. Running, the markers mark what the running readout reads; the kinds
// follow the run state without another readout being chosen.
TEST_F(PassTest, ALevelResultOfAStoppedRecordMarksNoTime) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  const struct {
    int index;
    int runningTime, level;
  } kCases[] = {{14, 10, 0}, {20, 12, 8}, {22, 11, 9}, {23, 13, 12}, {25, 0, 3}, {26, 0, 3}, {21, 9, 6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    AddReadout(0, c.index, 0);
    Records records;
    records.ch1 = SquareRecord(200, 352, 160, 100);
    engine->m_nLastMarkerSlot = -1;
    for (const bool running : {true, false, true}) {
      s.m_bRunning = running ? 1 : 0;
      Run(records, 3);
      EXPECT_EQ(s.m_nMarkerTimeKind, running ? c.runningTime : 9) << (running ? "running" : "stopped");
      EXPECT_EQ(s.m_nMarkerLevelKind, c.level);
    }
  }
  // A time result keeps its time kind when stopped.
  AddReadout(0, 5, 0);
  Records records;
  records.ch1 = SquareRecord(200, 352, 160, 100);
  engine->m_nLastMarkerSlot = -1;
  s.m_bRunning = 0;
  Run(records, 3);
  EXPECT_EQ(s.m_nMarkerTimeKind, 0);
}

// The period markers of a trace whose crossings of one kind lie unevenly (a square far
// before its trigger, its samples' times a little off its period: rises 210 and 190
// columns apart, falls 190 and 200), and of one whose crossings lie evenly, on either
// channel: both markers stand on two neighbouring crossings of one kind. (One period of
// the readout on from a falling crossing, the end stood at column 336, where the trace
// crosses nothing.)
TEST_F(PassTest, PeriodMarkersStandOnNeighbouringCrossingsOfOneKind) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> highs;  // the columns [from, to) of each pulse
  };
  const Case kCases[] = {
      {"uneven", {{15, 125}, {225, 315}, {415, 515}}},
      {"even", {{50, 150}, {250, 350}, {450, 550}}},
  };
  for (const Case& c : kCases) {
    for (const int channel : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel + 1));
      CSettingArchive& s = RestartWithMarkers();
      AddReadout(0, 5, channel);  // the channel's frequency: the markers follow it
      const auto code = [&c](int column) {
        for (const auto& [from, to] : c.highs)
          if (column >= from && column < to) return kHigh;
        return kLow;
      };
      Records records;
      (channel == 0 ? records.ch1 : records.ch2) = ColumnRecord(code);
      engine->m_nLastMarkerSlot = -1;
      Run(records, 3);  // the first pass chooses the readout the markers follow
      Run(records, 3);
      ASSERT_EQ(s.m_nMarkerTimeKind, 0);
      // The crossings of each kind: the first column of each pulse, the first after it.
      std::vector<int> rises, falls;
      for (const auto& [from, to] : c.highs) {
        rises.push_back(from);
        falls.push_back(to);
      }
      const auto at = [](const std::vector<int>& list, double marker) {
        const auto found = std::find_if(list.begin(), list.end(), [marker](int column) {
          return std::fabs(marker + 300.0 - column) <= 1.0;
        });
        return found == list.end() ? -1 : static_cast<int>(found - list.begin());
      };
      const double x1 = s.m_dCursorX1, x2 = s.m_dCursorX2;
      const bool neighbours = (at(rises, x1) >= 0 && at(rises, x2) == at(rises, x1) + 1) ||
                              (at(falls, x1) >= 0 && at(falls, x2) == at(falls, x1) + 1);
      EXPECT_TRUE(neighbours) << "markers at columns " << x1 + 300 << " and " << x2 + 300 << " beside Freq. "
                              << Text(channel, 5);
    }
  }
}

TEST_F(PassTest, PulseMarkersKeepTheirLastValidPlaceOnASmallTrace) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  s.m_nMarkerReadout = 0;
  s.m_nMarkerTimeKind = 4;  // positive width
  Records records;
  records.ch1 = SquareRecord(200, 352, 160, 100);
  Run(records, 3);
  const double x1 = s.m_dCursorX1, x2 = s.m_dCursorX2;
  EXPECT_DOUBLE_EQ(x2 - x1, 50.0);
  EXPECT_DOUBLE_EQ(s.GetSavedCursorX1(), x1);
  records.ch1 = SquareRecord(200, 263, 248, 30);  // span 15: the width is still found
  Run(records, 3);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, x1);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, x2);
}

TEST_F(PassTest, DelayMarkersResetWhenChannel2HasNoEdges) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  s.m_nMarkerTimeKind = 1;
  s.m_nDelayPairCode = 5;
  s.m_dCursorX1 = -20.0;  // channel 1 has edges: its pass saves these places
  s.m_dCursorX2 = 20.0;
  Records records;
  records.ch2 = FlatRecord(256);
  Run(records, 3);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, -20.0);  // put at 0, then back to the saved places
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 20.0);
  EXPECT_EQ(s.m_nCursorY1, 0);
  EXPECT_EQ(s.m_nCursorY2, 0);
  // With edges on both, the cursors mark the two middle crossings.
  records.ch2 = SquareRecord(200, 352, 160, 52);
  Run(records, 3);
  const MeasureResult& r = engine->m_Main;
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, static_cast<int>(r.m_fMiddleCrossing[0]));
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, static_cast<int>(r.m_fMiddleCrossing[1]));
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, 0.0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 26.0);
}

// The math and FFT fit reads the third trace's levels from its own zero line: the mean of
// the work trace, the extremes of the whole record (a clipped trace reads past the
// window), with the math offset in math mode and the FFT offset in FFT mode.
TEST_F(PassTest, TheThirdTraceLeavesItsLevelsForTheFit) {
  const struct {
    const char* name;
    std::vector<uint16_t> math;
    int mode, mathOffset, fftOffset;
    int mean, min, max;
  } cases[] = {
      {"math, offset 40", SquareRecord(200), 1, 40, 0, 40, -56, 136},
      {"math clipped at both ends", SquareRecord(200, 511, 1), 1, 0, 0, 0, -255, 255},
      {"FFT, offset -20", SquareRecord(200), 2, 40, -20, -20, -116, 76},
  };
  CScopeView& view = GetScopeView();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Records records;
    records.math = c.math;
    Settings().m_nMathMode = c.mode;
    view.m_nMathLevelMean = view.m_nMathLevelMin = view.m_nMathLevelMax = 999;
    engine->CalcMeasure(1200, records.ch1.data(), records.ch2.data(), records.math.data(), 0, 0, c.mathOffset,
                        c.fftOffset, 3, c.mode);
    EXPECT_EQ(view.m_nMathLevelMean, c.mean);
    EXPECT_EQ(view.m_nMathLevelMin, c.min);
    EXPECT_EQ(view.m_nMathLevelMax, c.max);
  }
  // A third trace not computed yet reads all below its zero line, with no maximum above
  // it: a fit that sees it takes a coarser scale rather than settle on it.
  Records empty;
  empty.math = FlatRecord(0);
  engine->CalcMeasure(1200, empty.ch1.data(), empty.ch2.data(), empty.math.data(), 0, 0, 0, 0, 3, 2);
  EXPECT_EQ(view.m_nMathLevelMean, -256);
  EXPECT_EQ(view.m_nMathLevelMax, -256);
}

// ---- Zoom pass ----

class ZoomPassTest : public PassTest {
 protected:
  // The zoom window sees the zoom records, the main window the main ones.
  void RunZoom(const Records& zoom, const Records& main, int active, int thirdMode = 0) {
    engine->ZoomCalcMeasureOn(1200, zoom.ch1.data(), zoom.ch2.data(), zoom.math.data(), main.ch1.data(),
                              main.ch2.data(), main.math.data(), 0, 0, 0, 0, active, thirdMode);
  }
  // One falling edge in the middle of the zoom window: no period.
  static std::vector<uint16_t> OneEdge() { return SquareRecord(2400, 352, 160, -600); }
};

// Where each window holds samples (points of a 1200-point record): the zoom window is
// narrowed by its own bounds whenever a stopped record leaves part of the pane empty, the
// main window only when the stopped record is shown at a coarser time base. The extremes
// scan reads every point that holds a sample of a narrowed window, and of a whole one the
// points its levels read (pair means: all but the first and the last pair).
TEST_F(ZoomPassTest, EachWindowIsMeasuredWhereItHoldsSamples) {
  using measurement::PointRange;
  struct Case {
    const char* name;
    bool running;
    int timeBase;  // stopped at index 15
    int zoomStart, zoomEnd, mainStart, mainEnd;
    PointRange zoomScan, zoomCrossings, mainScan;  // reduction mode 1: 2 record points a work point
  };
  const Case cases[] = {
      {"running: both whole", true, 15, 400, 800, 480, 720, {2, 1198}, {0, 598}, {2, 1198}},
      {"stopped, zoom pane full: whole", false, 15, 0, 12000, 0, 12000, {2, 1198}, {0, 598}, {2, 1198}},
      {"main coarser, zoom pane full: only the main window narrows", false, 17, 0, 12000, 480, 720,
       {2, 1198}, {0, 598}, {480, 720}},
      {"zoom pane half empty on the left", false, 15, 600, 12000, 0, 12000, {600, 1200}, {302, 598}, {2, 1198}},
      {"zoom pane empty on the right", false, 15, 0, 300, 0, 12000, {0, 300}, {2, 148}, {2, 1198}},
      {"zoom pane off the record", false, 17, 1200, 12000, 480, 720, {0, 0}, {1, 598}, {480, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = c.running ? 1 : 0;
    s.m_nStopTimeBaseIndex = 15;
    s.m_nTimeBaseIndex = c.timeBase;
    s.m_nZoomMeasureWindowStart = static_cast<int16_t>(c.zoomStart);
    s.m_nZoomMeasureWindowEnd = static_cast<int16_t>(c.zoomEnd);
    s.m_nMeasureWindowStart = static_cast<int16_t>(c.mainStart);
    s.m_nMeasureWindowEnd = static_cast<int16_t>(c.mainEnd);
    const MeasureWindow zoom = measurement::ZoomWindowOf(s, 1200), main = measurement::MainWindowOf(s, 1200);
    EXPECT_EQ(measurement::ExtremesRange(zoom, 1, false), c.zoomScan);
    EXPECT_EQ(measurement::CrossingRange(zoom), c.zoomCrossings);
    EXPECT_EQ(measurement::ExtremesRange(main, 1, false), c.mainScan);
  }
}

// The main window coarser than the stopped record, the zoom window on a part of it: the
// zoom record is measured over its whole pane, not over the part of the screen the
// record takes in the main window.
TEST_F(ZoomPassTest, TheZoomRecordIsNotNarrowedByTheMainWindow) {
  CSettingArchive& s = Settings();
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 15;
  s.m_nTimeBaseIndex = 17;  // the record takes the middle fifth of the main window
  s.m_nMeasureWindowStart = 480;
  s.m_nMeasureWindowEnd = 720;
  Records zoom, main;
  zoom.ch1 = FlatRecord(200);
  zoom.ch1[100] = 300;   // in the zoom pane, outside the main window's middle fifth
  zoom.ch1[1100] = 150;
  RunZoom(zoom, main, 1);
  EXPECT_EQ(engine->m_KeptZoom.m_nMaxCode[0], 300);
  EXPECT_EQ(engine->m_KeptZoom.m_nMinCode[0], 150);
  EXPECT_EQ(Text(0, 21), "3.125 V");  // (300 - 150) codes at 1 V/div
}

// A record shown finer than it was taken, its screen flat but for the last column, the
// line toward the next sample beyond the screen: no sample of the screen. The levels and
// the extremes scan leave that column out, so that a flat screen reads no deviation and
// a Pk-Pk of 0: a stopped record in either window, and the zoom pane running too (running,
// it read Max 2.208 V beside samples at -0.5 V, or Std Dev 26 mV beside Pk-Pk 0).
TEST_F(ZoomPassTest, TheLineTowardASampleBeyondTheScreenIsNoLevel) {
  const struct {
    const char* name;
    bool running, zoomed;
  } cases[] = {{"stopped, main window", false, false}, {"stopped, zoom window", false, true},
               {"running, zoom window", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = c.running ? 1 : 0;
    s.m_nStopTimeBaseIndex = 15;
    s.m_nTimeBaseIndex = 11;  // twenty times finer: a sample a column, 20 points apart
    Records zoom, main;
    for (Records* r : {&zoom, &main}) {
      r->ch1 = FlatRecord(200);
      // The last column's line, up toward the sample beyond the screen.
      for (int i = 1; i < 20; ++i) r->ch1[11980 + i] = static_cast<uint16_t>(200 + 10 * i);
    }
    if (c.zoomed) {
      engine->ZoomCalcMeasureOn(12000, zoom.ch1.data(), zoom.ch2.data(), zoom.math.data(), main.ch1.data(),
                                main.ch2.data(), main.math.data(), 0, 0, 0, 0, 1, 0);
    } else {
      Run(main, 1, 0, 12000);
    }
    EXPECT_EQ(Text(0, 21), "0.000 uV") << "Pk-Pk";
    EXPECT_EQ(Text(0, 23), "0.000 uV") << "Std Dev";
  }
}

// A zoom pane without a sample (moved off the stopped record): no result, and the markers
// stay where they were, in their pane, although the main window could stand in.
TEST_F(ZoomPassTest, AZoomWindowWithoutASampleMeasuresNothingAndMovesNoMarker) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  AddReadout(0, 21, 1);  // channel 2 peak to peak
  AddReadout(1, 5, 0);   // channel 1 frequency: the markers follow it
  Records zoom, main;
  RunZoom(zoom, main, 3);  // a valid pass chooses the markers' readout
  s.m_bRunning = 0;
  s.m_nZoomMeasureWindowStart = 1200;
  s.SetCursorX1(-40.0);
  s.SetCursorX2(60.0);
  s.SetCursorY1(-30);
  s.SetCursorY2(20);
  s.SetSavedCursorX(-10.0, 10.0);
  s.m_bZoomMeasureFlag = 0;
  zoom.ch1.assign(12000, 0);
  zoom.ch2.assign(12000, 0);
  RunZoom(zoom, main, 3);
  for (int table : {0, 1}) {
    for (int entry : {5, 6, 21, 13, 18, 19, 1, 7}) EXPECT_EQ(Text(table, entry), kNoSignal) << table << " " << entry;
  }
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, -40.0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 60.0);
  EXPECT_EQ(s.m_nCursorY1, -30);
  EXPECT_EQ(s.m_nCursorY2, 20);
  EXPECT_DOUBLE_EQ(s.GetSavedCursorX1(), -10.0);
  EXPECT_EQ(s.m_bZoomMeasureFlag, 0);
}

TEST_F(ZoomPassTest, FallbackCases) {
  struct Case {
    const char* name;
    std::function<void(CSettingArchive&, Records& zoom, Records& main)> setup;
    int active, thirdMode;
    std::vector<Expect> expected;
    int paneFlag;  // -1: not looked at
  };
  const std::vector<Case> cases = {
      {"zoom shows less than a period: time results of the main window",
       [](CSettingArchive& s, Records& z, Records&) {
         z.ch1 = OneEdge();
         s.m_bMeasureOn = 1;
         s.m_nMarkerReadout = 0;
         s.m_nMarkerTimeKind = 0;
       },
       1, 0,
       {{0, 5, "500.000 Hz"}, {0, 6, "2.000 ms"}, {0, 12, "1.000 ms"}, {0, 11, "1.000 ms"}, {0, 2, "50.050  %"},
        {0, 21, "4.000 V"}, {0, 1, kNoSignal}},
       1},
      {"flat in both windows", [](CSettingArchive&, Records& z, Records& m) {
         z.ch1 = FlatRecord(256);
         m.ch1 = FlatRecord(256);
       }, 3, 0, {{0, 5, kNoEdges}, {0, 6, kNoEdges}, {0, 27, kNoEdges}, {0, 30, kNoEdges}, {0, 11, kNoEdges},
                 {0, 1, kNoEdges}, {0, 7, kNoEdges}, {0, 21, "0.000 uV"}}, -1},
      {"channel 2 zoom span 15, main span 50", [](CSettingArchive&, Records& z, Records& m) {
         z.ch2 = SquareRecord(200, 263, 248);
         m.ch2 = SquareRecord(200, 281, 231);
       }, 3, 0, {{1, 11, kNoEdges}, {1, 12, kNoEdges}, {1, 5, "500.000 Hz"}, {1, 6, "2.000 ms"}}, -1},
      {"zoom resolution from the zoom time base", [](CSettingArchive& s, Records&, Records&) {
         s.m_nZoomSteps = 2;
       }, 1, 0, {{0, 8, "< 4.0us"}, {0, 4, "< 4.0us"}}, -1},
      {"third trace without edges: the main window's scaled results", [](CSettingArchive& s, Records& z, Records&) {
         s.m_nMathMode = 1;
         z.math = OneEdge();
       }, 3, 1, {{2, 5, "500.000 Hz"}, {2, 6, "2.000 ms"}, {2, 12, "1.000 ms"}}, -1},
      {"pair over a third trace without a period", [](CSettingArchive& s, Records& z, Records& m) {
         s.m_nMathMode = 1;
         z.math = FlatRecord(256);
         m.math = FlatRecord(256);
       }, 3, 1, {{2, 1, kNoEdges}, {2, 7, kNoEdges}, {2, 31, kNoEdges}, {2, 32, kNoEdges}}, -1},
      {"zoom pair over a flat third trace while channel 1 has periods", [](CSettingArchive& s, Records& z, Records&) {
         s.m_nMathMode = 1;
         s.m_nMathFunction = 1174;  // integral of channel 1
         z.math = FlatRecord(256);
       }, 1, 1, {{2, 1, kNoEdges}, {2, 7, kNoEdges}, {2, 5, "0.000 mHz"}}, -1},
      {"FFT pairs are undefined", [](CSettingArchive& s, Records&, Records&) { s.m_nMathMode = 2; }, 3, 2,
       {{2, 1, kUndefined}, {2, 7, kUndefined}, {0, 31, kUndefined}, {1, 32, kUndefined}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Records zoom, main;
    c.setup(Settings(), zoom, main);
    RunZoom(zoom, main, c.active, c.thirdMode);
    for (const Expect& e : c.expected) {
      EXPECT_EQ(Text(e.table, e.entry), e.text) << "table " << e.table << " entry " << e.entry;
    }
    if (c.paneFlag >= 0) {
      EXPECT_EQ(Settings().m_bZoomMeasureFlag, c.paneFlag);
    }
  }
}

// A pane with samples but no period of its own (flat, less than a period, or a swing too
// small for edges) reads the mean of its own samples, as the main window does without
// one, while its times come from the main window (a flat pane read the main window's mean
// of the square below its own Min); a pane whose period is too short to read keeps the
// main window's Average. Each trace's pane beside a main window with a 50 % square.
TEST_F(ZoomPassTest, APaneWithoutAPeriodReadsTheMeanOfItsOwnSamples) {
  const struct {
    const char* name;
    int (*code)(int column);
    double share;  // the pane's Average between its Min (0) and Max (1); < 0: the main window's
  } panes[] = {
      {"flat at the high level", [](int) { return kHigh; }, 1.0},
      {"one fall three quarters along", [](int c) { return c < 450 ? kHigh : kLow; }, 0.75},
      {"a swing under the edges' span, high for 6 of every 8 columns", [](int c) { return c % 8 < 6 ? 262 : 250; },
       0.75},
      {"high for 6 of every 8 columns", [](int c) { return c % 8 < 6 ? kHigh : kLow; }, -1.0},
  };
  const struct {
    const char* name;
    int table, thirdMode;
    std::vector<uint16_t> Records::*trace;
  } traces[] = {{"channel 1", 0, 0, &Records::ch1}, {"channel 2", 1, 0, &Records::ch2},
                {"third trace", 2, 1, &Records::math}};
  for (const auto& trace : traces) {
    for (const auto& pane : panes) {
      SCOPED_TRACE(std::string(trace.name) + ", pane " + pane.name);
      SetUp();
      if (trace.thirdMode != 0) Settings().m_nMathMode = 1;
      Records zoom, main;
      zoom.*trace.trace = ColumnRecord(pane.code);
      RunZoom(zoom, main, 3, trace.thirdMode);
      const int t = trace.table;
      const std::string average = Text(t, 14), max = Text(t, 18), min = Text(t, 19);
      EXPECT_EQ(Text(t, 6), "2.000 ms") << "the main window's period";
      if (pane.share < 0.0) {
        Run(main, 3, trace.thirdMode);
        EXPECT_EQ(average, Text(t, 14)) << "beside the main window's own Average";
        continue;
      }
      const std::optional<double> avg = Number(average), high = Number(max), low = Number(min);
      ASSERT_TRUE(avg && high && low) << average << " " << max << " " << min;
      const double expected = *low + pane.share * (*high - *low);
      EXPECT_NEAR(*avg, expected, 0.02 * (*high - *low) + 1e-9)
          << "Avg " << average << " beside Max " << max << ", Min " << min;
    }
  }
}

// A zoom window without a period shows the main window's fall: where the main window's
// points do not hold that edge's start (a fall under way at its first column, then pulses
// short of the top and the top), it reads the resolution's text, not a time from the
// screen's first point (the zoom window's own fall, held whole, would not say so).
TEST_F(ZoomPassTest, TheMainWindowsFallWithoutItsStartReadsTheResolution) {
  const auto slowFall = [](int c) { return Ramp(c, 300, kHigh, kLow); };
  const auto fallUnderWay = [](int c) { return c < 5 ? 320 - 30 * c : c >= 400 ? kHigh : c % 20 < 3 ? 300 : kLow; };
  for (const bool third : {false, true}) {
    SCOPED_TRACE(third ? "third trace" : "channel 1");
    SetUp();
    Records zoom, main;
    (third ? zoom.math : zoom.ch1) = ColumnRecord(slowFall);
    (third ? main.math : main.ch1) = ColumnRecord(fallUnderWay);
    if (third) Settings().m_nMathMode = 1;
    RunZoom(zoom, main, third ? 3 : 1, third ? 1 : 0);
    const std::string fall = Text(third ? 2 : 0, 4);
    EXPECT_TRUE(fall.starts_with("< ")) << "Fall reads " << fall;
  }
}

TEST_F(ZoomPassTest, MarkersFromTheMainWindowStandInTheUpperPane) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  s.m_nMarkerReadout = 0;
  s.m_nMarkerTimeKind = 0;
  Records zoom, main;
  zoom.ch1 = OneEdge();
  RunZoom(zoom, main, 1);
  EXPECT_EQ(s.m_bZoomMeasureFlag, 1);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, static_cast<int>(engine->m_Main.m_fPeriodMarker[0]));
  EXPECT_DOUBLE_EQ(s.m_dCursorX2 - s.m_dCursorX1, 100.0);
  // A zoom window with periods: the markers come from it, in the lower pane.
  RunZoom(main, main, 1);
  EXPECT_EQ(s.m_bZoomMeasureFlag, 0);
}

TEST_F(ZoomPassTest, PositiveWidthMarkersStayOnTheZoomWindow) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  s.m_nMarkerReadout = 0;
  s.m_nMarkerTimeKind = 4;
  Records zoom, main;
  // One pulse over work points 150..299: a positive width but no period.
  zoom.ch1 = FlatRecord(160);
  std::fill(zoom.ch1.begin() + 300, zoom.ch1.begin() + 600, uint16_t{352});
  RunZoom(zoom, main, 1);
  EXPECT_EQ(s.m_bZoomMeasureFlag, 0);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, 149 - 300);
  EXPECT_DOUBLE_EQ(s.m_dCursorX2, 299 - 300);
  EXPECT_DOUBLE_EQ(s.GetSavedCursorX1(), s.m_dCursorX1);
  EXPECT_TRUE(quiet.Contains(">>>>>>>>> case 30\r\n"));
}

// The time markers mark a time the followed readout measured in the record shown. Once
// the time base, the delay, roll or the zoom window changed, or a Normal sweep started
// without a trigger, the pair of the record before marks nothing: no time markers until a
// pass measures the view shown. A record without edges then takes back the last valid
// pair only while the view that measured it is the one shown, where its points mark the
// same times; elsewhere the pair this record measured stays where there is one (the
// maximum, the screen's width), and with none no time markers are shown. Avg(1) marks
// its cycle, T-Max(1) the maximum against the trigger point, Std Dev(1) the whole screen.
TEST_F(ZoomPassTest, TimeMarkersWithoutEdgesMarkOnlyWhatTheirViewMeasured) {
  using Change = std::function<void(CSettingArchive&, CMeasurement&)>;
  const Change same = [](CSettingArchive&, CMeasurement&) {};
  const Change slower = [](CSettingArchive& s, CMeasurement&) { s.m_nTimeBaseIndex += 9; };  // 500 ms/div
  const Change roll = [](CSettingArchive& s, CMeasurement&) {
    s.m_nAcquisitionMode = 112;
    s.m_nTimeBaseIndex += 10;  // 1 s/div
  };
  const Change moved = [](CSettingArchive& s, CMeasurement&) { s.m_dDelay = 100.0; };
  const Change finer = [](CSettingArchive& s, CMeasurement&) { s.m_nZoomSteps += 1; };
  const Change panned = [](CSettingArchive& s, CMeasurement&) { s.m_dHorizontalPosition = 40.0; };
  const Change cleared = [](CSettingArchive&, CMeasurement& m) { m.ClearMeasure(); };
  struct Case {
    const char* name;
    int index;  // the readout of channel 1: 14 Avg, 9 T-Max, 23 Std Dev
    bool zoom;
    int active;
    Change change;  // between the record with edges and the flat one
    bool sameView;  // the view shown is still the one that measured the pair
    bool shown;     // after the flat record
    std::optional<std::pair<double, double>> at;  // none: the pair of the record with edges
  };
  const Case cases[] = {
      {"Avg(1), the same view: the last valid pair", 14, false, 1, same, true, true, {}},
      {"Avg(1) beside channel 2's edges, the same view", 14, false, 3, same, true, true, {}},
      {"Avg(1) at 500 ms/div", 14, false, 1, slower, false, false, {}},
      {"Avg(1) at 500 ms/div beside channel 2's edges", 14, false, 3, slower, false, false, {}},
      {"Avg(1) in roll at 1 s/div", 14, false, 1, roll, false, false, {}},
      {"Avg(1), the delay moved", 14, false, 1, moved, false, false, {}},
      {"Avg(1), a Normal sweep started without a trigger", 14, false, 1, cleared, false, false, {}},
      {"Avg(1) in the zoom window, the same view", 14, true, 1, same, true, true, {}},
      {"Avg(1), the zoom window a step finer", 14, true, 1, finer, false, false, {}},
      {"Avg(1), the zoom window moved", 14, true, 1, panned, false, false, {}},
      // The first point the levels read: pair means leave out the first pair.
      {"T-Max(1) at 500 ms/div: the flat record's maximum", 9, false, 1, slower, false, true, std::pair{-299.0, 0.0}},
      {"Std Dev(1) at 500 ms/div: the screen's width", 23, false, 1, slower, false, true, std::pair{-300.0, 300.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = RestartWithMarkers();
    s.m_bRunning = 1;
    s.m_nAcquisitionMode = static_cast<int16_t>(c.zoom ? 111 : 110);
    AddReadout(0, c.index, 0);
    const auto run = [&](const Records& r) { c.zoom ? RunZoom(r, r, c.active) : Run(r, c.active); };
    Records edges;
    edges.ch1 = SquareRecord(200, 352, 160, 100);  // high over work points 50-99 of each 100
    run(edges);  // chooses the readout
    run(edges);
    ASSERT_TRUE(engine->TimeMarkersShown());
    ASSERT_EQ(engine->m_nLastMarkerSlot, 0);
    const std::pair edgesPair{s.m_dCursorX1, s.m_dCursorX2};
    ASSERT_NE(edgesPair.first, edgesPair.second);
    c.change(s, *engine);
    EXPECT_EQ(engine->TimeMarkersShown(), c.sameView) << "before the next pass";
    Records flat = edges;
    flat.ch1 = FlatRecord(256);
    run(flat);
    ASSERT_TRUE(engine->m_bMarkersFollowAReading) << Text(0, c.index);
    EXPECT_EQ(engine->TimeMarkersShown(), c.shown);
    if (!c.shown) continue;
    const std::pair expected = c.at.value_or(edgesPair);
    EXPECT_DOUBLE_EQ(s.m_dCursorX1, expected.first);
    EXPECT_DOUBLE_EQ(s.m_dCursorX2, expected.second);
  }
}

TEST_F(ZoomPassTest, ZoomExtremesTakeTheHorizontalPositionButTheMarkersDoNot) {
  CSettingArchive& s = Settings();
  s.m_dHorizontalPosition = 25.0;
  s.m_bMeasureOn = 1;
  s.m_nMarkerReadout = 0;
  s.m_nMarkerTimeKind = 2;  // T-Max
  Records zoom, main;
  zoom.ch1 = FlatRecord(200);
  zoom.ch1[800] = 300;  // work-trace point 400
  zoom.ch1[100] = 0;    // a gap of the shifted zoom record is no minimum
  RunZoom(zoom, main, 1);
  EXPECT_EQ(engine->m_KeptZoom.m_nTimeOfMax[0], 75);
  EXPECT_EQ(engine->m_KeptZoom.m_nMinCode[0], 200);
  EXPECT_DOUBLE_EQ(s.m_dCursorX1, 100.0);
}

// A stopped zoom window stepped across the record's start: the pane's left part holds no
// sample (code 0) and the rest a 10-period sine. At every step the frequency readout's
// markers span the period that readout says, in the pane they stand in, or the readout
// says a word and the markers keep their place.
TEST_F(ZoomPassTest, PeriodMarkersSpanTheReadPeriodAcrossTheRecordStart) {
  CSettingArchive& s = Settings();
  s.m_nAcquisitionMode = 111;  // zoom: the cursor texts read the zoom window's time base
  s.m_bMeasureOn = 1;
  AddReadout(0, 5, 1);  // channel 2 frequency: the markers follow it
  Records main;
  main.ch2.resize(12000);
  constexpr double kPeriod = 120.0;  // record points: 60 work points, 10 periods a pane
  for (int i = 0; i < 12000; ++i) {
    main.ch2[i] = static_cast<uint16_t>(std::lround(256.0 + 96.0 * std::sin(2.0 * std::numbers::pi * i / kPeriod)));
  }
  RunZoom(main, main, 3);  // a valid pass chooses the markers' readout
  ASSERT_EQ(s.m_nMarkerReadout, 1);
  ASSERT_EQ(s.m_nMarkerTimeKind, 0);
  s.m_bRunning = 0;
  int measured = 0;
  for (int head = 0; head <= 1200; head += 10) {
    SCOPED_TRACE("record from point " + std::to_string(head));
    Records zoom = main;
    std::fill(zoom.ch2.begin(), zoom.ch2.begin() + head, uint16_t{0});
    std::fill(zoom.ch1.begin(), zoom.ch1.begin() + head, uint16_t{0});
    s.m_nZoomMeasureWindowStart = static_cast<int16_t>(head);
    s.SetCursorX1(-7.0);
    s.SetCursorX2(11.0);
    s.SetSavedCursorX(-7.0, 11.0);
    RunZoom(zoom, main, 3);
    const std::string text = Text(1, 5);
    const double hertz = ResultNumber(text);
    if (hertz <= 0.0) {
      // No frequency: the markers stay where they were.
      EXPECT_TRUE(text == kNoEdges || text == kNoSignal) << text;
      EXPECT_DOUBLE_EQ(s.m_dCursorX1, -7.0);
      EXPECT_DOUBLE_EQ(s.m_dCursorX2, 11.0);
      continue;
    }
    ++measured;
    // The markers' own readout, as the screen shows it beside the frequency.
    const std::string inverse = s.GetStringCursorFreq(2);
    EXPECT_NEAR(ResultNumber(inverse) / hertz, 1.0, 2.0 / 60.0)
        << text << " beside 1/dX " << inverse << ", markers " << s.m_dCursorX1 << " .. " << s.m_dCursorX2
        << " in pane " << s.m_bZoomMeasureFlag;
  }
  EXPECT_GT(measured, 80);  // the frequency is read wherever the pane holds a period or two
}

// A 10 kHz sine as a record at 20 us/div shows it: 500 record points (250 work points) a
// period, rising through its middle at the trigger point.
std::vector<uint16_t> SineRecord(double period) {
  std::vector<uint16_t> record(12000);
  for (int i = 0; i < 12000; ++i) {
    record[i] = static_cast<uint16_t>(std::lround(256.0 + 96.0 * std::sin(2.0 * std::numbers::pi * (i - 600) / period)));
  }
  return record;
}

// Where the frequency markers stand on a sine of `period` record points (two a work
// point) rising through its middle at record point `origin`: both within the work points
// that hold samples, each within `slack` work points of a crossing, both crossings of one
// kind; "" when they do.
std::string PeriodMarkerFault(const CSettingArchive& s, double period, int origin, int sampledEnd, double slack) {
  std::string fault;
  auto phase = [=](double x) { return 2.0 * std::numbers::pi * (2.0 * (x + 300.0) - origin) / period; };
  for (const double x : {s.m_dCursorX1, s.m_dCursorX2}) {
    if (x + 300.0 >= sampledEnd) fault += " marker " + std::to_string(x) + " beyond the samples;";
    if (std::fabs(std::sin(phase(x))) > std::sin(2.0 * std::numbers::pi * 2.0 * slack / period)) {
      fault += " marker " + std::to_string(x) + " on no crossing;";
    }
  }
  if ((std::cos(phase(s.m_dCursorX1)) > 0) != (std::cos(phase(s.m_dCursorX2)) > 0)) {
    fault += " a rising and a falling crossing;";
  }
  return fault;
}

// A stopped zoom window stepped across the record's end, walking right and back: the
// pane shows the record from point `shift` on, and the points past its end hold no
// sample (code 0). Where Freq.(2) reads a frequency, its markers stand on two crossings
// of one kind within the samples and span the period it says (the ratio of 1/dX to it
// within half a point of 250); where it reads a word, the markers follow no reading and
// the screen shows none.
TEST_F(ZoomPassTest, PeriodMarkersSpanTheReadPeriodAcrossTheRecordEnd) {
  CSettingArchive& s = Settings();
  s.m_nAcquisitionMode = 111;
  s.m_bMeasureOn = 1;
  AddReadout(0, 5, 1);
  constexpr double kPeriod = 500.0;
  constexpr int kRecordEnd = 2400;  // record points
  const std::vector<uint16_t> sine = SineRecord(kPeriod);
  Records main;
  main.ch2 = sine;
  RunZoom(main, main, 3);
  ASSERT_EQ(s.m_nMarkerReadout, 1);
  ASSERT_EQ(s.m_nMarkerTimeKind, 0);
  s.m_bRunning = 0;
  std::vector<int> shifts;
  for (int shift = 1100; shift <= kRecordEnd; shift += 10) shifts.push_back(shift);
  for (int shift = kRecordEnd; shift >= 1100; shift -= 10) shifts.push_back(shift);
  int zoomPane = 0, mainPane = 0;
  for (const int shift : shifts) {
    SCOPED_TRACE("the pane from record point " + std::to_string(shift));
    const int end = std::min(kRecordEnd - shift, 1200);
    Records zoom;
    zoom.ch2.assign(12000, 0);
    std::copy(sine.begin() + shift, sine.begin() + shift + end, zoom.ch2.begin());
    s.m_nZoomMeasureWindowEnd = static_cast<int16_t>(end);
    RunZoom(zoom, main, 3);
    const std::string text = Text(1, 5);
    const double hertz = ResultNumber(text);
    if (hertz <= 0.0) {
      EXPECT_FALSE(engine->m_bMarkersFollowAReading) << text;
      continue;
    }
    EXPECT_TRUE(engine->m_bMarkersFollowAReading);
    const std::string inverse = s.GetStringCursorFreq(2);
    EXPECT_NEAR(ResultNumber(inverse) / hertz, 1.0, 0.5 / 250.0)
        << text << " beside 1/dX " << inverse << ", markers " << s.m_dCursorX1 << " .. " << s.m_dCursorX2;
    // Markers of the main window stand in the upper pane, on its whole record.
    if (s.m_bZoomMeasureFlag == 0) {
      ++zoomPane;
      EXPECT_EQ(PeriodMarkerFault(s, kPeriod, 600 - shift, end / 2, 3.0), "");
    } else {
      ++mainPane;
    }
  }
  // The pane holds a period or more up to about point 1900, less beyond.
  EXPECT_GT(zoomPane, 2 * 60);
  EXPECT_GT(mainPane, 2 * 30);
}

// The main window at 200 us/div: a 10 kHz sine is 25 work points a period. At every phase
// of the record the markers span the 25 points Freq.(2) reads (100 us beside 10.000 kHz),
// on two crossings of one kind.
TEST_F(PassTest, PeriodMarkersSpanTheReadPeriodInTheMainWindow) {
  CSettingArchive& s = Settings();
  s.m_bMeasureOn = 1;
  AddReadout(0, 5, 1);
  constexpr double kPeriod = 50.0;
  for (int shift = 0; shift < 50; shift += 3) {
    SCOPED_TRACE("record shifted by " + std::to_string(shift));
    Records r;
    r.ch2 = SineRecord(kPeriod);
    r.ch2.erase(r.ch2.begin(), r.ch2.begin() + shift);
    r.ch2.resize(12000);
    Run(r, 3);
    const double hertz = ResultNumber(Text(1, 5));
    ASSERT_GT(hertz, 0.0) << Text(1, 5);
    EXPECT_NEAR(ResultNumber(s.GetStringCursorFreq(2)) / hertz, 1.0, 0.005)
        << Text(1, 5) << " beside 1/dX " << s.GetStringCursorFreq(2) << ", markers " << s.m_dCursorX1 << " .. "
        << s.m_dCursorX2;
    EXPECT_EQ(PeriodMarkerFault(s, kPeriod, 600 - shift, 600, 2.0), "");
  }
}

// A stopped record taken at 200 us/div shown at 2 ms/div covers a tenth of the screen:
// channel 2's 10 kHz sine has no edges there, channel 1's 1 kHz square two periods. The
// markers follow the last readout with a reading (its trace and kinds), and none at all
// where every readout says a word.
TEST_F(PassTest, AtACoarserBaseTheMarkersFollowAReadingOrNone) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> readouts;  // result index, table
    bool reading;
    int source, timeKind, levelKind;
  };
  const Case cases[] = {
      {"Freq.(1), Pk-Pk(2), Freq.(2)", {{5, 0}, {21, 1}, {5, 1}}, true, 1, 9, 6},
      {"Pk-Pk(2), Freq.(1), Freq.(2)", {{21, 1}, {5, 0}, {5, 1}}, true, 0, 0, 18},
      {"Freq.(2) alone", {{5, 1}}, false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingArchive& s = RestartWithMarkers();
    for (size_t slot = 0; slot < c.readouts.size(); ++slot) {
      AddReadout(static_cast<int>(slot), c.readouts[slot].first, c.readouts[slot].second);
    }
    Records r;
    Run(r, 3);  // running at 200 us/div: every readout reads, the last one chooses the markers
    s.m_bRunning = 0;
    s.m_nStopTimeBaseIndex = 15;
    s.m_nTimeBaseIndex = 18;
    s.m_nMeasureWindowStart = 540;
    s.m_nMeasureWindowEnd = 660;
    const std::vector<uint16_t> sine = SineRecord(5.0), square = SquareRecord(50);
    r.ch1.assign(12000, 0);
    r.ch2.assign(12000, 0);
    std::copy(square.begin() + 540, square.begin() + 660, r.ch1.begin() + 540);
    std::copy(sine.begin() + 540, sine.begin() + 660, r.ch2.begin() + 540);
    Run(r, 3);
    ASSERT_EQ(Text(1, 5), kNoEdges);
    ASSERT_NE(ResultNumber(Text(0, 5)), 0.0) << Text(0, 5);
    EXPECT_EQ(engine->m_bMarkersFollowAReading, c.reading);
    if (!c.reading) continue;
    EXPECT_EQ(s.m_nMarkerReadout, c.source);
    EXPECT_EQ(s.m_nMarkerTimeKind, c.timeKind);
    EXPECT_EQ(s.m_nMarkerLevelKind, c.levelKind);
  }
}

// A running record whose screen columns hold a period of a few columns or a pulse under
// one: the times and the levels are those of the record's points, not of the columns'
// means, which lose a sine's crossings (a period of 6.25 columns read "No edges") or every
// second pulse of a pair (Period 15 columns beside pulses 7.5 apart). A period under ten
// of the record's points still has no edges.
TEST_F(PassTest, ARunningRecordReadsThePeriodsAndPulsesItsPointsHold) {
  struct Case {
    const char* name;
    int points;                  // 12000: 20 a column; 1200: 2 a column
    std::function<int(int)> at;  // the code of record point i
    double columns;              // the period in columns, 0: no edges
  };
  // One or two points of every 15 high by turns: a pair of points holds every second pulse
  // whole and splits the others.
  const auto pulse = [](int i) { return i % 15 == 1 || i % 15 == 2 ? kHigh : kLow; };
  const auto sine = [](double period) {
    return [period](int i) {
      return static_cast<int>(std::lround(256.0 + 96.0 * std::sin(2.0 * std::numbers::pi * i / period)));
    };
  };
  const Case cases[] = {
      {"a sine of 6.25 columns, 20 points a column", 12000, sine(125.0), 6.25},
      {"a sine of 8 columns, 2 points a column", 1200, sine(16.0), 8.0},
      {"a pulse of 2 points every 7.5 columns, 2 points a column", 1200, pulse, 7.5},
      {"a pulse of 10 points every 7.5 columns, 20 points a column", 12000,
       [](int i) { return i % 150 < 10 ? kHigh : kLow; }, 7.5},
      {"a sine of 4 columns, 2 points a column", 1200, sine(8.0), 0.0},
  };
  const double column = RunningColumnSeconds();
  ASSERT_GT(column, 0.0) << Text(0, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> levels;
    RunChannel1(c.points, c.at, levels);
    if (c.columns == 0.0) {
      EXPECT_EQ(Text(0, 6), kNoEdges);
      continue;
    }
    ExpectPeriodAndSpread(c.columns, column, levels);
  }
}

// A running record read as it fills (50 ms/div and slower) is drawn over the rest of the
// record before it, where the signal's phase moves: a sine of 6.25 columns whose second
// half stands a third of a period on reads its period and the levels of its points, the
// spacing of its crossings judged within each record. (Judged across the two, one uneven
// spacing left the columns' means: "No edges", and Std Dev 6 % short.) High resolution
// draws each ten points as their mean, and the ten that hold the junction mix the two
// records: a rise there gave a spacing up to 30 points off the others ("No edges").
TEST_F(PassTest, ARecordReadAsItFillsReadsThePeriodOverTheRecordBeforeIt) {
  struct Case {
    const char* name;
    int points;     // 12000: 20 a column; 1200: 2 a column
    double period;  // in record points
    int filled;     // the points of the record read as it fills
    bool tens;      // each ten points drawn as their mean (High resolution)
  };
  const Case cases[] = {
      {"2 points a column", 1200, 12.5, 600, false},
      {"20 points a column", 12000, 125.0, 6000, false},
      {"20 points a column as means of ten, the junction on a ten", 12000, 125.0, 6000, true},
      {"20 points a column as means of ten, the junction two points into a ten", 12000, 125.0, 6002, true},
      {"20 points a column as means of ten, the junction nine points into a ten", 12000, 125.0, 6109, true},
  };
  const double column = RunningColumnSeconds();
  ASSERT_GT(column, 0.0) << Text(0, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> samples;
    for (int i = 0; i < c.points; ++i) {
      const double phase = 2.0 * std::numbers::pi * (i / c.period + (i >= c.filled ? 1.0 / 3.0 : 0.0));
      samples.push_back(256.0 + 96.0 * std::sin(phase));
    }
    const auto shown = [&](int i) {
      const auto ten = samples.begin() + i / 10 * 10;
      return c.tens ? std::accumulate(ten, ten + 10, 0.0) / 10.0 : samples[static_cast<size_t>(i)];
    };
    std::vector<double> levels;
    GetHardware().m_nFilledPoints = c.filled;
    RunChannel1(c.points, shown, levels);
    GetHardware().m_nFilledPoints = -1;
    ExpectPeriodAndSpread(c.period * 600.0 / c.points, column, levels);
  }
}

// The zoom pass leaves the main window's third-trace levels, as the main pass does.
TEST_F(ZoomPassTest, TheMainThirdTraceLeavesItsLevels) {
  Records zoom, main;
  zoom.math = FlatRecord(300);
  main.math = SquareRecord(200, 400, 200);
  Settings().m_nMathMode = 1;
  RunZoom(zoom, main, 3, 1);
  CScopeView& view = GetScopeView();
  EXPECT_EQ(view.m_nMathLevelMean, 44);
  EXPECT_EQ(view.m_nMathLevelMin, -56);
  EXPECT_EQ(view.m_nMathLevelMax, 144);
}

TEST_F(ZoomPassTest, MainExtremesAreRefreshedBeforeTheMainStatistics) {
  Records zoom, main;
  main.ch1 = SquareRecord(200, 400, 120);
  engine->m_KeptMain.m_nMaxCode[0] = 256;  // left by an earlier pass
  RunZoom(zoom, main, 1);
  EXPECT_EQ(engine->m_KeptMain.m_nMaxCode[0], 400);
  EXPECT_EQ(engine->m_KeptMain.m_nMinCode[0], 120);
  EXPECT_EQ(engine->m_KeptZoom.m_nMaxCode[0], 352);
}

}  // namespace
}  // namespace measure_test
