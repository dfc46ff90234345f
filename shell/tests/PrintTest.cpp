/*
 * Prints the captured screen from \Temp\1.bmp through the scope view and checks the spooled PDF,
 * the messages on failure, the printer's registry record and the bitmap decoder. The print tests
 * write a bitmap by hand into a temporary device root, call PrintScreenImage and then look at the
 * spool folder, the log and the run state. SetUp switches the printer on and TearDown switches it
 * off, because that setting outlives a single test. The page check runs pdfinfo, pdftoppm and
 * python3 as outside programs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Printer.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/tests/ShellTestSupport.h"
#include "storage/BmpFile.h"

using namespace platform;

namespace {

// Appends the low byte first, as bitmap headers need: 54 in four bytes becomes 36 00 00 00 in
// hexadecimal. At most four bytes, since the value has 32 bits.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A 24-bit bottom-up bitmap file of one colour, written here byte by byte.
std::string SolidBmp(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and a stride of 12, while
  // 640 pixels take 1920 and need no padding.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string out = "BM";
  // 54 is the 14-byte file header plus the 40-byte information header; the pixels start right
  // behind them.
  PutLe(out, 54 + stride * height, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, width, 4);
  PutLe(out, height, 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  for (int i = 0; i < 6; ++i) PutLe(out, 0, 4);
  std::string row;
  // Bitmap pixels are stored blue, green, red. All rows are alike, so their bottom-up order makes
  // no difference.
  for (int x = 0; x < width; ++x) row += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  row.resize(stride, '\0');
  for (int y = 0; y < height; ++y) out += row;
  return out;
}

class PrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetHardware(); }
  void SetUp() override {
    ResetSettings();
    SetPrinterSettings({true, ""});
    CreateDirectory("\\Temp");
    view.m_nMessagesShown = 0;
  }
  void TearDown() override { SetPrinterSettings({false, ""}); }
  // Builds the text the view is expected to show: the message, a slash and the caption from string
  // 3208, both loaded the way the program loads them.
  static std::string Message(unsigned id) {
    std::string text, caption;
    GetMenuManager().LoadStringFormat(text, static_cast<int>(id));
    GetMenuManager().LoadStringFormat(caption, 3208);
    return text + " / " + caption;
  }
  // Dereferences the result at once, so the device path must be one that resolves.
  std::string HostPath(const std::string& device) const { return ResolveDevicePath(device)->string(); }

  test::TempRoot root;
  test::VirtualClock clock{test::VirtualClock::DefaultStart(), true};
  CScopeView& view = GetScopeView();
  CSettingArchive& settings = GetSettingArchive();
};

TEST_F(PrintTest, AScreenshotLandsOneInchInFourInchesWideOnAnA4Page) {
  ASSERT_EQ(ReplaceFileBytes("\\Temp\\1.bmp", SolidBmp(640, 480, 255, 0, 0)), FileResult::Ok);
  ASSERT_EQ(settings.m_bRunning, 1);
  DebugCapture log;
  view.PrintScreenImage();
  EXPECT_EQ(settings.m_bRunning, 1);  // running again
  EXPECT_TRUE(log.Contains(">>>> [Printing Process] : COMPLETE ...... \r\n"));
  EXPECT_TRUE(log.Contains(">>>> [Printing Process] : END ...... \r\n"));
  const std::string spooled = LastSpooledDocument();
  ASSERT_EQ(spooled, "\\Spool\\Print_0001.pdf");

  const std::string pdf = HostPath(spooled);
  const std::string info = test::RunCommand("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 1) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  // Rendered by poppler at 75 dpi: the picture spans (75, 75)-(375, 300), exclusive (the
  // renderer smooths the far edges by a pixel).
  const std::string png = root.Host("page").string();
  // With -singlefile the renderer adds only ".png" to the name and no page number, so the script
  // below can be given a known file.
  test::RunCommand("pdftoppm -r 75 -png -singlefile '" + pdf + "' '" + png + "'");
  std::ostringstream points;
  // At 75 dpi four inches are 300 pixels, and 640 by 480 makes that 225 high. The first two points
  // are the picture's opposite corners; the other four lie just left, above, right and below it
  // and must be white.
  for (const char* point : {"75,75", "374,299", "74,150", "200,74", "376,150", "200,301"}) points << " " << point;
  const std::string pixels = test::RunCommand("python3 '" + test::TestScript("read_png.py").string() + "' '" + png +
                                              ".png'" + points.str());
  // The first line of the script's output is skipped; the rest is one colour per point, in the
  // order given.
  EXPECT_EQ(pixels.substr(pixels.find('\n') + 1),
            "255 0 0\n255 0 0\n255 255 255\n255 255 255\n255 255 255\n255 255 255\n");
}

TEST_F(PrintTest, AStoppedAcquisitionStaysStopped) {
  ASSERT_EQ(ReplaceFileBytes("\\Temp\\1.bmp", SolidBmp(64, 48, 0, 0, 255)), FileResult::Ok);
  // Stopped before printing: the print must restore the earlier state and not simply start the
  // acquisition.
  settings.SetRunStopAndClear();
  ASSERT_EQ(settings.m_bRunning, 0);
  view.PrintScreenImage();
  EXPECT_EQ(settings.m_bRunning, 0);
  EXPECT_EQ(LastSpooledDocument(), "\\Spool\\Print_0001.pdf");
}

TEST_F(PrintTest, NoPrinterOrNoCaptureShowsTheMessageAndResumes) {
  SetPrinterSettings({false, ""});
  view.PrintScreenImage();
  // No capture has been written at this point either, so this also shows that the printer is
  // checked first.
  EXPECT_EQ(view.LastMessage(), Message(3061));
  EXPECT_EQ(settings.m_bRunning, 1);

  SetPrinterSettings({true, ""});
  DeleteFile("\\Temp\\1.bmp");
  DebugCapture log;
  view.PrintScreenImage();
  EXPECT_EQ(view.LastMessage(), Message(3060));
  EXPECT_EQ(settings.m_bRunning, 1);
  // The folder may not exist at all, so it is tested before its files are listed.
  EXPECT_FALSE(DirectoryExists("\\Spool") && !FindFiles("\\Spool\\*.pdf").empty());
  EXPECT_TRUE(log.Contains(">>>> [Printing Process] : END ...... \r\n"));
}

// Names of the spool folder that no page can be created under (a dangling link, a
// folder) are skipped for the next free one, and every later print goes on; a page that
// cannot be spooled at all says so on the screen.
TEST_F(PrintTest, ASpoolNameThatCannotBeCreatedIsSkippedAndAFailedPrintSaysSo) {
  ASSERT_EQ(ReplaceFileBytes("\\Temp\\1.bmp", SolidBmp(64, 48, 0, 0, 255)), FileResult::Ok);
  // The folder takes the second name and the dangling link the first, so the first page goes to
  // 0003. The next print meets the same obstacles plus that page and goes to 0004.
  std::filesystem::create_directories(root.Host("Spool/Print_0002.pdf"));
  std::filesystem::create_symlink("Nowhere.pdf", root.Host("Spool/Print_0001.pdf"));
  for (const char* expected : {"\\Spool\\Print_0003.pdf", "\\Spool\\Print_0004.pdf"}) {
    view.PrintScreenImage();
    EXPECT_EQ(LastSpooledDocument(), expected);
    EXPECT_TRUE(FileExists(expected));
  }
  EXPECT_EQ(view.m_nMessagesShown, 0);

  // A spool folder that cannot be written at all.
  std::filesystem::remove_all(root.Host("Spool"));
  // The spool name is now a link to another folder, and the print must fail with the message
  // instead of writing through it.
  std::filesystem::create_symlink("Temp", root.Host("Spool"));
  DebugCapture log;
  view.PrintScreenImage();
  EXPECT_EQ(view.LastMessage(), Message(3060));
  EXPECT_TRUE(log.Contains("Printer: the page could not be spooled")) << log.Text();
  EXPECT_EQ(settings.m_bRunning, 1);
}

// Whatever stands under a page's temporary name (a dangling link, a link out of the
// root) is removed as a name and the page goes under the first free name; a temporary
// name that cannot be cleared (a folder) makes the spool skip that name.
TEST_F(PrintTest, ALinkUnderASpoolTemporaryNameIsClearedAndAFolderThereIsSkipped) {
  ASSERT_EQ(ReplaceFileBytes("\\Temp\\1.bmp", SolidBmp(64, 48, 0, 0, 255)), FileResult::Ok);
  const std::string suffix(kSaveTemporarySuffix);
  // Named after the temporary root, so that it lies beside the root without clashing with another
  // run's file.
  const std::filesystem::path outside = root.Path().parent_path() / (root.Path().filename().string() + "-out.pdf");
  std::ofstream(outside) << "outside";
  CreateDirectory("\\Spool");
  std::filesystem::create_symlink("Nowhere.pdf", root.Host("Spool/Print_0001.pdf" + suffix));
  view.PrintScreenImage();
  EXPECT_EQ(LastSpooledDocument(), "\\Spool\\Print_0001.pdf");
  // This link points to a real file; if the spool opened it for writing instead of removing it,
  // the text "outside" would be overwritten.
  std::filesystem::create_symlink(outside, root.Host("Spool/Print_0002.pdf" + suffix));
  view.PrintScreenImage();
  EXPECT_EQ(LastSpooledDocument(), "\\Spool\\Print_0002.pdf");
  std::filesystem::create_directories(root.Host("Spool/Print_0003.pdf" + suffix));
  view.PrintScreenImage();
  EXPECT_EQ(LastSpooledDocument(), "\\Spool\\Print_0004.pdf");
  for (const char* page : {"Spool/Print_0001.pdf", "Spool/Print_0002.pdf", "Spool/Print_0004.pdf"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(root.Host(page)))) << page;
  EXPECT_FALSE(std::filesystem::exists(root.Host("Spool/Print_0003.pdf")));
  std::ifstream in(outside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  EXPECT_EQ(view.m_nMessagesShown, 0);
  // It lies outside the temporary root, so it is removed by hand.
  std::filesystem::remove(outside);
}

TEST_F(PrintTest, RegistryHoldsThePrinterDefaults) {
  GetScopeView().SetupPrinterRegistry();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKey("Printers", &key), ERROR_SUCCESS);
  std::string value;
  RegQueryString(key, "DefaultPrinter", value);
  // Registry strings include their closing null: ten characters and the null make 11, and the
  // port's eleven make 12. The explicit length keeps that null in the expected string.
  EXPECT_EQ(value, std::string("PCL Inkjet\0", 11));
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKey("Printers\\PCL Inkjet", &key), ERROR_SUCCESS);
  RegQueryString(key, "Port", value);
  EXPECT_EQ(value, std::string("COM1: 57600\0", 12));
  unsigned char mode[256] = {};
  // Goes in as the buffer's capacity and comes back as the number of bytes in the record.
  DWORD type = 0, size = sizeof mode;
  ASSERT_EQ(RegQueryValue(key, "DEVMODE", &type, mode, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, 192u);
  std::string expected(192, '\0');
  const std::string name = "PCL Inkjet";
  // The name is stored with two bytes per character, so the letters fall on even offsets and the
  // odd bytes stay 0.
  for (size_t i = 0; i < name.size(); ++i) expected[2 * i] = name[i];
  // Offsets and 16-bit values, written low byte first: 0x0D03 at 72 puts 03 at 72 and 0D at 73.
  // Each byte not covered by the name or this list must be zero.
  const std::pair<size_t, uint16_t> words[] = {{64, 0x0400}, {66, 0x0100}, {68, 192}, {72, 0x0D03}, {76, 1},
                                               {78, 1},      {86, 1},      {90, 0xFFFC}, {92, 1}};
  for (const auto& [offset, word] : words) {
    expected[offset] = static_cast<char>(word & 0xFF);
    expected[offset + 1] = static_cast<char>(word >> 8);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mode), 192), expected);

  // The job takes the registry's record with its own paper, quality and colour.
  PAGESETUPDLG setup{kPageSetupRecordSize, PSD_RETURNDEFAULT, {}};
  ASSERT_TRUE(PageSetupDlg(&setup));
  EXPECT_EQ(setup.devMode.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(setup.devMode.dmColor, DMCOLOR_MONOCHROME);
}

TEST_F(PrintTest, MissingPrinterKeysAreLoggedNotCreated) {
  // A second root on top of the fixture's, so that the registry is looked up where none of the
  // keys exist.
  const test::TempRoot fresh;  // no printer keys
  DebugCapture log;
  GetScopeView().SetupPrinterRegistry();
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKey("Printers", &key), ERROR_SUCCESS);
  EXPECT_TRUE(log.Contains("Error setting registry value, error "));
}

TEST(Printer, QueueNamesArePlainPrinterNames) {
  for (const char* name : {"office", "HP_Laser-2.1", "lab@server"}) EXPECT_TRUE(IsValidQueueName(name)) << name;
  // A hyphen is accepted inside a name but not as its first character: "HP_Laser-2.1" passes and
  // "-oraw" does not. The empty name is refused too.
  for (const char* name : {"", "-oraw", "a b", "q;rm", "x/y", "$(id)"}) EXPECT_FALSE(IsValidQueueName(name)) << name;
}

TEST(Bmp, DecodesPaletteAndTopDownRowsAndRefusesBadHeaders) {
  std::string bmp = SolidBmp(3, 2, 10, 20, 30);
  Image image;
  ASSERT_TRUE(storage::DecodeBmp(bmp, image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.At(2, 1) & 0xFFFFFF, RGB(10, 20, 30));

  // An 8-bit top-down picture of two rows: palette entries 0 (black) and 1 (green).
  std::string pal = "BM";
  PutLe(pal, 0, 4);
  PutLe(pal, 0, 4);
  // The pixels start at 62: the 54 bytes of headers and two palette entries of four bytes each.
  PutLe(pal, 54 + 8, 4);
  PutLe(pal, 40, 4);
  PutLe(pal, 2, 4);
  // A negative height marks rows stored from the top down; -2 means two such rows.
  PutLe(pal, static_cast<uint32_t>(-2), 4);
  PutLe(pal, 1, 2);
  PutLe(pal, 8, 2);
  PutLe(pal, 0, 4);
  PutLe(pal, 0, 4);
  PutLe(pal, 0, 4);
  PutLe(pal, 0, 4);
  PutLe(pal, 2, 4);
  PutLe(pal, 0, 4);
  PutLe(pal, 0, 4);
  // A palette entry is blue, green, red and a spare byte, so this value, low byte first, is 00 FF
  // 00 00: pure green.
  PutLe(pal, 0x0000FF00, 4);
  // Two rows of two indices, each padded to four bytes: 1 0 on top and 0 1 below. The length is
  // given because the data holds zero bytes.
  pal += std::string("\x01\x00\x00\x00\x00\x01\x00\x00", 8);
  ASSERT_TRUE(storage::DecodeBmp(pal, image));
  EXPECT_EQ(image.At(0, 0) & 0xFFFFFF, RGB(0, 255, 0));
  EXPECT_EQ(image.At(1, 1) & 0xFFFFFF, RGB(0, 255, 0));
  EXPECT_EQ(image.At(1, 0) & 0xFFFFFF, RGB(0, 0, 0));

  struct Bad {
    size_t offset;
    uint32_t value;
  };
  // One damaged header field at a time, each in a fresh copy of the good file: zero width, zero
  // height, width 9000, 16-bit depth, a compression, pixel data beyond the 78-byte file, and a
  // header size of 4000.
  const Bad bad[] = {{18, 0}, {22, 0}, {18, 9000}, {28, 16}, {30, 1}, {10, 1000}, {14, 4000}};
  for (const Bad& b : bad) {
    std::string broken = bmp;
    std::memcpy(broken.data() + b.offset, &b.value, 4);
    if (b.offset == 28) std::memcpy(broken.data() + b.offset, &b.value, 2);
    EXPECT_FALSE(storage::DecodeBmp(broken, image)) << b.offset;
  }
  // One byte short of the last row is enough for a refusal.
  EXPECT_FALSE(storage::DecodeBmp(bmp.substr(0, bmp.size() - 1), image));
}

}  // namespace
