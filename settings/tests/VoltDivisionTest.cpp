// Trigger levels (comparator and external-trigger DAC words) and the channel setters:
// volts/div, position, offset, gain and fine gain.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// The notice stamps that the trigger-limit notice clears.
using Stamp = int32_t CSettingArchive::*;
constexpr Stamp kClearedByTriggerLimit[] = {
    &CSettingArchive::m_nCh1OffsetNoticeTime,       &CSettingArchive::m_nCh2OffsetNoticeTime,
    &CSettingArchive::m_nDelayValueNoticeTime,      &CSettingArchive::m_nCursorNoticeTime,
    &CSettingArchive::m_nHorizontalLimitNoticeTime, &CSettingArchive::m_nMathNoticeTime,
    &CSettingArchive::m_nEventNoticeTime,           &CSettingArchive::m_nDelayNoticeTime,
    &CSettingArchive::m_nCh1PositionNoticeTime,     &CSettingArchive::m_nCh2PositionNoticeTime};

class TriggerLevelTest : public FrontEndTest {
 protected:
  void SetNotices(int32_t value) {
    for (Stamp stamp : kClearedByTriggerLimit) Settings().*stamp = value;
    Settings().m_nTriggerLimitNoticeTime = 0;
  }
  bool OnlyTriggerLimitNotice() {
    for (Stamp stamp : kClearedByTriggerLimit) {
      if (Settings().*stamp != 0) return false;
    }
    return Settings().m_nTriggerLimitNoticeTime == CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  }
  // Distinct comparator words for channel 1 (non-interleaved set): rising zero 0x8700,
  // positive 0x8A00, negative 0x8100 (-6 per code); falling zero 0x8600, positive
  // 0x8900, negative 0x8300 (-4 per code).
  void SetComparatorWords() {
    const uint16_t words[6] = {0x8700, 0x8A00, 0x8100, 0x8600, 0x8900, 0x8300};
    std::copy(std::begin(words), std::end(words), Settings().m_nTrigCalNonInter);
  }
};

// External trigger: 1426 at level 0, 3517 at -480, 1013 at +480 (the default words).
TEST_F(TriggerLevelTest, ExternalLevelWordsFromTheCalibrationLine) {
  const struct {
    int level;
    int stored;
    DWORD word;
    bool notice;
  } cases[] = {
      {-240, -240, 2471, false},  // 1426 + 240 x (3517 - 1426) / 480 = 2471.5
      {0, 0, 1426, false},       {480, 480, 1013, false},  {-480, -480, 3517, false},
      {500, 480, 1013, true},    {-481, -480, 3517, true}, {96, 96, 1343, false},  // 1426 - 96 x 413 / 480
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    SetNotices(7);
    ClearTrace();
    Settings().SetTriggerLevelPosition(c.level);
    EXPECT_EQ(Trace(), std::vector<std::string>{TriggerDac(c.word)});
    EXPECT_EQ(Settings().m_nTriggerLevelPosition, c.stored);
    EXPECT_EQ(Settings().m_nTriggerDacValue, static_cast<int32_t>(c.word));
    EXPECT_EQ(OnlyTriggerLimitNotice(), c.notice);
  }
}

TEST_F(TriggerLevelTest, ExternalLevelTextHasTheOppositeSign) {
  std::string text;
  Settings().m_nTriggerLevelPosition = -48;
  EXPECT_EQ(Settings().GetTriggerLevelString(text), "500.00 mV");
  Settings().m_nTriggerLevelPosition = 480;
  EXPECT_EQ(Settings().GetTriggerLevelString(text), "-5.00 V");
  EXPECT_EQ(text, "-5.00 V");
}

