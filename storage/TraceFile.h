// The trace files of a trace slot, byte by byte (little-endian, no header):
//   TraceFile ("WAVENo%0.2d_CH1.dat", "_CH2.dat", "_MATH.dat"), 24,004 bytes: the
//     12,000 16-bit codes of one display trace, then the int32 record length.
//   PersistenceMapFile ("WAVENo%0.2d_PERSIST.dat"), 492,802 bytes: the 16-bit mode
//     word, then 640 x 385 16-bit pixel codes row by row from the top (0 nothing, 1-3
//     the trace colours of channel 1, channel 2 and math in the frame buffer, 4-6 their
//     persistence colours in the image layer).
// Codes read back from a file are outside input: a trace code above 512 and a pixel
// code above 6 count as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace storage {

enum TraceFileKind : int { kTraceCh1 = 0, kTraceCh2 = 1, kTraceMath = 2, kTracePersist = 3 };

constexpr int kTraceCodes = 12000;
constexpr size_t kTraceFileBytes = kTraceCodes * sizeof(uint16_t) + sizeof(int32_t);  // 24,004
constexpr int kMapWidth = 640;
constexpr int kMapHeight = 385;
constexpr size_t kMapPixels = static_cast<size_t>(kMapWidth) * kMapHeight;
constexpr size_t kPersistenceMapWords = 1 + kMapPixels;
constexpr size_t kPersistenceMapBytes = kPersistenceMapWords * sizeof(uint16_t);  // 492,802
static_assert(kTraceFileBytes == 24004 && kPersistenceMapBytes == 492802);

constexpr uint16_t kHighestTraceCode = 512;
constexpr uint16_t kHighestPixelCode = 6;

// The mode word of a persistence map: from the horizontal mode (110 main, 111 zoom,
// 112 roll, 114 X-Y) and the display format (115 Y-T, 116 X-Y).
uint16_t PersistenceModeWord(int horizontalMode, int displayFormat);

// The six colours a map is built from, as overlay pixels: the trace colours of
// channel 1, channel 2 and math, then their persistence colours.
struct MapColors {
  uint16_t trace[3];
  uint16_t persist[3];
};
// The colours of the scheme in force (words 13-18).
MapColors CurrentMapColors();

// The map of one frame: frame and image are 640 x 385 pixel buffers (null reads as
// empty). In the X-Y display (xyOnly) only the math colours are looked for.
std::vector<uint16_t> BuildPersistenceMap(const uint16_t* frame, const uint16_t* image, const MapColors& colors,
                                          uint16_t modeWord, bool xyOnly);

// Trace codes above 512 become 0; pixel codes above 6 become 0 (the mode word, the
// first word of a map, is left as it is). The number of codes changed.
size_t ClearInvalidTraceCodes(std::span<uint16_t> codes);
size_t ClearInvalidPixelCodes(std::span<uint16_t> map);

}  // namespace storage
