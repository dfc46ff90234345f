// Frame composition: one frame of the waveform area per call of Draw, at most one per
// 15 ms, and the progress box of a raw-data transfer.
#include <sys/sysinfo.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "display/ColorScheme.h"
#include "display/FrameDamage.h"
#include "display/HardwareOverlay.h"
#include "display/OverlayPixels.h"
#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

using overlay::FillRect;

// Composes a complete frame in the frame buffer, layer by layer, and hands it to the display
// plane. Draw limits the rate and, while acquisition is stopped, skips a frame whose inputs match
// those the last one was drawn from. Otherwise it puts down the backdrop, then the recalled image,
// the live traces with cursors and notices, readouts, persistence and the label editor, and
// finally punches the see-through holes. Later layers overwrite earlier ones, so the order of the
// calls decides what is visible. ShowFrame then either copies the frame at once or keeps it for
// CopyKeptFrame, when the cursor time texts still have to be painted.
constexpr int kModeZoom = 111, kModeRoll = 112, kFormatYT = 115;
constexpr int kLastRow = CHardwareOverlay::kHeight - 1;  // 384
// The persistence word stops counting here, so a long run cannot overflow it.
constexpr int kPersistenceLimit = 10000;
constexpr uint16_t kTemperatureInk = 0x7C00;
constexpr int kGlyphDegree = 11, kGlyphPoint = 12;

CSettingArchive& Settings() { return GetSettingArchive(); }
uint16_t Pixel(int word) { return GetColorScheme().Pixel(word); }

void HLine(uint16_t* frame, int y, int x1, int x2, uint16_t pixel) { FillRect(frame, x1, y, x2, y, pixel); }
void VLine(uint16_t* frame, int x, uint16_t pixel) { FillRect(frame, x, 0, x, kLastRow, pixel); }

using Layout = CHardwareOverlay::Layout;
// The zoom mode is tested first, so it wins over an XY format that is still set.
Layout GridLayout() {
  if (Settings().GetAcquisitionMode() == kModeZoom) return Layout::kZoom;
  return Settings().m_nXYMode == kFormatYT ? Layout::kYT : Layout::kXY;
}

// The see-through rectangles (rows, columns inclusive), in the order they are made.
struct Hole {
  int top, bottom, left, right;
};
constexpr Hole kBusyHole{166, 215, 80, 599};
constexpr Hole kHelpHole{10, 379, 50, 629};
constexpr Hole kPopupHole{175, 384, 128, 512};
constexpr Hole kInfoHole{14, 33, 80, 319};
constexpr Hole kInfo2Hole{40, 59, 100, 549};
constexpr Hole kInfoLinesHole{70, 129, 140, 539};

// Writes the transparent pixel value into the frame, so whatever is drawn there afterwards closes
// the hole again. Both corners of the hole are inside it.
void Punch(uint16_t* frame, const Hole& h) {
  FillRect(frame, h.left, h.top, h.right, h.bottom, CHardwareOverlay::kTransparent);
}

// A self calibration that is requested but not yet taken up does not open the hole; it has to be
// running with the request already withdrawn.
bool BusyHole() {
  const CSettingArchive& s = Settings();
  if (s.m_bSelfCalRunning && !s.m_bSelfCalRequested) return true;
  const CScopeView& v = GetScopeView();
  return s.m_bTdcCalDone || v.m_bFirmwareUpdate == 1 || v.m_bSaveBusy == 1 || v.m_bRemoteBusy || v.m_bCopyBusy;
}

// The help window shows through except for the helps that draw over the waveform.
bool HelpHole() {
  const CSettingArchive& s = Settings();
  if (!s.m_bHelpMode) return false;
  struct Exempt {
    int menu, key;
  };
  // Menu and help key must both match a pair. Menu 56 is exempt below whatever the key.
  static constexpr Exempt kExempt[] = {{15, 5}, {34, 2}, {33, 2}, {16, 4}};
  if (s.m_nMenuCurrent == 56) return false;
  for (const Exempt& e : kExempt)
    if (s.m_nMenuCurrent == e.menu && s.m_nHelpKey == e.key) return false;
  return true;
}

// Text past 255 characters is cut off. The arguments go to a C variadic function, so strings must
// be passed as c_str() and each type must match its conversion.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// A channel's flatness shares. A record without a step (its top level on its base)
// gives no share: the text without a value stands in for the quotient by zero.
std::string FlatnessText(int channel, float max, float min) {
  // Dividing by a zero step yields infinity or NaN, and isfinite catches both before they reach
  // the text.
  const auto share = [](float value) { return std::isfinite(value) ? Format("%f", value) : std::string("- - -"); };
  return Format("Ch %d: \nFlat Max %s \nFlat Min %s", channel, share(max).c_str(), share(min).c_str());
}

}  // namespace

// ===== One frame

