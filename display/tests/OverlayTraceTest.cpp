// Trace plotting: dots and joined spans, point counts, roll start column, scan gap,
// persistence copies and what the channel, math and FFT drawers draw.
#include "display/tests/OverlayFixture.h"

namespace display_test {
namespace {

// Fills the overlay's trace buffers with known codes, draws them into a cleared frame and compares
// the rows and columns that changed. Some tests call the dot and vector plotters directly through
// the fixture, others go through the channel, math and FFT drawers, which also apply the settings.
// Plot column c lies at frame column 40 + c. In mode 110 a code lands on row 448 - code; in mode
// 111 the code is halved and subtracted from 224 in the upper pane or 416 in the lower. Cases
// within a test share the settings and hardware state, so what one case changes lasts until it is
// set again.
constexpr uint16_t P = 0x1234, Q = 0x4321;  // trace pixel, persistence pixel

class OverlayTraceTest : public OverlayTest {
 protected:
  uint16_t* Ch1() { return Overlay().m_pTraceCh1.get(); }
  // Overwrites all kTracePoints entries, so a test starts from a flat line and then changes just
  // the plot columns it is about.
  void FillTrace(uint16_t* trace, uint16_t code) { std::fill_n(trace, CScopeGraph::kTracePoints, code); }
  // Calls the plotters without the channel drawers, so show flags and the choice of point count
  // play no part. Acquisition mode, time base, persistence and trigger column still affect the
  // result and must be set beforehand.
  void Plot(bool vectors, int pane, int points, const uint16_t* trace) {
    if (vectors)
      Overlay().DrawTraceVectors(pane, points, trace, P, Q);
    else
      Overlay().DrawTraceDots(pane, points, trace, P, Q);
  }
  // Frame columns that hold the trace pixel on a row.
  static std::vector<int> ColumnsOnRow(int y) {
    std::vector<int> columns;
    for (int x = 0; x < CHardwareOverlay::kWidth; ++x)
      if (At(Frame(), x, y) == P) columns.push_back(x);
    return columns;
  }
  // Both ends are included and the columns in without are left out: Range(41, 639, {140, 141}) has
  // 597 entries. The result is ascending, which lets it be compared directly with ColumnsOnRow.
  static std::vector<int> Range(int first, int last, std::set<int> without = {}) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
      if (!without.count(i)) v.push_back(i);
    return v;
  }
  // Both ends are included, as in Range, but the result is a set of points so that it can be
  // compared with Written.
  static std::set<Point> Row(int y, int first, int last) {
    std::set<Point> points;
    for (int x = first; x <= last; ++x) points.insert({x, y});
    return points;
  }
};

// A trace flat on an edge of the window, or beyond it, draws nothing: no dots, and no
// vector line along the edge (codes halved in zoom mode: 449 is 224 there).
TEST_F(OverlayTraceTest, ATraceOnOrBeyondAnEdgeDrawsNothing) {
  // In mode 110 code 448 is row 0, 449 is row -1 and 64 is row 384. In mode 111 the upper pane
  // ends at row 192 (code 64) and the lower one runs from 192 (code 448) to 384 (code 65, halved
  // to 32). The smallest code is 1 because 0 marks an empty point, which is a different case.
  const struct {
    int mode, pane;
    uint16_t code;
  } cases[] = {
      {110, 0, 448}, {110, 0, 449}, {110, 0, 500}, {110, 0, 64}, {110, 0, 63}, {110, 0, 1},
      {111, 0, 448}, {111, 0, 449}, {111, 1, 448}, {111, 1, 449}, {111, 0, 64}, {111, 1, 65},
  };
  for (const auto& c : cases) {
    for (const bool vectors : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.mode << " pane " << c.pane << " code " << c.code
                                      << (vectors ? " vectors" : " dots"));
      Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
      FillTrace(Ch1(), c.code);
      // The check covers the whole frame, so pixels left by the previous case would count as
      // drawn.
      ClearBuffer(Frame());
      Plot(vectors, c.pane, 12000, Ch1());
      EXPECT_EQ(Written(Frame()), std::set<Point>{});
    }
  }
}

