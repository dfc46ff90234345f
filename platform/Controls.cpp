/*
 * Draws the progress bar and runs the modal message box. The bar keeps a clamped position and
 * turns it into pixels only when it paints. MessageBox records the box, draws it, then either
 * returns the preset answer at once or handles messages until a key destroys the window. The
 * records and the preset answer share one mutex, which is not held while a box is open.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <mutex>

#include "platform/Debug.h"
#include "platform/Screen.h"

namespace platform {

// ---- progress bar ----

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, "", style | WS_CHILD, rect, parent, id);
}

// An upper end below lower is raised to it, which keeps the bounds valid for std::clamp in SetPos;
// the call there pulls the old position into the new range. With position 80, SetRange(0, 50)
// leaves it at 50.
void CProgressCtrl::SetRange(int lower, int upper) {
  m_lower = lower;
  m_upper = std::max(lower, upper);
  SetPos(m_position);
}

int CProgressCtrl::SetPos(int position) {
  const int previous = m_position;
  m_position = std::clamp(position, m_lower, m_upper);
  // Before the window exists the position is just kept for a later paint.
  if (m_hWnd && m_position != previous) Invalidate(FALSE);
  return previous;
}

void CProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CBrush frame(kFrameColor);
  dc.FillSolidRect(&client, kEmptyColor);
  dc.FrameRect(&client, &frame);
  const int span = m_upper - m_lower;
  // An empty range has no fraction to show and would divide by zero below.
  if (span <= 0) return;
  CRect bar(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
  // Multiplying in 64 bits before dividing keeps the fraction and avoids overflow: a 200 pixel bar
  // at 30 in 0..120 fills 200 * 30 / 120 = 50 pixels.
  bar.right = bar.left + static_cast<LONG>(static_cast<int64_t>(bar.Width()) * (m_position - m_lower) / span);
  if (bar.right > bar.left) dc.FillSolidRect(&bar, kBarColor);
}

// ---- message boxes ----

namespace {

struct MessageBoxState {
  std::mutex mutex;
  std::vector<MessageBoxRecord> shown;
  std::optional<int> autoAnswer;
};

MessageBoxState& Boxes() {
  static MessageBoxState state;
  return state;
}

constexpr int kBoxWidth = 420, kBoxHeight = 170, kCaptionHeight = 26;

// The box window: caption bar, icon, text and the OK button; any key closes it.
class MessageBoxWnd : public CWnd {
 public:
  MessageBoxWnd(std::string_view text, std::string_view caption, UINT type)
      : m_text(text), m_caption(caption), m_type(type) {}
  int m_nResult = 0;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0xE0, 0xE0, 0xE0));
    CBrush black(RGB(0, 0, 0));
    dc.FrameRect(&client, &black);
    CRect caption(1, 1, client.right - 1, kCaptionHeight);
    dc.FillSolidRect(&caption, RGB(0x00, 0x00, 0x80));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    CRect captionText(8, 1, client.right - 8, kCaptionHeight);
    dc.DrawText(m_caption, &captionText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    int textLeft = 16;
    // The masked value is compared as a whole because MB_ICONEXCLAMATION (0x30) also has the 0x10
    // bit set; a plain bit test would draw the cross for it too.
    if ((m_type & 0xF0) == MB_ICONHAND) {
      // A red disc with a white cross.
      CBrush red(RGB(0xD0, 0x00, 0x00));
      CPen none(PS_SOLID, 1, RGB(0xD0, 0x00, 0x00));
      dc.SelectObject(&red);
      dc.SelectObject(&none);
      dc.Ellipse(16, 44, 48, 76);
      CPen white(PS_SOLID, 3, RGB(0xFF, 0xFF, 0xFF));
      dc.SelectObject(&white);
      dc.MoveTo(24, 52);
      dc.LineTo(40, 68);
      dc.MoveTo(40, 52);
      dc.LineTo(24, 68);
      textLeft = 60;
    }
    dc.SetTextColor(RGB(0, 0, 0));
    CRect body(textLeft, kCaptionHeight + 14, client.right - 12, client.bottom - 44);
    dc.DrawText(m_text, &body, DT_LEFT | DT_WORDBREAK);
    CRect button(client.Width() / 2 - 40, client.bottom - 38, client.Width() / 2 + 40, client.bottom - 12);
    dc.FillSolidRect(&button, RGB(0xF4, 0xF4, 0xF4));
    dc.FrameRect(&button, &black);
    dc.DrawText("OK", &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  void OnKeyDown(UINT, UINT, UINT) override {
    m_nResult = IDOK;
    DestroyWindow();
  }

 private:
  std::string m_text;
  std::string m_caption;
  UINT m_type;
};

}  // namespace

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
  std::optional<int> answer;
  {
    // Unlocked before the window opens, so ShownMessageBoxes can be called while the box waits.
    // The answer is taken here, so a later change does not affect this box.
    std::lock_guard lock(Boxes().mutex);
    Boxes().shown.push_back({std::string(text), std::string(caption), type});
    answer = Boxes().autoAnswer;
  }
  DebugPrintf("MessageBox [%.*s] %.*s\r\n", static_cast<int>(caption.size()), caption.data(),
              static_cast<int>(text.size()), text.data());
  MessageBoxWnd box(text, caption, type);
  const CRect rect((kScreenWidth - kBoxWidth) / 2, (kScreenHeight - kBoxHeight) / 2,
                   (kScreenWidth + kBoxWidth) / 2, (kScreenHeight + kBoxHeight) / 2);
  if (!box.Create(nullptr, "", WS_POPUP | WS_VISIBLE, rect, nullptr, 0)) return 0;
  box.UpdateWindow();
  if (answer) {
    box.DestroyWindow();
    return *answer;
  }
  const HWND previousFocus = SetFocus(box.m_hWnd);
  MSG msg;
  // The key handler destroys the window, which ends the loop; the object stays on the stack, so
  // its result can still be read below.
  while (IsWindow(box.m_hWnd)) {
    if (!GetMessage(&msg)) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
      break;
    }
    DispatchMessage(&msg);
  }
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  // A quit leaves m_nResult at 0, which is reported as IDOK.
  return box.m_nResult ? box.m_nResult : IDOK;
}

int AfxMessageBox(std::string_view text, UINT type) { return MessageBox(nullptr, text, "Quorlin", type); }

std::vector<MessageBoxRecord> ShownMessageBoxes() {
  std::lock_guard lock(Boxes().mutex);
  return Boxes().shown;
}

void ClearShownMessageBoxes() {
  std::lock_guard lock(Boxes().mutex);
  Boxes().shown.clear();
}

void SetMessageBoxAutoAnswer(std::optional<int> answer) {
  std::lock_guard lock(Boxes().mutex);
  Boxes().autoAnswer = answer;
}

}  // namespace platform
