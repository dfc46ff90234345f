// The overlay renderer: composes the waveform area (640 x 385 pixels below the status
// bar) off-screen and copies it onto the display controller's overlay plane ("OVR1:").
//
// Threading: the overlay draw thread composes frames into the back buffers and copies
// them onto the plane while it holds the global trace lock; the trace and marker
// drawers run only there. ClearDisplay, ShowOverlay and LoadMessageStrings come from
// the GUI thread or the remote-control connection thread and take no trace lock:
// DrawProgress runs on the raw-data transfer thread while the draw thread is paused.
// ClearDisplay may race a frame that reads the recalled-trace layer (that frame shows
// part of the old image at worst). PlotRecalledTrace runs on the thread of the recall
// and writes only the recalled-trace layer. The int32 flags are single words written
// by one thread and read by the draw thread; the message texts are guarded.
//
// Buffers: three back buffers of 640 x 385 16-bit X1R5G5B5 pixels (pixel (x, y) is word
// y x 640 + x), allocated once by OpenOverlay and freed by the destructor, one set for
// the program: the frame buffer, the persistence layer and the recalled-trace layer
// (per-pixel trace codes 0 empty, 1 channel 1, 2 channel 2, 3 math or X-Y, 4..6 their
// persistence pixels). 0x8000 is the plane's transparent pixel.
//
// Plot geometry: plot column c (0..599) is buffer column c + 40; columns 0..39 carry the
// ground and trigger markers. A sample code v stands at row 448 - v (window 64..448);
// in zoom mode the code is halved and the upper pane shows the main record at row
// 224 - v / 2, the lower pane the zoom record at row 416 - v / 2.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "trace/ScopeGraph.h"

namespace overlay {
class FrameDamage;
}  // namespace overlay

// The cursor time texts of the information line: deltaX "ΔX = ..." (empty where the line
// shows none), inverse the "1/ΔX = ..." line where it is shown, else the ΔX line again.
struct CursorTimeTexts {
  std::string deltaX, inverse;
  bool inverseShown = false;
  bool operator==(const CursorTimeTexts&) const = default;
};

class CHardwareOverlay : public CScopeGraph {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 385;
  static constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
  static constexpr size_t kBufferBytes = kPixels * sizeof(uint16_t);  // 492,800
  static constexpr int kPlotLeft = 40;                                 // buffer column of plot column 0
  static constexpr int kPlotColumns = 600;
  static constexpr int kMessages = 8;
  static constexpr uint16_t kTransparent = 0x8000;
  static constexpr int kIconSize = 25;

  // The grid of the waveform area: zoom panes, Y-T or X-Y.
  enum class Layout { kZoom, kYT, kXY };

  // Layout words of a recalled trace record (its first word).
  enum RecallLayout : uint16_t { kLayoutMain = 1, kLayoutZoom = 2, kLayoutRoll = 3, kLayoutXY = 4 };

  CHardwareOverlay();
  // Plane off, mapping released, device closed, back buffers freed.
  ~CHardwareOverlay() override;

  // ---- Frame composition (HardwareOverlayFrame.cpp)
  // The least time between two frames, in ms.
  static constexpr uint32_t kFrameInterval = 15;
  // One frame of the waveform area, at most one per kFrameInterval: background, grid, traces,
  // markers, notices, cursors, readouts, the pending saves and prints, the windows'
  // see-through holes; then the copy onto the plane.
  void Draw() override;
  // Milliseconds until Draw composes its next frame (0 when one is due now).
  uint32_t MsToNextFrame() const;
  // Milliseconds until the local clock's next second, which a stopped frame shows (the
  // notices count their seconds by it) and the frame-rate count follows.
  static uint32_t MsToNextSecond();
  // The progress box of a raw-data transfer over the last frame (transfer thread only,
  // while the draw thread is paused).
  virtual void DrawProgress();
  // A scale text with every "Ω" spelled "Ohm" when one stands anywhere but at its start.
  static std::string ScaleTextWithOhm(std::string text);
  // The progress percent of a raw-data transfer, 0..100.
  static int ProgressPercent(int secondPhase, int drawPaused, int sramCount, int secondProgress,
                             uint32_t recordLength);

