// Status bar and information line painting (GDI into the view's memory context).
#include <string>

#include "display/ColorScheme.h"
#include "display/ScopeStatusBar.h"
#include "display/StatusIcons.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "shell/BatteryStatus.h"
#include "settings/SettingArchive.h"

using platform::CBrush;
using platform::CDC;
using platform::CRect;

namespace {

constexpr int kModeZoom = 111, kModeRoll = 112, kModeXYState = 114, kFormatXY = 116;
constexpr UINT kCentred = platform::DT_CENTER | platform::DT_VCENTER;
constexpr UINT kLeft = platform::DT_LEFT | platform::DT_VCENTER;
constexpr UINT kUnclipped = platform::DT_VCENTER | platform::DT_NOCLIP;
constexpr UINT kLine = platform::DT_LEFT | platform::DT_VCENTER | platform::DT_SINGLELINE;

COLORREF Word(int w) { return GetColorScheme().m_Colors[w]; }

void Fill(CDC* dc, const CRect& r, int word) {
  CBrush brush(Word(word));
  dc->FillRect(r, &brush);
  brush.DeleteObject();
}

bool IsXY(const CSettingArchive& s) { return s.GetAcquisitionMode() == kModeXYState && s.m_nXYMode == kFormatXY; }

CScreenTexts& Copies() { return GetHardware().m_ScreenTexts; }

// The paints of the program's run that recompute the zoom time/div text every time.
int g_nZoomTextPaints = 0;
// Cleared at second 59 on the date page, set when the minute's soft-key refresh ran.
bool g_bMinuteRefreshed = false;

// The source of the current trigger type: 0 channel 2, 1 channel 1, 2 external; a type
// id of none of the six types counts as channel 1.
int TriggerSourceOfType(const CSettingArchive& s) {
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

// Copies a status icon, width x 25, to (x, 0); the bitmap is loaded for this paint only.
void CopyIcon(CDC* dc, int id, int x, int width) {
  RegisterStatusIcons();
  platform::CBitmap bitmap;
  if (!bitmap.LoadBitmap(static_cast<UINT>(id))) return;
  CDC memory;
  memory.CreateCompatibleDC(dc);
  platform::CBitmap* old = memory.SelectObject(&bitmap);
  dc->BitBlt(x, 0, width, 25, &memory, 0, 0, platform::SRCCOPY);
  memory.SelectObject(old);
  bitmap.DeleteObject();
}

}  // namespace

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
  int condition = 0;
  if (type == 0) condition = s.GetEdgeSlope();
  if (type == 1) condition = s.m_nGlitchTriggerPolarity;
  if (type == 3) condition = s.m_nNthEdgeSlope;
  for (const Row& row : kRows)
    if (row.type == type && (row.condition == 0 || row.condition == condition)) return night ? row.night : row.day;
  return 148;
}

