// The few controls and boxes the instrument's views use: the smooth progress bar and
// the modal message box.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Window.h"

namespace platform {

// Progress bar styles.
constexpr DWORD PBS_SMOOTH = 0x01;

// A horizontal progress bar: a frame with the part from the low end of the range up to
// the position filled; positions are kept inside the range.
class CProgressCtrl : public CWnd {
 public:
  static constexpr COLORREF kFrameColor = RGB(0x40, 0x40, 0x40);
  static constexpr COLORREF kEmptyColor = RGB(0xFF, 0xFF, 0xFF);
  static constexpr COLORREF kBarColor = RGB(0x00, 0x00, 0x80);

  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetRange(int lower, int upper);
  // Returns the previous position.
  int SetPos(int position);
  int GetPos() const { return m_position; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

 private:
  int m_lower = 0;
  int m_upper = 100;
  int m_position = 0;
};

// Message box styles and answers.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// A message box as it was shown.
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type = 0;
};

// Shows a modal box with the text, the caption and an OK button over the screen and
// waits, handling messages, until a key closes it; returns IDOK. Called on the GUI
// thread. Every box is recorded (ShownMessageBoxes).
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);
// The same with the program's name as the caption.
int AfxMessageBox(std::string_view text, UINT type = MB_OK);

std::vector<MessageBoxRecord> ShownMessageBoxes();
void ClearShownMessageBoxes();
// For headless runs and tests: every box is drawn, recorded and answered at once with
// answer instead of waiting for a key (nullopt: wait).
void SetMessageBoxAutoAnswer(std::optional<int> answer);

}  // namespace platform