// A trace that leaves the window draws its step up to the edge, then nothing while it is
// beyond; one that touches the edge from inside reaches it.
TEST_F(OverlayTraceTest, VectorsReachTheEdgeWhereTheTraceLeavesTheWindow) {
  Settings().m_nAcquisitionMode = 110;
  FillTrace(Ch1(), 256);
  // With 12000 points each of the 600 plot columns takes 20, hence the factor 20 in the indices.
  // Code 470 would be row -22, above the window.
  std::fill(Ch1() + 100 * 20, Ch1() + 200 * 20, uint16_t{470});  // plot columns 100..199 above
  // Code 40 would be row 408, below the bottom edge at 384.
  std::fill(Ch1() + 300 * 20, Ch1() + 400 * 20, uint16_t{40});   // 300..399 below
  // Every second point is raised and the rest stay at 256, so this one column holds both row 0 and
  // row 192 and its span covers everything between.
  for (int j = 0; j < 20; j += 2) Ch1()[500 * 20 + j] = 448;       // 500 touches the top
  ClearBuffer(Frame());
  Plot(true, 0, 12000, Ch1());
  EXPECT_EQ(RowsIn(Frame(), 140), Range(0, 192));    // up to the top edge
  EXPECT_EQ(RowsIn(Frame(), 141), std::vector<int>{});
  EXPECT_EQ(RowsIn(Frame(), 239), std::vector<int>{});
  EXPECT_EQ(RowsIn(Frame(), 240), Range(0, 192));    // back into the window
  EXPECT_EQ(RowsIn(Frame(), 340), Range(192, 384));  // down to the bottom edge
  EXPECT_EQ(RowsIn(Frame(), 341), std::vector<int>{});
  EXPECT_EQ(RowsIn(Frame(), 440), Range(192, 384));
  EXPECT_EQ(RowsIn(Frame(), 540), Range(0, 192));
  // Only the two steps and the touching column reach row 0. A plotter that clamped codes to the
  // edge would also fill columns 141 to 239 here.
  EXPECT_EQ(ColumnsOnRow(0), (std::vector<int>{140, 240, 540}));
  // The bottom row is reached by vectors only: dots stop at 383.
  FillTrace(Ch1(), 65);
  ClearBuffer(Frame());
  Plot(false, 0, 12000, Ch1());
  EXPECT_EQ(Written(Frame()), Row(383, 40, 639));
}

// A code of 0 means no data. With vectors it costs the whole column, and the next one too because
// that has no predecessor to join to.
TEST_F(OverlayTraceTest, AnEmptyPointSuppressesItsColumnAndTheNextWithVectors) {
  FillTrace(Ch1(), 256);
  Ch1()[100 * 20 + 7] = 0;  // one point of plot column 100 (frame column 140)
  ClearBuffer(Frame());
  Plot(true, 0, 12000, Ch1());
  // Vectors start at column 41 even on an intact trace, since column 40 has no column to its left.
  EXPECT_EQ(ColumnsOnRow(192), Range(41, 639, {140, 141}));
  // The total equals one pixel per expected column, which rules out stray pixels on other rows,
  // such as a line down towards code 0.
  EXPECT_EQ(Written(Frame()).size(), Range(41, 639, {140, 141}).size());
  ClearBuffer(Frame());
  Plot(false, 0, 12000, Ch1());
  EXPECT_EQ(ColumnsOnRow(192), Range(40, 639));  // dots only lose the empty point
}

