/*
 * Drives the keys of the math and FFT pages directly and checks what they leave in the settings
 * `s`, the scope view and the math trace. A test sets the shown channels and some settings, calls
 * Update() or sends a press or key code, and compares the stored fields. Several tests with a case
 * table run SetUp() and TearDown() around each row, because settings, option lists and repeat
 * counts would otherwise carry over to the next row.
 */
#include <algorithm>
#include <vector>

#include "menu/tests/ActionTestSupport.h"
#include "platform/Debug.h"

using namespace platform;

namespace {

// Marks trace samples as untouched. A test that expects a recompute relies on the computed sample
// differing from this value.
constexpr uint16_t kSentinel = 0x1234;

class MathTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    // Rows of a case table call SetUp() again on the same key objects, so AddOptions() would
    // append a second copy of each list without this clearing.
    for (CScopeButton* key : std::initializer_list<CScopeButton*>{&operation, &fftSource, &window, &showChannel}) {
      key->m_vecOption.clear();
      key->m_nIndex = 0;
    }
    // The step size grows with the repeat count, so a count left from the previous row would make
    // the first step larger than 1.
    for (CScopeButton* key : std::initializer_list<CScopeButton*>{&mathScale, &mathOffset, &fftScale, &fftOffset})
      key->m_nRepCnt = 0;
    AddOptions(operation, {1080, 1081, 1082, 1083, 1084, 1085, 1182, 1183, 1174, 1175});
    AddOptions(fftSource, {1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097});
    AddOptions(window, {1324, 1325, 1326, 1327, 1328});
    AddOptions(showChannel, {1551, 1552, 1553, 1554});
    // Zero lets a test tell whether the code under it started a timer, which shows up as id 6.
    GetScopeView().m_nLastTimerId = 0;
  }
  static uint16_t* MathTrace() { return GetHardware().m_Overlay.m_pTraceMath.get(); }
  // The trace buffer must hold at least 12000 samples, as nothing here checks its length.
  static void FillMathTrace() { std::fill_n(MathTrace(), 12000, kSentinel); }

  CMathOperation operation;
  CMathScale mathScale;
  CMathOffset mathOffset;
  CFFTSource fftSource;
  CFFTScale fftScale;
  CFFTOffset fftOffset;
  CFFTWindow window;
  CAnalyzerShowChannel showChannel;
  CAnalyzerOff off;
};

TEST_F(MathTest, FamilyOfEveryFunction) {
  // The ten functions share five scale fields. 1080 to 1082 use the add scale, for example, while
  // 1083 has the multiply scale to itself.
  struct Case {
    int32_t function;
    int32_t CSettingArchive::*scale;
  } cases[] = {
      {1080, &CSettingArchive::m_nMathAddScale},   {1081, &CSettingArchive::m_nMathAddScale},
      {1082, &CSettingArchive::m_nMathAddScale},   {1083, &CSettingArchive::m_nMathMulScale},
      {1084, &CSettingArchive::m_nMathDivScale},   {1085, &CSettingArchive::m_nMathDivScale},
      {1174, &CSettingArchive::m_nMathIntegScale}, {1175, &CSettingArchive::m_nMathIntegScale},
      {1182, &CSettingArchive::m_nMathDiffScale},  {1183, &CSettingArchive::m_nMathDiffScale},
  };
  for (const Case& c : cases) {
    // ASSERT rather than EXPECT, because the next line dereferences the result and a null pointer
    // would crash the whole test program.
    ASSERT_NE(FindMathFamily(c.function), nullptr) << c.function;
    EXPECT_EQ(FindMathFamily(c.function)->scale, c.scale) << c.function;
  }
  EXPECT_EQ(FindMathFamily(1090), nullptr);
}

