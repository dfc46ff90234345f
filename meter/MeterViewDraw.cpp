/*
 * Paints the meter screen on a memory DC: status box, reading and icons, then either a bar graph
 * with scale and markers or the absolute and reference values, and last the statistics. Bar and
 * markers turn a value into a position through Percent and PercentPixels. HoldWanted and
 * HoldApplies tell the bar, scale and markers whether to draw live figures or the ones kept from
 * an earlier paint, so painting also writes members. Drawing order matters: the status box leaves
 * the text colour that later texts use, and the maximum marker must come before the minimum one,
 * which moves out of its way.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "display/ColorScheme.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "meter/LoggerView.h"
#include "meter/MeterView.h"
#include "platform/BitmapResource.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"
#include "storage/ImageSave.h"

using platform::CDC;
using platform::RECT;

namespace {

// These are the numbers GetMeterFunction returns, so they must stay equal to the ones used by the
// settings and by the command table of the module link.
constexpr int kVoltDc = 1171, kVoltAc = 1172, kVoltAcDc = 1173, kDiode = 1178, kContinuity = 1179;
constexpr int kCelsius = 1180, kFahrenheit = 1181;
constexpr UINT kSingleCentre = view_text::kSingleCentre;
constexpr UINT kSingleLeft = view_text::kSingle;

// The centre and top of the maximum marker drawn last.
int g_nMaxMarkCentre = -1000;
int g_nMaxMarkTop = 0;

// Entry 0 is the background of this screen and entry 5 its ink; the paused status box swaps the
// two.
COLORREF Word(int index) { return SchemeColor(index); }
// Night vision is read from the colour scheme itself: entry 28 must be exactly 2, any other value
// selects the day pictures.
bool NightVision() { return GetColorScheme().m_Colors[28] == 2; }

// The meter screen's icons: ordinary and night-vision pictures.
enum Icon { kIconAc, kIconAcDc, kIconDc, kIconHighVoltage, kIconCaution, kIconOverRange };
struct IconIds {
  UINT day, night;
};
// Indexed by Icon, so the rows must keep the order of the enum: kIconAc takes 168 by day and 169
// at night.
constexpr IconIds kIcons[] = {{168, 169}, {170, 171}, {172, 173}, {174, 151}, {241, 242}, {180, 181}};

// Draws the picture with pen strokes on a new square surface of 23 or 50 pixels. The coordinates
// below are fixed for these sizes, so another size needs other strokes.
platform::SurfacePtr IconPicture(Icon icon, bool night) {
  using platform::RGB;
  const int size = icon == kIconOverRange ? 23 : 50;
  const COLORREF ground = icon == kIconOverRange ? (night ? RGB(0, 0, 0) : RGB(0, 0, 200))
                                                 : (night ? RGB(0, 0, 0) : RGB(230, 230, 230));
  const COLORREF ink = night ? RGB(255, 0, 0) : (icon == kIconOverRange ? RGB(255, 255, 255) : RGB(0, 0, 0));
  auto surface = std::make_shared<platform::Surface>(size, size, ground);
  CDC dc(surface, {0, 0}, platform::CRect(0, 0, size, size));
  platform::CPen pen(platform::PS_SOLID, 3, ink);
  dc.SelectObject(&pen);
  auto sine = [&](int top) {
    dc.MoveTo(6, top);
    // The 38 steps of 0.165 add up to 6.27 radians, which is about one full period, with a swing
    // of 8 pixels to either side of `top`.
    for (int x = 6; x <= 44; ++x) dc.LineTo(x, top + static_cast<int>(std::lround(8 * std::sin((x - 6) * 0.165))));
  };
  auto line = [&](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };
  auto triangle = [&] {
    line(25, 5, 45, 43);
    line(45, 43, 5, 43);
    line(5, 43, 25, 5);
  };
  switch (icon) {
    case kIconAc: sine(25); break;
    case kIconAcDc: line(6, 14, 44, 14); sine(32); break;
    case kIconDc:
      line(6, 20, 44, 20);
      // Four dashes of 6 pixels, starting at x = 6, 16, 26 and 36, form the broken line below the
      // solid one.
      for (int x = 6; x < 44; x += 10) line(x, 30, x + 6, 30);
      break;
    case kIconHighVoltage: triangle(); line(28, 16, 21, 28); line(21, 28, 29, 28); line(29, 28, 22, 39); break;
    case kIconCaution: triangle(); line(25, 17, 25, 31); line(25, 36, 25, 38); break;
    case kIconOverRange: line(5, 5, 16, 11); line(16, 11, 5, 17); break;
  }
  return surface;
}

// Called at every paint, but the initialiser of the static runs only once, so the pictures are
// built at the first paint.
void RegisterMeterIcons() {
  static const bool registered = [] {
    // The loop relies on kIconAc being the first and kIconOverRange the last enumerator; a new
    // icon belongs between them and needs its row in kIcons.
    for (int icon = kIconAc; icon <= kIconOverRange; ++icon) {
      platform::RegisterBitmapResource(kIcons[icon].day, IconPicture(static_cast<Icon>(icon), false));
      platform::RegisterBitmapResource(kIcons[icon].night, IconPicture(static_cast<Icon>(icon), true));
    }
    return true;
  }();
  (void)registered;
}

UINT IconId(Icon icon) { return NightVision() ? kIcons[icon].night : kIcons[icon].day; }

// Pixels of a percentage on a scale of `length` pixels, truncated toward zero; kept in
// a range that an int holds whatever the value (the statistics start from +-9.9E+37).
int PercentPixels(int length, double percent) {
  // The clamp has to come before the cast, because converting a double beyond the range of int is
  // undefined. For example, 500 pixels at 33.3 percent give 166.5 and so 166, and -33.3 percent
  // gives -166.
  const double pixels = std::clamp(length * percent * 0.01, -100000.0, 100000.0);
  return static_cast<int>(pixels);
}

}  // namespace

// ===== Paint

void CMeterView::OnDraw(CDC* dc) {
  // Must come before the frame is painted, since DrawIcons and DrawBar ask for the pictures by
  // their resource number.
  RegisterMeterIcons();
  PaintViewFrame(dc, m_bmpFrame, [this](CDC* memory) { DrawMeterScreen(memory); }, GetLoggerView()->m_bQuickCaptureRequest);
}

void CMeterView::DrawMeterScreen(CDC* memory) {
  CSettingArchive& s = GetSettingArchive();
  // Logger kind 1 has a screen of its own. Nothing below runs for it, so the held values and
  // marker positions stay as the last meter paint left them.
  if (s.m_nLoggerKind == 1) return DrawMeterLoggerScreen(memory);
  memory->FillSolidRect(&m_rcView, Word(0));
  DrawStatusBox(memory);
  // No text colour is set here: the reading relies on DrawStatusBox having left entry 5 selected.
  memory->SelectObject(&m_fontReading);
  memory->DrawText(m_strReading, &m_rcReading, platform::DT_RIGHT | platform::DT_SINGLELINE);
  DrawIcons(memory);
  if (!s.m_MeterData.IsRelative()) {
    DrawBar(memory);
    DrawBarScale(memory);
    DrawMarkers(memory);
  } else {
    // Labels and values share one rectangle, labels at the left and values at the right, so both
    // texts need the same number of lines to stay side by side.
    memory->SelectObject(&m_fontStatistics);
    memory->DrawText("Abs\r\nRef", &m_rcRelative, platform::DT_LEFT);
    memory->DrawText(m_strAbsolute + "\r\n" + m_strReference, &m_rcRelative, platform::DT_RIGHT);
  }
  DrawStatistics(memory);
}

void CMeterView::DrawStatusBox(CDC* dc) {
  const RECT box{5, 5, 60, 25};
  dc->SelectObject(&m_fontStatus);
  if (m_bRunning != 0) {
    dc->SetTextColor(Word(5));
    dc->DrawText(m_strStart, box, kSingleCentre);
  } else {
    dc->FillSolidRect(&box, Word(5));
    dc->SetTextColor(Word(0));
    dc->DrawText(m_strPause, box, kSingleCentre);
  }
  // Undoes the inverted colour of the paused box, for the status text and for whatever is drawn
  // after this method.
  dc->SetTextColor(Word(5));
  dc->DrawText(ReadStatusText(), RECT{65, 5, 380, 25}, kSingleLeft);
}

void CMeterView::DrawIcons(CDC* dc) {
  const int function = GetSettingArchive().GetMeterFunction();
  auto draw = [&](Icon icon, const RECT& at) {
    DrawBitmap(dc, IconId(icon), at.left, at.top, at.right - at.left, at.bottom - at.top);
  };
  if (function == kVoltAc) draw(kIconAc, m_rcCouplingIcon);
  if (function == kVoltDc) draw(kIconDc, m_rcCouplingIcon);
  if (function == kVoltAcDc) draw(kIconAcDc, m_rcCouplingIcon);
  const bool volts = function == kVoltAc || function == kVoltDc || function == kVoltAcDc;
  // The limits themselves do not count: a reading of 30.0 shows no icon, 30.1 or -30.1 does. The
  // caution icon below can share the rectangle because it belongs to the temperature functions.
  if (volts && (m_dReading > 30.0 || m_dReading < -30.0)) draw(kIconHighVoltage, m_rcWarningIcon);
  if ((function == kCelsius || function == kFahrenheit) && m_bOverload != 0) draw(kIconCaution, m_rcWarningIcon);
}

// ===== Bar graph

bool CMeterView::HoldWanted() const {
  // With the secondary value on, the poll cycle keeps switching the module between V AC and
  // frequency, and each frequency reply would make bar and scale jump. When only HoldWanted is
  // true, the drawing methods store the live figures; when HoldApplies is true, they draw the
  // stored ones.
  const CSettingArchive& s = GetSettingArchive();
  const int function = s.GetMeterFunction();
  return (function == kVoltAc || function == kVoltAcDc) && s.m_MeterData.IsSecondaryOn();
}

// Reply function 4 stands for a FREQ reply. PollStep sets the phase to 0 when it configures V AC,
// so the figures may still be the old ones then, and in phase 1 they stay held while a reply is
// awaited.
bool CMeterView::HoldApplies() const {
  return HoldWanted() &&
         (m_nReplyFunction == 4 || m_nSecondaryPhase == 0 || (m_nSecondaryPhase == 1 && m_bAwaitingReply != 0));
}

double CMeterView::Percent(double value) const {
  const int function = GetSettingArchive().GetMeterFunction();
  if (function == kCelsius) value += 50;
  if (function == kFahrenheit) value += 58;
  return value / m_dFullScale * 100;
}

void CMeterView::DrawBar(CDC* dc) {
  const int function = GetSettingArchive().GetMeterFunction();
  dc->SelectObject(&m_fontRange);
  dc->SetTextColor(Word(5));
  std::string range;
  if (function != kDiode && function != kContinuity) range = m_bAutoRange != 0 ? m_strAutoRange : m_strManualRange;
  if (function == kCelsius || function == kFahrenheit) range.clear();
  dc->DrawText(range, &m_rcRange, kSingleCentre);

  const bool bipolar = IsBipolarFunction();
  // A bipolar bar has 250 pixels on either side of x = 295, a unipolar one 500 pixels from x = 45.
  // A bipolar reading of -40 percent gives n = -100 and a bar from 195 to 295.
  const int length = bipolar ? 250 : 500;
  const int lower = bipolar ? -250 : 0;
  const int offset = bipolar ? 250 : 0;
  double percent = Percent(m_dReading);
  if (HoldApplies()) {
    percent = m_dHeldBarPct;
  } else if (HoldWanted()) {
    m_dHeldBarPct = percent;
  }
  // Keeps the bar on the scale; a negative value on a unipolar scale becomes 0 and leaves the bar
  // empty. The result also fits the 16-bit member below.
  const int n = std::clamp(PercentPixels(length, percent), lower, length);
  m_nBarLength = static_cast<int16_t>(n);
  const int x0 = offset + 45;
  const RECT bar{std::min(x0, x0 + n), 175, std::max(x0, x0 + n), 198};
  dc->FillSolidRect(&bar, Word(11));
  // Tests the percentage before clamping, as the bar itself never gets longer than the scale.
  if (percent > 100 && m_bOverload == 0)
    DrawBitmap(dc, IconId(kIconOverRange), m_rcOverRange.left, m_rcOverRange.top, 23, 23);
}

void CMeterView::DrawBarScale(CDC* dc) {
  const int function = GetSettingArchive().GetMeterFunction();
  const bool bipolar = IsBipolarFunction();
  const bool hold = HoldApplies();
  // The held label, prefix and unit are taken together, so that the numbers always match the unit
  // printed beside them.
  const double scale = hold ? m_dHeldScaleLabel : m_dScaleLabel;
  const std::string& prefix = hold ? m_strHeldPrefix : m_strPrefix;
  const std::string& unit = hold ? m_strHeldUnit : m_strUnit;
  platform::CPen pen(platform::PS_SOLID, 5, Word(5));
  platform::CPen* oldPen = dc->SelectObject(&pen);
  dc->SetTextColor(Word(5));
  auto line = [&](int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
  };
  // Draws a text and, for index 0 to 6, also keeps it in m_strScale: 0 is the left end, 1 to 4 the
  // inner labels, 5 the right end, 6 the unit. Index -1 only draws.
  auto text = [&](int index, const std::string& value, const RECT& at, UINT format) {
    dc->DrawText(value, at, format);
    if (index >= 0) SetGuarded(m_strScale[index], value);
  };
  line(45, 175, 45, 225);
  line(45, 200, 545, 200);

  dc->SelectObject(&m_fontScaleEnd);
  std::string left = "0";
  if (bipolar) left = platform::Format("-%d", static_cast<int>(scale));
  if (function == kCelsius) left = "-50";
  if (function == kFahrenheit) left = "-58";
  text(0, left, RECT{0, 220, 90, 260}, kSingleCentre);

  // Short ticks stand every 50 pixels from x = 95 to 495. The fifth lies at 295, the zero of a
  // bipolar scale, and is drawn at full height there.
  for (int i = 1; i <= 9; ++i) {
    if (bipolar && i == 5) {
      line(295, 175, 295, 225);
    } else {
      line(45 + 50 * i, 200, 45 + 50 * i, 220);
    }
  }

  dc->SelectObject(&m_fontScale);
  static constexpr double kBipolarSteps[] = {-0.6, -0.2, 0.2, 0.6};
  for (int k = 0; k < 4; ++k) {
    // Labels stand at every second tick, thus at 20, 40, 60 and 80 percent. With scale 1000 a
    // unipolar range shows 200 to 800 and a bipolar one -600, -200, 200 and 600. Celsius spreads
    // 1050 degrees from -50 and shows 160, 370, 580 and 790.
    double value = (k + 1) * scale * 0.2;
    if (bipolar) value = scale * kBipolarSteps[k];
    if (function == kCelsius) value = (scale + 50) * 0.2 * (k + 1) - 50;
    if (function == kFahrenheit) value = (scale + 58) * 0.2 * (k + 1) - 58;
    text(1 + k, platform::Format("%d", static_cast<int>(value)), RECT{100 + 100 * k, 220, 195 + 100 * k, 250},
         kSingleCentre);
  }
  line(545, 175, 545, 225);
  // The pen is a local object, so the DC must get its old pen back before this method ends.
  dc->SelectObject(oldPen);

  dc->SelectObject(&m_fontScaleEnd);
  if (bipolar) text(-1, "0", RECT{250, 220, 340, 260}, kSingleCentre);
  text(5, platform::Format("%d", static_cast<int>(scale)), RECT{500, 220, 590, 260}, kSingleCentre);
  text(6, prefix + unit, RECT{550, 175, 625, 225}, kSingleLeft);
  // Stored after drawing and only from live figures; storing during a hold would replace the V AC
  // scale with that of the frequency reply.
  if (!hold && HoldWanted()) {
    m_dHeldScaleLabel = m_dScaleLabel;
    m_strHeldPrefix = m_strPrefix;
    m_strHeldUnit = m_strUnit;
  }
}

// ===== Markers

void CMeterView::DrawMarkers(CDC* dc) {
  const bool bipolar = IsBipolarFunction();
  const int length = bipolar ? 250 : 500;
  const int offset = bipolar ? 250 : 0;
  // Without samples the average counts as 0, which avoids dividing by zero.
  double percents[3] = {Percent(m_dMax), Percent(m_dMin), Percent(m_nAvgCount != 0 ? m_dSum / m_nAvgCount : 0.0)};
  // Same order as `percents`: maximum, minimum, average.
  double* held[3] = {&m_dHeldMaxPct, &m_dHeldMinPct, &m_dHeldAvgPct};
  const bool hold = HoldApplies();
  for (int i = 0; i < 3; ++i) {
    if (hold) {
      percents[i] = *held[i];
    } else if (HoldWanted()) {
      *held[i] = percents[i];
    }
  }
  const struct {
    const std::string& label;
    int top;
    int color;
    // 0 puts the pointer on top of the box, 1 below it.
    int side;
    int16_t& pixels;
  } markers[] = {
      {m_strMaxLabel, 206, 9, 0, m_nMaxMarkX},
      {m_strMinLabel, 206, 8, 0, m_nMinMarkX},
      {m_strAvgLabel, 177, 8, 1, m_nAvgMarkX},
  };
  for (int i = 0; i < 3; ++i) {
    const int pixels = PercentPixels(length, percents[i]);
    // The index doubles as the marker kind, so the maximum (0) is placed before the minimum (1)
    // looks up its position.
    DrawMarker(i, dc, markers[i].label, offset + 45 + pixels, markers[i].top, Word(markers[i].color), markers[i].side);
    // PercentPixels may return up to 100000 either way, more than 16 bits hold.
    markers[i].pixels = static_cast<int16_t>(std::clamp(pixels, -32768, 32767));
  }
}

// Draws a filled box with its label and a small pointer at the value's position. Near an end of
// the scale the box stops and the pointer turns sideways, to show that the value lies at or beyond
// that end.
void CMeterView::DrawMarker(int kind, CDC* dc, const std::string& label, int x, int top, COLORREF color, int side) {
  const int w = m_rcMarker.right - m_rcMarker.left;
  const int h = m_rcMarker.bottom - m_rcMarker.top;
  platform::CBrush brush(color);
  platform::CBrush* oldBrush = dc->SelectObject(&brush);
  platform::CFont* oldFont = dc->SelectObject(&m_fontMarker);
  const COLORREF oldText = dc->SetTextColor(Word(10));
  // Boxes whose centres are less than one width apart would overlap, so the minimum moves down by
  // the box height plus 3 pixels, the room its pointer takes.
  if (kind == 1 && x > g_nMaxMarkCentre - w && x < g_nMaxMarkCentre + w) top += h + 3;
  // A pointer column of 2 * half + 1 pixels at column cx, centred on row cy.
  auto column = [&](int cx, int cy, int half) {
    for (int y = cy - half; y <= cy + half; ++y) dc->SetPixel(cx, y, color);
  };
  auto row = [&](int cy, int cx, int half) {
    for (int px = cx - half; px <= cx + half; ++px) dc->SetPixel(px, cy, color);
  };
  const int middle = top + h / 2;
  // Keeps the left edge of the box at 51, which leaves columns 50, 49 and 48 for a pointer of 5, 3
  // and 1 pixels aimed left. The right end mirrors this with columns 540 to 542.
  if (x < w / 2 + 51) {
    x = w / 2 + 51;
    column(50, middle, 2), column(49, middle, 1), column(48, middle, 0);
  } else if (x > 539 - w / 2) {
    x = 539 - w / 2;
    column(540, middle, 2), column(541, middle, 1), column(542, middle, 0);
  } else if (side == 0) {
    row(top - 3, x, 0), row(top - 2, x, 1), row(top - 1, x, 2);
  } else {
    row(top + h + 2, x, 0), row(top + h + 1, x, 1), row(top + h, x, 2);
  }
  // Recorded after x was limited, so the minimum is compared with the place where the box really
  // stands.
  if (kind == 0) {
    g_nMaxMarkCentre = x;
    g_nMaxMarkTop = top;
  }
  const RECT box{x - w / 2, top, x + w / 2, top + h};
  dc->FillRect(&box, &brush);
  dc->DrawText(label, box, kSingleCentre);
  // Colour, font and brush go back in place before the local brush is destroyed.
  dc->SetTextColor(oldText);
  dc->SelectObject(oldFont);
  dc->SelectObject(oldBrush);
}

// ===== Statistics

void CMeterView::DrawStatistics(CDC* dc) {
  dc->SetTextColor(Word(5));
  dc->SelectObject(&m_fontStatistics);
  // The three labels pair up with the three values by line, as in the relative display. Only
  // maximum and minimum have a time.
  dc->DrawText("Max\r\nMin\r\nAvg", &m_rcStatistics, platform::DT_LEFT);
  dc->DrawText(m_strMax + "\r\n" + m_strMin + "\r\n" + m_strAvg, &m_rcStatistics, platform::DT_RIGHT);
  DrawFittedText(dc, m_fontTime, m_strMaxTime, m_rcMaxTime, platform::DT_LEFT);
  DrawFittedText(dc, m_fontTime, m_strMinTime, m_rcMinTime, platform::DT_LEFT);
}
