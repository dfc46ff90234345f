#include "menu/ButtonActionCursor.h"

#include <algorithm>
#include <utility>

#include "menu/ButtonActionMath.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

// Cursor sources.
constexpr int kSourceOff = 0;
constexpr int kSourceCh1 = 1;
constexpr int kSourceCh2 = 2;
constexpr int kSourceAnalyzer = 3;
constexpr int kSourceNone = 4;
constexpr int kSourceOn = 5;

constexpr int kAxisX = 0;
constexpr int kAxisY = 1;

constexpr int kModeMain = 110;
constexpr int kModeZoom = 111;
constexpr int kModeRoll = 112;
constexpr int kModeXY = 114;
constexpr int kFormatYT = 115;
constexpr int kFormatXY = 116;

constexpr int kKeyXUp = 38;
constexpr int kKeyXDown = 79;
constexpr int kKeyYUp = 65;
constexpr int kKeyYDown = 40;

bool IsXYDisplay(const CSettingArchive& s) { return s.GetAcquisitionMode() == kModeXY && s.m_nXYMode == kFormatXY; }

// The analyser trace can carry the cursors: math or FFT on, and not in roll mode.
bool AnalyzerUsable(const CSettingArchive& s) { return s.m_nMathMode != 0 && s.GetAcquisitionMode() != kModeRoll; }

// ---- Source key

enum class When { XY, Ch1, Ch2, Analyzer, Always };
enum class Also { Nothing, AxisXHidden, Hidden };

struct SourceRow {
  uint32_t option;
  When when;
  int source;
  Also also;
};

// The first matching row of the option reached decides.
constexpr SourceRow kSourceRows[] = {
    {1068, When::XY, kSourceOff, Also::Nothing},       {1068, When::Ch1, kSourceCh1, Also::Nothing},
    {1068, When::Ch2, kSourceCh2, Also::Nothing},      {1068, When::Analyzer, kSourceAnalyzer, Also::Nothing},
    {1068, When::Always, kSourceNone, Also::AxisXHidden},
    {1069, When::XY, kSourceOff, Also::Nothing},       {1069, When::Ch2, kSourceCh2, Also::Nothing},
    {1069, When::Analyzer, kSourceAnalyzer, Also::Nothing}, {1069, When::Always, kSourceOff, Also::Hidden},
    {1070, When::XY, kSourceOff, Also::Nothing},       {1070, When::Analyzer, kSourceAnalyzer, Also::Nothing},
    {1070, When::Always, kSourceOff, Also::Hidden},
    {2120, When::Always, kSourceOff, Also::Hidden},
    {2135, When::Always, kSourceNone, Also::Hidden},
    {2176, When::XY, kSourceCh2, Also::Nothing},       {2176, When::Ch1, kSourceCh1, Also::Nothing},
    {2176, When::Ch2, kSourceCh2, Also::Nothing},      {2176, When::Analyzer, kSourceAnalyzer, Also::Nothing},
    {2176, When::Always, kSourceNone, Also::AxisXHidden},
};

bool Holds(When when, const CSettingArchive& s) {
  switch (when) {
    case When::XY: return IsXYDisplay(s);
    case When::Ch1: return s.m_Channel1.m_bShow != 0;
    case When::Ch2: return s.m_Channel2.m_bShow != 0;
    case When::Analyzer: return AnalyzerUsable(s);
    case When::Always: return true;
  }
  return false;
}

// ---- Moving the cursors

// The window of the moving positions: the smaller and the larger limit.
template <typename T>
struct Window {
  T low, high;
};

Window<double> XWindow(CSettingArchive& s) {
  if (IsXYDisplay(s)) {
    const double centre = s.m_Channel1.m_nPosition;
    return {centre - 256.0, centre + 256.0};
  }
  const double delay = s.GetDelay();
  double factor = 1.0;
  if (s.GetAcquisitionMode() == kModeZoom)
    for (int k = s.CalcOffsetTimeBaseIndex() + 1; k <= s.m_nTimeBaseIndex; ++k) factor *= k % 3 == 1 ? 2.5 : 2.0;
  return {(-300.0 - delay) * factor, (300.0 - delay) * factor};
}

