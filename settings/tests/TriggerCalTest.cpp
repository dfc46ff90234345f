/*
 * Checks how a settings record decides, per channel, whether sampling is interleaved, and how that
 * decision selects one of two sets of trigger calibration words. One table of arrangements drives
 * both checks: the decision is tested first, then the accessors are run under the same
 * arrangements. The calibration result flags are tested apart, because their setter and getter
 * take the interleaving and the channel as arguments instead of working them out. Tests build new
 * records, so a stray write shows against known contents.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Debug.h"
#include "settings/tests/SettingsTestSupport.h"

using namespace settings_test;

namespace {

// One row of the interleaving rule: the inputs, then the expected answer for each channel. The
// rows sit on both sides of the limits: with a single channel shown, model 1 interleaves up to
// index 13 and model 0 up to index 11. With both channels or neither shown, no row interleaves.
struct Arrangement {
  WORD modelFlag;
  int32_t ch1Shown, ch2Shown, timeBase;
  bool ch1Interleaved, ch2Interleaved;
};

// Model, shown channels and time base against the interleaving decision.
const Arrangement kArrangements[] = {
    {1, 1, 0, 13, true, false},  {1, 1, 0, 14, false, false}, {1, 0, 1, 0, false, true},
    {1, 0, 1, 14, false, false}, {0, 1, 0, 11, true, false},  {0, 1, 0, 12, false, false},
    {0, 0, 1, 11, false, true},  {1, 1, 1, 0, false, false},  {0, 1, 1, 3, false, false},
    {1, 0, 0, 0, false, false},  {0, 0, 0, 31, false, false},
};

void Arrange(CSettingArchive& record, const Arrangement& a) {
  record.m_nModelFlag = a.modelFlag;
  record.m_Channel1.m_bShow = a.ch1Shown;
  record.m_Channel2.m_bShow = a.ch2Shown;
  record.m_nTimeBaseIndex = a.timeBase;
}

TEST(Interleaving, DependsOnModelShownChannelsAndTimeBase) {
  auto record = NewRecord();
  for (const Arrangement& a : kArrangements) {
    Arrange(*record, a);
    EXPECT_EQ(record->IsInterleavingMode(0), a.ch1Interleaved) << a.modelFlag << a.ch1Shown << a.ch2Shown << a.timeBase;
    EXPECT_EQ(record->IsInterleavingMode(1), a.ch2Interleaved) << a.modelFlag << a.ch1Shown << a.ch2Shown << a.timeBase;
  }
  // The capture starts only now, so the exception line it holds comes from the channel index 2,
  // which is answered with false.
  platform::DebugCapture capture;
  EXPECT_FALSE(record->IsInterleavingMode(2));
  EXPECT_TRUE(capture.Contains("Exception / .\\settingarchive(")) << capture.Text();
  EXPECT_TRUE(capture.Contains(") / CSettingArchive::IsInterleavingMode\r\n")) << capture.Text();
}

TEST(Interleaving, NewRecordReadsTheInterleavingDefaults) {
  auto record = NewRecord();
  record->m_nModelFlag = 1;
  // Only channel 2 is switched off, so the test relies on a new record showing channel 1. Index 13
  // then selects the interleaved set with its default 0x8704, and index 14 the other set, whose
  // word is 0.
  record->m_Channel2.m_bShow = 0;
  record->m_nTimeBaseIndex = 13;
  EXPECT_EQ(record->GetCh1TrigZeroRise(), 0x8704);
  record->m_nTimeBaseIndex = 14;
  EXPECT_EQ(record->GetCh1TrigZeroRise(), 0);
}

struct TrigAccessor {
  WORD (CSettingArchive::*get)() const;
  void (CSettingArchive::*set)(WORD);
  int channel;  // 0 or 1
  int element;  // of m_nTrigCalInter and m_nTrigCalNonInter
};

// Elements 0 to 5 belong to channel 1 and 6 to 11 to channel 2. Elements 3 and 9 are read by
// GetTriggerCalCh1 and GetTriggerCalCh2 but written by the ZeroFall setters, so the pairs cannot
// be derived from the names.
const TrigAccessor kAccessors[] = {
    {&CSettingArchive::GetCh1TrigZeroRise, &CSettingArchive::SetCh1TrigZeroRise, 0, 0},
    {&CSettingArchive::GetCh1TrigPosRise, &CSettingArchive::SetCh1TrigPosRise, 0, 1},
    {&CSettingArchive::GetCh1TrigNegRise, &CSettingArchive::SetCh1TrigNegRise, 0, 2},
    {&CSettingArchive::GetTriggerCalCh1, &CSettingArchive::SetCh1TrigZeroFall, 0, 3},
    {&CSettingArchive::GetCh1TrigPosFall, &CSettingArchive::SetCh1TrigPosFall, 0, 4},
    {&CSettingArchive::GetCh1TrigNegFall, &CSettingArchive::SetCh1TrigNegFall, 0, 5},
    {&CSettingArchive::GetCh2TrigZeroRise, &CSettingArchive::SetCh2TrigZeroRise, 1, 6},
    {&CSettingArchive::GetCh2TrigPosRise, &CSettingArchive::SetCh2TrigPosRise, 1, 7},
    {&CSettingArchive::GetCh2TrigNegRise, &CSettingArchive::SetCh2TrigNegRise, 1, 8},
    {&CSettingArchive::GetTriggerCalCh2, &CSettingArchive::SetCh2TrigZeroFall, 1, 9},
    {&CSettingArchive::GetCh2TrigPosFall, &CSettingArchive::SetCh2TrigPosFall, 1, 10},
    {&CSettingArchive::GetCh2TrigNegFall, &CSettingArchive::SetCh2TrigNegFall, 1, 11},
};

TEST(TriggerCalWords, EachAccessorReachesItsWordOfTheChosenSet) {
  for (const Arrangement& a : kArrangements) {
    for (const TrigAccessor& accessor : kAccessors) {
      auto record = NewRecord();
      Arrange(*record, a);
      // All 24 values differ, so a wrong element or a wrong set is noticed: element 7 must read
      // 0x1007 when channel 2 is interleaved and 0x2007 when it is not.
      for (int i = 0; i < 12; ++i) {
        record->m_nTrigCalInter[i] = static_cast<WORD>(0x1000 + i);
        record->m_nTrigCalNonInter[i] = static_cast<WORD>(0x2000 + i);
      }
      const bool interleaved = accessor.channel == 0 ? a.ch1Interleaved : a.ch2Interleaved;
      // Points into the record itself, so the same pointer shows the new word after the setter has
      // run.
      const WORD* set = interleaved ? record->m_nTrigCalInter : record->m_nTrigCalNonInter;
      const std::string before(reinterpret_cast<const char*>(record.get()), sizeof(CSettingArchive));

      EXPECT_EQ((record.get()->*accessor.get)(), set[accessor.element]) << accessor.element;
      (record.get()->*accessor.set)(0xCAFE);
      EXPECT_EQ(set[accessor.element], 0xCAFE) << accessor.element << " interleaved " << interleaved;
      EXPECT_EQ((record.get()->*accessor.get)(), 0xCAFE);
      // Nothing but that one word changed.
      const size_t offset = reinterpret_cast<const char*>(&set[accessor.element]) -
                            reinterpret_cast<const char*>(record.get());
      std::string after(reinterpret_cast<const char*>(record.get()), sizeof(CSettingArchive));
      // Puts the old two bytes of the written word back into the copy. If the copies then match,
      // the setter touched nothing else, including the same element of the other set.
      after.replace(offset, 2, before, offset, 2);
      EXPECT_EQ(after, before) << accessor.element;
    }
  }
}

TEST(CalComp, KindAndSubKindChooseTheWord) {
  using Words = int32_t (CSettingArchive::*)[2][2];
  // Kind 1 is split by sub-kind: 0 is fine, 2 is DC, and 1 and 7 are coarse. Kinds 0, 6, 7 and 8
  // have an array of their own, while the remaining kinds here share one word for sub-kind 0 and
  // another for a nonzero sub-kind.
  const struct {
    int kind, subKind;
    Words words;
  } cases[] = {
      {0, 0, &CSettingArchive::m_nCalCompZero},        {0, 3, &CSettingArchive::m_nCalCompZero},
      {1, 0, &CSettingArchive::m_nCalCompFineGain},    {1, 2, &CSettingArchive::m_nCalCompDcGain},
      {1, 1, &CSettingArchive::m_nCalCompCoarseGain},  {1, 7, &CSettingArchive::m_nCalCompCoarseGain},
      {6, 4, &CSettingArchive::m_nCalCompTrigZero},    {7, 0, &CSettingArchive::m_nCalCompTrigPos},
      {8, 1, &CSettingArchive::m_nCalCompTrigNeg},     {2, 0, &CSettingArchive::m_nCalCompOther},
      {5, 0, &CSettingArchive::m_nCalCompOther},       {3, 1, &CSettingArchive::m_nCalCompOtherSub},
      {12, 0, &CSettingArchive::m_nCalCompOther},      {10, 2, &CSettingArchive::m_nCalCompOtherSub},
  };
  for (const auto& c : cases) {
    for (int interleaved : {0, 1}) {
      for (int channel : {0, 1}) {
        auto record = NewRecord();
        // The values 5 and -1 show that any nonzero argument selects row or column 1, not just the
        // value 1.
        record->SetCalComp(c.kind, interleaved ? 5 : 0, channel ? -1 : 0, c.subKind, 1);
        EXPECT_EQ((record.get()->*c.words)[interleaved][channel], 1) << c.kind << "/" << c.subKind;
        int32_t total = 0;
        for (const auto& row : record->m_nCalCompZero) total += row[0] + row[1];
        for (Words w : {&CSettingArchive::m_nCalCompTrigZero, &CSettingArchive::m_nCalCompTrigPos,
                        &CSettingArchive::m_nCalCompTrigNeg, &CSettingArchive::m_nCalCompFineGain,
                        &CSettingArchive::m_nCalCompDcGain, &CSettingArchive::m_nCalCompCoarseGain,
                        &CSettingArchive::m_nCalCompOther, &CSettingArchive::m_nCalCompOtherSub}) {
          for (const auto& row : record.get()->*w) total += row[0] + row[1];
        }
        // The sum over all the flag arrays and the 2GS word must be 1, so a second flag set by
        // mistake would make it 2.
        EXPECT_EQ(total + record->m_nCalComp2GS, 1) << c.kind << "/" << c.subKind;
        platform::DebugCapture quiet;
        EXPECT_EQ(record->GetCalComp(c.kind, interleaved, channel, c.subKind), 1);
      }
    }
  }
}

TEST(CalComp, TwoGigasampleStepHasOneWord) {
  auto record = NewRecord();
  // By the rule for the other kinds, these arguments would reach m_nCalCompOtherSub[1][1]. Kind 9
  // ignores them, so the query with zeros finds the same word.
  record->SetCalComp(9, 1, 1, 5, 1);
  EXPECT_EQ(record->m_nCalComp2GS, 1);
  EXPECT_EQ(record->m_nCalCompOtherSub[1][1], 0);
  EXPECT_EQ(record->GetCalComp(9, 0, 0, 0), 1);
  record->m_nCalCompOther[1][0] = 1;
  EXPECT_EQ(record->GetCalComp(3, 1, 0, 0), 1);
}

TEST(CalComp, GainAndTriggerQueriesAreLogged) {
  auto record = NewRecord();
  record->m_nCalCompTrigPos[1][0] = 1;
  record->m_nCalCompFineGain[0][1] = 1;
  platform::DebugCapture capture;
  record->GetCalComp(1, 0, 1, 0);
  record->GetCalComp(7, 0, 1, 0);
  record->GetCalComp(0, 0, 1, 0);
  // The whole text is compared, so the order counts and the last query, of kind 0, must log
  // nothing. The gain query writes two lines, the trigger query one.
  EXPECT_EQ(capture.Text(),
            ">>>>>CALCOMP_MODE_GAIN \r\n"
            ">>>>>GET CALCOMP_FINE : dIntermode 0 Channel 1 bReturnCalcomp 1\r\n"
            ">>>>>GET Trig Pos : dIntermode 0 Channel 1 bReturnCalcomp 0, 1\r\n");
}

}  // namespace