// A span is drawn in the column where the step arrives. Code 300 is row 148, so going up from row
// 192 fills 148..192 in column 90, while the return to 192 leaves a single pixel in column 91.
TEST_F(OverlayTraceTest, VectorsJoinNeighbouringColumns) {
  FillTrace(Ch1(), 256);
  for (int j = 0; j < 20; ++j) Ch1()[50 * 20 + j] = 300;  // column 50 (frame 90) at row 148
  for (int j = 0; j < 20; ++j) Ch1()[150 * 20 + j] = 200;  // column 150 (frame 190) at row 248
  ClearBuffer(Frame());
  Plot(true, 0, 12000, Ch1());
  // Column 90 reaches down to the previous column's row; column 91 meets column 90's
  // span at its own row.
  EXPECT_EQ(RowsIn(Frame(), 90), Range(148, 192));
  EXPECT_EQ(RowsIn(Frame(), 91), std::vector<int>{192});
  EXPECT_EQ(RowsIn(Frame(), 89), std::vector<int>{192});
  EXPECT_EQ(RowsIn(Frame(), 92), std::vector<int>{192});
  EXPECT_EQ(RowsIn(Frame(), 190), Range(192, 248));
  EXPECT_EQ(RowsIn(Frame(), 191), std::vector<int>{192});
}

TEST_F(OverlayTraceTest, EachColumnTakesItsShareOfThePoints) {
  // The ramp runs from code 65 to 364, rows 383 down to 84, so it stays inside the window.
  // Neighbouring points differ by one row, which lets the rows found in a column identify the
  // points it took.
  for (int i = 0; i < CScopeGraph::kTracePoints; ++i) Ch1()[i] = static_cast<uint16_t>(65 + i % 300);
  const struct {
    int points;
    // Rows run opposite to codes: codes 75 and 76 give rows 373 and 372, and codes 165..184 give
    // rows 283..264.
    std::vector<int> rows;  // frame column 45 (plot column 5)
  } cases[] = {
      {1200, {372, 373}},          // points 10, 11: codes 75, 76
      {12000, Range(264, 283)},    // points 100..119: codes 165..184
      {599, {}},                   // shorter than the plot: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    ClearBuffer(Frame());
    Plot(false, 0, c.points, Ch1());
    EXPECT_EQ(RowsIn(Frame(), 45), c.rows);
  }
}

