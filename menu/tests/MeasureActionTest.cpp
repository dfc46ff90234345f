/*
 * Exercises the keys of the measurement pages: choosing a source and a measurement, adding and
 * clearing readouts, picking two sources and setting the probes for power. The fixture links the
 * source, select and add keys as the menu needs them, since a choice made on one shows up on
 * another. Tests set the shown channels and the math mode, press or redraw a key, and then read
 * the settings `s`, the readouts in the scope view and the counter of menu button presses. Many
 * tables hold one row per combination of shown traces, because these decide which sources a key
 * may use.
 */
#include <array>
#include <vector>

#include "measure/MeasureReadout.h"
#include "measure/Measurement.h"
#include "menu/tests/ActionTestSupport.h"
#include "platform/Debug.h"

using namespace platform;

namespace {

// The 30 measurements in the order of the selection and add keys.
constexpr uint32_t kMeasureIds[] = {1031, 1032, 1033, 1034, 1035, 1407, 1408, 1036, 1037, 1038,
                                    1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048,
                                    1049, 1050, 1051, 1052, 1053, 1054, 2031, 2032, 2033, 2034};

// The linked keys point at one another and the measurement dialog points at the select key, so
// they have to live equally long; as members of one fixture they do.
class MeasureTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    for (CScopeButton* key : std::initializer_list<CScopeButton*>{&source, &select, &add, &setting, &source1, &source2}) {
      // Needed because table rows call SetUp() again on the same keys, which would otherwise
      // collect each option twice.
      key->m_vecOption.clear();
      key->m_nIndex = 0;
    }
    AddOptions(source, {1027, 1028, 1029, 2130});
    // Both keys get the same ids in the same order, so a measurement has the same index on each.
    for (uint32_t id : kMeasureIds) select.AddOption(id, "m"), add.AddOption(id, "m");
    AddOptions(setting, {2035, 1393});
    AddOptions(source1, {1388, 1389, 1390});
    AddOptions(source2, {1388, 1389, 1390});
    // Source and add reach the select key through m_pSelectButton, and select reaches add through
    // m_pPartner. The tests that expect 1037 or 1035 on both keys depend on these links.
    source.m_pSelectButton = &select, add.m_pSelectButton = &select, select.m_pPartner = &add;
    GetPopupManager().m_pMeasurement->SetLinkedButton(&select);
  }
  void TearDown() override {
    // The popup manager outlives the fixture. Without this the dialog would keep a pointer to a
    // destroyed key.
    GetPopupManager().m_pMeasurement->SetLinkedButton(nullptr);
    ActionTest::TearDown();
  }
  // Chooses a measurement as the dialog does, then presses "Messen".
  void AddMeasure(uint32_t id) {
    select.SelectById(id);
    select.Update();
    Press(add);
  }
  // The result index of each readout slot (0 empty).
  static std::array<int32_t, 4> Readouts() {
    // Value initialisation leaves 0 for a slot without a readout. That cannot be mistaken for a
    // measurement, as their result indexes start at 1.
    std::array<int32_t, 4> results{};
    for (size_t i = 0; i < 4; ++i)
      if (const CMeasureReadout* r = GetScopeView().m_pReadout[i]) results[i] = r->m_nResultIndex;
    return results;
  }

  CMeasureSource source;
  CMeasureSelect select;
  CMeasureAdd add;
  CMeasureSettingKey setting;
  CMeasureClear clear;
  CMeasureSource1 source1;
  CMeasureSource2 source2;
};

