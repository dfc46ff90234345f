// Notices (three-second panels whose text the scope view paints), the cursor lines
// and the cursor readout.
#include <algorithm>
#include <cstdio>

#include "display/ColorScheme.h"
#include "display/HardwareOverlay.h"
#include "display/OverlayPixels.h"
#include "display/ScopeStatusBar.h"
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace {

// Shows short-lived notices and draws the cursor or marker lines and their readout into the frame.
// Each notice lives by a time stamp in the settings: while the stamp is recent its text is given
// to the scope view and a flag makes the frame code open a hole for it, and at the first call
// after it expires both are withdrawn. Several notices share one text panel, so the order in which
// they are called decides whose text stands. The lines and the readout both stay away when markers
// have no reading to follow, and DrawCursors also stores where its lines ended up.
constexpr int kModeZoom = 111, kModeXYState = 114, kFormatXY = 116;

CSettingArchive& Settings() { return GetSettingArchive(); }

// Accepts a stamp up to two units away in either direction: for stamp 100, times 98 to 102. A
// clock set back by more than that also ends the notice.
bool Active(int32_t stamp) {
  const int32_t age = CSettingArchive::MakeTimeStamp(platform::GetLocalTime()) - stamp;
  return age > -3 && age < 3;
}

// Both the format and the acquisition mode must say XY; the format alone is not enough.
bool IsXYDisplay() { return Settings().m_nXYMode == kFormatXY && Settings().GetAcquisitionMode() == kModeXYState; }

// Measurement markers mark what the readout they follow measured: while every readout
// says a word ("No Edges", "No Signal") they mark nothing, and none are drawn.
bool MarkersShown() { return Settings().m_bMeasureOn == 0 || GetMeasurement().m_bMarkersFollowAReading; }

// The cursor source whose trace and scale the lines stand on: the markers' source (the
// readout they follow) in marker mode.
int LineSource() {
  const CSettingArchive& s = Settings();
  if (s.m_bMeasureOn == 0) return s.m_nCursorSource;
  // Readout 1 stands on source 2, readout 2 on source 3, and any other on source 1.
  return s.m_nMarkerReadout == 1 ? 2 : s.m_nMarkerReadout == 2 ? 3 : 1;
}

template <size_t N>
bool OneOf(int value, const int (&list)[N]) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Main-to-zoom time ratio over the 1-2-5 steps between the two time-base indexes, and
// its inverse built from the factors 0.4 and 0.5.
double ZoomRatio() {
  // From index 10 down to 7 the factors are 2.5, 2 and 2, a ratio of 10, and ZoomInverse gives
  // 0.1. When the zoom index is not below the main one, the loop does not run and both return 1.
  double r = 1.0;
  for (int i = Settings().m_nTimeBaseIndex; i > Settings().CalcOffsetTimeBaseIndex(); --i) r *= i % 3 == 1 ? 2.5 : 2.0;
  return r;
}
double ZoomInverse() {
  double f = 1.0;
  for (int i = Settings().m_nTimeBaseIndex; i > Settings().CalcOffsetTimeBaseIndex(); --i) f *= i % 3 == 1 ? 0.4 : 0.5;
  return f;
}

// The signs are opposite to those the frame's backdrop uses for its band, because this shift
// converts in the other direction.
int ReferenceShift(int reference) { return reference == 0 ? 250 : reference == 2 ? -250 : 0; }

}  // namespace

// ===== Notices

bool CHardwareOverlay::Notice(int32_t stamp, std::atomic<int32_t>& shown, const std::string& text, bool drawFrame) {
  // The stamp decides and the shown flag remembers whether this notice put up the text. Returns
  // true while the notice is active.
  CScopeView& view = GetScopeView();
  if (Active(stamp)) {
    view.SetInfoText(text);
    shown = 1;
    m_bInfoTextShown = 1;
    if (drawFrame) DrawPanelFrame(80, 14, 320, 34);
    return true;
  }
  // Withdraws the text once, and just for the notice that showed it; an idle notice must not wipe
  // the text of another.
  if (shown) {
    view.ClearInfoText();
    shown = 0;
    m_bInfoTextShown = 0;
  }
  return false;
}