void CScopeStatusBar::Draw(CDC* dc, CRect rect) {
  CSettingArchive& s = GetSettingArchive();
  dc->SelectStockObject(platform::NULL_PEN);  // the pen stays as set
  platform::CFont* oldFont = dc->SelectObject(&m_fontLarge);
  dc->SetBkMode(platform::TRANSPARENT);
  Fill(dc, rect, 0);

  // Channel tags and scales.
  Fill(dc, CRect(10, 0, 32, 25), 13);
  dc->SetTextColor(Word(5));
  dc->DrawText("1", CRect(10, 0, 32, 25), kCentred);
  if (s.m_Channel1.m_bShow) {
    const std::string text = Ch1Scale();
    dc->DrawText(text, CRect(40, 0, 122, 25), kLeft);
    Copies().Set(CScreenTexts::kCh1Scale, text);
  }
  Fill(dc, CRect(122, 0, 144, 25), 14);
  dc->SetTextColor(Word(6));
  dc->DrawText("2", CRect(122, 0, 144, 25), kCentred);
  dc->SetTextColor(Word(5));
  if (s.m_Channel2.m_bShow) {
    const std::string text = Ch2Scale();
    dc->DrawText(text, CRect(152, 0, 226, 25), kLeft);
    Copies().Set(CScreenTexts::kCh2Scale, text);
  }

  // Bandwidth and coupling marks.
  dc->SelectObject(&m_fontSmall);
  const CChannel* channels[] = {&s.m_Channel1, &s.m_Channel2};
  for (int c = 0; c < 2; ++c) {
    const int x = c == 0 ? 98 : 210;
    if (channels[c]->m_nBandwidth) dc->DrawText("BW", CRect(x, 5, x + 25, 7), kUnclipped);
    if (channels[c]->m_nCoupling == 0 || channels[c]->m_nCoupling == 1)
      dc->DrawText(channels[c]->m_nCoupling == 0 ? "AC" : "DC", CRect(x, 13, x + 25, 20), kUnclipped);
  }

  dc->SelectObject(&m_fontLarge);
  const int mode = s.GetAcquisitionMode();
  const bool stopped = s.m_bRunning == 0;
  const bool xy = IsXY(s);
  if (xy || mode == kModeRoll) {
    if (!xy) {
      const std::string main = MainTimeDiv();
      dc->DrawText(main, CRect(234, 0, 314, 25), kCentred);
      Copies().Set(CScreenTexts::kMainTimeDiv, main);
    }
    if (stopped) dc->DrawText("Stop", CRect(416, 0, 476, 25), kCentred);
    dc->DrawText(xy ? "XY" : "Roll", CRect(518, 0, 600, 25), kCentred);
  } else {
    const std::string main = MainTimeDiv();
    dc->DrawText(main, CRect(234, 0, 314, 25), kCentred);
    Copies().Set(CScreenTexts::kMainTimeDiv, main);
    if (mode == kModeZoom) {
      if (g_nZoomTextPaints < 101) {
        SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
        ++g_nZoomTextPaints;
      } else if (ZoomTimeDiv().empty()) {
        SetTimeDivText(s.m_nTimeBaseIndex - s.m_nZoomSteps - 1);
      }
      const std::string zoom = ZoomTimeDiv();
      dc->DrawText(zoom, CRect(339, 0, 416, 25), kCentred);
      Copies().Set(CScreenTexts::kZoomTimeDiv, zoom);
    } else {
      dc->DrawText(s.GetStringDelayValue(2), CRect(339, 0, 416, 25), kCentred);
    }

    // Run state.
    const char* state = "";
    const int sweep = s.m_bAutoScaleBusy ? s.m_nAutoScaleTriggerMode : s.GetTriggerMode();
    if (m_bRunStateHidden)
      state = "";
    else if (stopped)
      state = "Stop";
    else if (sweep == 1156)
      state = "Auto";
    else if (sweep == 1155 || sweep == 1157)
      state = "Trig'd";
    dc->DrawText(state, CRect(416, 0, 476, 25), kCentred);

    // Trigger source tag and level.
    const int source = TriggerSourceOfType(s);
    if (source < 0 || source > 2) {
      LOG_EXCEPTION("CScopeStatusBar::Draw");
      LOG_EXCEPTION("CScopeStatusBar::Draw");
    } else {
      std::string level;
      if (source == 2)
        s.GetTriggerLevelString(level);
      else
        level = s.GetChannelTriggerLevelString(source == 1 ? 0 : 1);
      dc->DrawText(level, CRect(518, 0, 600, 25), kCentred);
      if (source == 0) {
        Fill(dc, CRect(496, 0, 518, 25), 14);
        dc->SetTextColor(Word(6));
        dc->DrawText("2", CRect(496, 0, 518, 25), kCentred);
        dc->SetTextColor(Word(5));
      } else if (source == 1) {
        Fill(dc, CRect(496, 0, 518, 25), 13);
        dc->DrawText("1", CRect(496, 0, 518, 25), kCentred);
      } else {
        dc->DrawText("E", CRect(496, 0, 518, 25), kCentred);
      }
    }
  }
  dc->SelectObject(oldFont);

  m_nLastPositionIcon = GetColorScheme().m_Colors[28] == 2 ? 162 : 133;
  m_nLastTriggerIcon = xy || mode == kModeRoll ? 0 : TriggerIconId();
  CopyIcon(dc, m_nLastPositionIcon, 314, 25);
  if (m_nLastTriggerIcon) CopyIcon(dc, m_nLastTriggerIcon, 476, 20);
  GetBatteryStatus().DrawStatusIcon(dc, 600, 0);
}

