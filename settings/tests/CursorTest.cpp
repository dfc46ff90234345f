// The cursor settings and the amplitude texts of the Y cursors.
#include <gtest/gtest.h>

#include <string>

#include "menu/PopupManager.h"
#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// Checks how cursor positions and sources are stored, how a source spreads to the horizontal modes
// and follows the shown channels, and how a cursor position becomes an amplitude text. The tests
// set fields of the shared settings record, call one of its methods and read back fields, texts
// and the exception lines in the log. Table rows that need a fresh start call ResetRecord
// themselves; some checks build on what the row before left behind.
class CursorTest : public FrontEndTest {
 protected:
  // The horizontal mode in force (the hardware start has finished).
  static void Mode(int mode) {
    GetHardware().m_bBootComplete = 1;
    Settings().m_nAcquisitionMode = static_cast<int16_t>(mode);
  }
};

TEST_F(CursorTest, PositionsAndSelections) {
  CSettingArchive& s = Settings();
  // The X setters store what they get without a range check, even a position far off the screen.
  s.SetCursorX1(-1e9);
  s.SetCursorX2(12.5);
  EXPECT_EQ(s.m_dCursorX1, -1e9);
  EXPECT_EQ(s.m_dCursorX2, 12.5);
  // The row order matters, as the record isn't reset in between: a position outside -1920 to 1920
  // leaves the former one in place. 1921 and -1921 therefore read back the -1920 of the second
  // row, and INT32_MIN the 0 before it. INT32_MIN is a case of its own because it has no positive
  // counterpart in 32 bits, so a check on the absolute value alone could let it pass.
  const struct {
    int y;
    int stored;
  } cases[] = {{1920, 1920}, {-1920, -1920}, {1921, -1920}, {-1921, -1920}, {0, 0}, {INT32_MIN, 0}};
  for (const auto& c : cases) {
    s.SetCursorY1(c.y);
    s.SetCursorY2(c.y);
    EXPECT_EQ(s.m_nCursorY1, c.stored) << c.y;
    EXPECT_EQ(s.m_nCursorY2, c.stored) << c.y;
  }
  s.SetSelectedXCursor(2);
  s.SetSelectedYCursor(4);
  EXPECT_EQ(s.m_nSelectedXCursor, 2);
  EXPECT_EQ(s.m_nSelectedYCursor, 4);
}

