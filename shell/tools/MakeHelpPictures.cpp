// Build step: draws the small set of help pictures that a new unit ships in
// "\NAND Flash\Help\": the blank "white.jpg" and a few English pages, into the folder given.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Image.h"
// After the platform headers: libjpeg defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace {

using platform::CDC;
using platform::CPoint;
using platform::CRect;
using platform::RGB;
using platform::Surface;

// A white picture as a baseline JPEG.
bool WriteWhiteJpeg(const std::filesystem::path& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, 1);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3, 255);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

// One help page: a title and its lines of text on white, height rows tall.
struct HelpPage {
  const char* path;
  int height;
  const char* title;
  std::vector<const char*> lines;
};

bool DrawPage(const std::filesystem::path& folder, const HelpPage& page) {
  auto surface = std::make_shared<Surface>(580, page.height, RGB(255, 255, 255));
  CDC dc(surface, CPoint(0, 0), CRect(0, 0, 580, page.height));
  platform::CFont title, text;
  title.CreatePointFont(140, "Arial Unicode MS");
  text.CreatePointFont(100, "Arial Unicode MS");
  dc.SetBkMode(platform::TRANSPARENT);
  dc.SelectObject(&title);
  dc.SetTextColor(RGB(0x20, 0x40, 0x80));
  dc.TextOut(20, 16, page.title);
  dc.SelectObject(&text);
  dc.SetTextColor(RGB(0, 0, 0));
  int y = 60;
  for (const char* line : page.lines) {
    dc.TextOut(20, y, line);
    y += 40;
  }
  const std::filesystem::path path = folder / page.path;
  std::filesystem::create_directories(path.parent_path());
  return platform::WritePngHostFile(*surface, path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeHelpPictures <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const HelpPage pages[] = {
      {"English/help.png", 700, "Help",
       {"Press a key in help mode to see what it does.", "The page keys scroll a long page by 150 rows.",
        "Soft keys F1 to F5 show the help of the key.", "Leave help mode from the menu to return.", "", "", "", "", "",
        "", "", "", "End of the help overview."}},
      {"English/Scope/Scope.png", 345, "Scope menu", {"Channel, trigger and horizontal settings.", "F1-F5: the menu keys."}},
      {"English/RunStop/RunStop.png", 200, "RUN/STOP", {"Starts and stops the acquisition."}},
  };
  for (const HelpPage& page : pages)
    if (!DrawPage(folder, page)) return 1;
  return WriteWhiteJpeg(folder / "white.jpg", 580, 345) ? 0 : 1;
}