TEST_F(MeasureTest, ResultIndexOfEveryMeasurement) {
  std::vector<int32_t> results;
  for (uint32_t id : kMeasureIds) results.push_back(MeasureResultIndex(id));
  // The indexes follow the order of kMeasureIds except for 1032 and 1033, which give 3 and 2.
  const std::vector<int32_t> expected = {1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  EXPECT_EQ(results, expected);
  // 1030 and 2035 lie directly outside the id ranges and must give 0, the value for no
  // measurement.
  EXPECT_EQ(MeasureResultIndex(1030), 0);
  EXPECT_EQ(MeasureResultIndex(2035), 0);
}

// Each option has its own order of fallbacks. Option 1028 prefers channel 2, then the math trace,
// then channel 1: with channel 1 alone it gives 0, but with channel 1 and math it gives 2. Option
// 1027 tries channel 1, channel 2 and then math. Source 3 means that nothing is shown.
TEST_F(MeasureTest, SourceKeyTakesTheFirstSourceThatIsThere) {
  struct Case {
    bool ch1, ch2;
    int math;
    uint32_t option;
    int expected;
  } cases[] = {
      {false, true, 0, 1027, 1}, {false, false, 0, 1027, 3}, {true, true, 0, 1027, 0}, {false, false, 1, 1027, 2},
      {true, false, 0, 1028, 0}, {true, true, 1, 1028, 1}, {true, false, 1, 1028, 2}, {true, true, 1, 1029, 2},
      {false, true, 0, 1029, 1}, {false, false, 0, 1029, 3}, {true, true, 1, 2130, 0}, {false, false, 1, 2130, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = c.math;
    PressTo(source, c.option);
    EXPECT_EQ(s.m_nMeasureSource, c.expected) << c.option << " " << c.ch1 << c.ch2 << c.math;
    TearDown();
  }
}

TEST_F(MeasureTest, AnalyserSourceInFFTModeChoosesTMax) {
  struct Case {
    uint32_t option;
    bool ch1;
    int32_t twoSourceFlag;
  } cases[] = {{1029, true, 0}, {2130, false, 1}};
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, false);
    s.m_nMathMode = 2;
    s.m_nMeasureSelect = 1;
    PressTo(source, c.option);
    EXPECT_EQ(s.m_nMeasureSource, 2) << c.option;
    EXPECT_EQ(s.m_nMeasureKind, 1037) << c.option;
    EXPECT_EQ(s.m_nMeasureSelect, c.twoSourceFlag) << c.option;
    EXPECT_EQ(Shown(select), 1037u);
    EXPECT_EQ(Shown(add), 1037u);
    TearDown();
  }
}

TEST_F(MeasureTest, UnknownSourceOptionIsLogged) {
  // The id has to be in the key's list for the press to reach it, though the action has no case
  // for it.
  source.AddOption(4711, "x");
  s.m_nMeasureSource = 1;
  DebugCapture log;
  PressTo(source, 4711);
  EXPECT_TRUE(log.Contains(") / CMeasureSource::Action\r\n"));
  // An unknown option is logged and the previous source stays.
  EXPECT_EQ(s.m_nMeasureSource, 1);
}

// Source 1 follows the measurement source: 0, 1 and 2 give 1388, 1389 and 1390, while 3 resets the
// pair to 1388/1389. With source 2, a second source whose channel is hidden moves to 1390, and one
// that is shown stays. The two may end up equal, as in the second row with 1389/1389.
TEST_F(MeasureTest, SourceKeyUpdateShowsTheSourceAndCorrectsSourceTwo) {
  struct Case {
    int source;
    bool ch1, ch2;
    int math;
    int32_t s2;
    uint32_t option;
    int32_t e1, e2;
  } cases[] = {
      {0, true, true, 1, 1390, 1027, 1388, 1390},  {1, true, true, 0, 1388, 1028, 1389, 1389},
      {2, true, false, 1, 1389, 1029, 1390, 1390}, {2, true, false, 1, 1388, 1029, 1390, 1388},
      {2, false, true, 2, 1388, 1029, 1390, 1390}, {3, false, false, 0, 1390, 2130, 1388, 1389},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = c.math, s.m_nMeasureSource = static_cast<int16_t>(c.source), s.m_nMeasureSource2 = c.s2;
    source.Update();
    EXPECT_EQ(Shown(source), c.option) << c.source;
    EXPECT_EQ(std::make_pair(s.m_nMeasureSource1, s.m_nMeasureSource2), std::make_pair(c.e1, c.e2)) << c.source;
    EXPECT_EQ(s.m_nMenuCurrent, 21);
    TearDown();
  }
}

