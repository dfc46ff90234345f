// The channel page keys and the accelerated stepping of the direction keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "menu/tests/KeyFixture.h"

using namespace menu_test;
using settings_test::OffsetDac;

namespace {

// Key codes handed to KeyDown and KeyUp. On the offset keys 40 lowers m_nPosition and 65 raises
// it, so kUp counts towards negative positions.
constexpr int kUp = 40, kDown = 65;

// Adds nothing to KeyTest; it only gives the tests below a suite name of their own.
class ChannelKeyTest : public KeyTest {};

// ----- Stepping

TEST(KeyStepTest, MoveStoppingAtZeroStopsOncePerHold) {
  // result is the returned position, stopped the state left on the key. Landing on zero and
  // crossing it count alike: 4 - 4 is 0, and 3 - 4 would be -1 but is held at 0. Leaving zero is
  // no stop: from 0, a delta of -1 gives -1.
  struct Case {
    int start, delta;
    std::optional<int> result;
    bool stopped;
  } cases[] = {
      {10, -4, 6, false},  {4, -4, 0, true},   {3, -4, 0, true},   {-2, 5, 0, true},   {-5, 5, 0, true},
      {-6, 5, -1, false},  {0, -1, -1, false}, {0, 3, 3, false},   {7, 2, 9, false},   {-7, -2, -9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << c.delta);
    // A new key for each row, because the stop is remembered on the key and would freeze the rows
    // that follow.
    CScopeButton key;
    EXPECT_EQ(key_step::MoveStoppingAtZero(key, c.start, c.delta), c.result);
    EXPECT_EQ(key_step::StoppedAtZero(key), c.stopped);
    // Frozen until the release re-arms the key.
    if (c.stopped) {
      // The same call on a key that has not stopped would move: the row {0, 3} returns 3. Only the
      // remembered stop turns it into nullopt.
      EXPECT_EQ(key_step::MoveStoppingAtZero(key, 0, c.delta), std::nullopt);
    }
  }
}

// The n-th event of a hold moves by n codes; the hold stops once at zero and stays there;
// the stop renews no notice. From +10 the fourth event reaches zero (10, 9, 7, 4, 0).
TEST_F(ChannelKeyTest, OffsetHoldRampsAndStopsAtZero) {
  // positions holds the value after each event, stamped whether that event wrote the channel's
  // notice time. From -5 the steps 1 and 2 give -4 and -2; the third would reach 1, crosses zero
  // and so ends at 0 without a stamp.
  struct Case {
    int channel, start, code;
    std::vector<int> positions;
    std::vector<bool> stamped;
  } cases[] = {
      {0, 10, kUp, {9, 7, 4, 0, 0, 0}, {true, true, true, false, false, false}},
      {0, 0, kUp, {-1, -3, -6}, {true, true, true}},
      {1, -5, kDown, {-4, -2, 0, 0}, {true, true, false, false}},
      // The setter clamps; its own position notice then replaces the offset notice.
      {1, 190, kDown, {191, 192, 192}, {true, false, false}},
  };
  // In the row that starts at 190 the second event asks for 191 + 2 = 193 and gets 192, the upper
  // end of the range. That row never meets zero, so its missing stamps come from the clamp and not
  // from the stop.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channel << " " << c.start << " " << c.code);
    std::unique_ptr<CScopeButton> key;
    if (c.channel == 0) key = Make<CCh1Offset>(); else key = Make<CCh2Offset>();
    CChannel& record = c.channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2;
    // Each channel has its own notice time; a reference to the wrong one would read 0 in every
    // event.
    int32_t& stamp = c.channel == 0 ? Settings().m_nCh1OffsetNoticeTime : Settings().m_nCh2OffsetNoticeTime;
    record.m_nPosition = c.start;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      // Cleared before every event, so that a nonzero value below can only come from this event.
      stamp = 0;
      key->KeyDown(c.code);
      EXPECT_EQ(record.m_nPosition, c.positions[i]) << "event " << i + 1;
      EXPECT_EQ(stamp != 0, c.stamped[i]) << "event " << i + 1;
    }
    // Released: the next hold moves again, starting by one.
    key->KeyUp(c.code);
    // The release has to clear the repeat count as well as the stop at zero, or the next hold
    // would start with a larger step.
    EXPECT_EQ(key->m_nRepCnt, 0);
    const int before = record.m_nPosition;
    key->KeyDown(c.code);
    // The first step of a new hold is one code in either direction, even from the zero where the
    // last hold was stopped. The exception is the row resting at 192: its key pushes further
    // outwards, so nothing moves.
    EXPECT_EQ(std::abs(record.m_nPosition - before), before == 192 ? 0 : 1);
  }
  // Other codes do nothing at all.
  auto key = Make<CCh1Offset>();
  // 38 is neither of the two codes. The count staying at 0 shows that the event is not taken as
  // the start of a hold.
  key->KeyDown(38);
  EXPECT_EQ(key->m_nRepCnt, 0);
}

