// Status bar and information line painting (GDI into the view's memory context).
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "display/ColorScheme.h"
#include "display/ScopeStatusBar.h"
#include "display/StatusIcons.h"
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "shell/BatteryStatus.h"
#include "settings/SettingArchive.h"

using platform::CBrush;
using platform::CDC;
using platform::CRect;

namespace {

// X-Y needs two settings at once, mode 114 and format 116; mode 114 with another format is painted
// like a Y-T display.
constexpr int kModeZoom = 111, kModeRoll = 112, kModeXYState = 114, kFormatXY = 116;
constexpr UINT kCentred = platform::DT_CENTER | platform::DT_VCENTER;
constexpr UINT kLeft = platform::DT_LEFT | platform::DT_VCENTER;
// The channel marks are centred on rectangles only 2 and 7 rows high, so clipping is off to let
// the text run past their edges.
constexpr UINT kUnclipped = platform::DT_VCENTER | platform::DT_NOCLIP;
constexpr UINT kLine = platform::DT_LEFT | platform::DT_VCENTER | platform::DT_SINGLELINE;
// The dY box's line keeps a gap in its brackets for the trace's label, drawn in its own
// colour.
constexpr std::string_view kDeltaYHead = "ΔY(  )";

// The index is not checked. Words 0 to 27 are colours and word 28 holds the number of the scheme,
// 2 being night vision.
COLORREF Word(int w) { return GetColorScheme().m_Colors[w]; }

void Fill(CDC* dc, const CRect& r, int word) {
  CBrush brush(Word(word));
  dc->FillRect(r, &brush);
  brush.DeleteObject();
}

bool IsXY(const CSettingArchive& s) { return s.GetAcquisitionMode() == kModeXYState && s.m_nXYMode == kFormatXY; }

// The gathering steps write these texts on every pass, so they stay current even when a strip is
// copied without a repaint.
CScreenTexts& Copies() { return GetHardware().m_ScreenTexts; }

// The paints of the program's run that recompute the zoom time/div text every time.
int g_nZoomTextPaints = 0;
// Cleared at second 59 on the date page, set when the minute's soft-key refresh ran.
bool g_bMinuteRefreshed = false;

// The source of the current trigger type: 0 channel 2, 1 channel 1, 2 external; a type
// id of none of the six types counts as channel 1.
int TriggerSourceOfType(const CSettingArchive& s) {
  // The stored source is returned unchecked, so Gather tests it for 0 to 2 before using it.
  switch (s.m_nTriggerType) {
    case 1103: return s.m_nEdgeTriggerSource;
    case 1104: return s.m_nGlitchTriggerSource;
    case 1105: return s.m_nTVTriggerSource;
    case 2002: return s.m_nNthEdgeTriggerSource;
    case 1428: return s.m_nCANTriggerSource;
    case 1433: return s.m_nLINTriggerSource;
    default: return 1;
  }
}

// Menu pages whose information line shows the cursor readouts.
bool IsReadoutMenu(int id) {
  for (int page : {20, 19, 14, 15, 22, 8, 9, 12, 10, 11, 13, 31, 29, 30})
    if (page == id) return true;
  return false;
}

// Whether the information line shows the cursor readouts.
bool CursorsShown(const CSettingArchive& s) {
  // Source 5 counts as known because the X-Y display has readouts under it; a source outside these
  // four hides the readouts on every page.
  const int source = s.m_nCursorSource;
  const bool known = source == 1 || source == 2 || source == 3 || source == 5;
  return IsReadoutMenu(s.m_nMenuCurrent) && s.m_bCursorReadout && known;
}

// Copies a status icon, width x 25, to (x, 0); the bitmap is loaded for this paint only.
void CopyIcon(CDC* dc, int id, int x, int width) {
  // The pictures must be registered before LoadBitmap can find their ids. After the first call
  // this costs almost nothing.
  RegisterStatusIcons();
  platform::CBitmap bitmap;
  if (!bitmap.LoadBitmap(static_cast<UINT>(id))) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  platform::CBitmap* old = memory.SelectObject(&bitmap);
  dc->BitBlt(x, 0, width, 25, &memory, 0, 0, platform::SRCCOPY);
  // The bitmap has to leave the memory context before it is deleted, since GDI objects must not be
  // deleted while selected.
  memory.SelectObject(old);
  bitmap.DeleteObject();
}

}  // namespace

