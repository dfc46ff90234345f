/*
 * Paints the meter logger screen in layers: DrawMeterLoggerScreen lays the ground and grid first,
 * then the overview bar of a stopped log, the trace or the READY countdown, and last the header,
 * readings and scale texts. Positions are fixed pixels, with the plot spanning x 20 to 520 and y
 * 100 to 400. What to show comes from the settings archive and the logger view; the plot column
 * count is written back to the latter. Later layers rely on the pen and brush that earlier ones
 * leave selected, so their order matters.
 */
#include <algorithm>

#include "display/ColorScheme.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

using platform::CDC;
using platform::RECT;

using namespace view_text;

namespace {

COLORREF Word(int index) { return SchemeColor(index); }
void Line(CDC* dc, int x0, int y0, int x1, int y1) { DrawLine(dc, x0, y0, x1, y1); }

// The meter-logger functions whose first samples are discarded (READY countdown).
bool CountsDown(int function) {
  static constexpr int kFunctions[] = {1347, 1348, 1349, 1350, 1351, 1374};
  return std::find(std::begin(kFunctions), std::end(kFunctions), function) != std::end(kFunctions);
}

}  // namespace

// The thumb of the overview bar: the window's part of the 300-pixel track.
void LoggerOverviewThumb(int total, int start, int end, int& a, int& b) {
  if (total == 0) {
    a = 0, b = 300;
    return;
  }
  // Integer arithmetic truncates: a total of 3600 with a window from 900 to 1800 gives width 75, a
  // = 75 and b = 150. The minimum of 2 keeps a short window in a long log visible, and the clamps
  // below hold both ends inside the track.
  const int width = std::max((end - start) * 300 / total, 2);
  a = start * 300 / total;
  b = a + width;
  a = std::max(a, 0);
  b = std::min(b, 300);
}

// Track, outside parts, middle mark and raised frame of the overview bar.
void DrawLoggerOverview(CDC* dc, int a, int b, platform::CPen& gridPen) {
  platform::CBrush ground(Word(10)), outside(Word(21));
  platform::CPen dark(platform::PS_SOLID, 1, platform::RGB(100, 100, 100));
  platform::CPen light(platform::PS_SOLID, 1, platform::RGB(150, 150, 150));
  dc->SelectObject(&gridPen);
  dc->SelectObject(&ground);
  dc->Rectangle(120, 405, 420, 425);
  dc->SelectStockObject(platform::NULL_PEN);
  dc->SelectObject(&outside);
  dc->Rectangle(120, 405, 120 + a, 425);
  dc->Rectangle(120 + b, 405, 420, 425);
  dc->SelectObject(&gridPen);
  Line(dc, 270, 405, 270, 425);
  dc->SelectObject(&dark);
  Line(dc, 120 + a, 404, 120 + b, 404);
  Line(dc, 120 + a, 404, 120 + a, 425);
  Line(dc, 119 + a, 426, 121 + b, 426);
  Line(dc, 121 + b, 403, 121 + b, 426);
  dc->SelectObject(&light);
  Line(dc, 119 + a, 403, 121 + b, 403);
  Line(dc, 119 + a, 403, 119 + a, 426);
  Line(dc, 120 + a, 425, 120 + b, 425);
  Line(dc, 120 + b, 404, 120 + b, 425);
  dc->SelectStockObject(platform::NULL_PEN);
}