TEST_F(ChannelKeyTest, OffsetStepProgramsTheOffsetDac) {
  auto key = Make<CCh1Offset>();
  // Drops whatever building the key and the fixture wrote, so that the trace holds the writes of
  // the one key event.
  ClearTrace();
  key->KeyDown(kUp);
  const auto trace = Trace();
  // rfind with start position 0 can match only at the beginning, which makes it a prefix test. One
  // matching line is enough; neither its data nor its place in the trace is checked.
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("spi 8 ", 0) == 0; }));
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws > 0, true);
}

// ----- Option keys: Update selects the stored value, writes its page id, logs a value it
// cannot show.

TEST_F(ChannelKeyTest, UpdatesSelectTheStoredValueAndWriteThePageId) {
  // The first option of each key matters below: it is what stays selected when a stored value has
  // no option.
  auto on1 = Make<CCh1OnOff>({{1003, "Aus"}, {1002, "Ein"}});
  auto on2 = Make<CCh2OnOff>({{1286, "Aus"}, {1285, "Ein"}});
  auto unit1 = Make<CCh1ProbeUnit>({{1484, "Volt"}, {1485, "Amp."}});
  auto unit2 = Make<CCh2ProbeUnit>({{1486, "Volt"}, {1487, "Amp."}});
  auto coupling2 = Make<CCh2Coupling>({{1289, "AC"}, {1290, "DC"}});
  auto bandwidth1 = Make<CCh1Bandwidth>({{1017, "Aus"}, {1018, "10 kHz"}, {1019, "20 MHz"}});
  // One row sets one field and redraws one key. The two outcomes are independent: the probe unit 5
  // matches no option and is logged, yet page id 37 is still written.
  struct Case {
    CScopeButton* key;
    int32_t* field;
    int32_t value;
    uint32_t shown;  // 0: logged, index unchanged
    int16_t menuId;  // -1: not written
  } cases[] = {
      {on1.get(), &Settings().m_Channel1.m_bShow, 0, 1003, 1},
      {on2.get(), &Settings().m_Channel2.m_bShow, 1, 1285, 3},
      {unit1.get(), &Settings().m_Channel1.m_nProbeUnit, 1, 1485, 36},
      {unit2.get(), &Settings().m_Channel2.m_nProbeUnit, 5, 0, 37},
      {coupling2.get(), &Settings().m_Channel2.m_nCoupling, 0, 1289, -1},
      {coupling2.get(), &Settings().m_Channel2.m_nCoupling, 2, 0, -1},
      {bandwidth1.get(), &Settings().m_Channel1.m_nBandwidth, 2, 1019, -1},
      {bandwidth1.get(), &Settings().m_Channel1.m_nBandwidth, 3, 0, -1},
  };
  for (const Case& c : cases) {
    // Back to the first option, so that a key used in two rows does not start from the selection
    // of its earlier row.
    c.key->m_nIndex = 0;
    *c.field = c.value;
    // 99 is not the page id of any row, so finding it again proves that Update wrote none.
    Settings().m_nMenuCurrent = 99;
    // ExceptionLines counts what the log holds, so the lines of earlier rows have to go first.
    m_log.Clear();
    c.key->Update();
    // For a value that cannot be shown the expected id is that of option 0, the index set before
    // the call.
    EXPECT_EQ(Shown(*c.key), c.shown ? c.shown : c.key->m_vecOption[0].first);
    EXPECT_EQ(ExceptionLines(), c.shown ? 0 : 1);
    EXPECT_EQ(Settings().m_nMenuCurrent, c.menuId < 0 ? 99 : c.menuId);
  }
  // The log was last cleared for the final row, so the line found here belongs to the bandwidth
  // value 3.
  EXPECT_TRUE(m_log.Contains(") / CCh1Bandwidth::Update\r\n"));
}

