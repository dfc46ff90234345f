// The trigger registers of FPGA window A: the trigger mode register, the trigger
// sources and the qualifier registers of the TV, glitch, Nth-edge, CAN and LIN
// triggers. Each setter writes the whole register; the board sees every store.
#include <gtest/gtest.h>

#include "menu/ProbeCompensation.h"
#include "platform/Sync.h"
#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// Register numbers as RegA puts them in the trace. Most tests compare the full trace, so a store
// to a neighbouring register or an extra store fails them.
constexpr int kTmsr = 36, kTvTmsr = 40, kTvTlsr = 41, kPtmsr = 44, kPwtlsr = 45, kPwtgsr = 46, kNctmsr = 48,
              kNctdr = 49, kLtmsr = 52, kCtmsr = 56;

// The setters log the trigger mode register before their own register. Tests join this line to the
// next expected one, which also checks that the two lines are adjacent.
std::string TmsrLine(unsigned tmsr) {
  return platform::Format("tmsr : 0x%X - TriggerSetting-----------------------------\r\n", tmsr);
}

class TriggerRegisterTest : public FrontEndTest {};

// Sweep 1156 clears bit 4 and the other values set it, including the unknown 4242, which is stored
// and logged as well. Each call must give exactly one store and one status bar update.
TEST_F(TriggerRegisterTest, SweepSetsBit4AndIsAlwaysStored) {
  const struct {
    int sweep;
    DWORD tmsr;
    bool logged;
  } cases[] = {{1155, 0x10, false}, {1156, 0x00, false}, {1157, 0x10, false}, {1156, 0x00, false}, {4242, 0x10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sweep);
    ClearTrace();
    const int updates = GetScopeView().m_nStatusBarUpdates;
    Settings().SetTriggerMode(c.sweep);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTmsr, c.tmsr)});
    EXPECT_EQ(Settings().m_nTriggerMode, c.sweep);
    EXPECT_EQ(GetScopeView().m_nStatusBarUpdates, updates + 1);
    EXPECT_EQ(m_log.Contains(") / CSettingArchive::SetTriggerMode\r\n"), c.logged);
  }
}

TEST_F(TriggerRegisterTest, TriggerTypeIndexSelectsTheTypeCode) {
  const int codes[6] = {0, 3, 1, 4, 6, 5};  // edge, glitch, TV, Nth edge, CAN, LIN
  // Bit 4 is set beforehand to show that the type setter keeps the sweep bit. Index 4 thus gives
  // 0x10 | 6 = 0x16, and the old code must be cleared first, or going from 3 to 1 would leave 3.
  Settings().m_TriggerModeRegister = 0x10;
  for (int index = 0; index < 6; ++index) {
    ClearTrace();
    Settings().SetTriggerSetting(index);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTmsr, 0x10u | codes[index])});
    EXPECT_EQ(Settings().m_nTriggerSetting, index);
  }
  ClearTrace();
  // An index past the table fills the four type bits with ones, 0x10 | 0xF = 0x1F, but the stored
  // index stays at the last valid one, 5.
  Settings().SetTriggerSetting(6);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTmsr, 0x1F)});
  EXPECT_EQ(Settings().m_nTriggerSetting, 5);
  EXPECT_EQ(ExceptionLines(), 1);
}

// The slope code starts at bit 7. Inverting the source channel swaps codes 0 and 1, so slope 1116
// on an inverted channel 1 is written as 0x80, while codes 2 and 3 stay as they are. The getter
// must undo the swap and return the slope that was asked for.
TEST_F(TriggerRegisterTest, EdgeSlopeTurnsOverForAnInvertedChannel) {
  const struct {
    int source;
    int invert;
    int slope;
    int code;
  } cases[] = {
      {1, 0, 1116, 0}, {1, 0, 1117, 1}, {1, 1, 1116, 1}, {1, 1, 1117, 0}, {0, 0, 1116, 0},
      {2, 0, 1116, 0}, {2, 0, 1117, 1}, {1, 1, 1118, 2}, {1, 1, 1119, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " " << c.invert << " " << c.slope);
    Settings().m_nEdgeTriggerSource = c.source;
    Settings().m_Channel1.m_bInvert = c.invert;
    ClearTrace();
    Settings().SetEdgeSlope(c.slope);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTmsr, static_cast<DWORD>(c.code) << 7)});
    EXPECT_EQ(Settings().GetEdgeSlope(), c.slope);
  }
  ClearTrace();
  // An unlisted slope fills the three-bit field, 7 << 7 = 0x380. The getter has no slope for that
  // code and returns 0; the two calls together log two exception lines.
  Settings().SetEdgeSlope(1120);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTmsr, 7u << 7)});
  EXPECT_EQ(Settings().GetEdgeSlope(), 0);
  EXPECT_EQ(ExceptionLines(), 2);
}

