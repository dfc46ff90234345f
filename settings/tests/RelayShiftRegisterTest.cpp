// The relay shift-register words: pulse and hold words composed from the range tables
// and the settings, the wait between them, the ADC fine gain that follows, and the
// table files of the service menu.
#include <gtest/gtest.h>

#include <thread>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// Channel 1 DC, noise rejection on, trigger on channel 1, both channels at range 5.
constexpr DWORD kDefaultBits = kNoiseRejection | kSourceCh1;
// Both channels' fine-gain byte of range 5 (100), channel 2's of range 6 (128).
constexpr DWORD kFineGain55 = 100 | 100 << 8, kFineGain56 = 100 | 128 << 8;

class RelayTest : public FrontEndTest {};

TEST_F(RelayTest, FirstCallAlwaysPulsesThenOnlyALatchChangeDoes) {
  const uint64_t start = Now();
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits(kPulsePattern[5]) | kDefaultBits),
                                               Shift(Ch2Bits(kHoldPattern[5]) | kDefaultBits), Adc(1, kFineGain55)}));
  EXPECT_EQ(Now() - start, 501u);  // 1 ms before the words, 500 ms between them
  EXPECT_TRUE(m_log.Contains("500ms Delay\r\n>> ==SET ADC GAIN== CH1 : 64\t>> CH2 : 64\r\n\r\n")) << m_log.Text();
  EXPECT_EQ(g_nSkipCount, 2);
  EXPECT_EQ(Settings().m_nCh1LastFineGain, 100);
  EXPECT_EQ(Settings().m_nCh2LastFineGain, 100);

  ClearTrace();
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits(kHoldPattern[5]) | kDefaultBits), Adc(1, kFineGain55)}));
  ClearTrace();
  Settings().SetHC595(0, 0);  // forced: the pulse word although no latch changed
  EXPECT_EQ(Trace().size(), 3u);
}

// Channel 2 from 1 V/div to 500 mV/div moves its latch: the pulse word carries the
// relay bit 10, then the hold word releases it after the wait. The waits are watched
// on a virtual clock that moves only when the test advances it.
TEST_F(RelayTest, Channel2FromRange5To6PulsesWaitsAndHolds) {
  for (int autoScale : {0, 1}) {
    SCOPED_TRACE(autoScale);
    Settings().SetHC595(1, 0);  // the latch memory now knows range 5
    Settings().m_bAutoScaleBusy = autoScale;
    ClearTrace();
    platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart(), false);
    std::thread setter([] { GetSettingArchive().SetVoltDivisionHw(1, 6, 0); });
    ASSERT_TRUE(m_clock.AwaitWaiters(1));  // the 1 ms pause before the words
    EXPECT_TRUE(Trace().empty());
    m_clock.Advance(1);
    ASSERT_TRUE(AwaitTrace(1));
    ASSERT_TRUE(m_clock.AwaitWaiters(1));  // the wait after the pulse word
    const std::string pulse = Shift(Ch2Bits(kPulsePattern[6]) | kDefaultBits);
    EXPECT_EQ(Trace(), std::vector<std::string>{pulse});
    const uint64_t wait = autoScale ? 150 : 500;
    m_clock.Advance(wait - 1);
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_EQ(Trace(), std::vector<std::string>{pulse});
    m_clock.Advance(1);
    setter.join();
    EXPECT_TRUE(m_log.Contains(autoScale ? "150ms Delay\r\n" : "500ms Delay\r\n"));
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           pulse, Shift(Ch2Bits(kHoldPattern[6]) | kDefaultBits), Adc(1, kFineGain56),
                           OffsetDac(0x8820),     // zero word of range 6, position 0
                           RegB(0x14, 11 << 8),   // gain code of range 6
                           RegB(0x24, 0x2500),    // control word of ranges 5, 6, DC
                           RegB(0x34, 165 << 7),  // potentiometer A of group 5
                           RegB(0x34, 380 << 7),  // potentiometer B of group 5
                       }));
    EXPECT_EQ(Ch2Bits(kPulsePattern[6]) & (1u << 10), 1u << 10);
    EXPECT_EQ(Ch2Bits(kHoldPattern[6]) & (1u << 10), 0u);
    platform::Clock::Instance().UseVirtual(platform::test::VirtualClock::DefaultStart(), true);
    Settings().m_Channel2.m_nVoltIndex = 5;
    ResetRelayShiftRegister();
  }
}

