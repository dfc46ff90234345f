// The help viewer (popup 206): the help picture of the current menu, page and soft key,
// drawn a band at a time with a scroll bar when it is taller than the window.
//
// Threads: GUI thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "platform/Gdi.h"

// Draws the band of the picture at path that the page selects into the rectangle (whose
// bottom moves up to the picture's height when the picture is lower), with the frames
// and the scroll bar of the help popup; TRUE when the picture was drawn.
BOOL DrawAlphaImage(platform::CDC* dc, platform::RECT* rect, const std::u16string& path, int page);

// A picture that the help viewer's tables name: its path below a language folder
// (backslashes), the menu id and the soft key (0: the menu) it explains.
struct HelpPictureName {
  int menu;
  int key;
  std::string path;
};
// Every picture of the tables, each path once, for the build step that draws them.
std::vector<HelpPictureName> HelpPictureNames();
// The language folders below "\NAND Flash\Help\" with their language ids.
std::vector<std::pair<int, std::string>> HelpLanguageFolders();

class CHelpDlg : public platform::CDialog {
 public:
  static constexpr UINT IDD = 206;
  // The rows a page scrolls.
  static constexpr int kPageStep = 150;

  explicit CHelpDlg(platform::CWnd* parent = nullptr);
  // Chooses the picture of a menu id, page and soft key (0 the menu, 1-5 the keys).
  void ShowHelp(int menu, int page, int key);

  std::u16string m_szHelpPath;  // the picture to draw (at most 260 characters)
  int32_t m_nShownPage = 0;

 protected:
  void OnPaint() override;
};