void CMeterView::DrawMeterLoggerScreen(CDC* dc) {
  const CSettingArchive& s = GetSettingArchive();
  CLoggerView& log = *GetLoggerView();
  platform::CBrush background(Word(25)), plot(Word(10));
  platform::CPen grid(platform::PS_SOLID, 1, Word(19));
  // Selecting a stock brush here serves to obtain the brush the caller had, which the last line
  // puts back in place of the local ones.
  platform::CGdiObject* oldBrush = dc->SelectStockObject(platform::WHITE_BRUSH);
  DrawLoggerGround(dc, background, plot, grid, {100, 400});

  platform::CBrush outside(Word(21));
  if (log.m_bMeterStopped == 1 && s.m_nMeterLoggerState == 2171) {
    int a = 0, b = 300;
    LoggerOverviewThumb(log.m_nTotalSeconds, log.m_nWindowStart, log.m_nWindowEnd, a, b);
    DrawLoggerOverview(dc, a, b, grid);
    // Replaces the brush that DrawLoggerOverview left selected, which was local to that call, with
    // one that lives until this method ends.
    dc->SelectObject(&outside);
  }

  const int n = log.ComputePlotColumns();
  log.m_nPlotColumns = static_cast<int16_t>(n);
  platform::CPen trace(platform::PS_SOLID, 2, Word(11));
  if (log.m_nRecordCount != 0) {
    dc->SelectObject(&trace);
    // The countdown needs at least two columns and a skip count up to 6: 0 shows READY 6 and 6
    // shows READY 0. From 7 on the trace is drawn instead.
    if (n > 1 && CountsDown(s.m_nMeterLoggerFunction) && log.m_nMeterSkip <= 6) {
      dc->Rectangle(155, 135, 380, 205);
      dc->SelectObject(&m_fontLogLarge);
      dc->SetTextColor(Word(11));
      dc->DrawText(platform::Format("READY %d", 6 - log.m_nMeterSkip), RECT{155, 135, 380, 205}, kCentred);
    } else {
      // n columns give n - 1 segments, using entries 1 to n; entry 0 is not read. With n = 2 the
      // one segment runs from x 21 to x 22. Values are pixel heights above the bottom edge at y
      // 400.
      for (int x = 22; x <= 20 + n; ++x)
        Line(dc, x - 1, 400 - log.m_psMeterColumns[x - 21], x, 400 - log.m_psMeterColumns[x - 20]);
    }
  }
  dc->SelectStockObject(platform::NULL_PEN);

  const int language = s.m_nLanguage;
  // The state label is wider for three languages, and the other header texts start relative to its
  // right edge r: with r = 140 the date starts at x 215, or at 180 for languages 1212 to 1215.
  const int r = language == 1207 || language == 1208 || language == 1211 ? 200 : 140;
  const bool eastAsian = language >= 1212 && language <= 1215;
  const bool relative = s.m_MeterData.IsRelative();
  dc->SelectObject(&m_fontLogHeader);
  dc->SetTextColor(Word(5));
  const RECT labelBox{5, 5, r, 25};
  dc->FillSolidRect(&labelBox, platform::RGB(230, 230, 230));
  const std::string& state = log.m_bMeterStopped == 0 ? (relative ? m_strStartRelOn : m_strStartRelOff)
                                                      : (relative ? m_strStopRelOn : m_strStopRelOff);
  dc->DrawText(state, RECT{5, 5, r, 25}, kCentred);
  dc->DrawText(m_strStarted, RECT{r + 2, 5, 400, 25}, kLeft);
  dc->DrawText(log.m_strStartDate, RECT{r + (eastAsian ? 40 : 75), 5, 420, 25}, kSingle);
  dc->DrawText(log.FormatTotalTime(1), RECT{r + 225, 5, 590, 25}, kSingle);

  dc->SelectObject(&m_fontLogLarge);
  dc->DrawText(log.FormatLastMeterValue(0, 0), RECT{70, 30, 320, 90}, kLeft);

  if (m_bMessage != 0) {
    const std::string* texts[] = {&m_strMsgLimit, &m_strMsgUsbDetect, &m_strMsgUsbStorage, &m_strMsgUsbRemoved,
                                  &m_strMsgUsbPrinter};
    dc->SelectObject(&m_fontLogSmall);
    dc->SelectObject(&background);
    dc->RoundRect(&m_rcLogMessage, platform::CPoint(10, 10));
    const std::string unknown(28, '?');
    // A message number outside 0 to 4 must not index the table, so question marks are shown for
    // it.
    dc->DrawText(m_nMessage >= 0 && m_nMessage <= 4 ? *texts[m_nMessage] : unknown, m_rcLogMessage, kCentred);
  }

  dc->SelectObject(&m_fontLogLabel);
  dc->DrawText(m_strMaxLabel, RECT{330, 30, 640, 52}, kLeft);
  dc->DrawText(m_strMinLabel, RECT{330, 52, 640, 74}, kLeft);
  dc->DrawText(m_strAvgLabel, RECT{330, 74, 640, 96}, kLeft);
  // An overflow value in the minimum is shown as zero instead of being formatted as a reading.
  const float minimum = CLoggerView::IsOverflowValue(log.m_fMeterMin) ? 0.0f : log.m_fMeterMin;
  dc->DrawText(log.FormatMeterValue(log.m_fMeterMax, 0, 0), RECT{380, 30, 510, 52}, kRight);
  dc->DrawText(log.FormatMeterValue(minimum, 0, 0), RECT{380, 52, 510, 74}, kRight);
  dc->DrawText(log.FormatMeterValue(log.m_fMeterAvg, 0, 0), RECT{380, 74, 510, 96}, kRight);

  dc->SelectObject(&m_fontLogSmall);
  dc->DrawText(CLoggerView::FormatElapsed(log.m_nMeterMaxTime), RECT{520, 30, 640, 52}, kLeft);
  dc->DrawText(CLoggerView::FormatElapsed(log.m_nMeterMinTime), RECT{520, 52, 640, 74}, kLeft);

  dc->SelectObject(&m_fontLogFunction);
  const RECT functionBox{525, 238, 635, 263};
  dc->FillSolidRect(&functionBox, Word(25));
  dc->DrawText(log.GetMeterFunctionLabel(), RECT{525, 238, 635, 263}, kCentred);

  dc->SelectObject(&m_fontLogScale);
  dc->DrawText(log.FormatMeterValue(log.m_fMeterTop, 0, 0), RECT{525, 101, 630, 126}, 0);
  dc->DrawText(log.FormatMeterValue(log.m_fMeterBottom, 0, 0), RECT{525, 381, 630, 401}, 0);

  dc->SelectObject(&m_fontLogSmall);
  dc->DrawText(log.FormatElapsedShort(0), RECT{19, 405, 119, 426}, platform::DT_CENTER);
  dc->DrawText(log.FormatElapsedShort(1), RECT{421, 405, 521, 426}, platform::DT_CENTER);
  dc->SelectObject(oldBrush);
}
