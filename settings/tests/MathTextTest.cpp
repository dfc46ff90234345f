// The analyser's scale labels, offset and cursor-level texts and CSV units.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

using Text = std::string (CSettingArchive::*)(int) const;
using Label = std::string (CSettingArchive::*)() const;
// These pointers are both the functions the cases call and the keys that IndexOf compares, so a
// text added here also needs its own branch there.
constexpr Text kAdd = &CSettingArchive::GetMathAddOffsetString, kMul = &CSettingArchive::GetMathMulOffsetString,
               kDiv = &CSettingArchive::GetMathDivOffsetString, kDiff = &CSettingArchive::GetMathDiffOffsetString,
               kInteg = &CSettingArchive::GetMathIntegOffsetString, kFFT = &CSettingArchive::GetFFTOffsetString;
// Values for the two channels' m_nProbeUnit. The mix decides the unit of the result: V with V adds
// to V and multiplies to V^2, A with A adds to A, and one of each gives U for a sum and W for a
// product.
constexpr int kV = 0, kA = 1;

// The settings a text reads; the rest stays as a new record has it.
struct MathState {
  // Besides selecting the operation, the function decides whether a divide, differentiate or
  // integrate text has a unit at all. With 1080 the scale labels of differentiate and the CSV
  // units of all three are empty, so cases for those families set their own function.
  int function = 1080;
  int unit1 = kV, unit2 = kV;
  // On the add, multiply and divide ladders 17 is the step of 1 unit per division. The other
  // ladders start elsewhere: 1 TV/s is index 7 for differentiate, and 1 Vs is index 0 for
  // integrate.
  int index = 17;  // written to the scale index of the member under test
  int offset = 0;
  // One division is 48 codes, so the default cursors stand one division above and one below the
  // centre. The distance is y2 minus y1, here -96 codes or -2.00 V^2 for multiply, and add turns
  // the sign to give 2.00 V.
  int y1 = 48, y2 = -48;
  int fftSource = 1090;
};

// Turns a MathState into a settings record and finds which scale index a text depends on, so that
// each test is a table of states and expected strings.
class MathTextTest : public FrontEndTest {
 protected:
  // Writes the fields directly instead of calling setters, which lets a case store an index
  // outside its ladder, such as -1 or 62. Only the index behind indexField is set; the other
  // families keep what the reset gave them.
  static void Apply(const MathState& state, int32_t CSettingArchive::*indexField) {
    // The reset has to come before the assignments, or it would undo them. It also keeps one table
    // row from leaking into the next.
    ResetRecord();
    CSettingArchive& s = Settings();
    s.m_nMathFunction = state.function;
    s.m_Channel1.m_nProbeUnit = state.unit1;
    s.m_Channel2.m_nProbeUnit = state.unit2;
    s.*indexField = state.index;
    // Both offsets get the same value, so a row needs no separate field for the FFT.
    s.m_nMathOffset = state.offset;
    s.m_nFFTOffset = state.offset;
    s.m_nCursorY1 = state.y1;
    s.m_nCursorY2 = state.y2;
    s.m_nFFTSource = state.fftSource;
  }
  // The add index is the fallback, taken for kAdd and for a pointer that no branch knows. A new
  // family without a branch would have its index written to the add scale, and its text would then
  // read the index left by the reset.
  static int32_t CSettingArchive::*IndexOf(Text text) {
    if (text == kMul) return &CSettingArchive::m_nMathMulScale;
    if (text == kDiv) return &CSettingArchive::m_nMathDivScale;
    if (text == kDiff) return &CSettingArchive::m_nMathDiffScale;
    if (text == kInteg) return &CSettingArchive::m_nMathIntegScale;
    if (text == kFFT) return &CSettingArchive::m_nFFTScale;
    return &CSettingArchive::m_nMathAddScale;
  }
};

