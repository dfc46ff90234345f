// The scope view's four measurement readouts: dropping the oldest, promoting an equal
// one, the delay and phase pairs, the scope logger's items and the rebuild from the
// settings' slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/MeasureReadout.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace shelltest {
namespace {

// One occupied slot as the tests compare it. The defaulted equality lets whole slot lists be
// compared in one expectation, so order and length count as well as content.
struct Shown {
  int index;
  int channel;
  bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print its slots as {index,channel} pairs.
std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << "{" << s.index << "," << s.channel << "}"; }

// The arguments of one CreateMeasureReadout call in their order; the fourth argument is 0
// throughout these tests.
struct Add {
  int16_t channel;
  int16_t source;
  int index;
};

class ReadoutTest : public ::testing::Test {
 protected:
  // The settings record and the scope view are global and outlive each test, so the constructor
  // overwrites the record with a fresh one and then empties the view. The destructor empties the
  // view again for whatever test runs next.
  ReadoutTest() {
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetScopeView().DeleteMeasureReadouts();
  }
  ~ReadoutTest() override { GetScopeView().DeleteMeasureReadouts(); }

  // Lists the slots from first to last and skips null ones, so a gap between readouts would not
  // show in the result.
  std::vector<Shown> Slots() {
    std::vector<Shown> shown;
    for (const CMeasureReadout* r : GetScopeView().m_pReadout)
      if (r) shown.push_back({r->m_nResultIndex, r->m_nSourceTable});
    return shown;
  }
  void AddAll(const std::vector<Add>& adds) {
    for (const Add& a : adds) GetScopeView().CreateMeasureReadout(a.channel, a.source, a.index, 0);
  }
  platform::DebugCapture m_log;
};

// Each case replays its requests on an empty view. In the first, four readouts fill the slots and
// the fifth pushes out {5,0}, moving the rest down. Source 1388 does not make index 5 a different
// measurement. Index 27 requested for channel 1 matches the one held for channel 0, which moves
// but keeps channel 0. In the delay case, index 1 with source 1390 is stored as 31, so the later
// request for 31 finds it and moves it behind index 1.
TEST_F(ReadoutTest, AddingDropsTheOldestAndAnEqualRequestOnlyMovesToTheEnd) {
  const struct {
    const char* name;
    std::vector<Add> adds;
    std::vector<Shown> slots;
  } cases[] = {
      {"a fifth drops slot 0",
       {{0, 0, 5}, {0, 0, 21}, {1, 0, 5}, {0, 0, 10}, {1, 0, 12}},
       {{21, 0}, {5, 1}, {10, 0}, {12, 1}}},
      {"the same measurement moves to the end", {{0, 0, 5}, {0, 0, 21}, {0, 0, 10}, {0, 1388, 5}},
       {{21, 0}, {10, 0}, {5, 0}}},
      {"another channel is another box", {{0, 0, 5}, {1, 0, 5}}, {{5, 0}, {5, 1}}},
      {"a power measurement of another source only moves", {{0, 0, 27}, {0, 0, 21}, {1, 1389, 27}},
       {{21, 0}, {27, 0}}},
      {"delays compare their sources", {{0, 1390, 1}, {0, 1389, 1}, {0, 1390, 31}}, {{1, 0}, {31, 0}}},
      {"the last slot stays where it is", {{0, 0, 5}, {0, 0, 21}, {0, 0, 21}}, {{5, 0}, {21, 0}}},
  };
  for (const auto& c : cases) {
    GetScopeView().DeleteMeasureReadouts();
    AddAll(c.adds);
    EXPECT_EQ(Slots(), c.slots) << c.name;
  }
}

// The stored index depends on channel and source together: index 1 becomes 31 with source 1390 but
// stays 1 with 1389 or 1388, and index 7 on channel 2 becomes 32 with 1389 but stays 7 with 1388.
// The pair code tells all six combinations apart.
TEST_F(ReadoutTest, DelayAndPhasePairsChooseTheirIndexAndCode) {
  const struct {
    int16_t channel, source;
    int index, stored, pair;
  } cases[] = {
      {0, 1390, 1, 31, 1}, {1, 1390, 1, 31, 2}, {2, 1389, 7, 32, 3},
      {2, 1388, 7, 7, 4},  {0, 1389, 1, 1, 5},  {1, 1388, 1, 1, 6},
  };
  for (const auto& c : cases) {
    GetScopeView().DeleteMeasureReadouts();
    GetScopeView().CreateMeasureReadout(c.channel, c.source, c.index, 0);
    // Stops the test before the next line dereferences an empty slot.
    ASSERT_NE(GetScopeView().m_pReadout[0], nullptr);
    EXPECT_EQ(GetScopeView().m_pReadout[0]->m_nResultIndex, c.stored) << c.channel << " " << c.source;
    EXPECT_EQ(GetSettingArchive().m_nDelayPairCode, c.pair) << c.channel << " " << c.source;
    EXPECT_EQ(GetSettingArchive().m_nMarkerReadout, c.channel);
  }
}

TEST_F(ReadoutTest, TheScopeLoggerCountsUserReadoutsAndFollowsTheFirstTwo) {
  CSettingArchive& s = GetSettingArchive();
  s.m_nScopeLoggerItemCount = 0;
  GetScopeView().CreateMeasureReadout(1, 0, 5, 0);
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 1);
  EXPECT_EQ(s.m_nScopeLoggerStatistic, 2164);
  EXPECT_TRUE(m_log.Contains(">>> Scope Logger[1] NULL \r\n"));
  // The items lie in pairs of index and channel: the first readout fills 0 and 1, the second 2 and
  // 3.
  EXPECT_EQ(s.m_nScopeLoggerItems[0], 5);
  EXPECT_EQ(s.m_nScopeLoggerItems[1], 1);
  GetScopeView().CreateMeasureReadout(0, 0, 21, 0);
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 2);
  EXPECT_EQ(s.m_nScopeLoggerStatistic, 2163);
  EXPECT_EQ(s.m_nScopeLoggerItems[2], 21);
  EXPECT_EQ(s.m_nScopeLoggerItems[3], 0);
  // A third readout still gets a slot in the view, but the logger's count stays at two.
  GetScopeView().CreateMeasureReadout(0, 0, 10, 0);
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 2);
  // An equal request changes nothing of the logger.
  s.m_nScopeLoggerItemCount = 0;
  // With the count set back to zero, a request handled as new would raise it to 1; staying at 0
  // shows that the move bypasses the logger.
  GetScopeView().CreateMeasureReadout(0, 0, 21, 0);
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 0);
}

