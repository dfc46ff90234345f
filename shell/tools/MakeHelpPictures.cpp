// Build step: draws the help pictures a new unit ships in "\NAND Flash\Help\": the blank
// "white.jpg" and, for every language, one picture for every path of the help viewer's
// tables: the page's title and its soft keys' captions (a key's picture: its caption and
// its options) from that language's string table, laid out as a help page.
//
//   MakeHelpPictures <output folder> <language id>=<language library> ...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "menu/MenuTree.h"
#include "platform/DynamicLibrary.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "platform/Resources.h"
#include "shell/HelpDlg.h"
// After the platform headers: libjpeg defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace {

using platform::CDC;
using platform::CPoint;
using platform::CRect;
using platform::RGB;
using platform::Surface;
using P = MenuPage;

// The menu page whose keys a help menu id explains, and its title's string id where the
// key that opens the page gives none (0: the opener's caption, else the folder's name).
struct HelpPage {
  int menu;
  MenuPage page;
  uint16_t title;
};
constexpr HelpPage kHelpPages[] = {
    {0, P::Channel, 1478},          {1, P::Ch1, 1000},           {2, P::Ch1Options, 1283},
    {3, P::Ch2, 1020},              {4, P::Ch2Options, 1301},    {5, P::Analyzer, 1029},
    {6, P::Math, 1078},             {7, P::FFT, 1088},           {8, P::TriggerSettings, 1471},
    {9, P::TriggerEdge, 2010},      {10, P::TriggerGlitch, 1104}, {11, P::GlitchMore, 1104},
    {12, P::TriggerTV, 2134},       {13, P::TriggerNthEdge, 2002}, {14, P::Acquire, 0},
    {15, P::SaveRecall, 0},         {16, P::Save, 2177},         {17, P::Print, 2200},
    {18, P::Recall, 2212},          {19, P::Display, 0},         {20, P::Cursor, 0},
    {21, P::Measure, 1055},         {22, P::Horizontal, 0},      {23, P::Utility, 0},
    {24, P::SystemSettings, 1197},  {25, P::DisplaySettings, 1250}, {26, P::Service, 1230},
    {27, P::Autoscale, 0},          {28, P::Count, 1279},        {29, P::TriggerCAN, 1428},
    {30, P::TriggerLIN, 1433},      {31, P::NthEdgeMore, 2002},  {32, P::Logger, 0},
    {33, P::ScopeLogging, 1376},    {34, P::DmmLogging, 1377},   {35, P::SelfCal, 0},
    {36, P::Ch1Probe, 1008},        {37, P::Ch2Probe, 1291},     {38, P::Meter, 1170},
    {39, P::DateTime, 1221},        {42, P::MeasureSources, 1393}, {43, P::MeasurePower, 2035},
    {45, P::FirmwareUpdate, 1231},  {46, P::CANMore, 1428},      {47, P::LINMore, 1433},
    {49, P::AudioSettings, 1247},   {50, P::Count, 0},
};

// The help overview's menu id.
constexpr int kOverview = 28;

// One language's texts.
class Texts {
 public:
  explicit Texts(platform::HMODULE module) : m_module(module) {}
  // A string of the table on one line.
  std::string Line(uint16_t id) const {
    std::string text = id ? platform::LoadString(m_module, id) : std::string();
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    return text;
  }

 private:
  platform::HMODULE m_module;
};

const MenuKeyRow* KeyRow(MenuPage page, int position) {
  for (const MenuKeyRow& row : MenuTreeRows())
    if (row.page == page && row.position == position) {
      if (!row.caption && !row.literal && row.sharedWith != MenuPage::Count) return KeyRow(row.sharedWith, position);
      return &row;
    }
  return nullptr;
}

std::string Caption(const Texts& texts, const MenuKeyRow* row) {
  if (!row) return {};
  return row->literal ? std::string(row->literal) : texts.Line(row->caption);
}

// The page's title from the string table; empty when it has none there.
std::string StringTitle(const Texts& texts, const HelpPage* page) {
  if (page && page->title) return texts.Line(page->title);
  if (page && page->page != MenuPage::Count)
    for (const MenuKeyRow& row : MenuTreeRows())
      if (row.opens == page->page && row.caption) return texts.Line(row.caption);
  return {};
}