// The external source: the path bits, the probe-compensation output switched off
// through a relay pulse, and the external trigger level re-applied.
TEST_F(TriggerRegisterTest, ExternalLinSourceSwitchesThePathAndTheLevel) {
  Settings().m_nTriggerLevelPosition = -240;
  platform::EventHandle wakeUp = platform::CreateEvent(false, false, "KeyPad_Event");
  // The event is reset first, so the wait with a zero timeout further down succeeds only if it has
  // been signalled since, which is how the setter's wake-up is observed.
  platform::ResetEvent(wakeUp);
  g_nProbeCompChannel = 1;
  Settings().SetLINTriggerSource(2);
  // The order matters as much as the values. The first tmsr store still has the old path bits and
  // the second sets bits 5 and 6; then the pulse word goes out before the hold word, the level
  // follows, and ltmsr comes last with source 2 in its top two bits, 2 << 14 = 0x8000.
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         RegA(kTmsr, 0x00),
                         RegA(kTmsr, 0x60),
                         Shift(Ch2Bits(kPulsePattern[5]) | kNoiseRejection | kSourceCh1 | kProbeCompOff),
                         Shift(Ch2Bits(kHoldPattern[5]) | kNoiseRejection | kSourceCh1),
                         Adc(1, 100 | 100 << 8),
                         TriggerDac(2471),
                         RegA(kLtmsr, 0x8000),
                     }));
  EXPECT_EQ(Settings().m_nLINTriggerSource, 2);
  EXPECT_EQ(g_nProbeCompChannel, 0);
  EXPECT_EQ(GetHardware().m_bProbeCompOutput, 0);
  EXPECT_EQ(Settings().m_bSettingChanged, 1);
  EXPECT_EQ(platform::WaitForSingleObject(wakeUp, 0), platform::WAIT_OBJECT_0);
  EXPECT_TRUE(m_log.Contains(TmsrLine(0x60) + "ltmsr : 0x8000 - LINMoreStandard------------------------\r\n"));

  // Back to a channel: the path bits clear and the relay words carry the source.
  ClearTrace();
  // With type 1433 the relay word follows the LIN source, so choosing source 0 drops kSourceCh1
  // from it. This direction needs a single relay word and no trigger DAC store.
  Settings().m_nTriggerType = 1433;
  Settings().SetLINTriggerSource(0);
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         RegA(kTmsr, 0x60),
                         RegA(kTmsr, 0x00),
                         Shift(Ch2Bits(kHoldPattern[5]) | kNoiseRejection),  // channel 2: bit 6 clear
                         Adc(1, 100 | 100 << 8),
                         RegA(kLtmsr, 0x0000),
                     }));
}

// Glitch sources use bits 14 and 15 of ptmsr, whereas the edge source uses tmsr. In both, the
// first store shows the register before the new path bits are set. Only the leading stores are
// compared here, so the size is asserted before they are indexed.
TEST_F(TriggerRegisterTest, SourceSettersWriteTheirOwnPathBits) {
  Settings().SetGlitchTriggerSource(2);
  std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0], RegA(kPtmsr, 0x0000));
  EXPECT_EQ(trace[1], RegA(kPtmsr, 0xC000));
  EXPECT_EQ(Settings().m_nGlitchTriggerSource, 2);

  ClearTrace();
  Settings().SetEdgeTriggerSource(0);
  trace = Trace();
  EXPECT_EQ(trace[0], RegA(kTmsr, 0));
  EXPECT_EQ(trace[1], RegA(kTmsr, 0));
  EXPECT_TRUE(m_log.Contains("EDGE : m_TriggerModeRegister : 0x0 \r\n"));

  // A CAN source outside 0..2 takes the channel path and leaves its ctmsr bits at 3.
  ClearTrace();
  Settings().SetCANTriggerSource(5);
  EXPECT_EQ(Trace().back(), RegA(kCtmsr, 0xC000));
  EXPECT_TRUE(m_log.Contains(") / CSettingArchive::SetCANTriggerSource\r\n"));
  EXPECT_EQ(Settings().GetTriggerSource(), 0);  // the edge source of the edge type
  // The source in force is the one belonging to the trigger type, so type 1428 switches the answer
  // from the edge source to the CAN source, which comes back as the unlisted 5 it was given.
  Settings().m_nTriggerType = 1428;
  EXPECT_EQ(Settings().GetTriggerSource(), 5);
}

