// The previous-setting block: what the auto-scale stores and its Undo key re-applies.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings/tests/FrontEndFixture.h"

using namespace settings_test;

namespace {

// Holds the steps of an auto-scale followed by Undo: SetBefore builds a distinctive state,
// ChangeEverything moves away from it, and Restored takes a named snapshot that can be compared
// before and after.
class PrevSettingTest : public FrontEndTest {
 protected:
  PrevSettingTest() { GetHardware().m_bBootComplete = 1; }

  // Everything the Undo key restores, by name.
  static std::map<std::string, int64_t> Restored() {
    // Edge slope, glitch limits, TV mode and TV line are read through getters because where the
    // last two kinds are stored depends on the qualifier or the standard in force. The delay is a
    // double and would lose its fraction in this integer map, so the tests compare it separately.
    CSettingArchive& s = Settings();
    return {
        {"ch1 range", s.m_Channel1.m_nVoltIndex},
        {"ch2 range", s.m_Channel2.m_nVoltIndex},
        {"time base", s.m_nTimeBaseIndex},
        {"ch1 position", s.m_Channel1.m_nPosition},
        {"ch2 position", s.m_Channel2.m_nPosition},
        {"math mode", s.m_nMathMode},
        {"acquire type", s.m_nAcquireType},
        {"record length", s.m_nRecordLength},
        {"trigger setting", s.m_nTriggerSetting},
        {"trigger type", s.m_nTriggerType},
        {"edge source", s.m_nEdgeTriggerSource},
        {"edge coupling", s.m_nEdgeCoupling},
        {"edge slope", s.GetEdgeSlope()},
        {"glitch source", s.m_nGlitchTriggerSource},
        {"glitch polarity", s.m_nGlitchTriggerPolarity},
        {"glitch qualifier", s.m_nGlitchTriggerQualifier},
        {"glitch min", s.GetGlitchTriggerQualifierMin()},
        {"glitch max", s.GetGlitchTriggerQualifierMax()},
        {"glitch coupling", s.m_nGlitchCoupling},
        {"ptmsr", s.m_PulseTriggerModeRegister},
        {"tv source", s.m_nTVTriggerSource},
        {"tv standard", s.m_nTVTriggerStandard},
        {"tv mode", s.GetTVTriggerMode()},
        {"tv line", s.GetTVTriggerCustomLine()},
        {"tv_tmsr", s.m_TvTriggerModeRegister},
        {"nth source", s.m_nNthEdgeTriggerSource},
        {"nth count", s.m_nNthEdgeCount},
        {"nth idle", s.m_nNthEdgeIdleTime},
        {"nth slope", s.m_nNthEdgeSlope},
        {"can source", s.m_nCANTriggerSource},
        {"can signal", s.m_nCANSignal},
        {"can standard", s.m_nCANStandard},
        {"can baud", s.m_nCANBaud},
        {"can sample point", s.m_nCANSamplePoint},
        {"ctmsr", s.m_CanTriggerModeRegister},
        {"lin source", s.m_nLINTriggerSource},
        {"lin sync", s.m_nLINSync},
        {"lin standard", s.m_nLINStandard},
        {"lin baud", s.m_nLINBaud},
        {"lin sample point", s.m_nLINSamplePoint},
        {"ltmsr", s.m_LinTriggerModeRegister},
        {"ch2 trigger level", s.m_Channel2.m_nTriggerLevel},
        {"time reference", s.m_nTimeReference},
        {"vectors", s.m_bVectors},
        {"sinc", s.m_bSinc},
        {"persistence", s.m_nPersistence},
        {"acquisition mode", s.m_nAcquisitionMode},
        {"display format", s.m_nXYMode},
        {"sweep", s.m_nTriggerMode},
    };
  }

