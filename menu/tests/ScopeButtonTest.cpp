/*
 * Checks a soft key by painting it into an off-screen surface and reading the pixels back, and
 * checks its texts, selection, fonts and submenu action without painting. The fixture puts
 * distinct colours into the global colour scheme, so the colour of a pixel tells which part of the
 * key was painted there. A drawing test sets up a key, paints it, then samples single pixels or
 * measures the extent of the text. The colour scheme and the active-key pointer are global state,
 * so the fixture sets them before each drawing test and resets them after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "display/ColorScheme.h"
#include "menu/ScopeButton.h"

using namespace platform;

namespace {

// Distinct colours for the words a key is drawn with.
constexpr COLORREF kBackground = RGB(0x10, 0x20, 0x30);
constexpr COLORREF kFace = RGB(0xC0, 0xC8, 0xD0);
constexpr COLORREF kFrameText = RGB(0x20, 0x40, 0xF0);
constexpr COLORREF kDisabled = RGB(0x80, 0x70, 0x60);
// Not a word of the scheme: the surface is filled with it before drawing, so a pixel that still
// has it was not painted.
constexpr COLORREF kScreen = RGB(0x01, 0x02, 0x03);
// The slot F2 of the soft-key bar.
const CRect kSlot(128, 430, 256, 480);

class ScopeButtonDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = GetColorScheme();
    auto& c = GetColorScheme().m_Colors;
    // Word 5 colours both the frame and the text, word 7 the text of a disabled key. Word 28 holds
    // the scheme number instead of a colour: 1 gives black icons, 2 red ones.
    c[0] = kBackground, c[2] = kFace, c[5] = kFrameText, c[7] = kDisabled, c[28] = 1;
    surface = std::make_shared<Surface>(640, 480, kScreen);
    g_pActiveButton = nullptr;
  }
  void TearDown() override {
    GetColorScheme() = saved;
    // A test may have pointed this at a key that is a local of its body. That key is gone by now,
    // so the pointer must not reach the next test.
    g_pActiveButton = nullptr;
  }
  void Draw(CScopeButton& key, int bracket = 1, uint16_t icon = KEY_ICON_NONE) {
    CDC dc(surface, CPoint(), CRect(0, 0, 640, 480));
    dc.SetBkMode(TRANSPARENT);
    key.Draw(&dc, kSlot, bracket, icon);
  }
  COLORREF At(int x, int y) const { return surface->GetPixel(x, y); }
  // Pixels of a colour inside the key, the one-pixel frame left out, with their extent.
  struct Ink {
    // The extent starts inside out, so the first match sets all four edges. Without a match it
    // stays at 1000 and -1, so the edges mean something only when count is above 0.
    int count = 0, top = 1000, bottom = -1, left = 1000, right = -1;
  };
  // Scans columns 136 to 247 and, by default, rows 431 to 478; the 8 columns left out at each side
  // also keep out the rounded corners. With y0 = 456 it covers only the part below the slot's
  // middle row, (430 + 480) / 2 = 455, where the second text line stands.
  Ink InkOf(COLORREF color, int y0 = 431, int y1 = 479) const {
    Ink ink;
    for (int y = y0; y < y1; ++y)
      for (int x = kSlot.left + 8; x < kSlot.right - 8; ++x)
        if (At(x, y) == color) {
          ++ink.count;
          ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
          ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        }
    return ink;
  }
  CColorScheme saved;
  SurfacePtr surface;
};

std::unique_ptr<CScopeButton> OptionKey(const char* caption) {
  auto key = std::make_unique<CScopeButton>();
  key->SetCaption(caption);
  key->AddOption(1155, "Single");
  key->AddOption(1156, "Auto");
  return key;
}

TEST_F(ScopeButtonDrawTest, FaceFrameAndBackgroundOfAnEmptySlot) {
  CScopeButton empty;
  Draw(empty);
  EXPECT_EQ(At(128, 430), kBackground);  // outside the rounded corner
  EXPECT_EQ(At(254, 478), kBackground);
  EXPECT_EQ(At(192, 430), kFrameText);  // top edge of the frame
  EXPECT_EQ(At(128, 455), kFrameText);  // left edge
  // A CRect excludes its right and bottom edges: the slot from 128 to 256 and 430 to 480 ends at
  // column 255 and row 479, and column 256 is already outside.
  EXPECT_EQ(At(255, 455), kFrameText);  // right edge
  EXPECT_EQ(At(192, 479), kFrameText);  // bottom edge
  EXPECT_EQ(At(192, 455), kFace);
  EXPECT_EQ(At(127, 455), kScreen);  // nothing outside the slot
  EXPECT_EQ(At(256, 455), kScreen);
  EXPECT_EQ(InkOf(kFrameText).count, 0);  // no text
}

TEST_F(ScopeButtonDrawTest, OptionKeyDrawsCaptionAndOptionOnTwoLines) {
  auto key = OptionKey("Sweep");
  Draw(*key, 1);
  const Ink both = InkOf(kFrameText);
  ASSERT_GT(both.count, 0);
  EXPECT_GE(both.top, 433);  // from 3 pixels below the top
  EXPECT_LT(both.top, 440);
  EXPECT_GT(both.bottom, 460);  // the second line
  const Ink bracketed = InkOf(kFrameText, 456, 479);

  surface->Fill(kScreen);
  Draw(*key, 0);
  const Ink plain = InkOf(kFrameText, 456, 479);
  EXPECT_GT(bracketed.right - bracketed.left, plain.right - plain.left);  // "<Single>" is wider than "Single"
  EXPECT_EQ(At(192, 430), kFrameText);
}

TEST_F(ScopeButtonDrawTest, OptionWithoutCaptionIsCentredInTheSlot) {
  auto key = OptionKey("");
  Draw(*key);
  const Ink ink = InkOf(kFrameText);
  ASSERT_GT(ink.count, 0);
  // The slot's centre is ((128 + 256) / 2, (430 + 480) / 2) = (192, 455). The tolerance is there
  // because the ink of a text need not be centred in its cell.
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 455, 4);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 192, 4);
}

TEST_F(ScopeButtonDrawTest, CaptionOnlyKeys) {
  struct Case {
    const char* caption;
    bool fromTop;  // drawn from 3 pixels below the top, else centred in the slot
  } cases[] = {{"Menu", false}, {"Press\nto save", true}};
  for (const Case& c : cases) {
    surface->Fill(kScreen);
    CScopeButton key;
    key.SetCaption(c.caption);
    key.m_vecUnit = {"mV", "V"};  // units alone do not make a value key
    Draw(key);
    const Ink ink = InkOf(kFrameText);
    ASSERT_GT(ink.count, 0) << c.caption;
    if (c.fromTop) {
      EXPECT_LT(ink.top, 440) << c.caption;
      EXPECT_GT(ink.bottom, 455) << c.caption;
    } else {
      EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 455, 4) << c.caption;
    }
  }
}

TEST_F(ScopeButtonDrawTest, IconsByKindSchemeAndState) {
  // Icon pixels: (left + 5, top + 5) is the picture's corner (ground); 3 rows down in the
  // middle column is ink; the middle row is the bar of kind 1, the middle column that of kind 2.
  const int ix = kSlot.left + 5, iy = kSlot.top + 5;
  struct Case {
    uint16_t icon;
    int scheme;
    int enabled;
    bool valueKey;
    COLORREF ink;
  } cases[] = {
      {KEY_ICON_UP_DOWN, 1, 1, false, RGB(0, 0, 0)},
      {KEY_ICON_UP_DOWN, 1, 0, false, RGB(0x90, 0x90, 0x90)},
      {KEY_ICON_UP_DOWN, 2, 1, false, RGB(0xFF, 0, 0)},
      {KEY_ICON_UP_DOWN, 2, 0, true, RGB(0xFF, 0, 0)},  // night vision comes first
      {KEY_ICON_LEFT_RIGHT, 1, 1, true, RGB(0, 0, 0)},
      {KEY_ICON_LEFT_RIGHT, 1, 0, false, RGB(0x90, 0x90, 0x90)},
      {KEY_ICON_LEFT_RIGHT, 2, 1, false, RGB(0xFF, 0, 0)},
  };
  for (const Case& c : cases) {
    surface->Fill(kScreen);
    // Changing word 28 alone switches the icon's colours while the face stays kFace, which the
    // last check of the loop relies on.
    GetColorScheme().m_Colors[28] = static_cast<COLORREF>(c.scheme);
    auto key = OptionKey("Level");
    if (c.valueKey) {
      // Options come before the value text, so they have to go before m_strValue counts.
      key->m_vecOption.clear();
      key->m_strValue = "1.00V";
    }
    key->m_bEnable = c.enabled;
    Draw(*key, 1, c.icon);
    const bool vertical = c.icon == KEY_ICON_UP_DOWN;
    // With ix = 133 and iy = 435 the up/down icon is sampled at (140, 438) and the left/right icon
    // at (136, 442). Both points lie off the dividing bar, which passes through the centre (140,
    // 442).
    const int inkX = vertical ? ix + 7 : ix + 3, inkY = vertical ? iy + 3 : iy + 7;
    EXPECT_EQ(At(inkX, inkY), c.ink) << c.icon << "/" << c.scheme << "/" << c.enabled;
    EXPECT_NE(At(ix + 7, iy + 7), c.ink) << "the bar divides the diamond";
    EXPECT_NE(At(ix, iy), c.ink);
    EXPECT_EQ(At(ix + 16, iy + 20), kFace);  // beside the picture the face is untouched
  }
}

// The pictures' ground is the key face of each scheme, so no square shows around them.
TEST_F(ScopeButtonDrawTest, IconsSitOnTheKeyFaceOfEveryScheme) {
  const int ix = kSlot.left + 5, iy = kSlot.top + 5;
  for (void (CColorScheme::*scheme)() : {&CColorScheme::SetOutdoorColors, &CColorScheme::SetIndoorColors,
                                         &CColorScheme::SetNightVisionColors}) {
    (GetColorScheme().*scheme)();
    const COLORREF face = GetColorScheme().m_Colors[2];
    for (uint16_t icon : {KEY_ICON_UP_DOWN, KEY_ICON_LEFT_RIGHT}) {
      for (int enabled : {1, 0}) {
        SCOPED_TRACE(testing::Message() << GetColorScheme().m_Colors[28] << " icon " << icon << " enabled " << enabled);
        surface->Fill(kScreen);
        auto key = OptionKey("Level");
        key->m_bEnable = enabled;
        Draw(*key, 1, icon);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{0, 15}, std::pair{15, 15}})
          EXPECT_EQ(At(ix + x, iy + y), face) << x << "," << y;
      }
    }
  }
}

TEST_F(ScopeButtonDrawTest, NoIconWithoutKind) {
  auto key = OptionKey("Level");
  Draw(*key, 1, KEY_ICON_NONE);
  // This is pixel (140, 438), where an up/down icon would have ink.
  EXPECT_EQ(At(kSlot.left + 12, kSlot.top + 8), kFace);
}

TEST_F(ScopeButtonDrawTest, DisabledKeyChangesOnlyItsText) {
  auto key = OptionKey("Sweep");
  key->m_bEnable = 0;
  Draw(*key);
  EXPECT_GT(InkOf(kDisabled).count, 0);
  // The count can be zero although the frame keeps this colour, because InkOf leaves the frame
  // out.
  EXPECT_EQ(InkOf(kFrameText).count, 0);
  EXPECT_EQ(At(192, 430), kFrameText);
  EXPECT_EQ(At(192, 455 + 20), kFace);
  EXPECT_EQ(At(128, 430), kBackground);
}

TEST_F(ScopeButtonDrawTest, ActiveKeyIsBold) {
  auto key = OptionKey("Sweep");
  Draw(*key);
  const int normal = InkOf(kFrameText).count;
  surface->Fill(kScreen);
  g_pActiveButton = key.get();
  Draw(*key);
  EXPECT_GT(InkOf(kFrameText).count, normal);
}

TEST_F(ScopeButtonDrawTest, LeavesTheContextAsItWas) {
  CDC dc(surface, CPoint(), CRect(0, 0, 640, 480));
  dc.SetTextColor(RGB(1, 1, 1));
  CBrush brush(RGB(9, 9, 9));
  dc.SelectObject(&brush);
  auto key = OptionKey("Sweep");
  key->Draw(&dc, kSlot, 1, KEY_ICON_UP_DOWN);
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 1, 1));
  dc.Rectangle(0, 0, 4, 4);  // the caller's brush is selected again
  // The rectangle covers pixels 0 to 3 with its outline on the edge, so (1, 1) shows the brush.
  EXPECT_EQ(surface->GetPixel(1, 1), RGB(9, 9, 9));
}

TEST(ScopeButtonTest, TextsAndSelection) {
  CScopeButton key;
  EXPECT_EQ(key.GetCaption(), "     ");
  EXPECT_EQ(key.GetValueText(), "     ");
  key.m_strValue = "2.00V";
  EXPECT_EQ(key.GetValueText(), "2.00V");
  key.AddOption(1155, "Single");
  key.AddOption(1156, "Auto");
  // A second option with the same id does no harm to the selection: SelectById(1156) finds the
  // first one, index 1.
  key.AddOption(1156, "Auto again");
  EXPECT_EQ(key.GetValueText(), "Single");  // options come before the value text

  // The cases run in order on one key and the index carries over: the unknown id 9999 returns 0
  // and leaves index 1 from the case before.
  struct Case {
    uint32_t id;
    int result;
    int index;
  } cases[] = {{1156, 1, 1}, {9999, 0, 1}, {1155, 1, 0}, {1156, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(key.SelectById(c.id), c.result) << c.id;
    EXPECT_EQ(key.m_nIndex, c.index) << c.id;
  }
  EXPECT_EQ(key.GetValueText(), "Auto");
  CScopeButton none;
  EXPECT_EQ(none.SelectById(1155), 0);
  EXPECT_EQ(none.m_nIndex, 0);
}

TEST(ScopeButtonTest, FontsAndStartState) {
  CScopeButton key;
  LOGFONT normal, bold;
  ASSERT_TRUE(key.m_fontNormal.GetLogFont(&normal));
  ASSERT_TRUE(key.m_fontBold.GetLogFont(&bold));
  EXPECT_EQ(normal.lfWeight, FW_NORMAL);
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_EQ(bold.lfHeight, normal.lfHeight);
  EXPECT_EQ(normal.lfFaceName, "Arial Unicode MS");
  EXPECT_EQ(key.m_bEnable, 1);
  EXPECT_EQ(key.m_bFirstPress, 1);
  EXPECT_EQ(key.m_pBackButton, nullptr);
}

TEST(ScopeButtonTest, SubMenuKeyPutsItsPageOnTheSoftKeys) {
  // The submenu key writes into this array when it is pressed, null children included.
  CScopeButton* visible[5] = {};
  CScopeButton a, b, c;
  CSubMenuButton page(visible);
  page.m_pChild[0] = &a;
  page.m_pChild[2] = &b;
  page.m_pChild[4] = &c;
  visible[1] = &a;  // an empty child empties its slot
  page.Action();
  CScopeButton* expected[5] = {&a, nullptr, &b, nullptr, &c};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(visible[i], expected[i]) << i;
  // Deleting through the base releases the derived key.
  std::unique_ptr<CScopeButton> owned(new CSubMenuButton(visible));
}

}  // namespace