// ----- Probe factor and unit

TEST_F(ChannelKeyTest, ProbeFactorFollowsIntoThePowerMeasurement) {
  // The ids differ between the channels while the order and the factors agree: three voltage
  // ratios, then four current sensitivities.
  const Options ch1 = {{1225, "1:1"}, {1226, "10:1"}, {1281, "100:1"}, {1489, "1,00 V/A"},
                       {1490, "0,100 V/A"}, {1491, "0,010 V/A"}, {1492, "0,001 V/A"}};
  const Options ch2 = {{1293, "1:1"}, {1294, "10:1"}, {1295, "100:1"}, {1493, "1,00 V/A"},
                       {1494, "0,100 V/A"}, {1495, "0,010 V/A"}, {1496, "0,001 V/A"}};
  // assignment decides which channel supplies the voltage: channel 1 with 1500, channel 2 with
  // 1501. A ratio chosen on the voltage channel changes voltProbe (10:1 gives 1504), a V/A value
  // chosen on the other one changes sensitivity (0,010 V/A gives 1511). A choice of the wrong kind
  // for its channel, such as 1490 on channel 1 with 1500, leaves 1503 and 1509 as they were.
  struct Case {
    int channel;
    int16_t assignment;
    uint32_t id;
    int factor;
    int16_t voltProbe, sensitivity;
  } cases[] = {
      {0, 1500, 1226, 10, 1504, 1509}, {0, 1500, 1490, 10, 1503, 1509}, {0, 1501, 1491, 100, 1503, 1511},
      {0, 1501, 1281, 100, 1503, 1509}, {1, 1501, 1294, 10, 1504, 1509}, {1, 1500, 1496, 1000, 1503, 1512},
      {1, 1500, 1295, 100, 1503, 1509},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Without the reset a row expecting 1503 or 1509 could see the values of the row before. The
    // assignment is written afterwards so that the reset does not overwrite it.
    ResetRecord();
    Settings().m_nPowerVoltAmp = c.assignment;
    std::unique_ptr<CScopeButton> key;
    if (c.channel == 0) key = Make<CCh1Probe>(ch1); else key = Make<CCh2Probe>(ch2);
    Choose(*key, c.id);
    // The channel's own factor is stored in each row, whether or not the power measurement takes
    // it. For a current option it is the reciprocal of the sensitivity: 0,001 V/A gives 1000.
    EXPECT_EQ((c.channel == 0 ? Settings().m_Channel1 : Settings().m_Channel2).m_nProbe, c.factor);
    EXPECT_EQ(Settings().m_nPowerVoltProbe, c.voltProbe);
    EXPECT_EQ(Settings().m_nPowerSensitivity, c.sensitivity);
  }
}

TEST_F(ChannelKeyTest, VoltUnitLimitsTheFactorAndAmpereShowsItAsSensitivity) {
  auto unit = Make<CCh1ProbeUnit>({{1484, "Volt"}, {1485, "Amp."}});
  auto probe = Make<CCh1Probe>({{1225, "1:1"}, {1226, "10:1"}, {1281, "100:1"}, {1489, "1,00 V/A"},
                                {1490, "0,100 V/A"}, {1491, "0,010 V/A"}, {1492, "0,001 V/A"}});
  CChannel& ch1 = Settings().m_Channel1;
  // 1000 exists only among the current options, so it shows which unit accepts it: ampere keeps
  // it, and changing back to volt brings it down to 100, the largest voltage ratio.
  ch1.m_nProbe = 1000;
  Choose(*unit, 1485);
  EXPECT_EQ(ch1.m_nProbeUnit, 1);
  EXPECT_EQ(ch1.m_nProbe, 1000);
  probe->Update();
  // The same factor reads differently by unit: 1000 appears as 0,001 V/A here, and further down
  // 100 appears as 100:1 and not as 0,010 V/A.
  EXPECT_EQ(probe->GetValueText(), "0,001 V/A");
  Choose(*unit, 1484);
  EXPECT_EQ(ch1.m_nProbeUnit, 0);
  EXPECT_EQ(ch1.m_nProbe, 100);
  probe->Update();
  EXPECT_EQ(Shown(*probe), 1281u);
  // 20:1 is accepted from elsewhere but no option shows it; 7 is logged.
  ch1.m_nProbe = 20;
  // With no option for 20 the key keeps its earlier selection, 1281, and no exception line may
  // appear.
  probe->Update();
  EXPECT_EQ(Shown(*probe), 1281u);
  EXPECT_EQ(ExceptionLines(), 0);
  // Unlike 20, 7 is not an accepted factor, so Update reports it.
  ch1.m_nProbe = 7;
  probe->Update();
  EXPECT_TRUE(m_log.Contains(") / CCh1Probe::Update\r\n"));
}