Window<int> YWindow(const CSettingArchive& s) {
  int zero = 0;
  switch (s.m_nCursorSource) {
    case kSourceCh1: zero = s.m_Channel1.m_nPosition; break;
    case kSourceCh2: zero = s.m_Channel2.m_nPosition; break;
    case kSourceAnalyzer:
      zero = s.m_nMathMode == 1 ? s.m_nMathOffset : s.m_nMathMode == 2 ? s.m_nFFTOffset : 0;
      break;
    default: return {0, 0};
  }
  return {-192 - zero, 192 - zero};
}

// A position on the axis the key moves, seen from the direction of travel: the limit it
// moves towards (far) and the one it moves away from (near).
template <typename T>
struct Travel {
  int dir;
  T far, near;
  bool Between(T p) const { return std::min(far, near) < p && p < std::max(far, near); }
  bool AtOrBeyondFar(T p) const { return dir * (p - far) >= 0; }
  bool AtOrBeyondNear(T p) const { return dir * (p - near) <= 0; }
  bool BeyondNear(T p) const { return dir * (p - near) < 0; }
};

template <typename T>
Travel<T> MakeTravel(Window<T> w, int dir) {
  return dir > 0 ? Travel<T>{dir, w.high, w.low} : Travel<T>{dir, w.low, w.high};
}

// One cursor: true when it reached the far limit (the notice is due).
template <typename T>
bool MoveSingle(T& p, const Travel<T>& t, T step) {
  if (t.Between(p)) {
    p += t.dir * step;
  } else if (t.AtOrBeyondNear(p)) {
    p = t.near + t.dir * T{1};
  } else {
    p = t.far;
    return true;
  }
  return false;
}

// The pair: true when the notice is due.
template <typename T>
bool MovePair(T& p1, T& p2, const Travel<T>& t, T step) {
  const bool far1 = t.AtOrBeyondFar(p1), far2 = t.AtOrBeyondFar(p2);
  const auto both = [&] {
    p1 += t.dir * step;
    p2 += t.dir * step;
  };
  // Puts the one nearer to the window on the limit; the other keeps its distance.
  const auto onLimit = [&](T limit, bool firstNearer) {
    T& nearer = firstNearer ? p1 : p2;
    T& other = firstNearer ? p2 : p1;
    other = limit + (other - nearer);
    nearer = limit;
  };
  if (t.Between(p1) && t.Between(p2)) {
    both();
  } else if (far1 != far2) {
    both();
  } else if (far1 && p1 == p2) {
    p1 = p2 = t.far;
    return true;
  } else if (far1) {
    onLimit(t.far, t.dir * (p1 - p2) < 0);
    return true;
  } else if (t.BeyondNear(p1) && t.BeyondNear(p2) && p1 != p2) {
    onLimit(t.near, t.dir * (p1 - p2) > 0);
  } else {
    both();
  }
  return false;
}

// Moves one cursor (0 or 1) on the axis; true when the notice is due.
bool MoveCursor(CSettingArchive& s, int which, bool xAxis, int dir, int step) {
  if (xAxis) {
    double p = which == 0 ? s.m_dCursorX1 : s.m_dCursorX2;
    const bool notice = MoveSingle(p, MakeTravel(XWindow(s), dir), static_cast<double>(step));
    which == 0 ? s.SetCursorX1(p) : s.SetCursorX2(p);
    return notice;
  }
  int p = which == 0 ? s.m_nCursorY1 : s.m_nCursorY2;
  const bool notice = MoveSingle(p, MakeTravel(YWindow(s), dir), step);
  which == 0 ? s.SetCursorY1(p) : s.SetCursorY2(p);
  return notice;
}

