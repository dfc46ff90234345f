// Fitting a text of any language into a fixed box by the size of its font.
#pragma once
#include <string_view>

#include "platform/Gdi.h"

namespace platform {

// Selects into dc the largest size of font, down to 8 pixels, at which every line of
// text (as DrawText shows it: "&&" is one '&') is at most width pixels wide: font itself
// when it fits, else a smaller copy of it, with its face and weight, made in smaller
// (which must outlive its use).
void SelectFittingFont(CDC& dc, CFont& font, std::string_view text, int width, CFont& smaller);

}  // namespace platform