std::string CHardwareOverlay::ScaleTextWithOhm(std::string text) {
  static const std::string kOhm = "Ω";
  // The search starts at byte 1, so a text whose sole sign stands at the very beginning comes back
  // unchanged.
  if (text.find(kOhm, 1) == std::string::npos) return text;
  // Once a sign is found further on, the replacement starts from byte 0 and takes a leading one
  // too. Advancing by 3 steps over the "Ohm" just written.
  for (size_t at = text.find(kOhm); at != std::string::npos; at = text.find(kOhm, at + 3))
    text.replace(at, kOhm.size(), "Ohm");
  return text;
}

// The unsigned difference stays right when the tick counter wraps. With an interval of 15 ms, 4 ms
// after the last frame this returns 11, and from 15 ms on it returns 0.
uint32_t CHardwareOverlay::MsToNextFrame() const {
  const uint32_t elapsed = platform::GetTickCount() - m_dwLastFrameTick;
  return elapsed < kFrameInterval ? kFrameInterval - elapsed : 0;
}

// Gives 1000 at millisecond 0 and 1 at millisecond 999, never 0. Holding the milliseconds at 999
// keeps the unsigned subtraction from wrapping.
uint32_t CHardwareOverlay::MsToNextSecond() {
  return 1000u - std::min<uint32_t>(platform::GetLocalTime().wMilliseconds, 999u);
}

void CHardwareOverlay::Draw() {
  uint16_t* frame = GetFrameBuffer();
  if (!frame) return;
  const uint32_t now = platform::GetTickCount();
  if (now - m_dwLastFrameTick < kFrameInterval) return;
  // Taken before the test for a stopped frame, so a skipped frame also uses up its interval and
  // the comparison below runs no more often than drawing would.
  m_dwLastFrameTick = now;

  CSettingArchive& s = Settings();
  if (s.m_bRunning) {
    // Emptying the kept inputs makes StoppedFrameDue report a change at its first call after the
    // stop, so the final state is drawn once at least.
    m_stoppedInputs.clear();
  } else if (!StoppedFrameDue()) {
    // The second's work goes on without a frame. New temperature readings are among the compared
    // inputs, so they can make the next frame due.
    SecondTick();
    return;
  }
  ++m_nFrameCounter;
  CScopeView& view = GetScopeView();
  // Has to precede all other drawing, because it overwrites what the last frame left. Its first
  // run also fills the template row that ServeClearRequest copies.
  const int zoomHalfWidth = DrawBackdrop(frame);
  ServeClearRequest(frame);
  DrawRecalledImage(frame);
  // Traces, cursors and notices stay away during calibration results and autoscale, and until a
  // second acquisition has arrived since a channel was switched on.
  if (!s.m_bTdcCalDone && !s.m_bAutoScaleBusy && GetHardware().m_nAcquisitionsSinceChannelOn > 1)
    DrawLiveContent(zoomHalfWidth);
  if (s.m_bTdcCalDone == 1) {
    DrawCalMaxDigits(s.GetCalMax());
    DrawCalMinDigits(s.GetCalMin());
    // Scales the calibration word to the progress figure: 100 gives 40, and 250 gives 100.
    DrawCalProgressDigits(s.m_nTdcCalWord * 2 / 5);
  }
  if (!view.m_bSetupSaveRequest) DrawCursorReadouts();
  if (view.m_bScaleTextRequest) DrawScaleTexts();
  if (s.m_bShowAdcSetting) DrawDebugTexts();
  if (s.m_bDcTuning) {
    DrawBitmapText(FlatnessText(1, m_fFlatMaxCh1, m_fFlatMinCh1).c_str(), 200, 180);
    DrawBitmapText(FlatnessText(2, m_fFlatMaxCh2, m_fFlatMinCh2).c_str(), 200, 230);
  }
  // Runs before the debug numbers so that the rate printed below is the one just computed.
  SecondTick();
  if (s.m_bShowAdcSetting) {
    DrawDebugNumber(5, 0, m_nFrameRate);
    const CChannel* channels[] = {&s.m_Channel1, &s.m_Channel2};
    // The rising-edge comparator words of each channel (zero, positive, negative); the
    // zero entry is the mean of the rising and the falling zero word.
    const int zero[] = {s.GetCh1TrigZeroRise(), s.GetCh2TrigZeroRise()};
    const int trigCal[] = {s.GetTriggerCalCh1(), s.GetTriggerCalCh2()};
    const int positive[] = {s.GetCh1TrigPosRise(), s.GetCh2TrigPosRise()};
    const int negative[] = {s.GetCh1TrigNegRise(), s.GetCh2TrigNegRise()};
    for (int c = 0; c < 2; ++c) {
      const int range = channels[c]->m_nVoltIndex;
      const int values[] = {channels[c]->GetActiveGainCode(range), channels[c]->GetActiveFineGain(range),
                            CHardware::GetPotAValue(s, c, range), CHardware::GetPotBValue(s, c, range),
                            (zero[c] + trigCal[c]) / 2, positive[c], negative[c]};
      // The second argument runs from 100 to 160 for the first channel and from 200 to 260 for the
      // second, in steps of 10, one for each of the seven values.
      for (int i = 0; i < 7; ++i) DrawDebugNumber(5, static_cast<int16_t>(100 * (c + 1) + 10 * i), values[i]);
    }
  }
  if (GetHardware().GetShowTemperature()) DrawTemperature();
  // Follows the traces because it compares each frame pixel with the bright trace colours. The
  // label editor comes after it so that old trace pixels cannot cover the text box.
  MergePersistence(frame);
  if (view.m_bLabelEditing) DrawLabelEditor();
  // Served while the frame still has its own pixels where the holes are about to go.
  ServeRequests();
  PunchHoles(frame);
  ShowFrame();
  if (s.m_bTraceHidden) {
    platform::DebugWrite("Overlay: display cleared\r\n");
    // Reset after the frame is out, so code that runs during this frame still sees the flag. The
    // reset alters the settings, so a stopped instrument draws one more frame, without the flag.
    s.m_bTraceHidden = 0;
  }
}

