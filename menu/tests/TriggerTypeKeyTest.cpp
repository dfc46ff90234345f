// The glitch, TV, Nth-edge, CAN and LIN page keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "menu/tests/KeyFixture.h"

using namespace menu_test;

namespace {

// The two codes with a direction; 38 serves below as a code that has none.
constexpr int kUp = 40, kDown = 65;

class TriggerTypeKeyTest : public KeyTest {};

// The width rule: one step per 5 ns below 1 us (2 for the idle time), 10 ns below 10 us,
// then a hundredth of the decade's lower end; the floor of the key below.
TEST(WidthRuleTest, StepsByDecade) {
  struct Case {
    // Widths count in units of 5 ns, so 200 is 1 us and 2000 is 10 us. A step of 2 at 200 is
    // therefore 10 ns, and 2000 steps by 20, a hundredth of itself. The rows stand on both sides
    // of these borders. From 200000000 on the step stays at 2000000.
    uint32_t v;
    bool idle;
    uint32_t step;
  } cases[] = {{0, false, 1},         {199, false, 1},         {199, true, 2},          {200, false, 2},
               {1999, true, 2},       {2000, false, 20},       {19999, false, 20},      {20000, false, 200},
               {200000, false, 2000}, {2000000, false, 20000}, {19999999, false, 20000}, {20000000, false, 200000},
               {200000000, false, 2000000}, {2000000000, false, 2000000}};
  for (const Case& c : cases) EXPECT_EQ(CWidthKey::Step(c.v, c.idle), c.step) << c.v << " " << c.idle;
  // The arguments are the value, the key code, the event count, the step and the floor. At
  // 2000000000 an upward step leaves the value alone; one below it the full step is still added,
  // and the result passes the limit.
  EXPECT_EQ(CWidthKey::Next(2000000000, kUp, 3, 2000000, 9), 2000000000u);
  EXPECT_EQ(CWidthKey::Next(1999999999, kUp, 1, 2000000, 9), 2001999999u);  // the setter limits it
  EXPECT_EQ(CWidthKey::Next(10, kDown, 2, 5, 9), 9u);   // 10 is not more than 10: the floor
  // Count 2 times step 5 is 10, and 11 is more than that, so the difference of 1 is returned
  // although it lies under the floor of 9. The floor replaces only results that would reach zero
  // or less, which an unsigned width could not hold.
  EXPECT_EQ(CWidthKey::Next(11, kDown, 2, 5, 9), 1u);
}

TEST_F(TriggerTypeKeyTest, WidthKeysFollowTheRuleAndTheSetterLimits) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CScopeButton>()> make;
    std::function<void(CSettingArchive&)> setup;
    int code;
    // Widths, counts and line numbers have different types in the record; int64_t lets one table
    // compare them all.
    std::function<int64_t(const CSettingArchive&)> value;
    // Each event looks up the step for the current value and multiplies it by the event count.
    // From 199 the first event adds 1 to reach 200, where the step is 2, so the second adds 2
    // times 2 and gives 204. The setter has the last word: 5 stepped down gives 4 and is stored as
    // 9, and an idle time of 2 ends at 12.
    std::vector<int64_t> values;
  } cases[] = {
      {"glitch min 150 up", [] { return Make<CGlitchQualifierMin>(); },
       [](CSettingArchive& s) { s.m_nGlitchMin1 = 150; }, kUp,
       [](const CSettingArchive& s) { return int64_t{s.m_nGlitchMin1}; }, {151, 153, 156, 160}},
      {"glitch min 199 up", [] { return Make<CGlitchQualifierMin>(); },
       [](CSettingArchive& s) { s.m_nGlitchMin1 = 199; }, kUp,
       [](const CSettingArchive& s) { return int64_t{s.m_nGlitchMin1}; }, {200, 204}},
      {"glitch min 20 down", [] { return Make<CGlitchQualifierMin>(); },
       [](CSettingArchive& s) { s.m_nGlitchMin1 = 20; }, kDown,
       [](const CSettingArchive& s) { return int64_t{s.m_nGlitchMin1}; }, {19, 17, 14}},
      {"glitch min 5 down", [] { return Make<CGlitchQualifierMin>(); },
       [](CSettingArchive& s) { s.m_nGlitchMin1 = 5; }, kDown,
       [](const CSettingArchive& s) { return int64_t{s.m_nGlitchMin1}; }, {9}},
      {"glitch max 12 down (<)", [] { return Make<CGlitchQualifierMax>(); },
       [](CSettingArchive& s) {
         // With qualifier 1332 the maximum key works on m_nGlitchMax1. From 12 it goes to 11 and
         // 9; the third event would give 6 and is held at 9.
         s.m_nGlitchTriggerQualifier = 1332;
         s.m_nGlitchMax1 = 12;
       },
       kDown, [](const CSettingArchive& s) { return int64_t{s.m_nGlitchMax1}; }, {11, 9, 9}},
      {"idle time 100 up", [] { return Make<CNthEdgeIdleTime>(); },
       [](CSettingArchive& s) { s.m_nNthEdgeIdleTime = 100; }, kUp,
       [](const CSettingArchive& s) { return int64_t{s.m_nNthEdgeIdleTime}; }, {102, 106}},
      {"idle time 2 down", [] { return Make<CNthEdgeIdleTime>(); },
       [](CSettingArchive& s) { s.m_nNthEdgeIdleTime = 2; }, kDown,
       [](const CSettingArchive& s) { return int64_t{s.m_nNthEdgeIdleTime}; }, {12}},
      {"count 1 down", [] { return Make<CNthEdgeCount>(); }, [](CSettingArchive& s) { s.m_nNthEdgeCount = 1; },
       kDown, [](const CSettingArchive& s) { return int64_t{s.m_nNthEdgeCount}; }, {1}},
      {"count 5 up", [] { return Make<CNthEdgeCount>(); }, [](CSettingArchive& s) { s.m_nNthEdgeCount = 5; }, kUp,
       [](const CSettingArchive& s) { return int64_t{s.m_nNthEdgeCount}; }, {6, 8, 11}},
      {"PAL odd line 10 up", [] { return Make<CTVCustomLine>(); },
       [](CSettingArchive& s) {
         s.SetTVTriggerStandard(1143);
         s.SetTVTriggerMode(1149);
         s.SetTVTriggerCustomLine(10);
       },
       kUp, [](const CSettingArchive& s) { return int64_t{s.GetTVTriggerCustomLine()}; }, {11, 13, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Qualifier, TV standard and widths of the row before would otherwise decide which field this
    // row's key changes.
    ResetRecord();
    c.setup(Settings());
    auto key = c.make();
    for (int64_t v : c.values) {
      key->KeyDown(c.code);
      EXPECT_EQ(c.value(Settings()), v);
    }
    // The release sets the event count back to 0. A code without a direction must leave it there,
    // or the next hold would begin with too large a step.
    key->KeyUp(c.code);
    EXPECT_EQ(key->m_nRepCnt, 0);
    key->KeyDown(38);  // no direction: nothing
    EXPECT_EQ(key->m_nRepCnt, 0);
  }
}

// Between and outside keep the minimum below the maximum.
TEST_F(TriggerTypeKeyTest, PairRuleOfTheTwoSidedQualifiers) {
  struct Case {
    int qualifier;
    bool minimumKey;
    int code;
    int32_t min, max;
    // When the moved side reaches its partner, the partner is pushed 2 beyond it. Raising the
    // minimum from 100 to 101 meets the maximum 101, which goes to 103; lowering the maximum from
    // 402 to 400 meets the minimum 400, which goes to 398. Moving apart, as from 100 to 99,
    // changes one side only.
    int32_t newMin, newMax;
  } cases[] = {
      {1333, true, kUp, 100, 101, 101, 103},     {1334, true, kUp, 300, 300, 302, 304},
      {1333, false, kDown, 100, 101, 98, 100},  {1334, false, kDown, 400, 402, 398, 400},
      {1333, true, kDown, 100, 101, 99, 101},    // the other directions leave the partner
      {1331, true, kUp, 100, 101, 101, 101},     // a one-sided qualifier has no partner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.qualifier << " " << c.minimumKey << " " << c.code);
    ResetRecord();
    CSettingArchive& s = Settings();
    s.m_nGlitchTriggerQualifier = static_cast<int16_t>(c.qualifier);
    // Each two-sided qualifier keeps its own pair of widths. The references pick the pair that
    // belongs to this row, so the checks read the same fields that the key writes.
    int32_t& min = c.qualifier == 1333 ? s.m_nGlitchMin2 : c.qualifier == 1334 ? s.m_nGlitchMin3 : s.m_nGlitchMin1;
    int32_t& max = c.qualifier == 1333 ? s.m_nGlitchMax2 : c.qualifier == 1334 ? s.m_nGlitchMax3 : s.m_nGlitchMax1;
    min = c.min;
    max = c.max;
    std::unique_ptr<CScopeButton> key;
    if (c.minimumKey) {
      key = Make<CGlitchQualifierMin>();
    } else {
      key = Make<CGlitchQualifierMax>();
    }
    key->KeyDown(c.code);
    EXPECT_EQ(min, c.newMin);
    EXPECT_EQ(max, c.newMax);
  }
}

TEST_F(TriggerTypeKeyTest, TVModeTakesTheFixedSuccessorOfItsStandard) {
  struct Case {
    // The successor depends on the standard as well as the mode: 1151 leads to 1152 under 1142,
    // and 2124 leads to 1151 under 2117 but to 1147 under 2119.
    int standard, mode, next;
  } cases[] = {{1142, 1151, 1152}, {1142, 1152, 1147}, {2117, 1151, 1152}, {2117, 2124, 1151},
               {2119, 2124, 1147}, {2119, 1148, 1151}, {1145, 1150, 2122}, {1145, 2123, 1147},
               {2121, 1152, 2124}, {1143, 1148, 1149}};  // no successor: the advanced option
  auto key = Make<CTVMode>({{1147, "Ungerade"}, {1148, "Gerade"}, {1149, "Linie:Ungerade"}, {1150, "Linie:Gerade"},
                            {1151, "Alle Felder"}, {2122, "Vertikal"}, {1152, "Alle Linien"},
                            {2123, "Zählwert:Vertikal"}, {2124, "Linie"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.standard << " " << c.mode);
    // 0 means that the standard has no fixed successor. The key then goes on to its next option,
    // so for 1143 the mode 1148 leads to 1149, the label after it in the list.
    EXPECT_EQ(CTVMode::Successor(c.standard, c.mode), c.standard == 1143 ? 0 : c.next);
    Settings().m_nTVTriggerStandard = static_cast<int16_t>(c.standard);
    Settings().SetTVTriggerMode(c.mode);
    // The label has to agree with the stored mode before the press, because without a fixed
    // successor the next mode is taken from the label's position.
    key->SelectById(static_cast<uint32_t>(c.mode));
    Press(*key);
    EXPECT_EQ(Settings().GetTVTriggerMode(), c.next);
    key->Update();
    EXPECT_EQ(Shown(*key), static_cast<uint32_t>(c.next));
  }
}

TEST_F(TriggerTypeKeyTest, SourceKeysReapplyTheLevelOfTheNewSource) {
  auto lin = Make<CLINSource>({{1435, "Kanal1"}, {1436, "Kanal2"}, {1464, "Ext."}});
  auto tv = Make<CTVSource>({{1139, "Kanal1"}, {1140, "Kanal2"}});
  CSettingArchive& s = Settings();
  // The level is expected for the LIN page, so LIN has to be the active trigger type before its
  // source changes.
  s.m_nTriggerType = 1433;
  s.m_Channel2.m_nTriggerLevel = 30;
  ClearTrace();
  Choose(*lin, 1436);
  EXPECT_EQ(s.m_nLINTriggerSource, 0);
  const auto trace = Trace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("spi 9 ", 0) == 0; }));
  // Set to a channel so that the external source, chosen next, has something to switch off.
  g_nProbeCompChannel = 1;
  Choose(*lin, 1464);
  EXPECT_EQ(s.m_nLINTriggerSource, 2);
  EXPECT_EQ(g_nProbeCompChannel, 0);
  // MenuCurrentId of the page, then the stored source.
  s.m_nMenuCurrent = 0;
  lin->m_nIndex = 0;
  lin->Update();
  EXPECT_EQ(s.m_nMenuCurrent, 30);
  EXPECT_EQ(Shown(*lin), 1464u);
  // The key has two options, so index 5 lies outside them. The action logs it and falls back to
  // channel 1.
  tv->m_nIndex = 5;
  tv->Action();
  EXPECT_EQ(s.m_nTVTriggerSource, 1);
  EXPECT_TRUE(m_log.Contains(") / CTVSource::Action\r\n"));
  tv->Update();
  EXPECT_EQ(s.m_nMenuCurrent, 12);
}