TEST_F(MathTextTest, OffsetAndCursorLevelTexts) {
  const struct {
    const char* name;
    MathState state;
    Text text;
    // 0 and 1 ask for the level of a cursor, 2 for the distance between them, and 3 for the
    // offset. The row with 7 shows that other numbers are read as the offset too.
    int selector;
    const char* expected;
  } cases[] = {
      // Add/subtract at 1 V per division.
      {"two divisions", {.offset = 96}, kAdd, 3, "2.00 V"},
      {"just over two", {.offset = -100}, kAdd, 3, "-2.08 V"},
      {"one code", {.offset = 1}, kAdd, 3, "20.83 mV"},
      {"zero", {.offset = 0}, kAdd, 3, "0.00 V"},
      {"zero keeps the scale's prefix", {.index = 20, .offset = 0}, kAdd, 3, "0.00 mV"},
      {"any other selector is the offset", {.offset = 96}, kAdd, 7, "2.00 V"},
      // The cursor levels: add/subtract reads them with the opposite sign.
      {"add cursor 1", {}, kAdd, 0, "-1.00 V"},
      {"add cursor 2", {}, kAdd, 1, "1.00 V"},
      {"add distance", {}, kAdd, 2, "2.00 V"},
      {"mul cursor 1", {.function = 1083}, kMul, 0, "1.00 V^2"},
      {"mul distance", {.function = 1083}, kMul, 2, "-2.00 V^2"},
      {"mul mixed", {.function = 1083, .unit2 = kA, .offset = 48}, kMul, 3, "1.00 W"},
      {"add both amperes", {.unit1 = kA, .unit2 = kA, .offset = 48}, kAdd, 3, "1.00 A"},
      {"add mixed", {.unit1 = kA, .offset = 48}, kAdd, 3, "1.00 U"},
      // Divide: ohms, siemens, bare prefixes, or no unit at all for another function.
      {"div ohm", {.function = 1084, .unit2 = kA, .index = 18, .offset = 1}, kDiv, 3, "10.42 m\u03A9"},
      {"div siemens", {.function = 1085, .unit2 = kA, .offset = 48}, kDiv, 3, "1.00 S"},
      {"div no unit", {.function = 1084, .index = 0, .offset = 96}, kDiv, 3, "1.00 M"},
      {"div not chosen", {.function = 1083, .offset = 96}, kDiv, 3, "2.00 "},
      // Differentiate and integrate.
      {"diff tera", {.function = 1182, .index = 7, .offset = 192}, kDiff, 3, "4.00 TV/s"},
      {"diff amperes", {.function = 1183, .unit2 = kA, .index = 43, .offset = -24}, kDiff, 3, "-500.00 mA/s"},
      {"diff not chosen", {.function = 1174, .index = 43, .offset = 48}, kDiff, 3, "1.00 "},
      {"integ volt-seconds", {.function = 1174, .index = 1, .offset = 96}, kInteg, 3, "1.00 Vs/"},
      {"integ pico", {.function = 1175, .unit2 = kA, .index = 36, .offset = 96}, kInteg, 3, "2.00 pAs/"},
      // Below the picoseconds: the prefixes go on to femto and atto.
      {"integ femto", {.function = 1174, .index = 32, .offset = 1}, kInteg, 3, "416.67 fVs/"},
      {"integ femto scale", {.function = 1174, .index = 37, .offset = 0}, kInteg, 3, "0.00 fVs/"},
      {"integ atto", {.function = 1174, .index = 44, .offset = 1}, kInteg, 3, "41.67 aVs/"},
      {"integ atto distance", {.function = 1174, .index = 44, .y1 = 1, .y2 = 0}, kInteg, 2, "-41.67 aVs/"},
      // Above tera the value stays in tera.
      {"diff past tera", {.function = 1182, .index = 0, .y1 = 1920, .y2 = -1920}, kDiff, 2, "-16000.00 TV/s"},
      // FFT: dB per division, dBV while the source's channels are in volts.
      {"fft channel 1", {.index = 4, .offset = 96, .fftSource = 1090}, kFFT, 3, "40.00 dBV"},
      {"fft channel 1 amperes", {.unit1 = kA, .index = 4, .offset = 96, .fftSource = 1090}, kFFT, 3, "40.00 dB"},
      {"fft channel 2 volts", {.unit1 = kA, .index = 4, .offset = 96, .fftSource = 1091}, kFFT, 3, "40.00 dBV"},
      {"fft sum mixed", {.unit2 = kA, .index = 4, .offset = 96, .fftSource = 1092}, kFFT, 3, "40.00 dB"},
      {"fft cursor", {.index = 0, .fftSource = 1092}, kFFT, 0, "-1.00 dBV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.state, IndexOf(c.text));
    // Cleared after the state is applied, so the count below covers the text call alone.
    m_log.Clear();
    EXPECT_EQ((Settings().*c.text)(c.selector), c.expected);
    EXPECT_EQ(ExceptionLines(), 0);
  }
}

// Outside the indexes a text covers: logged, and the unscaled codes in pico units.
TEST_F(MathTextTest, AnUncoveredIndexGivesTheUnscaledCodes) {
  // Without a scale, one code counts as one pico unit and the prefix is still fitted: 96 codes
  // give 96.00 pV, and 2000 codes give 2.00 nV^2. The FFT text has no prefix, so its 96 codes
  // appear as plain 96.00 dBV. The offset texts cover fewer indexes than the labels: 27 is already
  // outside for add, while the add label still has a name for 44.
  const struct {
    Text text;
    int index;
    MathState state;
    const char* expected;
  } cases[] = {
      {kAdd, 27, {.offset = 96}, "96.00 pV"},
      {kMul, 30, {.function = 1083, .offset = 2000}, "2.00 nV^2"},
      {kDiff, 62, {.function = 1182, .offset = 5}, "5.00 pV/s"},
      {kInteg, -1, {.function = 1174, .offset = 0}, "0.00 pVs/"},
      {kFFT, 7, {.offset = 96}, "96.00 dBV"},
  };
  for (const auto& c : cases) {
    MathState state = c.state;
    // Replaces the default 17 of the row's state; the index column is the one that counts here.
    state.index = c.index;
    Apply(state, IndexOf(c.text));
    m_log.Clear();
    EXPECT_EQ((Settings().*c.text)(3), c.expected);
    EXPECT_EQ(ExceptionLines(), 1);
  }
  // The log is cleared before each call, so it now holds the last row's line only. This check
  // therefore depends on the FFT row staying last.
  EXPECT_NE(m_log.Text().find(") / CSettingArchive::GetFFTOffsetString\r\n"), std::string::npos);
}

// The ladders fall in 1-2-5 steps, three to a decade. Add starts at 500k, so index 8 is 1k, 17 is
// 1 and 44, nine decades further, is 1n. Differentiate starts at 200 T and reaches 1 at index 43,
// integrate starts at 1 and reaches 1 p at 36. The FFT ladder climbs instead, from 1 dB to 100 dB.
TEST_F(MathTextTest, ScaleLabels) {
  const Label add = &CSettingArchive::GetMathAddScaleString, mul = &CSettingArchive::GetMathMulScaleString,
              div = &CSettingArchive::GetMathDivScaleString, diff = &CSettingArchive::GetMathDiffScaleString,
              integ = &CSettingArchive::GetMathIntegScaleString, fft = &CSettingArchive::GetFFTScaleString;
  const struct {
    Label label;
    // Passed to IndexOf and never called; the label pointer alone does not tell which index to
    // write.
    Text family;  // names the scale index
    MathState state;
    const char* expected;
  } cases[] = {
      {add, kAdd, {.index = 0}, "500kV/"},
      {add, kAdd, {.index = 8}, "1kV/"},
      {add, kAdd, {.index = 9}, "500V/"},
      {add, kAdd, {.index = 17}, "1V/"},
      {add, kAdd, {.index = 18}, "500mV/"},
      {add, kAdd, {.index = 44}, "1nV/"},
      {add, kAdd, {.unit2 = kA, .index = 17}, "1U/"},
      {mul, kMul, {.function = 1083, .index = 0}, "500kV^2/"},
      {mul, kMul, {.function = 1083, .unit2 = kA, .index = 17}, "1W/"},
      {mul, kMul, {.function = 1083, .unit1 = kA, .unit2 = kA, .index = 44}, "1nA^2/"},
      {div, kDiv, {.function = 1084, .unit2 = kA, .index = 0}, "500k\u03A9/"},
      {div, kDiv, {.function = 1084, .unit2 = kA, .index = 17}, "1\u03A9/"},
      {div, kDiv, {.function = 1085, .unit2 = kA, .index = 17}, "1S/"},
      {div, kDiv, {.function = 1084, .unit1 = kA, .index = 17}, "1S/"},
      {div, kDiv, {.function = 1084, .index = 0}, "500k/"},
      {div, kDiv, {.function = 1084, .index = 17}, "1/"},
      {div, kDiv, {.function = 1085, .index = 18}, "500m/"},
      {div, kDiv, {.function = 1085, .index = 44}, "1n/"},
      {div, kDiv, {.function = 1083, .index = 17}, ""},
      {diff, kDiff, {.function = 1182, .index = 0}, "200 TV/s"},
      {diff, kDiff, {.function = 1182, .index = 7}, "1 TV/s"},
      {diff, kDiff, {.function = 1182, .index = 8}, "500 GV/s"},
      {diff, kDiff, {.function = 1182, .index = 43}, "1 V/s"},
      {diff, kDiff, {.function = 1183, .unit2 = kA, .index = 61}, "1 uA/s"},
      {diff, kDiff, {.function = 1080, .index = 43}, ""},
      {integ, kInteg, {.function = 1174, .index = 0}, "1 Vs/"},
      {integ, kInteg, {.function = 1174, .index = 1}, "500 mVs/"},
      {integ, kInteg, {.function = 1174, .index = 36}, "1 pVs/"},
      {integ, kInteg, {.function = 1174, .index = 37}, "500 fVs/"},
      {integ, kInteg, {.function = 1175, .unit2 = kA, .index = 44}, "2 fAs/"},
      {integ, kInteg, {.function = 1182, .index = 44}, ""},
      {fft, kFFT, {.index = 0}, "1 dB/"},
      {fft, kFFT, {.index = 1}, "2 dB/"},
      {fft, kFFT, {.index = 2}, "5 dB/"},
      {fft, kFFT, {.index = 3}, "10 dB/"},
      {fft, kFFT, {.index = 4}, "20 dB/"},
      {fft, kFFT, {.index = 5}, "50 dB/"},
      {fft, kFFT, {.index = 6}, "100 dB/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Apply(c.state, IndexOf(c.family));
    EXPECT_EQ((Settings().*c.label)(), c.expected);
  }
  // The empty labels count here as well: a label whose operation is not the chosen function is
  // empty without a log line, unlike one whose index is off the ladder.
  EXPECT_EQ(ExceptionLines(), 0);
}

TEST_F(MathTextTest, DivideLabelsWithBothChannelsInVoltsCarryNoUnit) {
  for (int index = 0; index <= 44; ++index) {
    Apply({.function = 1084, .index = index}, &CSettingArchive::m_nMathDivScale);
    const std::string label = Settings().GetMathDivScaleString();
    EXPECT_EQ(label.find_first_not_of("0123456789knmu/"), std::string::npos) << index << " " << label;
  }
}

// A damaged settings image may hold an index past a ladder: logged, no label.
TEST_F(MathTextTest, ALabelOutsideItsLadderIsEmpty) {
  Settings().m_nMathDiffScale = 62;
  // Differentiate must be the chosen function, or the label would be empty for that reason and
  // nothing would be logged. Index 62 is one past the last step, 61.
  Settings().m_nMathFunction = 1182;
  Settings().m_nFFTScale = -1;
  m_log.Clear();
  EXPECT_EQ(Settings().GetMathDiffScaleString(), "");
  EXPECT_EQ(Settings().GetFFTScaleString(), "");
  EXPECT_EQ(ExceptionLines(), 2);
}

// The add, multiply and divide units follow from the channel units alone, whatever the function:
// divide gives U when they differ and nothing when they match. Differentiate and integrate have a
// unit only while chosen, taken from channel 1 for 1182 and 1174 and from channel 2 for 1183 and
// 1175.
TEST_F(MathTextTest, CsvUnits) {
  const struct {
    MathState state;
    const char *add, *mul, *div, *diff, *integ;
  } cases[] = {
      {{.function = 1084, .unit2 = kA}, "U", "W", "U", "", ""},
      {{.function = 1085, .unit1 = kA}, "U", "W", "U", "", ""},
      {{.function = 1080, .unit1 = kA, .unit2 = kA}, "A", "A^2", "", "", ""},
      {{.function = 1182}, "V", "V^2", "", "V/s", ""},
      {{.function = 1183, .unit2 = kA}, "U", "W", "U", "A/s", ""},
      {{.function = 1174, .unit1 = kA}, "U", "W", "U", "", "As/"},
      {{.function = 1175}, "V", "V^2", "", "", "Vs/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state.function);
    // The expected units have no prefix, so the scale index does not matter and the add field
    // serves for every row.
    Apply(c.state, &CSettingArchive::m_nMathAddScale);
    EXPECT_EQ(Settings().GetCsvMathAddUnit(), c.add);
    EXPECT_EQ(Settings().GetCsvMathMulUnit(), c.mul);
    EXPECT_EQ(Settings().GetCsvMathDivUnit(), c.div);
    EXPECT_EQ(Settings().GetCsvMathDiffUnit(), c.diff);
    EXPECT_EQ(Settings().GetCsvMathIntegUnit(), c.integ);
  }
}

}  // namespace
