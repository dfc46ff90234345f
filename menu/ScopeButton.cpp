#include "menu/ScopeButton.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "display/ColorScheme.h"
#include "platform/BitmapResource.h"
#include "platform/FittingFont.h"

using namespace platform;

CScopeButton* g_pActiveButton = nullptr;

namespace {

// Colour words of the scheme that a key is drawn with.
constexpr int kBackgroundWord = 0;
constexpr int kFaceWord = 2;
constexpr int kFrameTextWord = 5;
constexpr int kDisabledTextWord = 7;
constexpr int kSchemeWord = 28;
constexpr int kNightVisionScheme = 2;
constexpr int kCornerSize = 14;
constexpr int kTextTopInset = 3;
constexpr int kTextSideRoom = 3;  // the one-pixel frame and a gap of two on either side
constexpr int kIconInset = 5;
constexpr const char* kBlankText = "     ";

// The colours of the icon pictures: ink on its ground, the key face of the day schemes.
constexpr COLORREF kIconFace = kDayKeyFace;
constexpr COLORREF kIconInk = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kIconGrey = RGB(0x90, 0x90, 0x90);
constexpr COLORREF kNightInk = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kNightGround = RGB(0x00, 0x00, 0x00);

// A 16 x 16 diamond split into two halves by a two-pixel bar of ground across its
// middle (horizontal: the up and down halves; vertical: the left and right halves).
SurfacePtr DiamondIcon(bool horizontalBar, COLORREF ink, COLORREF ground) {
  auto picture = std::make_shared<Surface>(kKeyIconSize, kKeyIconSize, ground);
  for (int y = 0; y < kKeyIconSize; ++y) {
    for (int x = 0; x < kKeyIconSize; ++x) {
      const int dx = std::abs(2 * x - 15), dy = std::abs(2 * y - 15);  // doubled distances from the centre
      const bool inside = dx + dy <= 15;
      const bool bar = (horizontalBar ? dy : dx) <= 1;
      if (inside && !bar) picture->SetPixel(x, y, ink);
    }
  }
  return picture;
}

void RegisterKeyIcons() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterBitmapResource(IDB_ICON_UPDOWN_NIGHT, DiamondIcon(true, kNightInk, kNightGround));
    RegisterBitmapResource(IDB_ICON_UPDOWN, DiamondIcon(true, kIconInk, kIconFace));
    RegisterBitmapResource(IDB_ICON_UPDOWN_DISABLED, DiamondIcon(true, kIconGrey, kIconFace));
    RegisterBitmapResource(IDB_ICON_LEFTRIGHT_NIGHT, DiamondIcon(false, kNightInk, kNightGround));
    RegisterBitmapResource(IDB_ICON_LEFTRIGHT, DiamondIcon(false, kIconInk, kIconFace));
    RegisterBitmapResource(IDB_ICON_LEFTRIGHT_DISABLED, DiamondIcon(false, kIconGrey, kIconFace));
  });
}

// Text without a line feed is centred in the whole slot, vertically too.
UINT CentredFormat(const std::string& text) {
  return DT_CENTER | DT_VCENTER | (text.find('\n') == std::string::npos ? DT_SINGLELINE : 0);
}

std::string TwoLines(int bracket, const std::string& first, const std::string& second) {
  return first + (bracket ? "\n<" + second + ">" : "\n" + second);
}

}  // namespace

UINT KeyIconResource(uint16_t icon, bool nightVision, bool enabled) {
  struct Row {
    UINT night, enabled, disabled;
  };
  static constexpr Row kIcons[] = {
      {IDB_ICON_UPDOWN_NIGHT, IDB_ICON_UPDOWN, IDB_ICON_UPDOWN_DISABLED},
      {IDB_ICON_LEFTRIGHT_NIGHT, IDB_ICON_LEFTRIGHT, IDB_ICON_LEFTRIGHT_DISABLED},
  };
  if (icon != KEY_ICON_UP_DOWN && icon != KEY_ICON_LEFT_RIGHT) return 0;
  const Row& row = kIcons[icon - 1];
  return nightVision ? row.night : enabled ? row.enabled : row.disabled;
}