// ----- Channel on and off

TEST_F(ChannelKeyTest, OffMovesCursorMeasurementAndMathToWhatRemains) {
  auto off1 = Make<CCh1OnOff>({{1003, "Aus"}, {1002, "Ein"}});
  auto off2 = Make<CCh2OnOff>({{1286, "Aus"}, {1285, "Ein"}});
  CSettingArchive& s = Settings();
  // The two sources count differently: cursor source 1 and measurement source 0 both mean channel
  // 1. After the switch they must read 2 and 1, which both mean channel 2.
  s.m_nCursorSource = 1;
  s.m_nMeasureSource = 0;
  s.m_nMathMode = 1;
  // The sum needs both channels. With channel 1 gone, math has to move to a function that channel
  // 2 can feed alone.
  s.m_nMathFunction = 1080;  // channel 1 + channel 2
  Choose(*off1, 1003);
  EXPECT_EQ(s.m_Channel1.m_bShow, 0);
  EXPECT_EQ(s.m_bCh1Enabled, 0);
  EXPECT_EQ(s.m_nCursorSource, 2);
  EXPECT_EQ(s.m_nMeasureSource, 1);
  EXPECT_EQ(s.m_nMathFunction, 1183);  // channel 2's derivative
  EXPECT_EQ(GetScopeView().LastMessage(), Message(3040, 3200));
  EXPECT_TRUE(Woken());

  // The last channel: the cursors have nowhere to go; math still runs on the analyser.
  s.m_nMathMode = 0;
  s.m_nCursorSource = 2;
  Choose(*off2, 1286);
  // With both channels off the sources take their values for none, 4 for the cursors and 3 for the
  // measurement, and the cursor readout is hidden.
  EXPECT_EQ(s.m_nCursorSource, 4);
  EXPECT_EQ(s.m_bCursorReadout, 0);
  EXPECT_EQ(s.m_nMeasureSource, 3);

  // On again: the cursor and the measurement come back, math moves to a function of it.
  s.m_nMathFunction = 1174;  // channel 1's integral
  // Both sources point at channel 1, which is still off, so switching channel 2 on has to move
  // them: the function to 1183 and the FFT source to 1091.
  s.m_nFFTSource = 1090;
  // Despite its name off2 is simply channel 2's key; 1285 is its option for on.
  Choose(*off2, 1285);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_bCh2Enabled, 1);
  EXPECT_EQ(s.m_nCursorSource, 2);
  EXPECT_EQ(s.m_nMeasureSource, 1);
  EXPECT_EQ(s.m_nMathFunction, 1183);
  EXPECT_EQ(s.m_nFFTSource, 1091);
  // The channel switched on last is drawn in front, so the flag that favours channel 1 has to be
  // clear.
  EXPECT_EQ(GetHardware().m_Overlay.m_bCh1OnTop, 0);
  EXPECT_EQ(s.m_bRedrawRequest, 1);
}

// Both guards are checked on one key: a valid choice refused because of the display, and an index
// that has no option.
TEST_F(ChannelKeyTest, OffIsRefusedInTheXYDisplayAndAnUnknownIdIsLogged) {
  auto key = Make<CCh2OnOff>({{1286, "Aus"}, {1285, "Ein"}});
  // Acquisition mode 114 and format 116 together make the X-Y display, which needs both channels.
  Settings().m_nAcquisitionMode = 114;
  Settings().m_nXYMode = 116;
  Choose(*key, 1286);
  EXPECT_EQ(Settings().m_Channel2.m_bShow, 1);
  EXPECT_EQ(GetScopeView().LastMessage(), Message(3043, 3210));
  // Index 7 lies past the two options. Action has to log it and leave the channel as it is.
  key->m_nIndex = 7;
  key->Action();
  EXPECT_TRUE(m_log.Contains(") / CCh2OnOff::Action\r\n"));
  EXPECT_EQ(Settings().m_Channel2.m_bShow, 1);
}

