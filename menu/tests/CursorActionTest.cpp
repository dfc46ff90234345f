/*
 * Exercises the cursor page, where a source key picks the trace, an axis key picks X or Y, and
 * three keys move one cursor, the other or both. The keys meet in the settings record s: a press
 * stores source and axis, and a later KeyDown reads them to find the cursor to move and its
 * limits. The repeat counter on each key sets the step, so a held key speeds up until KeyUp clears
 * it. Limits follow from the display mode and from the offset of the chosen trace. Table tests
 * call SetUp and TearDown around each row, so that no row inherits the state of another.
 */
#include <vector>

#include "menu/tests/ActionTestSupport.h"
#include "platform/Debug.h"

using namespace platform;

namespace {

// Owns the five keys as members, so they live through a whole test and are brought back by SetUp
// instead of being rebuilt.
class CursorTest : public ActionTest {
 protected:
  // Also called from inside the tests, once for each table row, so it has to bear repetition. The
  // options are emptied first, as the same key objects would otherwise collect a second set.
  void SetUp() override {
    ActionTest::SetUp();
    for (CScopeButton* key : std::initializer_list<CScopeButton*>{&source, &axis, &one, &two, &pair}) {
      key->m_vecOption.clear();
      key->m_nIndex = key->m_nRepCnt = 0;
    }
    AddOptions(source, {1068, 1069, 1070, 2120, 2135, 2176});
    AddOptions(axis, {2000, 2001});
    // The axis key reaches the cursor keys through these pointers when it renames them to X1, X2,
    // X1X2 or the Y names.
    axis.m_pCursorKey[0] = &one, axis.m_pCursorKey[1] = &two, axis.m_pCursorKey[2] = &pair;
  }
  // Presses F1 and redraws the bar (the source key's Update follows every press).
  void PressSource() {
    Press(source);
    source.Update();
  }
  // One key-down with the repeat counter preset, as the n-th repeat of a held key.
  static void Repeat(CScopeButton& key, int code, int counter) {
    // KeyDown counts up before it takes the step, so a preset of counter - 1 moves by counter:
    // with counter 4 the cursor goes from 0 to 4.
    key.m_nRepCnt = counter - 1;
    key.KeyDown(code);
  }