CScopeButton::CScopeButton() {
  m_fontNormal.CreatePointFont(110, "Arial Unicode MS");
  LOGFONT bold;
  m_fontNormal.GetLogFont(&bold);
  bold.lfWeight = FW_BOLD;
  m_fontBold.CreateFontIndirect(&bold);
}

int CScopeButton::SelectById(uint32_t id) {
  for (size_t i = 0; i < m_vecOption.size(); ++i) {
    if (m_vecOption[i].first == id) {
      m_nIndex = static_cast<int32_t>(i);
      return 1;
    }
  }
  return 0;
}

uint32_t CScopeButton::GetSelectedId() const {
  if (m_vecOption.empty()) return 0;
  return m_vecOption[static_cast<size_t>(m_nIndex)].first;
}

std::string CScopeButton::GetCaption() const { return m_strCaption.empty() ? kBlankText : m_strCaption; }

std::string CScopeButton::GetValueText() const {
  if (!m_vecOption.empty()) return m_vecOption[static_cast<size_t>(m_nIndex)].second;
  return m_strValue.empty() ? kBlankText : m_strValue;
}

void CScopeButton::DrawIcon(CDC* dc, const CRect& rect, uint16_t icon) const {
  const auto colors = GetColorScheme().Words();
  const UINT id = KeyIconResource(icon, colors[kSchemeWord] == kNightVisionScheme, m_bEnable != 0);
  if (!id) return;
  RegisterKeyIcons();
  CBitmap picture;
  if (!picture.LoadBitmap(id)) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  memory.SelectObject(&picture);
  dc->BitBlt(rect.left + kIconInset, rect.top + kIconInset, kKeyIconSize, kKeyIconSize, &memory, 0, 0, SRCCOPY);
}

void CScopeButton::Draw(CDC* dc, CRect rect, int bracket, uint16_t icon) {
  const auto colors = GetColorScheme().Words();
  CPen pen(PS_SOLID, 1, colors[kFrameTextWord]);
  CBrush background(colors[kBackgroundWord]);
  CBrush face(colors[kFaceWord]);

  // The slot cleared to the background without an outline.
  CPen* oldPen = dc->SelectObject(&pen);
  CBrush* oldBrush = dc->SelectObject(&background);
  dc->SelectStockObject(NULL_PEN);
  dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);

  dc->SelectObject(&pen);
  CFont* oldFont = dc->SelectObject(g_pActiveButton == this ? &m_fontBold : &m_fontNormal);
  // The face with its one-pixel frame.
  dc->SelectObject(&face);
  dc->RoundRect(rect.left, rect.top, rect.right, rect.bottom, kCornerSize, kCornerSize);

  COLORREF oldText = dc->SetTextColor(colors[kFrameTextWord]);
  if (!m_bEnable) dc->SetTextColor(colors[kDisabledTextWord]);

  // The text and its place: two lines under the top inset, or one line centred in the key.
  const bool options = !m_vecOption.empty();
  const std::string& second = options ? m_vecOption[static_cast<size_t>(m_nIndex)].second : m_strValue;
  std::string text = m_strCaption;
  CRect box = rect;
  UINT format = CentredFormat(text);
  if (options && m_strCaption.empty()) {
    text = second;
    format = CentredFormat(text);
  } else if (options || !second.empty() || text.find('\n') != std::string::npos) {
    if (options || !second.empty()) text = TwoLines(bracket, m_strCaption, second);
    box.top += kTextTopInset;
    format = DT_CENTER;
  }
  if (options) DrawIcon(dc, rect, icon);
  // A text wider than the inside of the frame is drawn smaller, so that it shows whole.
  CFont smaller;
  SelectFittingFont(*dc, g_pActiveButton == this ? m_fontBold : m_fontNormal, text, rect.Width() - 2 * kTextSideRoom,
                    smaller);
  dc->DrawText(text, &box, format);
  if (!options && !second.empty()) DrawIcon(dc, rect, icon);

  dc->SetTextColor(oldText);
  if (oldFont) dc->SelectObject(oldFont);
  if (oldBrush) dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
}

void CSubMenuButton::Action() {
  for (int i = 0; i < 5; ++i) m_ppTarget[i] = m_pChild[i];
}