// Channel 1 as the trigger source: the comparator words of the edge the comparator
// watches; an inverted channel is watched on the other edge.
TEST_F(TriggerLevelTest, ComparatorWordsOfTheEdgeInUse) {
  SetComparatorWords();
  const struct {
    int invert;
    int slope;
    DWORD word;
  } cases[] = {
      {0, 1116, 0x8700 + 96 * 6},  // rising, upright: rising words
      {0, 1117, 0x8600 + 96 * 4},  // falling, upright: falling words
      {1, 1116, 0x8600 + 96 * 4},  // rising, inverted: falling words
      {1, 1117, 0x8700 + 96 * 6},  // falling, inverted: rising words
      {0, 1118, 0x8680 + 96 * 5},  // other slopes: both edges' mean
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "invert " << c.invert << " slope " << c.slope);
    Settings().m_Channel1.m_bInvert = c.invert;
    Settings().SetEdgeSlope(c.slope);
    EXPECT_EQ(Settings().GetEdgeSlope(), c.slope);
    ClearTrace();
    Settings().SetTriggerLevelHw(0, 96);
    EXPECT_EQ(Trace(), std::vector<std::string>{TriggerDac(c.word)});
    EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 96);
    EXPECT_EQ(GetScopeView().m_dTriggerLevel[0], 96.0);
    EXPECT_EQ(Settings().m_nTriggerDacCh1, static_cast<int32_t>(c.word));
  }
  // The slope code the comparator got for the inverted channel.
  Settings().m_Channel1.m_bInvert = 1;
  Settings().SetEdgeSlope(1116);
  EXPECT_EQ((Settings().m_TriggerModeRegister >> 7) & 7, 1);
}

TEST_F(TriggerLevelTest, OnlyTheSourceChannelWritesTheComparator) {
  SetComparatorWords();
  Settings().SetTriggerLevelHw(1, 100);  // channel 2, while channel 1 is the source
  EXPECT_TRUE(Trace().empty());
  EXPECT_EQ(Settings().m_Channel2.m_nTriggerLevel, 100);
  EXPECT_EQ(GetScopeView().m_dTriggerLevel[1], 100.0);

  SetNotices(7);
  Settings().SetTriggerLevelHw(0, -300);
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, -288);
  EXPECT_TRUE(OnlyTriggerLimitNotice());
  EXPECT_EQ(Trace(), std::vector<std::string>{TriggerDac(0x8700 - 288 * 6)});

  Settings().SetTriggerLevelHw(2, 10);  // no such channel
  EXPECT_EQ(ExceptionLines(), 1);
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::SetTriggerLevelHw\r\n"));
}

TEST_F(TriggerLevelTest, ComparatorWordIsClampedAndStoredForAChannelSource) {
  const struct {
    unsigned word;
    DWORD written;
  } cases[] = {{0x7F00, 0x8000}, {0x9100, 0x8FFF}, {0x8123, 0x8123}};
  for (const auto& c : cases) {
    ClearTrace();
    Settings().SetTriggerLevelDac(c.word);
    EXPECT_EQ(Trace(), std::vector<std::string>{TriggerDac(c.written)});
    EXPECT_EQ(Settings().m_nTriggerDacCh1, static_cast<int32_t>(c.written));
  }
  Settings().m_nEdgeTriggerSource = 2;
  Settings().SetTriggerLevelDac(0x8555);
  EXPECT_EQ(Settings().m_nTriggerDacCh1, 0x8123);
  EXPECT_EQ(Settings().m_nTriggerDacCh2, 0);
}

// A product that comes out negative becomes a 16-bit word through a signed integer
// (and is then clamped to the comparator's range).
TEST_F(TriggerLevelTest, NegativeProductsConvertThroughASignedWord) {
  const uint16_t words[6] = {0x0100, 0x0000, 0xFFFF, 0x0100, 0x0000, 0xFFFF};
  std::copy(std::begin(words), std::end(words), Settings().m_nTrigCalNonInter);
  Settings().SetTriggerLevelHw(0, 288);  // 256 - 288 x 65535 / 384 < 0; its low 16 bits are 0x4101
  EXPECT_EQ(Trace(), std::vector<std::string>{TriggerDac(0x8000)});
}