  // ---- Notices, cursors and readouts (HardwareOverlayNotice.cpp)
  void DrawLimitNotices();
  void DrawCursorLimitNotice();
  void DrawHorizontalLimitNotice();
  void DrawTriggerLimitNotice();
  void DrawMathLimitNotice();
  void DrawDelayNotice();
  void DrawValueNotice();
  void DrawInputNotice();
  void DrawEventNotice();
  void DrawCursors(int source, int mathMode, int axis, int x1, int x2, int y1, int y2, int ch1Position,
                   int ch2Position, int mathOffset, int fftOffset, int delay, int16_t selectedX, int16_t selectedY);
  void DrawCursorReadouts();
  // The cursor rows and columns the last DrawCursors drew (upper pane in zoom mode):
  // Y1, Y2, X1, X2, and the zoom pane's X1, X2.
  std::atomic<int32_t> m_nCursorRowY1{0}, m_nCursorRowY2{0}, m_nCursorColumnX1{0}, m_nCursorColumnX2{0};
  std::atomic<int32_t> m_nZoomCursorColumnX1{0}, m_nZoomCursorColumnX2{0};

  // ---- The information line's ΔX and 1/ΔX beside the markers. The scope view paints them
  // on the GUI thread while frames come on the draw thread, and the markers move with each
  // record a frame draws: texts worked out at the paint stood beside the markers of other
  // records. So each frame notes the texts of the cursors or markers it draws, the line
  // paints the last frame's texts and notes what it painted, and a frame whose texts the
  // line does not show is kept off the plane: it holds the draw loop (CHardware::HoldFrame)
  // and asks the view to paint, which puts it on the plane right after the paint
  // (CHardware::ShowHeldFrame); the draw loop does where the hold runs out. Texts: any
  // thread; the kept frame: under g_csHardware.
  CursorTimeTexts FrameTimeTexts() const;
  void NotePaintedTimeTexts(const CursorTimeTexts& texts);
  // Copies the frame kept for its texts onto the plane; false when none is kept.
  bool CopyKeptFrame();
  bool FrameKept() const { return m_bFrameKept; }

  // Frame composition state. The last frame's tick is written by the thread that draws
  // (the draw thread, or a raw save's thread under the hardware lock) and read by the draw
  // thread's wait without the lock.
  std::atomic<uint32_t> m_dwLastFrameTick{0};
  int32_t m_nFrameCounter = 0;
  int32_t m_nFrameRate = 0;
  platform::SystemTime m_LastSecond{};
  int32_t m_nTemperatureDivider = 10;
  uint8_t m_byBoardTemperature = 0;
  uint8_t m_byAdcTemperature = 0;
  uint8_t m_byAdcTemperatureFraction = 0;

  // ---- Plane and back buffers (HardwareOverlay.cpp)
  // Allocates the back buffers, opens "OVR1:", maps its frame memory and places the plane
  // at screen row 25 (the plane stays off). A failure of the device, the frame address or
  // the mapping is logged once, releases what was taken and leaves the plane unmapped:
  // frames are still composed in the back buffers, but none is copied.
  void OpenOverlay();
  // 0 shows the plane, any other value hides it.
  void ShowOverlay(int bHide);
  // Copies the whole frame buffer onto the plane; nothing when either is missing.
  void CopyFrameToPlane();
  static uint16_t* GetFrameBuffer();
  // The frame buffer's damage record: what was drawn over the frame's backdrop. Every
  // write into the frame buffer passes its rectangle (columns x1..x2 of rows y1..y2,
  // inside the buffer) here; writes into other buffers are ignored.
  static void NoteDrawn(const uint16_t* buffer, int x1, int y1, int x2, int y2);
  static uint16_t* GetImageLayerBuffer();
  static uint16_t* GetRecallLayerBuffer();
  // Clears the recalled-image flag and the plot area (columns 40..639) of the
  // recalled-trace layer.
  void ClearDisplay();
  // The eight notice texts in the current language.
  void LoadMessageStrings();
  std::string MessageText(int position) const;
  // The measurement readout lines of the four readout boxes (by left edge 0, 160, 320,
  // 480), as the scope view last drew them; two blanks for a box that shows nothing. The
  // remote-control status reply reads them, so any thread may call these.
  static constexpr int kReadoutBoxes = 4;
  static constexpr int kReadoutBoxWidth = 160;
  void SetReadoutText(int boxLeft, const std::string& text);
  void ClearReadoutTexts();
  std::string ReadoutText(int box) const;
  // A notice panel's bevel around (x1, y1)..(x2, y2) in the frame buffer.
  void DrawPanelFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  // One glyph of the 5 x 5 font (0..9 digits, 10 unit sign, 11 degree Celsius, 12
  // point), ink pixels only, top-left at (x, y) of the frame buffer.
  void DrawSmallGlyph(int glyph, int x, int y, uint16_t pixel);
  void DrawCalMaxDigits(int value);
  void DrawCalMinDigits(int value);
  void DrawCalProgressDigits(int value);
  void DrawDebugNumber(int16_t x, int16_t y, int value);