// ctmsr: sample point bits 0-3, baud 6-9, standard 10-11, signal 12-13.
TEST_F(TriggerRegisterTest, CanRegisterFields) {
  using Setter = void (CSettingArchive::*)(int);
  const struct {
    Setter setter;
    int id;
    DWORD ctmsr;
    const char* name;
  } steps[] = {
      {&CSettingArchive::SetCANSignal, 2160, 0x1000, "CANMoreStandard"},        // CAN_L: 1
      {&CSettingArchive::SetCANMoreStandard, 1470, 0x1400, "CANMoreStandard"},  // 2.0B: 1
      {&CSettingArchive::SetCANMoreBaud, 2145, 0x1640, "CANMoreBaud"},          // 500 kb/s: 9
      {&CSettingArchive::SetCANMoreSmplPt, 2152, 0x1644, "CANMoreSmplPt"},      // 75 %: 4
      {&CSettingArchive::SetCANSignal, 2158, 0x2644, "CANMoreStandard"},        // Tx: 2
      {&CSettingArchive::SetCANMoreSmplPt, 9999, 0x2647, "CANMoreSmplPt"},      // bits 0-2 only
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.id);
    ClearTrace();
    (Settings().*step.setter)(step.id);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kCtmsr, step.ctmsr)});
    EXPECT_TRUE(m_log.Contains(
        TmsrLine(0) + platform::Format("ctmsr : 0x%X - %s------------------------\r\n", step.ctmsr, step.name)))
        << m_log.Text();
  }
  // The unlisted sample point is stored as given, even though only the low register bits could
  // show it.
  EXPECT_EQ(Settings().m_nCANSamplePoint, 9999);
  EXPECT_EQ(Settings().m_nCANSignal, 2158);
  EXPECT_EQ(ExceptionLines(), 1);
  Settings().m_CanTriggerModeRegister = 0x0008;  // bit 3 keeps its value for an unlisted point
  Settings().SetCANMoreSmplPt(1);
  EXPECT_EQ(Settings().m_CanTriggerModeRegister, 0x000F);
  ClearTrace();
  Settings().ClearTriggerRegister57();
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(57, 0)});
}

// ltmsr: sample point bits 0-3, baud 6-9, standard 10-11, sync break 12-13.
TEST_F(TriggerRegisterTest, LinRegisterFields) {
  using Setter = void (CSettingArchive::*)(int);
  const struct {
    Setter setter;
    int id;
    DWORD ltmsr;
    const char* name;
  } steps[] = {
      {&CSettingArchive::SetLINSync, 1447, 0x2000, "LINMoreStandard"},                   // 11 bit times: 2
      {&CSettingArchive::SetLINMoreStandard, 1459, 0x2C00, "LINMoreStandard"},           // LIN 2.1: 3
      {&CSettingArchive::SetLINMoreBaud, 1443, 0x2D40, "LINMoreBaud"},                   // 625 kb/s: 5
      {&CSettingArchive::SetLINMoreSmplPt, 1455, 0x2D43, "LINMoreSmplPt"},               // 70 %: 3
      {&CSettingArchive::SetLINMoreStandard, 1447, 0x2D43 | 0x0C00, "LINMoreStandard"},  // unlisted
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.id);
    ClearTrace();
    (Settings().*step.setter)(step.id);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kLtmsr, step.ltmsr)});
    EXPECT_TRUE(m_log.Contains(
        TmsrLine(0) + platform::Format("ltmsr : 0x%X - %s------------------------\r\n", step.ltmsr, step.name)));
  }
  EXPECT_EQ(Settings().m_nLINStandard, 1447);
  EXPECT_EQ(ExceptionLines(), 1);
}