TEST_F(TriggerLevelTest, ChannelOffsetTextIsTheLevelAboveTheZeroLine) {
  std::string text;
  Settings().m_Channel1.m_nTriggerLevel = 48;
  Settings().m_Channel1.m_nPosition = 24;
  EXPECT_EQ(Settings().GetChannelOffsetString(text, 0), "1.50 V");  // range 5: 1 V a division
  Settings().m_Channel1.m_bInvert = 1;
  EXPECT_EQ(Settings().GetChannelOffsetString(text, 0), "-500.00 mV");
  Settings().m_Channel2.m_nProbe = 10;
  Settings().m_Channel2.m_nVoltIndex = 8;
  Settings().m_Channel2.m_nTriggerLevel = -96;
  EXPECT_EQ(Settings().GetChannelOffsetString(text, 1), "-2.00 V");
}

class VoltDivisionTest : public TriggerLevelTest {};

// The trigger level keeps its voltage when the volts/div halves: 48 codes at 1 V/div
// are 96 codes at 500 mV/div.
TEST_F(VoltDivisionTest, NewRangeKeepsTheTriggerVoltage) {
  SetComparatorWords();
  const struct {
    int position;
    int level;
    int range;
    int expected;
  } cases[] = {
      {0, 48, 6, 96},   {10, 38, 6, 86},         {0, 48, 4, 24},          {0, -50, 4, -25},
      {0, 100, 7, 288}, {0, INT32_MAX, 13, 288}, {0, INT32_MIN, 13, -288}};  // a damaged stored level is clamped
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " " << c.level << " range " << c.range);
    Settings().m_Channel1.m_nVoltIndex = 5;
    Settings().m_Channel1.m_nPosition = c.position;
    Settings().m_Channel1.m_nTriggerLevel = c.level;
    ClearTrace();
    Settings().SetVoltDivisionHw(0, c.range, 0);
    EXPECT_EQ(Settings().m_Channel1.m_nVoltIndex, c.range);
    EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, c.expected);
    EXPECT_EQ(Trace().back(), TriggerDac(0x8700 + c.expected * 6));
    EXPECT_TRUE(m_log.Contains(">> ==SET Volt =\r\n\r\n"));
  }
}

TEST_F(VoltDivisionTest, ChannelOneFromRange5To6WritesEveryWordInOrder) {
  SetComparatorWords();
  Settings().m_Channel1.m_nTriggerLevel = 48;
  Settings().SetHC595(1, 0);
  ClearTrace();
  Settings().SetVoltDivisionHw(0, 6, 0);
  // Channel 1's latch moves: the pulse word although channel 2's pattern did not change.
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         Shift(Ch2Bits(kPulsePattern[5]) | kNoiseRejection | kSourceCh1),
                         Shift(Ch2Bits(kHoldPattern[5]) | kNoiseRejection | kSourceCh1),
                         Adc(1, 128 | 100 << 8),
                         OffsetDac(0x4820),
                         RegB(0x10, 11 << 8),
                         RegB(0x20, 0x2500),
                         RegB(0x30, 165 << 7),
                         RegB(0x30, 380 << 7),
                         TriggerDac(0x8700 + 96 * 6),
                     }));
}

TEST_F(VoltDivisionTest, ApplyAndStepSplitTheProgramming) {
  SetComparatorWords();
  Settings().m_Channel1.m_nTriggerLevel = 48;
  GetScopeView().m_dTriggerLevel[0] = 47.6;
  Settings().SetHC595(1, 0);
  ClearTrace();
  Settings().ApplyVoltDivisionHw(0, 4, 0);  // no trigger level
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(trace.size(), 7u);  // hold word, fine gain, offset, four front-end registers
  EXPECT_EQ(trace.back(), RegB(0x30, 380 << 7));
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 48);

  // Held key: relays, offset and the level rounded from the view's unrounded one.
  Settings().m_Channel1.m_nVoltIndex = 5;
  ClearTrace();
  Settings().StepVoltDivisionHw(0, 6, 0);
  trace = Trace();
  ASSERT_EQ(trace.size(), 5u);  // pulse, hold, fine gain, offset, trigger DAC
  EXPECT_EQ(trace[3], OffsetDac(0x4820));
  EXPECT_EQ(trace[4], TriggerDac(0x8700 + 95 * 6));  // 47.6 x 2 = 95.2
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 95);
  EXPECT_DOUBLE_EQ(GetScopeView().m_dTriggerLevel[0], 95.2);
  EXPECT_TRUE(m_log.Contains(">> ==SET Trigger level ChangeV== offset: 95\r\n\r\n"));
  Settings().StepVoltDivisionHw(0, 5, 0);
  EXPECT_NEAR(GetScopeView().m_dTriggerLevel[0], 47.6, 1e-9);
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, 48);
}

