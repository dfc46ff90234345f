/*
 * Draws the scope logger's screen from what the logger view already holds: pixel columns,
 * readouts, statistics and dates. OnDraw hands DrawLoggerScopeData to the frame painter as a
 * callback. One pass then paints the ground, traces, header, message box, statistics and scales in
 * that order, so a later item covers an earlier one. Which quantities and statistics appear
 * follows from the item count and the statistics choice in the settings. The only view member the
 * drawing code itself assigns is m_nPlotColumns.
 */
#include "display/ColorScheme.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"
#include "storage/ImageSave.h"

using platform::CDC;
using platform::RECT;

using namespace view_text;

namespace {

constexpr UINT kWrap = platform::DT_CENTER | platform::DT_WORDBREAK;

COLORREF Word(int index) { return SchemeColor(index); }
void Line(CDC* dc, int x0, int y0, int x1, int y1) { DrawLine(dc, x0, y0, x1, y1); }

// The line number is an argument because __LINE__ in here would name this helper instead of the
// check that failed. Only a debug line is written, and the caller goes on drawing.
void ReportException(int line) {
  platform::DebugPrintf("Exception / %s(%d) / %s\r\n", "LoggerViewScreen.cpp", line, "CLoggerView::DrawLoggerScopeData");
}

}  // namespace

void CLoggerView::OnDraw(CDC* dc) {
  PaintViewFrame(dc, m_bmpFrame, [this](CDC* memory) { DrawLoggerScopeData(memory); }, m_bQuickCaptureRequest);
}