// Compares the cursor time texts of this frame with those last reported as painted. If they agree,
// the frame goes out now; if not, it is held so that lines and texts do not show different
// positions.
void CHardwareOverlay::ShowFrame() {
  const CursorTimeTexts texts = CScopeInfoLine::TimeTextsNow();
  {
    // The lock covers just the texts and the decision, and is released before the rows are copied.
    std::lock_guard lock(m_timeTextsMutex);
    m_frameTimeTexts = texts;
    m_bFrameKept = texts != m_paintedTimeTexts;
  }
  if (!m_bFrameKept) {
    CopyChangedRowsToPlane();
    return;
  }
  GetHardware().HoldFrame();
  // Nothing is copied on this path. The message asks the scope view to refresh, and the frame
  // reaches the plane when CopyKeptFrame is called.
  GetScopeView().PostMessage(platform::WM_TIMER, TIMER_READOUT_REFRESH);
}

// The atomic exchange lets one caller claim the kept frame, so it is copied once even when two
// calls meet. Returns false when no frame is waiting.
bool CHardwareOverlay::CopyKeptFrame() {
  if (!m_bFrameKept.exchange(false)) return false;
  CopyChangedRowsToPlane();
  return true;
}

CursorTimeTexts CHardwareOverlay::FrameTimeTexts() const {
  std::lock_guard lock(m_timeTextsMutex);
  return m_frameTimeTexts;
}

// The texts stored here are what the next ShowFrame compares against; without this call, a change
// of texts would keep each later frame waiting.
void CHardwareOverlay::NotePaintedTimeTexts(const CursorTimeTexts& texts) {
  std::lock_guard lock(m_timeTextsMutex);
  m_paintedTimeTexts = texts;
}

// A stopped frame shows the settings, the traces, the recalled-trace layer, the scope
// view's requests and label, the overlay's notice flags, some words of the hardware
// object, whether the measurement markers follow a reading, and the colours; its
// notices count their seconds by the clock's time stamp, so the second is an input too
// (an untouched stopped instrument draws one frame a second). The debug readings change
// by themselves: with them every frame is drawn.
bool CHardwareOverlay::StoppedFrameDue() {
  const CSettingArchive& s = Settings();
  // Leaves before any comparison, so the kept bytes remain those of an earlier frame.
  if (s.m_bShowAdcSetting || s.m_bDcTuning) return true;
  size_t at = 0;
  bool changed = false;
  // Compares one part with what the last frame saw and keeps it where it differs.
  const auto take = [&](const void* data, size_t bytes) {
    // Parts are matched by their offset, so they must be taken in the same order at each call.
    // Growth is flagged explicitly because the added bytes are zero and could equal the new data.
    if (at + bytes > m_stoppedInputs.size()) {
      m_stoppedInputs.resize(at + bytes);
      changed = true;
    }
    // Fetched after the resize, which may move the storage.
    unsigned char* kept = m_stoppedInputs.data() + at;
    if (std::memcmp(kept, data, bytes) != 0) {
      std::memcpy(kept, data, bytes);
      changed = true;
    }
    at += bytes;
  };
  // Widening each value to 64 bits gives a list without padding bytes, which could otherwise
  // differ by chance.
  const auto takeWords = [&](std::initializer_list<int64_t> words) { take(words.begin(), words.size() * sizeof(int64_t)); };
  // Compares the bytes of the object itself. The trace points lie in buffers of their own and are
  // therefore taken separately below.
  take(&s, sizeof s);
  const std::array<COLORREF, 29> palette = GetColorScheme().Words();
  take(palette.data(), sizeof palette);
  // The points a frame reads: the record's (at least the 1,200 of a short record).
  const size_t points = std::clamp<int32_t>(m_nRecordLength, 1200, kTracePoints);
  for (const std::unique_ptr<uint16_t[]>* trace : {&m_pTraceCh1, &m_pTraceCh2, &m_pTraceMath, &m_pZoomTraceCh1,
                                                    &m_pZoomTraceCh2, &m_pZoomTraceMath, &m_pInterleaveTraceCh1,
                                                    &m_pInterleaveTraceCh2})
    take(trace->get(), points * sizeof(uint16_t));
  const CScopeView& view = GetScopeView();
  const CHardware& hw = GetHardware();
  takeWords({CSettingArchive::MakeTimeStamp(platform::GetLocalTime()), m_recallChanges.load(), m_nRecordLength,
             m_bCh1OnTop, m_bPopupShown, m_bInfoTextShown, m_bInfoText2Shown, m_bInfoLinesShown,
             view.m_bSetupSaveRequest, view.m_bScaleTextRequest, view.m_bLabelEditing, view.m_nNameCursor,
             view.m_bFirmwareUpdate, view.m_bSaveBusy, view.m_bRemoteBusy, view.m_bCopyBusy,
             view.m_bQuickCaptureRequest, view.m_bImageSaveRequest, view.m_bPrintRequest,
             hw.m_nAcquisitionsSinceChannelOn, hw.GetTriggerColumn(), hw.m_bReprogram, hw.GetShowTemperature(),
             m_byBoardTemperature, m_byAdcTemperature, m_byAdcTemperatureFraction,
             GetMeasurement().m_bMarkersFollowAReading.load(), GetMeasurement().m_bTimeMarkersMeasured.load()});
  // Taken last because its length varies: typing a character then shifts no other part.
  const std::string label = view.m_bLabelEditing ? view.ComposeLabel() : std::string();
  take(label.data(), label.size());
  // Fewer bytes than last time, for example after label editing ends. The tail is dropped, and the
  // shorter length itself counts as a change.
  if (at != m_stoppedInputs.size()) {
    m_stoppedInputs.resize(at);
    changed = true;
  }
  return changed;
}