// A range or channel outside its table is refused with the exception line; nothing is
// written.
TEST_F(VoltDivisionTest, RangeOrChannelOutsideTheTableIsRefused) {
  for (auto [channel, range] : {std::pair{0, 14}, std::pair{1, -1}, std::pair{2, 5}}) {
    SCOPED_TRACE(::testing::Message() << channel << " " << range);
    ClearTrace();
    Settings().SetVoltDivisionHw(channel, range, 0);
    Settings().ApplyVoltDivisionHw(channel, range, 0);
    Settings().StepVoltDivisionHw(channel, range, 0);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(ExceptionLines(), 3);
  }
  EXPECT_EQ(Settings().m_Channel1.m_nVoltIndex, 5);
  EXPECT_EQ(Settings().m_Channel2.m_nVoltIndex, 5);
}

TEST_F(VoltDivisionTest, VoltDivisionIncludesTheProbeFactor) {
  Settings().m_Channel2.m_nVoltIndex = 13;
  Settings().m_Channel2.m_nProbe = 10;
  EXPECT_FLOAT_EQ(Settings().GetVoltDivision(1), 0.02f);
  Settings().m_Channel2.m_nProbe = 5;
  EXPECT_EQ(Settings().GetVoltDivision(1), 0.0f);
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::GetVoltDivision\r\n"));
  EXPECT_EQ(Settings().GetVoltDivision(2), 0.0f);
}

class PositionTest : public TriggerLevelTest {};

// Calibrated: (top - bottom) x position / 385 + zero, the span turned over for an
// inverted channel; channel 1's range 5 words: zero 0x4820, top 0x4451, bottom 0x4BF5.
TEST_F(PositionTest, OffsetWordFromTheCalibratedSpan) {
  const struct {
    int channel;
    int position;
    int invert;
    int bandwidth;
    DWORD word;
  } cases[] = {
      {0, 0, 0, 0, 0x4820},
      {0, 96, 0, 0, 0x4820 + (0x4451 - 0x4BF5) * 96 / 385},
      {0, -96, 1, 0, 0x4820 + (0x4BF5 - 0x4451) * -96 / 385},
      {1, 192, 0, 0, 0x8820 + (0x85C1 - 0x8D73) * 192 / 385},  // channel 2, range 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channel << " " << c.position << " invert " << c.invert);
    CChannel& record = *Settings().ChannelRecord(c.channel);
    record.m_bInvert = c.invert;
    ClearTrace();
    Settings().SetChannelPosition(c.channel, c.position, 0);
    EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(c.word)});
    EXPECT_EQ(record.m_nPosition, c.position);
    EXPECT_EQ(record.m_wCurOffset, c.word);
  }
}

TEST_F(PositionTest, UncalibratedRangeUsesTheDefaultStep) {
  Settings().m_Channel1.m_wOffsetBottom[5] = 0x4000;  // no offset calibration
  Settings().SetChannelPosition(0, 96, 0);
  EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(0x4820 + 96)});
  EXPECT_TRUE(m_log.Contains("use a default step size. please run a calibrtaion\r\n"));

  // With the 10 kHz limit the 10 kHz zero word; a word below the DAC range is clamped.
  Settings().m_Channel1.m_nBandwidth = 1;
  Settings().m_Channel1.m_wZeroOffset10k[5] = 0x4010;
  ClearTrace();
  Settings().SetChannelPosition(0, -96, 0);
  EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(0x4000)});

  // A word that comes out negative wraps through a signed integer before the clamp.
  Settings().m_Channel1.m_wZeroOffset10k[5] = 0x0010;
  ClearTrace();
  Settings().SetChannelPosition(0, -192, 0);  // 16 - 192 < 0: its low 16 bits lie above 0x4FFF
  EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(0x4FFF)});
}

