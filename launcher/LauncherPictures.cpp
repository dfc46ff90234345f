// The launcher's pictures, drawn in the 16 colours of the standard palette: the
// full-screen background (640 x 480) and the ten frames of the progress animation
// (208 x 13), a bright block running along a dark track.
#include "launcher/LauncherDlg.h"
#include "platform/Screen.h"

using namespace platform;

namespace {

constexpr COLORREF kNavy = RGB(0x00, 0x00, 0x80);
constexpr COLORREF kBlack = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kGray = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kLime = RGB(0x00, 0xFF, 0x00);
constexpr int kFrameWidth = 208, kFrameHeight = 13, kBlockWidth = 40, kBlockStep = 21;

void DrawBackground(CDC& dc) {
  dc.FillSolidRect(CRect(0, 0, kScreenWidth, kScreenHeight), kNavy);
  // The panel behind the status line and the animation.
  dc.FillSolidRect(CRect(40, 380, 600, 470), kSilver);
  CBrush frame(kWhite);
  dc.FrameRect(CRect(40, 380, 600, 470), &frame);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kWhite);
  CFont title;
  title.CreatePointFont(280, "Tahoma");
  dc.SelectObject(&title);
  dc.DrawText("Quorlin", CRect(0, 150, kScreenWidth, 210), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  CFont line;
  line.CreatePointFont(120, "Tahoma");
  dc.SelectObject(&line);
  dc.SetTextColor(kSilver);
  dc.DrawText("System update", CRect(0, 215, kScreenWidth, 245), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void DrawFrame(CDC& dc, int frame) {
  dc.FillSolidRect(CRect(0, 0, kFrameWidth, kFrameHeight), kBlack);
  CBrush edge(kGray);
  dc.FrameRect(CRect(0, 0, kFrameWidth, kFrameHeight), &edge);
  const int left = 2 + frame * kBlockStep - kBlockWidth / 2;
  CRect block(std::max(left, 2), 2, std::min(left + kBlockWidth, kFrameWidth - 2), kFrameHeight - 2);
  dc.FillSolidRect(block, kLime);
}

}  // namespace

bool LoadLauncherBitmap(int id, CBitmap& bitmap) {
  const bool background = id == IDB_BACKGROUND;
  const int frame = id - IDB_PROGRESS_FIRST;
  if (!background && (frame < 0 || frame >= CLauncherDlg::kFrames)) return false;
  bitmap.CreateBitmap(background ? kScreenWidth : kFrameWidth, background ? kScreenHeight : kFrameHeight);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  if (background)
    DrawBackground(dc);
  else
    DrawFrame(dc, frame);
  return true;
}