TEST_F(MeasureTest, SelectKeyOpensAndClosesTheDialogWithoutAdvancing) {
  // 1407 follows 1035 in the list, so a press that advanced the key would show up as 1407.
  select.SelectById(1035);
  Press(select);
  EXPECT_TRUE(PopupShown(IDD_MEASUREMENT));
  EXPECT_EQ(Shown(select), 1035u);
  EXPECT_EQ(Shown(add), 1035u);
  Press(select);
  EXPECT_FALSE(PopupShown(IDD_MEASUREMENT));
  EXPECT_EQ(Shown(select), 1035u);
}

TEST_F(MeasureTest, AddKeyCreatesReadoutsAndWritesTheSlots) {
  // Any value other than -1 would do; it proves that adding a readout resets the slot.
  GetMeasurement().m_nLastMarkerSlot = 2;
  s.m_nMeasureSource = 1, s.m_nMeasureSource2 = 1388;
  // The counter is compared with its value before the presses, so the test does not depend on what
  // ran earlier.
  const int32_t presses = GetMenuManager().m_nButtonPresses;
  AddMeasure(1035);
  AddMeasure(1031);
  EXPECT_EQ(Shown(add), 1031u);  // the press did not advance it
  EXPECT_EQ(Readouts(), (std::array<int32_t, 4>{5, 1, 0, 0}));
  EXPECT_EQ(GetMeasurement().m_nLastMarkerSlot, -1);
  EXPECT_EQ(GetMenuManager().m_nButtonPresses, presses + 2);  // the measure page again
  EXPECT_EQ(g_pActiveButton, &add);
  // For a used slot, kind holds the measurement source, param the second source and flags the
  // result index. So 1035 from source 1 becomes {1, 1388, 5}. An empty slot is {3, 0, 0}.
  const std::array<std::array<int16_t, 3>, 4> expected = {{{1, 1388, 5}, {1, 1388, 1}, {3, 0, 0}, {3, 0, 0}}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ((std::array<int16_t, 3>{s.GetMeasureSlotKind(i), s.GetMeasureSlotParam(i), s.GetMeasureSlotFlags(i)}),
              expected[static_cast<size_t>(i)])
        << i;
}

TEST_F(MeasureTest, FFTSourceAddsOnlyWhatTheSpectrumProvides) {
  s.m_nMeasureSource = 2, s.m_nMathMode = 2;
  std::vector<int32_t> added;
  for (uint32_t id : kMeasureIds) {
    // Emptying the readouts before each id makes slot 0 show the outcome of that id alone; a
    // refused measurement leaves it 0.
    GetScopeView().DeleteMeasureReadouts();
    AddMeasure(id);
    if (Readouts()[0] != 0) added.push_back(Readouts()[0]);
  }
  // These are result indexes, not ids: 9 is 1037, the kind that the FFT mode falls back to.
  EXPECT_EQ(added, (std::vector<int32_t>{9, 10, 14, 18, 19, 21, 27, 28, 29, 30}));
  // With the math trace every measurement is added.
  s.m_nMathMode = 1;
  GetScopeView().DeleteMeasureReadouts();
  AddMeasure(1035);
  EXPECT_EQ(Readouts()[0], 5);
}

// The readouts pile up over the four steps, yet only the newest decides: 1053 and 1054 switch the
// markers off, 1035 and 1046 switch them on again.
TEST_F(MeasureTest, MarkersFollowTheLastReadout) {
  struct Step {
    uint32_t id;
    int32_t markers;
  } steps[] = {{1053, 0}, {1035, 1}, {1054, 0}, {1046, 1}};
  for (const Step& step : steps) {
    AddMeasure(step.id);
    EXPECT_EQ(s.m_bMeasureOn, step.markers) << step.id;
    EXPECT_EQ(s.m_bCursorReadout, step.markers) << step.id;
  }
  // The add key's redraw sets them again from the last readout.
  s.m_bMeasureOn = s.m_bCursorReadout = 0;
  add.Update();
  EXPECT_EQ(add.m_bAnyReadout, 1);
  EXPECT_EQ(s.m_bMeasureOn, 1);
  // Not in the X-Y display.
  XYDisplay();
  // Cleared again because the redraw before set it to 1. In the X-Y display Update() has to leave
  // it at 0.
  s.m_bMeasureOn = 0;
  add.Update();
  EXPECT_EQ(s.m_bMeasureOn, 0);
}

TEST_F(MeasureTest, PowerMeasurementMakesChannelTwoACurrentChannel) {
  struct Case {
    int unit1, unit2;
    int e1, e2;
  } cases[] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
  for (const Case& c : cases) {
    SetUp();
    s.m_Channel1.m_nProbeUnit = c.unit1, s.m_Channel2.m_nProbeUnit = c.unit2;
    AddMeasure(2033);
    EXPECT_EQ(std::make_pair(s.m_Channel1.m_nProbeUnit, s.m_Channel2.m_nProbeUnit), std::make_pair(c.e1, c.e2));
    EXPECT_EQ(add.m_bPowerReadout, 1);
    TearDown();
  }
}

// Only key 55 counts as a menu button press; key 38 leaves the counter alone.
TEST_F(MeasureTest, AddKeyTakesKey55AsAPressOfTheMeasurePage) {
  const int32_t presses = GetMenuManager().m_nButtonPresses;
  add.KeyDown(55);
  add.KeyDown(38);
  EXPECT_EQ(GetMenuManager().m_nButtonPresses, presses + 1);
}

TEST_F(MeasureTest, ClearLeavesFourEmptySlots) {
  AddMeasure(1035);
  AddMeasure(1046);
  // Values away from the cleared state, so that each reset below is visible.
  s.m_nMarkerTimeKind = 5, s.m_nMarkerLevelKind = 2, s.m_nMeasureDialogPage = 1;
  GetMeasurement().m_nLastMarkerSlot = 1;
  Press(clear);
  EXPECT_EQ(Readouts(), (std::array<int32_t, 4>{}));
  // Only two slots were in use, but all four must read as empty afterwards.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.GetMeasureSlotKind(i), 3);
    EXPECT_EQ(s.GetMeasureSlotParam(i), 0);
    EXPECT_EQ(s.GetMeasureSlotFlags(i), 0);
  }
  EXPECT_EQ(s.m_nScopeLoggerStatistic, 2163);
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 0);
  EXPECT_EQ(s.m_nMeasureDialogPage, 0);
  EXPECT_EQ(s.m_nMarkerTimeKind, 0);
  // The cleared level kind is 6, unlike the time kind, which goes to 0.
  EXPECT_EQ(s.m_nMarkerLevelKind, 6);
  EXPECT_EQ(s.m_bMeasureOn, 0);
  EXPECT_EQ(s.m_bCursorReadout, 0);
  EXPECT_EQ(GetMeasurement().m_nLastMarkerSlot, -1);
}