void CHardwareOverlay::DrawLimitNotices() {
  CSettingArchive& s = Settings();
  const std::string limit = MessageText(0);
  Notice(s.GetZoomNoticeTime(), m_bZoomLimitNoticeShown, limit, false);
  // An active time-base limit cancels the delay notice, which would otherwise put its own text
  // into the same panel. This needs DrawLimitNotices to be called before DrawDelayNotice.
  if (Notice(s.GetTimeBaseNoticeTime(), m_bTimeBaseLimitNoticeShown, limit, false)) s.m_nDelayNoticeTime = 0;
  Notice(s.GetCh1PositionNoticeTime(), m_bCh1PositionLimitNoticeShown, limit, false);
  Notice(s.GetCh2PositionNoticeTime(), m_bCh2PositionLimitNoticeShown, limit, false);
  // The frame is drawn after all four notices are settled, which is why they pass false for it
  // above.
  for (const auto* flag : {&m_bZoomLimitNoticeShown, &m_bTimeBaseLimitNoticeShown, &m_bCh1PositionLimitNoticeShown,
                           &m_bCh2PositionLimitNoticeShown})
    if (*flag) DrawPanelFrame(80, 14, 320, 34);
}

void CHardwareOverlay::DrawCursorLimitNotice() {
  Notice(Settings().GetCursorNoticeTime(), m_bCursorLimitNoticeShown, MessageText(0), true);
}

void CHardwareOverlay::DrawHorizontalLimitNotice() {
  Notice(Settings().GetHorizontalLimitNoticeTime(), m_bHorizontalLimitNoticeShown, MessageText(0), true);
}

void CHardwareOverlay::DrawTriggerLimitNotice() {
  Notice(Settings().GetTriggerLimitNoticeTime(), m_bTriggerLimitNoticeShown, MessageText(0), true);
}

void CHardwareOverlay::DrawMathLimitNotice() {
  Notice(Settings().GetMathNoticeTime(), m_bMathLimitNoticeShown, MessageText(0), true);
}

void CHardwareOverlay::DrawDelayNotice() {
  const CSettingArchive& s = Settings();
  // The text is formatted only while it will be shown; Notice ignores it otherwise.
  const std::string text =
      Active(s.GetDelayNoticeTime())
          ? s.GetStringDelay(6, static_cast<int16_t>(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1), s.GetHorizontalPosition())
          : std::string();
  Notice(s.GetDelayNoticeTime(), m_bDelayNoticeShown, text, true);
}

void CHardwareOverlay::DrawValueNotice() {
  const CSettingArchive& s = Settings();
  std::string text;
  // Starts with the delay's stamp, so when nothing is active Notice receives an expired one and
  // clears the panel.
  int32_t stamp = s.GetDelayValueNoticeTime();
  // The three values share one flag and one panel. An offset of channel 1 goes before one of
  // channel 2, and both go before the delay.
  if (Active(s.GetCh1OffsetNoticeTime())) {
    stamp = s.GetCh1OffsetNoticeTime();
    text = "Ch(1) = " + FormatChannelOffsetText(0);
  } else if (Active(s.GetCh2OffsetNoticeTime())) {
    stamp = s.GetCh2OffsetNoticeTime();
    text = "Ch(2) = " + FormatChannelOffsetText(1);
  } else if (Active(stamp)) {
    std::string delay;
    GetMenuManager().LoadStringFormat(delay, 1031);
    text = delay + " = " + s.GetStringDelayValue(6);
  }
  Notice(stamp, m_bValueNoticeShown, text, true);
}

// Uses the three-line panel with its own flag, so it does not disturb the single-line notices.
void CHardwareOverlay::DrawInputNotice() {
  CScopeView& view = GetScopeView();
  if (Active(Settings().GetInputNoticeTime())) {
    view.SetInfoTextLines("Channel 1: Voltage input", "Channel 2: Current input",
                          "Sensitivity/attenuation can be changed in Scope > Channel menu.");
    m_bInputNoticeShown = 1;
    m_bInfoLinesShown = 1;
    DrawPanelFrame(140, 70, 540, 130);
  } else if (m_bInputNoticeShown) {
    view.ClearInfoTextLines();
    m_bInputNoticeShown = 0;
    m_bInfoLinesShown = 0;
  }
}

void CHardwareOverlay::DrawEventNotice() {
  static constexpr int kMessageOfCode[] = {1, 2, 4, 3, 4, 5, 6, 7};
  const CSettingArchive& s = Settings();
  CScopeView& view = GetScopeView();
  const int code = s.m_nEventCode;
  const bool known = code >= 0 && code < 8;
  // Code 2 stays up without a time limit until the code changes. Codes outside 0 to 7 take the
  // notice down and never index the table.
  if (known && (code == 2 || Active(s.GetEventNoticeTime()))) {
    view.SetInfoText2(MessageText(kMessageOfCode[code]));
    m_bEventNoticeShown = 1;
    m_bInfoText2Shown = 1;
    // The border is left out while a print is requested, though the text and its hole remain.
    if (!view.m_bPrintRequest) DrawPanelFrame(100, 40, 550, 60);
  } else if (m_bEventNoticeShown) {
    view.ClearInfoText2();
    m_bEventNoticeShown = 0;
    m_bInfoText2Shown = 0;
  }
}

