// The hidden key trackers with their access sequence, the factory calibration keys and
// the front-end tuning keys on the simulated board.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "menu/ButtonActionFactoryCal.h"
#include "menu/ButtonActionTuning.h"
#include "menu/tests/KeyFixture.h"
#include "platform/Files.h"
#include "platform/Registry.h"

namespace menu_test {
namespace {

// A key that counts its presses, standing in for a hidden menu page.
struct CountingKey : CScopeButton {
  void Action() override { ++presses; }
  int presses = 0;
};

// The trackers find their pages through the menu manager's slots, so an opened hidden menu shows
// up as a press of m_debug or m_tuning. The slots point at members of this fixture; KeyTest's
// destructor sets them back to null.
class FactoryCalTest : public KeyTest {
 protected:
  FactoryCalTest() {
    // The sequence state is static in each tracker class. Without this reset a half-entered or
    // rejected sequence from one test would carry into the next.
    CChannelHiddenKey::s_State = {};
    CAnalyzerHiddenKey::s_State = {};
    GetMenuManager().m_pPage[static_cast<size_t>(MenuPage::FactoryCalibration)] = &m_debug;
    GetMenuManager().m_pPage[static_cast<size_t>(MenuPage::FrontEndTuning)] = &m_tuning;
  }
  // The ASSERT needs a void function and leaves this helper alone on failure; the calling test
  // runs on.
  static void SetSequence(const std::string& text) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(kServiceRegistryKey, &key), platform::ERROR_SUCCESS);
    platform::RegSetString(key, kHiddenMenuKeysValue, text);
    platform::RegCloseKey(key);
  }
  CountingKey m_debug, m_tuning;
};

// X is a key code outside the default sequence, used as the wrong key.
constexpr int L = 68, R = 69, B = 40, N = 65, X = 82;  // the default sequence is L R B N
constexpr int kRedraw = -1;

TEST_F(FactoryCalTest, SequenceThenRedrawOpensTheHiddenMenu) {
  struct Case {
    std::vector<int> events;  // key codes; kRedraw runs Update
    int opened;
  };
  const Case cases[] = {
      {{L, R, B, N, kRedraw}, 1},
      {{L, L, R, B, N, kRedraw}, 1},           // the first key again keeps position 1
      {{L, R, 55, B, N, kRedraw}, 1},          // the tracker's own key changes nothing
      {{L, R, X, B, N, kRedraw}, 0},           // a wrong key in between
      {{L, R, B, kRedraw, N, kRedraw}, 0},     // an early redraw clears the sequence
      {{L, R, R, B, N, kRedraw}, 0},           // a repeated key rejects
      {{R, L, R, B, N, kRedraw}, 0},           // a reject blocks a new start
      {{R, kRedraw, L, R, B, N, kRedraw}, 1},  // until the redraw clears it
      {{L, B, R, N, kRedraw}, 0},
  };
  // Each pass builds new trackers, but their state is static. A case therefore starts clean
  // because the one before it ended with a redraw, and the comparison with an empty HiddenKeyState
  // at the end of the pass checks just that.
  for (const Case& c : cases) {
    CChannelHiddenKey channel;
    CAnalyzerHiddenKey analyzer;
    m_debug.presses = m_tuning.presses = 0;
    for (int e : c.events) {
      if (e == kRedraw) {
        // Both trackers are redrawn while the keys went to the channel tracker alone, so the
        // tuning page must stay closed even when the sequence is complete.
        channel.Update();
        analyzer.Update();
      } else {
        channel.KeyDown(e);
      }
    }
    EXPECT_EQ(m_debug.presses, c.opened) << ::testing::PrintToString(c.events);
    EXPECT_EQ(m_tuning.presses, 0);
    EXPECT_EQ(CChannelHiddenKey::s_State, (HiddenKeyState{}));
  }
  // The same four keys on the other tracker open the other page. The two classes keep separate
  // progress, so m_debug stays at 0 here.
  CAnalyzerHiddenKey analyzer;
  for (int e : {L, R, B, N}) analyzer.KeyDown(e);
  analyzer.Update();
  EXPECT_EQ(m_tuning.presses, 1);
  EXPECT_EQ(m_debug.presses, 0);
}