TEST_F(PositionTest, PositionIsClampedWithANoticeUnlessAutoScaleTracks) {
  const int32_t now = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  Settings().SetChannelPosition(0, 250, 0);
  EXPECT_EQ(Settings().m_Channel1.m_nPosition, 192);
  EXPECT_EQ(Settings().m_nCh1PositionNoticeTime, now);

  Settings().m_nCh2PositionNoticeTime = 0;
  Settings().m_bAutoScaleTracking = 1;
  Settings().SetChannelPosition(1, -250, 0);
  EXPECT_EQ(Settings().m_Channel2.m_nPosition, -192);
  EXPECT_EQ(Settings().m_nCh2PositionNoticeTime, 0);
}

TEST_F(PositionTest, MovingTheTraceMovesTheTriggerLevelAndClearsRollTraces) {
  SetComparatorWords();
  const int redraws = GetMenuManager().m_nSoftKeyRedraws;
  Settings().m_Channel1.m_nTriggerLevel = 10;
  Settings().SetChannelPosition(0, 30, 1);
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, -20);
  EXPECT_EQ(Trace().back(), TriggerDac(0x8700 - 20 * 6));
  Settings().m_Channel1.m_bInvert = 1;
  Settings().SetChannelPosition(0, 40, 1);
  EXPECT_EQ(Settings().m_Channel1.m_nTriggerLevel, -10);
  EXPECT_EQ(GetMenuManager().m_nSoftKeyRedraws, redraws + 2);

  // In roll mode a running record starts afresh: the trace store is cleared.
  auto& trace = GetHardware().m_Overlay.m_pTraceCh1[0];
  Settings().m_nAcquisitionMode = 112;
  trace = 77;
  Settings().SetChannelPosition(0, 0, 0);  // roll mode counts only once boot is complete
  EXPECT_EQ(trace, 77);
  GetHardware().m_bBootComplete = 1;
  Settings().SetChannelPosition(0, 0, 0);
  EXPECT_EQ(trace, 0);
  trace = 77;
  Settings().m_bRunning = 0;
  Settings().SetChannelPosition(0, 0, 0);
  EXPECT_EQ(trace, 77);
}

class CalibrationHelperTest : public TriggerLevelTest {};

TEST_F(CalibrationHelperTest, OffsetLeavingTheDacRangeFailsTheCalibration) {
  Settings().m_bSelfCalRunning = 1;
  Settings().m_nMenuCurrent = 48;
  Settings().m_nMenuPrevious = 12;
  GetHardware().m_SelfCal[1].m_nCalMode = 2;
  const uint64_t start = Now();
  Settings().SetChannelOffsetHw(1, 0x9000, 1);
  EXPECT_EQ(Now() - start, 50u);
  EXPECT_EQ(GetScopeView().LastMessage(), "Offset-Abgleich fehlgeschlagen, Kanal2-Offset : 0x8FFF / Calibration Message");
  EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(0x8820)});
  EXPECT_EQ(Settings().m_Channel2.m_wCurOffset, 0x8820);
  EXPECT_EQ(Settings().m_bCalibrationChanged, 1);
  EXPECT_EQ(Settings().m_bOffsetCalFailed, 1);
  EXPECT_EQ(Settings().m_nMenuCurrent, 12);
  EXPECT_EQ(GetHardware().m_SelfCal[1].m_nCalMode, 0);

  // Relative steps start from the last word; below the range is the other message.
  ClearTrace();
  Settings().SetChannelOffsetHw(0, -0x30, 0);
  EXPECT_EQ(Trace(), std::vector<std::string>{OffsetDac(0x4820 - 0x30)});
  Settings().m_Channel1.m_wCurOffset = 0x4010;
  Settings().SetChannelOffsetHw(0, -0x20, 0);
  EXPECT_EQ(GetScopeView().LastMessage(), "Offset-Abgleich fehlgeschlagen, Kanal1-Offset : 0x4000 / Calibration Message");
  Settings().SetChannelOffsetHw(3, 0, 1);
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::SetChannelOffsetHw\r\n"));
}