bool MoveCursorPair(CSettingArchive& s, bool xAxis, int dir, int step) {
  if (xAxis) {
    double p1 = s.m_dCursorX1, p2 = s.m_dCursorX2;
    const bool notice = MovePair(p1, p2, MakeTravel(XWindow(s), dir), static_cast<double>(step));
    s.SetCursorX1(p1);
    s.SetCursorX2(p2);
    return notice;
  }
  int p1 = s.m_nCursorY1, p2 = s.m_nCursorY2;
  const bool notice = MovePair(p1, p2, MakeTravel(YWindow(s), dir), step);
  s.SetCursorY1(p1);
  s.SetCursorY2(p2);
  return notice;
}

}  // namespace

// ===== Option keys

uint32_t option_key::Current(const CScopeButton& key) {
  if (key.m_nIndex < 0 || static_cast<size_t>(key.m_nIndex) >= key.m_vecOption.size()) return 0;
  return key.m_vecOption[static_cast<size_t>(key.m_nIndex)].first;
}

void option_key::StepBack(CScopeButton& key) {
  const auto count = static_cast<int32_t>(key.m_vecOption.size());
  if (count) key.m_nIndex = (key.m_nIndex + count - 1) % count;
}

bool option_key::PopupVisible() {
  platform::CDialog* current = GetPopupManager().m_pCurrent;
  return current && current->IsWindowVisible();
}

// ===== Source key

void CDisplayCursor::Action() {
  CSettingArchive& s = GetSettingArchive();
  const uint32_t option = option_key::Current(*this);
  for (const SourceRow& row : kSourceRows) {
    if (row.option != option || !Holds(row.when, s)) continue;
    s.SetCursorSource(row.source, 1);
    if (row.also == Also::AxisXHidden) s.m_nCursorMode = kAxisX;
    if (row.also != Also::Nothing) s.m_bCursorReadout = 0;
    return;
  }
  LOG_EXCEPTION("CDisplayCursor::Action");
}

void CDisplayCursor::Update() {
  CSettingArchive& s = GetSettingArchive();
  s.m_bMeasureOn = 0;
  const bool xy = IsXYDisplay(s);
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  // The source, the option shown (0 none) and the shown flag (-1 unchanged).
  const auto show = [&](int source, uint32_t option, int shown) {
    if (source != s.m_nCursorSource) s.SetCursorSource(source, 1);
    if (option) SelectById(option);
    if (shown >= 0) s.m_bCursorReadout = shown;
  };
  switch (s.m_nCursorSource) {
    case kSourceCh1:
      if (xy) show(kSourceCh2, 2176, -1);
      else show(kSourceCh1, ch1 ? 1068 : ch2 ? 1069 : 0, 1);
      break;
    case kSourceCh2:
      if (xy) show(kSourceCh2, 2176, 1);
      else if (ch2) show(kSourceCh2, 1069, 1);
      else if (ch1) show(kSourceCh1, 1068, 1);
      else show(kSourceNone, 2120, 0);
      break;
    case kSourceAnalyzer: show(kSourceAnalyzer, xy ? 2176 : 1070, 1); break;
    case kSourceNone: show(kSourceNone, 2120, 0); break;
    case kSourceOff: show(kSourceOff, 2135, 0); break;
    case kSourceOn: show(kSourceOn, 2176, 1); break;
    default: break;
  }
}

// ===== Axis key

void CCursorMode::Action() {
  CSettingArchive& s = GetSettingArchive();
  switch (option_key::Current(*this)) {
    case 2000: s.m_nCursorMode = kAxisX; break;
    case 2001: s.m_nCursorMode = s.m_nCursorSource == kSourceNone ? kAxisX : kAxisY; break;
    default: LOG_EXCEPTION("CCursorMode::Action"); break;
  }
  GetMenuManager().RedrawSoftKeyBar();
}