  // Every trigger type on a channel-2 or external source, LIN in force, zoom mode, a
  // delay at the right time reference, Normal sweep.
  static void SetBefore() {
    // Order matters within a group. Glitch limits belong to the qualifier, the TV mode to the
    // standard and the TV line to both standard and mode, so the selecting value is set first.
    CSettingArchive& s = Settings();
    s.SetVoltDivisionHw(0, 6, 0);
    s.SetVoltDivisionHw(1, 8, 0);
    s.m_nAcquireType = 2;
    s.SetTimeBaseHw(18);
    s.SetChannelPosition(0, 20, 1);
    s.SetChannelPosition(1, -30, 1);
    s.SetMathMode(1);
    // Trigger setting 5 is LIN, so the level to be restored is the one of the LIN source.
    s.SetTriggerSetting(5);
    s.m_nTriggerType = 1433;
    // Source 0 is channel 2, 1 is channel 1 and 2 is the external input, as the trigger level test
    // below shows.
    s.SetEdgeTriggerSource(0);
    s.m_nEdgeCoupling = 3;
    s.SetEdgeSlope(1117);
    s.SetGlitchTriggerSource(2);
    s.SetGlitchTriggerPolarity(1127);
    s.SetGlitchTriggerQualifier(1333);
    s.SetGlitchTriggerQualifierMin(400);
    s.SetGlitchTriggerQualifierMax(3000);
    s.m_nGlitchCoupling = 2;
    s.SetTVTriggerSource(0);
    s.SetTVTriggerStandard(1143);
    s.SetTVTriggerMode(1149);
    s.SetTVTriggerCustomLine(100);
    s.SetNthEdgeTriggerSource(0);
    s.SetNthEdgeCount(5);
    s.SetNthEdgeIdleTime(500);
    s.SetNthEdgeSlope(2008);
    s.SetCANTriggerSource(0);
    s.SetCANSignal(2159);
    s.SetCANMoreStandard(1470);
    s.SetCANMoreBaud(2140);
    s.SetCANMoreSmplPt(2150);
    s.SetLINTriggerSource(0);
    s.SetLINSync(1448);
    s.SetLINMoreStandard(1446);
    s.SetLINMoreBaud(1440);
    s.SetLINMoreSmplPt(1455);
    // The first argument is the channel index, so this is the level of channel 2, the LIN source
    // chosen above and therefore the level that the recall brings back.
    s.SetTriggerLevelHw(1, -40);
    // Roll mode has no delay, so a mode other than 112 has to be in force before the delay is set.
    s.SetAcquisitionMode(111);
    s.SetTimeReference(2);
    s.SetDelay(123.0);
    s.m_bVectors = 0;
    s.m_bSinc = 0;
    s.m_nPersistence = 2;
    s.SetXYMode(115);
    s.SetTriggerMode(1157);
  }

