// Screenshot pictures: the 24-bit file, its rows and their sources, the date band, the
// info panels and inversion, checked through the independent reader.
#include <sstream>

#include "storage/tests/ImageSaveFixture.h"

namespace storage_test {
namespace {

// Captures screenshots to one temporary file and compares the decoded picture, pixel by pixel,
// with colours worked out from the header, screen and overlay frame. A test first sets the frame,
// panel flags or clock, then captures, then decodes; the expected colours are read from the live
// frame and flags, so these must stay unchanged until the comparison is done. The date text is
// left out of that comparison and has its own test, and failed captures are judged by return
// value, log and the untouched old file.
constexpr const char* kShot = "Temp/shot.bmp";
constexpr const char* kShotDevice = "\\Temp\\shot.bmp";
constexpr Rgb kDateGround{239, 239, 247};

class ScreenshotTest : public ImageSaveTest {
 protected:
  // Every pixel of the picture outside the date box as the sources give it.
  void ExpectPicture(const Decoded& d, bool invert, bool overlay, const std::string& what) {
    ASSERT_EQ(d.width, 640);
    ASSERT_EQ(d.height, 465);
    // Only header and screen colours go through this 8-bit inversion. Frame pixels pass the invert
    // flag to FrameColor instead, because the two ways differ: 255 - 248 would give 7 where the
    // inverted frame pixel is expected to be 0.
    const auto flip = [invert](Rgb c) { return invert ? Rgb{255 - c.r, 255 - c.g, 255 - c.b} : c; };
    int wrong = 0;
    for (int y = 0; y < 465; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (y < 35 && (x >= 200 && y >= 6)) continue;  // the date box
        Rgb expected;
        if (y < 35)
          expected = flip(x < 320 ? kHeaderLeft : kHeaderRight);
        else if (overlay && y >= 60 && y <= 444 && !Kept(x, y - 60))
          expected = FrameColor(At(Frame(), x, y - 60), invert);
        else
          expected = flip(ScreenColor(x, y - 35));
        // The counter rises on each mismatch, but only the first five are printed, so a shifted
        // picture does not flood the output with up to 297600 messages.
        if (d.At(x, y) != expected && ++wrong <= 5)
          ADD_FAILURE() << what << " pixel (" << x << ", " << y << ") " << d.At(x, y) << " expected " << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }
  // The info-panel rectangles the test has switched on.
  bool Kept(int x, int r) const {
    // Here r is a row of the frame, which starts at picture row 60: rows 14 to 34 of the first
    // panel are picture rows 74 to 94. All bounds are inclusive.
    const CHardwareOverlay& o = GetHardware().m_Overlay;
    return (o.m_bInfoTextShown && x >= 80 && x <= 320 && r >= 14 && r <= 34) ||
           (o.m_bInfoText2Shown && x >= 100 && x <= 550 && r >= 40 && r <= 60) ||
           (o.m_bInfoLinesShown && x >= 140 && x <= 540 && r >= 70 && r <= 130);
  }
};

TEST_F(ScreenshotTest, TheScopePictureHoldsBandScreenAndOverlayInTheirRows) {
  // Frame row 5 lands in picture row 65. All fifteen colour bits set give 31 per channel, widened
  // to 31 * 8 = 248.
  At(Frame(), 5, 5) = 0x7FFF;
  At(Frame(), 6, 5) = 0x8000;  // transparent pixels are copied like any other
  ASSERT_EQ(GetImageSave().CreateScreenshotBmp24(kShotDevice, FALSE), 0);
  // 640 * 465 * 3 = 892800 pixel bytes, and 54 bytes of headers make 892854. A row takes 1920
  // bytes, already a multiple of four, so it needs no padding.
  EXPECT_EQ(ReadBmp("'" + Host(kShot) + "'"),
            "892854 892854 54 40 640 465 1 24 0 892800 0 0 0 0\n");
  const Decoded d = Decode(kShot);
  ExpectPicture(d, false, true, "plain");
  EXPECT_EQ(d.At(5, 65), (Rgb{248, 248, 248}));
  EXPECT_EQ(d.At(6, 65), (Rgb{0, 0, 0}));

  ASSERT_EQ(GetImageSave().CreateScreenshotBmp24(kShotDevice, TRUE), 0);
  const Decoded inverted = Decode(kShot);
  ExpectPicture(inverted, true, true, "inverted");
  EXPECT_EQ(inverted.At(5, 65), (Rgb{0, 0, 0}));
  EXPECT_EQ(inverted.At(0, 35), (Rgb{255, 255, 255}));  // screen (0, 0) is black
}

TEST_F(ScreenshotTest, InfoPanelsKeepTheScreenInsideTheirRectangles) {
  const struct {
    const char* name;
    std::atomic<int32_t> CHardwareOverlay::*flag;
  } panels[] = {{"info text", &CHardwareOverlay::m_bInfoTextShown},
                {"second info text", &CHardwareOverlay::m_bInfoText2Shown},
                {"info lines", &CHardwareOverlay::m_bInfoLinesShown}};
  for (const auto& panel : panels) {
    CHardwareOverlay& overlay = GetHardware().m_Overlay;
    // Clearing all three flags first leaves exactly one panel on in each round, so a rectangle
    // tied to the wrong flag shows up.
    overlay.m_bInfoTextShown = overlay.m_bInfoText2Shown = overlay.m_bInfoLinesShown = 0;
    overlay.*panel.flag = 1;
    ASSERT_EQ(GetImageSave().CreateScreenshotBmp24(kShotDevice, FALSE), 0);
    const Decoded d = Decode(kShot);
    ExpectPicture(d, false, true, panel.name);
    if (panel.flag != &CHardwareOverlay::m_bInfoText2Shown) continue;
    // The panel's corner: frame (550, 60) stays the screen's, (551, 60) and (550, 61) are the frame's.
    EXPECT_EQ(d.At(550, 120), ScreenColor(550, 85));
    // Frame row 60 is picture row 120, so these two pixels lie one column and one row beyond the
    // inclusive corner.
    EXPECT_EQ(d.At(551, 120), FrameColor(FramePixel(551, 60), false));
    EXPECT_EQ(d.At(550, 121), FrameColor(FramePixel(550, 61), false));
  }
}

TEST_F(ScreenshotTest, TheDateStandsRightAlignedInTheBand) {
  platform::SystemTime t;
  t.wYear = 2014, t.wMonth = 12, t.wDay = 31, t.wHour = 23, t.wMinute = 59, t.wSecond = 7;
  // The clock must be set before the capture, which draws the current time into the band.
  platform::Clock::Instance().SetLocalTime(t);
  ASSERT_EQ(GetImageSave().CreateScreenshotBmp24(kShotDevice, FALSE), 0);
  const Decoded d = Decode(kShot);
  int ink = 0, firstGround = 640;
  for (int y = 0; y < 35; ++y)
    for (int x = 0; x < 640; ++x) {
      const Rgb c = d.At(x, y);
      // With no ground pixel at all this stays 640 and would pass the check against 300; the check
      // of pixel (639, 20) catches that case.
      if (c == kDateGround) firstGround = std::min(firstGround, x);
      if (c == Rgb{0, 0, 0}) ++ink;
      if (x < 200 || y < 6) {
        EXPECT_TRUE(c == kHeaderLeft || c == kHeaderRight) << x << ", " << y;
      }
    }
  EXPECT_GT(ink, 100);
  EXPECT_GT(firstGround, 300);             // right-aligned, not from the box's left edge
  EXPECT_EQ(d.At(639, 20), kDateGround);  // the two trailing blanks reach the right edge
}

TEST_F(ScreenshotTest, TheMeterPictureHasNoDateAndNoOverlay) {
  GetHardware().m_Overlay.m_bInfoTextShown = 1;
  ASSERT_EQ(GetImageSave().CreateScreenshotBmp24Meter(kShotDevice, TRUE), 0);
  const Decoded d = Decode(kShot);
  ExpectPicture(d, true, false, "meter");
  // The picture comparison skips the date box, so this pixel inside it is what shows that no date
  // was drawn.
  EXPECT_EQ(d.At(639, 20), (Rgb{255, 255, 0}));  // the inverted blue band, no date
  EXPECT_EQ(SizeOf(kShot), 892854u);
}

TEST_F(ScreenshotTest, FailuresAreLoggedAndTouchNoFile) {
  WriteHost(kShot, "old");
  const struct {
    const char* name;
    const char* header;  // null: no header file
    const char* path;
    const char* where;
    bool meter;
  } cases[] = {
      {"no header", nullptr, kShotDevice, "CImageSave::CreateScreenshotBmp24", false},
      {"header not a picture", "BM not really", kShotDevice, "CImageSave::CreateScreenshotBmp24Meter", true},
      {"no folder", "keep", "\\NoSuchFolder\\shot.bmp", "CImageSave::CreateScreenshotBmp24", false},
  };
  const std::string header = "NAND Flash/ImgSrc/ScreenShotHeader.bmp";
  // The valid header is read before the loop, since each round deletes the file and the last one
  // has to put it back.
  std::string good;
  {
    std::ifstream in(Host(header), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_root.Host(header));
    // A null header leaves the file missing, "keep" restores the valid bytes, and other text is
    // written as it stands. The null test must come first, as a std::string cannot be built from a
    // null pointer.
    if (c.header) WriteHost(header, std::string(c.header) == "keep" ? good : c.header);
    m_log.Clear();
    CImageSave& saver = GetImageSave();
    EXPECT_EQ(c.meter ? saver.CreateScreenshotBmp24Meter(c.path, FALSE) : saver.CreateScreenshotBmp24(c.path, FALSE), -1);
    EXPECT_TRUE(m_log.Contains(std::string("Exception / .\\ImageSave(")));
    EXPECT_TRUE(m_log.Contains(std::string(") / ") + c.where + "\r\nAn error occurred.\r\n")) << m_log.Text();
    // Three bytes are the length of "old", so the earlier picture was neither truncated nor
    // replaced.
    EXPECT_EQ(SizeOf(kShot), 3u);
  }
}

}  // namespace
}  // namespace storage_test