TEST_F(CursorTest, ApplyingASourceSetsTheSourceOfEachHorizontalMode) {
  // Source 3 stays 3 in the main and zoom modes, but the roll mode takes a shown channel instead,
  // or 4 if none is shown. Source 5 resolves to the shown channel in these modes. The X-Y source
  // becomes 2 for every source from 1 to 5 except 4, and 0 for the sources 0 and 4.
  const struct {
    const char* name;
    int source;
    bool ch1, ch2;
    bool xy;
    int main, zoom, roll, xyMode;
    int exceptions;
  } cases[] = {
      {"off", 0, true, true, false, 0, 0, 0, 0, 0},
      {"channel 1", 1, true, true, false, 1, 1, 1, 2, 0},
      {"channel 2", 2, true, true, false, 2, 2, 2, 2, 0},
      {"channel 2 in X-Y", 2, true, true, true, 1, 1, 1, 2, 0},
      {"analyser, channel 2 only", 3, false, true, false, 3, 3, 2, 2, 0},
      {"analyser, no channel", 3, false, false, false, 3, 3, 4, 2, 0},
      {"none", 4, true, true, false, 4, 4, 4, 0, 0},
      {"on, channel 2 only", 5, false, true, false, 2, 2, 2, 2, 0},
      {"unknown", 7, true, true, false, 9, 9, 9, 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecord();
    m_log.Clear();
    CSettingArchive& s = Settings();
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    if (c.xy) {
      Mode(114);
      s.m_nXYMode = 116;
    }
    // 9 is a marker that none of the valid sources produces. A field that still holds it was not
    // written, which is what the row with the unknown source 7 expects, along with one exception
    // line.
    for (int32_t* field : {&s.m_nCursorSourceMain, &s.m_nCursorSourceZoom, &s.m_nCursorSourceRoll, &s.m_nCursorSourceXY})
      *field = 9;
    s.SetCursorSource(c.source, 1);
    EXPECT_EQ(s.m_nCursorSource, c.source);
    EXPECT_EQ(s.m_nCursorSourceMain, c.main);
    EXPECT_EQ(s.m_nCursorSourceZoom, c.zoom);
    EXPECT_EQ(s.m_nCursorSourceRoll, c.roll);
    EXPECT_EQ(s.m_nCursorSourceXY, c.xyMode);
    EXPECT_EQ(ExceptionLines(), c.exceptions);
  }
  // Without the apply flag only the current source changes, whatever the value.
  m_log.Clear();
  // This follows on from the last table row, which left the per-mode fields at 9; a reset in
  // between would break the check on the main source below.
  Settings().SetCursorSource(7, 0);
  EXPECT_EQ(Settings().m_nCursorSource, 7);
  EXPECT_EQ(Settings().m_nCursorSourceMain, 9);
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(CursorTest, SourcesFollowTheShownChannelsAfterAnAutoScaleUndo) {
  CPopupManager& popups = GetPopupManager();
  // With one channel shown, a math function or FFT source that doesn't suit it is replaced, while
  // a suitable one is kept: with channel 2 alone 1174 becomes 1183, but 1175 stays. With both or
  // neither shown, the two values stay as they are. The measure source is one less than the cursor
  // source in each row, and without a shown channel the cursor mode and readout go off.
  const struct {
    bool ch1, ch2;
    int function, fftSource;
    int cursor, measure, newFunction, newSource, mode, readout;
  } cases[] = {
      {false, true, 1080, 1090, 2, 1, 1183, 1091, 1, 1},
      {false, true, 1174, 1091, 2, 1, 1183, 1091, 1, 1},
      {false, true, 1175, 1091, 2, 1, 1175, 1091, 1, 1},
      {true, false, 1175, 1095, 1, 0, 1182, 1090, 1, 1},
      {true, false, 1183, 1090, 1, 0, 1182, 1090, 1, 1},
      {true, false, 1174, 1090, 1, 0, 1174, 1090, 1, 1},
      {true, true, 1080, 1095, 3, 2, 1080, 1095, 1, 1},
      {false, false, 1080, 1095, 4, 3, 1080, 1095, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.function) + (c.ch1 ? " ch1" : "") + (c.ch2 ? " ch2" : ""));
    ResetRecord();
    CSettingArchive& s = Settings();
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    s.m_nMathFunction = c.function;
    s.m_nFFTSource = c.fftSource;
    s.m_nCursorSource = 3;
    s.m_nMeasureSource = 2;
    s.m_nCursorMode = 1;
    s.m_bCursorReadout = 1;
    // -1 marks the menu selections as untouched, so the checks below can tell that a selection is
    // written only when its setting changes, and then with the index of the new value.
    popups.m_pMathSource->m_nSelect = -1;
    popups.m_pFFTSource->m_nSelect = -1;
    s.AdjustCursorSourceToShownChannels();
    EXPECT_EQ(s.m_nCursorSource, c.cursor);
    EXPECT_EQ(s.m_nMeasureSource, c.measure);
    EXPECT_EQ(s.m_nMathFunction, c.newFunction);
    EXPECT_EQ(s.m_nFFTSource, c.newSource);
    EXPECT_EQ(s.m_nCursorMode, c.mode);
    EXPECT_EQ(s.m_bCursorReadout, c.readout);
    EXPECT_EQ(popups.m_pMathSource->m_nSelect,
              c.function != c.newFunction ? popups.m_pMathSource->ConvMathSource2Idx(c.newFunction) : -1);
    EXPECT_EQ(popups.m_pFFTSource->m_nSelect,
              c.fftSource != c.newSource ? popups.m_pFFTSource->ConvFFTSource2Idx(c.newSource) : -1);
    EXPECT_EQ(s.m_nCursorSourceMain, 1);  // the per-mode sources stay
  }
}

// For `which`, 0 reads the first cursor, 1 the second and 2 the distance y1 - y2. Positions count
// downwards with 48 to a division, so a single cursor's sign is turned: y1 = 48 at 1 V/div reads
// -1.00 V, and the distance from 48 to -48 is 96 / 48 = 2.00 V.
struct YCase {
  const char* name;
  int range, probe, unit;
  int which;
  int y1, y2;
  const char* expected;
};

TEST_F(CursorTest, YCursorLevelsOnTheSourceChannelsScale) {
  const YCase cases[] = {
      {"first", 5, 1, 0, 0, 48, -48, "-1.00 V"},
      {"second", 5, 1, 0, 1, 48, -48, "1.00 V"},
      {"distance", 5, 1, 0, 2, 48, -48, "2.00 V"},
      {"below the volt step", 5, 1, 0, 0, 10, -48, "-208.33 mV"},
      {"amperes first", 5, 1, 1, 0, 48, -48, "-1.00 A"},
      {"amperes second", 5, 1, 1, 1, 48, -48, "1.00 A"},
      {"amperes distance", 5, 1, 1, 2, 48, -48, "2.00 A"},
      // The probe factors 20 and 200 count 1.25 times at ranges 1, 4, 7 and 10.
      {"500 V per division", 1, 20, 0, 2, 24, -24, "500.00 V"},
      {"2.08 kV", 6, 200, 0, 2, 500, -500, "2.08 kV"},
      {"5 V with probe 20", 7, 20, 0, 0, -48, 0, "5.00 V"},
      {"5 kV with probe 200", 1, 200, 0, 0, -9, 0, "937.50 V"},
      {"no smaller unit", 0, 1000, 0, 2, 24, -24, "50.00 kV"},
      {"no smaller unit, one code", 0, 1000, 0, 0, -1, 0, "1.04 kV"},
      // A cursor on the zero line reads zero, without a sign.
      {"first on the zero line", 5, 1, 0, 0, 0, -48, "0.00 mV"},
      {"second on the zero line", 5, 10, 0, 1, 48, 0, "0.00 mV"},
      // Cells that keep the smaller unit longer.
      {"100 V keeps volts", 8, 1000, 0, 0, -480, 0, "1000.00 V"},
      {"100 V to kV", 8, 1000, 0, 0, -4800, 0, "10.00 kV"},
      {"200 V keeps volts", 2, 20, 0, 0, -240, 0, "1000.00 V"},
      // Microvolts at the finest scales; 40 mV per division has no volt step.
      {"20 mV micro", 10, 1, 0, 0, -2, 0, "833.33 uV"},
      {"20 mV milli", 10, 1, 0, 0, -3, 0, "1.25 mV"},
      {"40 mV micro", 13, 20, 0, 0, -1, 0, "833.33 uV"},
      {"40 mV milli", 13, 20, 0, 0, 1920, -1920, "-1600.00 mV"},
      {"2 mV micro", 13, 1, 1, 2, 10, 0, "416.67 uA"},
      {"2 V has no kV", 4, 1, 0, 2, 1920, -1920, "160.00 V"},
      // A probe unit other than volts and amperes has no unit text.
      {"unknown unit", 5, 1, 2, 0, 48, -48, "-1.00 "},
  };
  for (const YCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecord();
    m_log.Clear();
    CSettingArchive& s = Settings();
    // Giving channel 1 another range and probe factor makes a reading taken from the wrong channel
    // show up as a wrong text.
    s.m_nCursorSource = 2;  // channel 2; channel 1 keeps other settings
    s.m_Channel1.m_nVoltIndex = 9;
    s.m_Channel1.m_nProbe = 10;
    s.m_Channel2.m_nVoltIndex = c.range;
    s.m_Channel2.m_nProbe = c.probe;
    s.m_Channel2.m_nProbeUnit = c.unit;
    // The positions go straight into the fields because some rows, such as -4800, lie outside the
    // range that SetCursorY1 accepts.
    s.m_nCursorY1 = c.y1;
    s.m_nCursorY2 = c.y2;
    EXPECT_EQ(s.GetCursorOffsetYString(c.which, 0), c.expected);
    EXPECT_EQ(ExceptionLines(), 0);
  }
}

// In the X-Y display the X pair reads channel 1's codes upright and the Y pair channel 2.
TEST_F(CursorTest, XYDisplayReadsTheAxisChannel) {
  CSettingArchive& s = Settings();
  Mode(114);
  s.m_nXYMode = 116;
  // Source 5 names no channel, so the scale has to come from the axis. Channel 1 has 1 V/div times
  // probe 10: X1 reads 50 / 48 * 10 = 10.42 V, with its sign kept, unlike a Y cursor's. The Y
  // readings use the positions of the fresh record.
  s.m_nCursorSource = 5;
  s.m_Channel1.m_nVoltIndex = 5;
  s.m_Channel1.m_nProbe = 10;
  s.m_Channel2.m_nVoltIndex = 8;
  s.m_Channel2.m_nProbeUnit = 1;
  s.m_dCursorX1 = 50.0;
  s.m_dCursorX2 = -46.0;
  EXPECT_EQ(s.GetCursorOffsetYString(0, 0), "10.42 V");
  EXPECT_EQ(s.GetCursorOffsetYString(1, 0), "-9.58 V");
  EXPECT_EQ(s.GetCursorOffsetYString(2, 0), "20.00 V");
  EXPECT_EQ(s.GetCursorOffsetYString(0, 1), "-100.00 mA");
  EXPECT_EQ(s.GetCursorOffsetYString(2, 1), "200.00 mA");
  // The X-Y format in a Y-T horizontal mode: the scale follows the source (here channel
  // 2), the unit still the axis.
  Mode(110);
  // 50 / 48 of channel 2's 100 mV per division is 104.17 mV; the text stays in volts although
  // channel 2 is set to amperes.
  s.m_nCursorSource = 2;
  EXPECT_EQ(s.GetCursorOffsetYString(0, 0), "104.17 mV");
}

TEST_F(CursorTest, ARangeOrProbeOutsideTheTableGivesNoValue) {
  CSettingArchive& s = Settings();
  s.m_nCursorSource = 1;
  // 13 is the last range with a scale, so 14 and -1 are the nearest values outside on either side.
  // A bad range is logged as an exception that names the method.
  s.m_Channel1.m_nVoltIndex = 14;
  EXPECT_EQ(s.GetCursorOffsetYString(0, 0), "- - -");
  EXPECT_EQ(ExceptionLines(), 1);
  EXPECT_NE(m_log.Text().find(") / CSettingArchive::GetCursorOffsetYString\r\n"), std::string::npos);
  s.m_Channel1.m_nVoltIndex = -1;
  EXPECT_EQ(s.GetCursorOffsetYString(2, 0), "- - -");
  m_log.Clear();
  s.m_Channel1.m_nVoltIndex = 5;
  // A probe factor without a table entry gives the same placeholder text as a bad range, but
  // leaves no exception line.
  s.m_Channel1.m_nProbe = 5;
  EXPECT_EQ(s.GetCursorOffsetYString(0, 0), "- - -");
  EXPECT_EQ(ExceptionLines(), 0);
}

}  // namespace