// Gathers every value the background and grid are drawn from, so that DrawBackdrop can tell by
// comparison whether its copy still holds. Anything new that the backdrop depends on must be added
// here, or a stale copy stays on screen.
CHardwareOverlay::Backdrop CHardwareOverlay::BackdropNow() const {
  const CSettingArchive& s = Settings();
  Backdrop b;
  b.ground = Pixel(10);
  b.shade = Pixel(21);
  b.grid = Pixel(19);
  b.layout = GridLayout();
  if (s.GetAcquisitionMode() != kModeZoom) return b;
  double w = 300.0;
  // Each time-base step between the two indexes narrows the band by 0.4 or 0.5. From index 10 down
  // to 7 the factors are 0.4, 0.5 and 0.5, so w falls from 300 to 30.
  for (int i = s.m_nTimeBaseIndex; i > Settings().CalcOffsetTimeBaseIndex(); --i) w *= (i - 1) % 3 == 0 ? 0.4 : 0.5;
  // The position counts zoom columns: w / 300 of them make one main column, so the band
  // stands over the part of the record the lower pane shows, as the zoom frame does.
  const int p = platform::TruncToInt32(s.GetHorizontalPosition());
  // With w at 30, a position of 100 moves the centre by 10 columns.
  int c = static_cast<int16_t>(platform::TruncToInt32(p * w / 300));
  if (s.m_nTimeReference == 0) c -= 250;
  if (s.m_nTimeReference == 2) c += 250;
  b.zoom = true;
  // At least 2, so the band stays visible at the largest zoom.
  b.halfWidth = std::max(platform::TruncToInt32(w), 2);
  // With a half-width of 30 and the centre at 0, the band runs from 310 to 370. A band beyond the
  // plot is clamped to one edge and shrinks to nothing.
  b.bandLeft = std::clamp(c - b.halfWidth + 340, 40, 640);
  b.bandRight = std::clamp(c + b.halfWidth + 340, 40, 640);
  return b;
}

// The background and the grid: drawn again only when what they show changed, else the
// kept copy put back under what the last frame drew. Returns the zoom band's half-width
// (zoom mode).
int CHardwareOverlay::DrawBackdrop(uint16_t* frame) {
  const Backdrop now = BackdropNow();
  // Besides a changed look, a first frame or a backdrop registered by another overlay object
  // forces a full redraw, since the damage record then does not describe this object's copy.
  if (m_backdropPixels.empty() || !(now == m_backdrop) || Damage().BackdropOwner() != this) {
    DrawBackground(frame, now);
    DrawGrid(frame, now.layout, now.grid);
    // Copied before anything else is drawn, so the copy holds nothing but ground and grid.
    m_backdropPixels.assign(frame, frame + kPixels);
    m_backdrop = now;
    Damage().NewBackdrop(this);
  } else {
    // Relies on the drawing code having noted the areas it touched, as NoteDrawn does for
    // whole-plot layers. Pixels written without a note would survive into this frame.
    Damage().Restore(frame, m_backdropPixels.data());
  }
  return now.halfWidth;
}

