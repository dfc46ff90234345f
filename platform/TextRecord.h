// A record of the texts a person can read on the screen, for checks of the whole program
// (`--text-log FILE`): what was drawn, where, by which window, and at every screen dump
// the texts that are still visible on the composed picture.
//
// Off unless started; then every text drawn on a surface is kept with its box and a
// digest of the pixels it left. A copy between surfaces (the double-buffered paints)
// carries the texts along; a text counts as visible while the pixels of its box on its
// plane are still the ones it left and, on the display plane, while the shown overlay
// does not cover most of it. The log gets a line for each text that arrives on the
// display plane or the overlay (not for the same text painted again in the same place)
// and, at each dump, a block of the visible texts; each line of a drawing or a dump, and
// each key the key feed presses, carries the clock's milliseconds.
//
// Calls may come from any thread: the drawing calls hold their surface's lock and the
// record takes its own lock inside it; the dump takes the display's lock first too.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Gdi.h"

namespace platform {

// Opens (truncates) the log; false when it cannot be written or names something other
// than a plain file (a pipe, a device, a socket).
bool StartTextRecording(const std::string& hostPath);
void StopTextRecording();
bool TextRecordingOn();

// A text drawn on a surface; box in surface pixels, already clipped. windowClass: the
// window whose context drew it (null: the window painting on this thread, if any).
void RecordSurfaceText(const SurfacePtr& surface, const CRect& box, std::string_view text, const char* windowClass);
// A text that several draws made together (a label drawn in another colour into a gap
// of a line): recorded as one text over box, in place of the texts recorded inside it.
void RecordSurfaceComposedText(const SurfacePtr& surface, const CRect& box, std::string_view text,
                               const char* windowClass);
// A one-to-one copy of the source's box from onto to at the destination's box (same
// size, surface pixels, after the copy); texts that belong to no window yet become
// windowClass's.
void RecordSurfaceCopy(const SurfacePtr& from, const CRect& source, const SurfacePtr& to, const CRect& destination,
                       const char* windowClass);
// A text drawn into an overlay frame buffer (rows of `stride` 16-bit pixels) at box, in
// frame pixels; the frame shows at the overlay's window.
void RecordOverlayText(const uint16_t* frame, int stride, const CRect& box, std::string_view text);
// Appends the visible texts to the log as the block of the dump written to dumpPath.
void RecordScreenDump(const std::string& dumpPath);
// A key the key feed presses (its code), as it goes down.
void RecordKeyPress(int code);
// What the key feed has to say about its own run (a step it gave up on).
void RecordFeedNote(std::string_view note);

// The class name of the window painting on this thread (null when none).
const char* CurrentPaintingWindow();
// The window a window's drawing context draws for (its class name; null forgets the
// context), and the window a context's texts belong to: that one, else the window
// painting on this thread.
void SetContextWindow(const CDC* dc, const char* windowClass);
const char* ContextWindow(const CDC* dc);

// While one lives on a thread, the texts drawn there belong to that window (its class).
class PaintingWindowScope {
 public:
  explicit PaintingWindowScope(const char* windowClass);
  ~PaintingWindowScope();
  PaintingWindowScope(const PaintingWindowScope&) = delete;
  PaintingWindowScope& operator=(const PaintingWindowScope&) = delete;

 private:
  const char* m_previous;
};

}  // namespace platform