  CDisplayCursor source;
  CCursorMode axis;
  CCursorOffset1 one;
  CCursorOffset2 two;
  CCursorOffset12 pair;
};

// The options stand for channel 1 (1068), channel 2 (1069), math (1070), none available (2120),
// off (2135) and the X-Y display (2176). A press steps to the next source that applies and wraps
// round after off.
TEST_F(CursorTest, SourceKeyCyclesThroughTheSourcesThatApply) {
  struct Case {
    const char* name;
    bool ch1, ch2;
    int math, mode, format, start;
    std::vector<uint32_t> shown;  // after the first redraw, then after each press
  } cases[] = {
      {"both channels", true, true, 0, 110, 115, 1, {1068, 1069, 2135, 1068}},
      {"math on", true, true, 1, 110, 115, 1, {1068, 1069, 1070, 2135, 1068}},
      {"FFT on", true, true, 2, 111, 115, 1, {1068, 1069, 1070, 2135, 1068}},
      {"roll skips the analyser", true, true, 1, 112, 115, 1, {1068, 1069, 2135, 1068}},
      {"channel 2 only", false, true, 0, 110, 115, 2, {1069, 2135, 1069, 2135}},
      {"none available", false, false, 0, 110, 115, 4, {2120, 2120, 2120}},
      {"X-Y display", true, true, 0, 114, 116, 2, {2176, 2135, 2176, 2135}},
  };
  for (const Case& c : cases) {
    // A fresh record and empty keys for the row; the settings of the row come after it, or they
    // would be lost.
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = c.math, s.m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    s.m_nXYMode = static_cast<int16_t>(c.format), s.m_nCursorSource = c.start;
    source.Update();
    std::vector<uint32_t> shown{Shown(source)};
    // Starts at 1 because the first entry was taken after the redraw alone, before any press.
    for (size_t i = 1; i < c.shown.size(); ++i) {
      PressSource();
      shown.push_back(Shown(source));
    }
    EXPECT_EQ(shown, c.shown) << c.name;
    TearDown();
  }
}

// Update does more than display. It replaces a source that has lost its channel: 2 becomes 1 while
// channel 1 is shown, and 4 when neither is. Sources 0 and 4 hide the readout, and the measurement
// is switched off in every row.
TEST_F(CursorTest, SourceKeyUpdateShowsOrHidesTheCursors) {
  struct Case {
    int source;
    bool ch1, ch2, xy;
    int newSource;
    uint32_t option;
    int shownFlag;  // -1: as before (1)
  } cases[] = {
      {1, true, true, false, 1, 1068, 1}, {1, false, false, true, 2, 2176, -1}, {2, true, false, false, 1, 1068, 1},
      {2, false, false, false, 4, 2120, 0}, {3, true, true, false, 3, 1070, 1}, {3, true, true, true, 3, 2176, 1},
      {4, true, true, false, 4, 2120, 0},  {0, true, true, false, 0, 2135, 0}, {5, true, true, false, 5, 2176, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    if (c.xy) XYDisplay();
    s.m_nCursorSource = c.source;
    s.m_bCursorReadout = 7;  // tells "unchanged" apart
    s.m_bMeasureOn = 1;
    // Selects 1069, which no row expects, so each row proves that Update chose the option itself.
    source.m_nIndex = 1;
    source.Update();
    EXPECT_EQ(s.m_nCursorSource, c.newSource) << c.source;
    EXPECT_EQ(Shown(source), c.option) << c.source;
    EXPECT_EQ(s.m_bCursorReadout, c.shownFlag < 0 ? 7 : c.shownFlag) << c.source;
    EXPECT_EQ(s.m_bMeasureOn, 0);
    TearDown();
  }
}

TEST_F(CursorTest, NoSourceForcesTheXAxisAndRefusesY) {
  // With no channel shown, asking for channel 1 ends at source 4, none available. The axis then
  // has to be X, and the later press for Y leaves the mode at 0.
  Show(false, false);
  PressTo(source, 1068);
  EXPECT_EQ(s.m_nCursorSource, 4);
  EXPECT_EQ(s.m_nCursorMode, 0);
  EXPECT_EQ(s.m_bCursorReadout, 0);
  PressTo(axis, 2001);
  EXPECT_EQ(s.m_nCursorMode, 0);
  // The refused press may have left the key on Y, so the redraw has to bring it back to the stored
  // axis.
  axis.Update();
  EXPECT_EQ(Shown(axis), 2000u);
}

TEST_F(CursorTest, UnknownSourceOptionIsLoggedAndChangesNothing) {
  // An option the key can select but Action does not know. The stored source has to survive it.
  source.AddOption(9999, "x");
  s.m_nCursorSource = 2;
  DebugCapture log;
  PressTo(source, 9999);
  EXPECT_TRUE(log.Contains("Exception / .\\ButtonAction("));
  EXPECT_TRUE(log.Contains(") / CDisplayCursor::Action\r\n"));
  EXPECT_EQ(s.m_nCursorSource, 2);
}

TEST_F(CursorTest, AxisRenamesTheCursorKeysAndMakesCursorOneActive) {
  CScopeButton pageKey;  // a menu key without caption
  g_pActiveButton = &pageKey;
  PressTo(axis, 2001);
  EXPECT_EQ(s.m_nCursorMode, 1);
  axis.Update();
  EXPECT_EQ(one.m_strCaption, "Y1");
  EXPECT_EQ(two.m_strCaption, "Y2");
  EXPECT_EQ(pair.m_strCaption, "Y1Y2");
  EXPECT_EQ(g_pActiveButton, &one);  // the press made the axis key active: it has a caption
  // The axis key had no caption in the first round, and cursor key one took over as the active
  // key. With a caption it stays active after the redraw.
  axis.SetCaption("Achse");
  g_pActiveButton = &pageKey;
  PressTo(axis, 2000);
  axis.Update();
  EXPECT_EQ(pair.m_strCaption, "X1X2");
  EXPECT_EQ(g_pActiveButton, &axis);
}

TEST_F(CursorTest, CursorKeysSelectTheirCursorOnTheAxisSet) {
  // A press writes the selection of the current axis only: the second cursor gives 1 for X while Y
  // still reads 4. On the Y axis the pair key then gives 2.
  Press(two);
  EXPECT_EQ(s.m_nSelectedXCursor, 1);
  EXPECT_EQ(s.m_nSelectedYCursor, 4);
  s.m_nCursorMode = 1;
  Press(pair);
  EXPECT_EQ(s.m_nSelectedYCursor, 2);
  EXPECT_EQ(g_pActiveButton, &pair);
}

TEST_F(CursorTest, ValueTextsFollowTheSourceAndTheDisplay) {
  // Source 0 (off) and source 4 (none) share one text, on either axis and in the X-Y display too.
  struct Case {
    int source, axis;
    bool xy;
    std::string expected;  // "none": the text of 2120
  } cases[] = {
      {0, 0, false, "none"}, {4, 0, false, "none"}, {4, 1, false, "none"}, {0, 1, true, "none"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.xy) XYDisplay();
    s.m_nCursorSource = c.source, s.m_nCursorMode = c.axis;
    one.Update();
    EXPECT_EQ(one.m_strValue, "KEINER") << c.source << " " << c.axis;
    TearDown();
  }
  // Channel 1 on the Y axis: the level of the cursor; in the X-Y display the X pair is
  // a level of channel 1 as well.
  SetUp();
  // The first argument of the expected string is the cursor: 1 for the second key, 2 for the pair.
  s.m_nCursorSource = 1, s.m_nCursorMode = 1;
  two.Update();
  EXPECT_EQ(two.m_strValue, s.GetCursorOffsetYString(1, 0));
  XYDisplay();
  s.m_nCursorMode = 0;
  pair.Update();
  EXPECT_EQ(pair.m_strValue, s.GetCursorOffsetYString(2, 0));
  // The math trace: the offset text of the function's family.
  s.m_nAcquisitionMode = 110, s.m_nXYMode = 115;
  // Math has to be on as well as being the source. Function 1083 belongs to the family whose text
  // comes from GetMathMulOffsetString.
  s.m_nCursorSource = 3, s.m_nCursorMode = 1, s.m_nMathMode = 1, s.m_nMathFunction = 1083;
  one.Update();
  EXPECT_EQ(one.m_strValue, s.GetMathMulOffsetString(0));
}

// A cursor inside the limits takes the full step even if that carries it outside: -298 - 5 = -303.
// The next outward event finds it beyond and puts it on -300 with a notice. Moving back in from
// beyond skips the gap and lands one inside: -400 becomes -299, and 200 becomes 191.
TEST_F(CursorTest, SingleCursorStepsLimitsAndNotice) {
  // X limits -300..300 (delay 0); Y limits of channel 1 at position 0: -192..192.
  struct Case {
    const char* name;
    int axis;
    double start;
    // 38 moves right and 79 left on the X axis; 40 moves up, towards negative values, and 65 down
    // on the Y axis. A code of the other axis moves nothing, yet the bar is still redrawn.
    int code, counter;
    double expected;
    bool notice;
  } cases[] = {
      {"inside, accelerating", 0, 0.0, 38, 4, 4.0, false},
      {"past the limit by the step", 0, -298.0, 79, 5, -303.0, false},
      {"beyond: onto the limit", 0, -303.0, 79, 6, -300.0, true},
      {"on the limit", 0, 300.0, 38, 1, 300.0, true},
      {"left behind: one inside", 0, -400.0, 38, 3, -299.0, false},
      {"Y below the bottom, key 40", 1, 200.0, 40, 2, 191.0, false},
      {"Y inside, key 65", 1, 10.0, 65, 3, 13.0, false},
      {"Y above the top, key 40", 1, -195.0, 40, 1, -192.0, true},
      {"Y key on the X axis", 0, 10.0, 65, 1, 10.0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    s.m_nCursorMode = c.axis;
    // Both axes get the start value, so the check can read whichever field the key code belongs
    // to.
    s.SetCursorX1(c.start);
    s.SetCursorY1(static_cast<int>(c.start));
    const int32_t redraws = GetMenuManager().m_nSoftKeyRedraws;
    Repeat(one, c.code, c.counter);
    const double moved = c.code == 38 || c.code == 79 ? s.m_dCursorX1 : s.m_nCursorY1;
    EXPECT_EQ(moved, c.expected) << c.name;
    EXPECT_EQ(s.GetCursorNoticeTime() != 0, c.notice) << c.name;
    EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws + 1) << c.name;
    EXPECT_EQ(one.m_nRepCnt, c.counter) << c.name;
    TearDown();
  }
}

// Source 0 means off: the event leaves X2 at its start of -50, and the same event moves it by one
// as soon as a source is set.
TEST_F(CursorTest, SingleCursorRestsWhileTheCursorsAreOff) {
  s.m_nCursorSource = 0;
  Repeat(two, 38, 1);
  EXPECT_EQ(s.m_dCursorX2, -50.0);
  s.m_nCursorSource = 1;
  Repeat(two, 38, 1);
  EXPECT_EQ(s.m_dCursorX2, -49.0);
}

// Each key logs under its own class name. A code it does not know must neither move a cursor nor
// cost a redraw.
TEST_F(CursorTest, OtherKeyCodesAreLoggedWithoutARedraw) {
  DebugCapture log;
  const int32_t redraws = GetMenuManager().m_nSoftKeyRedraws;
  one.KeyDown(13);
  pair.KeyDown(55);
  EXPECT_TRUE(log.Contains(") / CCursorOffset1::KeyDown\r\n"));
  EXPECT_TRUE(log.Contains(") / CCursorOffset12::KeyDown\r\n"));
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws);
  EXPECT_EQ(s.m_dCursorX1, 50.0);
}

TEST_F(CursorTest, ReleasingTheKeyStartsTheStepAgain) {
  s.SetCursorX1(0.0);
  // Three events without a release, so the steps add up to 6. After KeyUp the step is one again,
  // which gives 7 and not 10.
  for (int i = 0; i < 3; ++i) one.KeyDown(38);  // 1 + 2 + 3
  EXPECT_EQ(s.m_dCursorX1, 6.0);
  one.KeyUp(38);
  EXPECT_EQ(one.m_nRepCnt, 0);
  one.KeyDown(38);
  EXPECT_EQ(s.m_dCursorX1, 7.0);
}

// The pair is stopped only when both cursors are beyond the limit. The steps 1, 2 and 3 lead to
// -306 and -301; the fourth event shifts both by +1, so that the nearer one sits on -300 and the
// distance of 5 remains.
TEST_F(CursorTest, PairTravelsTogetherAndKeepsItsDistanceAtTheLimit) {
  // X1 on the left limit, X2 inside: the pair moves on until X2 is beyond it too.
  s.SetCursorX1(-300.0);
  s.SetCursorX2(-295.0);
  const std::vector<std::pair<double, double>> expected = {{-301, -296}, {-303, -298}, {-306, -301}, {-305, -300}};
  for (size_t i = 0; i < expected.size(); ++i) {
    // Read before the press, so it shows that none of the first three events gave a notice; the
    // fourth does.
    EXPECT_EQ(s.GetCursorNoticeTime(), 0) << i;
    pair.KeyDown(79);
    EXPECT_EQ(std::make_pair(s.m_dCursorX1, s.m_dCursorX2), expected[i]) << i;
  }
  EXPECT_NE(s.GetCursorNoticeTime(), 0);
  EXPECT_EQ(pair.m_stNotice.wHour, 10);
}

TEST_F(CursorTest, PairCases) {
  // Y on channel 1 at position 0: top -192, bottom 192; key 65 moves to the bottom.
  struct Case {
    // When both cursors lie beyond a limit, the nearer one is put on it and the other keeps its
    // distance: 195 and 200 become 192 and 197. Moving back inwards does the same without a
    // notice, except that an equal pair just steps, from -200 to -199. One cursor beyond does not
    // hold up the other.
    const char* name;
    int y1, y2, code;
    int e1, e2;
    bool notice;
  } cases[] = {
      {"both inside", 10, -10, 65, 11, -9, false},
      {"equal beyond the bottom", 200, 200, 65, 192, 192, true},
      {"unequal beyond the bottom", 195, 200, 65, 192, 197, true},
      {"unequal beyond the top, moving down", -200, -210, 65, -192, -202, false},
      {"equal beyond the top", -200, -200, 65, -199, -199, false},
      {"one beyond the top", -200, 0, 40, -201, -1, false},
  };
  for (const Case& c : cases) {
    SetUp();
    s.m_nCursorMode = 1;
    s.m_nCursorY1 = c.y1, s.m_nCursorY2 = c.y2;
    pair.KeyDown(c.code);
    EXPECT_EQ(std::make_pair(s.m_nCursorY1, s.m_nCursorY2), std::make_pair(c.e1, c.e2)) << c.name;
    EXPECT_EQ(s.GetCursorNoticeTime() != 0, c.notice) << c.name;
    TearDown();
  }
}

// Unlike the single keys, the pair key does not look at the source: both cursors move by one
// although it is off.
TEST_F(CursorTest, PairMovesWhileTheCursorsAreOff) {
  s.m_nCursorSource = 0;
  pair.KeyDown(38);
  EXPECT_EQ(s.m_dCursorX1, 51.0);
  EXPECT_EQ(s.m_dCursorX2, -49.0);
}

// The main display allows 300 to either side, shifted against the delay: 50 gives -350 and 250. In
// the zoom both scale with the ratio of the time bases, 10 for three indexes and 2.5 for one, so a
// delay of 10 shifts the limits by 100. In the X-Y display they are 256 to either side, shifted by
// channel 1's position.
TEST_F(CursorTest, XLimitsFollowDelayZoomAndTheXYDisplay) {
  struct Case {
    const char* name;
    int mode, format, timeBase, zoomSteps;
    double delay;
    int ch1Position;
    double left, right;
  } cases[] = {
      {"main", 110, 115, 17, 0, 0.0, 0, -300.0, 300.0},
      {"main with delay", 110, 115, 17, 0, 50.0, 0, -350.0, 250.0},
      {"roll ignores the delay", 112, 115, 25, 0, 50.0, 0, -300.0, 300.0},
      {"zoom three indexes faster", 111, 115, 17, 2, 0.0, 0, -3000.0, 3000.0},
      {"zoom three faster elsewhere", 111, 115, 22, 2, 0.0, 0, -3000.0, 3000.0},
      {"zoom one faster", 111, 115, 16, 0, 0.0, 0, -750.0, 750.0},
      {"zoom with delay", 111, 115, 17, 2, 10.0, 0, -3100.0, 2900.0},
      {"X-Y: channel 1 position", 114, 116, 17, 0, 50.0, 10, -246.0, 266.0},
  };
  for (const Case& c : cases) {
    SetUp();
    s.m_nAcquisitionMode = static_cast<int16_t>(c.mode), s.m_nXYMode = static_cast<int16_t>(c.format);
    s.m_nTimeBaseIndex = c.timeBase, s.m_nZoomSteps = static_cast<int16_t>(c.zoomSteps);
    s.m_dDelay = c.delay, s.m_Channel1.m_nPosition = c.ch1Position;
    // Far outside every limit, so a single outward event puts the cursor exactly on the limit and
    // makes it readable.
    s.SetCursorX1(1e7);
    one.KeyDown(38);
    EXPECT_EQ(s.m_dCursorX1, c.right) << c.name;
    s.SetCursorX1(-1e7);
    one.KeyDown(79);
    EXPECT_EQ(s.m_dCursorX1, c.left) << c.name;
    TearDown();
  }
}

// The limits are -192 and 192 less the offset of the source trace: position 10 gives -202 and 182.
// Source 3 takes the math offset in mode 1, the FFT offset in mode 2 and none in mode 0.
TEST_F(CursorTest, YLimitsFollowTheSourceTrace) {
  struct Case {
    int source, math;
    int top, bottom;
  } cases[] = {{1, 0, -202, 182}, {2, 0, -172, 212}, {3, 1, -197, 187}, {3, 2, -292, 92}, {3, 0, -192, 192}};
  for (const Case& c : cases) {
    SetUp();
    s.m_nCursorMode = 1, s.m_nCursorSource = c.source, s.m_nMathMode = c.math;
    s.m_Channel1.m_nPosition = 10, s.m_Channel2.m_nPosition = -20, s.m_nMathOffset = 5, s.m_nFFTOffset = 100;
    // Far below the bottom, so that the one event outwards lands on the limit; the top is found
    // the same way from -1900.
    s.m_nCursorY1 = 1900;
    one.KeyDown(65);
    EXPECT_EQ(s.m_nCursorY1, c.bottom) << c.source << " " << c.math;
    s.m_nCursorY1 = -1900;
    one.KeyDown(40);
    EXPECT_EQ(s.m_nCursorY1, c.top) << c.source << " " << c.math;
    TearDown();
  }
}

}  // namespace
