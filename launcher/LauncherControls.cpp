/*
 * Each control keeps only a borrowed pointer that arrives by message, and its OnPaint draws from
 * that pointer on the next repaint.
 */
#include "launcher/LauncherControls.h"

#include <utility>

namespace launcher {

using namespace platform;

CStatic::CStatic() {
  OnMessage(STM_SETIMAGE, [this](WPARAM type, LPARAM image) -> LRESULT {
    if (type != IMAGE_BITMAP) return 0;
    CBitmap* previous = std::exchange(m_bitmap, reinterpret_cast<CBitmap*>(image));
    Invalidate(FALSE);
    return reinterpret_cast<LRESULT>(previous);
  });
}

void CStatic::OnPaint() {
  CPaintDC dc(this);
  // Without a valid bitmap nothing is drawn, and since OnEraseBkgnd clears nothing, earlier pixels
  // stay.
  if (!m_bitmap || !m_bitmap->IsValid()) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  memory.SelectObject(m_bitmap);
  // Copied unscaled: a 208 x 13 frame exactly fills the progress control, 139 * 3 / 2 by 8 * 13 /
  // 8.
  const CSize size = m_bitmap->GetBitmapDimension();
  dc.BitBlt(0, 0, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
}

CEdit::CEdit() {
  OnMessage(WM_SETFONT, [this](WPARAM font, LPARAM redraw) -> LRESULT {
    m_font = reinterpret_cast<CFont*>(font);
    if (redraw) Invalidate(FALSE);
    return 0;
  });
}

void CEdit::SetWindowText(std::string_view text) {
  CWnd::SetWindowText(text);
  Invalidate(FALSE);
}

void CEdit::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // This fill must come first, as nothing else wipes the previous text.
  dc.FillSolidRect(&client, RGB(0xFF, 0xFF, 0xFF));
  if (m_font) dc.SelectObject(m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(GetWindowText(), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace launcher