TEST_F(RelayTest, RangesWithTheSameLatchSendOnlyTheHoldWord) {
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    ResetRecord();
    CChannel& record = *Settings().ChannelRecord(channel);
    record.m_nVoltIndex = 2;
    Settings().SetHC595(1, 0);
    ClearTrace();
    const uint64_t start = Now();
    Settings().SetVoltDivisionHw(channel, 3, 0);
    const std::vector<std::string> trace = Trace();
    ASSERT_GE(trace.size(), 2u);
    const char* ch2 = channel == 1 ? kHoldPattern[3] : kHoldPattern[5];
    EXPECT_EQ(trace[0], Shift(Ch2Bits(ch2) | kDefaultBits));
    EXPECT_EQ(trace[1].substr(0, 6), "spi A ");
    EXPECT_EQ(Now() - start, 1u);
    EXPECT_FALSE(m_log.Contains("ms Delay"));
    ResetRelayShiftRegister();
  }
}

TEST_F(RelayTest, ProbeCompensationPulsesOnlyInThePulseWord) {
  const struct {
    int argument;
    DWORD pulseBit;
  } cases[] = {{2, kProbeCompOn}, {1, kProbeCompOff}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    ClearTrace();
    Settings().SetHC595(0, c.argument);
    EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits(kPulsePattern[5]) | kDefaultBits | c.pulseBit),
                                                 Shift(Ch2Bits(kHoldPattern[5]) | kDefaultBits), Adc(1, kFineGain55)}));
  }
}

// Bits 8 and 7 of both words by trigger type, coupling and the auto-scale state.
TEST_F(RelayTest, TriggerCouplingBitsFollowTheTable) {
  constexpr DWORD k11 = kTrigCoupling8 | kTrigCoupling7, k10 = kTrigCoupling8, k01 = kTrigCoupling7, k00 = 0;
  const struct {
    int type;
    int coupling;
    int autoTrackStep;
    int timeBase;
    int tracking;
    DWORD pulse, hold;
  } cases[] = {
      {1103, 0, 0, 17, 0, k01, k01}, {1104, 0, 0, 17, 0, k01, k01},  // AC
      {1103, 1, 0, 17, 0, k00, k00}, {1103, 1, 1, 17, 0, k11, k00},  // DC
      {1104, 1, 1, 17, 0, k11, k11}, {1104, 1, 1, 10, 1, k11, k00},  //
      {1104, 1, 1, 10, 0, k11, k11}, {1104, 1, 1, 12, 1, k11, k11},  //
      {1103, 2, 0, 10, 1, k10, k10}, {1104, 2, 0, 10, 1, k10, k00},  // LF reject
      {1104, 2, 0, 9, 0, k10, k10},                                  //
      {1103, 3, 0, 10, 1, k11, k00}, {1104, 3, 0, 10, 1, k11, k11},  // HF reject
      {1103, 3, 0, 11, 0, k11, k11}, {1103, 3, 0, 8, 1, k11, k11},   //
      {1103, 4, 1, 17, 0, k00, k00}, {1104, 4, 0, 10, 1, k00, k00},  // noise reject
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " coupling " << c.coupling << " step " << c.autoTrackStep << " tb "
                                      << c.timeBase << " tracking " << c.tracking);
    Settings().m_nTriggerType = c.type;
    (c.type == 1104 ? Settings().m_nGlitchCoupling : Settings().m_nEdgeCoupling) = c.coupling;
    Settings().m_nAutoTrackStep = c.autoTrackStep;
    Settings().m_nTimeBaseIndex = c.timeBase;
    Settings().m_bAutoScaleTracking = c.tracking;
    ClearTrace();
    Settings().SetHC595(0, 0);
    const std::vector<std::string> trace = Trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], Shift(Ch2Bits(kPulsePattern[5]) | kDefaultBits | c.pulse));
    EXPECT_EQ(trace[1], Shift(Ch2Bits(kHoldPattern[5]) | kDefaultBits | c.hold));
  }
}

