// Every soft key of the menu tree shows its texts whole in every language: each key,
// drawn as the active key (bold) with each of its options, leaves its text's ink clear
// of its frame. A text cut at the key's edges leaves ink on the columns by the edges.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "display/ColorScheme.h"
#include "lang/LanguageText.h"
#include "menu/tests/MenuTestSupport.h"
#include "platform/FittingFont.h"

using namespace menu_test;
using namespace platform;

namespace {

constexpr int kKeyWidth = 128, kKeyHeight = 50;
constexpr int kEdgeRoom = 3;  // the columns on either side that a whole text leaves free
constexpr COLORREF kText = RGB(0x20, 0x40, 0xF0);  // a disabled key's text: apart from the frame
constexpr UINT kFirstLanguage = 1206, kLastLanguage = 1215;

class CaptionFitTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    saved = GetColorScheme();
    auto& c = GetColorScheme().m_Colors;
    c[0] = RGB(0x10, 0x10, 0x10), c[2] = RGB(0xC0, 0xC0, 0xC0), c[5] = RGB(0, 0, 0), c[7] = kText, c[28] = 1;
  }
  void TearDown() override {
    GetColorScheme() = saved;
    g_pActiveButton = nullptr;
    MenuTest::TearDown();
  }
  // What draw leaves on a blank key-sized surface.
  static SurfacePtr Paint(const std::function<void(CDC&)>& draw) {
    auto surface = std::make_shared<Surface>(kKeyWidth, kKeyHeight, RGB(0xFF, 0xFF, 0xFF));
    CDC dc(surface, CPoint(), CRect(0, 0, kKeyWidth, kKeyHeight));
    dc.SetBkMode(TRANSPARENT);
    draw(dc);
    return surface;
  }
  // No text ink on the frame or next to it: a text cut at the edges leaves ink there.
  static bool InkOffTheEdges(const SurfacePtr& surface) {
    for (int y = 0; y < kKeyHeight; ++y)
      for (int x = 0; x < kEdgeRoom; ++x)
        if (surface->GetPixel(x, y) == kText || surface->GetPixel(kKeyWidth - 1 - x, y) == kText) return false;
    return true;
  }
  static int InkRows(const SurfacePtr& surface) {
    int rows = 0;
    for (int y = 0; y < kKeyHeight; ++y) {
      bool ink = false;
      for (int x = 0; x < kKeyWidth && !ink; ++x) ink = surface->GetPixel(x, y) == kText;
      rows += ink;
    }
    return rows;
  }
  // Draws the key as the active, disabled key (its text apart from its frame) and tells
  // whether its text's ink stays off the key's edge columns.
  static bool ShownWhole(CScopeButton& key, int bracket) {
    const int32_t enabled = std::exchange(key.m_bEnable, 0);
    g_pActiveButton = &key;
    const SurfacePtr surface =
        Paint([&](CDC& dc) { key.Draw(&dc, CRect(0, 0, kKeyWidth, kKeyHeight), bracket, KEY_ICON_NONE); });
    key.m_bEnable = enabled;
    return InkOffTheEdges(surface);
  }
  // Draws a text plainly, as the key would without fitting it, in the key's bold font.
  static SurfacePtr PaintPlain(CScopeButton& key, const std::string& text, UINT format) {
    return Paint([&](CDC& dc) {
      dc.SelectObject(&key.m_fontBold);
      dc.SetTextColor(kText);
      CRect box(0, 0, kKeyWidth, kKeyHeight);
      dc.DrawText(text, &box, format);
    });
  }
  // Every text the key can show, in angle brackets where it has them: whole.
  static void ExpectWhole(CScopeButton& key, const std::string& where) {
    const int32_t index = key.m_nIndex;
    const size_t shown = std::max<size_t>(key.m_vecOption.size(), 1);
    for (size_t i = 0; i < shown; ++i) {
      key.m_nIndex = static_cast<int32_t>(i);
      EXPECT_TRUE(ShownWhole(key, 1)) << where << ": \"" << key.m_strCaption << "\" / \"" << key.GetValueText() << "\"";
    }
    key.m_nIndex = index;
  }
  CColorScheme saved;
};

TEST_F(CaptionFitTest, EverySoftKeyShowsItsTextsWholeInEveryLanguage) {
  for (UINT id = kFirstLanguage; id <= kLastLanguage; ++id) {
    UseLanguage(id);
    ASSERT_TRUE(menu.m_hLanguageDll) << "no library for language " << id;
    for (CScopeButton* key : menu.m_pKeySlot) ExpectWhole(*key, "language " + std::to_string(id));
  }
}

TEST_F(CaptionFitTest, ATextWiderThanTheKeyIsDrawnSmallerAndAShortOneAtItsSize) {
  // The English math operation key once showed "hannel1 + Channel" for "<Channel1 + Channel2>":
  // drawn plainly its ink reaches both edges; the key draws it whole.
  CScopeButton key;
  key.SetCaption("Operation");
  key.AddOption(1080, "Channel1 + Channel2");
  EXPECT_FALSE(InkOffTheEdges(PaintPlain(key, "Operation\n<Channel1 + Channel2>", DT_CENTER)));
  EXPECT_TRUE(ShownWhole(key, 1));
  key.m_vecOption.clear();
  key.m_strValue = "Unformatierte Daten ";  // a value text is fitted the same way
  EXPECT_TRUE(ShownWhole(key, 1));
  // A text that fits is drawn in the key's own font: as tall as the plain drawing of it.
  CScopeButton small;
  small.SetCaption("Quelle");
  small.m_bEnable = 0;
  g_pActiveButton = &small;
  const int drawn =
      InkRows(Paint([&](CDC& dc) { small.Draw(&dc, CRect(0, 0, kKeyWidth, kKeyHeight), 1, KEY_ICON_NONE); }));
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(drawn, InkRows(PaintPlain(small, "Quelle", DT_CENTER | DT_VCENTER | DT_SINGLELINE)));
}

}  // namespace