TEST_F(CalibrationHelperTest, ImpossibleGainCodesFallBack) {
  Settings().m_Channel1.m_byCurGainCode = 0x21;
  Settings().SetChannelGainHw(0, 200);
  // No language library is loaded: the German text compiled into the program is shown.
  EXPECT_EQ(GetScopeView().LastMessage(), "AD8370: 0x80 / Calibration Message");
  EXPECT_EQ(Trace(), (std::vector<std::string>{Adc(1, 100 | 100 << 8), RegB(0x10, 0x21 << 8)}));
  EXPECT_EQ(Settings().m_Channel1.m_byGainCode[5], 0x21);
  EXPECT_EQ(Settings().m_Channel1.m_byInterGainCode[5], 0x21);
  EXPECT_EQ(Settings().m_bCalibrationChanged, 1);

  ClearTrace();
  Settings().SetChannelGainHw(1, 0x5A);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegB(0x14, 0x5A00)});
  EXPECT_EQ(Settings().m_Channel2.m_byGainCode[5], 0x5A);
}

TEST_F(CalibrationHelperTest, FineGainReachesTheAdcWithTheNextWrite) {
  Settings().SetChannelGainFineHw(0, 0x77);
  EXPECT_EQ(Trace(), std::vector<std::string>{Adc(1, 100 | 100 << 8)});
  EXPECT_EQ(Settings().m_Channel1.m_byFineGain[5], 0x77);
  ClearTrace();
  Settings().SetChannelGainFineHw(1, 0x66);
  EXPECT_EQ(Trace(), std::vector<std::string>{Adc(1, 0x77 | 100 << 8)});

  // 0 and 255 are failures: the fallback bytes go to the ADC and into the table.
  Settings().m_Channel2.m_byCurFineGain = 0x81;
  ClearTrace();
  Settings().SetChannelGainFineHw(1, 255);
  EXPECT_EQ(Trace(), std::vector<std::string>{Adc(1, 0x81 | 0x81 << 8)});
  EXPECT_EQ(Settings().m_Channel2.m_byFineGain[5], 0x81);
  EXPECT_EQ(Settings().m_bCalibrationChanged, 1);

  // Channel 2 alone at a fast time base: its byte in both halves.
  Settings().m_Channel1.m_bShow = 0;
  Settings().m_nTimeBaseIndex = 5;
  Settings().m_Channel2.m_byInterFineGain[5] = 0x44;
  ClearTrace();
  Settings().SetChannelGainFineHw(1, 0x50);
  EXPECT_EQ(Trace(), std::vector<std::string>{Adc(1, 0x4444)});
  EXPECT_TRUE(m_log.Contains("SetChannelGainFineHw >>>int ch2\r\n"));
  EXPECT_EQ(Settings().m_Channel2.m_byInterFineGain[5], 0x50);
}

TEST_F(CalibrationHelperTest, SwitchingAChannelOffReprogramsOnlyTheOther) {
  CMathSourceDlg* math = GetPopupManager().m_pMathSource;
  math->ConvMathSource2Wnd(1080)->EnableWindow(TRUE);
  Settings().SetHC595(1, 0);
  ClearTrace();
  Settings().SetChannelShow(1, 0);
  EXPECT_EQ(Settings().m_Channel2.m_bShow, 0);
  EXPECT_FALSE(math->ConvMathSource2Wnd(1080)->IsWindowEnabled());  // the math dialog follows
  std::vector<std::string> windowB;
  for (const std::string& line : Trace()) {
    if (line[0] == 'B') windowB.push_back(line.substr(0, 5));
  }
  EXPECT_EQ(windowB, (std::vector<std::string>{"B 10 ", "B 20 ", "B 30 ", "B 30 "}));

  ClearTrace();
  Settings().SetChannelShow(1, 1);
  windowB.clear();
  for (const std::string& line : Trace()) {
    if (line[0] == 'B') windowB.push_back(line.substr(0, 5));
  }
  EXPECT_EQ(windowB,
            (std::vector<std::string>{"B 10 ", "B 20 ", "B 30 ", "B 30 ", "B 14 ", "B 24 ", "B 34 ", "B 34 "}));
}

}  // namespace