// Walks the table for the first row that fits the trigger type and its slope or polarity, then
// picks the day or night column. Type 0 with slope 1117 gives 155 by day and 164 in night vision.
// A combination that no row holds gives 148, whichever scheme is in force.
int CScopeStatusBar::TriggerIconId() {
  const CSettingArchive& s = GetSettingArchive();
  const bool night = GetColorScheme().m_Colors[28] == 2;
  struct Row {
    int type, condition, day, night;
  };
  // condition 0 matches any value.
  static constexpr Row kRows[] = {
      {0, 1116, 148, 163}, {0, 1117, 155, 164}, {0, 1118, 157, 165}, {0, 1119, 158, 166},
      {1, 1126, 200, 201}, {1, 1127, 202, 203}, {2, 0, 198, 199},    {3, 2007, 250, 247},
      {3, 2008, 248, 249}, {4, 0, 210, 211},    {5, 0, 212, 213}};
  const int type = s.GetTriggerSetting();
  // Only types 0, 1 and 3 have rows that depend on a condition; the other types keep 0 and match
  // through their rows' own 0.
  int condition = 0;
  if (type == 0) condition = s.GetEdgeSlope();
  if (type == 1) condition = s.m_nGlitchTriggerPolarity;
  if (type == 3) condition = s.m_nNthEdgeSlope;
  for (const Row& row : kRows)
    if (row.type == type && (row.condition == 0 || row.condition == condition)) return night ? row.night : row.day;
  return 148;
}

// Returns true when the caller must paint the whole strip: on first use, after a move or resize,
// or when the content changed. In the first two cases the context and bitmap are new and hold
// nothing of the earlier picture.
bool CKeptStrip::NeedsPaint(CDC* dc, const CRect& rect, bool changed) {
  if (m_dc && rect == m_rect && !changed) return false;
  if (!m_dc || !(rect == m_rect)) {
    // The old context goes first, because the old bitmap is still selected into it and is deleted
    // on the next line.
    m_dc = std::make_unique<CDC>();
    m_bitmap.DeleteObject();
    m_bitmap.CreateBitmap(std::max<int>(rect.Width(), 0), std::max<int>(rect.Height(), 0));
    m_dc->CreateCompatibleDC(dc);
    m_dc->SelectObject(&m_bitmap);
    // The strip's own pixels only, drawn at their screen coordinates.
    m_dc->SetViewportOrg(-rect.left, -rect.top);
    m_rect = rect;
  }
  return true;
}

// NeedsPaint must have run before, as it creates the context. The source position is the same as
// the target's because the viewport origin shifts screen coordinates into the bitmap: with a strip
// top of 405, row 410 lies in bitmap row 5.
void CKeptStrip::CopyTo(CDC* dc) {
  dc->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_dc.get(), m_rect.left, m_rect.top,
             platform::SRCCOPY);
}

namespace {

// Paints the strip through paint(its context) when `now` differs from `kept` (then kept
// becomes now) or the strip needs it, and copies it onto dc.
template <class Content, class Paint>
void ShowStrip(CKeptStrip& strip, CDC* dc, const CRect& rect, Content& kept, const Content& now, Paint paint) {
  // An unchanged strip costs one comparison and one copy. The painter must cover the whole
  // rectangle, since a strip may be freshly made; both Paint methods therefore start by filling
  // it.
  if (strip.NeedsPaint(dc, rect, !(now == kept))) {
    paint(strip.Dc());
    kept = now;
  }
  strip.CopyTo(dc);
}

// The copy takes in the scheme number as well as the colours, so a switch of palette makes the
// content differ and forces a repaint.
std::array<COLORREF, 29> Colors() { return GetColorScheme().Words(); }

}  // namespace