void CCursorMode::Update() {
  static constexpr const char* kCaptions[2][3] = {{"X1", "X2", "X1X2"}, {"Y1", "Y2", "Y1Y2"}};
  const bool y = GetSettingArchive().m_nCursorMode != kAxisX;
  SelectById(y ? 2001 : 2000);
  for (int i = 0; i < 3; ++i)
    if (m_pCursorKey[i]) m_pCursorKey[i]->SetCaption(kCaptions[y][i]);
  if (!g_pActiveButton || g_pActiveButton->GetCaption() == "     ") g_pActiveButton = m_pCursorKey[0];
}

// ===== Cursor keys

void CCursorOffsetKey::Action() {
  CSettingArchive& s = GetSettingArchive();
  const auto which = static_cast<short>(m_nWhich);
  if (s.m_nCursorMode == kAxisY) s.SetSelectedYCursor(which);
  else s.SetSelectedXCursor(which);
}

void CCursorOffsetKey::KeyUp(int) { m_nRepCnt = 0; }

void CCursorOffsetKey::Update() {
  CSettingArchive& s = GetSettingArchive();
  const int source = s.m_nCursorSource;
  const int mode = s.GetAcquisitionMode();
  const bool axisX = s.m_nCursorMode == kAxisX;
  const bool timeDisplay = s.m_nXYMode == kFormatYT || mode == kModeMain || mode == kModeZoom || mode == kModeRoll;
  if (!timeDisplay) {
    // In the X-Y display both pairs are levels.
    m_strValue = source == kSourceOff ? s.GetStringNone() : s.GetCursorOffsetYString(m_nWhich, axisX ? 0 : 1);
  } else if (axisX) {
    const bool traced = source == kSourceCh1 || source == kSourceCh2 || source == kSourceAnalyzer;
    m_strValue = traced ? s.GetCursorOffsetXString(m_nWhich) : s.GetStringNone();
  } else if (source == kSourceCh1 || source == kSourceCh2) {
    m_strValue = s.GetCursorOffsetYString(m_nWhich, 0);
  } else if (source == kSourceAnalyzer && s.m_nMathMode == 1) {
    if (const MathFamily* family = FindMathFamily(s.m_nMathFunction)) m_strValue = (s.*family->offsetText)(m_nWhich);
  } else if (source == kSourceAnalyzer) {
    m_strValue = s.GetFFTOffsetString(m_nWhich);
  } else {
    m_strValue = s.GetStringNone();
  }
}

void CCursorOffsetKey::StampNotice() {
  m_stNotice = platform::GetLocalTime();
  GetSettingArchive().SetCursorNoticeTime(m_stNotice);
}

void CCursorOffsetKey::Move(int key, const char* where) {
  int dir = 0;
  bool xAxis = false;
  switch (key) {
    case kKeyXUp: dir = 1, xAxis = true; break;
    case kKeyXDown: dir = -1, xAxis = true; break;
    case kKeyYUp: dir = 1; break;
    case kKeyYDown: dir = -1; break;
    default: LOG_EXCEPTION(where); return;
  }
  ++m_nRepCnt;
  CSettingArchive& s = GetSettingArchive();
  // The single keys rest while the cursors are off; the pair key does not look.
  const bool moves = xAxis == (s.m_nCursorMode == kAxisX) && (m_nWhich == 2 || s.m_nCursorSource != kSourceOff);
  if (moves) {
    const bool notice = m_nWhich == 2 ? MoveCursorPair(s, xAxis, dir, m_nRepCnt)
                                      : MoveCursor(s, m_nWhich, xAxis, dir, m_nRepCnt);
    if (notice) StampNotice();
  }
  GetMenuManager().RedrawSoftKeyBar();
}

void CCursorOffset1::KeyDown(int key) { Move(key, "CCursorOffset1::KeyDown"); }
void CCursorOffset2::KeyDown(int key) { Move(key, "CCursorOffset2::KeyDown"); }
void CCursorOffset12::KeyDown(int key) { Move(key, "CCursorOffset12::KeyDown"); }