// Stopped in Single sweep: channel 1's key clears the traces of the channels not shown,
// channel 2's key has no such call.
TEST_F(ChannelKeyTest, StoppedSingleClearsTracesOnlyThroughChannel1) {
  // left is the sample expected after the channel was switched off. The record is not reset
  // between the rows: channel 2 goes off first and keeps its 300, then channel 1's key clears its
  // own trace.
  CSettingArchive& s = Settings();
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  s.m_nTriggerMode = 1155;
  s.m_bRunning = 0;
  struct Case {
    bool channel1;
    uint16_t* trace;
    uint16_t left;
  } cases[] = {{false, overlay.m_pTraceCh2.get(), 300}, {true, overlay.m_pTraceCh1.get(), 0}};
  for (const Case& c : cases) {
    // A nonzero level over the whole trace; a single sample from the middle then tells whether it
    // was cleared.
    std::fill_n(c.trace, 1200, uint16_t{300});
    std::unique_ptr<CScopeButton> key;
    if (c.channel1) key = Make<CCh1OnOff>({{1003, "Aus"}, {1002, "Ein"}});
    else key = Make<CCh2OnOff>({{1286, "Aus"}, {1285, "Ein"}});
    key->SelectById(c.channel1 ? 1003 : 1286);
    key->Action();
    EXPECT_EQ(c.trace[600], c.left) << c.channel1;
  }
}

// ----- Invert, coupling, bandwidth

TEST_F(ChannelKeyTest, InvertKeepsTheTriggerLevelAndFlipsTheGlitchPolarity) {
  // Switching the inversion on and off again must bring level and polarity back to where they
  // started.
  auto key = Make<CCh1Invert>({{1015, "Aus"}, {1014, "Ein"}});
  CSettingArchive& s = Settings();
  // The level moves by twice the position: 10 + 2 * 48 = 106 with the inversion on, and 106 - 96 =
  // 10 once it is off. A position of 0 would hide the shift.
  s.m_Channel1.m_nPosition = 48;
  s.m_Channel1.m_nTriggerLevel = 10;
  // The polarity flips under this trigger type with channel 1 as the glitch source: 1126 becomes
  // 1127, and the second change turns it back.
  s.m_nTriggerType = 1104;
  s.m_nGlitchTriggerSource = 1;
  Choose(*key, 1014);
  EXPECT_EQ(s.m_Channel1.m_bInvert, 1);
  EXPECT_EQ(s.m_Channel1.m_nTriggerLevel, 106);
  EXPECT_EQ(s.m_nGlitchTriggerPolarity, 1127);
  Choose(*key, 1015);
  EXPECT_EQ(s.m_Channel1.m_bInvert, 0);
  EXPECT_EQ(s.m_Channel1.m_nTriggerLevel, 10);
  EXPECT_EQ(s.m_nGlitchTriggerPolarity, 1126);
}

TEST_F(ChannelKeyTest, CouplingAndBandwidthReprogramTheFrontEnd) {
  auto coupling = Make<CCh1Coupling>({{1006, "AC"}, {1007, "DC"}});
  auto bandwidth = Make<CCh2Bandwidth>({{1306, "Aus"}, {1307, "10 kHz"}, {1308, "20 MHz"}});
  // Both keys exist by now, so the trace starts empty and holds only what the coupling change
  // writes.
  ClearTrace();
  Choose(*coupling, 1006);
  EXPECT_EQ(Settings().m_Channel1.m_nCoupling, 0);
  auto trace = Trace();
  // The coupling has to produce both kinds of line, one starting with spi 2 and one starting with
  // B; their order is left open.
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("spi 2 ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("B ", 0) == 0; }));
  // Cleared again, so that a line from the coupling change cannot satisfy the bandwidth check.
  ClearTrace();
  Choose(*bandwidth, 1307);
  EXPECT_EQ(Settings().m_Channel2.m_nBandwidth, 1);
  trace = Trace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("spi 8 ", 0) == 0; }));
  EXPECT_GT(GetScopeView().m_nStatusBarUpdates, 0);
}

// ----- Root probe key and probe compensation

