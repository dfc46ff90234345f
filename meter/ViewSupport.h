// Pieces the meter and logger views share: their fonts, the picture drawer of the busy
// animations, the busy-animation thread, and the hooks into the application shell.
//
// Threads: CProgressAnimation is started and stopped on the GUI thread; its thread
// only runs the step it was given. DrawImageFile may be called from any thread (the
// device context's surface carries its own lock).
#pragma once
#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Gdi.h"
#include "platform/Sync.h"
#include "platform/Window.h"

// A view font of the face "Arial Unicode MS", by point size in tenths of a point; a
// bold one is re-created from its logical font with the weight 700.
void CreateViewFont(platform::CFont& font, int tenths, bool bold);

// Draws one line of text in the rectangle with font, or, when the line is wider than
// the rectangle, with the largest smaller size of that font (down to 8 pixels) that
// fits it, so that no language's text is cut at the rectangle's edge. font stays
// selected.
void DrawFittedText(platform::CDC* dc, platform::CFont& font, const std::string& text, const platform::RECT& rect,
                    UINT format);

// Draws a PNG (or JPEG) file of the device file system into the rectangle: 1 when the
// file was read and drawn, otherwise 0.
int DrawImageFile(platform::CDC* dc, const platform::RECT& rect, std::string_view path);

// The busy-animation picture of a frame counter: frame 20 - counter.
void DrawProgressPicture(platform::CWnd* wnd, const platform::RECT& rect, int counter);

// A busy animation on its own thread: the step runs at once and then once a second
// until it returns false or the animation is stopped. Stop raises the stop flag, wakes
// the thread from its wait and joins it; a second Start stops the first thread before
// it starts another. The thread is never killed.
class CProgressAnimation {
 public:
  CProgressAnimation();
  ~CProgressAnimation() { Stop(); }
  CProgressAnimation(const CProgressAnimation&) = delete;
  CProgressAnimation& operator=(const CProgressAnimation&) = delete;

  void Start(std::function<bool()> step);
  void Stop();
  bool Running() const { return m_thread.Running(); }

 private:
  platform::Thread m_thread;
  platform::EventHandle m_wake;
  std::atomic<bool> m_stop{false};
};

// What the views ask of the application shell (view switching, the main frame's auto
// power-off timer, the scope view's key handler, the help viewer).
namespace view_shell {
// Makes the view of the index (1 scope, 3 meter, 4 logger) the one on screen.
void SwitchView(int index);
void ResetAutoShutdownTimer(int mode);
void ScopeKeyDown(UINT key);
void ShowHelp(int menu, int page, int key);
}  // namespace view_shell

// ===== Key pieces the meter and logger views share

enum class MenuPage;

// Presses the menu page's key, or the visible soft key of slot 0..4; nothing while the
// menu tree lacks it.
void PressPage(MenuPage page);
void PressSoftKey(int slot);
// Sets the enabled word of key F1..F5 (slot 0..4) of a page.
void EnablePageKey(MenuPage page, int slot, int enable);
// The firmware-update page's guard: with an update running, message 3107 (timed) and
// the update OK key enabled; otherwise on a release message 3106 and the key enabled.
void FirmwareUpdateNotice(bool release);
// The long press of the save key: with the internal location and a picture already in
// the slot, the overwrite confirmation (message 1560); otherwise the quick save.
void QuickSaveScreen();
// The help key number of the active soft key (1..5), or 0 when it is none of them.
int ActiveSoftKeyNumber();
// The end of a help-key release: the help popup shown, or closed where the help of the
// menu and key is a page of its own (menu 15 key 5, menu 56, menus 33 and 34 key 2).
void FinishHelpRelease();

// ===== Painting pieces the meter and logger screens share

namespace view_keys {
constexpr UINT kF1 = 77, kF2 = 53, kF3 = 55, kF4 = 50, kF5 = 71;
constexpr UINT kMeterKey = 37, kLoggerKey = 51, kUtilityKey = 66, kChannelKey = 78, kRunStop = 85;
constexpr UINT kAutoScale = 86, kHelpKey = 70, kSaveKey = 72, kZoomOut = 39, kZoomIn = 56;
constexpr UINT kScrollForward = 68, kScrollBack = 69, kPageUp = 40, kPageDown = 65;
// The key-down event of a held key at which its long press acts.
constexpr int kLongPress = 10;
}  // namespace view_keys

// The utility key: the utility menu and no cursor selected, unless menu 35 or 44 is open.
void UtilityKey();
// The long press of the help key: help mode and the help popup of menu 28.
void LongPressHelp();
// The help popup with the picture of the present menu, page and key.
void ShowHelpPage();
// Keys 40 (page back, down to page 0) and 65 (page on) while help mode is on and the
// view is on screen.
void TurnHelpPage(UINT key, bool viewShown);

// DrawText formats of the screens.
namespace view_text {
constexpr UINT kLeft = platform::DT_VCENTER;
constexpr UINT kRight = platform::DT_RIGHT | platform::DT_VCENTER;
constexpr UINT kCentred = platform::DT_CENTER | platform::DT_VCENTER;
constexpr UINT kSingle = platform::DT_SINGLELINE | platform::DT_VCENTER;
constexpr UINT kSingleCentre = kCentred | platform::DT_SINGLELINE;
}  // namespace view_text

// A colour word of the present colour scheme.
COLORREF SchemeColor(int word);
void DrawLine(platform::CDC* dc, int x0, int y0, int x1, int y1);
// The ground of the logger screens: the background (0,0)-(640,431) and the plot
// (20,100)-(520,400) filled with the brushes, the plot's grid every 50 pixels and the
// lines right of the plot at the rows given, all with the grid pen; the plot brush stays
// selected and the null pen is selected again.
void DrawLoggerGround(platform::CDC* dc, platform::CBrush& background, platform::CBrush& plot, platform::CPen& grid,
                      std::initializer_list<int> rightRows);
// One double-buffered paint of a 640 x 480 view over the area dc may draw on (its clip
// box; the paint's update area): a memory context on frame (the view's own bitmap, made
// at the first paint; transparent text, null pen, white) that draws only there, for
// draw, then the soft keys and the battery icon, one copy to the window, and then the
// screen saves the image-save key and the overwrite confirmation asked for (quickRequest:
// the logger view's request word).
void PaintViewFrame(platform::CDC* dc, platform::CBitmap& frame, const std::function<void(platform::CDC*)>& draw,
                    int& quickRequest);
