/*
 * Shows one measurement result as a labelled box. Refresh copies the result text from the engine;
 * Draw puts the short name and source tag before it, repaints the kept picture when something it
 * depends on has changed, copies that picture to the context and passes the same line to the
 * overlay. Draw does not fetch the result itself, so a new value appears after the next Refresh.
 */
#include "measure/MeasureReadout.h"

#include "display/ColorScheme.h"
#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "settings/SettingArchive.h"

std::string g_strMeasureShortName[33];

namespace {

// Menu pages whose cursor readouts take the readout strip while cursors are on a trace:
// cursor, display, acquire, save-recall, horizontal and the trigger pages.
constexpr int kCursorReadoutMenus[] = {20, 19, 14, 15, 22, 8, 9, 12, 10, 11, 13, 31, 29, 30};

bool CursorReadoutsShown() {
  const CSettingArchive& s = GetSettingArchive();
  const bool onTrace = s.m_nCursorSource >= 1 && s.m_nCursorSource <= 3;
  for (int menu : kCursorReadoutMenus) {
    if (s.m_nMenuCurrent == menu) return onTrace;
  }
  return false;
}

// The source tag and channel name of a readout.
struct SourceNames {
  const char* tag;
  const char* name;
};

// Power results ignore the table, and results 1, 7, 31 and 32 name two traces, so both groups are
// sorted out before the single-trace tags. Index 7 of table 1 with other source 1390 gives
// "(2->M): "; any other source gives "(2->1): ".
SourceNames NamesOf(int index, int table, int other) {
  if (index >= 27 && index <= 30) return {": ", "Power"};
  if (index == 1 || index == 7 || index == 31 || index == 32) {
    switch (table) {
      case 0: return other == 1390 ? SourceNames{"(1->M): ", "Channel[1->M]"} : SourceNames{"(1->2): ", "Channel[1->2]"};
      case 1: return other == 1390 ? SourceNames{"(2->M): ", "Channel[2->M]"} : SourceNames{"(2->1): ", "Channel[2->1]"};
      default: return other == 1389 ? SourceNames{"(M->2): ", "Channel[M->2]"} : SourceNames{"(M->1): ", "Channel[M->1]"};
    }
  }
  switch (table) {
    case 0: return {"(1): ", "Channel[1]"};
    case 1: return {"(2): ", "Channel[2]"};
    default: return {"(M): ", "Channel[M]"};
  }
}

}  // namespace

CMeasureReadout::CMeasureReadout() { m_fontReadout.CreatePointFont(100, "Arial Unicode MS"); }

CMeasureReadout::~CMeasureReadout() = default;

void CMeasureReadout::Refresh() {
  if (m_nResultIndex == 0) return;
  GetMeasurement().ReadResultText(m_strResult, m_nSourceTable, m_nResultIndex);
}

void CMeasureReadout::Draw(platform::CDC* dc, platform::CRect box) {
  if (m_nResultIndex == 0 || CursorReadoutsShown()) return;
  const CColorScheme& colors = GetColorScheme();
  const SourceNames names = NamesOf(m_nResultIndex, m_nSourceTable, m_nOtherSource);
  // The pair results 31 and 32 borrow the names of 1 and 7, as the language fills names for 1 to
  // 30 only.
  const int nameIndex = m_nResultIndex == 31 ? 1 : m_nResultIndex == 32 ? 7 : m_nResultIndex;
  m_strShortName = nameIndex >= 0 && nameIndex < 33 ? g_strMeasureShortName[nameIndex] : std::string();
  const std::string line = m_strShortName + names.tag + m_strResult;

  // Holds everything the painted box depends on, including the context's text colours, which Paint
  // uses without setting them. Anything new that Paint draws with must be added here, or an
  // outdated picture would be copied.
  Picture now{line, colors.m_Colors[0], colors.m_Colors[4], dc->GetTextColor(), dc->GetBkColor(), dc->GetBkMode()};
  // Right and bottom lie just outside the box: (0, 409)-(160, 430) has its last corner at (159,
  // 429).
  const platform::CPoint corners[4] = {{box.left, box.top}, {box.right - 1, box.top}, {box.left, box.bottom - 1},
                                       {box.right - 1, box.bottom - 1}};
  for (int i = 0; i < 4; ++i) now.corners[i] = dc->GetPixel(corners[i].x, corners[i].y);
  if (m_kept.NeedsPaint(dc, box, !(now == m_picture))) {
    // The corners start as they lie beneath the box, as when it is painted in place.
    platform::CDC* kept = m_kept.Dc();
    for (int i = 0; i < 4; ++i) kept->SetPixel(corners[i].x, corners[i].y, now.corners[i]);
    kept->SetTextColor(now.text);
    kept->SetBkColor(now.textBackground);
    kept->SetBkMode(now.textMode);
    Paint(kept, box, line);
    // Updated only after a repaint, so it describes what the kept strip holds.
    m_picture = now;
  }
  m_kept.CopyTo(dc);
  GetHardware().m_Overlay.SetReadoutText(box.left, line);
  m_strLines = std::string(names.name) + "\n" + m_strShortName + "\n" + m_strResult;
}

// The box: its background, the rounded face and the line centred in it.
void CMeasureReadout::Paint(platform::CDC* dc, const platform::CRect& box, const std::string& line) {
  using namespace platform;
  const CColorScheme& colors = GetColorScheme();
  CBrush background(colors.m_Colors[0]);
  CBrush face(colors.m_Colors[4]);
  dc->SelectObject(&m_fontReadout);
  dc->SelectObject(&background);
  // The null pen keeps the background fill without an outline; the black pen selected next
  // outlines the rounded face, which must come second to lie on top.
  dc->SelectStockObject(NULL_PEN);
  dc->Rectangle(&box);
  dc->SelectStockObject(BLACK_PEN);
  dc->SelectObject(&face);
  dc->RoundRect(&box, CPoint(2, 2));
  // Vertical centring takes effect only together with DT_SINGLELINE.
  dc->DrawText(line, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