TEST_F(MathTest, EnteringTheMathPageChoosesTheFunctionOfTheOnlyChannel) {
  struct Case {
    bool ch1, ch2;
    // One shown channel forces its own function: channel 2 alone turns 1084 into 1183, channel 1
    // alone into 1182. With both shown, 1084 stays.
    int32_t function;
  } cases[] = {{false, true, 1183}, {true, false, 1182}, {true, true, 1084}};
  for (const Case& c : cases) {
    // The framework has already run SetUp() for the test, so the first row runs it twice in a row,
    // and the last TearDown() is followed by the framework's own. Both must tolerate this.
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathFunction = 1084;
    s.m_nCursorSource = 4;
    operation.Update();
    EXPECT_EQ(s.m_nMathMode, 1);
    EXPECT_EQ(s.m_nMathFunction, c.function);
    EXPECT_EQ(Shown(operation), static_cast<uint32_t>(c.function));
    EXPECT_EQ(s.m_bMathScaleAuto, 1);
    EXPECT_EQ(GetScopeView().m_nLastTimerId, 6);
    EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 3000);
    EXPECT_EQ(s.m_nCursorSource, 3);
    TearDown();
  }
}

// The first Update() enters mode 1 and picks 1183 for channel 2. The second finds the mode already
// set, so the 1080 chosen in between survives, auto scaling stays off and no timer starts.
TEST_F(MathTest, OpeningTheMathPageAgainKeepsTheFunction) {
  Show(false, true);
  operation.Update();
  s.m_nMathFunction = 1080;
  s.m_bMathScaleAuto = 0;
  GetScopeView().m_nLastTimerId = 0;
  operation.Update();
  EXPECT_EQ(s.m_nMathFunction, 1080);
  EXPECT_EQ(s.m_bMathScaleAuto, 0);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 0);
}

TEST_F(MathTest, NoChannelShownRefusesTheMode) {
  Show(false, false);
  operation.Update();
  EXPECT_EQ(s.m_nMathMode, 0);
  EXPECT_EQ(s.m_bMathScaleAuto, 0);
  fftSource.Update();
  EXPECT_EQ(s.m_nMathMode, 0);
  EXPECT_EQ(s.m_bFFTReset, 0);
}

TEST_F(MathTest, SourceKeysOpenAndCloseTheirDialogsWithoutAdvancing) {
  struct Case {
    CScopeButton* key;
    UINT popup;
  } cases[] = {{&operation, IDD_MATH_SOURCE}, {&fftSource, IDD_FFT_SOURCE}};
  for (const Case& c : cases) {
    // Index 3 stands for 1083 and 1093 in the two lists. The settings still hold 1080 and 1090 at
    // the end, so a press neither moves the index nor stores the option under it.
    c.key->m_nIndex = 3;
    Press(*c.key);
    EXPECT_TRUE(PopupShown(c.popup));
    EXPECT_EQ(c.key->m_nIndex, 3);
    Press(*c.key);
    EXPECT_FALSE(PopupShown(c.popup));
    EXPECT_EQ(c.key->m_nIndex, 3);
  }
  EXPECT_EQ(s.m_nMathFunction, 1080);
  EXPECT_EQ(s.m_nFFTSource, 1090);
}

TEST_F(MathTest, EnteringTheFFTPageStartsAtOneDecibelOnlyFromAnotherMode) {
  s.m_nMathMode = 1;
  s.m_nFFTScale = 4, s.m_nFFTOffset = 30;
  // Measurement state that does not suit the spectrum: entering the FFT page must turn kind 1035
  // into 1037 and clear the select flag.
  s.m_nMeasureSource = 2, s.m_nMeasureSelect = 1, s.m_nMeasureKind = 1035;
  Show(false, true);
  fftSource.Update();
  EXPECT_EQ(s.m_nMathMode, 2);
  EXPECT_EQ(s.m_nFFTScale, 0);
  EXPECT_EQ(s.m_nFFTOffset, 0);
  EXPECT_EQ(s.m_bFFTReset, 1);
  EXPECT_EQ(s.m_nFFTSource, 1091);
  EXPECT_EQ(Shown(fftSource), 1091u);
  EXPECT_EQ(s.m_nMeasureSelect, 0);
  EXPECT_EQ(s.m_nMeasureKind, 1037);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 6);
  // The auto-fit has widened the scale; entering again keeps it.
  s.m_nFFTScale = 3, s.m_bFFTReset = 0;
  fftSource.Update();
  EXPECT_EQ(s.m_nFFTScale, 3);
  EXPECT_EQ(s.m_bFFTReset, 0);
}

