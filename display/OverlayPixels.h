// Pixel writes into a 640 x 385 overlay buffer, clipped to the buffer; what they write
// into the frame buffer is noted in its damage record.
#pragma once
#include <algorithm>
#include <cstdint>

#include "display/HardwareOverlay.h"

namespace overlay {

inline bool Inside(int x, int y) {
  return x >= 0 && x < CHardwareOverlay::kWidth && y >= 0 && y < CHardwareOverlay::kHeight;
}

inline void PutPixel(uint16_t* buffer, int x, int y, uint16_t pixel) {
  if (!buffer || !Inside(x, y)) return;
  buffer[y * CHardwareOverlay::kWidth + x] = pixel;
  CHardwareOverlay::NoteDrawn(buffer, x, y, x, y);
}

// Rows top..bottom of column x, both inclusive, clipped to the buffer once (top and
// bottom become the rows written); false when none is. The caller notes what it wrote.
inline bool WriteColumn(uint16_t* buffer, int x, int& top, int& bottom, uint16_t pixel) {
  if (!buffer || x < 0 || x >= CHardwareOverlay::kWidth) return false;
  top = top < 0 ? 0 : top;
  bottom = bottom < CHardwareOverlay::kHeight ? bottom : CHardwareOverlay::kHeight - 1;
  if (top > bottom) return false;
  uint16_t* at = buffer + top * CHardwareOverlay::kWidth + x;
  for (int y = top; y <= bottom; ++y, at += CHardwareOverlay::kWidth) *at = pixel;
  return true;
}

// The same, noted.
inline void PutColumn(uint16_t* buffer, int x, int top, int bottom, uint16_t pixel) {
  if (WriteColumn(buffer, x, top, bottom, pixel)) CHardwareOverlay::NoteDrawn(buffer, x, top, x, bottom);
}

// Columns x1..x2 of rows y1..y2, both inclusive, clipped to the buffer once.
inline void FillRect(uint16_t* buffer, int x1, int y1, int x2, int y2, uint16_t pixel) {
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, CHardwareOverlay::kWidth - 1), y2 = std::min(y2, CHardwareOverlay::kHeight - 1);
  if (!buffer || x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y)
    std::fill(buffer + y * CHardwareOverlay::kWidth + x1, buffer + y * CHardwareOverlay::kWidth + x2 + 1, pixel);
  CHardwareOverlay::NoteDrawn(buffer, x1, y1, x2, y2);
}

}  // namespace overlay
