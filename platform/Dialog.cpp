/*
 * Builds modeless dialogs from registered templates, paints them with their static and button
 * controls, and carries values between members and controls. CDialog::Create looks up a template,
 * sizes its font, and runs DoDataExchange in binding mode, where only DDX_Control acts, to learn
 * which members stand for which controls. It then creates the controls and calls OnInitDialog,
 * whose UpdateData(FALSE) runs DoDataExchange again to fill them. The template table is shared
 * between threads behind a mutex, while the rest works on window state without a lock.
 */
#include "platform/Dialog.h"

#include <mutex>

#include "platform/BitmapResource.h"
#include "platform/Font.h"
#include "platform/SysColor.h"

namespace platform {

namespace {

struct TemplateTable {
  std::mutex mutex;
  std::map<UINT, DialogTemplate> templates;
};

TemplateTable& Templates() {
  // Built on first use, so a registration made during static initialisation elsewhere finds the
  // table ready.
  static TemplateTable table;
  return table;
}

// Null when the parent is not a CDialog; PrepareControl then leaves the font of the device context
// as it is.
CFont* FontOf(CWnd* control) {
  auto* dialog = dynamic_cast<CDialog*>(control->GetParent());
  return dialog ? dialog->GetFont() : nullptr;
}

// Paints a control's background in the dialog's face colour and selects its font.
void PrepareControl(CDC& dc, CWnd* control, const CRect& client) {
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  if (CFont* font = FontOf(control); font && font->Face()) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  // CButton::OnPaint reads this colour back for the dot of a radio button, so a disabled button
  // greys its dot along with its text.
  dc.SetTextColor(control->IsWindowEnabled() ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_BTNSHADOW));
}

// The walk starts at hwnd itself, so a window counts as inside itself.
bool IsInside(HWND hwnd, HWND ancestor) {
  for (CWnd* wnd = CWnd::FromHandle(hwnd); wnd; wnd = wnd->GetParent())
    if (wnd->m_hWnd == ancestor) return true;
  return false;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate) {
  std::lock_guard lock(Templates().mutex);
  Templates().templates[dialogTemplate.id] = dialogTemplate;
}

// Hands out a copy made under the lock, so replacing a template later cannot change one that a
// dialog is being built from.
std::optional<DialogTemplate> FindDialogTemplate(UINT id) {
  std::lock_guard lock(Templates().mutex);
  auto it = Templates().templates.find(id);
  if (it == Templates().templates.end()) return std::nullopt;
  return it->second;
}

// ---- CWnd: enabling, foreground ----

BOOL CWnd::EnableWindow(BOOL enable) {
  const BOOL wasDisabled = (GetStyle() & WS_DISABLED) ? TRUE : FALSE;
  if (enable)
    ModifyStyle(WS_DISABLED, 0);
  else
    ModifyStyle(0, WS_DISABLED);
  // Equal values mean the state changed: a disabled window (TRUE) being enabled (TRUE) repaints,
  // while enabling one that is already enabled (FALSE against TRUE) does not.
  if (wasDisabled == (enable ? TRUE : FALSE)) Invalidate(TRUE);
  return wasDisabled;
}

// A control without a window counts as disabled.
BOOL CWnd::IsWindowEnabled() const { return m_hWnd && !(GetStyle() & WS_DISABLED) ? TRUE : FALSE; }

BOOL CWnd::SetForegroundWindow() {
  if (!IsWindow(m_hWnd)) return FALSE;
  SetFocus();
  return TRUE;
}

// ---- controls ----

void CStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  PrepareControl(dc, this, client);
  const DWORD type = GetStyle() & SS_TYPEMASK;
  if (type == SS_BITMAP) {
    CBitmap picture;
    const std::string text = GetWindowText();
    // CDialog::Create stores the image id of a picture as its window text, so "#102" loads bitmap
    // 102. Text without the leading # leaves just the background.
    if (text.size() > 1 && text[0] == '#' && picture.LoadBitmap(static_cast<UINT>(std::stoul(text.substr(1))))) {
      CDC memory;
      memory.CreateCompatibleDC(&dc);
      memory.SelectObject(&picture);
      const CSize size = picture.GetBitmapDimension();
      dc.BitBlt(0, 0, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    }
    return;
  }
  dc.DrawText(GetWindowText(), &client, type == SS_CENTER ? DT_CENTER | DT_WORDBREAK : DT_LEFT | DT_WORDBREAK);
}

// Changes this button alone and does not clear its neighbours; DDX_Radio does that by setting each
// button of the group. Before the window exists the state is just kept for the first paint.
void CButton::SetCheck(int check) {
  if (m_nCheck == check) return;
  m_nCheck = check;
  if (m_hWnd) Invalidate(TRUE);
}

void CButton::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  PrepareControl(dc, this, client);
  if ((GetStyle() & BS_TYPEMASK) == BS_GROUPBOX) {
    CBrush frame(GetSysColor(COLOR_BTNSHADOW));
    // The frame starts 6 pixels down so that its top edge runs behind the caption, whose opaque
    // background then breaks the line.
    CRect box(client.left, client.top + 6, client.right, client.bottom);
    dc.FrameRect(&box, &frame);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(GetSysColor(COLOR_BTNFACE));
    dc.TextOut(client.left + 8, client.top, GetWindowText());
    return;
  }
  // The round mark, with a dot when checked, then the text.
  const int size = 12;
  // Centres the mark: a client height of 20 gives top 4, so the ring spans 4 to 16 and the dot,
  // inset by 3, spans 7 to 13.
  const int top = (client.Height() - size) / 2;
  CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  CBrush white(RGB(0xFF, 0xFF, 0xFF));
  dc.SelectObject(&pen);
  dc.SelectObject(&white);
  dc.Ellipse(0, top, size, top + size);
  if (m_nCheck == BST_CHECKED) {
    CBrush dot(dc.GetTextColor());
    CPen dotPen(PS_SOLID, 1, dc.GetTextColor());
    dc.SelectObject(&dot);
    dc.SelectObject(&dotPen);
    dc.Ellipse(3, top + 3, size - 3, top + size - 3);
  }
  CRect text(size + 4, 0, client.right, client.bottom);
  dc.DrawText(GetWindowText(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// ---- data exchange ----

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  if (dx->m_bBinding) return;
  CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = control->GetWindowText();
  } else if (control->GetWindowText() != value) {
    control->SetWindowText(value);
    control->Invalidate(TRUE);
  }
}

// The group is read from the controls in template order and ends before the first one that is not
// a CButton or that, after firstId, has WS_GROUP. With ids 10, 11 and 12 and WS_GROUP on 10 and
// 12, value 1 checks 11 and leaves 12 alone. An unknown firstId gives an empty group, so saving
// stores -1.
void DDX_Radio(CDataExchange* dx, int firstId, int& value) {
  if (dx->m_bBinding) return;
  const std::vector<CWnd*>& controls = dx->m_pDlgWnd->Controls();
  size_t first = 0;
  while (first < controls.size() && controls[first]->GetDlgCtrlID() != firstId) ++first;
  std::vector<CButton*> group;
  for (size_t i = first; i < controls.size(); ++i) {
    auto* button = dynamic_cast<CButton*>(controls[i]);
    if (!button || (i > first && (button->GetStyle() & WS_GROUP))) break;
    group.push_back(button);
  }
  if (dx->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->GetCheck() == BST_CHECKED) value = static_cast<int>(i);
    return;
  }
  for (size_t i = 0; i < group.size(); ++i)
    group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (dx->m_bBinding) dx->m_pDlgWnd->m_bound[id] = &control;
}