TEST_F(MeasureTest, SettingKeyNamesAndOpensThePageOfTheMeasurement) {
  s.m_nMeasureKind = 2032;
  setting.Update();
  EXPECT_EQ(Shown(setting), 2035u);
  s.m_nMeasureKind = 1408;
  setting.Update();
  EXPECT_EQ(Shown(setting), 1393u);
  // The kind is still 1408 here, so the press opens the page that the key names with 1393, and it
  // does so through one menu button press.
  const int32_t presses = GetMenuManager().m_nButtonPresses;
  Press(setting);
  EXPECT_EQ(GetMenuManager().m_nButtonPresses, presses + 1);
}

// With three sources a press skips the one that the other key holds: reaching 1389 while source 2
// has it gives 1390. With two, an allowed choice pushes the other key to the remaining source. A
// choice that is not allowed takes over the other key's source: 1390/1388 with key 2 on 1389
// becomes 1388/1390. With fewer than two, the pair resets to 1388/1389.
TEST_F(MeasureTest, TwoSourceKeysKeepAnAllowedPair) {
  struct Case {
    const char* name;
    bool ch1, ch2;
    int math;
    int key;  // 1 "Quelle 1", 2 "Quelle 2"
    int32_t s1, s2;
    // The option that the press lands on, before the key corrects it. It can differ from the
    // stored result.
    uint32_t reached;
    int32_t e1, e2;
  } cases[] = {
      {"three: the other holds it", true, true, 1, 1, 1388, 1389, 1389, 1390, 1389},
      {"three: free", true, true, 1, 2, 1388, 1389, 1390, 1388, 1390},
      {"three: after 1390 comes 1388", true, true, 1, 1, 1389, 1390, 1390, 1388, 1390},
      {"two: not allowed, other on b", true, false, 1, 2, 1390, 1388, 1389, 1388, 1390},
      {"two: not allowed, other on a", true, false, 1, 2, 1388, 1388, 1389, 1390, 1388},
      {"two: allowed, the other gives way", true, true, 2, 1, 1388, 1389, 1389, 1389, 1388},
      {"two: channel 2 and analyser", false, true, 1, 1, 1389, 1390, 1390, 1390, 1389},
      {"two: analyser off", true, true, 0, 2, 1388, 1389, 1390, 1389, 1388},
      {"none: reset", false, false, 0, 1, 1390, 1390, 1389, 1388, 1389},
      {"none: channel 1 without analyser", true, false, 0, 2, 1390, 1390, 1390, 1388, 1389},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = c.math, s.m_nMeasureSource1 = c.s1, s.m_nMeasureSource2 = c.s2;
    // The two keys are of different classes, so one operand is cast to the common base to give the
    // conditional a single type. It stays a reference, and no key is copied.
    PressTo(c.key == 1 ? static_cast<CScopeButton&>(source1) : source2, c.reached);
    EXPECT_EQ(std::make_pair(s.m_nMeasureSource1, s.m_nMeasureSource2), std::make_pair(c.e1, c.e2)) << c.name;
    TearDown();
  }
}

