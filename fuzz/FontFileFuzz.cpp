// Font files of the device root, registered with AddFontResource and then drawn from:
// whatever a file holds, registering it and rendering text in the families it names
// neither crashes nor gives a glyph whose ink does not fit its box.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  fuzz::WriteRootFile("NAND Flash/Fuzz.ttf", data, size);
  platform::AddFontResource("\\NAND Flash\\Fuzz.ttf");
  static const char32_t kText[] = {U'A', U'g', U'0', U'%', 0xB0, 0x4E2D, 0xAC00, 0xFFFD};
  for (const std::string& family : platform::RegisteredFontFamilies()) {
    for (int weight : {400, 700}) {
      const auto face = platform::FontFace::Get(family, 13, weight);
      for (char32_t c : kText) {
        const platform::FontFace::Glyph& glyph = face->GetGlyph(c);
        if (glyph.width < 0 || glyph.height < 0 ||
            glyph.ink.size() != static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height))
          __builtin_trap();
      }
      face->TextWidth(std::u32string_view(kText, std::size(kText)));
    }
  }
  // Nothing of this input stays registered or open for the next one.
  platform::ClearFontResources();
  return 0;
}