std::string Title(const Texts& texts, const HelpPage* page, const std::string& path) {
  if (std::string title = StringTitle(texts, page); !title.empty()) return title;
  // The picture's folder (or file) name.
  std::string name = path.substr(0, path.find_last_of('\\') == std::string::npos ? path.rfind('.') : path.rfind('\\'));
  name = name.substr(name.find_last_of('\\') + 1);
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

// A picture of a title and lines of text on white, laid out as the help pages are.
struct Layout {
  std::string title;
  std::string heading;  // under the title, larger than the lines
  std::vector<std::string> lines;
  int height = 345;
};

bool DrawPicture(const std::filesystem::path& file, const Layout& layout) {
  constexpr int kWidth = 550;
  auto surface = std::make_shared<Surface>(kWidth, layout.height, RGB(255, 255, 255));
  CDC dc(surface, CPoint(0, 0), CRect(0, 0, kWidth, layout.height));
  platform::CFont title, heading, text;
  title.CreatePointFont(160, "Arial Unicode MS");
  heading.CreatePointFont(130, "Arial Unicode MS");
  text.CreatePointFont(110, "Arial Unicode MS");
  dc.SetBkMode(platform::TRANSPARENT);
  dc.SelectObject(&title);
  dc.SetTextColor(RGB(0x20, 0x40, 0x80));
  dc.DrawText(layout.title, platform::RECT{20, 12, kWidth - 20, 44}, platform::DT_LEFT | platform::DT_SINGLELINE);
  platform::CBrush rule(RGB(0x20, 0x40, 0x80));
  const CRect underline(20, 46, kWidth - 20, 48);
  dc.FillRect(&underline, &rule);
  int y = 58;
  dc.SetTextColor(RGB(0, 0, 0));
  if (!layout.heading.empty()) {
    dc.SelectObject(&heading);
    dc.DrawText(layout.heading, platform::RECT{20, y, kWidth - 20, y + 30}, platform::DT_LEFT | platform::DT_SINGLELINE);
    y += 40;
  }
  dc.SelectObject(&text);
  for (const std::string& line : layout.lines) {
    dc.DrawText(line, platform::RECT{30, y, kWidth - 20, y + 26}, platform::DT_LEFT | platform::DT_SINGLELINE);
    y += 30;
  }
  std::filesystem::create_directories(file.parent_path());
  return platform::WritePngHostFile(*surface, file.string());
}

// The picture of one name of the tables in one language.
Layout LayoutOf(const Texts& texts, const HelpPictureName& name) {
  const HelpPage* page = nullptr;
  for (const HelpPage& p : kHelpPages)
    if (p.menu == name.menu) page = &p;
  const MenuPage menuPage = page ? page->page : MenuPage::Count;
  Layout layout;
  layout.title = Title(texts, page, name.path);
  if (name.menu == kOverview && name.key == 0) {
    // The overview lists the pages; it is taller than the window and scrolls.
    for (const HelpPage& other : kHelpPages) {
      const std::string title = StringTitle(texts, &other);
      if (other.menu != kOverview && !title.empty() && std::find(layout.lines.begin(), layout.lines.end(), title) == layout.lines.end())
        layout.lines.push_back(title);
    }
    layout.height = std::max(layout.height, 80 + 30 * static_cast<int>(layout.lines.size()));
    return layout;
  }
  if (name.key == 0) {
    for (int key = 1; key <= 5; ++key) {
      const std::string caption = menuPage == MenuPage::Count ? std::string() : Caption(texts, KeyRow(menuPage, key - 1));
      layout.lines.push_back("F" + std::to_string(key) + "    " + caption);
    }
    return layout;
  }
  const MenuKeyRow* row = menuPage == MenuPage::Count ? nullptr : KeyRow(menuPage, name.key - 1);
  layout.heading = "F" + std::to_string(name.key) + "    " + Caption(texts, row);
  if (row)
    for (uint16_t option : row->options) layout.lines.push_back(texts.Line(option));
  return layout;
}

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

std::filesystem::path HostPath(const std::filesystem::path& folder, const std::string& language, std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return folder / language / path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: MakeHelpPictures <output folder> <language id>=<language library> ...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::map<int, std::string> libraries;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) return 2;
    libraries[std::stoi(arg.substr(0, equals))] = arg.substr(equals + 1);
  }
  std::filesystem::create_directories(folder);
  const std::vector<HelpPictureName> names = HelpPictureNames();
  for (const auto& [language, languageFolder] : HelpLanguageFolders()) {
    const auto library = libraries.find(language);
    platform::HMODULE module = library == libraries.end() ? nullptr : platform::LoadLibraryHost(library->second);
    if (!module) {
      std::fprintf(stderr, "MakeHelpPictures: no string library for language %d\n", language);
      return 1;
    }
    const Texts texts(module);
    for (const HelpPictureName& name : names)
      if (!DrawPicture(HostPath(folder, languageFolder, name.path), LayoutOf(texts, name))) return 1;
    platform::FreeLibrary(module);
  }
  return WriteWhiteJpeg(folder / "white.jpg", 580, 345) ? 0 : 1;
}