// The standard code sits from bit 4 up and the mode code below it, so 2 and 5 combine to 0x25. The
// mode is also remembered per standard, in slot 2 for this one.
TEST_F(TriggerRegisterTest, TvStandardModeAndLine) {
  Settings().SetTVTriggerStandard(1143);  // PAL: 2
  Settings().SetTVTriggerMode(1150);      // line in the even field: 5
  EXPECT_EQ(Trace(), (std::vector<std::string>{RegA(kTvTmsr, 0x20), RegA(kTvTmsr, 0x25)}));
  EXPECT_TRUE(m_log.Contains(TmsrLine(0) + "tv_tmsr : 0x25 - TVMode------------------------\r\n"));
  EXPECT_EQ(Settings().m_nTVTriggerModePerStandard[2], 1150);

  const struct {
    int standard;
    int mode;
    int line;
    int slot;
    int stored;
    DWORD value;
  } cases[] = {
      {1143, 1150, 300, 5, 314, 311},     {1142, 1150, 300, 1, 262, 519}, {1142, 1149, 3, 0, 3, 522},
      {1142, 1149, 100, 0, 100, 94},      {2116, 1150, 1, 7, 264, 258},   {1144, 1149, 2, 2, 2, 624},
      {1145, 2123, 1, 14, 2, 1},          {2121, 2124, 8, 8, 8, 524},     {2117, 2124, 751, 9, 750, 747},
      {2119, 2124, 2000, 11, 1125, 1122},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.standard << " " << c.mode << " " << c.line);
    // Standard and mode must be set before the line, because together they choose its limits and
    // the slot it is stored in. Their own stores are dropped from the trace.
    Settings().SetTVTriggerStandard(c.standard);
    Settings().SetTVTriggerMode(c.mode);
    ClearTrace();
    Settings().SetTVTriggerCustomLine(c.line);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTvTlsr, c.value)});
    EXPECT_EQ(Settings().m_nTVCustomLine[c.slot], c.stored);
    EXPECT_TRUE(m_log.Contains(platform::Format("tv_tlsr : 0d%d - TV number of lines ", c.stored)));
  }

  // A mode without a line writes line 1 and stores nothing.
  Settings().SetTVTriggerStandard(1142);
  Settings().SetTVTriggerMode(1147);
  ClearTrace();
  Settings().SetTVTriggerCustomLine(50);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kTvTlsr, 1)});
  EXPECT_EQ(ExceptionLines(), 0);

  // An unknown standard is stored with its field all ones; its mode is not stored.
  Settings().SetTVTriggerStandard(1999);
  Settings().SetTVTriggerMode(1152);
  Settings().SetTVTriggerCustomLine(50);
  EXPECT_EQ(Settings().m_nTVTriggerStandard, 1999);
  // The high digit F is the field of the unknown standard, four bits all set.
  EXPECT_EQ(Settings().m_TvTriggerModeRegister, 0xF3);
  EXPECT_EQ(Trace().back(), RegA(kTvTlsr, 1));
  EXPECT_EQ(ExceptionLines(), 2);
}

TEST_F(TriggerRegisterTest, GlitchQualifierAndPolarity) {
  Settings().SetGlitchTriggerQualifier(1334);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kPtmsr, 0x1800)});
  EXPECT_TRUE(m_log.Contains(TmsrLine(0) + "ptmsr : 0x1800 - GlitchQualifier------------------------\r\n"));

  const struct {
    int source;
    int invert;
    int polarity;
    // Bit 13 is set for polarity 1127 on a normal channel 1. An inverted channel and the external
    // source each turn this round, and an unlisted polarity sets the bit. The qualifier bits
    // 0x1800 must survive each call.
    bool bit13;
  } cases[] = {
      {1, 0, 1126, false}, {1, 0, 1127, true},  {1, 1, 1126, true}, {1, 1, 1127, false},
      {2, 0, 1126, true},  {2, 0, 1127, false}, {1, 0, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " " << c.invert << " " << c.polarity);
    // The source is written straight into the record, since its setter would add path bits to
    // ptmsr and change the expected value.
    Settings().m_nGlitchTriggerSource = static_cast<int16_t>(c.source);
    Settings().m_Channel1.m_bInvert = c.invert;
    Settings().m_bSettingChanged = 0;
    ClearTrace();
    Settings().SetGlitchTriggerPolarity(c.polarity);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kPtmsr, 0x1800u | (c.bit13 ? 0x2000u : 0))});
    EXPECT_EQ(Settings().m_bSettingChanged, 1);
    EXPECT_EQ(Settings().m_nGlitchTriggerPolarity, c.polarity);
  }
}