// ===== Cursor lines

void CHardwareOverlay::DrawCursors(int source, int mathMode, int axis, int x1, int x2, int y1, int y2,
                                   int ch1Position, int ch2Position, int mathOffset, int fftOffset, int delay,
                                   int16_t selectedX, int16_t selectedY) {
  const CSettingArchive& s = Settings();
  // Leaves before the stored line positions are touched, so they keep their last values.
  if (!MarkersShown()) return;
  uint16_t* frame = GetFrameBuffer();
  const CColorScheme& scheme = GetColorScheme();
  const uint16_t normal = scheme.Pixel(27), selected = scheme.Pixel(26);
  const int16_t sel = axis == 0 ? selectedX : selectedY;
  // Selection 0 marks the first line, 1 the second and 2 both. It applies to the active axis; the
  // lines of the other axis keep the normal colour.
  const uint16_t first = sel == 0 || sel == 2 ? selected : normal, second = sel == 1 || sel == 2 ? selected : normal;
  const uint16_t penX1 = axis == 0 ? first : normal, penX2 = axis == 0 ? second : normal;
  const uint16_t penY1 = axis == 0 ? normal : first, penY2 = axis == 0 ? normal : second;

  const bool marker = s.m_bMeasureOn != 0;
  const bool xy = s.m_nXYMode == kFormatXY && s.GetAcquisitionMode() == kModeXYState;
  const bool zoom = s.GetAcquisitionMode() == kModeZoom;
  const int analyserOffset = mathMode == 1 ? mathOffset : fftOffset;
  int b;
  // The row offset the levels are measured from. In XY the vertical axis belongs to channel 2, so
  // its position is used whatever the source.
  if (xy)
    b = ch2Position;
  else if (marker)
    b = s.m_nMarkerReadout == 1 ? ch2Position : s.m_nMarkerReadout == 2 ? analyserOffset : ch1Position;
  else
    b = source == 1 ? ch1Position : source == 2 ? ch2Position : source == 3 ? analyserOffset : mathMode ? 0 : ch1Position;

  // Horizontal lines.
  const int yKind = s.m_nMarkerLevelKind, xKind = s.m_nMarkerTimeKind;
  if (source != 4 && !(marker && yKind == 17)) {
    // Held to 191 rows either side of row 192, so the lines stay between rows 1 and 383.
    const int r1 = std::clamp(b + y1, -191, 191), r2 = std::clamp(b + y2, -191, 191);
    // Cursors always have a second level line; markers have one just for the listed kinds.
    const bool drawY2 = !marker || OneOf(yKind, {3, 6, 8, 9, 12, 13, 15, 16, 21});
    const int left = xy ? 84 : kPlotLeft, right = xy ? 595 : kWidth - 1;
    // Dashes of 4 pixels for the first line and 6 for the second let the two be told apart even in
    // the same colour.
    const auto line = [&](int row, int period, uint16_t pen) {
      for (int x = left; x <= right; ++x)
        if ((x - kPlotLeft) / period % 2 == 0) overlay::PutPixel(frame, x, row, pen);
    };
    if (!zoom) {
      line(192 + r1, 4, penY1);
      if (drawY2) line(192 + r2, 6, penY2);
      m_nCursorRowY1 = r1;
      m_nCursorRowY2 = r2;
    } else {
      // Each pane has half the height, so the offset is halved: 100 lands on row 146 above and 338
      // below. The limits keep the upper line within rows 1 to 190 and the lower within 193 to
      // 383.
      const auto upper = [](int y) { return 96 + std::clamp(y / 2, -95, 94); };
      const auto lower = [](int y) { return 288 + std::clamp(y / 2, -95, 95); };
      line(lower(r1), 4, penY1);
      line(upper(r1), 4, penY1);
      if (drawY2) {
        line(lower(r2), 6, penY2);
        line(upper(r2), 6, penY2);
      }
      m_nCursorRowY1 = upper(r1) - 96;
      m_nCursorRowY2 = upper(r2) - 96;
    }
  }

  // Vertical lines.
  if (!GetMeasurement().TimeMarkersShown()) return;
  const bool drawX2 = !marker || OneOf(xKind, {0, 1, 4, 5, 6, 7, 8, 10, 11, 12, 13});
  const auto column = [&](int x, int top, int bottom, int period, bool odd, uint16_t pen) {
    // The odd flag swaps dashes and gaps. Column 0 is the plot centre at 339.
    for (int row = top; row <= bottom; ++row)
      if (((row - 1) / period % 2 == 1) == odd) overlay::PutPixel(frame, 339 + x, row, pen);
  };
  // Keeps a line that lies off the plot at its edge, columns 39 to 638.
  const auto hold = [](int x) { return std::clamp(x, -300, 299); };
  if (!zoom) {
    int c1, c2;
    if (xy) {
      // XY measures from the position of channel 1 and narrows the range to the XY area, columns
      // 83 to 594.
      c1 = std::clamp(hold(x1 - ch1Position), -256, 255);
      c2 = std::clamp(hold(x2 - ch1Position), -256, 255);
    } else {
      // The delay is added for cursors but not for markers, whose columns are used as given.
      c1 = hold(marker ? x1 : x1 + delay);
      c2 = hold(marker ? x2 : x2 + delay);
    }
    column(c1, 1, 384, 4, false, penX1);
    if (drawX2) column(c2, 1, 384, 6, false, penX2);
    m_nCursorColumnX1 = c1;
    m_nCursorColumnX2 = c2;
    return;
  }
  const double r = ZoomRatio(), f = ZoomInverse(), h = s.GetHorizontalPosition();
  const int shift = ReferenceShift(s.m_nTimeReference);
  // Finds the column in both panes from one x. Cursors are converted to each pane separately;
  // markers belong to the pane they were measured in, and the other pane is computed. With a ratio
  // of 10 and no delay, shift or position, a cursor at 50 stands at 50 below and 5 above, while a
  // marker measured in the upper pane at 50 gives 500 below and is held at 299.
  const auto place = [&](int x, int& lowerX, int& upperX) {
    if (!marker) {
      lowerX = platform::TruncToInt32((x - h) + (delay + shift) * r);
      upperX = platform::TruncToInt32(platform::TruncToInt32(x * f) + delay);
    } else if (s.m_bZoomMeasureFlag != 1) {
      lowerX = x;
      upperX = platform::TruncToInt32((x + h) * f) - shift;
    } else {
      upperX = x;
      lowerX = platform::TruncToInt32(platform::TruncToInt32((x + shift) * r) - h);
    }
    lowerX = hold(lowerX);
    upperX = hold(upperX);
  };
  int lower1, upper1, lower2, upper2;
  place(x1, lower1, upper1);
  place(x2, lower2, upper2);
  column(lower1, 194, 384, 4, false, penX1);
  column(upper1, 5, 185, 4, true, penX1);
  // Level kind 13 brings the second time line here even when the time kind alone would not.
  if (drawX2 || (marker && yKind == 13)) {
    column(lower2, 194, 384, 6, false, penX2);
    column(upper2, 5, 185, 6, true, penX2);
  }
  // The general fields receive the upper pane's columns; the lower pane has fields of its own.
  m_nCursorColumnX1 = upper1;
  m_nCursorColumnX2 = upper2;
  m_nZoomCursorColumnX1 = lower1;
  m_nZoomCursorColumnX2 = lower2;
}