// Takes a snapshot of what Paint shows, and comparing snapshots decides whether to repaint. A
// value that is drawn but not recorded here would stay stale on the screen. The call also has
// effects: it updates the text copies, the zoom text and the last icon ids, and Changed runs it
// too.
CScopeStatusBar::Content CScopeStatusBar::Gather() {
  CSettingArchive& s = GetSettingArchive();
  Content c;
  c.colors = Colors();
  c.ch1Shown = s.m_Channel1.m_bShow != 0;
  if (c.ch1Shown) {
    c.ch1Scale = Ch1Scale();
    Copies().Set(CScreenTexts::kCh1Scale, c.ch1Scale);
  }
  c.ch2Shown = s.m_Channel2.m_bShow != 0;
  if (c.ch2Shown) {
    c.ch2Scale = Ch2Scale();
    Copies().Set(CScreenTexts::kCh2Scale, c.ch2Scale);
  }
  // Gathered for hidden channels as well, because Paint draws these marks without looking at
  // whether the channel is shown.
  const CChannel* channels[] = {&s.m_Channel1, &s.m_Channel2};
  for (int i = 0; i < 2; ++i) {
    c.bandwidth[i] = channels[i]->m_nBandwidth;
    c.coupling[i] = channels[i]->m_nCoupling;
  }
  const int mode = s.GetAcquisitionMode();
  c.stopped = s.m_bRunning == 0;
  c.xy = IsXY(s);
  c.roll = mode == kModeRoll;
  if (!c.xy) {
    c.main = MainTimeDiv();
    Copies().Set(CScreenTexts::kMainTimeDiv, c.main);
  }
  // In X-Y and roll the second time, state, source and level keep their initial values, so a
  // change in them causes no repaint there.
  if (!c.xy && !c.roll) {
    if (mode == kModeZoom) {
      // The first 101 passes in zoom mode, counts 0 to 100, compute the text afresh. Later passes
      // use the stored text as it stands and compute it only if it is empty. A time-base index of
      // 17 with 2 zoom steps gives index 14.
      if (g_nZoomTextPaints < 101) {
        SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
        ++g_nZoomTextPaints;
      } else if (ZoomTimeDiv().empty()) {
        SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
      }
      c.second = ZoomTimeDiv();
      Copies().Set(CScreenTexts::kZoomTimeDiv, c.second);
    } else {
      c.second = s.GetStringDelayValue(2);
    }
    // While auto-scale is busy the text follows the trigger mode it keeps apart. A hidden state
    // wins over "Stop", and "Stop" over the mode; a mode other than the three below leaves the
    // text empty.
    const int sweep = s.m_bAutoScaleBusy ? s.m_nAutoScaleTriggerMode : s.GetTriggerMode();
    if (m_bRunStateHidden)
      c.state = "";
    else if (c.stopped)
      c.state = "Stop";
    else if (sweep == 1156)
      c.state = "Auto";
    else if (sweep == 1155 || sweep == 1157)
      c.state = "Trig'd";
    c.source = TriggerSourceOfType(s);
    // A source out of range is logged and leaves the level empty, and Paint then omits both tag
    // and level.
    if (c.source < 0 || c.source > 2) {
      LOG_EXCEPTION("CScopeStatusBar::Draw");
      LOG_EXCEPTION("CScopeStatusBar::Draw");
    } else if (c.source == 2) {
      s.GetTriggerLevelString(c.level);
    } else {
      // The two numberings run opposite ways: source 1 is channel 1, which this call takes as
      // index 0, and source 0 is channel 2, index 1.
      c.level = s.GetChannelTriggerLevelString(c.source == 1 ? 0 : 1);
    }
  }
  m_nLastPositionIcon = GetColorScheme().m_Colors[28] == 2 ? 162 : 133;
  // Icon id 0 stands for no trigger icon, and Paint skips the copy.
  m_nLastTriggerIcon = c.xy || c.roll ? 0 : TriggerIconId();
  c.positionIcon = m_nLastPositionIcon;
  c.triggerIcon = m_nLastTriggerIcon;
  c.batteryIcon = GetBatteryStatus().m_iState;
  return c;
}

// Compares a fresh snapshot with the one Draw last noted in m_shown, without painting.
bool CScopeStatusBar::Changed() { return m_shown.Differs(Gather()); }