// ---- dialogs ----

CDialog::~CDialog() {
  // The controls go before the members they may be bound to.
  if (m_hWnd) DestroyWindow();
}

// Maps both corners instead of the size, so neighbouring rectangles meet without a gap after
// rounding. With a base width of 6, x 1 and cx 1 give left 1 and right 3.
CRect CDialog::MapDialogRect(int x, int y, int cx, int cy) const {
  auto px = [&](int v) { return v * m_nBaseX / 4; };
  auto py = [&](int v) { return v * m_nBaseY / 8; };
  return CRect(px(x), py(y), px(x + cx), py(y + cy));
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  const std::optional<DialogTemplate> found = FindDialogTemplate(templateId);
  if (!found) return FALSE;
  const DialogTemplate& t = *found;
  m_nIDTemplate = templateId;
  if (parent) m_pParentWnd = parent;
  m_font.CreatePointFont(t.pointSize * 10, t.fontFace);
  if (const FontFace* face = m_font.Face()) {
    static constexpr char32_t kAlphabet[] = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Averages the 52 letters and rounds to the nearest pixel: a width of 338 gives 13 per letter
    // pair, then (13 + 1) / 2 = 7. Without a font face the bases keep their values.
    m_nBaseX = std::max(1, (face->TextWidth(kAlphabet) / 26 + 1) / 2);
    m_nBaseY = std::max(1, face->Height());
  }
  CRect size = MapDialogRect(0, 0, t.cx, t.cy);
  // The caption bar lies inside the client area, so the window grows by its height and each
  // control is shifted down by the same amount.
  size.bottom += kDialogCaptionHeight;
  // Created hidden whatever the template says, so that nothing shows before the controls exist and
  // are filled.
  if (!CWnd::Create(nullptr, t.caption.c_str(), t.style & ~WS_VISIBLE, size, m_pParentWnd, templateId)) return FALSE;

  CDataExchange binding(this, FALSE);
  // This pass must come before the loop, which looks in m_bound to decide whether a control is a
  // member or a new object owned by the dialog.
  binding.m_bBinding = true;
  DoDataExchange(&binding);
  for (const ControlTemplate& c : t.controls) {
    CWnd* control = nullptr;
    if (auto it = m_bound.find(c.id); it != m_bound.end()) {
      control = it->second;
    } else {
      m_owned.push_back(c.className == "BUTTON" ? std::unique_ptr<CWnd>(new CButton) : std::make_unique<CStatic>());
      control = m_owned.back().get();
    }
    CRect rect = MapDialogRect(c.x, c.y, c.cx, c.cy);
    rect.OffsetRect(0, kDialogCaptionHeight);
    std::string text = c.text;
    if ((c.style & SS_TYPEMASK) == SS_BITMAP && c.className == "STATIC") {
      text = "#" + std::to_string(c.image);
      // A picture takes the pixel size of its bitmap, not scaled by dialog units; when the bitmap
      // is not found, the template's rectangle stays.
      if (SurfacePtr picture = FindBitmapResource(c.image))
        rect = CRect(rect.TopLeft(), CSize(picture->Width(), picture->Height()));
    }
    control->Create(nullptr, text.c_str(), c.style | WS_CHILD, rect, this, static_cast<UINT>(c.id));
    m_controls.push_back(control);
  }
  OnInitDialog();
  if (t.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  CRect caption(client.left, client.top, client.right, client.top + kDialogCaptionHeight);
  dc.FillSolidRect(&caption, GetSysColor(COLOR_ACTIVECAPTION));
  CBrush frame(GetSysColor(COLOR_WINDOWFRAME));
  dc.FrameRect(&client, &frame);
  if (m_font.Face()) dc.SelectObject(&m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
  caption.left += 4;
  dc.DrawText(GetWindowText(), &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CDialog::OnShowWindow(BOOL show, UINT) {
  const HWND focus = GetFocus() ? GetFocus()->m_hWnd.load() : nullptr;
  if (show) {
    // Remembered only when the focus is outside the dialog; otherwise showing it again while it
    // holds the focus would replace the window to return to with one of its own.
    if (!IsInside(focus, m_hWnd)) m_previousFocus = focus;
    return;
  }
  // Keys go back where they went before the dialog took them.
  if (focus && IsInside(focus, m_hWnd)) platform::SetFocus(IsWindow(m_previousFocus) ? m_previousFocus : nullptr);
}

}  // namespace platform