TEST_F(RelayTest, InputCouplingBandwidthAndSourceBits) {
  Settings().m_Channel1.m_nCoupling = 0;   // AC: bit 14
  Settings().m_Channel2.m_nBandwidth = 2;  // 20 MHz: hold bit 3
  Settings().m_Channel1.m_nBandwidth = 1;  // 10 kHz: hold bit 0
  Settings().m_bNoiseRejection = 0;
  Settings().m_nEdgeTriggerSource = 0;  // channel 2: bit 6 clear
  Settings().SetHC595(0, 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits(kPulsePattern[5]) | kInputAcCh1),
                                               Shift(Ch2Bits(kHoldPattern[5]) | kInputAcCh1 | 1u << 3 | 1u << 0),
                                               Adc(1, kFineGain55)}));
  EXPECT_EQ(ExceptionLines(), 0);

  // The external source reaches only the edge trigger; for a glitch trigger it is logged.
  Settings().m_Channel2.m_nBandwidth = 1;  // hold bit 2
  Settings().m_Channel1.m_nBandwidth = 2;  // hold bit 1
  Settings().m_nTriggerType = 1104;
  Settings().m_nGlitchTriggerSource = 2;
  Settings().m_nGlitchCoupling = 4;
  ClearTrace();
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Trace()[0], Shift(Ch2Bits(kHoldPattern[5]) | kInputAcCh1 | 1u << 2 | 1u << 1));
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::SetHC595\r\n")) << m_log.Text();
}

TEST_F(RelayTest, OneChannelInterleavedSharesItsFineGainAndCalibratesTheInterleave) {
  const int runs = GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns;
  for (CChannel* record : {&Settings().m_Channel1, &Settings().m_Channel2}) {
    record->m_byInterFineGain[5] = record == &Settings().m_Channel1 ? 0x70 : 0x90;
  }
  Settings().m_Channel2.m_bShow = 0;
  Settings().m_nTimeBaseIndex = 12;
  Settings().m_nModelFlag = 1;  // 2 GS/s: interleaved below index 14
  Settings().SetHC595(1, 0);
  // The fine gain, then the interleave calibration's start and mode words of ADC register 0.
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], Adc(1, 0x7070));
  EXPECT_EQ(trace[trace.size() - 2], Adc(0, 0x7CBC));
  EXPECT_EQ(trace.back(), Adc(0, GetHardware().GetAdcModeWord()));
  EXPECT_EQ(GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns, runs + 1);

  Settings().m_nModelFlag = 0;  // 1 GS/s: interleaved below index 12 only
  ClearTrace();
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Trace().back(), Adc(1, kFineGain55));
  EXPECT_EQ(GetHardware().m_SelfCalCheck.m_nCalibrate2GSRuns, runs + 1);
}

TEST_F(RelayTest, SweepDecidesTheDiscardCountAndTheFollowUpTimer) {
  Settings().m_nTriggerMode = 1155;  // Single: no discards, no pause, no timer
  GetScopeView().m_nLastTimerId = 0;
  uint64_t start = Now();
  Settings().SetHC595(0, 0);
  EXPECT_EQ(Now() - start, 500u);
  EXPECT_EQ(g_nSkipCount, 0);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 0);

  Settings().m_nTriggerMode = 1157;  // Normal: timer 11 clears the discard count
  start = Now();
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Now() - start, 1u);
  EXPECT_EQ(g_nSkipCount, 2);
  EXPECT_EQ(GetScopeView().m_nLastTimerId, 11);
  EXPECT_EQ(GetScopeView().m_nLastTimerElapse, 50);
}

// The table lines the relay setter logs after a table-file request: per range the
// pulse and the hold pattern at positions 8, 7, 5, 4, 3.
std::string TableLog(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string log = "GPIO0\tGPIO1\tGPIO3\tGPIO4\tGPIO5\r\n";
  for (const auto& [pulse, hold] : rows) {
    for (const std::string& p : {pulse, hold})
      log += platform::Format("%c\t%c\t%c\t%c\t%c\r\n", p[8], p[7], p[5], p[4], p[3]);
  }
  return log;
}