// Draws at fixed screen positions; the rectangle only bounds the background fill. Texts come from
// the snapshot, while colours are read live and agree with it because Draw gathers just before
// painting.
void CScopeStatusBar::Paint(CDC* dc, const CRect& rect, const Content& c) {
  dc->SelectStockObject(platform::NULL_PEN);
  platform::CFont* oldFont = dc->SelectObject(&m_fontLarge);
  dc->SetBkMode(platform::TRANSPARENT);
  Fill(dc, rect, 0);

  // Channel tags and scales.
  Fill(dc, CRect(10, 0, 32, 25), 13);
  dc->SetTextColor(Word(5));
  dc->DrawText("1", CRect(10, 0, 32, 25), kCentred);
  if (c.ch1Shown) dc->DrawText(c.ch1Scale, CRect(40, 0, 122, 25), kLeft);
  Fill(dc, CRect(122, 0, 144, 25), 14);
  dc->SetTextColor(Word(6));
  dc->DrawText("2", CRect(122, 0, 144, 25), kCentred);
  // Word 6 serves the channel 2 tag only. In the outdoor palette it is white and word 5 black, so
  // the text colour must be put back before the scale is drawn.
  dc->SetTextColor(Word(5));
  if (c.ch2Shown) dc->DrawText(c.ch2Scale, CRect(152, 0, 226, 25), kLeft);

  // Bandwidth and coupling marks.
  dc->SelectObject(&m_fontSmall);
  for (int i = 0; i < 2; ++i) {
    const int x = i == 0 ? 98 : 210;
    if (c.bandwidth[i]) dc->DrawText("BW", CRect(x, 5, x + 25, 7), kUnclipped);
    // A coupling other than 0 or 1 gets no mark.
    if (c.coupling[i] == 0 || c.coupling[i] == 1)
      dc->DrawText(c.coupling[i] == 0 ? "AC" : "DC", CRect(x, 13, x + 25, 20), kUnclipped);
  }

  dc->SelectObject(&m_fontLarge);
  if (!c.xy) dc->DrawText(c.main, CRect(234, 0, 314, 25), kCentred);
  if (c.xy || c.roll) {
    // The state text is not gathered in these modes, so "Stop" comes from the stopped flag,
    // whether or not the run state is hidden.
    if (c.stopped) dc->DrawText("Stop", CRect(416, 0, 476, 25), kCentred);
    dc->DrawText(c.xy ? "XY" : "Roll", CRect(518, 0, 600, 25), kCentred);
  } else {
    dc->DrawText(c.second, CRect(339, 0, 416, 25), kCentred);
    dc->DrawText(c.state, CRect(416, 0, 476, 25), kCentred);
    // Trigger source tag and level.
    if (c.source >= 0 && c.source <= 2) {
      dc->DrawText(c.level, CRect(518, 0, 600, 25), kCentred);
      if (c.source == 0) {
        Fill(dc, CRect(496, 0, 518, 25), 14);
        dc->SetTextColor(Word(6));
        dc->DrawText("2", CRect(496, 0, 518, 25), kCentred);
        dc->SetTextColor(Word(5));
      } else if (c.source == 1) {
        Fill(dc, CRect(496, 0, 518, 25), 13);
        dc->DrawText("1", CRect(496, 0, 518, 25), kCentred);
      } else {
        dc->DrawText("E", CRect(496, 0, 518, 25), kCentred);
      }
    }
  }
  dc->SelectObject(oldFont);

  // The icons fill the gaps between the text boxes: 314 + 25 reaches the second time at 339, and
  // 476 + 20 reaches the source tag at 496.
  CopyIcon(dc, c.positionIcon, 314, 25);
  if (c.triggerIcon) CopyIcon(dc, c.triggerIcon, 476, 20);
  // Drawn from the live battery status; the snapshot's battery icon only serves to notice a
  // change.
  GetBatteryStatus().DrawStatusIcon(dc, 600, 0);
}

void CScopeStatusBar::Draw(CDC* dc, CRect rect) {
  const Content now = Gather();
  ShowStrip(m_strip, dc, rect, m_content, now, [&](CDC* on) { Paint(on, rect, now); });
  // Changed compares against this note, so it must hold the same snapshot that was just shown.
  m_shown.Note(*dc, rect, now);
  // The context is left as a paint leaves it.
  dc->SelectStockObject(platform::NULL_PEN);
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(Word(5));
}