// Widths in 5 ns ticks: mantissa + (range code << 11).
TEST_F(TriggerRegisterTest, GlitchWidthLimits) {
  const struct {
    int qualifier;
    bool maximum;
    DWORD width;
    int word;
    DWORD value;
    int32_t CSettingArchive::*field;
    // Each range code has its own scale. Code 1 holds 200 as it is, and 201 needs code 2 in steps
    // of 2, 201 / 2 = 100, yet the record keeps 201. A minimum starts at 9 ticks, but the maximum
    // of qualifier 1333 starts at 11. Its minimum ends at 1998000000, one step of 2000000 below
    // the upper limit of 2000000000, so the range cannot close.
    int32_t stored;
  } cases[] = {
      {1331, false, 201, kPwtgsr, 100 + (2 << 11), &CSettingArchive::m_nGlitchMin1, 201},
      {1331, false, 200, kPwtgsr, 200 + 2048, &CSettingArchive::m_nGlitchMin1, 200},
      {1331, false, 5, kPwtgsr, 9 + 2048, &CSettingArchive::m_nGlitchMin1, 9},
      {1331, false, 3000000000u, kPwtgsr, 1000 + (8 << 11), &CSettingArchive::m_nGlitchMin1, 2000000000},
      {1333, false, 1999999999, kPwtgsr, 999 + (8 << 11), &CSettingArchive::m_nGlitchMin2, 1998000000},
      {1334, false, 25000, kPwtlsr, 125 + (4 << 11), &CSettingArchive::m_nGlitchMin3, 25000},
      {1333, true, 5, kPwtlsr, 11 + 2048, &CSettingArchive::m_nGlitchMax2, 11},
      {1332, true, 5, kPwtlsr, 9 + 2048, &CSettingArchive::m_nGlitchMax1, 9},
      {1334, true, 2000001, kPwtgsr, 100 + (6 << 11), &CSettingArchive::m_nGlitchMax3, 2000001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.qualifier << (c.maximum ? " max " : " min ") << c.width);
    Settings().m_nGlitchTriggerQualifier = static_cast<int16_t>(c.qualifier);
    ClearTrace();
    if (c.maximum) {
      Settings().SetGlitchTriggerQualifierMax(c.width);
    } else {
      Settings().SetGlitchTriggerQualifierMin(c.width);
    }
    // Qualifier 1334 sends its minimum to pwtlsr and its maximum to pwtgsr, the reverse of the
    // others. The logged name follows the side that was asked for, not the register written.
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(c.word, c.value)});
    EXPECT_EQ(Settings().*c.field, c.stored);
    const char* reg = c.maximum ? "pwtlsr" : "pwtgsr";
    const char* side = c.maximum ? "Max" : "Min";
    EXPECT_TRUE(m_log.Contains(platform::Format(
        "ptmsr : 0x0 - ------------------------\r\n%s : 0d%d - Glitch %s lines ------------------------\r\n"
        "%s : 0x%X - Glitch %s HW lines ------------------------\r\n",
        reg, c.stored, side, reg, c.value, side)))
        << m_log.Text();
  }

  // The open side of a qualifier writes 1 and stores nothing; an unlisted qualifier is
  // logged at each step.
  Settings().m_nGlitchTriggerQualifier = 1332;
  ClearTrace();
  // Qualifier 1332 has only a maximum and 1331 only a minimum, so the missing side is a normal
  // case and logs no exception.
  Settings().SetGlitchTriggerQualifierMin(500);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kPwtgsr, 1)});
  Settings().m_nGlitchTriggerQualifier = 1331;
  ClearTrace();
  Settings().SetGlitchTriggerQualifierMax(500);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kPwtlsr, 1)});
  EXPECT_EQ(ExceptionLines(), 0);
  Settings().m_nGlitchTriggerQualifier = 1335;
  ClearTrace();
  Settings().SetGlitchTriggerQualifierMin(500);
  Settings().SetGlitchTriggerQualifierMax(500);
  // With an unlisted qualifier both setters write to pwtgsr, the maximum included.
  EXPECT_EQ(Trace(), (std::vector<std::string>{RegA(kPwtgsr, 1), RegA(kPwtgsr, 1)}));
  EXPECT_EQ(ExceptionLines(), 6);
}