std::vector<std::pair<std::string, std::string>> BuiltInRows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 0; r < 14; ++r) rows.emplace_back(kPulsePattern[r], kHoldPattern[r]);
  return rows;
}

TEST_F(RelayTest, TableFileReplacesFiveColumnsOfEachRow) {
  std::string file;
  for (int r = 0; r < 14; ++r) file += r == 1 ? "0 0 1 1 0\r\n" : "1 1 0 0 1\r\n";
  WriteHost(m_root.Host("NAND Flash/GPIO_CH2.txt"), file);  // folder name matched without case
  Settings().RequestRelayTableFile(1);
  Settings().m_Channel2.m_nVoltIndex = 1;
  Settings().SetHC595(1, 0);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int r = 0; r < 14; ++r) {
    rows.emplace_back(r == 1 ? "??0011?00" : "??0100?11", r == 1 ? "??0011?00" : "??0100?00");
  }
  EXPECT_TRUE(m_log.Contains(TableLog(rows))) << m_log.Text();
  // Range 1 now has latch '0' and relay positions 5, 4, 3 = 1, 1, 0.
  EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits("??0011?00") | kDefaultBits),
                                               Shift(Ch2Bits("??0011?00") | kDefaultBits), Adc(1, 100 | 120 << 8)}));
  // The request is one-shot: the next call neither reads nor logs the table.
  m_log.Clear();
  Settings().SetHC595(1, 0);
  EXPECT_FALSE(m_log.Contains("GPIO0"));
}

// A short or damaged file replaces the rows it completes and stops at its end or at
// the first character that is no relay state; the other rows stay as they were.
TEST_F(RelayTest, ShortOrDamagedTableFileKeepsTheRowsItDoesNotComplete) {
  const struct {
    const char* name;
    const char* file;
    int rowsRead;
  } cases[] = {
      {"three rows", "1 1 0 0 1\n1 1 0 0 1\n1 1 0 0 1\n", 3},
      {"ends inside a row", "1 1 0 0 1\n1 1 0", 1},
      {"bad character", "1 1 0 0 1\n1 1 0 0 1\n1 1 x 0 1\n1 1 0 0 1\n", 2},
      {"binary garbage", "\x01\x02\xff\xfe", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRelayShiftRegister();
    m_log.Clear();
    WriteHost(m_root.Host("NAND Flash/GPIO_CH1.txt"), c.file);
    Settings().RequestRelayTableFile(0);
    Settings().SetHC595(1, 0);
    auto rows = BuiltInRows();
    for (int r = 0; r < c.rowsRead; ++r) rows[r] = {"??0100?11", "??0100?00"};
    EXPECT_TRUE(m_log.Contains(TableLog(rows))) << m_log.Text();
  }
  // A missing file leaves the table as it was, and the table is still logged.
  std::filesystem::remove(m_root.Host("NAND Flash/GPIO_CH1.txt"));
  ResetRelayShiftRegister();
  m_log.Clear();
  Settings().RequestRelayTableFile(0);
  Settings().SetHC595(1, 0);
  EXPECT_TRUE(m_log.Contains(TableLog(BuiltInRows())));
}

// A range outside the tables (the settings image can come from a file) is logged and
// taken as the nearest range; nothing is read outside the tables.
TEST_F(RelayTest, RangeOutsideTheTablesIsLoggedAndClamped) {
  Settings().m_Channel1.m_nVoltIndex = 40;
  Settings().m_Channel2.m_nVoltIndex = -3;
  Settings().SetHC595(1, 0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Shift(Ch2Bits(kPulsePattern[0]) | kDefaultBits),
                                               Shift(Ch2Bits(kHoldPattern[0]) | kDefaultBits),
                                               Adc(1, 128 | 120 << 8)}));  // fine gain of ranges 13 and 0
  EXPECT_EQ(ExceptionLines(), 2);
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::SetHC595\r\n"));
  EXPECT_EQ(Settings().m_Channel1.m_nVoltIndex, 40);  // the setting itself stays
}

}  // namespace
