// Painting the soft-key bar: five keys of 128 pixels, blank keys for empty slots, the
// bracket and the adjust icon by the current-menu id.
#include <memory>

#include "display/ColorScheme.h"
#include "menu/tests/MenuTestSupport.h"
#include "shell/ScopeView.h"

using namespace menu_test;
using namespace platform;

namespace {

constexpr COLORREF kBackground = RGB(0x10, 0x20, 0x30);
constexpr COLORREF kFace = RGB(0xC0, 0xC8, 0xD0);
constexpr COLORREF kFrameText = RGB(0x20, 0x40, 0xF0);
constexpr COLORREF kScreen = RGB(0x01, 0x02, 0x03);
constexpr COLORREF kIconInk = RGB(0, 0, 0);
constexpr int kTop = 430;

class SoftKeyBarTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    saved = GetColorScheme();
    auto& c = GetColorScheme().m_Colors;
    c[0] = kBackground, c[2] = kFace, c[5] = kFrameText, c[28] = 1;
  }
  void TearDown() override {
    GetColorScheme() = saved;
    MenuTest::TearDown();
  }
  void Paint() {
    surface = std::make_shared<Surface>(640, 480, kScreen);
    CDC dc(surface, CPoint(), CRect(0, 0, 640, 480));
    dc.SetBkMode(TRANSPARENT);
    menu.DrawSoftKeys(&dc);
  }
  COLORREF At(int x, int y) const { return surface->GetPixel(x, y); }
  // The icon of a slot from two pixels of its diamond: the up/down icon is split by a
  // horizontal bar, the left/right icon by a vertical one.
  uint16_t IconOf(int slot) const {
    const int x = 128 * slot + 5, y = kTop + 5;
    const bool upper = At(x + 7, y + 3) == kIconInk, left = At(x + 3, y + 7) == kIconInk;
    if (upper && !left) return KEY_ICON_UP_DOWN;
    if (left && !upper) return KEY_ICON_LEFT_RIGHT;
    return KEY_ICON_NONE;
  }
  // The second text line of a slot, as pixels in the text colour.
  int TextPixels(int slot) const {
    int count = 0;
    for (int y = kTop + 25; y < kTop + 48; ++y)
      for (int x = 128 * slot + 2; x < 128 * slot + 126; ++x) count += At(x, y) == kFrameText;
    return count;
  }
  CColorScheme saved;
  SurfacePtr surface;
};

TEST_F(SoftKeyBarTest, FiveKeysOf128PixelsWithBlankKeysForEmptySlots) {
  Paint();
  for (int slot = 0; slot < 5; ++slot) {
    const int left = 128 * slot;
    EXPECT_EQ(At(left + 64, kTop), kFrameText) << slot;          // the top of the frame
    EXPECT_EQ(At(left + 64, kTop + 25), kFace) << slot;           // an empty face
    EXPECT_EQ(At(left, kTop), kBackground) << slot;               // the rounded corners
    EXPECT_EQ(At(left + 126, 478), kBackground) << slot;
  }
  EXPECT_EQ(At(64, kTop - 1), kScreen);  // nothing above the bar
}

TEST_F(SoftKeyBarTest, BracketAndIconByTheCurrentMenu) {
  // The trigger-edge page: the level key on F5 with the up/down icon; the Typ key plain.
  Settings().m_nMenuCurrent = 9;
  for (int f = 0; f < 5; ++f) menu.m_pScopeButton[f] = Key(MenuPage::TriggerEdge, f);
  Key(MenuPage::TriggerEdge, 4)->m_strValue = "1.00V";
  Paint();
  EXPECT_EQ(IconOf(4), KEY_ICON_UP_DOWN);
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(IconOf(slot), KEY_ICON_NONE) << slot;

  // The cursor page: left/right icons for the X cursors, up/down for the Y cursors.
  for (int f = 0; f < 5; ++f) menu.m_pScopeButton[f] = Key(MenuPage::Cursor, f);
  for (int f = 2; f < 5; ++f) Key(MenuPage::Cursor, f)->m_strValue = "0";
  Settings().m_nMenuCurrent = 20;
  Settings().m_nCursorMode = 0;
  Paint();
  for (int slot = 2; slot < 5; ++slot) EXPECT_EQ(IconOf(slot), KEY_ICON_LEFT_RIGHT) << slot;
  Settings().m_nCursorMode = 1;
  Paint();
  for (int slot = 2; slot < 5; ++slot) EXPECT_EQ(IconOf(slot), KEY_ICON_UP_DOWN) << slot;
  EXPECT_EQ(IconOf(1), KEY_ICON_NONE);

  // The glitch "more" page: the qualifier key on F1 without brackets (fewer text pixels
  // on its second line than the same key with them), the two value keys with icons.
  for (int f = 0; f < 5; ++f) menu.m_pScopeButton[f] = Key(MenuPage::GlitchMore, f);
  for (int f = 1; f < 3; ++f) Key(MenuPage::GlitchMore, f)->m_strValue = "10ns";
  Settings().m_nMenuCurrent = 11;
  Paint();
  const int plain = TextPixels(0);
  EXPECT_EQ(IconOf(0), KEY_ICON_NONE);
  EXPECT_EQ(IconOf(1), KEY_ICON_UP_DOWN);
  EXPECT_EQ(IconOf(2), KEY_ICON_UP_DOWN);
  Settings().m_nMenuCurrent = 0;
  Paint();
  EXPECT_GT(TextPixels(0), plain);
  EXPECT_GT(plain, 0);
}

TEST_F(SoftKeyBarTest, RedrawUpdatesTheShownKeysAndRepaintsTheBar) {
  Open(MenuPage::Display);
  const int repaints = GetScopeView().m_nRepaints;
  menu.RedrawSoftKeyBar();
  EXPECT_EQ(GetScopeView().m_nRepaints, repaints + 1);
}

}  // namespace
