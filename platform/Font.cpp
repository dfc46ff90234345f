#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "platform/Debug.h"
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

}  // namespace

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
  ~Impl() {
    std::lock_guard lock(FreeTypeLock());
    for (FT_Face face : faces)
      if (face) FT_Done_Face(face);
  }
};

FontFace::FontFace(std::string name, int pixelHeight, bool bold)
    : m_name(std::move(name)), m_pixelHeight(pixelHeight), m_bold(bold), m_impl(std::make_unique<Impl>()) {
  std::lock_guard lock(FreeTypeLock());
  const auto& chain = bold ? kBoldChain : kRegularChain;
  for (const char* file : chain) {
    FT_Face face = nullptr;
    std::string path = FindFontFile(file);
    if (path.empty() || !Library() || FT_New_Face(Library(), path.c_str(), 0, &face) != 0) {
      DebugPrintf("Font file %s not found\r\n", file);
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
  }
  if (m_ascent == 0) m_ascent = pixelHeight, m_descent = 0;
}

FontFace::~FontFace() = default;

std::shared_ptr<const FontFace> FontFace::Get(std::string_view faceName, int pixelHeight, int weight) {
  pixelHeight = std::clamp(pixelHeight, 1, 512);
  const bool bold = weight >= 600;
  static std::mutex mutex;
  static std::map<std::pair<int, bool>, std::shared_ptr<const FontFace>> faces;
  std::lock_guard lock(mutex);
  // Every face name maps to the same chain, so faces are shared by size and weight.
  auto& face = faces[{pixelHeight, bold}];
  if (!face) face.reset(new FontFace(std::string(faceName), pixelHeight, bold));
  return face;
}

int FontFace::EmForCellHeight(int cellHeight, int weight) {
  if (cellHeight <= 0) return 1;
  // Cell height grows with the em height; take the largest em whose cell still fits.
  int em = cellHeight;
  while (em > 1 && Get("", em, weight)->Height() > cellHeight) --em;
  return em;
}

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
  if (chosen && !control &&
      FT_Load_Glyph(chosen, index, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = chosen->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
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