// Template row and background; the template row ends as a row of ground.
void CHardwareOverlay::DrawBackground(uint16_t* frame, const Backdrop& b) {
  const auto copyRows = [&](int first, int last) {
    for (int y = first; y <= last; ++y) std::memcpy(frame + y * kWidth, m_templateRow.data(), kWidth * sizeof(uint16_t));
  };
  if (b.zoom) {
    // The row is built by overwriting: shade everywhere, then ground over the left margin and the
    // band. Rows 0 to 191, the upper pane, get it; the lower pane is plain ground.
    std::fill(m_templateRow.begin(), m_templateRow.end(), b.shade);
    std::fill(m_templateRow.begin(), m_templateRow.begin() + 40, b.ground);
    std::fill(m_templateRow.begin() + b.bandLeft, m_templateRow.begin() + std::max(b.bandLeft, b.bandRight), b.ground);
    copyRows(0, 191);
    m_templateRow.fill(b.ground);
    copyRows(192, kLastRow);
  } else {
    m_templateRow.fill(b.ground);
    copyRows(0, kLastRow);
  }
}

// Clearing fills the image layer with the ground colour, which MergePersistence skips, so old
// traces vanish from the next merge. Without an image buffer the flags are still updated and the
// request is still withdrawn.
void CHardwareOverlay::ServeClearRequest(uint16_t* frame) {
  CSettingArchive& s = Settings();
  if (s.m_bClearRequest == 1) {
    uint16_t* image = GetImageLayerBuffer();
    for (int y = 0; image && y <= kLastRow; ++y)
      std::memcpy(image + y * kWidth, m_templateRow.data(), kWidth * sizeof(uint16_t));
    // Word 1 would keep merging the image; 0 ends it.
    if (s.m_nPersistence == 1) s.m_nPersistence = 0;
    s.m_bTraceHidden = 1;
    GetHardware().m_nClearToggle = GetHardware().m_nClearToggle ? 0 : 1;
    s.m_bClearRequest = 0;
  }
  // Words from 2 up to 9999 rise by one with each drawn frame. That changes the settings
  // StoppedFrameDue compares, so a stopped instrument keeps drawing while the count runs.
  if (s.m_nPersistence > 1 && s.m_nPersistence < kPersistenceLimit) ++s.m_nPersistence;
  (void)frame;
}

void CHardwareOverlay::DrawGrid(uint16_t* frame, Layout layout, uint16_t grid) {
  const int right = kWidth - 1;
  if (layout == Layout::kXY) {
    // Eleven columns from 99 to 579 in steps of 48, closed by the borders at 83 and 595. The other
    // layouts use thirteen columns from 39 to 639 in steps of 50.
    for (int j = 0; j <= 10; ++j) VLine(frame, 99 + 48 * j, grid);
    VLine(frame, 83, grid);
    VLine(frame, 595, grid);
  } else {
    for (int k = 0; k <= 12; ++k) VLine(frame, 39 + 50 * k, grid);
  }
  // Together with the column at 339 these make a centre line three pixels wide, in all layouts.
  VLine(frame, 338, grid);
  VLine(frame, 340, grid);
  HLine(frame, 0, 0, right, grid);
  HLine(frame, kLastRow, 0, right, grid);
  if (layout == Layout::kZoom) {
    for (int y : {1, 191, 192, 193}) HLine(frame, y, 0, right, grid);
    // Every 24 rows from 24 to 360. The eighth would be row 192, already drawn across the full
    // width by the line above.
    for (int k = 1; k <= 15; ++k)
      if (k != 8) HLine(frame, 24 * k, 40, right, grid);
    for (int y : {95, 97, 287, 289}) HLine(frame, y, 40, 638, grid);
    // Short ticks on the centre line, every 6 rows here and every 12 in the single-pane layouts,
    // since each zoom pane has half the height.
    for (int y = 0; y <= 378; y += 6) HLine(frame, y, 335, 344, grid);
    return;
  }
  const int left = layout == Layout::kXY ? 84 : 40, end = layout == Layout::kXY ? 595 : right;
  for (int y : {191, 192, 193, 48, 96, 144, 240, 288, 336}) HLine(frame, y, left, end, grid);
  for (int y = 0; y <= 372; y += 12) HLine(frame, y, 335, 344, grid);
}

