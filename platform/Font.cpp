#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {

namespace {

// FreeType's library object is not thread-safe; every FreeType call holds this lock.
std::mutex& FreeTypeLock() {
  static std::mutex lock;
  return lock;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) DebugPrintf("FreeType could not be initialised\r\n");
    return lib;
  }();
  return library;
}

// The font files of the fallback chain, in order of preference.
constexpr std::array<const char*, 3> kRegularChain = {"LiberationSans-Regular.ttf", "DejaVuSans.ttf",
                                                      "wqy-microhei.ttc"};
constexpr std::array<const char*, 3> kBoldChain = {"LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf",
                                                   "wqy-microhei.ttc"};

// Host path of an installed font file, searched once under /usr/share/fonts.
std::string FindFontFile(const std::string& fileName) {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec)) found.emplace(it->path().filename().string(), it->path().string());
    }
    return found;
  }();
  auto it = files.find(fileName);
  return it == files.end() ? std::string() : it->second;
}

int CeilPixels(FT_Pos value26_6) { return static_cast<int>((value26_6 + 63) >> 6); }

// Font files registered with AddFontResource: host path by lower-case family name.
struct Registrations {
  std::mutex mutex;
  std::map<std::string, std::string> byFamily;
  BOOL smoothing = FALSE;
};

Registrations& TheRegistrations() {
  static Registrations registrations;
  return registrations;
}

// Registrations hold for the session, as on the board, where they hold for every
// program until the next boot: the programs of one boot hand them on to the program
// they become (exec) through this environment variable of device paths.
constexpr const char* kSessionFontsVariable = "QUORLIN_FONT_RESOURCES";

// Whether an entry of a ';'-separated list is item.
bool ListHolds(std::string_view list, std::string_view item) {
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(';', start), list.size());
    if (list.substr(start, end - start) == item) return true;
    start = end + 1;
  }
  return false;
}

// The glyph check reads every glyph of a file, a good part of a second for a large font.
// A file found whole is recorded for the session by what tells one content of a file from
// another (device, inode, size, modification and change times), so that the program the
// launcher becomes registers it without checking it again; a file changed since, or
// another file under its name, is checked again.
constexpr const char* kSessionCheckedVariable = "QUORLIN_FONT_CHECKED";

// The identity of a file's content as recorded; empty when the file cannot be read.
std::string FileIdentity(const std::filesystem::path& host) {
  struct stat st{};
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return Format("%llx:%llx:%llx:%llx.%lx:%llx.%lx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec), static_cast<unsigned long>(st.st_mtim.tv_nsec),
                static_cast<unsigned long long>(st.st_ctim.tv_sec), static_cast<unsigned long>(st.st_ctim.tv_nsec));
}

bool CheckedThisSession(const std::string& identity) {
  const char* checked = std::getenv(kSessionCheckedVariable);
  return !identity.empty() && checked && ListHolds(checked, identity);
}

void RecordChecked(const std::string& identity) {
  if (identity.empty() || CheckedThisSession(identity)) return;
  const char* now = std::getenv(kSessionCheckedVariable);
  const std::string list = now && *now ? std::string(now) + ";" + identity : identity;
  ::setenv(kSessionCheckedVariable, list.c_str(), 1);
}

void RememberForSession(std::string_view devicePath) {
  const char* now = std::getenv(kSessionFontsVariable);
  std::string list = now ? now : "";
  if (ListHolds(list, devicePath)) return;
  list += (list.empty() ? "" : ";") + std::string(devicePath);
  ::setenv(kSessionFontsVariable, list.c_str(), 1);
}

void LoadSessionFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* list = std::getenv(kSessionFontsVariable);
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
      const size_t end = std::min(rest.find(';'), rest.size());
      AddFontResource(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  });
}

// Faces made so far, shared by size, weight and registered file (empty: none).
struct FaceCache {
  std::mutex mutex;
  std::map<std::tuple<int, bool, std::string>, std::shared_ptr<const FontFace>> faces;
};

FaceCache& TheFaceCache() {
  static FaceCache cache;
  return cache;
}

std::string RegisteredFileFor(std::string_view faceName) {
  LoadSessionFonts();
  auto& r = TheRegistrations();
  std::lock_guard lock(r.mutex);
  auto it = r.byFamily.find(ToLowerAscii(faceName));
  return it == r.byFamily.end() ? std::string() : it->second;
}

// Whether a glyph loads whole: a bitmap glyph with the bitmap its box asks for. Outlines
// are loaded unscaled, which reads them without rendering.
bool GlyphLoads(FT_Face face, FT_UInt index) {
  if (FT_Load_Glyph(face, index, FT_IS_SCALABLE(face) ? FT_LOAD_NO_SCALE : FT_LOAD_DEFAULT) != 0) return false;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  return face->glyph->format != FT_GLYPH_FORMAT_BITMAP || bitmap.buffer || !bitmap.rows || !bitmap.width;
}

