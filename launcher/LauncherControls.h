// The two controls of the launcher's dialog: a picture control that shows a bitmap
// (STM_SETIMAGE) and a borderless edit line with centred text (WM_SETFONT).
#pragma once
#include <string_view>

#include "platform/Window.h"

namespace launcher {

constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr platform::WPARAM IMAGE_BITMAP = 0;

// A picture control. STM_SETIMAGE takes the address of a CBitmap as lParam (null
// shows nothing) and returns the previous one; the bitmap must outlive its use.
class CStatic : public platform::CWnd {
 public:
  CStatic();
  platform::CBitmap* GetBitmap() const { return m_bitmap; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(platform::CDC*) override { return TRUE; }

 private:
  platform::CBitmap* m_bitmap = nullptr;
};

// A read-only edit line: its text centred in the font given with WM_SETFONT
// (wParam = the address of a CFont), black on white.
class CEdit : public platform::CWnd {
 public:
  CEdit();
  void SetWindowText(std::string_view text);
  const platform::CFont* GetFont() const { return m_font; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(platform::CDC*) override { return TRUE; }

 private:
  platform::CFont* m_font = nullptr;
};

}  // namespace launcher