// The recalled image over the grid, and the 2-bit map of it the remote server sends.
void CHardwareOverlay::DrawRecalledImage(uint16_t* frame) {
  uint8_t* map = m_pPersistenceMap.get();
  if (!Settings().m_bRecalledTraceShown) {
    // The map is zeroed once when the recalled trace goes away; the flag spares the later frames
    // the same work. With no map the flag stays false.
    if (map && !m_bRecallMapCleared) std::memset(map, 0, kPersistenceBytes);
    m_bRecallMapCleared = map != nullptr;
    return;
  }
  const uint16_t* recall = GetRecallLayerBuffer();
  if (!recall || !map) return;
  m_bRecallMapCleared = false;
  const uint16_t pixels[] = {0, Pixel(16), Pixel(17), Pixel(18)};
  // The whole plot is noted as drawn because recalled pixels may fall anywhere in it.
  NoteDrawn(frame, kPlotLeft, 0, kWidth - 1, kLastRow);
  for (int y = 0; y <= kLastRow; ++y) {
    for (int c = 0; c < kPlotColumns; ++c) {
      const int x = c + kPlotLeft;
      const uint16_t code = recall[y * kWidth + x];
      // Codes 1 to 3 and 4 to 6 share the same three colours: code 5 becomes 2. Other codes become
      // 0, which leaves the frame pixel alone but still clears the map entry.
      const int mapCode = code >= 1 && code <= 6 ? (code - 1) % 3 + 1 : 0;
      if (mapCode) frame[y * kWidth + x] = pixels[mapCode];
      // Four columns share a byte, the leftmost in the lowest bits, and a row takes 150 bytes.
      // Column 6 lies in byte 1 at shift 4.
      uint8_t& byte = map[y * 150 + c / 4];
      const int shift = 2 * (c % 4);
      byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (mapCode << shift));
    }
  }
}

void CHardwareOverlay::DrawChannelsOfPane(int pane) {
  const CSettingArchive& s = Settings();
  bool ch1 = true, ch2 = true;
  if (s.m_nMathMode == 1 || s.m_nMathMode == 2) {
    // While math or FFT is on, 1551 shows both channels, 1552 the first, 1553 the second, and
    // other values neither.
    ch1 = s.m_nAnalyzerChannel == 1551 || s.m_nAnalyzerChannel == 1552;
    ch2 = s.m_nAnalyzerChannel == 1551 || s.m_nAnalyzerChannel == 1553;
  }
  if (ch1 && ch2) {
    // The channel drawn last covers the other where they cross.
    if (m_bCh1OnTop) {
      DrawChannel2(pane);
      DrawChannel1(pane);
    } else {
      DrawChannel1(pane);
      DrawChannel2(pane);
    }
  } else if (ch1) {
    DrawChannel1(pane);
  } else if (ch2) {
    DrawChannel2(pane);
  }
}

void CHardwareOverlay::DrawCursorsIfShown() {
  const CSettingArchive& s = Settings();
  if (!s.m_bCursorReadout || GetScopeView().m_bSetupSaveRequest) return;
  DrawCursors(s.m_nCursorSource, s.m_nMathMode, s.m_nCursorMode, platform::TruncToInt32(s.m_dCursorX1),
              platform::TruncToInt32(s.m_dCursorX2), s.m_nCursorY1, s.m_nCursorY2, s.m_Channel1.m_nPosition,
              s.m_Channel2.m_nPosition, s.m_nMathOffset, s.m_nFFTOffset, platform::TruncToInt32(s.m_dDelay),
              s.m_nSelectedXCursor, s.m_nSelectedYCursor);
}

// Chooses one of three compositions: zoom with two panes, XY, or a single pane that also serves
// the roll mode. In each, the traces come first so that cursors and notices lie over them.
void CHardwareOverlay::DrawLiveContent(int zoomHalfWidth) {
  const CSettingArchive& s = Settings();
  const int mode = s.GetAcquisitionMode();
  uint16_t* frame = GetFrameBuffer();
  const auto analyser = [&](int pane) {
    if (s.m_nMathMode == 1) DrawMathTrace(pane);
    if (s.m_nMathMode == 2) DrawFFTTrace(pane);
  };
  if (mode == kModeZoom) {
    // While a trigger mode change is pending, the traces are left out but the zoom frame and the
    // notices are still drawn.
    if (!s.m_bTriggerModeChanged) {
      DrawChannelsOfPane(0);
      DrawChannelsOfPane(1);
      analyser(0);
      analyser(1);
    }
    DrawZoomFrame(zoomHalfWidth);
    // The traces of either pane may have crossed the separators, so these are drawn again.
    for (int y : {0, 191, 192, 193, kLastRow}) HLine(frame, y, 0, kWidth - 1, Pixel(19));
    DrawCursorsIfShown();
    DrawMathLimitNotice();
    DrawHorizontalLimitNotice();
    DrawLimitNotices();
    DrawCursorLimitNotice();
    DrawValueNotice();
    DrawTriggerLimitNotice();
    DrawDelayNotice();
    DrawEventNotice();
    DrawInputNotice();
    DrawTimeReferenceMarker();
    DrawTriggerPositionMarker();
  } else if (s.m_nXYMode != kFormatYT && mode != kModeRoll) {
    DrawXYTrace();
    DrawMathLimitNotice();
    DrawHorizontalLimitNotice();
    DrawValueNotice();
    DrawEventNotice();
    DrawLimitNotices();
    DrawCursorLimitNotice();
    DrawCursorsIfShown();
  } else {
    DrawChannelsOfPane(0);
    // Roll mode shows neither the analyser trace nor the time reference and trigger position
    // markers.
    if (mode != kModeRoll) analyser(0);
    DrawCursorsIfShown();
    DrawMathLimitNotice();
    DrawHorizontalLimitNotice();
    DrawCursorLimitNotice();
    DrawTriggerLimitNotice();
    DrawValueNotice();
    DrawEventNotice();
    DrawLimitNotices();
    DrawInputNotice();
    if (mode != kModeRoll) {
      DrawTimeReferenceMarker();
      DrawTriggerPositionMarker();
    }
  }
}

