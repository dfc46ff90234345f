// The BMP reader on pictures of each depth it takes, and on files it must refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "storage/BmpFile.h"

namespace {

// Feeds BMP files from a corpus folder to storage::DecodeBmp and checks the pixels or the refusal.
// Reading is binary, and a file that cannot be opened gives an empty string, which the decoding
// test reports as a failed decode. The refusal cases are mostly made from one good file by
// changing a single header field or cutting its end, so that each has one reason to fail.
std::string Corpus(const std::string& name) {
  std::ifstream in(std::filesystem::path(BMP_CORPUS_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using platform::RGB;

TEST(BmpFileTest, EveryDepthDecodesToItsPixels) {
  const struct {
    const char* file;
    int width, height;
    std::vector<uint32_t> pixels;  // RGB of each pixel, top row first
  } cases[] = {
      {"rgb24_2x1.bmp", 2, 1, {RGB(255, 0, 0), RGB(0, 0, 255)}},
      {"pal8_2x2.bmp", 2, 2, {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)}},
      {"mono_9x1.bmp", 9, 1, {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}},
      {"nib4_3x1.bmp", 3, 1, {0, RGB(255, 0, 0), RGB(0, 255, 0)}},
      {"top32_1x2.bmp", 1, 2, {RGB(3, 2, 1), RGB(6, 5, 4)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    platform::Image image;
    ASSERT_TRUE(storage::DecodeBmp(Corpus(c.file), image));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    std::vector<uint32_t> rgb;
    for (uint32_t p : image.pixels) {
      // Every decoded pixel must have 0xFF in its top byte. That byte is then masked off, because
      // the expected colours carry only the lower 24 bits.
      EXPECT_EQ(p >> 24, 0xFFu);
      rgb.push_back(p & 0xFFFFFF);
    }
    EXPECT_EQ(rgb, c.pixels);
  }
}

TEST(BmpFileTest, DamagedFilesAreRefused) {
  const std::string good = Corpus("rgb24_2x1.bmp");
  // Overwrites bytes in place, so the file keeps its length and the other fields stay valid.
  const auto patched = [&](size_t at, std::string bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
  // Offsets are those of the BMP headers, with little-endian values: 10 is the pixel data offset
  // (0xFFFF), 18 the width (0x2001, or 8193), 28 the bits per pixel and 30 the compression.
  // Strings with zero bytes are given a length, as they would otherwise end at the first zero.
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"headers cut", good.substr(0, 40)},
      {"pixels cut", good.substr(0, good.size() - 1)},
      {"compressed", patched(30, std::string("\1\0\0\0", 4))},
      {"16 bits", patched(28, std::string("\x10\0", 2))},
      {"zero width", patched(18, std::string(4, '\0'))},
      {"too wide", patched(18, std::string("\x01\x20\0\0", 4))},
      {"pixels beyond the end", patched(10, std::string("\xff\xff\0\0", 4))},
      {"not a BMP", patched(0, "XX")},
  };
  for (const auto& c : cases) {
    platform::Image image;
    EXPECT_FALSE(storage::DecodeBmp(c.data, image)) << c.name;
  }
  // A palette that reaches past the end of the file.
  std::string palette = Corpus("pal8_2x2.bmp");
  // At four bytes an entry, 256 colours need 1024 bytes, more than this small file holds.
  palette.replace(46, 4, std::string("\0\1\0\0", 4));  // 256 colours used
  platform::Image image;
  EXPECT_FALSE(storage::DecodeBmp(palette, image));
}

}  // namespace
