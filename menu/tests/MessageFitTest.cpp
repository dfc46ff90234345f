// Every message the program shows in its message boxes fits the box's text area in every
// language: drawn as the box's text control draws it (the dialog's font, left-aligned,
// wrapped), no line runs past the area's right edge and no wrapped line falls below it.
// The text is laid out in the area's width and drawn unclipped: what the control would
// cut shows as ink right of the area or under it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menu/MessageBoxDlg.h"
#include "menu/PopupManager.h"
#include "menu/tests/MenuTestSupport.h"

using namespace menu_test;
using namespace platform;

namespace {

constexpr int kRoom = 400;  // the room right of and under the text area where cut ink would show
constexpr COLORREF kText = RGB(0x20, 0x40, 0xF0);
constexpr UINT kFirstLanguage = 1206, kLastLanguage = 1215;

// The string ids of the messages: the message groups of the string tables, and the
// messages the save, logger and calibration paths take from the storage group.
struct IdRange {
  UINT first, last;
};
constexpr IdRange kMessageIds[] = {{3000, 3199}, {3300, 3399}, {4896, 4896}, {1394, 1395},
                                   {1537, 1537}, {1540, 1541}, {1546, 1546}, {1548, 1549},
                                   {1555, 1555}, {1560, 1560}};

// The two boxes and their text controls.
struct Box {
  UINT dialog;
  int control;
};
constexpr Box kBoxes[] = {{IDD_MESSAGEBOX, CMessageBoxDlg::IDC_TEXT}, {IDD_MESSAGEBOX1, CMessageBoxDlg1::IDC_TEXT}};

class MessageFitTest : public MenuTest {
 protected:
  void TearDown() override {
    GetPopupManager().Close();
    MenuTest::TearDown();
  }
  // The text area of a box and the dialog that gives its font.
  static std::pair<CRect, CDialog*> TextArea(const Box& box) {
    CPopupManager& popups = GetPopupManager();
    popups.Show(box.dialog);
    WindowSystem::PumpPending();
    CDialog* dialog = box.dialog == IDD_MESSAGEBOX ? static_cast<CDialog*>(popups.m_pMessageBox)
                                                   : static_cast<CDialog*>(popups.m_pMessageBox1);
    CRect area;
    dialog->GetDlgItem(box.control)->GetClientRect(&area);
    return {area, dialog};
  }
  // Whether the text, laid out in the area as its control lays it out, shows ink, and
  // none outside the area.
  static bool Whole(const std::string& text, const CRect& area, CFont* font) {
    auto surface = std::make_shared<Surface>(area.right + kRoom, area.bottom + kRoom, RGB(0xFF, 0xFF, 0xFF));
    CDC dc(surface, CPoint(), CRect(0, 0, surface->Width(), surface->Height()));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    dc.SelectObject(font);
    CRect box = area;
    dc.DrawText(text, &box, DT_LEFT | DT_WORDBREAK | DT_NOCLIP);
    bool ink = false;
    for (int y = 0; y < surface->Height(); ++y)
      for (int x = 0; x < surface->Width(); ++x) {
        if (surface->GetPixel(x, y) != kText) continue;
        ink = true;
        if (!area.PtInRect(CPoint(x, y))) return false;
      }
    return ink;
  }
  std::string Message(UINT id) {
    std::string text;
    menu.LoadStringFormat(text, static_cast<int>(id));
    return text;
  }
  // The messages of the language now loaded, by id.
  std::vector<std::pair<UINT, std::string>> Messages() {
    std::vector<std::pair<UINT, std::string>> shown;
    for (const IdRange& range : kMessageIds)
      for (UINT id = range.first; id <= range.last; ++id)
        if (std::string text = Message(id); !text.empty()) shown.emplace_back(id, text);
    return shown;
  }
};

TEST_F(MessageFitTest, EveryMessageFitsItsBoxInEveryLanguage) {
  for (UINT language = kFirstLanguage; language <= kLastLanguage; ++language) {
    UseLanguage(language);
    ASSERT_TRUE(menu.m_hLanguageDll) << "no library for language " << language;
    const auto messages = Messages();
    ASSERT_FALSE(messages.empty()) << "language " << language;
    for (const Box& box : kBoxes) {
      const auto [area, dialog] = TextArea(box);
      for (const auto& [id, text] : messages)
        EXPECT_TRUE(Whole(text, area, dialog->GetFont()))
            << "language " << language << ", box " << box.dialog << ", message " << id << ": \"" << text
            << "\" in an area of " << area.Width() << " x " << area.Height() << " pixels";
    }
  }
}

}  // namespace