// The first glyph of the face that does not load (at any size of a bitmap font); -1 when
// the glyph table is whole.
FT_Long BrokenGlyph(FT_Face face) {
  const FT_Int sizes = FT_IS_SCALABLE(face) ? 1 : std::max<FT_Int>(face->num_fixed_sizes, 1);
  for (FT_Int size = 0; size < sizes; ++size) {
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0 && FT_Select_Size(face, size) != 0) return 0;
    for (FT_Long index = 0; index < face->num_glyphs; ++index)
      if (!GlyphLoads(face, static_cast<FT_UInt>(index))) return index;
  }
  return -1;
}

// A font file present but not registered, logged as other damaged files are.
int Refuse(std::string_view devicePath, const std::string& why) {
  DebugPrintf("Font file %s is damaged (%s): not registered\r\n", std::string(devicePath).c_str(), why.c_str());
  return 0;
}

}  // namespace

int AddFontResource(std::string_view devicePath) {
  const auto host = ResolveDevicePath(devicePath);
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) return 0;
  std::vector<std::string> families;
  const std::string identity = FileIdentity(*host);
  const bool check = !CheckedThisSession(identity);
  {
    // A file cut short or damaged is refused whole, rather than failing (or worse) glyph
    // by glyph while text is drawn.
    std::lock_guard lock(FreeTypeLock());
    for (FT_Long i = 0, count = 1; i < count; ++i) {
      FT_Face face = nullptr;
      if (!Library()) return 0;
      if (const FT_Error error = FT_New_Face(Library(), host->c_str(), i, &face); error != 0) {
        if (i == 0) return Refuse(devicePath, Format("no font face: error %d", error));
        continue;
      }
      count = face->num_faces;
      const FT_Long broken = check ? BrokenGlyph(face) : -1;
      if (face->family_name) families.push_back(face->family_name);
      FT_Done_Face(face);
      if (broken >= 0) return Refuse(devicePath, Format("glyph %ld of face %ld does not load", broken, i));
    }
  }
  if (families.empty()) return Refuse(devicePath, "no family name");
  if (check) {
    DebugPrintf("Font file %s checked: every glyph loads\r\n", std::string(devicePath).c_str());
    // Recorded only when the file stayed as it was through the check.
    if (FileIdentity(*host) == identity) RecordChecked(identity);
  }
  RememberForSession(devicePath);
  auto& r = TheRegistrations();
  std::lock_guard lock(r.mutex);
  int added = 0;
  for (const std::string& family : families) {
    std::string& path = r.byFamily[ToLowerAscii(family)];
    if (path != host->string()) ++added;
    path = host->string();
  }
  return added;
}

std::vector<std::string> RegisteredFontFamilies() {
  auto& r = TheRegistrations();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> families;
  for (const auto& entry : r.byFamily) families.push_back(entry.first);
  return families;
}

void ClearFontResources() {
  ::unsetenv(kSessionFontsVariable);
  ::unsetenv(kSessionCheckedVariable);
  {
    auto& r = TheRegistrations();
    std::lock_guard lock(r.mutex);
    r.byFamily.clear();
  }
  // The faces of registered files go too (those in use live on with their users).
  FaceCache& cache = TheFaceCache();
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.faces, [](const auto& entry) { return !std::get<2>(entry.first).empty(); });
}

BOOL SystemParametersInfo(UINT action, UINT param, void* buffer, UINT) {
  auto& r = TheRegistrations();
  std::lock_guard lock(r.mutex);
  switch (action) {
    case SPI_SETFONTSMOOTHING:
      r.smoothing = param ? TRUE : FALSE;
      return TRUE;
    case SPI_GETFONTSMOOTHING:
      if (!buffer) return FALSE;
      *static_cast<BOOL*>(buffer) = r.smoothing;
      return TRUE;
    default:
      return FALSE;
  }
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u16string utf16 = Utf8ToUtf16(text);
  std::u32string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size()) {
      char32_t low = utf16[++i];
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    out.push_back(c);
  }
  return out;
}

struct FontFace::Impl {
  std::vector<std::string> files;  // file names of the chain
  std::vector<FT_Face> faces;      // null where the file is missing
  std::vector<bool> embolden;      // a bold face drawn from a regular file
  ~Impl() {
    std::lock_guard lock(FreeTypeLock());
    for (FT_Face face : faces)
      if (face) FT_Done_Face(face);
  }
};