void CHardwareOverlay::DrawScaleTexts() {
  CSettingArchive& s = Settings();
  if (s.m_nMathMode == 1) {
    const std::string scale = ScaleTextWithOhm("Scale: " + MathScaleText());
    const std::string offset = ScaleTextWithOhm("Offset: " + MathOffsetText(3));
    DrawText(scale, 40, 3);
    DrawText(offset, 40, 18);
  } else if (s.m_nMathMode == 2) {
    DrawText(ScaleTextWithOhm("Scale: " + s.GetFFTScaleString() + "\nOffset: " + s.GetFFTOffsetString(3)), 40, 3);
  }
  // The request lasts for one frame; whoever wants the texts again must set it again.
  GetScopeView().m_bScaleTextRequest = 0;
}

void CHardwareOverlay::DrawDebugTexts() {
  struct sysinfo info {};
  sysinfo(&info);
  // sysinfo reports memory in blocks of mem_unit bytes, so the product is formed in 64 bits before
  // it is scaled to KB.
  const uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  const uint64_t avail = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  DrawBitmapText(Format("A: %dKB\nU: %d%%\nT: %dKB", static_cast<int>(avail / 1024),
                        total ? static_cast<int>((total - avail) * 100 / total) : 0, static_cast<int>(total / 1024))
                     .c_str(),
                 40, 3);
  std::string nand;
  std::error_code error;
  // If the path does not resolve or the query fails, the text stays empty; the error code overload
  // keeps a failure from throwing.
  if (const auto path = platform::ResolveDevicePath("\\NAND Flash")) {
    const std::filesystem::space_info space = std::filesystem::space(*path, error);
    if (!error)
      nand = Format("NAND:\nTotal: %" PRId64 " MB\nFree: %" PRId64 " MB", static_cast<int64_t>(space.capacity >> 20),
                    static_cast<int64_t>(space.free >> 20));
  }
  DrawBitmapText(nand.c_str(), 40, 67);
  DrawBitmapText(Format("Acq Length: %d\n process: %d\n", static_cast<int>(GetHardware().GetRecordLength()),
                        static_cast<int>(GetHardware().m_nSramAccessState))
                     .c_str(),
                 40, 127);
}

// Frame rate (the frames counted by Draw), and the temperatures every ten seconds (the first at the first change of
// second) with the power controller's query when a battery is in.
void CHardwareOverlay::SecondTick() {
  const platform::SystemTime now = platform::GetLocalTime();
  // Called on each pass of Draw, drawn or skipped, but goes on just once per change of the second.
  // The frame counter therefore holds the frames of the past second when it is read.
  if (now.wSecond == m_LastSecond.wSecond) return;
  m_LastSecond = now;
  m_nFrameRate = m_nFrameCounter;
  m_nFrameCounter = 0;
  if (m_nTemperatureDivider < 10) {
    ++m_nTemperatureDivider;
    return;
  }
  CHardware& hw = GetHardware();
  BYTE value = 0;
  hw.m_I2c.ReadI2CRegister(0x00, value);
  m_byBoardTemperature = value;
  hw.m_I2c.ReadI2CRegister(0x01, value);
  m_byAdcTemperature = value;
  hw.m_I2c.ReadI2CRegister(0x10, value);
  m_byAdcTemperatureFraction = value;
  hw.SetBoardTemperature(m_byBoardTemperature);
  hw.SetAdcTemperature(m_byAdcTemperature);
  hw.SetAdcTemperatureFraction(m_byAdcTemperatureFraction);
  if (Settings().m_bBatteryIn == 1) hw.m_PowerPort.SendToPowerController(2, std::string_view("\x16\x08", 2));
  // Restarting at 1 gives the ten seconds: nine changes raise it to 10, and the tenth reads again.
  m_nTemperatureDivider = 1;
}

