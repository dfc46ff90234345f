/*
 * Turns a drawn frame into the word array of a persistence map and zeroes codes that are out of
 * range. The mode word and the colours are worked out separately and passed to
 * BuildPersistenceMap, which itself reads no settings.
 */
#include "storage/TraceFile.h"

#include <algorithm>

#include "display/ColorScheme.h"

namespace storage {
namespace {

constexpr int kModeMain = 110, kModeRoll = 112, kModeXY = 114;
constexpr int kFormatYT = 115, kFormatXY = 116;

// The limit itself is allowed: with 512 as highest, 512 stays and 513 becomes 0.
size_t ClearAbove(std::span<uint16_t> codes, uint16_t highest) {
  size_t changed = 0;
  for (uint16_t& code : codes) {
    if (code > highest) {
      code = 0;
      ++changed;
    }
  }
  return changed;
}

}  // namespace

// Zoom (111) matches no test and ends at 2, as does X-Y with an unknown display format.
uint16_t PersistenceModeWord(int horizontalMode, int displayFormat) {
  if (horizontalMode == kModeMain) return 1;
  if (horizontalMode == kModeXY && displayFormat == kFormatYT) return 1;
  if (horizontalMode == kModeXY && displayFormat == kFormatXY) return 4;
  if (horizontalMode == kModeRoll) return 3;
  return 2;
}

MapColors CurrentMapColors() {
  const CColorScheme& scheme = GetColorScheme();
  MapColors colors{};
  for (int i = 0; i < 3; ++i) {
    colors.trace[i] = ColorToPixel(scheme.m_Colors[13 + i]);
    colors.persist[i] = ColorToPixel(scheme.m_Colors[16 + i]);
  }
  return colors;
}

std::vector<uint16_t> BuildPersistenceMap(const uint16_t* frame, const uint16_t* image, const MapColors& colors,
                                          uint16_t modeWord, bool xyOnly) {
  std::vector<uint16_t> map(kPersistenceMapWords, 0);
  map[0] = modeWord;
  if (!frame || !image) return map;
  // The X-Y display draws only the math colours; elsewhere the frame buffer is tested
  // first and the first colour that matches wins.
  const int first = xyOnly ? 2 : 0;
  for (size_t i = 0; i < kMapPixels; ++i) {
    uint16_t code = 0;
    // The !code condition stops at the first match, so the image layer is read only where the
    // frame gave nothing. Math has index 2 and yields 3 from the frame or 6 from the image.
    for (int c = first; c < 3 && !code; ++c)
      if (frame[i] == colors.trace[c]) code = static_cast<uint16_t>(1 + c);
    for (int c = first; c < 3 && !code; ++c)
      if (image[i] == colors.persist[c]) code = static_cast<uint16_t>(4 + c);
    map[1 + i] = code;
  }
  return map;
}

size_t ClearInvalidTraceCodes(std::span<uint16_t> codes) { return ClearAbove(codes, kHighestTraceCode); }

size_t ClearInvalidPixelCodes(std::span<uint16_t> map) {
  // subspan(1) needs at least one word, hence the test for an empty map.
  return map.empty() ? 0 : ClearAbove(map.subspan(1), kHighestPixelCode);
}

}  // namespace storage