// ===== Cursor readout

void CHardwareOverlay::DrawCursorReadouts() {
  CSettingArchive& s = Settings();
  if (!s.m_bCursorReadout || s.m_nCursorSource == 0 || !MarkersShown()) return;
  // With one of these menus open the readout is left out.
  if (OneOf(s.m_nMenuCurrent, {20, 19, 14, 15, 22, 8, 9, 12, 10, 11, 13, 31, 29, 30})) return;
  const int source = LineSource();
  const bool xy = IsXYDisplay();
  const bool channelOrAnalyser = source >= 1 && source <= 3;
  const std::string none = s.GetStringNone();
  std::string text;
  if (GetMeasurement().TimeMarkersShown()) {
    text = "$X = " + (xy ? s.GetCursorOffsetYString(2, 0) : channelOrAnalyser ? s.GetCursorOffsetXString(2) : none) + "\n";
    // The reciprocal is omitted in XY, where X is a voltage axis, and for the FFT, where X is
    // already a frequency.
    if (!xy && !(s.m_nMathMode == 2 && source == 3))
      text += "1/$X = " + (channelOrAnalyser ? s.GetStringCursorFreq(2) : none) + "\n";
  }
  // A source outside 1 to 3 keeps the empty label and the text for no value.
  std::string label, value = none;
  if (xy) {
    label = "2";
    value = s.GetCursorOffsetYString(2, 1);
  } else if (source == 1 || source == 2) {
    label = source == 1 ? "1" : "2";
    value = s.GetCursorOffsetYString(2, 0, source);
  } else if (source == 3) {
    label = s.m_nMathMode == 1 ? "M" : "F";
    value = s.m_nMathMode == 1 ? MathOffsetText(2) : s.GetFFTOffsetString(2);
  }
  text += "$Y(" + label + ") = " + value + "\n";
  if (xy)
    DrawText(text, 390, 250);
  else
    DrawText(text, 440, 241);
}