TEST_F(FactoryCalTest, SequenceComesFromTheRegistry) {
  // Nothing has been written to the registry value yet, so the default sequence is expected.
  EXPECT_EQ(ReadHiddenMenuKeys(), (std::array<int, 4>{L, R, B, N}));
  SetSequence("F1,F2,F4,82");
  // Names and plain numbers may be mixed: F1, F2 and F4 become 77, 53 and 50, while 82 is taken as
  // a key code as it stands. The order of the text is the order of the sequence.
  EXPECT_EQ(ReadHiddenMenuKeys(), (std::array<int, 4>{77, 53, 50, 82}));
  // The tracker is built after the value was written, so this does not settle whether a change
  // reaches a tracker that already exists.
  CChannelHiddenKey channel;
  for (int e : {77, 53, 50, 82}) channel.KeyDown(e);
  channel.Update();
  EXPECT_EQ(m_debug.presses, 1);
  // A repeated name, three names, five names and an unknown name each discard the whole text. The
  // default comes back complete; no valid part of the bad text is mixed into it.
  for (const char* bad : {"F1,F1,F2,F4", "F1,F2,F4", "F1,F2,F4,F5,F3", "F1,NOPE,F4,F5", ""}) {
    SetSequence(bad);
    EXPECT_EQ(ReadHiddenMenuKeys(), (std::array<int, 4>{L, R, B, N})) << bad;
  }
}

TEST_F(FactoryCalTest, ZeroAndOffsetKeysNeedAShownChannel) {
  CSettingArchive& s = Settings();
  s.m_Channel1.m_bShow = s.m_Channel2.m_bShow = 0;
  const int timeBase = s.m_nTimeBaseIndex;
  // With both channels hidden the keys must stop before their setup, so the time base has to stay
  // as it was, not just the calibration modes.
  CDebugCalNonInterZeroCh1().Action();
  CDebugCalOffsetCh2().Action();
  EXPECT_EQ(s.m_nTimeBaseIndex, timeBase);
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 0);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);

  // One shown channel is enough, and it need not be the key's own: channel 1 is on, channel 2's
  // key is pressed, and the key itself swaps which channel is shown.
  s.m_Channel1.m_bShow = 1;
  CDebugCalNonInterZero10kCh2().Action();
  EXPECT_EQ(s.m_Channel1.m_bShow, 0);
  EXPECT_EQ(s.m_Channel2.m_bShow, 1);
  EXPECT_EQ(s.m_nTimeBaseIndex, 17);
  EXPECT_EQ(s.m_nAcquireType, 4);
  EXPECT_EQ(s.m_nAverageCount, 16);
  // The trigger source counts channels from 1 while the hardware arrays count from 0, so channel 2
  // is source 2 here and index 1 below.
  EXPECT_EQ(s.m_nEdgeTriggerSource, 2);
  EXPECT_EQ(GetHardware().m_nCalInput[1], 1);
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 0);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 1);
  CDebugCalCancel().Action();
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);
}

TEST_F(FactoryCalTest, GainKeysShareOneRange) {
  CSettingArchive& s = Settings();
  // The two ranges differ on purpose. Channel 1's key has to carry its range 9 over to channel 2,
  // which starts at 3.
  s.SetVoltDivisionHw(0, 9, 0);
  s.SetVoltDivisionHw(1, 3, 0);
  CDebugCalNonInterAcGainCh1().Action();
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 9);
  EXPECT_EQ(s.m_nEdgeCoupling, 3);
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 4);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);
  CDebugCalCancel().Action();

  // The interleaved key of channel 2 reads channel 1's range for the edge coupling.
  for (const auto& [range1, coupling] : {std::pair{10, 1}, std::pair{11, 3}}) {
    // Only channel 1's range is set between the two passes, so the change of the coupling from 1
    // to 3 must come from it, although the key works on channel 2.
    s.SetVoltDivisionHw(0, range1, 0);
    CDebugCalInterGain key;
    key.m_nChannel = 1;
    key.Action();
    EXPECT_EQ(s.m_nEdgeCoupling, coupling) << range1;
    EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 4);
    CDebugCalCancel().Action();
  }
}

