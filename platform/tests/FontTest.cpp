#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

// Where the glyph check of a file has run: a line of the log either way.
bool Checked(const std::string& log) {
  return log.find("Font file \\Nand Flash\\ARIALUNI.ttf checked") != std::string::npos ||
         log.find("Font file \\Nand Flash\\ARIALUNI.ttf is damaged") != std::string::npos;
}

// Changes a file until its change time has moved on from what it was (the file system
// keeps times at the step of a coarse clock): the change a later check compares with.
void ChangeUntilItsTimeMoves(const fs::path& file, const std::function<void()>& change) {
  struct stat before{}, now{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  for (int tries = 0; tries < 1000000; ++tries) {
    change();
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
  }
  FAIL() << "the change time of " << file << " never moved";
}

// The launcher registers a font file at a boot, checking every glyph of it; the program
// it becomes finds the file in the session and does not check it again, unless the file
// changed since (new bytes, another file under the name, even with its times put back):
// a file cut short after the launcher's check is refused by the program.
TEST(FontTest, TheProgramChecksAgainOnlyAFontFileChangedSinceTheLauncherChecked) {
  const fs::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string trueType = test::ReadHostFile(installed);
  if (trueType.empty()) GTEST_SKIP() << "no DejaVu Sans font file at " << installed;
  const auto writeInPlace = [](const fs::path& file, size_t at, const std::string& bytes) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool checkedAgain;
    bool registered;  // the program draws from the file
  } cases[] = {
      {"the file as the launcher checked it", [](const fs::path&) {}, false, true},
      {"the same bytes written again",
       [&](const fs::path& file) { ChangeUntilItsTimeMoves(file, [&] { writeInPlace(file, 0, trueType); }); }, true,
       true},
      {"another copy renamed over it",
       [&](const fs::path& file) {
         fs::copy_file(file, file.string() + ".new");
         fs::rename(file.string() + ".new", file);
       },
       true, true},
      {"a byte changed in place and its times put back",
       [&](const fs::path& file) {
         struct stat st{};
         ASSERT_EQ(::stat(file.c_str(), &st), 0);
         const timespec times[2] = {st.st_atim, st.st_mtim};
         const std::string changed(1, static_cast<char>(trueType.back() ^ 1));
         ChangeUntilItsTimeMoves(file, [&] {
           writeInPlace(file, trueType.size() - 1, changed);
           ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         });
       },
       true, true},
      {"cut short in place", [&](const fs::path& file) { fs::resize_file(file, trueType.size() * 9 / 10); }, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempRoot root;
    fs::create_directories(root.Host("NAND Flash"));
    const fs::path file = root.Host("NAND Flash/ARIALUNI.ttf");
    std::ofstream(file, std::ios::binary) << trueType;
    ClearFontResources();
    {
      DebugCapture log;
      ASSERT_EQ(AddFontResource("\\Nand Flash\\ARIALUNI.ttf"), 1);
      EXPECT_TRUE(Checked(log.Text())) << log.Text();
    }
    c.change(file);
    const std::string program =
        test::RunCommand(std::string(FONT_CHILD) + " '" + root.Path().string() + "' 'DejaVu Sans'");
    ClearFontResources();
    const std::string drawnFrom = program.substr(0, program.find('\n'));
    EXPECT_EQ(Checked(program), c.checkedAgain) << program;
    EXPECT_EQ(drawnFrom == "ARIALUNI.ttf", c.registered) << program;
    EXPECT_FALSE(drawnFrom.empty()) << program;
  }
}

}  // namespace
