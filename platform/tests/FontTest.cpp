#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Debug.h"
#include "platform/Font.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

// A font file in the device root, registered as the launcher registers it at every boot
// and then drawn from as the program draws: a file that does not hold a whole glyph
// table is refused and logged, and text in every face it would have named is drawn from
// the installed fonts. Each file is tried in a child, where a crash shows as a signal.
TEST(FontTest, AFontFileWithoutAWholeGlyphTableIsRefusedAndTextIsDrawnWithoutIt) {
  const std::string corpus = FONT_CORPUS_DIR;
  const std::string boxWithoutBitmap = test::ReadHostFile(corpus + "/bbx-without-bitmap.bdf");
  const std::string bitmapFont = test::ReadHostFile(corpus + "/bitmap.bdf");
  const std::string trueType = test::ReadHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(boxWithoutBitmap.empty() || bitmapFont.empty());
  const struct {
    const char* what;
    std::string file;
    int faces;  // registered; 0: refused
  } cases[] = {
      {"a glyph with its box but no bitmap", boxWithoutBitmap, 0},
      {"a bitmap font cut inside a glyph", bitmapFont.substr(0, bitmapFont.find("88\nF8")), 0},
      {"a TrueType file cut short", trueType.substr(0, trueType.size() * 9 / 10), 0},
      {"a whole bitmap font", bitmapFont, 1},
      {"a whole TrueType file", trueType, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.empty()) continue;  // no such font installed
    test::TempRoot root;
    fs::create_directories(root.Host("NAND Flash"));
    std::ofstream(root.Host("NAND Flash/ARIALUNI.ttf"), std::ios::binary) << c.file;
    const int status = test::RunInChild([&] {
      DebugCapture log;
      const int faces = AddFontResource("\\Nand Flash\\ARIALUNI.ttf");
      for (const std::string& family : {std::string("Arial Unicode MS"), std::string("Fuzz Bitmap"),
                                        std::string("DejaVu Sans")}) {
        for (int weight : {400, 700}) {
          const auto face = FontFace::Get(family, 13, weight);
          for (char32_t character : U"AgB0%\u4E2D")
            if (face->GetGlyph(character).ink.size() != static_cast<size_t>(face->GetGlyph(character).width) *
                                                             static_cast<size_t>(face->GetGlyph(character).height))
              return 3;
          if (face->TextWidth(U"Ag") <= 0) return 4;
        }
      }
      if (faces != c.faces) return 1;
      return faces || log.Contains("Font file \\Nand Flash\\ARIALUNI.ttf is damaged") ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: registered as it should not be, 2: not logged, 3: a glyph of the wrong size, "
                            "4: nothing drawn, below 0: ended by that signal";
  }
}

}  // namespace
