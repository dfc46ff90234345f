// Text rendering through FreeType with the fonts of the Debian font packages. The
// instrument names "Arial", "Tahoma" and "Arial Unicode MS"; every face name maps to
// the installed sans faces (Liberation Sans, then DejaVu Sans) and, for characters
// those lack (Chinese, Japanese, Korean), to WenQuanYi Micro Hei, chosen per glyph.
// Glyphs are rendered without anti-aliasing so that text pixels are exact.
// Font files of the device root registered with AddFontResource come first for the
// face names (family names) they carry, for the rest of the session: a program that
// another one becomes (exec) keeps them, as the board keeps them until the next boot.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"

namespace platform {

constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT SPI_SETFONTSMOOTHING = 0x004B;
constexpr UINT SPI_GETFONTSMOOTHING = 0x004A;
constexpr UINT SPIF_UPDATEINIFILE = 0x01;

// Registers the font file at a device path for the face name it carries; later
// faces of that name render with it (a bold weight is emboldened when the file has
// no bold style). Returns the number of faces added: 0 when the file is missing, and
// (logged) when it is no font, names no family or does not hold a whole glyph table (a
// glyph of it does not load). Registering the same file again adds nothing. A file found
// whole is not checked again in the session (the programs one boot becomes), unless it
// changed since.
int AddFontResource(std::string_view devicePath);
// The family names registered so far (for tests and the debug output).
std::vector<std::string> RegisteredFontFamilies();
// Forgets every registration, the session's too, and the faces made from them (tests).
void ClearFontResources();
// Font smoothing (SPI_SETFONTSMOOTHING / SPI_GETFONTSMOOTHING with a BOOL* buffer):
// the setting is kept; the screen renders without anti-aliasing either way.
BOOL SystemParametersInfo(UINT action, UINT param, void* buffer, UINT winIni);

// UTF-8 to code points; invalid sequences become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

class FontFace {
 public:
  struct Glyph {
    int advance = 0;  // pixels to the next pen position
    int left = 0;     // bitmap offset from the pen position
    int top = 0;      // bitmap rows above the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;  // width x height, 1 = ink
    int fileIndex = -1;        // which file of the chain rendered it (-1: none)
  };

  // faceName is kept for reference; pixelHeight is the character (em) height; weight
  // 600 or more selects the bold files.
  static std::shared_ptr<const FontFace> Get(std::string_view faceName, int pixelHeight, int weight);
  // The em height for a cell height (ascent plus descent), as a positive LOGFONT height asks.
  static int EmForCellHeight(int cellHeight, int weight);

  int PixelHeight() const { return m_pixelHeight; }
  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }
  int Height() const { return m_ascent + m_descent; }
  bool Bold() const { return m_bold; }
  const std::string& Name() const { return m_name; }

  const Glyph& GetGlyph(char32_t codePoint) const;
  int TextWidth(std::u32string_view text) const;
  // File name (without folder) of the face that renders codePoint; empty when none.
  std::string FileFor(char32_t codePoint) const;

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

 private:
  struct Impl;
  FontFace(std::string name, int pixelHeight, bool bold, std::string registeredFile);

  std::string m_name;
  int m_pixelHeight;
  bool m_bold;
  int m_ascent = 0;
  int m_descent = 0;
  std::unique_ptr<Impl> m_impl;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<char32_t, Glyph> m_cache;
};

}  // namespace platform