TEST_F(TriggerTypeKeyTest, OptionKeysHandTheirIdToTheSetters) {
  CSettingArchive& s = Settings();
  auto qualifier = Make<CGlitchQualifier>({{1331, ">"}, {1332, "<"}, {1333, "><"}, {1334, "<>"}});
  auto standard = Make<CTVStandard>({{1142, "NTSC"}, {1144, "SECAM"}, {1143, "PAL"}, {2116, "PAL-M"}});
  auto baud = Make<CCANBaud>({{2143, "125 kb/s"}, {2144, "250 kb/s"}});
  auto trigger = Make<CLINTrigger>({{1474, "Sync-Pause"}});
  auto coupling = Make<CGlitchCoupling>({{1131, "AC"}, {1132, "DC"}, {1133, "LF-Rej"}, {1134, "HF-Rej"}});
  // This is the minimum of qualifier 1333. The getter must return it after the choice, which shows
  // that it follows the qualifier and not one fixed field.
  s.m_nGlitchMin2 = 300;
  ClearTrace();
  Choose(*qualifier, 1333);
  EXPECT_EQ(s.m_nGlitchTriggerQualifier, 1333);
  EXPECT_EQ(s.GetGlitchTriggerQualifierMin(), 300);  // the widths of the new qualifier
  const auto trace = Trace();
  // B0 is the byte address of register word 44, so choosing a qualifier has to write that register
  // at least once.
  EXPECT_GE(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("A B0 ", 0) == 0; }), 1);
  Choose(*standard, 1143);
  EXPECT_EQ(s.m_nTVTriggerStandard, 1143);
  Choose(*baud, 2144);
  EXPECT_EQ(s.m_nCANBaud, 2144);
  Choose(*trigger, 1474);
  EXPECT_EQ(s.m_nLINTriggerOn, 1474);
  Choose(*coupling, 1133);
  // Coupling is stored as the option's position, 2 for the third one, whereas the four keys before
  // it store the id.
  EXPECT_EQ(s.m_nGlitchCoupling, 2);
  // The keys have different classes, so the list holds base pointers; the unique_ptrs above still
  // own them. The loop notes the label, moves it to index 0 and expects Update to bring it back
  // from the record.
  for (CScopeButton* key : std::initializer_list<CScopeButton*>{qualifier.get(), standard.get(), baud.get(), trigger.get(), coupling.get()}) {
    const uint32_t shown = Shown(*key);
    key->m_nIndex = 0;
    key->Update();
    EXPECT_EQ(Shown(*key), shown);
  }
  // 9 matches no coupling, so Update logs it.
  s.m_nGlitchCoupling = 9;
  coupling->Update();
  EXPECT_TRUE(m_log.Contains(") / CGlitchCoupling::Update\r\n"));
}

}  // namespace