void CScopeInfoLine::DrawInfoLine(CDC* dc, CRect r) {
  CSettingArchive& s = GetSettingArchive();
  dc->SelectStockObject(platform::NULL_PEN);
  platform::CFont* oldFont = dc->SelectObject(&m_font);
  dc->SetBkMode(platform::TRANSPARENT);
  Fill(dc, r, 0);

  const platform::SystemTime now = platform::GetLocalTime();
  s.m_nClockMonth = now.wMonth;
  if (s.m_nMenuCurrent == 39) {
    if (now.wSecond == 59) g_bMinuteRefreshed = false;
    if (now.wSecond == 0 && !g_bMinuteRefreshed) {
      GetMenuManager().RedrawSoftKeyBar();
      g_bMinuteRefreshed = true;
    }
  }
  char date[80];
  std::snprintf(date, sizeof date, "%d %s %d  %.2d:%.2d:%.2d", now.wDay, s.GetStringMonth().c_str(), now.wYear,
                now.wHour, now.wMinute, now.wSecond);
  Fill(dc, r, 0);
  dc->SelectStockObject(platform::BLACK_PEN);
  CBrush face(Word(4));
  CBrush* oldBrush = dc->SelectObject(&face);
  dc->DrawText(date, CRect(r.right - 200, r.top, r.right - 3, r.bottom), platform::DT_RIGHT | platform::DT_VCENTER |
                                                                              platform::DT_SINGLELINE);
  for (auto kind : {CScreenTexts::kDeltaX, CScreenTexts::kInverseDeltaX, CScreenTexts::kDeltaY,
                    CScreenTexts::kSampleRate})
    Copies().Set(kind, "  ");
  if (s.m_Channel1.m_bShow == 1 || s.m_Channel2.m_bShow == 1) {
    const std::string line = "Sample Rate = " + GetStrSampleRate();
    dc->DrawText(line, CRect(5, 409, 300, 430), kLine);
    Copies().Set(CScreenTexts::kSampleRate, line);
  }

  const int source = s.m_nCursorSource;
  const bool known = source == 1 || source == 2 || source == 3 || source == 5;
  if (IsReadoutMenu(s.m_nMenuCurrent) && s.m_bCursorReadout && known) {
    const bool xy = IsXY(s);
    // Source 5 is "none" in the Y-T display; in the X-Y display it stands for the
    // cursors of the figure, whose texts are shown as for a channel.
    const bool noSource = source == 5 && !xy;
    const std::string none = s.GetStringNone();
    auto box = [&](int left, int right, const std::string& line) {
      dc->RoundRect(left, 410, right, 429, 2, 2);
      dc->DrawText(line, CRect(left + 5, 410, right, 429), kLine);
    };
    const std::string dx = "ΔX = " + (noSource ? none : xy ? s.GetCursorOffsetYString(2, 0) : s.GetCursorOffsetXString(2));
    box(2, 211, dx);
    Copies().Set(CScreenTexts::kDeltaX, dx);
    std::string inverse = dx;
    if (!xy && !(source == 3 && s.m_nMathMode == 2)) {
      inverse = "1/ΔX = " + (noSource ? none : s.GetStringCursorFreq(2));
      box(215, 424, inverse);
    }
    Copies().Set(CScreenTexts::kInverseDeltaX, inverse);
    std::string value = none;
    if (noSource)
      value = none;
    else if (xy)
      value = s.GetCursorOffsetYString(2, 1);
    else if (source == 1 || source == 2)
      value = s.GetCursorOffsetYString(2, 0);
    else if (source == 3)
      value = s.m_nMathMode == 1 ? MathOffsetText(2) : s.GetFFTOffsetString(2);
    const std::string dy = "ΔY(  ) = " + value;
    box(428, 637, dy);
    Copies().Set(CScreenTexts::kDeltaY, dy);
    if (!noSource) {
      const char* label = xy ? "2" : source == 1 ? "1" : source == 2 ? "2" : s.m_nMathMode == 1 ? "M" : "F";
      dc->SetTextColor(Word(5));
      dc->DrawText(label, CRect(453, 410, 637, 429), kLine);
      Copies().Set(CScreenTexts::kDeltaYLabel, label);
    }
  }
  dc->SelectObject(oldFont);
  dc->SelectObject(oldBrush);
  face.DeleteObject();
}
