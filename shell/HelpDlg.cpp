/*
 * Picks and draws the help picture for a menu, soft key and page. ShowHelp combines the menu and
 * key with the language, meter, cursor and measure state in the settings into a device path, and
 * keeps it with the page. OnPaint later draws that path through DrawAlphaImage, so ShowHelp must
 * run before the paint it is meant to change. Drawing also writes to the settings: it steps the
 * help page back when paging has passed the end, and keeps the scroll thumb's position there
 * between paints. The tables that choose the pictures also feed HelpPictureNames, so a new picture
 * rule has to be reflected there too.
 */
#include "shell/HelpDlg.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Image.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

using namespace platform;

namespace {

constexpr const char* kHelpRoot = "\\NAND Flash\\Help\\";
// Lies outside the language folders, so it is the same file for every language.
constexpr const char* kWhitePicture = "\\NAND Flash\\Help\\white.jpg";
// Counts the terminator, so a stored path holds at most 259 UTF-16 units.
constexpr size_t kMaxPath = 260;

// The language folders by language id; any other id reads the English pictures.
constexpr std::pair<int, const char*> kLanguageFolders[] = {
    {1206, "English"}, {1207, "ES-MX"}, {1208, "FR"}, {1209, "IT"}, {1210, "DE"},
    {1211, "PO"},      {1212, "CHA"},   {1213, "CHB"}, {1214, "JP"}, {1215, "KO"},
};

// The pictures of a menu: its folder (relative to the language folder), the page picture
// (relative to the folder), and the folder of the soft-key pictures F<n>.png (null: the
// page picture for every key).
struct HelpMenu {
  int menu;
  const char* folder;
  const char* page;
  const char* keys;
};
// Rows are found by searching for the menu id, because the ids have gaps (40, 41, 44 and 48 have
// no row). Rows may share a folder: 10 and 11 show the same page picture but take their key
// pictures from different folders. Rows 35 and 45 use a key picture of menu 26 as their page.
constexpr HelpMenu kHelpMenus[] = {
    {0, "Scope", "Scope.png", "Softkey"},
    {1, "Scope\\Scope_Ch1", "Scope_Ch1.png", "Softkey"},
    {2, "Scope\\Scope_Ch1_Option", "Scope_Ch1_Option.png", "Softkey"},
    {3, "Scope\\Scope_Ch2", "Scope_Ch2.png", "Softkey"},
    {4, "Scope\\Scope_Ch2_Option", "Scope_Ch2_Option.png", "Softkey"},
    {5, "Analyzer", "Analyzer.png", "Softkey"},
    {6, "Analyzer\\Math", "Math.png", "Softkey"},
    {7, "Analyzer\\FFT", "FFT.png", "Softkey"},
    {8, "Trigger", "Trigger.png", "Softkey"},
    {9, "Trigger\\Trigger_Edge", "Trigger_Edge.png", "Softkey"},
    {10, "Trigger\\Trigger_Glitch", "Trigger_Glitch.png", "Softkey"},
    {11, "Trigger\\Trigger_Glitch", "Trigger_Glitch.png", "Softkey\\MoreSettings"},
    {12, "Trigger\\Trigger_TV", "Trigger_TV.png", "Softkey"},
    {13, "Trigger\\Trigger_NthEdge", "Trigger_NthEdge.png", "Softkey"},
    {14, "Acquire", "Acquire.png", "Softkey"},
    {15, "SaveRecall", "SaveRecall.png", "Softkey"},
    {16, "SaveRecall\\Save", "Save.png", "Softkey"},
    {17, "SaveRecall\\PrintScreen", "PrintScreen.png", "Softkey"},
    {18, "SaveRecall\\Recall", "Recall.png", "Softkey"},
    {19, "Display", "Display.png", "Softkey"},
    {20, "Cursors", "Cursors.png", "Softkey"},  // X or Y below
    {21, "Measure", "Measure.png", "Softkey"},
    {22, "MenuZoom", "MenuZoom.png", "Softkey"},
    {23, "User", "User.png", "Softkey"},
    {24, "User\\SystemSetting", "SystemSetting.png", "Softkey"},
    {25, "User\\DisplaySetting", "DisplaySettings.png", "Softkey"},
    {26, "User\\Service", "Service.png", "Softkey"},
    {27, "AutoScale", "AutoScale.png", "Softkey"},
    {28, "", "help.png", "Softkey"},
    {29, "Trigger\\Trigger_CAN", "Trigger_CAN.png", "Softkey"},
    {30, "Trigger\\Trigger_LIN", "Trigger_LIN.png", "Softkey"},
    {31, "Trigger\\Trigger_NthEdge", "Trigger_NthEdge.png", "Softkey\\MoreSettings"},
    {32, "Logger", "Logger.png", "Softkey"},
    {33, "Logger\\Logger_Scope", "Logger_Scope.png", "Softkey"},
    {34, "Logger\\Logger_DMM", "Logger_DMM.png", "Softkey"},
    {35, "User\\Service", "Softkey\\F2.png", nullptr},
    {36, "Scope\\Scope_Ch1_Probe", "Scope_Ch1_Probe.png", "Softkey"},
    {37, "Scope\\Scope_Ch2_Probe", "Scope_Ch2_Probe.png", "Softkey"},
    {38, "Meter", "Meter.png", "Softkey"},
    {39, "User\\SystemSetting\\SetDateTime", "SetDateTime.png", nullptr},
    {42, "Measure\\Measure_Setting", "Setting.png", "Softkey"},
    {43, "Measure\\Measure_Sensitivity", "Sensitivity.png", "Softkey"},
    {45, "User\\Service", "Softkey\\F1.png", nullptr},
    {46, "Trigger\\Trigger_CAN", "Trigger_CAN.png", "Softkey\\MoreSettings"},
    {47, "Trigger\\Trigger_LIN", "Trigger_LIN.png", "Softkey\\MoreSettings"},
    {49, "User\\SoundSetting", "SoundSetting.png", "Softkey"},
    {50, "RunStop", "RunStop.png", nullptr},
};

// Meter functions of the special soft-key pictures.
constexpr int kVoltAc = 1172, kVoltAcDc = 1173, kDegreesC = 1180, kDegreesF = 1181, kDiode = 1178,
              kFrequency = 2234;

std::string LanguageFolder(int language) {
  const auto* found = std::find_if(std::begin(kLanguageFolders), std::end(kLanguageFolders),
                                   [&](const auto& entry) { return entry.first == language; });
  return std::string(kHelpRoot) + (found == std::end(kLanguageFolders) ? "English" : found->second) + "\\";
}

std::string Join(const std::string& folder, const std::string& relative) {
  // The empty case serves menu 28, whose pictures lie directly in the language folder; a leading
  // backslash would double the separator.
  return folder.empty() ? relative : folder + "\\" + relative;
}

// The picture relative to the language folder where a key has its own rule: nullopt
// for the table's picture, "" to leave the picture unchanged.
std::optional<std::string> SpecialPicture(const HelpMenu& entry, int key) {
  const CSettingArchive& s = GetSettingArchive();
  const int function = s.GetMeterFunction();
  const std::string keyFile = "F" + std::to_string(key) + ".png";
  // Key 3 with a nonzero cursor mode gives Cursors\Softkey\Y\F3.png. Key 0 falls through to the
  // table's page picture.
  if (entry.menu == 20 && key > 0) return Join(entry.folder, std::string("Softkey\\") + (s.m_nCursorMode ? "Y\\" : "X\\") + keyFile);
  if (entry.menu == 21 && key == 4) {
    // The sensitivity picture takes precedence over the setting picture. If neither condition
    // holds, key 4 leaves the last picture in place.
    if (s.m_nMeasureDialogPage == 1 || s.m_bMeasureDlgWord == 1) return "Measure\\Measure_Sensitivity\\Sensitivity.png";
    return s.m_nMeasureSelect == 1 ? "Measure\\Measure_Setting\\Setting.png" : "";
  }
  if ((entry.menu == 34 || entry.menu == 38) && key == 2) {
    // The second meter key has a picture only for the functions tested here; any other function
    // keeps what is shown.
    if (function == kVoltAc || function == kVoltAcDc) return Join(entry.folder, "Softkey\\Secondary\\F2.png");
    if (function == kDegreesC || function == kDegreesF) return Join(entry.folder, "Softkey\\Tcouple\\F2.png");
    return "";
  }
  if (entry.menu == 38 && key == 4) {
    const bool keeps = function == kDegreesC || function == kDegreesF || function == kDiode || function == kFrequency;
    // This is the same path the table would give for key 4, so the rule's only effect is to keep
    // the old picture for the listed functions.
    return keeps ? "" : "Meter\\Softkey\\F4.png";
  }
  return std::nullopt;
}

// The picture's device path; empty to leave the picture unchanged.
std::string HelpPicture(int menu, int key) {
  const CSettingArchive& s = GetSettingArchive();
  const auto* entry = std::find_if(std::begin(kHelpMenus), std::end(kHelpMenus),
                                   [&](const HelpMenu& m) { return m.menu == menu; });
  // Tested before any rule, so outside help mode, or for a menu without a row, the result is the
  // white picture and never an empty path.
  if (!s.m_bHelpMode || entry == std::end(kHelpMenus)) return kWhitePicture;
  const std::string folder = LanguageFolder(s.m_nLanguage);
  // An empty rule result is passed on without the folder, because ShowHelp recognises "leave
  // unchanged" by an empty string.
  if (const std::optional<std::string> special = SpecialPicture(*entry, key))
    return special->empty() ? std::string() : folder + *special;
  // Key 0 stands for the page itself. Menu 11 with key 3 gives
  // Trigger\Trigger_Glitch\Softkey\MoreSettings\F3.png, while menu 50 gives RunStop\RunStop.png
  // for any key.
  const bool keyPicture = key > 0 && entry->keys;
  const std::string relative =
      keyPicture ? std::string(entry->keys) + "\\F" + std::to_string(key) + ".png" : std::string(entry->page);
  return folder + Join(entry->folder, relative);
}

// The variants the special rules add to a menu's soft-key pictures.
struct KeyVariant {
  int menu;
  int key;  // 0: every key 1-5
  const char* keys;
};
// The Measure pictures that key 4 of menu 21 can show need no entry here: they are the page
// pictures of menus 42 and 43.
constexpr KeyVariant kKeyVariants[] = {
    {20, 0, "Softkey\\X"}, {20, 0, "Softkey\\Y"}, {34, 2, "Softkey\\Secondary"},
    {34, 2, "Softkey\\Tcouple"}, {38, 2, "Softkey\\Secondary"}, {38, 2, "Softkey\\Tcouple"},
};

// The first row of the band a page shows, and whether paging has passed the end.
struct Band {
  int first;
  bool pastEnd;
};
Band BandOfPage(int page, int visible, int height) {
  // The caller keeps visible at or below height, so last is never negative. Pages count from 0,
  // and only the upper end is clamped.
  const int last = height - visible;
  const int start = page * CHelpDlg::kPageStep;
  // Tests the page before this one, so the clamped final page is still valid. If the step were
  // 300, an 800-row picture with 345 visible rows would have last = 455: page 2 starts at 455 and
  // is accepted, page 3 is past the end because 600 > 455.
  const bool pastEnd = (page - 1) * CHelpDlg::kPageStep > last;
  return {start > last ? last : start, pastEnd};
}

void DrawScrollBar(CDC& dc, int top, int bottom) {
  CPen white(PS_SOLID, 2, RGB(255, 255, 255));
  CBrush track(RGB(255, 255, 255));
  CPen* oldPen = dc.SelectObject(&white);
  CBrush* oldBrush = dc.SelectObject(&track);
  dc.Rectangle(558, 13, 573, 358);
  CBrush thumb(0x788482);
  // The track brush returned here is ignored; oldBrush already holds the one to restore. The white
  // pen stays selected and outlines the thumb.
  dc.SelectObject(&thumb);
  dc.Rectangle(558, top, 573, bottom);
  // Both originals go back before the local pen and brushes are destroyed, since a GDI object must
  // not be deleted while a device context has it selected.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

void DrawFrames(CDC& dc) {
  struct Frame {
    COLORREF color;
    RECT rect;
  };
  static constexpr Frame kFrames[] = {{0x787878, {2, 2, 578, 368}}, {0xC8C8C8, {5, 5, 575, 365}}};
  // With a hollow brush Rectangle draws only the outline; a filled one would cover the picture
  // already drawn.
  CGdiObject* oldBrush = dc.SelectStockObject(HOLLOW_BRUSH);
  for (const Frame& frame : kFrames) {
    CPen pen(PS_SOLID, 3, frame.color);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.Rectangle(&frame.rect);
    // The pen ends with this loop pass, so it has to leave the device context first.
    dc.SelectObject(oldPen);
  }
  dc.SelectObject(oldBrush);
}

}  // namespace

// Only the top and bottom of rect are read, to get the window height; the drawing position is
// fixed. For a picture shorter than the window, rect's bottom is moved up to the picture's end. If
// loading fails, nothing is drawn and FALSE is returned.
BOOL DrawAlphaImage(CDC* dc, RECT* rect, const std::u16string& path, int page) {
  CSettingArchive& s = GetSettingArchive();
  Image image;
  const bool loaded = LoadImageFile(Utf16ToUtf8(path), image);
  if (!loaded) DebugWrite("DrawAlphaImage Not S_OK.\r\n");
  if (loaded) {
    const int window = rect->bottom - rect->top;
    const int height = image.height;
    const int visible = height < window ? height : window;
    if (height < window) rect->bottom = rect->top + height;
    const Band band = BandOfPage(page, visible, height);
    // Takes back the page step that went too far. The band is already clamped, so this paint still
    // shows the last rows.
    if (band.pastEnd) s.m_nHelpPage = static_cast<int16_t>(s.m_nHelpPage - 1);
    // Source and target are both 550 wide and visible rows high, so the picture is copied without
    // scaling.
    const RECT source{0, band.first, 550, band.first + visible};
    DrawImage(*dc, RECT{10, 13, 560, 13 + visible}, image, &source);

    const bool tall = height > window;
    // Past the end the stored thumb position is kept, so the bar stays where the last valid page
    // put it.
    if (tall && (page - 1) * CHelpDlg::kPageStep < height - visible) {
      // Maps picture rows onto the 345-pixel track that starts at 13. For 690 rows with 345
      // visible, the first band gives bottom 185 and top 13, and the last band gives 358 and 185,
      // after truncation.
      const double bottom = 13 + 345.0 * (band.first + visible) / height;
      s.m_nHelpThumbBottom = static_cast<int16_t>(bottom);
      s.m_nHelpThumbTop = static_cast<int16_t>(bottom - 345.0 * 345.0 / height);
    }
    if (s.m_bHelpMode) DrawFrames(*dc);
    // Drawn after the frames, so the bar lies on top where the two overlap at the right edge.
    if (tall) DrawScrollBar(*dc, s.m_nHelpThumbTop, s.m_nHelpThumbBottom);
  }
  // Runs even when the picture failed to load, so leaving help mode does not depend on the file.
  if (!s.m_bHelpMode) GetPopupManager().Close();
  return loaded ? TRUE : FALSE;
}

std::vector<HelpPictureName> HelpPictureNames() {
  std::vector<HelpPictureName> names;
  auto add = [&](int menu, int key, std::string path) {
    // A path is kept once, under the first menu that uses it: User\Service\Softkey\F2.png is
    // listed for menu 26, key 2, and skipped when row 35 names it again.
    const bool known = std::any_of(names.begin(), names.end(), [&](const HelpPictureName& n) { return n.path == path; });
    if (!known) names.push_back({menu, key, std::move(path)});
  };
  // Adds F1 to F5 of one key folder, or just one of them when only is not 0. Paths are relative to
  // the language folder, and no file is checked for existence.
  auto addKeys = [&](int menu, const std::string& folder, const char* keys, int only) {
    for (int key = 1; key <= 5; ++key)
      if (only == 0 || key == only) add(menu, key, Join(folder, std::string(keys) + "\\F" + std::to_string(key) + ".png"));
  };
  for (const HelpMenu& entry : kHelpMenus) {
    add(entry.menu, 0, Join(entry.folder, entry.page));
    if (entry.keys) addKeys(entry.menu, entry.folder, entry.keys, 0);
    for (const KeyVariant& variant : kKeyVariants)
      if (variant.menu == entry.menu) addKeys(entry.menu, entry.folder, variant.keys, variant.key);
  }
  return names;
}

std::vector<std::pair<int, std::string>> HelpLanguageFolders() {
  // Two iterators select the vector's range constructor, which copies the table in its order and
  // turns each folder name into a std::string.
  return {std::begin(kLanguageFolders), std::end(kLanguageFolders)};
}

CHelpDlg::CHelpDlg(CWnd* parent) : CDialog(IDD, parent) {
  RegisterDialogTemplate({IDD, "", "Arial Unicode MS", 8, 386, 214, WS_POPUP, {}});
}

void CHelpDlg::ShowHelp(int menu, int page, int key) {
  const CSettingArchive& s = GetSettingArchive();
  DebugPrintf("ShowHelp language : %d dMenu %d : dPage : %d dKeyNum : %d\r\n", static_cast<int>(s.m_nLanguage), menu,
              page, key);
  // Stored before the early return below, so paging still takes effect when the key leaves the
  // picture unchanged.
  m_nShownPage = page;
  const std::string picture = HelpPicture(menu, key);
  if (picture.empty()) return;
  // Only the path is kept here; the image is loaded anew at each paint.
  m_szHelpPath = Utf8ToUtf16(picture).substr(0, kMaxPath - 1);
  DebugPrintf("2 ShowHelp Path %s \r\n", picture.c_str());
}

void CHelpDlg::OnPaint() {
  CPaintDC dc(this);
  const CRect client(0, 0, 580, 370);
  // The picture may be narrower or shorter than the dialog, or fail to load; what it leaves
  // uncovered stays white.
  dc.FillSolidRect(&client, RGB(255, 255, 255));
  // Its height of 345 is the window DrawAlphaImage pages by, and matches the scroll track from 13
  // to 358. Being local, it starts at full height again on the next paint.
  RECT picture{0, 13, 580, 358};
  DrawAlphaImage(&dc, &picture, m_szHelpPath, m_nShownPage);
}