// Builds the snapshot for the information line. The date text carries seconds, so the strip is
// repainted at least when the second changes between calls. The caller's text colour is part of
// the content, so a new colour repaints too.
CScopeInfoLine::Content CScopeInfoLine::Gather(COLORREF textColor) {
  CSettingArchive& s = GetSettingArchive();
  Content c;
  c.colors = Colors();
  c.textColor = textColor;
  const platform::SystemTime now = platform::GetLocalTime();
  s.m_nClockMonth = now.wMonth;
  if (s.m_nMenuCurrent == 39) {
    if (now.wSecond == 59) g_bMinuteRefreshed = false;
    // Several passes can fall within second 0; the flag lets only the first of them redraw the
    // soft keys.
    if (now.wSecond == 0 && !g_bMinuteRefreshed) {
      GetMenuManager().RedrawSoftKeyBar();
      g_bMinuteRefreshed = true;
    }
  }
  char date[80];
  std::snprintf(date, sizeof date, "%d %s %d  %.2d:%.2d:%.2d", now.wDay, s.GetStringMonth().c_str(), now.wYear,
                now.wHour, now.wMinute, now.wSecond);
  c.date = date;
  // Blanked on each pass and filled again below only if shown, so a readout that has gone leaves
  // no old text behind.
  for (auto kind : {CScreenTexts::kDeltaX, CScreenTexts::kInverseDeltaX, CScreenTexts::kDeltaY,
                    CScreenTexts::kSampleRate})
    Copies().Set(kind, "  ");
  if (s.m_Channel1.m_bShow == 1 || s.m_Channel2.m_bShow == 1) {
    c.sampleRate = "Sample Rate = " + GetStrSampleRate();
    Copies().Set(CScreenTexts::kSampleRate, c.sampleRate);
  }

  CHardwareOverlay& overlay = GetHardware().m_Overlay;
  c.cursors = CursorsShown(s);
  if (!c.cursors) {
    // Notes empty texts, so the overlay's record agrees with a line that shows no time readouts.
    overlay.NotePaintedTimeTexts({});
    return c;
  }
  const int source = s.m_nCursorSource;
  const bool xy = IsXY(s);
  const bool noSource = source == 5 && !xy;
  const std::string none = s.GetStringNone();
  // The time texts of the last frame, whose markers move with each record it draws.
  const CursorTimeTexts time = overlay.FrameTimeTexts();
  overlay.NotePaintedTimeTexts(time);
  // TimeTextsNow gives an empty text when the time markers are hidden and otherwise one starting
  // with "ΔX = ", so emptiness is enough to tell the cases apart.
  c.timeShown = !time.deltaX.empty();
  if (c.timeShown) {
    c.deltaX = time.deltaX;
    Copies().Set(CScreenTexts::kDeltaX, c.deltaX);
    c.inverse = time.inverse;
    c.inverseShown = time.inverseShown;
    Copies().Set(CScreenTexts::kInverseDeltaX, c.inverse);
  }
  // X-Y is tested before the source number, since its cursors use their own axis whatever the
  // source. There both deltas come from GetCursorOffsetYString, with 0 as second argument for ΔX
  // and 1 for ΔY.
  std::string value = none;
  if (noSource)
    value = none;
  else if (xy)
    value = s.GetCursorOffsetYString(2, 1);
  else if (source == 1 || source == 2)
    value = s.GetCursorOffsetYString(2, 0);
  else if (source == 3)
    value = s.m_nMathMode == 1 ? MathOffsetText(2) : s.GetFFTOffsetString(2);
  c.deltaY = std::string(kDeltaYHead) + " = " + value;
  Copies().Set(CScreenTexts::kDeltaY, c.deltaY);
  if (!noSource) {
    // The label goes into the gap of the brackets: 1 or 2 for a channel, M for math mode 1, F for
    // source 3 in another math mode. Without a source it stays empty and Paint leaves the gap
    // blank.
    c.label = xy ? "2" : source == 1 ? "1" : source == 2 ? "2" : s.m_nMathMode == 1 ? "M" : "F";
    Copies().Set(CScreenTexts::kDeltaYLabel, c.label);
  }
  return c;
}

