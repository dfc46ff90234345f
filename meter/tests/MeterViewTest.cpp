// The meter view's screens, keys, timers and status messages, the meter-function popup,
// and the logger view's show and hide, keys, screen and busy animation, on virtual time
// without windows: the views paint into a surface and their window hooks are recorded.
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <thread>

#include "display/ColorScheme.h"
#include "lang/LanguageText.h"
#include "menu/MenuManager.h"
#include "menu/ScopeButton.h"
#include "meter/LoggerView.h"
#include "meter/MeterSourceDlg.h"
#include "meter/MeterView.h"
#include "meter/tests/LoggerTestSupport.h"
#include "platform/BitmapResource.h"
#include "shell/ScopeView.h"

extern int g_nMeterKeyHold;
extern int g_nMeterRepCnt;
extern int g_nMeterPreChar;

namespace meter_test {
namespace {

using platform::SurfacePtr;

class TestMeterView : public CMeterView {
 public:
  std::vector<std::pair<UINT, UINT>> timersStarted;
  std::vector<UINT> timersStopped;

 protected:
  void StartTimer(UINT id, UINT periodMs) override { timersStarted.emplace_back(id, periodMs); }
  void StopTimer(UINT id) override { timersStopped.push_back(id); }
  BOOL WriteToModule(std::string_view) override { return TRUE; }
};

// Menu pages and soft keys that count their presses.
class MenuKeys {
 public:
  MenuKeys() {
    CMenuManager& menus = GetMenuManager();
    for (size_t i = 0; i < kMenuPageCount; ++i) menus.m_pPage[i] = &m_pages[i];
    for (int i = 0; i < 5; ++i) menus.m_pScopeButton[i] = &m_softKeys[i];
  }
  ~MenuKeys() {
    CMenuManager& menus = GetMenuManager();
    std::fill(std::begin(menus.m_pPage), std::end(menus.m_pPage), nullptr);
    std::fill(std::begin(menus.m_pScopeButton), std::end(menus.m_pScopeButton), nullptr);
  }
  static int Presses() { return GetMenuManager().m_nButtonPresses; }

 private:
  CScopeButton m_pages[kMenuPageCount];
  CScopeButton m_softKeys[5];
};

class MeterViewTest : public MeterFixture {
 protected:
  MeterViewTest() {
    GetColorScheme().SetIndoorColors();
    GetColorScheme().m_Colors[28] = 1;
    Settings().m_MeterData.m_nSecondary = 1341;  // no secondary readout
    g_nMeterKeyHold = g_nMeterRepCnt = g_nMeterPreChar = 0;
    m_view.ReloadLabels();
    m_view.ResetMeterStatistics();
    GetLoggerView()->m_bBusy = 0;
    GetScopeView().m_bSaveBusy = 0;
  }
  SurfacePtr Paint() {
    auto surface = std::make_shared<platform::Surface>(640, 480);
    platform::CDC dc(surface, {0, 0}, platform::CRect(0, 0, 640, 480));
    m_view.OnDraw(&dc);
    return surface;
  }
  // The function and one reading on a 1.0 full scale; the statistics far from the bar's start.
  void Reading(int function, double value) {
    Settings().m_nMeterFunction = function;
    m_view.m_dFullScale = 1.0;
    m_view.m_dScaleLabel = 1.0;
    m_view.m_dReading = value;
  }
  static COLORREF Word(int word) { return GetColorScheme().m_Colors[word]; }
  void Key(UINT key) { m_view.OnGlobalKeyDown(key, 0); }
  void Release(UINT key) { m_view.OnKeyRelease(key, 0); }

