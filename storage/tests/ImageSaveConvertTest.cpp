// The 8-bit palette file and the PNG made from a 24-bit screenshot: layout and palette
// byte for byte, pictures through the independent readers.
#include <sstream>

#include "display/ColorScheme.h"
#include "storage/tests/ImageSaveFixture.h"

namespace storage_test {
namespace {

constexpr const char* kSource = "Temp/1.bmp";
constexpr const char* kSourceDevice = "\\Temp\\1.bmp";
constexpr const char* kEight = "Temp/eight.bmp";
constexpr const char* kEightDevice = "\\Temp\\eight.bmp";
// Palette positions 0..26 hold these colour-scheme words.
constexpr int kSchemeWords[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 25};

Rgb SchemeColor(int word) {
  const COLORREF c = GetColorScheme().m_Colors[word];
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

class ConvertTest : public ImageSaveTest {
 protected:
  void WriteSource(const std::vector<Rgb>& pixels) { WriteHost(kSource, Bmp24(640, 465, pixels)); }
  // The index byte of image pixel (x, y) (y from the top) in an 8-bit file.
  static int IndexAt(const std::string& file, int x, int y) {
    return static_cast<uint8_t>(file[1082 + static_cast<size_t>(464 - y) * 640 + x]);
  }
  // Colour-table entry k as "b g r z", read straight from the file.
  static std::string Entry(const std::string& file, int k) {
    std::ostringstream out;
    for (int i = 0; i < 4; ++i) out << (i ? " " : "") << int(static_cast<uint8_t>(file[54 + 4 * k + i]));
    return out.str();
  }
};

TEST_F(ConvertTest, ASchemeOnlyPictureKeepsTheSchemePaletteAndTheGreys) {
  // Every scheme colour that takes part, some with other low bits: they still match.
  std::vector<Rgb> pixels(640 * 465);
  for (size_t i = 0; i < pixels.size(); ++i) {
    Rgb c = SchemeColor(kSchemeWords[i % std::size(kSchemeWords)]);
    if (i % 7 == 0) c = {c.r | 7, c.g & ~7, c.b | 3};
    pixels[i] = c;
  }
  WriteSource(pixels);
  ASSERT_EQ(GetImageSave().ConvertBmpToBmp8(kSourceDevice, kEightDevice, FALSE, FALSE), 0);
  EXPECT_TRUE(m_log.Contains("paletteCount: 27 \n"));
  EXPECT_TRUE(Exists(kSource));
  EXPECT_EQ(ReadBmp("'" + Host(kEight) + "'"), "298682 298682 1082 40 640 465 1 8 0 297600 0 0 256 256\n");
  const std::string file = FileBytes(kEight);
  ASSERT_EQ(file.size(), 298682u);
  EXPECT_EQ(Entry(file, 0), "0 0 0 0");
  for (int p = 0; p < 27; ++p) {
    const Rgb c = SchemeColor(kSchemeWords[p]);
    EXPECT_EQ(Entry(file, p + 1), std::to_string(c.b) + " " + std::to_string(c.g) + " " + std::to_string(c.r) + " 0") << p;
  }
  for (int k = 28; k < 256; ++k) EXPECT_EQ(Entry(file, k), std::to_string(k - 1) + " " + std::to_string(k - 1) + " " + std::to_string(k - 1) + " 0");
  EXPECT_EQ(file.substr(1078, 4), std::string(4, '\0'));  // position 255
  // The second copy of word 10 is never used: position 9 comes first.
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int index = IndexAt(file, static_cast<int>(i % 640), static_cast<int>(i / 640));
    ASSERT_NE(index, 12) << i;
    ASSERT_NE(index, 0) << i;
  }
  EXPECT_EQ(ReadBmp("--same '" + Host(kSource) + "' '" + Host(kEight) + "' 0xF8"), "0\n");
}

TEST_F(ConvertTest, ColoursMatchInTheirFiveHighBitsAndNewOnesAreAppended) {
  GetColorScheme().m_Colors[0] = 0;  // black background
  std::vector<Rgb> pixels(640 * 465, Rgb{0, 0, 0});
  // (blue, green, red) = (7, 7, 7) is black in five bits; (8, 7, 7) is not, nor is the new colour.
  pixels[0] = {7, 7, 7};
  pixels[1] = {7, 7, 8};
  pixels[2] = {7, 7, 8};
  pixels[3] = {200, 100, 50};
  pixels[4] = {203, 102, 49};  // the same colour in five bits: it takes position 28
  WriteSource(pixels);
  for (BOOL invert : {FALSE, TRUE}) {
    ASSERT_EQ(GetImageSave().ConvertBmpToBmp8(kSourceDevice, kEightDevice, TRUE, invert), 0);
    EXPECT_FALSE(Exists(kSource));
    const std::string file = FileBytes(kEight);
    EXPECT_EQ(IndexAt(file, 0, 0), 1);
    EXPECT_EQ(IndexAt(file, 1, 0), 28);
    EXPECT_EQ(IndexAt(file, 2, 0), 28);
    EXPECT_EQ(IndexAt(file, 3, 0), 29);
    EXPECT_EQ(IndexAt(file, 4, 0), 29);
    EXPECT_EQ(IndexAt(file, 5, 0), 1);
    // The new colours keep the exact bytes of their first pixel; inversion turns the table.
    EXPECT_EQ(Entry(file, 1), invert ? "255 255 255 0" : "0 0 0 0");
    EXPECT_EQ(Entry(file, 28), invert ? "247 248 248 0" : "8 7 7 0");
    EXPECT_EQ(Entry(file, 29), invert ? "205 155 55 0" : "50 100 200 0");
    EXPECT_EQ(Entry(file, 255), invert ? "1 1 1 0" : "254 254 254 0");
    EXPECT_EQ(Entry(file, 0), "0 0 0 0");
    EXPECT_TRUE(m_log.Contains("paletteCount: 29 \n"));
    WriteSource(pixels);
  }
}

TEST_F(ConvertTest, AFullPaletteGivesNewColoursTheNearestIndex) {
  // 400 colours that differ in their five high bits: 227 fit after the scheme's 27.
  std::vector<Rgb> pixels(640 * 465, SchemeColor(0));
  for (int i = 0; i < 400; ++i) pixels[i] = {8 * (i % 32), 8 * (i / 32), 4 + 8 * (i % 3)};
  WriteSource(pixels);
  ASSERT_EQ(GetImageSave().ConvertBmpToBmp8(kSourceDevice, kEightDevice, FALSE, FALSE), 0);
  EXPECT_TRUE(m_log.Contains("paletteCount: 254 \n"));
  EXPECT_TRUE(m_log.Contains("Palette is not enough.\n"));
  const std::string file = FileBytes(kEight);
  const auto entry = [&](int k, int b) { return static_cast<uint8_t>(file[54 + 4 * k + b]); };
  int overflow = 0;
  for (int i = 0; i < 400; ++i) {
    const int bgr[] = {pixels[i].b, pixels[i].g, pixels[i].r};
    // The first of the 254 filled positions that matches in five bits, else the nearest.
    int match = 0, nearest = 0, bestDistance = 1 << 30;
    for (int k = 1; k <= 254; ++k) {
      int distance = 0;
      bool same = true;
      for (int b = 0; b < 3; ++b) {
        distance += (entry(k, b) - bgr[b]) * (entry(k, b) - bgr[b]);
        same = same && (entry(k, b) >> 3) == (bgr[b] >> 3);
      }
      if (same && !match) match = k;
      if (distance < bestDistance) nearest = k, bestDistance = distance;
    }
    overflow += match == 0;
    EXPECT_EQ(IndexAt(file, i % 640, 0), match ? match : nearest) << i;
  }
  EXPECT_GT(overflow, 100);
}

TEST_F(ConvertTest, ThePngHoldsTheSourcePicture) {
  At(Frame(), 10, 10) = 0x8000;
  ASSERT_EQ(GetImageSave().CreateScreenshotBmp24(kSourceDevice, FALSE), 0);
  ASSERT_EQ(GetImageSave().ConvertBmpToPng(kSourceDevice, "\\Temp\\shot.png", FALSE), 0);
  EXPECT_EQ(FileBytes("Temp/shot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(ReadBmp("--same '" + Host(kSource) + "' '" + Host("Temp/shot.png") + "' 0xFF"), "0\n");
  ASSERT_EQ(GetImageSave().ConvertBmpToPng(kSourceDevice, "\\Temp\\shot.png", TRUE), 0);
  EXPECT_FALSE(Exists(kSource));
}

TEST_F(ConvertTest, FailedConversionsReportTheirPointAndKeepOrDeleteTheSource) {
  // 8-bit: a missing source is an exception; a destination that cannot be made is quiet.
  EXPECT_EQ(GetImageSave().ConvertBmpToBmp8(kSourceDevice, kEightDevice, TRUE, FALSE), -1);
  EXPECT_TRUE(m_log.Contains(") / CImageSave::ConvertBmpToBmp8\r\n"));
  EXPECT_FALSE(Exists(kEight));
  WriteSource(std::vector<Rgb>(640 * 465, Rgb{1, 2, 3}));
  m_log.Clear();
  EXPECT_EQ(GetImageSave().ConvertBmpToBmp8(kSourceDevice, "\\Nowhere\\eight.bmp", TRUE, FALSE), -1);
  EXPECT_FALSE(m_log.Contains("Exception"));
  EXPECT_TRUE(Exists(kSource));

  // PNG: the numbered failure texts; the source goes when asked, also after a failure.
  const struct {
    const char* name;
    const char* source;
    const char* destination;
    const char* text;
  } cases[] = {{"no source", "\\Temp\\none.bmp", "\\Temp\\shot.png", "2An error occurred.\r\n"},
               {"not a picture", "\\Temp\\junk.bmp", "\\Temp\\shot.png", "2An error occurred.\r\n"},
               {"no destination folder", kSourceDevice, "\\Nowhere\\shot.png", "4An error occurred.\r\n"}};
  WriteHost("Temp/junk.bmp", "BM junk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.Clear();
    EXPECT_EQ(GetImageSave().ConvertBmpToPng(c.source, c.destination, TRUE), -1);
    EXPECT_TRUE(m_log.Contains(") / CImageSave::ConvertBmpToPng\r\n" + std::string(c.text))) << m_log.Text();
    EXPECT_FALSE(platform::FileExists(c.source));
  }
}

}  // namespace
}  // namespace storage_test
