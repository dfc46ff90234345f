// The Display page keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "menu/tests/KeyFixture.h"

using namespace menu_test;

namespace {

// Adds nothing to KeyTest but the suite name.
class DisplayKeyTest : public KeyTest {};

TEST_F(DisplayKeyTest, OptionKeysStoreTheirWordsAndShowThem) {
  auto vectors = Make<CVectorOnOff>({{1059, "Aus"}, {1058, "Ein"}});
  auto sinc = Make<CDisplaySinc>({{1062, "Aus"}, {1061, "Ein"}});
  auto persistence = Make<CDisplayPersistence>({{1064, "Aus"}, {1065, "Unbegrenzt"}});
  CSettingArchive& s = Settings();
  // word points at the setting the key has to write. Persistence stores 1 for off and 2 for
  // unlimited, not 0 and 1 as the other two do. restartsAverage is seen through the redraw
  // request.
  struct Case {
    CScopeButton* key;
    uint32_t id;
    int32_t* word;
    int32_t value;
    bool restartsAverage;
  } cases[] = {
      {vectors.get(), 1059, &s.m_bVectors, 0, true},        {vectors.get(), 1058, &s.m_bVectors, 1, true},
      {sinc.get(), 1062, &s.m_bSinc, 0, true},              {sinc.get(), 1061, &s.m_bSinc, 1, true},
      {persistence.get(), 1065, &s.m_nPersistence, 2, false}, {persistence.get(), 1064, &s.m_nPersistence, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Cleared for each row, as a request left by the row before would hide a missing one.
    s.m_bRedrawRequest = 0;
    Choose(*c.key, c.id);
    EXPECT_EQ(*c.word, c.value);
    EXPECT_EQ(s.m_bRedrawRequest, c.restartsAverage ? 1 : 0);
    // Swaps to the other of the two options, so Update has to find the right one from the stored
    // word.
    c.key->m_nIndex = 1 - c.key->m_nIndex;
    c.key->Update();
    EXPECT_EQ(Shown(*c.key), c.id);
  }
  // Persistence counting up from 2 still shows "Unbegrenzt"; 0 shows "Aus".
  s.m_nPersistence = 57;
  persistence->Update();
  EXPECT_EQ(Shown(*persistence), 1065u);
  s.m_nPersistence = 0;
  persistence->Update();
  EXPECT_EQ(Shown(*persistence), 1064u);
  // A damaged index: logged, the word kept.
  vectors->m_nIndex = 4;
  // Index 4 has no option. The word keeps the 1 that the last choice on this key stored.
  vectors->Action();
  EXPECT_EQ(s.m_bVectors, 1);
  EXPECT_TRUE(m_log.Contains(") / CVectorOnOff::Action\r\n"));
}

TEST_F(DisplayKeyTest, SincEndsTheAutoScaleTracking) {
  auto sinc = Make<CDisplaySinc>({{1062, "Aus"}, {1061, "Ein"}});
  CSettingArchive& s = Settings();
  // All three flags are raised first, so that each has to be cleared by the choice itself.
  s.m_bAutoScaleTracking = 1;
  s.m_bAutoScaleActive = 1;
  s.m_bAutoScaleBusy = 1;
  Choose(*sinc, 1062);
  EXPECT_EQ(s.m_bAutoScaleTracking, 0);
  EXPECT_EQ(s.m_bAutoScaleActive, 0);
  EXPECT_EQ(s.m_bAutoScaleBusy, 0);
}

TEST_F(DisplayKeyTest, ClearDisplayWipesTracesAndCursorsByState) {
  auto key = Make<CDisplayClear>();
  CSettingArchive& s = Settings();
  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  // The trace is wiped and the clear request set in every state. Stopped, the display is also
  // marked as cleared; the cursor readout survives only while running with sweep 1156.
  struct Case {
    int running, sweep;
    int32_t cleared, cursor;
  } cases[] = {{0, 1156, 1, 0}, {1, 1157, 0, 0}, {1, 1156, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.running << " " << c.sweep);
    s.m_bRunning = c.running;
    s.m_nTriggerMode = c.sweep;
    // The flags start opposite to what a change would leave, so none can pass by standing still.
    s.m_bCursorReadout = 1;
    s.m_bDisplayCleared = 0;
    s.m_bClearRequest = 0;
    s.m_bRecalledTraceShown = 1;
    // A nonzero level, so that the 0 read from one sample afterwards proves the wipe.
    std::fill_n(overlay.m_pTraceCh1.get(), 1200, uint16_t{256});
    key->Action();
    EXPECT_EQ(s.m_bClearRequest, 1);
    EXPECT_EQ(overlay.m_pTraceCh1[100], 0);
    EXPECT_EQ(s.m_bDisplayCleared, c.cleared);
    EXPECT_EQ(s.m_bCursorReadout, c.cursor);
    EXPECT_EQ(s.m_bRecalledTraceShown, 0);
  }
}

}  // namespace