// Each DC-gain key shows its own channel at that channel's range, sets the step's kind
// word (1 without interleaving) and starts the engine of that channel only.
TEST_F(FactoryCalTest, DcGainKeysShowTheirChannelAndSetTheKindWord) {
  CSettingArchive& s = Settings();
  CDebugCalNonInterDcGainCh1 nonInter1;
  CDebugCalNonInterDcGainCh2 nonInter2;
  CDebugDP2_2CalInterDCGain inter1, inter2;
  // One class serves both interleaved keys and takes its channel from the field; the
  // non-interleaved keys have a class for each channel.
  inter1.m_nChannel = 0, inter2.m_nChannel = 1;
  const struct Case {
    const char* name;
    CScopeButton* key;
    // A non-interleaved key copies its range to the other channel, an interleaved one leaves it
    // alone. With channel 1 at 9 and channel 2 at 3, channel 1's keys leave channel 2 at 9 and at
    // 3 respectively.
    int channel, kind, otherRange;  // the other channel's range after the key
  } cases[] = {
      {"Ch1 non-interleaved", &nonInter1, 0, 1, 9},
      {"Ch2 non-interleaved", &nonInter2, 1, 1, 3},
      {"Ch1 interleaved", &inter1, 0, 0, 3},
      {"Ch2 interleaved", &inter2, 1, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key of the previous pass hid a channel and may have moved a range, so the whole starting
    // state is set up again.
    s.SetChannelShow(0, 1), s.SetChannelShow(1, 1);
    s.SetVoltDivisionHw(0, 9, 0);
    s.SetVoltDivisionHw(1, 3, 0);
    s.m_Channel1.SetPotA(9, 77), s.m_Channel2.SetPotA(3, 55);
    // The current values start at 0 and the stored ones differ (77 and 55), so a loaded value
    // shows both that the key loaded it and from which channel.
    s.m_Channel1.m_byCurPotA = s.m_Channel2.m_byCurPotA = 0;
    // The word starts as the opposite of what is expected, so a key that does not write it fails.
    s.m_bDcGainCalNonInterleaved = 1 - c.kind;
    c.key->Action();
    const CChannel& shown = *s.ChannelRecord(c.channel);
    const CChannel& other = *s.ChannelRecord(1 - c.channel);
    EXPECT_EQ(shown.m_bShow, 1);
    EXPECT_EQ(other.m_bShow, 0);
    EXPECT_EQ(shown.m_nVoltIndex, c.channel == 0 ? 9 : 3);
    EXPECT_EQ(other.m_nVoltIndex, c.otherRange);
    EXPECT_EQ(s.m_bDcGainCalNonInterleaved, c.kind);
    // An interleaved key loads the stored value of its channel's range; a non-interleaved key
    // leaves the current value at 0.
    EXPECT_EQ(shown.m_byCurPotA, c.kind ? 0 : (c.channel == 0 ? 77 : 55));
    // Both kinds run under mode 20, so the kind word is what tells them apart.
    EXPECT_EQ(GetHardware().m_SelfCal[c.channel].m_nCalMode, 20);
    EXPECT_EQ(GetHardware().m_SelfCal[1 - c.channel].m_nCalMode, 0);
    CDebugCalCancel().Action();
  }
}

// Started by its key, channel 2's engine takes the averaged acquisitions into its DC-gain
// step instead of finding its channel hidden and going idle.
TEST_F(FactoryCalTest, TheCh2DcGainKeysEngineRunsItsSteps) {
  CSettingArchive& s = Settings();
  s.SetVoltDivisionHw(1, 5, 0);
  CDebugCalNonInterDcGainCh2().Action();
  CSelfCalibration& engine = GetHardware().m_SelfCal[1];
  engine.m_nDcGainCount = 0;
  // The average is marked as complete, so the engine can use the record now instead of waiting for
  // further acquisitions.
  s.m_nAverageDone = s.m_nAverageCount;
  const std::vector<uint8_t> record(s.m_nRecordLength, 128);
  // One call counts one DC-gain step and leaves the mode at 20: the step was taken and the
  // calibration goes on.
  EXPECT_EQ(engine.Calibrating(record.data()), 1);
  EXPECT_EQ(engine.m_nCalMode, 20);
  EXPECT_EQ(engine.m_nDcGainCount, 1);
  CDebugCalCancel().Action();
}

TEST_F(FactoryCalTest, TriggerComparatorKeysSetTheirModes) {
  struct Case {
    CScopeButton* key;
    int channel, mode;
  };
  CDebugCalCh1TrigInterZero zero1;
  CDebugCalCh1TrigNonInterNegative negative1;
  CDebugCalCh2TrigInterPositive positive2;
  CDebugCalCh2TrigNonInterZero zero2;
  for (const Case& c : {Case{&zero1, 0, 6}, Case{&negative1, 0, 8}, Case{&positive2, 1, 13}, Case{&zero2, 1, 12}}) {
    c.key->Action();
    // The mode number tells the channels apart as well as the kind of step: the zero keys give 6
    // for channel 1 interleaved and 12 for channel 2 non-interleaved. It must land in the engine
    // of the key's own channel.
    EXPECT_EQ(GetHardware().m_SelfCal[c.channel].m_nCalMode, c.mode);
    EXPECT_EQ(Settings().ChannelRecord(c.channel)->m_nVoltIndex, 7);
    EXPECT_EQ(Settings().ChannelRecord(1 - c.channel)->m_bShow, 0);
    CDebugCalCancel().Action();
  }
}

TEST_F(FactoryCalTest, ExternalTriggerKeyStartsTheSweepAtItsStartWord) {
  CDebugCalExtTrig key;
  key.Action();
  // The word is read back from the simulated SPI device, which proves it was sent and not merely
  // stored.
  EXPECT_EQ(m_board.Spi().TriggerDac(), 0x48A8u);
  EXPECT_EQ(Settings().m_nTimeBaseIndex, 15);
  for (int channel = 0; channel < 2; ++channel) {
    // This key belongs to no channel. It starts the engine of each shown channel, and a hidden
    // channel's engine stays at 0.
    const int mode = Settings().ChannelRecord(channel)->m_bShow ? 18 : 0;
    EXPECT_EQ(GetHardware().m_SelfCal[channel].m_nCalMode, mode) << channel;
  }
  CDebugCalCancel().Action();
}

TEST_F(FactoryCalTest, EndCalSavesAndLocksTheCalibrationFiles) {
  for (const char* name : {"CalCh1.txt", "CalCh2.txt", "CalDual.txt"}) {
    std::ofstream(m_root.Host("NAND Flash") / name) << "old " << name;
  }
  CDebugCalStart().Action();
  EXPECT_EQ(Settings().m_Channel1.m_nProbe, 1);
  // Range 2 differs from the 5 that the end key must set, so the check on channel 1 cannot pass by
  // leftover state.
  Settings().SetVoltDivisionHw(0, 2, 0);
  CDebugCalEnd().Action();
  const CSettingArchive& s = Settings();
  EXPECT_EQ(s.m_Channel1.m_nVoltIndex, 5);
  EXPECT_EQ(s.m_Channel2.m_nVoltIndex, 5);
  EXPECT_EQ(s.m_Channel1.m_nProbe, 10);
  EXPECT_EQ(s.m_Channel2.m_nProbe, 10);
  EXPECT_TRUE(std::filesystem::exists(m_root.Host("NAND Flash") / "QuorlinEnv.dat"));
  for (const char* name : {"CalCh1", "CalCh2", "CalDual"}) {
    const std::string file = std::string("\\NAND Flash\\") + name + ".txt";
    const std::string backup = std::string("\\NAND Flash\\") + name + "_bk.txt";
    for (const std::string& path : {file, backup}) {
      // Equality, not a bit test: read-only must be the sole attribute of the file and of its
      // backup.
      EXPECT_EQ(platform::GetFileAttributes(path), platform::FILE_ATTRIBUTE_READONLY) << path;
    }
    std::ifstream a(m_root.Host("NAND Flash") / (std::string(name) + ".txt"));
    std::ifstream b(m_root.Host("NAND Flash") / (std::string(name) + "_bk.txt"));
    // The backup is compared with the file as it stands after the end key, so the test does not
    // depend on whether the old text was kept.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  }
  CDebugCalStart().Action();  // writable again for the next run
  EXPECT_EQ(platform::GetFileAttributes("\\NAND Flash\\CalCh1_bk.txt"), platform::FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FactoryCalTest, HorizontalCancelClearsTheWordOfTheCurrentState) {
  CSettingArchive& s = Settings();
  struct Case {
    int show2, timeBase;
    bool interleaved;
  };
  // The interleaved word applies with channel 2 hidden and a time base index up to 11. Index 12 is
  // past that limit, and with both channels shown even index 5 counts as non-interleaved.
  for (const Case& c : {Case{0, 11, true}, Case{0, 12, false}, Case{1, 5, false}}) {
    // Both words start at 7, so the one that must be left alone is checked as well as the one
    // cleared.
    s.m_nHorizCompInter = s.m_nHorizCompNonInter = 7;
    s.m_Channel1.m_bShow = 1;
    s.m_Channel2.m_bShow = c.show2;
    s.m_nTimeBaseIndex = c.timeBase;
    GetHardware().m_bHorizCalRunning = 1;
    CDebugHorizPosCancel().Action();
    EXPECT_EQ(s.m_nHorizCompInter, c.interleaved ? 0 : 7) << c.timeBase;
    EXPECT_EQ(s.m_nHorizCompNonInter, c.interleaved ? 7 : 0) << c.timeBase;
    EXPECT_EQ(GetHardware().m_bHorizCalRunning, 0);
  }
}

// The interleaved DC-gain key moves the trigger far left as the delay keys do: the delay
// taken, re-applied for the time base, and the "Delay = ..." notice on the screen.
TEST_F(FactoryCalTest, InterleavedDcGainKeyShowsTheDelayItSets) {
  CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  for (const int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    // Delay, notice time and info text are cleared in each pass, otherwise the second channel
    // could pass on what the first one left.
    s.SetDelay(0.0);
    s.m_nDelayValueNoticeTime = 0;
    view.ClearInfoText();
    CDebugDP2_2CalInterDCGain key;
    key.m_nChannel = channel;
    key.Action();
    EXPECT_EQ(s.m_nTimeBaseIndex, 11);
    EXPECT_EQ(s.GetDelay(), -100000.0);
    EXPECT_EQ(s.GetDelayValueNoticeTime(), CSettingArchive::MakeTimeStamp(platform::GetLocalTime()));
    GetHardware().m_Overlay.DrawValueNotice();
    std::string delay;
    // The caption is loaded through the menu manager, so the expected text follows the language in
    // use.
    GetMenuManager().LoadStringFormat(delay, 1031);
    EXPECT_EQ(view.InfoText(), delay + " = " + s.GetStringDelayValue(6));
    CDebugCalCancel().Action();
  }
}

TEST_F(FactoryCalTest, AChannelFieldOutsideZeroAndOneSetsNoMode) {
  CDebugCalInterGain gain;
  // The field indexes the two engines. The values 2 and -1 lie just beyond either end, and neither
  // may start an engine.
  gain.m_nChannel = 2;
  CDebugDP2_2CalInterDCGain dcGain;
  dcGain.m_nChannel = -1;
  gain.Action();
  dcGain.Action();
  EXPECT_EQ(GetHardware().m_SelfCal[0].m_nCalMode, 0);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);
}

// ===== Tuning keys

TEST_F(FactoryCalTest, ValueKeysClampAndAccelerate) {
  CSettingArchive& s = Settings();
  struct Case {
    std::function<std::unique_ptr<CScopeButton>()> make;
    int start;
    std::function<void(int)> set;
    int key, presses, expected;
  };
  auto& ch1 = s.m_Channel1;
  // The potentiometer cases store their start value at range 3 while range 4 is shown, and the key
  // still finds it because a group of ranges shares one value. The gain code is stored at range 4
  // itself.
  ch1.m_nVoltIndex = 4;
  const Case cases[] = {
      {[] { return std::make_unique<CTuneCh1AD5262B>(); }, 300, [&](int v) { ch1.SetPotB(3, static_cast<uint16_t>(v)); }, 65, 10, 256},
      {[] { return std::make_unique<CTuneCh1AD5262B>(); }, 505, [&](int v) { ch1.SetPotB(3, static_cast<uint16_t>(v)); }, 40, 3, 511},
      {[] { return std::make_unique<CTuneCh1AD8370>(); }, 120, [&](int v) { ch1.SetGainCode(4, static_cast<uint8_t>(v)); }, 40, 4, 127},
      {[] { return std::make_unique<CTuneCh1AD8370>(); }, 2, [&](int v) { ch1.SetGainCode(4, static_cast<uint8_t>(v)); }, 65, 2, 0},
      {[] { return std::make_unique<CTuneCh1AD5262A>(); }, 10, [&](int v) { ch1.SetPotA(3, static_cast<uint8_t>(v)); }, 40, 3, 16},
      {[] { return std::make_unique<CTuneDrdaModeFast>(); }, 5, [&](int v) { s.m_nDrdaFast = v; }, 40, 3, 7},
      {[] { return std::make_unique<CTuneDrdaModeSlow>(); }, 1, [&](int v) { s.m_nDrdaSlow = v; }, 65, 1, 0},
  };
  for (const Case& c : cases) {
    auto key = c.make();
    c.set(c.start);
    // Presses without a release form one hold whose steps grow: 10 goes to 11, 13 and 16. From 120
    // four presses would reach 130 and stop at 127; from 300 ten presses down stop at 256; from 2
    // two presses down stop at 0.
    for (int i = 0; i < c.presses; ++i) key->KeyDown(c.key);
    key->Update();
    EXPECT_EQ(key->m_strValue, std::to_string(c.expected)) << c.start;
  }
  // A release starts the next hold at one step again; other keys are ignored.
  CTuneCh1AD5262A key;
  // Worked through: 100, 101, 103, then the release, then one step to 104. Code 41 is neither
  // direction and changes nothing.
  ch1.SetPotA(3, 100);
  key.KeyDown(40);
  key.KeyDown(40);
  key.KeyUp(40);
  key.KeyDown(40);
  key.KeyDown(41);
  key.Update();
  EXPECT_EQ(key.m_strValue, "104");
}

TEST_F(FactoryCalTest, PotentiometerChangeShowsAtEveryRangeOfItsGroup) {
  CSettingArchive& s = Settings();
  CTuneCh2AD5262B key;
  s.m_Channel2.m_nVoltIndex = 8;
  for (int r : {7, 8, 9}) s.m_Channel2.SetPotB(r, 400);
  m_board.GetFpga().ClearWrites();
  key.KeyDown(40);
  // The key writes the register at once, before any Update. The value sits above seven low bits:
  // 401 << 7 is 0xC880.
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x34), 401u << 7);
  for (int r : {7, 8, 9}) {
    s.m_Channel2.m_nVoltIndex = r;
    key.Update();
    EXPECT_EQ(key.m_strValue, "401") << r;
    EXPECT_EQ(s.m_Channel2.m_wInterPotB[r], 401) << r;
  }
  // Range 10 lies outside the group of 7, 8 and 9, so the change must not show there.
  s.m_Channel2.m_nVoltIndex = 10;
  key.Update();
  EXPECT_NE(key.m_strValue, "401");

  CTuneCh1AD8370 gain;
  s.m_Channel1.m_nVoltIndex = 6;
  s.m_Channel1.SetGainCode(6, 50);
  gain.KeyDown(65);
  // The gain code goes out above eight low bits: 50 steps down to 49, and 49 << 8 is 0x3100.
  EXPECT_EQ(m_board.GetFpga().Register('B', 0x10), 49u << 8);
}

TEST_F(FactoryCalTest, SwitchesToggle) {
  CTuneTemperature temperature;
  temperature.Action();
  // The shown text is checked after Update, as on the screen, and the word in the settings record
  // beside it. The second press brings both back to 0.
  temperature.Update();
  EXPECT_EQ(temperature.m_strValue, "1");
  EXPECT_EQ(Settings().m_bTuneTemperature, 1);
  temperature.Action();
  temperature.Update();
  EXPECT_EQ(temperature.m_strValue, "0");
  CTuneDcTuning dc;
  dc.Action();
  dc.Update();
  EXPECT_EQ(dc.m_strValue, "1");
}

}  // namespace
}  // namespace menu_test
