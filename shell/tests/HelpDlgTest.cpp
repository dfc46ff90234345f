/*
 * Checks the help viewer in two halves: which picture CHelpDlg::ShowHelp chooses for a menu, page,
 * key and settings, and how DrawAlphaImage puts a picture on a device context. The first half
 * reads the path that ShowHelp leaves in the dialog, which outlives the call and stays as it was
 * when no new picture is chosen. The second half saves a picture whose colours encode row numbers,
 * draws it and reads the rows back from the surface. Both share the setting archive, which steers
 * the choice and into which the drawing writes the page and the thumb's position, so it is reset
 * before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <memory>

#include "hardware/Hardware.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/tests/ShellTestSupport.h"
#include "shell/HelpDlg.h"

using namespace platform;

namespace {

class HelpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    ResetSettings();
    // With help mode off the viewer answers with white.jpg, so the path tests need it on.
    settings.m_bHelpMode = 1;
  }
  std::string Shown(int menu, int page, int key) {
    help.ShowHelp(menu, page, key);
    return Utf16ToUtf8(help.m_szHelpPath);
  }
  // A picture whose row y has the colour RGB(y & 0xFF, y >> 8, 0x40).
  static std::u16string RowPicture(int height) {
    // Red and green together hold the row as a 16-bit number: row 655 is 0x28F, stored as red 0x8F
    // and green 0x02. PNG is lossless, so the numbers survive saving and loading exactly.
    Surface picture(580, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 580; ++x) picture.SetPixel(x, y, RGB(y & 0xFF, y >> 8, 0x40));
    CreateDirectory("\\NAND Flash\\Help");
    EXPECT_TRUE(SavePngFile(picture, "\\NAND Flash\\Help\\rows.png"));
    return u"\\NAND Flash\\Help\\rows.png";
  }
  static int RowAt(const Surface& screen, int y) {
    // Column 100 lies clear of the frame at x 3 and the scroll bar at x 565. An undrawn white
    // pixel decodes to 65535, which can't be mistaken for a row of the test pictures.
    const COLORREF c = screen.GetPixel(100, y);
    return GetRValue(c) | GetGValue(c) << 8;
  }

  test::TempRoot root;
  CSettingArchive& settings = GetSettingArchive();
  CHelpDlg help;
};

TEST_F(HelpTest, PathsFollowTheMenuTheKeyAndTheLanguage) {
  struct Case {
    int language, menu, key;
    const char* path;
  };
  // The picture's number need not be the key's: key 4 of menu 35 shows F2.png, and key 3 of menu
  // 50 shows the menu's own picture. Language 1300 falls back to English.
  const Case cases[] = {
      {1206, 0, 0, "\\NAND Flash\\Help\\English\\Scope\\Scope.png"},
      {1206, 0, 3, "\\NAND Flash\\Help\\English\\Scope\\Softkey\\F3.png"},
      {1211, 11, 2, "\\NAND Flash\\Help\\PO\\Trigger\\Trigger_Glitch\\Softkey\\MoreSettings\\F2.png"},
      {1300, 28, 0, "\\NAND Flash\\Help\\English\\help.png"},
      {1207, 28, 5, "\\NAND Flash\\Help\\ES-MX\\Softkey\\F5.png"},
      {1215, 35, 4, "\\NAND Flash\\Help\\KO\\User\\Service\\Softkey\\F2.png"},
      {1210, 39, 1, "\\NAND Flash\\Help\\DE\\User\\SystemSetting\\SetDateTime\\SetDateTime.png"},
      {1206, 50, 3, "\\NAND Flash\\Help\\English\\RunStop\\RunStop.png"},
      {1206, 25, 0, "\\NAND Flash\\Help\\English\\User\\DisplaySetting\\DisplaySettings.png"},
      {1206, 44, 0, "\\NAND Flash\\Help\\white.jpg"},
      {1206, 51, 0, "\\NAND Flash\\Help\\white.jpg"},
  };
  for (const Case& c : cases) {
    settings.m_nLanguage = static_cast<int16_t>(c.language);
    EXPECT_EQ(Shown(c.menu, 2, c.key), c.path) << c.menu << "/" << c.key;
    EXPECT_EQ(help.m_nShownPage, 2);
  }
  settings.m_bHelpMode = 0;
  // The same menu and key gave Scope.png in the first case above, so the white picture comes from
  // the help mode alone.
  EXPECT_EQ(Shown(0, 0, 0), "\\NAND Flash\\Help\\white.jpg");
}

TEST_F(HelpTest, SpecialKeysFollowTheSettings) {
  settings.m_nCursorMode = 1;
  EXPECT_EQ(Shown(20, 0, 1), "\\NAND Flash\\Help\\English\\Cursors\\Softkey\\Y\\F1.png");
  settings.m_nCursorMode = 0;
  EXPECT_EQ(Shown(20, 0, 1), "\\NAND Flash\\Help\\English\\Cursors\\Softkey\\X\\F1.png");

  settings.m_nMeasureSelect = 1;
  EXPECT_EQ(Shown(21, 0, 4), "\\NAND Flash\\Help\\English\\Measure\\Measure_Setting\\Setting.png");
  settings.m_bMeasureDlgWord = 1;
  EXPECT_EQ(Shown(21, 0, 4), "\\NAND Flash\\Help\\English\\Measure\\Measure_Sensitivity\\Sensitivity.png");
  settings.m_bMeasureDlgWord = 0;
  settings.m_nMeasureSelect = 0;
  // Only the path is unchanged; the page still moves on to 3.
  EXPECT_EQ(Shown(21, 3, 4), "\\NAND Flash\\Help\\English\\Measure\\Measure_Sensitivity\\Sensitivity.png");  // unchanged
  EXPECT_EQ(help.m_nShownPage, 3);

  struct Case {
    int function, menu, key;
    const char* path;  // null: unchanged
  };
  // The order matters: the null cases follow the thermocouple picture, so a wrongly chosen Meter
  // picture would show up as a different path.
  const Case cases[] = {
      {1172, 38, 2, "\\NAND Flash\\Help\\English\\Meter\\Softkey\\Secondary\\F2.png"},
      {1181, 34, 2, "\\NAND Flash\\Help\\English\\Logger\\Logger_DMM\\Softkey\\Tcouple\\F2.png"},
      {1170, 38, 2, nullptr},
      {1178, 38, 4, nullptr},
      {1170, 38, 4, "\\NAND Flash\\Help\\English\\Meter\\Softkey\\F4.png"},
      {1170, 38, 3, "\\NAND Flash\\Help\\English\\Meter\\Softkey\\F3.png"},
  };
  for (const Case& c : cases) {
    settings.m_nMeterFunction = c.function;
    // Taken before the call, because Shown returns the path after ShowHelp may have replaced it.
    const std::string before = Utf16ToUtf8(help.m_szHelpPath);
    EXPECT_EQ(Shown(c.menu, 0, c.key), c.path ? c.path : before) << c.function << " " << c.menu << "/" << c.key;
  }
}

// The pictures the build makes, laid out as on a new unit: every picture the viewer can
// choose, in every language and settings state, is there and is not blank.
TEST_F(HelpTest, EveryPictureTheViewerChoosesShipsInEveryLanguage) {
  // The recursive copy creates the Help directory itself but not a missing parent.
  std::filesystem::create_directories(root.Host("NAND Flash"));
  std::filesystem::copy(HELP_PICTURES, root.Host("NAND Flash/Help"), std::filesystem::copy_options::recursive);
  const struct {
    int cursorMode, measureSelect, function;
  } states[] = {{0, 0, 1172}, {1, 1, 1180}, {0, 0, 1170}};
  int checked = 0;
  for (int language = 1206; language <= 1215; ++language) {
    settings.m_nLanguage = static_cast<int16_t>(language);
    for (int menu = 0; menu <= 60; ++menu) {
      // The settings choose among pictures only in the cursor, measure and meter menus.
      const bool special = menu == 20 || menu == 21 || menu == 34 || menu == 38;
      // The four special menus run through all three states, the others through the first alone.
      // That makes (57 + 4 * 3) * 6 keys = 414 pictures per language and 4140 for the ten
      // languages.
      for (const auto& state : special ? std::span(states) : std::span(states).first(1)) {
        settings.m_nCursorMode = static_cast<int16_t>(state.cursorMode);
        settings.m_nMeasureSelect = static_cast<int16_t>(state.measureSelect);
        settings.m_nMeterFunction = state.function;
        for (int key = 0; key <= 5; ++key) {
          // Where the settings leave a key without a picture, such as key 2 of menu 38 with
          // function 1170, the path of the previous key is loaded again.
          const std::string path = Shown(menu, 0, key);
          Image picture;
          ASSERT_TRUE(LoadImageFile(path, picture)) << path;
          // Text on white: some pixels are not white.
          EXPECT_TRUE(path.ends_with(".jpg") ||
                      std::any_of(picture.pixels.begin(), picture.pixels.end(),
                                  [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }))
              << path;
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(HelpTest, PagesScrollATallPictureAndStopAtItsEnd) {
  const std::u16string path = RowPicture(1000);
  struct Case {
    int page;
    int firstRow;
    int pageAfter;
  };
  // The window shows 358 - 13 = 345 rows, so the last possible first row is 1000 - 345 = 655. Page
  // 4 starts at 600, which is 150 rows a page; page 5 would start at 750 and is held at 655. Page
  // 6 shows the same rows and is set back to 5.
  const Case cases[] = {{0, 0, 0}, {4, 600, 4}, {5, 655, 5}, {6, 655, 5}};
  for (const Case& c : cases) {
    auto screen = std::make_shared<Surface>(580, 370, RGB(255, 255, 255));
    CDC dc(screen, CPoint(0, 0), CRect(0, 0, 580, 370));
    settings.m_nHelpPage = static_cast<int16_t>(c.page);
    // Built anew for each page, because the call may change the rectangle, as it does for a low
    // picture.
    RECT rect{0, 13, 580, 358};
    ASSERT_TRUE(DrawAlphaImage(&dc, &rect, path, c.page));
    EXPECT_EQ(rect.bottom, 358);
    EXPECT_EQ(RowAt(*screen, 13), c.firstRow) << c.page;
    // Row 344 of the window is its last, at y 357; on page 5 it shows 655 + 344 = 999, the
    // picture's last row.
    EXPECT_EQ(RowAt(*screen, 13 + 344), c.firstRow + 344) << c.page;
    EXPECT_EQ(settings.m_nHelpPage, c.pageAfter) << c.page;
    if (c.page == 0) {
      EXPECT_EQ(settings.m_nHelpThumbTop, 13);
      // The thumb's share of the track is the window's share of the picture: 345 * 345 / 1000 is
      // 119 in whole pixels, and 13 + 119 = 132.
      EXPECT_EQ(settings.m_nHelpThumbBottom, 132);
      EXPECT_EQ(screen->GetPixel(565, 100), static_cast<COLORREF>(0x788482));  // the thumb
      EXPECT_EQ(screen->GetPixel(565, 200), RGB(255, 255, 255));               // the track
      EXPECT_EQ(screen->GetPixel(3, 100), static_cast<COLORREF>(0x787878));    // the outer frame
    }
  }
  EXPECT_EQ(settings.m_nHelpThumbBottom, 358);  // page 5 shows the end; page 6 keeps it
  EXPECT_EQ(settings.m_nHelpThumbTop, 238);
}

TEST_F(HelpTest, ALowPictureIsDrawnAtItsHeightWithoutScrollBar) {
  const std::u16string path = RowPicture(200);
  auto screen = std::make_shared<Surface>(580, 370, RGB(255, 255, 255));
  CDC dc(screen, CPoint(0, 0), CRect(0, 0, 580, 370));
  RECT rect{0, 13, 580, 358};
  ASSERT_TRUE(DrawAlphaImage(&dc, &rect, path, 0));
  // The call shortens the caller's rectangle to the picture: 13 + 200 = 213, so the last row, 199,
  // is at y 212.
  EXPECT_EQ(rect.bottom, 213);
  EXPECT_EQ(RowAt(*screen, 13 + 199), 199);
  EXPECT_EQ(screen->GetPixel(565, 300), RGB(255, 255, 255));
  EXPECT_EQ(settings.m_nHelpThumbBottom, 0);
}

TEST_F(HelpTest, AMissingPictureLeavesTheWindowWhite) {
  // Made before the draw, so that the message the failure writes is captured.
  DebugCapture log;
  auto screen = std::make_shared<Surface>(580, 370, RGB(255, 255, 255));
  CDC dc(screen, CPoint(0, 0), CRect(0, 0, 580, 370));
  RECT rect{0, 13, 580, 358};
  EXPECT_FALSE(DrawAlphaImage(&dc, &rect, u"\\NAND Flash\\Help\\none.png", 0));
  EXPECT_TRUE(log.Contains("DrawAlphaImage Not S_OK.\r\n"));
  EXPECT_EQ(screen->GetPixel(3, 100), RGB(255, 255, 255));  // no frames
}

}  // namespace