TEST_F(ChannelKeyTest, RootProbeActsOnTheFirstChannelShown) {
  // Despite its name m_nProbeCalChannel receives the index of the chosen option and not a channel:
  // 1226 gives 1, 1281 gives 2. The voltage range moves three indexes for each factor of ten, from
  // 5 at 1:1 to 8 at 10:1 and 11 at 100:1.
  CSettingArchive& s = Settings();
  struct Case {
    int ch1, ch2;
    uint32_t id;
    int channel;  // -1 none
    int factor, range;
    int32_t choice;
  } cases[] = {{1, 1, 1226, 0, 10, 8, 1}, {0, 1, 1281, 1, 100, 11, 2}, {0, 0, 1225, -1, 0, 0, 0}};
  for (const Case& c : cases) {
    ResetRecord();
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    // Both levels start away from zero, so that the reset to 0 on the acting channel and the
    // untouched 20 on the other can be told apart.
    s.m_Channel1.m_nTriggerLevel = s.m_Channel2.m_nTriggerLevel = 20;
    auto key = Make<ProbeCalCH>({{1225, "1:1"}, {1226, "10:1"}, {1281, "100:1"}});
    Choose(*key, c.id);
    EXPECT_EQ(s.m_nProbeCalChannel, c.choice);
    for (int ch = 0; ch < 2; ++ch) {
      const CChannel& r = ch == 0 ? s.m_Channel1 : s.m_Channel2;
      // The channel that was not chosen must keep factor 1, range 5 and its level. With no channel
      // shown that holds for both.
      EXPECT_EQ(r.m_nProbe, ch == c.channel ? c.factor : 1) << c.id << " " << ch;
      EXPECT_EQ(r.m_nVoltIndex, ch == c.channel ? c.range : 5) << c.id << " " << ch;
      EXPECT_EQ(r.m_nTriggerLevel, ch == c.channel ? 0 : 20) << c.id << " " << ch;
    }
    // The view has to agree with the record. A channel of -1 has no view entry to ask for.
    if (c.channel >= 0) {
      EXPECT_EQ(GetScopeView().KeyVoltDivIndex(c.channel), c.range);
    }
  }
}