// Each further KeyDown() without a KeyUp() steps one unit more than the last: 0, -1, -3, -6, -10,
// -15. The last step is cut at the limit, so 188 goes to 189, 191 and then 192 instead of 194.
TEST_F(MathTest, HeldKeysStepAndStopAtTheLimit) {
  struct Case {
    const char* name;
    CAnalyzerValueKey* key;
    int32_t CSettingArchive::*field;
    int32_t start;
    int code;
    std::vector<int32_t> values;
  } cases[] = {
      {"math offset down", &mathOffset, &CSettingArchive::m_nMathOffset, 0, 40, {-1, -3, -6, -10, -15}},
      {"math offset to the top", &mathOffset, &CSettingArchive::m_nMathOffset, 188, 65, {189, 191, 192}},
      {"FFT scale down", &fftScale, &CSettingArchive::m_nFFTScale, 4, 40, {3, 1, 0}},
      {"FFT scale up", &fftScale, &CSettingArchive::m_nFFTScale, 4, 65, {5, 6}},
      {"FFT offset up", &fftOffset, &CSettingArchive::m_nFFTOffset, 380, 65, {381, 383, 384}},
  };
  for (const Case& c : cases) {
    SetUp();
    s.*c.field = c.start;
    std::vector<int32_t> values;
    for (size_t i = 0; i < c.values.size(); ++i) {
      // Checked before each press, so a notice raised by any step before the last one fails the
      // row.
      EXPECT_EQ(s.GetMathNoticeTime(), 0) << c.name << " " << i;
      c.key->KeyDown(c.code);
      values.push_back(s.*c.field);
    }
    EXPECT_EQ(values, c.values) << c.name;
    // Looks at the end value alone, without the field it belongs to. This works because the one
    // row that ends away from a limit ends at -15; a new row stopping at, say, math offset 0 would
    // be taken for a limit.
    const bool atLimit = c.values.back() == 0 || c.values.back() == 6 || c.values.back() == 192 || c.values.back() == 384;
    EXPECT_EQ(s.GetMathNoticeTime() != 0, atLimit) << c.name;
    TearDown();
  }
}

TEST_F(MathTest, MathOffsetStopsAtTheBottomWithTheNotice) {
  // The bound of 30 presses ends the loop even if the offset never reaches -192.
  for (int i = 0; i < 30 && s.m_nMathOffset > -192; ++i) mathOffset.KeyDown(40);
  EXPECT_EQ(s.m_nMathOffset, -192);
  EXPECT_NE(s.GetMathNoticeTime(), 0);
  mathOffset.KeyUp(40);
  EXPECT_EQ(mathOffset.m_nRepCnt, 0);
}

TEST_F(MathTest, MathScaleKeyFortyChoosesTheFinerScale) {
  s.m_nMathFunction = 1083;
  s.m_nMathMulScale = 20;
  s.SetMathMulScale(20);
  // Read back after the setter instead of assuming 20, so the test compares steps and not the
  // setter's result.
  const int32_t start = s.m_nMathMulScale;
  mathScale.KeyDown(40);
  EXPECT_EQ(s.m_nMathMulScale, start + 1);
  // Releasing the key resets the repeat count, so key 65 steps back by exactly the one that key 40
  // stepped forward.
  mathScale.KeyUp(40);
  mathScale.KeyDown(65);
  EXPECT_EQ(s.m_nMathMulScale, start);
  // A function outside the ten changes no scale.
  s.m_nMathFunction = 1090;
  const int32_t add = s.m_nMathAddScale, mul = s.m_nMathMulScale;
  mathScale.KeyDown(40);
  EXPECT_EQ(std::make_pair(s.m_nMathAddScale, s.m_nMathMulScale), std::make_pair(add, mul));
}