void CHardwareOverlay::DrawTemperature() {
  const auto digits = [&](int value, int y) {
    DrawSmallGlyph(value / 100 % 10, 5, y, kTemperatureInk);
    DrawSmallGlyph(value / 10 % 10, 11, y, kTemperatureInk);
    DrawSmallGlyph(value % 10, 17, y, kTemperatureInk);
  };
  // Writes the capped value back, so the members also stay within 0 to 127 after drawing.
  m_byBoardTemperature = std::min<uint8_t>(m_byBoardTemperature, 127);
  m_byAdcTemperature = std::min<uint8_t>(m_byAdcTemperature, 127);
  digits(m_byBoardTemperature, 25);
  DrawSmallGlyph(kGlyphDegree, 23, 25, kTemperatureInk);
  digits(m_byAdcTemperature, 45);
  DrawSmallGlyph(kGlyphPoint, 23, 45, kTemperatureInk);
  // The top three bits are a half, a quarter and an eighth, in thousandths. 0xC0 gives 750 and
  // shows 75; 0x20 gives 125 and shows 12, the last digit being dropped.
  const int f = (m_byAdcTemperatureFraction & 0x80 ? 500 : 0) + (m_byAdcTemperatureFraction & 0x40 ? 250 : 0) +
                (m_byAdcTemperatureFraction & 0x20 ? 125 : 0);
  DrawSmallGlyph(f / 100, 29, 45, kTemperatureInk);
  DrawSmallGlyph(f % 100 / 10, 35, 45, kTemperatureInk);
  DrawSmallGlyph(kGlyphDegree, 41, 45, kTemperatureInk);
}

void CHardwareOverlay::MergePersistence(uint16_t* frame) {
  const int word = Settings().m_nPersistence;
  const uint16_t* image = GetImageLayerBuffer();
  // Words 0 and 2 merge nothing. ServeClearRequest has already raised a 2 to 3 by the time Draw
  // gets here.
  if (!image || !(word == 1 || word >= 3)) return;
  const uint16_t ground = Pixel(10), bright[] = {Pixel(13), Pixel(14), Pixel(15)};
  NoteDrawn(frame, kPlotLeft, 0, kWidth - 1, kLastRow);
  for (int y = 0; y <= kLastRow; ++y) {
    for (int x = kPlotLeft; x < kWidth; ++x) {
      const uint16_t p = image[y * kWidth + x];
      uint16_t& f = frame[y * kWidth + x];
      // Image pixels replace grid and ground but not the three bright colours, so the live trace
      // stays on top.
      if (p != ground && f != bright[0] && f != bright[1] && f != bright[2]) f = p;
    }
  }
}

void CHardwareOverlay::DrawLabelEditor() {
  CScopeView& view = GetScopeView();
  // The label is taken over before its text is read for drawing.
  view.TakeLabel();
  DrawTextBoxString(view.LabelText(), 150, 120, view.m_nNameCursor, 3);
}

// The info flags are set and cleared by the notices, whose text the scope view paints and which
// shows through here.
void CHardwareOverlay::PunchHoles(uint16_t* frame) {
  if (BusyHole()) Punch(frame, kBusyHole);
  if (HelpHole()) Punch(frame, kHelpHole);
  if (m_bPopupShown) Punch(frame, kPopupHole);
  if (m_bInfoTextShown) Punch(frame, kInfoHole);
  if (m_bInfoText2Shown) Punch(frame, kInfo2Hole);
  if (m_bInfoLinesShown) Punch(frame, kInfoLinesHole);
}

// ===== Progress of a raw-data transfer

int CHardwareOverlay::ProgressPercent(int secondPhase, int drawPaused, int sramCount, int secondProgress,
                                      uint32_t recordLength) {
  int64_t percent = 0;
  // The second phase covers 50 to 100 percent, so a step of 40 shows 70. The first covers 0 to 50
  // from the low 16 bits of the count: 500 with a length of 10,000,000 gives 50, then (50 + 1) / 2
  // = 25. Adding 1 rounds the half up, and a zero length gives 0.
  if (secondPhase)
    percent = secondProgress / 2 + 50;
  else if (drawPaused)
    percent = recordLength == 0 ? 0
                                : static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint16_t>(sramCount)) *
                                                            1000000u / recordLength +
                                                        1) /
                                                       2);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

// Works outside Draw and its rate limit: it draws the box over whatever the frame buffer holds.
void CHardwareOverlay::DrawProgress() {
  uint16_t* frame = GetFrameBuffer();
  if (!frame) return;
  CHardware& hw = GetHardware();
  std::string text;
  if (hw.m_nTransferProgress || hw.m_bDrawPaused)
    text = Format("Progress... %d %%", ProgressPercent(hw.m_nTransferProgress, hw.m_bDrawPaused,
                                                       hw.dAccessSRAMCount, hw.m_nTransferProgressStep,
                                                       hw.GetRecordLength()));
  DrawTextBoxString(text, 80, 120, 0, 2);
  Punch(frame, kBusyHole);
  // Copies the frame directly, without the wait for cursor time texts that ShowFrame may impose.
  CopyFrameToPlane();
}