// Nctmsr: mantissa + (range code << 10), plus 8192 for the slope bit.
TEST_F(TriggerRegisterTest, NthEdgeIdleTimeSlopeAndCount) {
  const struct {
    int source;
    int slope;
    DWORD ticks;
    int32_t stored;
    // An idle time of 0 is raised to 12 ticks, written as 6 in steps of 2 with code 1. The
    // longest, 2000000000, becomes 1000 + (7 << 10) = 8168, which stays just below the slope bit
    // at 8192. Slope 2007 sets that bit for either channel, and 2008 sets it for the external
    // source.
    DWORD value;
  } cases[] = {
      {1, 2007, 0, 12, 6 + 1024 + 8192},        {1, 2008, 0, 12, 6 + 1024},
      {2, 2008, 0, 12, 6 + 1024 + 8192},        {2, 2007, 0, 12, 6 + 1024},
      {0, 2007, 5000, 5000, 250 + 2048 + 8192}, {1, 2008, 3000000000u, 2000000000, 1000 + (7 << 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " " << c.slope << " " << c.ticks);
    Settings().m_nNthEdgeTriggerSource = static_cast<int16_t>(c.source);
    // Setting the slope stores the register too, so the trace is cleared after it and before the
    // idle time.
    Settings().SetNthEdgeSlope(c.slope);
    ClearTrace();
    Settings().SetNthEdgeIdleTime(c.ticks);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kNctmsr, c.value)});
    EXPECT_EQ(Settings().m_nNthEdgeIdleTime, c.stored);
    EXPECT_TRUE(m_log.Contains(platform::Format("Nctmsr : 0x%X - Nth Edge HW lines ", c.value)));
  }
  // The slope setter recomputes the register from the stored idle time.
  Settings().m_nNthEdgeTriggerSource = 1;
  ClearTrace();
  // The idle time is still 2000000000 from the last case, so the same mantissa and range code must
  // come back, now with the slope bit set.
  Settings().SetNthEdgeSlope(2007);
  EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kNctmsr, 1000 + (7 << 10) + 8192)});
  EXPECT_TRUE(m_log.Contains("ptmsr : 2007 - ------------------------\r\n"));

  // The count is held within 1 to 65535, so 0 is raised and 70000 is cut, and the stored count
  // equals the register value.
  for (auto [count, stored] : {std::pair{0, 1}, std::pair{70000, 65535}, std::pair{300, 300}}) {
    ClearTrace();
    Settings().SetNthEdgeCount(count);
    EXPECT_EQ(Trace(), std::vector<std::string>{RegA(kNctdr, static_cast<DWORD>(stored))});
    EXPECT_EQ(Settings().m_nNthEdgeCount, stored);
  }
}

TEST_F(TriggerRegisterTest, CounterSpreadOverTheLastTenReadings) {
  // The answers are ignored here, since readings left from before may still be among the ten.
  for (int i = 0; i < 10; ++i) Settings().IsCounterUnstable(5000);  // the ten readings are now equal
  EXPECT_FALSE(Settings().IsCounterUnstable(5000));
  EXPECT_FALSE(Settings().IsCounterUnstable(5150));  // spread 150 is still stable
  // The spread is now 5150 - 4999 = 151, one more than is allowed. The verdict covers the whole
  // window, so it stays unstable through the next eight equal readings.
  EXPECT_TRUE(Settings().IsCounterUnstable(4999));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Settings().IsCounterUnstable(5000));  // 5150 still among the ten
  EXPECT_FALSE(Settings().IsCounterUnstable(5000));                             // 5150 has left them
  // Elements 10 and 11 match the largest and smallest of the ten readings left, nine of 5000 and
  // one of 4999, and the spread of 1 is stable.
  EXPECT_EQ(GetHardware().m_nCountHistory[10], 5000);
  EXPECT_EQ(GetHardware().m_nCountHistory[11], 4999);
}

}  // namespace