  // What an auto-scale and the user may change afterwards: everything, roll mode and
  // the X-Y display among it, and the sweep set to Auto.
  static void ChangeEverything() {
    CSettingArchive& s = Settings();
    // Must come before the sweep is changed at the end. The recall takes the sweep from this
    // field, and a later copy would hold Auto instead of the Normal sweep that is to return.
    s.m_nAutoScaleTriggerMode = static_cast<int16_t>(s.m_nTriggerMode);  // the auto-scale keeps the sweep
    s.SetVoltDivisionHw(0, 2, 0);
    s.SetVoltDivisionHw(1, 11, 0);
    s.SetTimeBaseHw(10);
    s.SetChannelPosition(0, 0, 1);
    s.SetChannelPosition(1, 50, 1);
    s.SetMathMode(0);
    s.m_nAcquireType = 0;
    s.m_nRecordLength = 12000;
    s.SetTriggerSetting(0);
    s.m_nTriggerType = 1103;
    s.SetEdgeTriggerSource(1);
    s.m_nEdgeCoupling = 1;
    s.SetEdgeSlope(1116);
    s.SetGlitchTriggerSource(1);
    s.SetGlitchTriggerPolarity(1126);
    // The new qualifier reads its limits from other fields, so the recall has to bring back the
    // qualifier as well as the limits 400 and 3000. 1331 has no upper limit to set.
    s.SetGlitchTriggerQualifier(1331);
    s.SetGlitchTriggerQualifierMin(1000);
    s.m_nGlitchCoupling = 1;
    s.SetTVTriggerSource(1);
    s.SetTVTriggerStandard(1142);
    s.SetTVTriggerMode(1150);
    s.SetTVTriggerCustomLine(50);
    s.SetNthEdgeTriggerSource(1);
    s.SetNthEdgeCount(9);
    s.SetNthEdgeIdleTime(900);
    s.SetNthEdgeSlope(2007);
    s.SetCANTriggerSource(1);
    s.SetCANSignal(2161);
    s.SetCANMoreStandard(1461);
    s.SetCANMoreBaud(2145);
    s.SetCANMoreSmplPt(2152);
    s.SetLINTriggerSource(1);
    s.SetLINSync(1449);
    s.SetLINMoreStandard(1445);
    s.SetLINMoreBaud(1438);
    s.SetLINMoreSmplPt(1452);
    s.SetTriggerLevelHw(1, 60);
    // Time reference and delay are changed while the record is still outside roll mode, which
    // would force the delay to 0.
    s.SetTimeReference(0);
    s.SetDelay(-50.0);
    s.m_bVectors = 1;
    s.m_bSinc = 1;
    s.m_nPersistence = 0;
    s.SetAcquisitionMode(112);
    s.SetXYMode(116);
    s.SetTriggerMode(1156);
  }
};

// The state is stored, then changed, then recalled, and every entry of the snapshot must match
// again. The sweep is part of it, although it comes back through the auto-scale's own field.
TEST_F(PrevSettingTest, UndoRestoresEverythingTheAutoScaleMayChange) {
  CSettingArchive& s = Settings();
  SetBefore();
  const std::map<std::string, int64_t> before = Restored();
  const double delay = s.m_dDelay;
  s.StorePrevSetting();
  ChangeEverything();
  EXPECT_EQ(s.m_nAcquisitionMode, 112);
  // Makes sure that something really changed, so that the comparison after the recall means
  // something.
  EXPECT_NE(Restored(), before);
  s.m_bRecalledTraceShown = 1;  // cleared with the overlay's recalled image
  // Drops whatever the many setters above may have logged; the count at the end then belongs to
  // the recall alone.
  m_log.Clear();

  s.SetRecallPrevSetting();
  const std::map<std::string, int64_t> after = Restored();
  // Compared entry by entry, so a failure names the setting that was not restored.
  for (const auto& [name, value] : before) EXPECT_EQ(after.at(name), value) << name;
  EXPECT_DOUBLE_EQ(s.m_dDelay, delay);
  EXPECT_EQ(s.m_nSavedTriggerMode, 1157);
  // Leaving roll mode and the X-Y display clear the overlay.
  EXPECT_EQ(s.m_bRecalledTraceShown, 0);
  EXPECT_EQ(ExceptionLines(), 0) << m_log.Text();
}

// The LIN settings live in five halfwords of the block, in a fixed order.
TEST_F(PrevSettingTest, TheLinSettingsAreStoredInOrder) {
  CSettingArchive& s = Settings();
  SetBefore();
  s.StorePrevSetting();
  // The order is source, sync, standard, baud and sample point, with the values SetBefore gave
  // them. Storing and recalling must agree on it, because the words carry no label of their own.
  EXPECT_EQ(s.m_nPrevLinWords[0], 0);
  EXPECT_EQ(s.m_nPrevLinWords[1], 1448);
  EXPECT_EQ(s.m_nPrevLinWords[2], 1446);
  EXPECT_EQ(s.m_nPrevLinWords[3], 1440);
  EXPECT_EQ(s.m_nPrevLinWords[4], 1455);
  // The block keeps one pair of glitch limits and one TV line: those in force for the current
  // qualifier, standard and mode when the setting was stored.
  EXPECT_EQ(s.m_nPrevGlitchMin, 400);
  EXPECT_EQ(s.m_nPrevGlitchMax, 3000);
  EXPECT_EQ(s.m_nPrevTVLine, 100);
  EXPECT_EQ(s.m_nPrevAcquisitionMode, 111);
}

TEST_F(PrevSettingTest, InRollModeTheDelayAndTimeReferenceStay) {
  CSettingArchive& s = Settings();
  // Set before the record enters roll mode, so that the block holds 2. The recall would show that
  // value if it applied the time reference.
  s.SetTimeReference(2);
  s.SetAcquisitionMode(112);
  s.StorePrevSetting();
  EXPECT_EQ(s.m_dPrevDelay, 0.0);  // roll mode has no delay
  s.SetTimeReference(1);
  // 77 is put in directly, so the 0 after the recall can only have been written by the recall.
  s.m_dDelay = 77.0;
  s.m_bClearRequest = 0;
  s.SetRecallPrevSetting();
  EXPECT_EQ(s.m_nAcquisitionMode, 112);
  EXPECT_EQ(s.m_nTimeReference, 1);
  // Only the horizontal delay of the current time base, roll mode's 0, is applied.
  EXPECT_EQ(s.m_dDelay, 0.0);
  EXPECT_EQ(s.m_bClearRequest, 1);
}

TEST_F(PrevSettingTest, AverageCountIsStoredButNotRecalled) {
  CSettingArchive& s = Settings();
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 16;
  // Lowered before storing because StorePrevSetting itself has to raise it.
  s.m_bRedrawRequest = 0;
  s.StorePrevSetting();
  EXPECT_EQ(s.m_nPrevAverageCount, 16);
  EXPECT_EQ(s.m_bRedrawRequest, 1);
  // The count now differs from the stored 16. After the recall the type is back at 4 while the
  // count is still 32, so the user's later count wins.
  s.m_nAverageCount = 32;
  s.m_nAcquireType = 0;
  s.SetRecallPrevSetting();
  EXPECT_EQ(s.m_nAcquireType, 4);
  EXPECT_EQ(s.m_nAverageCount, 32);

  // The normal acquisition type restarts with 1200 points.
  s.m_nAcquireType = 0;
  // The length in force when the block is stored is 12000, yet the recall ends with 1200: for
  // acquisition type 0 the length is set anew instead of being taken over.
  s.m_nRecordLength = 12000;
  s.StorePrevSetting();
  // Both requests are lowered first, so that the checks show the recall raising them.
  s.m_bClearRequest = 0;
  s.m_bAcquireRestart = 0;
  s.SetRecallPrevSetting();
  EXPECT_EQ(s.m_nRecordLength, 1200);
  EXPECT_EQ(s.m_bClearRequest, 1);
  EXPECT_EQ(s.m_bAcquireRestart, 1);
}

// The level restored is that of the trigger type's source: a channel's comparator level
// or the external level.
TEST_F(PrevSettingTest, TheTriggerLevelOfTheTypesSourceIsRestored) {
  using SourceField = int16_t CSettingArchive::*;
  // Indexed by trigger setting. Edge, setting 0, has no entry because its source is assigned by
  // name in the loop; the pointers here are for 16-bit fields.
  const SourceField sources[] = {nullptr,
                                 &CSettingArchive::m_nGlitchTriggerSource,
                                 &CSettingArchive::m_nTVTriggerSource,
                                 &CSettingArchive::m_nNthEdgeTriggerSource,
                                 &CSettingArchive::m_nCANTriggerSource,
                                 &CSettingArchive::m_nLINTriggerSource};
  for (int setting = 0; setting <= 5; ++setting) {
    for (int source : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(setting) + " " + std::to_string(source));
      // Each of the 18 combinations starts from a reset record, so no level from an earlier round
      // can pass for a restored one.
      ResetRecord();
      CSettingArchive& s = Settings();
      s.m_nTriggerSetting = static_cast<int16_t>(setting);
      if (sources[setting]) {
        s.*sources[setting] = static_cast<int16_t>(source);
      } else {
        s.m_nEdgeTriggerSource = source;
      }
      // Three different levels, so the value that comes back also tells where it came from.
      s.m_Channel1.m_nTriggerLevel = 11;
      s.m_Channel2.m_nTriggerLevel = 22;
      s.m_nTriggerLevelPosition = 33;
      s.StorePrevSetting();
      // The recall chooses the level by the stored trigger setting, so the block is given the
      // setting of this round explicitly.
      s.m_nPrevTriggerSetting = static_cast<int16_t>(setting);
      // All three levels move to -5 after storing. The recall may bring back just one of them, and
      // -5 in the other two proves that they were left alone.
      s.SetTriggerLevelPosition(-5);
      s.m_Channel1.m_nTriggerLevel = -5;
      s.m_Channel2.m_nTriggerLevel = -5;
      s.SetRecallPrevSetting();
      EXPECT_EQ(s.m_Channel1.m_nTriggerLevel, source == 1 ? 11 : -5);
      EXPECT_EQ(s.m_Channel2.m_nTriggerLevel, source == 0 ? 22 : -5);
      EXPECT_EQ(s.m_nTriggerLevelPosition, source == 2 ? 33 : -5);
    }
  }
}

// An Undo without an earlier auto-scale re-applies the empty block; the setters reject
// what they do not know and the recall finishes.
TEST_F(PrevSettingTest, AnUndoOfTheEmptyBlockIsLoggedNotFatal) {
  CSettingArchive& s = Settings();
  // A time reference outside the 0 to 2 used elsewhere, which makes sure that at least one stored
  // value is refused and logged.
  s.m_nPrevTimeReference = 5;
  s.SetRecallPrevSetting();
  // Only the presence of log lines is checked, since their number depends on how many setters
  // refuse the block's values.
  EXPECT_GT(ExceptionLines(), 0);
  EXPECT_NE(m_log.Text().find(") / CSettingArchive::SetRecallPrevSetting\r\n"), std::string::npos);
  // The sweep being set shows that the recall went on after the refused values.
  EXPECT_EQ(s.m_nTriggerMode, 1156);  // the sweep the auto-scale keeps by default
}

}  // namespace