// Update() repairs a pair that the shown traces no longer permit. Key 1 also separates equal
// sources, turning 1390/1390 into 1390/1388, while key 2 keeps such a pair when all three are
// available. With both channels in FFT mode 1390 is not permitted, but with one channel it is.
TEST_F(MeasureTest, TwoSourceUpdatesCorrectThePair) {
  struct Case {
    const char* name;
    bool ch1, ch2;
    int math;
    int key;
    int32_t s1, s2;
    int32_t e1, e2;
    // Key 1 also sets the measurement source to match the first source, counted from 1388: 1390
    // gives 2.
    int measureSource;  // -1: not checked
  } cases[] = {
      {"1: FFT, pair outside", true, true, 2, 1, 1390, 1389, 1388, 1389, 0},
      {"1: FFT, source 1 fine", true, true, 2, 1, 1388, 1390, 1388, 1389, 0},
      {"1: math, both the same", true, true, 1, 1, 1390, 1390, 1390, 1388, 2},
      {"1: math, both 1389", true, true, 1, 1, 1389, 1389, 1389, 1388, 1},
      {"1: channel 1 and math", true, false, 1, 1, 1388, 1389, 1388, 1390, 0},
      {"1: channel 2 and FFT", false, true, 2, 1, 1390, 1388, 1390, 1389, 2},
      {"1: nothing", false, false, 0, 1, 1390, 1389, 1388, 1389, 0},
      {"2: both with analyser", true, true, 1, 2, 1390, 1390, 1390, 1390, -1},
      {"2: analyser off, reversed pair kept", true, true, 0, 2, 1389, 1388, 1389, 1388, -1},
      {"2: analyser off", true, true, 0, 2, 1388, 1390, 1388, 1389, -1},
      {"2: channel 2 and math", false, true, 1, 2, 1389, 1388, 1389, 1390, -1},
      {"2: nothing", false, false, 0, 2, 1388, 1390, 1388, 1389, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    Show(c.ch1, c.ch2);
    s.m_nMathMode = c.math, s.m_nMeasureSource1 = c.s1, s.m_nMeasureSource2 = c.s2;
    // 3 is not the expected value of any row that checks this field, so an unchanged source would
    // be noticed.
    s.m_nMeasureSource = 3;
    CScopeButton& key = c.key == 1 ? static_cast<CScopeButton&>(source1) : source2;
    key.Update();
    EXPECT_EQ(std::make_pair(s.m_nMeasureSource1, s.m_nMeasureSource2), std::make_pair(c.e1, c.e2)) << c.name;
    EXPECT_EQ(Shown(key), static_cast<uint32_t>(c.key == 1 ? c.e1 : c.e2)) << c.name;
    if (c.measureSource >= 0) {
      EXPECT_EQ(s.m_nMeasureSource, c.measureSource) << c.name;
    }
    TearDown();
  }
}

TEST_F(MeasureTest, PowerKeysProgramTheProbes) {
  CMeasurePowerVoltAmp voltAmp;
  CMeasurePowerVoltProbe voltProbe;
  CMeasureSensitivity sensitivity;
  AddOptions(voltAmp, {1500, 1501});
  // 9 is in the list only so that a press can reach an option that the action does not know.
  AddOptions(voltProbe, {1503, 1504, 1505, 1506, 1272, 1273, 9});
  AddOptions(sensitivity, {1509, 1510, 1511, 1512, 1274, 1275});
  // Voltage on channel 2, current on channel 1.
  PressTo(voltAmp, 1501);
  EXPECT_EQ(s.m_nPowerVoltAmp, 1501);
  // The assignment 1501 decides the channel: voltage options write the probe of channel 2,
  // sensitivity options that of channel 1. The rows run in order without a reset, so the last of
  // each kind, 1506 and 1274, are the stored values checked afterwards.
  struct Case {
    CScopeButton* key;
    uint32_t id;
    int channel;  // whose probe value changes
    int32_t probe;
  } cases[] = {
      {&voltProbe, 1504, 1, 10}, {&voltProbe, 1273, 1, 200}, {&voltProbe, 1506, 1, 1000},
      {&sensitivity, 1511, 0, 100}, {&sensitivity, 1274, 0, 20},
  };
  for (const Case& c : cases) {
    PressTo(*c.key, c.id);
    EXPECT_EQ((c.channel == 0 ? s.m_Channel1 : s.m_Channel2).m_nProbe, c.probe) << c.id;
  }
  EXPECT_EQ(s.m_nPowerVoltProbe, 1506);
  EXPECT_EQ(s.m_nPowerSensitivity, 1274);
  DebugCapture log;
  PressTo(voltProbe, 9);
  EXPECT_TRUE(log.Contains(") / CMeasurePowerVoltProbe::Action\r\n"));
  // The unknown option was logged and did not replace the stored value.
  EXPECT_EQ(s.m_nPowerVoltProbe, 1506);
  // The assignment's redraw programs both channels; 20 mV/A is not followed there.
  voltAmp.Update();
  // The same capture is still open, and the method name in the text tells this entry from the
  // earlier one.
  EXPECT_TRUE(log.Contains(") / CMeasurePowerVoltAmp::Update\r\n"));
  EXPECT_EQ(s.m_Channel2.m_nProbeUnit, 0);
  EXPECT_EQ(s.m_Channel1.m_nProbeUnit, 1);
  EXPECT_EQ(s.m_Channel2.m_nProbe, 1000);
  // Still the 20 written by the press on the sensitivity key; the redraw logs 1274 and leaves the
  // probe as it is.
  EXPECT_EQ(s.m_Channel1.m_nProbe, 20);
  voltProbe.Update();
  EXPECT_EQ(Shown(voltProbe), 1506u);
}

}  // namespace
