// The screen: the 640 x 480 display plane that windows paint on, the overlay plane of
// the display controller (reached by the program through the "OVR1:" driver), and the
// compositor that gives the picture a person sees. Headless by default; the composed
// picture can be written to a PNG file on request.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Image.h"

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// The overlay plane: 16-bit X1R5G5B5 pixels (bits 14..10 red, 9..5 green, 4..0 blue)
// shown over the display plane inside its window rectangle while it is on. A pixel
// with bit 15 set is transparent: the display plane shows through.
class OverlayPlane {
 public:
  static constexpr uint16_t kTransparent = 0x8000;
  // The frame memory holds a full screen of pixels; the plane shows the first
  // width x height of them, row after row (a row is `width` pixels).
  static constexpr size_t kFramePixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;
  // The address the display controller reports for the frame memory.
  static constexpr DWORD kFramePhysicalAddress = 0x33F00000;

  void Show(bool on);
  bool IsShown() const { return m_shown; }
  void SetWindow(int x, int y, int width, int height);
  CRect Window() const;
  uint16_t* FrameMemory() { return m_frame.data(); }
  // Held while the compositor reads the frame memory and while a copy into it runs
  // (CopyToPhysicalMemory), so that a picture never shows half of a frame.
  std::mutex& FrameLock() const { return m_frameMutex; }
  // Turns overlay pixels into the colours they show, in place: red (bits 14..10), green
  // (9..5) and blue (4..0), each times 8, to the bytes of RGB(r, g, b). T is a 32-bit
  // word or a vector of them.
  template <typename T>
  static void ToColorBits(T& word) {
    word = ((word >> 7) & 0xf8u) | ((word << 6) & 0xf800u) | ((word << 19) & 0xf80000u);
  }
  static COLORREF ToColor(uint16_t pixel) {
    COLORREF color = pixel;
    ToColorBits(color);
    return color;
  }
  static uint16_t FromColor(COLORREF color);
  void Reset();  // off, empty window, frame cleared
  // Counts the changes of what the plane shows: the frame memory's contents (written
  // through CopyToPhysicalMemory), and whether and where it is shown.
  uint64_t FrameChanges() const { return m_frameChanges.load(std::memory_order_relaxed); }
  uint64_t LayoutChanges() const { return m_layoutChanges.load(std::memory_order_relaxed); }
  // The frame count of the last change to frame pixels [first, first + count): the
  // memory is tracked in screen-width stretches. Read under FrameLock.
  uint64_t PixelsChanges(size_t first, size_t count) const;
  // Copies a whole frame into the frame memory at `to` (inside it), counting a change
  // only when a pixel differs. With `written`, a flag for each screen-width stretch of
  // the copy, the stretches not flagged are taken as already there and not looked at.
  void CopyFrame(void* to, const void* data, size_t bytes, std::span<const bool> written = {});

 private:
  friend class Screen;
  std::atomic<bool> m_shown{false};
  std::atomic<uint64_t> m_frameChanges{0}, m_layoutChanges{0};
  mutable std::mutex m_mutex;  // guards the window rectangle
  mutable std::mutex m_frameMutex;
  CRect m_window;
  std::vector<uint16_t> m_frame = std::vector<uint16_t>(kFramePixels, 0);
  // For each screen-width stretch of the frame memory, the frame count of its last
  // change; guarded by m_frameMutex.
  std::vector<uint64_t> m_stretchChanges = std::vector<uint64_t>(kFramePixels / kScreenWidth, 0);
  // Marks the stretches that bytes [first, first + bytes) of the frame memory lie in as
  // changed by frame count `count`.
  void MarkStretches(size_t first, size_t bytes, uint64_t count);
};

class Screen {
 public:
  static Screen& Instance();

  // The display plane windows and screen contexts draw on.
  const SurfacePtr& Display() const { return m_display; }
  OverlayPlane& Overlay() { return m_overlay; }

  // The picture a person sees: the display plane with the overlay over it; the second
  // form composes into a screen-sized surface the caller keeps. A picture remembers
  // what it was composed from (Surface::Composed), so that composing into it again
  // redoes only the rows that changed since: rows of the display written, rows of
  // the shown frame changed; all rows when the plane was shown, hidden or moved, when
  // the picture was written by anything else, or the first time.
  Surface Compose();
  void Compose(Surface& out);
  // Composes into `out` as Compose does; true when a row of the picture changed.
  bool ComposeChanged(Surface& out);
  // Writes the composed picture as a PNG file (host path); false on failure.
  bool DumpPng(const std::string& hostPath);

  // Headless dumps: rewrites hostPath every intervalMs on the platform clock (0: never)
  // and whenever the process receives SIGUSR1 (a signal from before the start is
  // forgotten; the GUI thread takes that dump between two of its messages). StopDumping
  // ends it.
  bool StartDumping(const std::string& hostPath, uint32_t intervalMs);
  void StopDumping();

  // Clears both planes (between tests).
  void Reset();

 private:
  Screen();
  int ComposeRows(Surface& out);  // the number of rows composed
  SurfacePtr m_display;
  OverlayPlane m_overlay;
  struct Dumper;
  Dumper* m_dumper = nullptr;
  std::mutex m_dumperMutex;
  std::mutex m_dumpMutex;  // guards the dump's kept picture and PNG buffers
  Surface m_dumpPicture{kScreenWidth, kScreenHeight};
  PngScratch m_dumpPng{{}, {}, true};
};

// Takes SIGUSR1 (the dump request) from now on, so that it never ends the program;
// until dumping starts it does nothing. A program calls this before anything else.
bool InstallDumpSignal();

// The screen in a window of the desktop (built only with SDL2): shows the composed
// picture and feeds its keyboard to the keypad (PC keys as FrontPanelKeys() maps
// them); closing it ends the program. False with a reason when it cannot open.
bool OpenScreenWindow(std::string& error);
// Whether a window can be shown here, before anything starts: false with the reason
// when the build has no window or the host no display to show it on.
bool ScreenWindowPossible(std::string& error);
void CloseScreenWindow();

// Maps a physical address of the display controller into the program: the overlay
// frame memory for addresses inside it, null otherwise.
void* MapPhysicalMemory(DWORD physicalAddress, size_t bytes);
// Copies a whole frame into memory that MapPhysicalMemory gave, as one write the
// compositor never sees half done.
void CopyToPhysicalMemory(void* mapped, const void* data, size_t bytes);
// The same for a frame whose caller knows the screen-width stretches it wrote since its
// last copy: one flag a stretch; the others are left as they are.
void CopyWrittenToPhysicalMemory(void* mapped, const void* data, size_t bytes, std::span<const bool> written);

}  // namespace platform