TEST_F(ChannelKeyTest, ProbeCompensationRunsOneChannelAndOffRestoresBoth) {
  CSettingArchive& s = Settings();
  // Plain keys that fill the first three places of the page. The first two show how the
  // compensation locks its neighbours.
  auto f1 = Make<CScopeButton>(), f2 = Make<CScopeButton>(), f3 = Make<CScopeButton>();
  auto rootProbe = Make<ProbeCalCH>({{1225, "1:1"}, {1226, "10:1"}, {1281, "100:1"}});
  auto key = Make<CChProbeCal>({{1012, "Aus"}, {1338, "Kanal 1"}, {1375, "Kanal 2"}});
  Page(MenuPage::Channel, {f1.get(), f2.get(), f3.get(), rootProbe.get(), key.get()});
  // Each row runs the compensation on one channel and expects the other to be hidden. The edge
  // source is 1 for channel 1 and 0 for channel 2.
  struct Case {
    uint32_t id;
    int ch1Shown, ch2Shown, edgeSource;
    int32_t compChannel;
    int ch1Range, ch2Range;  // with root choice 2 (100:1)
    int cursorSource, measureSource;  // from channel 1, as a fresh record has them
  } cases[] = {{1338, 1, 0, 1, 1, 11, 5, 1, 0}, {1375, 0, 1, 0, 2, 5, 11, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ResetRecord();
    // Has to follow the reset. It stands for the root key's 100:1 option, whose range is 11; the
    // other channel stays at 5.
    s.m_nProbeCalChannel = 2;
    Choose(*key, c.id);
    // Starting the compensation makes 51 the current page id, which Update reads later to decide
    // about the root probe key.
    EXPECT_EQ(s.m_nMenuCurrent, 51);
    EXPECT_EQ(s.m_Channel1.m_bShow, c.ch1Shown);
    EXPECT_EQ(s.m_Channel2.m_bShow, c.ch2Shown);
    EXPECT_EQ(s.m_nEdgeTriggerSource, c.edgeSource);
    // The cursor and the measurements stay on the channel shown.
    EXPECT_EQ(s.m_nCursorSource, c.cursorSource);
    EXPECT_EQ(s.m_nMeasureSource, c.measureSource);
    EXPECT_EQ(s.m_nTimeBaseIndex, 15);
    EXPECT_EQ(s.m_Channel1.m_nPosition, 144);
    EXPECT_EQ(s.m_Channel2.m_nPosition, 144);
    // The chosen channel, and only it, gets the root probe's range.
    EXPECT_EQ(s.m_Channel1.m_nVoltIndex, c.ch1Range);
    EXPECT_EQ(s.m_Channel2.m_nVoltIndex, c.ch2Range);
    EXPECT_EQ(g_nProbeCompChannel, c.compChannel);
    // The member holds the channel number, 1 or 2, and not merely on or off.
    EXPECT_EQ(GetHardware().m_bProbeCompOutput, c.compChannel);
    EXPECT_EQ(rootProbe->m_bEnable, 1);
    EXPECT_EQ(f1->m_bEnable, 0);
    EXPECT_EQ(f2->m_bEnable, 0);
    // Update has to find the option again from the running compensation, without help from the
    // record's root choice, which is 2 in both rows.
    key->Update();
    EXPECT_EQ(Shown(*key), c.id);
  }
  // An easily recognised value for the log line below. The line shows the ids before the change;
  // afterwards the current one is 0 and not 9.
  s.m_nMenuPrevious = 9;
  Choose(*key, 1012);
  EXPECT_TRUE(m_log.Contains(">>>>> Menu Prev 9 Curr 51\r\n"));
  EXPECT_EQ(s.m_nMenuCurrent, 0);
  // Off sets both channels to the same fixed state, 10:1 with its range 8, whatever the run left
  // behind: the last row had ranges 5 and 11.
  for (const CChannel* r : {&s.m_Channel1, &s.m_Channel2}) {
    EXPECT_EQ(r->m_nProbe, 10);
    EXPECT_EQ(r->m_nVoltIndex, 8);
    EXPECT_EQ(r->m_nPosition, 0);
    EXPECT_EQ(r->m_nTriggerLevel, 0);
  }
  EXPECT_EQ(g_nProbeCompChannel, 0);
  EXPECT_EQ(GetHardware().m_bProbeCompOutput, 0);
  EXPECT_EQ(rootProbe->m_bEnable, 0);
  EXPECT_EQ(f1->m_bEnable, 1);
  EXPECT_EQ(f2->m_bEnable, 1);
  // Off and not on the compensation page: every redraw keeps the root probe key disabled.
  rootProbe->m_bEnable = 1;
  // The flag was set by hand just before, so the 0 that follows must come from this Update alone.
  key->Update();
  EXPECT_EQ(rootProbe->m_bEnable, 0);
  EXPECT_EQ(Shown(*key), 1012u);
  // The same redraw with page id 51: now the root probe key stays enabled although the
  // compensation is off.
  s.m_nMenuCurrent = 51;
  rootProbe->m_bEnable = 1;
  key->Update();
  EXPECT_EQ(rootProbe->m_bEnable, 1);
}

// The output word reaches the FPGA control word (bit 12) and the relay word pulse.
TEST_F(ChannelKeyTest, ProbeCompensationSwitchPulsesTheRelayAndWakes) {
  // Only the switch itself is traced here; no key or page is involved.
  ClearTrace();
  SetProbeCompensation(2);
  EXPECT_EQ(g_nProbeCompChannel, 2);
  EXPECT_EQ(GetHardware().m_bProbeCompOutput, 2);
  EXPECT_TRUE(Woken());
  // The first relay word carries the compensation-on bit.
  const auto trace = Trace();
  // An assertion that ends the test, since front() on an empty vector is undefined.
  ASSERT_FALSE(trace.empty());
  ASSERT_EQ(trace.front().rfind("spi 2 ", 0), 0u);
  // The first six characters are the prefix checked above; the rest is read as a hexadecimal word.
  EXPECT_NE(std::stoul(trace.front().substr(6), nullptr, 16) & settings_test::kProbeCompOn, 0u);
  EXPECT_NE(GetHardware().BuildControlWord() & 0x1000, 0);
  // The control word is built anew from the current state, so the bit has to vanish with the
  // output.
  SetProbeCompensation(0);
  EXPECT_EQ(GetHardware().BuildControlWord() & 0x1000, 0);
}

}  // namespace