CursorTimeTexts CScopeInfoLine::TimeTextsNow() {
  CSettingArchive& s = GetSettingArchive();
  if (!CursorsShown(s) || !GetMeasurement().TimeMarkersShown()) return {};
  const int source = s.m_nCursorSource;
  const bool xy = IsXY(s);
  // Source 5 is "none" in the Y-T display; in the X-Y display it stands for the
  // cursors of the figure, whose texts are shown as for a channel.
  const bool noSource = source == 5 && !xy;
  const std::string none = s.GetStringNone();
  CursorTimeTexts t;
  t.deltaX = "ΔX = " + (noSource ? none : xy ? s.GetCursorOffsetYString(2, 0) : s.GetCursorOffsetXString(2));
  // Stands in when the reciprocal is not shown, in X-Y or for source 3 in math mode 2; Gather
  // still copies it to the kept texts.
  t.inverse = t.deltaX;
  t.inverseShown = !xy && !(source == 3 && s.m_nMathMode == 2);
  if (t.inverseShown) t.inverse = "1/ΔX = " + (noSource ? none : s.GetStringCursorFreq(2));
  return t;
}

void CScopeInfoLine::Paint(CDC* dc, const CRect& r, const Content& c) {
  dc->SelectStockObject(platform::NULL_PEN);
  platform::CFont* oldFont = dc->SelectObject(&m_font);
  dc->SetBkMode(platform::TRANSPARENT);
  dc->SetTextColor(c.textColor);
  Fill(dc, r, 0);
  // RoundRect outlines with the selected pen and fills with the selected brush, so both are set
  // before the boxes are drawn.
  dc->SelectStockObject(platform::BLACK_PEN);
  CBrush face(Word(4));
  CBrush* oldBrush = dc->SelectObject(&face);
  dc->DrawText(c.date, CRect(r.right - 200, r.top, r.right - 3, r.bottom), platform::DT_RIGHT | platform::DT_VCENTER |
                                                                              platform::DT_SINGLELINE);
  // Drawn before the cursor boxes, which are filled and go over it where they overlap.
  if (!c.sampleRate.empty()) dc->DrawText(c.sampleRate, CRect(5, 409, 300, 430), kLine);
  if (c.cursors) {
    auto box = [&](int left, int right, const std::string& line) {
      dc->RoundRect(left, 410, right, 429, 2, 2);
      dc->DrawText(line, CRect(left + 5, 410, right, 429), kLine);
    };
    // Tied to the label's position: the line starts at 428 + 5 = 433 and the label at 453, 20
    // columns on, inside the brackets. Moving one means moving the other.
    constexpr int kDeltaYLeft = 428;
    if (c.timeShown) box(2, 211, c.deltaX);
    if (c.timeShown && c.inverseShown) box(215, 424, c.inverse);
    box(kDeltaYLeft, 637, c.deltaY);
    if (!c.label.empty()) {
      dc->SetTextColor(Word(5));
      dc->DrawText(c.label, CRect(453, 410, 637, 429), kLine);
      // The text log reads the box as a person does: "ΔY(2) = 2.15 V".
      dc->RecordComposedText(CRect(kDeltaYLeft + 5, 410, 637, 429),
                             "ΔY(" + c.label + ")" + c.deltaY.substr(kDeltaYHead.size()));
    }
  }
  dc->SelectObject(oldFont);
  // The old brush goes back first, so that the face brush is no longer selected when it is
  // deleted.
  dc->SelectObject(oldBrush);
  face.DeleteObject();
}

// The text colour set in the context before the call decides the line's colour. When a label is
// shown the context comes back with word 5 instead, so a caller that needs another colour must set
// it again before the next call.
void CScopeInfoLine::DrawInfoLine(CDC* dc, CRect r) {
  const Content now = Gather(dc->GetTextColor());
  ShowStrip(m_strip, dc, r, m_content, now, [&](CDC* on) { Paint(on, r, now); });
  // The context is left as a paint leaves it.
  dc->SelectStockObject(platform::BLACK_PEN);
  dc->SetBkMode(platform::TRANSPARENT);
  if (!now.label.empty()) dc->SetTextColor(Word(5));
}