FontFace::FontFace(std::string name, int pixelHeight, bool bold, std::string registeredFile)
    : m_name(std::move(name)), m_pixelHeight(pixelHeight), m_bold(bold), m_impl(std::make_unique<Impl>()) {
  std::lock_guard lock(FreeTypeLock());
  // A registered file of the face name first, then the installed chain.
  std::vector<std::pair<std::string, std::string>> chain;  // file name, host path
  if (!registeredFile.empty())
    chain.emplace_back(std::filesystem::path(registeredFile).filename().string(), registeredFile);
  for (const char* file : bold ? kBoldChain : kRegularChain) chain.emplace_back(file, FindFontFile(file));
  for (const auto& [file, path] : chain) {
    FT_Face face = nullptr;
    if (path.empty() || !Library() || FT_New_Face(Library(), path.c_str(), 0, &face) != 0) {
      DebugPrintf("Font file %s not found\r\n", file.c_str());
      face = nullptr;
    } else {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
      if (m_impl->faces.empty() || m_ascent == 0) {
        // The first face of the chain sets the line metrics.
        m_ascent = CeilPixels(face->size->metrics.ascender);
        m_descent = CeilPixels(-face->size->metrics.descender);
      }
    }
    m_impl->files.push_back(file);
    m_impl->faces.push_back(face);
    m_impl->embolden.push_back(face && bold && !(face->style_flags & FT_STYLE_FLAG_BOLD));
  }
  if (m_ascent == 0) m_ascent = pixelHeight, m_descent = 0;
}

FontFace::~FontFace() = default;

std::shared_ptr<const FontFace> FontFace::Get(std::string_view faceName, int pixelHeight, int weight) {
  pixelHeight = std::clamp(pixelHeight, 1, 512);
  const bool bold = weight >= 600;
  std::string registered = RegisteredFileFor(faceName);
  FaceCache& cache = TheFaceCache();
  std::lock_guard lock(cache.mutex);
  // Face names without a registered file map to the same chain, so faces are shared
  // by size, weight and registered file.
  auto& face = cache.faces[{pixelHeight, bold, registered}];
  if (!face) face.reset(new FontFace(std::string(faceName), pixelHeight, bold, registered));
  return face;
}

int FontFace::EmForCellHeight(int cellHeight, int weight) {
  if (cellHeight <= 0) return 1;
  // Cell height grows with the em height; take the largest em whose cell still fits.
  int em = cellHeight;
  while (em > 1 && Get("", em, weight)->Height() > cellHeight) --em;
  return em;
}

namespace {

// Loads and renders one glyph without anti-aliasing, emboldened when asked.
bool LoadMonochrome(FT_Face face, FT_UInt index, bool embolden) {
  if (!embolden) return FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) == 0;
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return false;
  FT_GlyphSlot_Embolden(face->glyph);
  return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
}

}  // namespace

const FontFace::Glyph& FontFace::GetGlyph(char32_t codePoint) const {
  std::lock_guard lock(m_mutex);
  auto cached = m_cache.find(codePoint);
  if (cached != m_cache.end()) return cached->second;

  Glyph glyph;
  std::lock_guard ftLock(FreeTypeLock());
  FT_Face chosen = nullptr;
  FT_UInt index = 0;
  for (size_t i = 0; i < m_impl->faces.size() && !chosen; ++i) {
    FT_Face face = m_impl->faces[i];
    if (face && (index = FT_Get_Char_Index(face, codePoint)) != 0) {
      chosen = face;
      glyph.fileIndex = static_cast<int>(i);
    }
  }
  if (!chosen) {
    // No face has it: the first face's missing-glyph box.
    for (FT_Face face : m_impl->faces)
      if (face && !chosen) chosen = face;
    index = 0;
  }
  const bool control = codePoint < 0x20;
  const bool embolden = glyph.fileIndex >= 0 && m_impl->embolden[static_cast<size_t>(glyph.fileIndex)];
  if (chosen && !control && LoadMonochrome(chosen, index, embolden)) {
    FT_GlyphSlot slot = chosen->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // A glyph without its bitmap (registered files are checked for them) draws no ink.
    glyph.width = bitmap.buffer ? static_cast<int>(bitmap.width) : 0;
    glyph.height = bitmap.buffer ? static_cast<int>(bitmap.rows) : 0;
    glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    for (int y = 0; y < glyph.height; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int x = 0; x < glyph.width; ++x) {
        bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
        glyph.ink[static_cast<size_t>(y) * glyph.width + x] = ink ? 1 : 0;
      }
    }
  }
  return m_cache.emplace(codePoint, std::move(glyph)).first->second;
}

int FontFace::TextWidth(std::u32string_view text) const {
  int width = 0;
  for (char32_t c : text) width += GetGlyph(c).advance;
  return width;
}

std::string FontFace::FileFor(char32_t codePoint) const {
  int index = GetGlyph(codePoint).fileIndex;
  return index < 0 ? std::string() : m_impl->files[static_cast<size_t>(index)];
}

}  // namespace platform