// A math step redraws the trace at once only if the sweep is not Auto (1156) and the trigger latch
// is zero. The FFT scale key leaves the math trace alone even under those conditions.
TEST_F(MathTest, StepsRecomputeAtOnceOnlyWithoutTriggerOutsideAutoSweep) {
  struct Case {
    const char* name;
    CAnalyzerValueKey* key;
    int sweep;
    int32_t triggered;
    bool recomputed;
  } cases[] = {
      {"offset, Normal, no trigger", &mathOffset, 1157, 0, true},
      {"offset, Auto", &mathOffset, 1156, 0, false},
      {"offset, Normal, triggered", &mathOffset, 1157, 0x400, false},
      {"scale, Single, no trigger", &mathScale, 1155, 0, true},
      {"FFT scale never", &fftScale, 1157, 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    s.m_nMathMode = 1, s.m_nTriggerMode = c.sweep;
    GetHardware().m_bTriggeredLatch = c.triggered;
    FillMathTrace();
    c.key->KeyDown(65);
    // Sample 600 stands for the whole trace: still the sentinel means that no recompute ran.
    EXPECT_EQ(MathTrace()[600] != kSentinel, c.recomputed) << c.name;
    TearDown();
  }
  // The latch belongs to the shared hardware object and not to the fixture, so it is put back for
  // the tests that follow.
  GetHardware().m_bTriggeredLatch = 0;
}

TEST_F(MathTest, WindowAndChannelDisplayStoreTheOption) {
  PressTo(window, 1327);
  EXPECT_EQ(s.m_nFFTWindow, 1327);
  PressTo(showChannel, 1554);
  EXPECT_EQ(s.m_nAnalyzerChannel, 1554);
  // The opposite direction: values written straight to the settings must select the matching
  // option on redraw.
  s.m_nFFTWindow = 1325, s.m_nAnalyzerChannel = 1552;
  window.Update();
  showChannel.Update();
  EXPECT_EQ(Shown(window), 1325u);
  EXPECT_EQ(Shown(showChannel), 1552u);
}

TEST_F(MathTest, ValueTextsOfTheScaleAndOffsetKeys) {
  // Function 1182 decides which formatters the math keys use, hence the Diff strings below.
  s.m_nMathFunction = 1182;
  mathScale.Update();
  mathOffset.Update();
  fftScale.Update();
  fftOffset.Update();
  EXPECT_EQ(mathScale.m_strValue, s.GetMathDiffScaleString());
  EXPECT_EQ(mathOffset.m_strValue, s.GetMathDiffOffsetString(3));
  EXPECT_EQ(fftScale.m_strValue, s.GetFFTScaleString());
  EXPECT_EQ(fftOffset.m_strValue, s.GetFFTOffsetString(3));
}

TEST_F(MathTest, OffKeyHandsTheSourcesBackToTheChannels) {
  struct Case {
    bool ch1, ch2;
    int measure;
    int32_t s1, s2;
    int cursor;
    // Measurement and cursor go to channel 1 if it is shown, else to channel 2, else to the "none"
    // values 3 and 4. Channel 2 alone also reverses the source pair to 1389/1388, and without a
    // channel the cursor mode and readout are switched off.
    int32_t cursorsShown;
  } cases[] = {
      {true, true, 0, 1388, 1389, 1, 1}, {false, true, 1, 1389, 1388, 2, 1}, {false, false, 3, 1390, 1390, 4, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = 1, s.m_nMeasureSource = 2, s.m_nMeasureSource1 = 1390, s.m_nMeasureSource2 = 1390;
    s.m_nCursorSource = 3, s.m_nCursorMode = 1, s.m_bCursorReadout = 1;
    FillMathTrace();
    Press(off);
    EXPECT_EQ(s.m_nMathMode, 0);
    // The key clears the trace as well as the mode; the sentinel written before the press makes
    // that visible.
    EXPECT_EQ(MathTrace()[0], 0);
    EXPECT_EQ(s.m_nMeasureSource, c.measure);
    EXPECT_EQ(std::make_pair(s.m_nMeasureSource1, s.m_nMeasureSource2), std::make_pair(c.s1, c.s2));
    EXPECT_EQ(s.m_nCursorSource, c.cursor);
    EXPECT_EQ(s.m_bCursorReadout, c.cursorsShown);
    EXPECT_EQ(s.m_nCursorMode, c.cursor == 4 ? 0 : 1);
    TearDown();
  }
  off.Update();
  EXPECT_EQ(s.m_nMenuCurrent, 5);
}

}  // namespace