void CLoggerView::DrawLoggerScopeData(CDC* dc) {
  const CSettingArchive& s = GetSettingArchive();
  const int count = s.m_nScopeLoggerItemCount;
  const int statistics = s.m_nScopeLoggerStatistic;
  // With two quantities, 2164 shows A alone with its statistics, 2165 shows B alone with its
  // statistics, and another choice shows both without statistics. With one quantity the choice is
  // ignored and A is shown with its statistics.
  const bool showA = count == 1 || (count == 2 && statistics != 2165);
  const bool showB = count == 2 && statistics != 2164;
  const bool statsA = count == 1 || (count == 2 && statistics == 2164);
  const bool statsB = count == 2 && statistics == 2165;

  platform::CBrush background(Word(25)), plot(Word(10)), box(platform::RGB(230, 230, 230));
  platform::CPen grid(platform::PS_SOLID, 1, Word(19));
  platform::CPen trace(platform::PS_SOLID, 2, Word(11));
  // The former brush is kept for the last line, which selects it again so that no local brush is
  // still selected when it is destroyed.
  platform::CGdiObject* oldBrush = dc->SelectStockObject(platform::WHITE_BRUSH);
  DrawLoggerGround(dc, background, plot, grid, {100, 250, 400});
  dc->SelectObject(&grid);
  Line(dc, 320, 30, 320, 99);
  dc->SelectStockObject(platform::NULL_PEN);

  if (m_bScopeStopped == 1 && s.m_nScopeLoggerState == 2169) {
    if (m_nTotalSeconds == 0) ReportException(__LINE__);
    int a = 0, b = 300;
    LoggerOverviewThumb(m_nTotalSeconds, m_nWindowStart, m_nWindowEnd, a, b);
    DrawLoggerOverview(dc, a, b, grid);
  }

  if (m_dSecondsPerPixel == 0) ReportException(__LINE__);
  m_nPlotColumns = static_cast<int16_t>(ComputePlotColumns());
  const int n = m_nPlotColumns;
  if (m_nRecordCount != 0 && n > 1) {
    dc->SelectObject(&trace);
    const struct {
      bool shown;
      const int16_t* columns;
      int baseline;
    } traces[] = {{showA, m_psColumnsA.get(), 250}, {showB, m_psColumnsB.get(), 400}};
    for (const auto& t : traces) {
      if (!t.shown) continue;
      // Column i lies at x = 20 + i and its height counts upwards from the baseline: in A, a
      // height of 50 in column 1 is the point (21, 200). Entry 0 is not read and the last step
      // reads entry n, so the arrays must hold n + 1 entries.
      for (int i = 1; i < n; ++i) Line(dc, 20 + i, t.baseline - t.columns[i], 21 + i, t.baseline - t.columns[i + 1]);
    }
    // The null pen lets the boxes below be filled without an outline, and frees the local trace
    // pen before it is destroyed.
    dc->SelectStockObject(platform::NULL_PEN);
  }

  dc->SelectObject(&m_fontHeader);
  dc->SetTextColor(Word(5));
  dc->SelectObject(&box);
  dc->Rectangle(5, 5, 60, 25);
  dc->DrawText(m_bScopeStopped == 0 ? m_strRunning : m_strStopped, RECT{5, 5, 60, 25}, kCentred);
  dc->DrawText(m_strStarted, RECT{70, 5, 150, 25}, kLeft);
  dc->DrawText(m_strStartDate, RECT{155, 5, 410, 25}, kSingle);
  dc->DrawText(FormatTotalTime(1), RECT{320, 5, 540, 25}, kSingle);

  dc->SelectObject(&m_fontValue);
  if (showA) dc->DrawText(m_strReadoutA, RECT{70, 30, 320, 90}, kLeft);
  if (showB) dc->DrawText(m_strReadoutB, RECT{370, 30, 620, 90}, kLeft);

  dc->SelectObject(&m_fontLabel);
  dc->SelectObject(&background);
  // Fills with the brush and writes with the font selected at the time of the call, so both must
  // be selected before each group of labels.
  auto label = [&](const RECT& at, const std::string& text, UINT format) {
    dc->Rectangle(at.left, at.top, at.right, at.bottom);
    dc->DrawText(text, at, format);
  };
  if (showA) label(RECT{60, 82, 240, 100}, GetQuantityLabelA(), kCentred);
  if (showB) label(RECT{360, 82, 520, 100}, GetQuantityLabelB(), kCentred);

  if (m_bMessage == 1) {
    static const std::string kUnknown(28, '?');
    const std::string* texts[] = {&m_strLimitMessage, &m_strUsbDetecting, &m_strUsbStorageReady, &m_strUsbRemoved,
                                  &m_strPrinterReady};
    dc->RoundRect(&m_rcMessage, platform::CPoint(10, 10));
    // The message id is an index into texts, so the order of that table matters. An id outside 0
    // to 4 shows 28 question marks instead of reading past the table.
    dc->DrawText(m_nMessageId >= 0 && m_nMessageId <= 4 ? *texts[m_nMessageId] : kUnknown, m_rcMessage, kCentred);
  }

  // The statistics block of a quantity: labels at x, values at x + 50, times at t.
  auto block = [&](int x, int right, int valueX, int timeX, int timeRight, float max, float min, float avg,
                   int maxTime, int minTime, bool b) {
    // Rows are 22 pixels high from y = 30: maximum at 30, minimum at 52, average at 74. Only the
    // first two get a time, as an average belongs to no single moment.
    dc->SelectObject(&m_fontStatistics);
    const std::string* labels[] = {&m_strMax, &m_strMin, &m_strAvg};
    const float values[] = {max, min, avg};
    for (int row = 0; row < 3; ++row) {
      const int top = 30 + 22 * row;
      dc->DrawText(*labels[row], RECT{x, top, right, top + 22}, kLeft);
      dc->DrawText(b ? FormatScopeValueB(values[row], 0) : FormatScopeValueA(values[row], 0),
                   RECT{valueX, top, valueX + 130, top + 22}, kRight);
    }
    dc->SelectObject(&m_fontLabel);
    dc->DrawText(FormatElapsed(maxTime), RECT{timeX, 30, timeRight, 52}, kLeft);
    dc->DrawText(FormatElapsed(minTime), RECT{timeX, 52, timeRight, 74}, kLeft);
  };
  // The statistics fill the half of the header without a readout: A's stand to the right of its
  // readout, B's to the left.
  if (statsA) block(330, 640, 380, 520, 640, m_fMaxA, m_fMinA, m_fAvgA, m_nMaxTimeA, m_nMinTimeA, false);
  if (statsB) block(30, 320, 80, 220, 320, m_fMaxB, m_fMinB, m_fAvgB, m_nMaxTimeB, m_nMinTimeB, true);

  dc->SelectObject(&m_fontTraceLabel);
  dc->SelectObject(&background);
  if (showA) label(RECT{525, 163, 635, 213}, GetQuantityLabelA(), kWrap);
  if (showB) label(RECT{525, 313, 635, 363}, GetQuantityLabelB(), kWrap);

  dc->SelectObject(&m_fontScale);
  if (showA) {
    // Format 0 is DT_LEFT with DT_TOP, so a text starts at the upper left corner of its rectangle.
    dc->DrawText(FormatScopeValueA(m_fTopA, 0), RECT{525, 101, 630, 126}, 0);
    dc->DrawText(FormatScopeValueA(m_fBottomA, 0), RECT{525, 231, 630, 251}, 0);
  }
  if (showB) {
    dc->DrawText(FormatScopeValueB(m_fTopB, 0), RECT{525, 251, 630, 276}, 0);
    dc->DrawText(FormatScopeValueB(m_fBottomB, 0), RECT{525, 381, 630, 401}, 0);
  }

  dc->SelectObject(&m_fontLabel);
  dc->DrawText(FormatElapsedShort(0), RECT{19, 405, 119, 426}, kCentred);
  dc->DrawText(FormatElapsedShort(1), RECT{421, 405, 521, 426}, kCentred);
  dc->SelectObject(oldBrush);
}
