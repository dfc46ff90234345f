/*
 * Gives the meter and logger screens their fonts, fitted text and pictures, and runs a repeating
 * step on a background thread. The drawing helpers borrow a device context and leave no local font
 * selected in it. The animation shares a stop flag and a wake event between the caller and its
 * thread.
 */
#include "meter/ViewSupport.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/FittingFont.h"
#include "platform/Image.h"
#include "platform/Text.h"

void CreateViewFont(platform::CFont& font, int tenths, bool bold) {
  font.CreatePointFont(tenths, "Arial Unicode MS");
  if (!bold) return;
  platform::LOGFONT logFont;
  if (font.GetLogFont(&logFont) == 0) return;
  logFont.lfWeight = platform::FW_BOLD;
  font.DeleteObject();
  font.CreateFontIndirect(&logFont);
}

void DrawFittedText(platform::CDC* dc, platform::CFont& font, const std::string& text, const platform::RECT& rect,
                    UINT format) {
  platform::CFont smaller;
  platform::SelectFittingFont(*dc, font, text, rect.right - rect.left, smaller);
  dc->DrawText(text, rect, format | platform::DT_SINGLELINE);
  // The local font ends with this function, so the context must not keep it selected.
  dc->SelectObject(&font);
}

int DrawImageFile(platform::CDC* dc, const platform::RECT& rect, std::string_view path) {
  platform::Image image;
  if (dc == nullptr || !platform::LoadImageFile(path, image)) return 0;
  platform::DrawImage(*dc, rect, image);
  return 1;
}

void DrawProgressPicture(platform::CWnd* wnd, const platform::RECT& rect, int counter) {
  platform::CDC* dc = wnd->GetDC();
  if (dc == nullptr) return;
  DrawImageFile(dc, rect, platform::Format("\\NAND Flash\\ImgSrc\\LogProgBar\\LoggerProgressBar%d.png", 20 - counter));
  wnd->ReleaseDC(dc);
}

CProgressAnimation::CProgressAnimation() : m_wake(platform::CreateEvent(false, false)) {}

void CProgressAnimation::Start(std::function<bool()> step) {
  Stop();
  m_stop = false;
  m_thread.Start([this, step = std::move(step)] {
    while (!m_stop && step()) platform::WaitForSingleObject(m_wake, 1000);
  });
}

void CProgressAnimation::Stop() {
  if (!m_thread.Running()) return;
  m_stop = true;
  platform::SetEvent(m_wake);
  m_thread.Join();
  // A thread that ended by itself leaves the wake event set, which would cut short the first wait
  // of the next animation.
  platform::ResetEvent(m_wake);
}