  // ---- Text (HardwareOverlayText.cpp)
  // Outlined text in grid colour over a background-colour outline; "\n" starts a line
  // 16 rows lower; digits, "." and "/" keep an 8-pixel pitch.
  void DrawBitmapText(const char* text, int x, int y);
  // The same for a UTF-8 string; characters beyond 8 bits become "?".
  void DrawText(const std::string& text, int x, int y);
  // Enlarged white-on-black text (each glyph pixel an s x s block) in a white-bordered
  // box; the character at cursor (counted from 1) gets an orange ground. Clipped to the
  // frame.
  void DrawTextBox(const char* text, int x, int y, int cursor, int scale);
  void DrawTextBoxString(const std::string& text, int x, int y, int cursor, int scale);

  // ---- Traces and markers (HardwareOverlayPlot.cpp); pane 0 is the main (upper) pane,
  // 1 the zoom pane.
  void DrawChannel1(int pane);
  void DrawChannel2(int pane);
  void DrawMathTrace(int pane);
  void DrawFFTTrace(int pane);
  void DrawTraceDots(int pane, int points, const uint16_t* trace, uint16_t pixel, uint16_t persistPixel);
  void DrawTraceVectors(int pane, int points, const uint16_t* trace, uint16_t pixel, uint16_t persistPixel);
  // A 25 x 25 icon (byte 0 ink) at the left edge with top row y; the above or below
  // icon stands in when y leaves the pane.
  void DrawMarkerIcon(int y, uint16_t pixel, int pane, const uint8_t* normal, const uint8_t* above,
                      const uint8_t* below);
  void DrawTimeReferenceMarker();
  void DrawTriggerPositionMarker();
  // The bevel around the zoom band of half-width w; keeps the band's edges.
  void DrawZoomFrame(int w);
  void DrawXYTrace();
  // record: the layout word, then 640 x 385 pixel codes. Keeps or re-plots them in the
  // recalled-trace layer and raises the recalled-image flag.
  void PlotRecalledTrace(std::span<const uint16_t> record, int bKeepLayout);
  void ReplotRecalledYT();
  void ReplotRecalledXY();
  void PlotVectorsToCodes(int pane, int points, const uint16_t* trace, uint16_t code, uint16_t* plane);

  // Tick count of the last math/FFT update made by the processing of an acquisition.
  std::atomic<uint32_t> m_dwLastMathUpdate{0};
  platform::DeviceHandle m_hOverlay;
  uint16_t* m_pOverlayPlane = nullptr;
  // Non-zero: channel 2 is drawn first and channel 1 over it.
  std::atomic<int32_t> m_bCh1OnTop{1};
  // The zoom band's edge columns as the zoom frame last drew them. The draw thread sets
  // both edges in one store and the port's status reply loads them in one, so a reply
  // never pairs the left edge of one frame with the right edge of another.
  struct alignas(8) ZoomBand {  // aligned to its size, so that every compiler loads it in one
    int32_t left;
    int32_t right;
  };
  static_assert(std::atomic<ZoomBand>::is_always_lock_free);
  ZoomBand GetZoomBand() const { return m_zoomBand.load(); }
  void SetZoomBand(ZoomBand band) { m_zoomBand.store(band); }
  std::atomic<int32_t> m_bPopupShown{0};
  std::atomic<int32_t> m_bInfoTextShown{0};
  std::atomic<int32_t> m_bInfoText2Shown{0};
  std::atomic<int32_t> m_bValueNoticeShown{0};
  std::atomic<int32_t> m_bDelayNoticeShown{0};
  std::atomic<int32_t> m_bEventNoticeShown{0};
  std::atomic<int32_t> m_bInputNoticeShown{0};
  std::atomic<int32_t> m_bZoomLimitNoticeShown{0};
  std::atomic<int32_t> m_bTimeBaseLimitNoticeShown{0};
  std::atomic<int32_t> m_bCursorLimitNoticeShown{0};
  std::atomic<int32_t> m_bHorizontalLimitNoticeShown{0};
  std::atomic<int32_t> m_bTriggerLimitNoticeShown{0};
  std::atomic<int32_t> m_bMathLimitNoticeShown{0};
  std::atomic<int32_t> m_bInfoLinesShown{0};
  std::atomic<int32_t> m_bCh1PositionLimitNoticeShown{0};
  std::atomic<int32_t> m_bCh2PositionLimitNoticeShown{0};
  std::string m_strMessage[kMessages];