// The drawer picks the point count itself, so it is inferred from one column: 2 rows mean 1200
// points over 600 columns, 20 rows mean 12000.
TEST_F(OverlayTraceTest, PointCountOfTheChannelDrawers) {
  for (int i = 0; i < CScopeGraph::kTracePoints; ++i) Ch1()[i] = static_cast<uint16_t>(65 + i % 300);
  // Dots are required here: vectors would join the points to the previous column and the number of
  // rows would no longer equal the number of points.
  Settings().m_bVectors = 0;
  const struct {
    const char* name;
    int sinc, running, type, timeBase, ch2Shown;
    // The high resolution rows show that the time base limit depends on the channels shown: at
    // index 4 the count is 2 with both channels and 20 with one, while at index 3 one channel also
    // gives 2.
    size_t perColumn;
  } cases[] = {
      {"normal", 0, 1, 0, 3, 1, 20},
      {"average", 0, 1, 4, 3, 1, 20},
      {"peak detect", 1, 1, 2, 17, 1, 2},
      {"peak detect stopped", 1, 0, 2, 20, 1, 2},
      {"high resolution, both shown, index 4", 0, 1, 3, 4, 1, 2},
      {"high resolution, one shown, index 4", 0, 1, 3, 4, 0, 20},
      {"high resolution, one shown, index 3", 0, 1, 3, 3, 0, 2},
      {"calibration type", 0, 1, 1, 3, 0, 2},
      {"sin(x)/x on", 1, 1, 3, 3, 0, 20},
      {"stopped", 0, 0, 3, 3, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().m_bSinc = c.sinc;
    Settings().m_bRunning = c.running;
    Settings().m_nAcquireType = static_cast<int16_t>(c.type);
    Settings().m_nTimeBaseIndex = c.timeBase;
    Settings().m_Channel2.m_bShow = c.ch2Shown;
    ClearBuffer(Frame());
    Overlay().DrawChannel1(0);
    EXPECT_EQ(RowsIn(Frame(), 45).size(), c.perColumn);
  }
}

// With trigger column T the trace occupies the last T plot columns, starting at frame column 640 -
// T: 540 for T = 100 and 40 for T = 600. T = 0 leaves nothing to draw. Vectors begin one column
// later because the first has no predecessor.
TEST_F(OverlayTraceTest, RollModeStartsAtTheAcquisitionsColumn) {
  FillTrace(Ch1(), 256);
  Settings().m_nAcquisitionMode = 112;
  Settings().m_nTimeBaseIndex = 25;
  const struct {
    int column, persistence;
    bool vectors;
    std::vector<int> columns;
  } cases[] = {
      {100, 0, false, Range(540, 638)}, {100, 3, false, Range(540, 639)}, {100, 0, true, Range(541, 638)},
      {100, 3, true, Range(541, 638)},  {0, 0, false, {}},                {0, 0, true, {}},
      {600, 0, false, Range(40, 638)},  {600, 0, true, Range(41, 638)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "T " << c.column << " persistence " << c.persistence << " " << c.vectors);
    GetHardware().m_nTriggerColumn = c.column;
    Settings().m_nPersistence = c.persistence;
    ClearBuffer(Frame());
    Plot(c.vectors, 0, 1200, Ch1());
    EXPECT_EQ(ColumnsOnRow(192), c.columns);
  }
}

TEST_F(OverlayTraceTest, TheScanGapIsLeftOnlyByVectors) {
  FillTrace(Ch1(), 256);
  // Sets every field the gap depends on, because each case changes the same shared objects. It
  // also puts the trigger column back to 100, so a test that wants another column must set it
  // after this call.
  const auto setUp = [this](int timeBase, int running, int reprogram, int persistence) {
    Settings().m_nTimeBaseIndex = timeBase;
    Settings().m_bRunning = running;
    GetHardware().m_bReprogram = reprogram;
    Settings().m_nPersistence = persistence;
    GetHardware().m_nTriggerColumn = 100;
  };
  const struct {
    const char* name;
    int timeBase, running, reprogram, persistence;
    bool vectors;
    std::vector<int> columns;
  } cases[] = {
      {"vectors", 22, 1, 0, 0, true, Range(41, 639, {140, 141, 142, 143})},
      {"dots", 22, 1, 0, 0, false, Range(40, 639)},
      {"faster time base", 21, 1, 0, 0, true, Range(41, 639)},
      {"stopped", 22, 0, 0, 0, true, Range(41, 639)},
      {"acquisition restarting", 22, 1, 1, 0, true, Range(41, 639)},
      {"persistence accumulating", 22, 1, 0, 3, true, Range(41, 639)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(c.timeBase, c.running, c.reprogram, c.persistence);
    ClearBuffer(Frame());
    Plot(c.vectors, 0, 1200, Ch1());
    EXPECT_EQ(ColumnsOnRow(192), c.columns);
  }

  // Zoom mode: the upper pane as above; the lower pane moves the gap into zoom columns
  // by the band's left edge and the time ratio (22 over 21: 2.5), while the trigger
  // column is left of the band's right edge.
  Settings().m_nAcquisitionMode = 111;
  // The band is given in frame columns, so 240 and 440 are plot columns 200 and 400.
  Settings().m_nZoomSteps = 0;
  Overlay().SetZoomBand({240, 440});
  // The last case left persistence at 3, which suppresses the gap, so it has to be cleared before
  // the zoom checks.
  setUp(22, 1, 0, 0);
  GetHardware().m_nTriggerColumn = 300;
  ClearBuffer(Frame());
  Plot(true, 0, 1200, Ch1());
  // Both panes draw the same flat record into one frame. Code 256 is row 96 above and row 288
  // below, so each pane can be read on its own row.
  Plot(true, 1, 1200, Ch1());
  EXPECT_EQ(ColumnsOnRow(96), Range(41, 639, {340, 341, 342, 343}));
  EXPECT_EQ(ColumnsOnRow(288), Range(41, 639, {290, 291, 292, 293}));  // (300 - 200) x 2.5 = 250
  GetHardware().m_nTriggerColumn = 400;                                  // at the right edge - 40
  ClearBuffer(Frame());
  Plot(true, 1, 1200, Ch1());
  EXPECT_EQ(ColumnsOnRow(288), Range(41, 639));
}

// Copying starts at persistence 3; with 2 the image must stay empty.
TEST_F(OverlayTraceTest, AccumulatingPersistenceCopiesEveryTracePixel) {
  FillTrace(Ch1(), 256);
  for (const bool vectors : {false, true})
    for (const int persistence : {2, 3, 10000}) {
      SCOPED_TRACE(testing::Message() << vectors << " " << persistence);
      Settings().m_nPersistence = persistence;
      ClearBuffer(Frame());
      ClearBuffer(Image());
      Plot(vectors, 0, 12000, Ch1());
      // The two buffers are told apart by value: the frame gets P and the image gets Q, at the
      // same positions.
      EXPECT_EQ(Holding(Image(), Q), persistence >= 3 ? Holding(Frame(), P) : std::set<Point>{});
      // Nothing but Q may appear in the image, so a P written there by mistake would fail here.
      EXPECT_EQ(Written(Image()), Holding(Image(), Q));
    }
}

TEST_F(OverlayTraceTest, ChannelDrawerDrawsMarkersAndTraceByItsFlags) {
  FillTrace(Ch1(), 256);
  // Marker and trace share this colour, so the test separates them by position: columns below 40
  // lie left of the plot and belong to the marker.
  const uint16_t colour = Pixel(13);
  const struct {
    const char* name;
    std::function<void(CSettingArchive&)> set;
    // The marker depends on the show flag alone in these cases. The trace also needs the channel
    // in the record once stopped, and neither the cleared nor the hidden flag set.
    bool markers, trace;
  } cases[] = {
      {"shown", [](CSettingArchive&) {}, true, true},
      {"hidden", [](CSettingArchive& s) { s.m_Channel1.m_bShow = 0; }, false, false},
      {"stopped, not in the record", [](CSettingArchive& s) { s.m_bRunning = 0, s.m_bCh1Running = 0; }, true, false},
      {"stopped, in the record", [](CSettingArchive& s) { s.m_bRunning = 0; }, true, true},
      {"running, not in the record", [](CSettingArchive& s) { s.m_bCh1Running = 0; }, true, true},
      {"display cleared", [](CSettingArchive& s) { s.m_bDisplayCleared = 1; }, true, false},
      {"traces skipped", [](CSettingArchive& s) { s.m_bTraceHidden = 1; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each lambda changes only its own flags, so the record must return to its defaults first or
    // the cases would add up.
    ResetRecord();
    c.set(Settings());
    ClearBuffer(Frame());
    Overlay().DrawChannel1(0);
    bool markers = false, trace = false;
    // The conditional yields one of the two variables itself, so the assignment sets that flag.
    for (const Point& p : Holding(Frame(), colour)) (p.first < 40 ? markers : trace) = true;
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(trace, c.trace);
    // Equal counts mean that every pixel written has the channel's colour.
    EXPECT_EQ(Written(Frame()).size(), Holding(Frame(), colour).size());
  }
}

// The second trace needs all three conditions: slope code 2 or 3, a time base index of 4 rather
// than 5, and vectors on. The first trace is drawn in every case.
TEST_F(OverlayTraceTest, TheSecondEdgeTraceFollowsWithVectorsAtFastTimeBases) {
  FillTrace(Ch1(), 256);
  FillTrace(Overlay().m_pInterleaveTraceCh1.get(), 348);  // row 100
  const struct {
    const char* name;
    int slopeCode, timeBase, vectors;
    bool second;
  } cases[] = {
      {"alternating", 2, 4, 1, true},   {"both", 3, 4, 1, true}, {"rising", 0, 4, 1, false},
      {"falling", 1, 4, 1, false},      {"index 5", 2, 5, 1, false}, {"dots", 2, 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The slope code sits from bit 7 upwards, so code 2 is 0x100 and code 3 is 0x180. The whole
    // register is replaced, which leaves its other bits zero.
    Settings().m_TriggerModeRegister = static_cast<uint16_t>(c.slopeCode << 7);
    Settings().m_nTimeBaseIndex = c.timeBase;
    Settings().m_bVectors = c.vectors;
    ClearBuffer(Frame());
    Overlay().DrawChannel1(0);
    EXPECT_EQ(At(Frame(), 300, 192), Pixel(13));
    EXPECT_EQ(At(Frame(), 300, 100) == Pixel(13), c.second);
  }
  // Never in the zoom pane.
  Settings().m_nAcquisitionMode = 111;
  Settings().m_TriggerModeRegister = 2 << 7;
  Settings().m_nTimeBaseIndex = 4;
  // The last case switched vectors off. They are turned on again so that slope, time base and
  // vectors all allow a second trace and only the pane can prevent it.
  Settings().m_bVectors = 1;
  FillTrace(Overlay().m_pZoomTraceCh1.get(), 256);
  ClearBuffer(Frame());
  Overlay().DrawChannel1(1);
  // Only the zoom trace may appear; the second edge trace at code 348 would add row 416 - 174 =
  // 242.
  EXPECT_EQ(RowsIn(Frame(), 300), std::vector<int>{288});
}

// Each buffer gets a different code, so a drawer that read the wrong pane's buffer would show up
// on a different row.
TEST_F(OverlayTraceTest, ThePanesDrawTheirOwnTraces) {
  Settings().m_nAcquisitionMode = 111;
  Settings().m_Channel2.m_bShow = 0;
  FillTrace(Ch1(), 256);                                   // upper pane: row 224 - 128 = 96
  FillTrace(Overlay().m_pZoomTraceCh1.get(), 300);         // lower pane: row 416 - 150 = 266
  FillTrace(Overlay().m_pTraceMath.get(), 200);            // upper: row 124
  FillTrace(Overlay().m_pZoomTraceMath.get(), 100);        // lower: row 366
  ClearBuffer(Frame());
  Overlay().DrawChannel1(0);
  Overlay().DrawChannel1(1);
  EXPECT_EQ(RowsIn(Frame(), 300), (std::vector<int>{96, 266}));
  ClearBuffer(Frame());
  Overlay().DrawMathTrace(0);
  Overlay().DrawMathTrace(1);
  EXPECT_EQ(RowsIn(Frame(), 300), (std::vector<int>{124, 366}));
  EXPECT_EQ(At(Frame(), 300, 124), Pixel(15));
}

// The flags are set to values that would hide both channels and keep a stopped channel's trace
// from being drawn. Math and FFT must still draw, and only the cleared flag removes their trace.
TEST_F(OverlayTraceTest, AnalyserTracesIgnoreTheChannelFlagsButNotTheClearFlags) {
  FillTrace(Overlay().m_pTraceMath.get(), 256);
  Settings().m_Channel1.m_bShow = Settings().m_Channel2.m_bShow = 0;
  Settings().m_bRunning = 0;
  Settings().m_bCh1Running = Settings().m_bCh2Running = 0;
  for (const bool fft : {false, true}) {
    SCOPED_TRACE(fft);
    for (const int cleared : {0, 1}) {
      Settings().m_bDisplayCleared = cleared;
      ClearBuffer(Frame());
      fft ? Overlay().DrawFFTTrace(0) : Overlay().DrawMathTrace(0);
      EXPECT_EQ(At(Frame(), 300, 192) == Pixel(15), cleared == 0);
      // This holds for both values of the cleared flag. When it is set the trace is gone, so the
      // remaining pixels of this colour come from the marker.
      EXPECT_FALSE(Holding(Frame(), Pixel(15)).empty());  // the marker stays
    }
  }
}

}  // namespace
}  // namespace display_test
