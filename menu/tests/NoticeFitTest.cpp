// Every notice the scope view shows fits its box in every language: the limit notice in
// the first info box, the event notices in the second, the input notice's lines in
// theirs, each drawn as the view draws it. A text cut at its box's edge leaves ink on
// the columns next to that edge (the right one of a left-aligned text).
#include <memory>
#include <string>
#include <vector>

#include "display/HardwareOverlay.h"
#include "menu/tests/MenuTestSupport.h"
#include "shell/ScopeView.h"

using namespace menu_test;
using namespace platform;

namespace {

constexpr int kEdgeRoom = 2;  // the columns by each edge that a whole text leaves free
constexpr COLORREF kText = RGB(0x20, 0x40, 0xF0);
constexpr UINT kFirstLanguage = 1206, kLastLanguage = 1215;
constexpr int kLimitNotice = 0, kMessages = CHardwareOverlay::kMessages;

struct Shown {
  std::string text;
  CRect box;
  UINT format;
};

class NoticeFitTest : public MenuTest {
 protected:
  // Whether the text, drawn in its box as the view draws it, leaves ink inside the box
  // and none by its edges.
  static bool Whole(const Shown& shown) {
    auto surface = std::make_shared<Surface>(640, 480, RGB(0xFF, 0xFF, 0xFF));
    CDC dc(surface, CPoint(), CRect(0, 0, 640, 480));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    CScopeView& view = GetScopeView();
    dc.SelectObject(&view.m_fontText);
    view.DrawInfoText(dc, shown.text, shown.box, shown.format);
    bool ink = false;
    for (int y = shown.box.top; y < shown.box.bottom; ++y)
      for (int x = shown.box.left; x < shown.box.right; ++x) {
        if (surface->GetPixel(x, y) != kText) continue;
        ink = true;
        // A left-aligned text begins at its box's left edge; one cut shows at the right.
        const bool leftEdge = (shown.format & DT_CENTER) && x < shown.box.left + kEdgeRoom;
        if (leftEdge || x >= shown.box.right - kEdgeRoom) return false;
      }
    return ink;
  }
  // What the view shows of the notices in the language now loaded.
  static std::vector<Shown> Notices() {
    CScopeView& view = GetScopeView();
    CHardwareOverlay& overlay = GetHardware().m_Overlay;
    overlay.LoadMessageStrings();
    std::vector<Shown> shown = {{overlay.MessageText(kLimitNotice), view.m_rcInfoText, DT_LEFT | DT_TOP}};
    for (int i = kLimitNotice + 1; i < kMessages; ++i)
      shown.push_back({overlay.MessageText(i), view.m_rcInfoText2, DT_CENTER | DT_VCENTER | DT_SINGLELINE});
    const char* lines[] = {"Channel 1: Voltage input", "Channel 2: Current input",
                           "Sensitivity/attenuation can be changed in Scope > Channel menu."};
    for (int i = 0; i < 3; ++i) shown.push_back({lines[i], view.InfoLineBox(i), DT_LEFT | DT_TOP});
    return shown;
  }
};

TEST_F(NoticeFitTest, EveryNoticeFitsItsBoxInEveryLanguage) {
  for (UINT id = kFirstLanguage; id <= kLastLanguage; ++id) {
    UseLanguage(id);
    ASSERT_TRUE(menu.m_hLanguageDll) << "no library for language " << id;
    for (const Shown& shown : Notices())
      EXPECT_TRUE(Whole(shown)) << "language " << id << ": \"" << shown.text << "\" in a box "
                                << shown.box.Width() << " pixels wide";
  }
}

TEST_F(NoticeFitTest, ANoticeThatFitsKeepsTheTextFont) {
  // A short notice is drawn at the view's own size: as tall as its plain drawing.
  CScopeView& view = GetScopeView();
  auto inkRows = [](const std::shared_ptr<Surface>& surface) {
    int rows = 0;
    for (int y = 0; y < 480; ++y) {
      bool ink = false;
      for (int x = 0; x < 640 && !ink; ++x) ink = surface->GetPixel(x, y) == kText;
      rows += ink;
    }
    return rows;
  };
  auto paint = [&](bool fitted) {
    auto surface = std::make_shared<Surface>(640, 480, RGB(0xFF, 0xFF, 0xFF));
    CDC dc(surface, CPoint(), CRect(0, 0, 640, 480));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    dc.SelectObject(&view.m_fontText);
    if (fitted)
      view.DrawInfoText(dc, "Ch(1) = 1.00V", view.m_rcInfoText, DT_LEFT | DT_TOP);
    else
      dc.DrawText("Ch(1) = 1.00V", view.m_rcInfoText, DT_LEFT | DT_TOP);
    return surface;
  };
  EXPECT_GT(inkRows(paint(false)), 0);
  EXPECT_EQ(inkRows(paint(true)), inkRows(paint(false)));
}

}  // namespace