// While a scale or position key is held its preview stands on the screen: a result the
// readout timer finds then (measured before the key, at the old scale) waits for the
// release instead of standing beside the key's new scale.
TEST_F(ReadoutTest, ReadoutsKeepTheirTextsWhileAScaleKeyIsHeld) {
  CScopeView& view = GetScopeView();
  CHardware& hw = GetHardware();
  view.CreateMeasureReadout(0, 0, 5, 0);
  ASSERT_EQ(Slots(), (std::vector<Shown>{{5, 0}}));
  CMeasureReadout& readout = *view.m_pReadout[0];
  // Setting a result text does not touch the readout by itself; the refresh timer carries it over.
  view.m_ResultCh1.SetText(5, "3.000 V");
  view.OnTimer(TIMER_READOUT_REFRESH);
  EXPECT_EQ(readout.m_strResult, "3.000 V");
  view.m_ResultCh1.SetText(5, "0.000 uV");
  hw.m_bKeyAdjusting = 1;
  view.OnTimer(TIMER_READOUT_REFRESH);
  EXPECT_EQ(readout.m_strResult, "3.000 V") << "during the hold";
  hw.m_bKeyAdjusting = 0;
  // No new text is set after the release, so the result held back during the hold must still be
  // waiting in the table.
  view.OnTimer(TIMER_READOUT_REFRESH);
  EXPECT_EQ(readout.m_strResult, "0.000 uV") << "after the release";
}

TEST_F(ReadoutTest, TheRebuildFollowsTheSlotsAndResetsTheResultWords) {
  CSettingArchive& s = GetSettingArchive();
  CScopeView& view = GetScopeView();
  // Both texts are planted before the rebuild, to tell entries that it resets from those it leaves
  // alone.
  view.m_ResultCh2.SetText(31, "kept");
  view.m_ResultMath.SetText(7, "12 V");
  view.RebuildMeasureReadouts();
  EXPECT_TRUE(Slots().empty());
  std::string noSignal;
  // The expected text is loaded from the same string table, so the check does not depend on the
  // language.
  GetMenuManager().LoadStringFormat(noSignal, 1401);
  EXPECT_EQ(view.m_ResultMath.Text(7), noSignal);
  EXPECT_EQ(view.m_ResultCh1.Text(30), noSignal);
  EXPECT_EQ(view.m_ResultCh2.Text(31), "kept");

  // Slots from a settings image: equal ones collapse, indexes outside the tables are refused.
  s.SetMeasureSlot(0, 0, 0, 5);
  // Index 33 is refused, and slot 2 repeats slot 0 apart from its source, so four stored slots
  // leave two readouts.
  s.SetMeasureSlot(1, 1, 0, 33);
  s.SetMeasureSlot(2, 0, 1388, 5);
  s.SetMeasureSlot(3, 2, 0, 21);
  s.m_nScopeLoggerItemCount = 0;
  view.RebuildMeasureReadouts();
  EXPECT_EQ(Slots(), (std::vector<Shown>{{5, 0}, {21, 2}}));
  // Unlike a user's request, a rebuild does not add to the logger's count.
  EXPECT_EQ(s.m_nScopeLoggerItemCount, 0);
  EXPECT_TRUE(m_log.Contains("/ CScopeView::CreateMeasureReadout\r\n"));
}

}  // namespace
}  // namespace shelltest