 private:
  std::atomic<ZoomBand> m_zoomBand{ZoomBand{600, 600}};
  // Frame steps (HardwareOverlayFrame.cpp).
  // What the background and the grid of a frame show.
  struct Backdrop {
    bool zoom = false;
    int halfWidth = 0, bandLeft = 0, bandRight = 0;  // the zoom band
    uint16_t ground = 0, shade = 0, grid = 0;
    Layout layout = Layout::kYT;
    bool operator==(const Backdrop&) const = default;
  };
  Backdrop BackdropNow() const;
  // Copies the band of frame buffer rows changed since the last frame onto the plane
  // (every row at the first frame after OpenOverlay, or after anything else wrote the
  // plane).
  void CopyChangedRowsToPlane();
  static overlay::FrameDamage& Damage();
  // The plane's change count after this overlay's last copy.
  uint64_t m_planeChangesSeen = 0;
  // The end of a frame: onto the plane, or kept there until the line shows its texts.
  void ShowFrame();
  mutable std::mutex m_timeTextsMutex;
  CursorTimeTexts m_frameTimeTexts, m_paintedTimeTexts;  // m_timeTextsMutex
  std::atomic<bool> m_bFrameKept{false};
  int DrawBackdrop(uint16_t* frame);
  void DrawBackground(uint16_t* frame, const Backdrop& backdrop);
  void ServeClearRequest(uint16_t* frame);
  void DrawGrid(uint16_t* frame, Layout layout, uint16_t grid);
  void DrawRecalledImage(uint16_t* frame);
  // The recalled image's map as the last frame left it: cleared, with no recalled image
  // shown (a frame without one then need not clear it again).
  bool m_bRecallMapCleared = false;
  void DrawLiveContent(int zoomHalfWidth);
  void DrawChannelsOfPane(int pane);
  void DrawCursorsIfShown();
  void DrawScaleTexts();
  void DrawDebugTexts();
  void SecondTick();
  void DrawTemperature();
  void MergePersistence(uint16_t* frame);
  void DrawLabelEditor();
  void PunchHoles(uint16_t* frame);
  // Stopped: whether anything a frame is drawn from changed since the last frame drawn
  // while stopped (that frame's inputs are kept in m_stoppedInputs).
  bool StoppedFrameDue();
  std::vector<unsigned char> m_stoppedInputs;
  // Counts the changes of the recalled-trace layer.
  std::atomic<uint32_t> m_recallChanges{0};
  // Pending requests (HardwareOverlayRequest.cpp).
  void ServeRequests();
  void ServeQuickCapture();
  // One notice of the common pattern; true while active.
  bool Notice(int32_t stamp, std::atomic<int32_t>& shown, const std::string& text, bool drawFrame);
  std::array<uint16_t, kWidth> m_templateRow{};
  // The last background and grid drawn, and their pixels.
  Backdrop m_backdrop;
  std::vector<uint16_t> m_backdropPixels;

  struct Pane;
  struct ChannelPlot;
  struct MarkerPlace;
  // Marker row rules of pane 0 outside zoom mode, pane 0 in zoom mode, and pane 1.
  static const MarkerPlace kMarkerWhole, kMarkerUpper, kMarkerLower;
  Pane PaneOf(int pane) const;
  int PointCount() const;
  void DrawChannel(const ChannelPlot& channel, int pane);
  void DrawAnalyser(int pane, bool fft);
  void DrawChannelTrace(int pane, int points, const uint16_t* trace, uint16_t pixel, uint16_t persistPixel);
  void DrawIcon(const uint8_t* icon, int x, int iconRow, int row, int rows, uint16_t pixel);
  void DrawIconAt(int x, int y, uint16_t pixel, const MarkerPlace& place, const uint8_t* normal,
                  const uint8_t* above, const uint8_t* below);
  template <typename Put>
  void VectorPass(const Pane& pane, int points, const uint16_t* trace, bool countAbove512, int gapBegin,
                  int gapEnd, Put put);
  void CopyRecalledCodes(std::span<const uint16_t> codes);
  void MergeRecalledPlane(const uint16_t* plane);

  mutable std::mutex m_messageMutex;  // guards m_strMessage and m_strReadout
  std::string m_strReadout[kReadoutBoxes] = {"  ", "  ", "  ", "  "};
};

// Maps `size` bytes of physical memory at `physical` into the program; a frame address
// that is not page aligned maps one page more and points inside the first page. Null,
// with a debug line naming `tag`, when the mapping fails.
void* VirtualAllocCopyPhysical(size_t size, const char* tag, DWORD physical);
