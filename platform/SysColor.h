// The colours the window system paints its own parts with (captions, frames, buttons,
// scroll bars, static texts): one table of COLORREF by element, read when those parts
// are drawn. The program replaces entries when the user picks a colour scheme.
#pragma once
#include "platform/Types.h"

namespace platform {

// Elements with their standard values.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_STATIC = 25;
constexpr int COLOR_STATICTEXT = 26;
constexpr int kSysColorCount = 27;
// An element id may carry this flag; the element is the id without it.
constexpr int SYS_COLOR_INDEX_FLAG = 0x40000000;

// Sets count elements to their colours in one step. FALSE, and nothing changed, when
// an element is unknown or the arrays are missing.
BOOL SetSysColors(int count, const int* elements, const COLORREF* colors);
// The colour of an element (with or without the flag); 0 for an unknown one.
COLORREF GetSysColor(int element);

}  // namespace platform