  TestMeterView m_view;
};

TEST_F(MeterViewTest, BarLengthFollowsTheReadingWithinItsScale) {
  const struct {
    int function;
    double reading;
    int length;
    std::vector<int> barColumns, emptyColumns;
    bool arrow;
  } cases[] = {
      {1172, 1.0, 500, {50, 300, 540}, {30, 550}, false},     // 100 %: 500 px ending at x = 545
      {1172, 1.2, 500, {50, 300}, {30, 550}, true},           // above full scale: the arrow
      {1171, -1.0, -250, {50, 200, 290}, {40, 300, 400}, false},  // signed: left of 295 to x = 45
      {1171, -3.0, -250, {50, 290}, {40, 300}, false},
      {1171, 0.5, 125, {300, 410}, {290, 425}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reading);
    Reading(c.function, c.reading);
    const SurfacePtr screen = Paint();
    EXPECT_EQ(m_view.m_nBarLength, c.length);
    for (int x : c.barColumns) EXPECT_EQ(screen->GetPixel(x, 176), Word(11)) << x;
    for (int x : c.emptyColumns) EXPECT_NE(screen->GetPixel(x, 176), Word(11)) << x;
    // The over-range arrow's blue ground at the bar's right end.
    EXPECT_EQ(screen->GetPixel(521, 176) == platform::RGB(0, 0, 200), c.arrow);
  }
}

TEST_F(MeterViewTest, MarkersKeepTheirBoxesOnTheScaleAndTheMinimumMovesBelowTheMaximum) {
  Reading(1172, 0.5);
  m_view.m_dMax = 0.03;  // centre 60: moved to 81, box 51..111 with a left pointer
  m_view.m_dMin = 0.05;  // centre 70: within a box width of the maximum
  m_view.m_dSum = 0.9;
  m_view.m_nAvgCount = 1;
  const SurfacePtr screen = Paint();
  EXPECT_EQ(m_view.m_nMaxMarkX, 15);
  EXPECT_EQ(m_view.m_nMinMarkX, 25);
  EXPECT_EQ(screen->GetPixel(52, 207), Word(9));
  EXPECT_EQ(screen->GetPixel(110, 207), Word(9));
  EXPECT_NE(screen->GetPixel(112, 207), Word(9));
  for (int y = 213; y <= 217; ++y) EXPECT_EQ(screen->GetPixel(50, y), Word(9)) << y;
  EXPECT_EQ(screen->GetPixel(48, 215), Word(9));
  // The minimum's box starts 21 pixels lower, at 227.
  EXPECT_EQ(screen->GetPixel(52, 228), Word(8));
  EXPECT_NE(screen->GetPixel(52, 225), Word(8));
  // A reset maximum (-9.9E+37) stays inside the scale.
  m_view.ResetMeterStatistics();
  Paint();
  EXPECT_LT(m_view.m_nMaxMarkX, 0);
}

TEST_F(MeterViewTest, RelativeModeHidesBarScaleAndRange) {
  Reading(1172, 0.8);
  m_view.m_bAutoRange = 1;
  Settings().m_MeterData.m_nRelative = 1192;
  const SurfacePtr screen = Paint();
  for (int y = 155; y < 260; ++y)
    for (int x = 310; x < 620; ++x) ASSERT_EQ(screen->GetPixel(x, y), Word(0)) << x << "," << y;
  // The statistics block is still drawn.
  bool text = false;
  for (int y = 290; y < 420 && !text; ++y)
    for (int x = 40; x < 300 && !text; ++x) text = screen->GetPixel(x, y) == Word(5);
  EXPECT_TRUE(text);
}

TEST_F(MeterViewTest, NightVisionTakesTheDarkIcons) {
  Reading(1172, 40.0);  // V AC over 30 V: coupling and high-voltage icons
  m_view.m_dFullScale = 100.0;
  for (bool night : {false, true}) {
    GetColorScheme().m_Colors[28] = night ? 2 : 1;
    const SurfacePtr screen = Paint();
    const SurfacePtr coupling = platform::FindBitmapResource(night ? 169 : 168);
    const SurfacePtr warning = platform::FindBitmapResource(night ? 151 : 174);
    ASSERT_TRUE(coupling && warning);
    EXPECT_EQ(screen->GetPixel(516, 58), coupling->GetPixel(0, 0));
    EXPECT_EQ(screen->GetPixel(581 + 25, 58 + 5), warning->GetPixel(25, 5));
  }
  EXPECT_NE(platform::FindBitmapResource(168)->GetPixel(0, 0), platform::FindBitmapResource(169)->GetPixel(0, 0));
}

TEST_F(MeterViewTest, ScaleTextsOfTemperatureAndSignedFunctions) {
  Reading(1180, 100.0);
  m_view.m_dFullScale = 1050;
  m_view.m_dScaleLabel = 1000;
  Paint();
  const char* celsius[] = {"-50", "160", "370", "580", "790", "1000"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m_view.ReadScaleText(i), celsius[i]);
  Reading(1171, 1.0);
  m_view.m_dScaleLabel = 10;
  Paint();
  const char* signedScale[] = {"-10", "-6", "-2", "2", "6", "10"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m_view.ReadScaleText(i), signedScale[i]);
}

TEST_F(MeterViewTest, ClockTextShowsStartAndElapsedTime) {
  Settings().m_nLanguage = 1210;
  m_clock.Advance(90061ull * 1000);
  m_view.OnTimer(TIMER_METER_CLOCK);
  EXPECT_EQ(m_view.ReadStatusText(), m_view.m_strStarted + " 11 Dez 2026  08:30:05  (01:01:01:01)");
  m_clock.Advance(100ull * 86400 * 1000 - 90061ull * 1000);
  m_view.OnTimer(TIMER_METER_CLOCK);
  EXPECT_EQ(m_view.ReadStatusText(), m_view.m_strStarted + " 11 Dez 2026  08:30:05  (00:00:00:00)");
}

// A paint of part of the view (a new reading's rectangle, the clock's status bar, the
// statistics, a piece across the soft keys) draws its frame only over that part: the part
// comes out exactly as in a paint of the whole view, whatever the kept frame showed
// before (a night-vision paint), and the rest keeps what it showed.
TEST_F(MeterViewTest, APaintOfPartOfTheViewDrawsItsFrameOnlyThere) {
  Reading(1172, 0.5);
  m_view.m_dMax = 0.8;
  m_view.SetReadingText(0.5);
  const SurfacePtr whole = Paint();
  const COLORREF stale = platform::RGB(1, 2, 3);
  const platform::CRect areas[] = {m_view.m_rcReading, m_view.m_rcStatusBar, m_view.m_rcStatistics,
                                   platform::CRect(100, 200, 400, 470)};
  for (const platform::CRect& area : areas) {
    auto corners = [](const platform::CRect& r) { return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}; };
    SCOPED_TRACE(testing::PrintToString(corners(area)));
    GetColorScheme().SetNightVisionColors();
    Paint();
    GetColorScheme().SetIndoorColors();
    auto screen = std::make_shared<platform::Surface>(640, 480, stale);
    platform::CDC dc(screen, {0, 0}, area);
    m_view.OnDraw(&dc);
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        wrong += screen->GetPixel(x, y) != (area.PtInRect({x, y}) ? whole->GetPixel(x, y) : stale);
    EXPECT_EQ(wrong, 0);
    platform::CRect framed;
    platform::CBitmap frame;
    int quickRequest = 0;
    PaintViewFrame(&dc, frame, [&](platform::CDC* memory) { framed = memory->GetClipBox(); }, quickRequest);
    EXPECT_EQ(corners(framed), corners(area));
  }
}

// A time stamp wider than its field (a CJK month name) is drawn smaller, never cut.
TEST_F(MeterViewTest, TimeStampsFitTheirFieldsInEveryLanguage) {
  const COLORREF ink = Word(5);
  auto inkColumns = [&](const SurfacePtr& screen, const platform::RECT& field) {
    int first = -1, last = -1;
    for (int x = field.left; x < field.right; ++x)
      for (int y = field.top; y < field.bottom; ++y)
        if (screen->GetPixel(x, y) == ink) {
          if (first < 0) first = x;
          last = x;
        }
    return std::make_pair(first, last);
  };
  for (const char* stamp : {"at 13 Dez 2026  06:09:12", "at 13 \u5341\u4e8c\u6708 2026  06:09:12",
                            "at 13 \u0434\u0435\u043a\u0430\u0431\u0440\u044f 2026  06:09:12 WWWW"}) {
    SCOPED_TRACE(stamp);
    m_view.m_strMaxTime = stamp;
    m_view.m_strMinTime = stamp;
    const SurfacePtr screen = Paint();
    for (const platform::RECT& field : {m_view.m_rcMaxTime, m_view.m_rcMinTime}) {
      const auto [first, last] = inkColumns(screen, field);
      EXPECT_GE(first, field.left);
      EXPECT_LT(last, field.right - 3);  // the last digit ends inside the field
    }
  }
}

TEST_F(MeterViewTest, StatusMessageOneStaysOthersVanish) {
  m_view.ShowStatusMessage(1);
  m_view.OnTimer(TIMER_METER_MESSAGE);
  EXPECT_EQ(m_view.m_bMessage, 1);
  m_view.ShowStatusMessage(2);
  EXPECT_EQ(m_view.timersStarted.back(), std::make_pair(TIMER_METER_MESSAGE, 3000u));
  m_view.OnTimer(TIMER_METER_MESSAGE);
  EXPECT_EQ(m_view.m_bMessage, 0);
  EXPECT_EQ(m_view.timersStopped.back(), TIMER_METER_MESSAGE);
}

TEST_F(MeterViewTest, RunStopTogglesPollingInThePlainMeter) {
  Key(85);
  EXPECT_EQ(m_view.m_bRunning, 0);
  EXPECT_EQ(m_view.timersStopped, (std::vector<UINT>{TIMER_METER_CLOCK, TIMER_METER_POLL}));
  Key(85);
  EXPECT_EQ(m_view.m_bRunning, 1);
  EXPECT_EQ(m_view.timersStarted, (std::vector<std::pair<UINT, UINT>>{{TIMER_METER_POLL, 400}, {TIMER_METER_CLOCK, 100}}));
  // The paused status box is filled with the text colour.
  Key(85);
  EXPECT_EQ(Paint()->GetPixel(6, 6), Word(5));
}

TEST_F(MeterViewTest, LoggerConfirmationLetsOnlyF4AndF5Through) {
  MenuKeys keys;
  Settings().m_nMenuCurrent = 41;
  const int before = MenuKeys::Presses();
  for (UINT key : {77u, 53u, 55u, 85u, 37u, 51u, 72u}) {
    Key(key);
    Release(key);
  }
  EXPECT_EQ(MenuKeys::Presses(), before);
  EXPECT_EQ(m_view.m_bRunning, 1);
  Key(50);
  Key(71);
  EXPECT_EQ(MenuKeys::Presses(), before + 2);
}

TEST_F(MeterViewTest, HeldSaveKeySavesOnceAndTheTapOpensTheImageMenu) {
  MenuKeys keys;
  Settings().m_nMeterLoggerSaveLocation = 1539;
  m_log.Clear();
  const int before = MenuKeys::Presses();
  for (int i = 0; i < 12; ++i) Key(72);
  Release(72);
  auto saves = [&] {
    const std::string text = m_log.Text();
    int n = 0;
    for (size_t at = text.find("imgDateSavePath"); at != std::string::npos; at = text.find("imgDateSavePath", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(MenuKeys::Presses(), before);
  Key(72);
  Release(72);
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(MenuKeys::Presses(), before + 1);
}

TEST_F(MeterViewTest, KeysAreDroppedWhileASaveRuns) {
  m_view.m_bProgress = 1;
  Key(85);
  EXPECT_EQ(m_view.m_bRunning, 1);
  m_view.m_bProgress = 0;
}

// A screen save asked for in the scope view is pending until the draw pass serves it:
// meanwhile the meter view drops its keys.
TEST_F(MeterViewTest, KeysAreDroppedWhileAScopeSaveIsPending) {
  MenuKeys keys;
  Settings().m_nQuickPrint = 1539;  // the hardcopy key saves to internal memory
  CScopeView& scope = GetScopeView();
  scope.HardcopyLongPress();
  Key(85);
  EXPECT_EQ(m_view.m_bRunning, 1);
  scope.m_bQuickCaptureRequest = scope.m_bScaleTextRequest = scope.m_bSaveBusy = 0;  // served
  Key(85);
  EXPECT_EQ(m_view.m_bRunning, 0);
}

TEST_F(MeterViewTest, MeterLoggerScreenCountsDownReadyThenDrawsTheTrace) {
  CLoggerView& logger = *GetLoggerView();
  Settings().m_nLoggerKind = 1;
  Settings().m_nMeterLoggerFunction = 1347;
  std::fill_n(logger.m_psMeterColumns.get(), kLoggerColumns, int16_t{150});
  std::fill_n(logger.m_pfMeter.get(), 10, 1.0f);
  logger.m_nRecordCount = 10;
  logger.m_nWindowStart = 0;
  logger.m_dSecondsPerPixel = 1;
  logger.m_bMeterStopped = 0;
  const COLORREF trace = Word(11);
  for (int skip : {3, 7}) {
    logger.m_nMeterSkip = skip;
    const SurfacePtr screen = Paint();
    EXPECT_EQ(logger.m_nPlotColumns, 8);
    // READY box outline, or the trace at 150 pixels above the bottom line.
    EXPECT_EQ(screen->GetPixel(200, 135) == trace, skip <= 6) << skip;
    EXPECT_EQ(screen->GetPixel(25, 250) == trace, skip > 6) << skip;
  }
  Settings().m_nLoggerKind = 0;
  logger.m_nRecordCount = 0;
}

// The meter-logger header in every language: the "started" label ends before the start
// date's place (35 pixels further left in the East Asian languages), and the date ends
// before the total time's. The date's ink is what a paint with the date adds to one
// without it.
// Puts the texts' language back as a test found it, however the test ends: the setting,
// the language libraries of the device root and the texts the menus and the view load
// from them.
class LanguageRestore {
 public:
  LanguageRestore(TestMeterView& view, std::filesystem::path fontFolder)
      : m_view(view), m_fontFolder(std::move(fontFolder)), m_language(GetSettingArchive().m_nLanguage),
        m_hadFonts(std::filesystem::exists(m_fontFolder)) {}
  ~LanguageRestore() {
    GetSettingArchive().m_nLanguage = m_language;
    if (!m_hadFonts) std::filesystem::remove_all(m_fontFolder);
    GetMenuManager().SetLanguage();
    m_view.ReloadLabels();
  }
  LanguageRestore(const LanguageRestore&) = delete;
  LanguageRestore& operator=(const LanguageRestore&) = delete;

 private:
  TestMeterView& m_view;
  std::filesystem::path m_fontFolder;
  int16_t m_language;
  bool m_hadFonts;
};

TEST_F(MeterViewTest, MeterLoggerHeaderTextsStandApartInEveryLanguage) {
  const LanguageRestore restore(m_view, m_root.Host("NAND Flash/Font"));
  CLoggerView& logger = *GetLoggerView();
  Settings().m_nLoggerKind = 1;
  logger.m_nRecordCount = 0;
  const COLORREF ground = Word(25);
  // The first and last columns of [from, to) on whose header rows the two pictures differ.
  const auto differing = [](const SurfacePtr& a, const SurfacePtr& b, int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
      for (int y = 5; y < 25; ++y)
        if (a->GetPixel(x, y) != b->GetPixel(x, y)) {
          if (first < 0) first = x;
          last = x;
        }
    return std::make_pair(first, last);
  };
  std::filesystem::create_directories(m_root.Host("NAND Flash/Font"));
  for (UINT language = 1206; language <= 1215; ++language) {
    SCOPED_TRACE(language);
    const std::string path = lang::LanguageLibraryPath(language);
    const std::string file = path.substr(path.rfind('\\') + 1);
    std::filesystem::copy_file(std::filesystem::path(LANGUAGE_DIR) / file, m_root.Host("NAND Flash/Font/" + file),
                               std::filesystem::copy_options::overwrite_existing);
    Settings().m_nLanguage = static_cast<int>(language);
    GetMenuManager().SetLanguage();
    m_view.ReloadLabels();
    const int right = language == 1207 || language == 1208 || language == 1211 ? 200 : 140;
    const int date = right + (language >= 1212 ? 40 : 75), total = right + 225;
    const auto blank = std::make_shared<platform::Surface>(640, 480, ground);
    logger.m_strStartDate.clear();
    const SurfacePtr undated = Paint();
    logger.m_strStartDate = "28 Dec 2026  23:59:59";
    const SurfacePtr dated = Paint();
    const auto [labelFirst, labelLast] = differing(undated, blank, right + 1, total);
    const auto [dateFirst, dateLast] = differing(dated, undated, right + 1, 640);
    EXPECT_GT(labelFirst, right);
    EXPECT_LT(labelLast, date) << m_view.m_strStarted;
    EXPECT_GE(dateFirst, date);
    EXPECT_LT(dateLast, total);
  }
  Settings().m_nLoggerKind = 0;
}

// ===== The meter-function popup

TEST_F(MeterViewTest, PopupWalksItsColumnsAndAppliesTheFunction) {
  CMeterSourceDlg dlg;
  GetMeterView()->m_bRunning = 1;
  const struct {
    int from;
    UINT key;
    int to;
  } cases[] = {{1172, 40, 1179}, {1179, 65, 1172}, {1176, 79, 2234}, {1178, 38, 2234}, {1181, 79, 1171}};
  for (const auto& c : cases) {
    dlg.SelectSource(c.from);
    platform::MSG msg{};
    msg.message = platform::WM_KEYUP;
    msg.wParam = c.key;
    dlg.PreTranslateMessage(&msg);
    EXPECT_EQ(Settings().GetMeterFunction(), c.to) << c.from << " " << c.key;
    EXPECT_EQ(dlg.m_nSelected, dlg.ConvMeterSource2Idx(c.to));
  }
  dlg.ApplyFunction(1173);
  EXPECT_EQ(Settings().m_MeterData.m_nVoltRange, 2104u);
  EXPECT_EQ(Settings().m_nMeterLoggerFunction, 1349);
  EXPECT_EQ(dlg.ConvMeterSource2Idx(4711), 0);
}

// ===== The logger view

class LoggerViewTest : public LoggerFixture {
 protected:
  LoggerViewTest() { GetColorScheme().SetIndoorColors(); }
  SurfacePtr Paint() {
    auto surface = std::make_shared<platform::Surface>(640, 480);
    platform::CDC dc(surface, {0, 0}, platform::CRect(0, 0, 640, 480));
    m_logger.OnDraw(&dc);
    return surface;
  }
};

TEST_F(LoggerViewTest, ShowStartsAScopeRecordingAndHideEndsItsTick) {
  Settings().m_nLoggerKind = 0;
  m_logger.OnShowView(platform::SW_SHOW, 0);
  EXPECT_EQ(Settings().m_nLoggerKind, 2);
  EXPECT_EQ(Settings().m_nDisplayMode, 4);
  EXPECT_EQ(m_logger.timersStarted.back(), std::make_pair(TIMER_LOGGER_TICK, 100u));
  EXPECT_EQ(m_logger.m_tStart, CLoggerView::MonotonicSeconds());
  m_logger.OnShowView(platform::SW_HIDE, 0);
  EXPECT_EQ(Settings().m_nLoggerKind, 0);
  EXPECT_EQ(m_logger.timersStopped.back(), TIMER_LOGGER_TICK);
}

TEST_F(LoggerViewTest, RunStopWhileRecordingAsksFirst) {
  ScopeQuantities(2);
  m_logger.m_bScopeStopped = 0;
  m_logger.OnGlobalKeyDown(85, 0);
  EXPECT_EQ(m_logger.m_bScopeStopped, 0);
  ASSERT_FALSE(m_logger.messages2.empty());
  EXPECT_EQ(m_logger.messages2.back(), std::make_pair(3054u, 3207u));
  EXPECT_EQ(Settings().m_nMenuCurrent, 44);
}

TEST_F(LoggerViewTest, TracesStandOnTheirBaselines) {
  ScopeQuantities(2);
  Settings().m_nScopeLoggerStatistic = 2163;
  m_logger.m_nRecordCount = 51;  // one record a pixel: 49 plotted columns
  m_logger.m_dSecondsPerPixel = 1.0;
  std::fill_n(m_logger.m_psColumnsA.get(), kLoggerColumns, int16_t{0});
  std::fill_n(m_logger.m_psColumnsB.get(), kLoggerColumns, int16_t{0});
  const SurfacePtr screen = Paint();
  const COLORREF trace = GetColorScheme().m_Colors[11];
  EXPECT_EQ(screen->GetPixel(45, 250), trace);
  EXPECT_EQ(screen->GetPixel(45, 400), trace);
  EXPECT_NE(screen->GetPixel(80, 250), trace);  // beyond the 49 columns
}

// Each paint works out the plotted columns from the scope window, whatever an earlier
// meter-logger paint left in the shared count.
TEST_F(LoggerViewTest, TheTraceLengthFollowsTheScopeRecordsAtEachPaint) {
  ScopeQuantities(1, 21, 0);
  m_logger.m_fBottomA = 0.0f;
  m_logger.m_fTopA = 600.0f;
  std::fill_n(m_logger.m_pfScopeA.get(), 30, 0.0f);  // the records at the graph's bottom
  const COLORREF trace = GetColorScheme().m_Colors[11];
  const struct {
    int records;
    int16_t leftOver;  // what the meter-logger screen last plotted
    int columns;       // 30 s at 0.1 s a pixel; 3 s at 0.02 s a pixel
  } cases[] = {{30, 0, 289}, {3, 499, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    m_logger.m_nRecordCount = c.records;
    m_logger.RescaleScopeGraph(c.records);
    m_logger.m_nPlotColumns = c.leftOver;
    const SurfacePtr screen = Paint();
    EXPECT_EQ(m_logger.m_nPlotColumns, c.columns);
    EXPECT_EQ(screen->GetPixel(20 + c.columns / 2, 250), trace);
    EXPECT_EQ(screen->GetPixel(20 + c.columns - 2, 250), trace);
    EXPECT_NE(screen->GetPixel(20 + c.columns + 10, 250), trace);
  }
}

TEST_F(LoggerViewTest, OverviewThumbIsAtLeastTwoPixelsWide) {
  int a = -1, b = -1;
  LoggerOverviewThumb(100000, 0, 10, a, b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 2);
  LoggerOverviewThumb(0, 0, 10, a, b);
  EXPECT_EQ(b - a, 300);
  LoggerOverviewThumb(100, 0, 100, a, b);
  EXPECT_EQ(b - a, 300);
}

TEST_F(LoggerViewTest, StatusMessageOneStaysOthersVanish) {
  m_logger.ShowStatusMessage(1);
  m_logger.OnTimer(TIMER_LOGGER_MESSAGE);
  EXPECT_EQ(m_logger.m_bMessage, 1);
  m_logger.ShowStatusMessage(3);
  m_logger.OnTimer(TIMER_LOGGER_MESSAGE);
  EXPECT_EQ(m_logger.m_bMessage, 0);
}

TEST(LoggerBusyAnimation, StopsAtItsFlagAndIsJoined) {
  platform::test::VirtualClock clock{TestStart(), false};
  CLoggerView logger;
  logger.m_bBusy = 1;
  logger.m_nProgressFrame = 5;
  logger.StartProgressThread();
  for (int i = 0; i < 1000000 && logger.m_nProgressFrame == 5; ++i) std::this_thread::yield();
  // The stop wakes the thread from its one-second wait and joins it.
  logger.StopProgressThread();
  EXPECT_GE(logger.m_nProgressFrame, 6);
  // With the busy flag clear the thread ends by itself.
  logger.m_bBusy = 0;
  logger.StartProgressThread();
  logger.StopProgressThread();
}

}  // namespace
}  // namespace meter_test
