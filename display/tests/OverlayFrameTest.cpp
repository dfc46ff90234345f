// Frame composition: the throttle, the background and grid of each layout, the zoom
// band, the see-through holes, the persistence merge, the second tick with its
// temperature reading, whole reference frames and the progress box.
#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>

#include "display/tests/OverlayFixture.h"
#include "measure/Measurement.h"
#include "platform/Gdi.h"
#include "platform/Image.h"
#include "platform/TextRecord.h"
#include "shell/ScopeView.h"

namespace display_test {
namespace {

class OverlayFrameTest : public OverlayTest {
 protected:
  OverlayFrameTest() {
    GetScopeView().m_bSaveBusy = 0;
    GetHardware().m_nAcquisitionsSinceChannelOn = 2;
  }
  ~OverlayFrameTest() override {
    CScopeView& v = GetScopeView();
    v.m_bSaveBusy = 0;
    v.m_bCopyBusy = 0;
    v.m_bLabelEditing = 0;
    Overlay().m_bPopupShown = 0;
  }
  // Fills the frame buffer with one value, noted as drawn, as any writer of the frame
  // buffer notes its writes.
  static void Scribble(uint16_t value) {
    std::fill_n(Frame(), CHardwareOverlay::kPixels, value);
    CHardwareOverlay::NoteDrawn(Frame(), 0, 0, CHardwareOverlay::kWidth - 1, CHardwareOverlay::kHeight - 1);
  }
  // Lets the throttle pass and composes one frame.
  void Compose() {
    m_clock.Advance(15);
    Overlay().Draw();
  }
  // Sine traces of 1,200 points on both channels.
  void FillTraces() {
    for (int i = 0; i < CScopeGraph::kTracePoints; ++i) {
      Overlay().m_pTraceCh1[i] = static_cast<uint16_t>(256 + 100 * std::sin(i * 0.02));
      Overlay().m_pTraceCh2[i] = static_cast<uint16_t>(180 + 60 * std::cos(i * 0.05));
    }
  }
  void SetLayout(int mode, int format) {
    Settings().m_nAcquisitionMode = static_cast<int16_t>(mode);
    Settings().m_nXYMode = static_cast<int16_t>(format);
  }
};

TEST_F(OverlayFrameTest, AtMostOneFramePer15MillisecondsEvenWhenTheTickWraps) {
  constexpr uint16_t kStale = 0x1234;
  const auto drawn = [] { return At(Frame(), 20, 100) != kStale; };
  // The tick starts near zero, so a last frame 14 ms ago lies before the wrap.
  Overlay().m_dwLastFrameTick = platform::GetTickCount() - 14u;
  Scribble(kStale);
  Overlay().Draw();
  EXPECT_FALSE(drawn());
  m_clock.Advance(1);
  Overlay().Draw();
  EXPECT_TRUE(drawn());
  EXPECT_EQ(Overlay().m_dwLastFrameTick, platform::GetTickCount());

  Scribble(kStale);
  m_clock.Advance(14);
  Overlay().Draw();
  EXPECT_FALSE(drawn());
  m_clock.Advance(1);
  Overlay().Draw();
  EXPECT_TRUE(drawn());
}

TEST_F(OverlayFrameTest, GridLinesStandWhereEachLayoutPutsThem) {
  GetHardware().m_nAcquisitionsSinceChannelOn = 0;  // background and grid only
  const struct {
    const char* name;
    int mode, format;
    std::vector<Point> grid, ground;
  } cases[] = {
      {"Y-T", 110, 115,
       {{39, 100}, {89, 100}, {639, 100}, {338, 100}, {339, 100}, {340, 100}, {0, 0}, {0, 384}, {40, 191},
        {40, 192}, {40, 193}, {100, 48}, {100, 336}, {335, 12}, {344, 372}},
       {{20, 48}, {20, 192}, {100, 24}, {335, 6}, {345, 12}, {100, 95}}},
      {"zoom", 111, 115,
       {{39, 250}, {589, 250}, {0, 1}, {0, 191}, {0, 192}, {0, 193}, {100, 24}, {100, 360}, {638, 95},
        {40, 97}, {40, 287}, {40, 289}, {335, 6}, {344, 378}},
       {{20, 24}, {300, 108}, {345, 6}, {300, 250}}},
      {"X-Y", 110, 116,
       {{83, 100}, {99, 100}, {147, 100}, {579, 100}, {595, 100}, {338, 100}, {340, 100}, {84, 48},
        {595, 192}, {0, 384}, {335, 12}},
       {{89, 100}, {39, 100}, {620, 100}, {60, 192}, {600, 48}, {335, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLayout(c.mode, c.format);
    Settings().m_nTimeReference = 1;
    Compose();
    for (const Point& p : c.grid) EXPECT_EQ(At(Frame(), p.first, p.second), Pixel(19)) << p.first << "," << p.second;
    for (const Point& p : c.ground)
      EXPECT_EQ(At(Frame(), p.first, p.second), Pixel(10)) << p.first << "," << p.second;
  }
}

TEST_F(OverlayFrameTest, TheZoomBandFollowsTheZoomStepsAndTheTimeReference) {
  GetHardware().m_nAcquisitionsSinceChannelOn = 0;
  SetLayout(111, 115);
  // Row 50 of the upper pane: shaded outside the band, plain inside.
  const struct {
    int zoomSteps, reference;
    std::vector<int> plain, shaded;
  } cases[] = {
      {-1, 1, {41, 100, 600, 638}, {}},  // zoom index = time-base index: the whole width
      {0, 1, {191, 488}, {188, 492}},    // half-width 150 about column 340
      {0, 0, {41, 238}, {242, 600}},     // left reference: centre 90, left edge clamped to 40
      {0, 2, {442, 638}, {41, 438}},     // right reference: centre 590
      {12, 1, {341}, {330, 350}},        // a half-width below 3 becomes 2: 338..341
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps " << c.zoomSteps << " reference " << c.reference);
    Settings().m_nTimeBaseIndex = 17;
    Settings().m_nZoomSteps = static_cast<int16_t>(c.zoomSteps < 0 ? 0 : c.zoomSteps);
    Settings().m_nTimeReference = c.reference;
    if (c.zoomSteps < 0) Settings().m_nTimeBaseIndex = 0;  // offset index floors at 0
    Compose();
    for (int x : c.plain)
      if (x % 50 != 39) {
        EXPECT_EQ(At(Frame(), x, 50), Pixel(10)) << x;
      }
    for (int x : c.shaded)
      if (x % 50 != 39) {
        EXPECT_EQ(At(Frame(), x, 50), Pixel(21)) << x;
      }
    EXPECT_EQ(At(Frame(), 20, 50), Pixel(10));   // columns 0..39 stay plain
    EXPECT_EQ(At(Frame(), 100, 250), Pixel(10));  // the zoom pane is plain
  }
}

// Panned, the band and its frame still mark one window: the position counts zoom
// columns, so the window's centre stands position x F / 300 main columns from the middle.
TEST_F(OverlayFrameTest, TheZoomBandStaysInsideItsFrameWhenPanned) {
  SetLayout(111, 115);
  Settings().m_nTimeBaseIndex = 17;
  const struct {
    int zoomSteps, reference;
    double position;
    int left, right;  // the window's edges, as the frame stores them
  } cases[] = {
      {0, 1, 240.0, 310, 610},   // F = 150 (x 2): centre 120 right of the middle
      {0, 1, 300.0, 340, 640},   // the right pan limit: the window's right edge on the plot's
      {0, 1, -300.0, 40, 340},   // the left pan limit
      {0, 1, 37.9, 208, 508},    // truncated to 37: centre 18
      {1, 1, 600.0, 400, 520},   // F = 60 (x 5): centre 120
      {1, 1, -1200.0, 40, 160},  // the left pan limit
      {0, 0, 100.0, -10, 290},   // left reference: 50 - 250, the band held at column 40
      {0, 2, -100.0, 390, 690},  // right reference: -50 + 250, the band held at column 640
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps " << c.zoomSteps << " reference " << c.reference << " position "
                                    << c.position);
    Settings().m_nZoomSteps = static_cast<int16_t>(c.zoomSteps);
    Settings().m_nTimeReference = c.reference;
    Settings().m_dHorizontalPosition = c.position;
    Compose();
    EXPECT_EQ(Overlay().GetZoomBand().left, c.left);
    EXPECT_EQ(Overlay().GetZoomBand().right, c.right);
    // Row 50: plain inside the window, shaded outside, but for the grid (the centre line
    // three columns wide) and the frame's sides, held within the plot.
    const int left = std::clamp(c.left, 41, 638), right = std::clamp(c.right, 44, 640);
    std::vector<int> wrong;
    for (int x = 40; x < CHardwareOverlay::kWidth; ++x) {
      if (x % 50 == 39 || (x >= 338 && x <= 340) || (x >= left - 1 && x <= left + 2) || (x >= right - 4 && x < right))
        continue;
      const uint16_t expected = x >= c.left && x < c.right ? Pixel(10) : Pixel(21);
      if (At(Frame(), x, 50) != expected) wrong.push_back(x);
    }
    EXPECT_EQ(wrong, std::vector<int>{});
  }
}

TEST_F(OverlayFrameTest, SeeThroughHolesOpenForTheirWindows) {
  CScopeView& view = GetScopeView();
  struct Case {
    const char* name;
    std::function<void(bool)> set;
    Point inside, outside;
  };
  const Case cases[] = {
      {"save busy", [&](bool on) { view.m_bSaveBusy = on; }, {80, 166}, {79, 166}},
      {"self-calibration", [&](bool on) { Settings().m_bSelfCalRunning = on; }, {599, 215}, {600, 215}},
      {"popup", [&](bool on) { Overlay().m_bPopupShown = on; }, {512, 384}, {127, 175}},
      {"notice", [&](bool on) { Overlay().m_bInfoTextShown = on; }, {80, 14}, {80, 13}},
      {"event notice", [&](bool on) { Overlay().m_bInfoText2Shown = on; }, {549, 59}, {550, 59}},
      {"info lines", [&](bool on) { Overlay().m_bInfoLinesShown = on; }, {140, 70}, {140, 130}},
      {"help", [&](bool on) { Settings().m_bHelpMode = on; }, {50, 10}, {49, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(true);
    Compose();
    EXPECT_EQ(At(Frame(), c.inside.first, c.inside.second), CHardwareOverlay::kTransparent);
    EXPECT_NE(At(Frame(), c.outside.first, c.outside.second), CHardwareOverlay::kTransparent);
    c.set(false);
    Compose();
    EXPECT_NE(At(Frame(), c.inside.first, c.inside.second), CHardwareOverlay::kTransparent);
  }
  // A pending cancel of the self-calibration closes its hole; the help of menu 56 has none.
  Settings().m_bSelfCalRunning = 1;
  Settings().m_bSelfCalRequested = 1;
  Settings().m_bHelpMode = 1;
  Settings().m_nMenuCurrent = 56;
  Compose();
  EXPECT_NE(At(Frame(), 300, 200), CHardwareOverlay::kTransparent);
  EXPECT_NE(At(Frame(), 60, 100), CHardwareOverlay::kTransparent);
  Settings().m_bHelpMode = 0;
}

TEST_F(OverlayFrameTest, TheLayoutAndTheAnalyserChooseWhatIsDrawn) {
  std::fill_n(Overlay().m_pTraceCh1.get(), CScopeGraph::kTracePoints, uint16_t{300});   // row 148
  std::fill_n(Overlay().m_pTraceCh2.get(), CScopeGraph::kTracePoints, uint16_t{200});   // row 248
  std::fill_n(Overlay().m_pTraceMath.get(), CScopeGraph::kTracePoints, uint16_t{350});  // row 98
  GetHardware().m_nTriggerColumn = 300;  // roll mode has filled half the screen
  const struct {
    const char* name;
    int mode, analyser, shown;
    int tdc, acquisitions;
    bool ch1, ch2, math, markers;
  } cases[] = {
      {"Y-T", 110, 0, 1554, 0, 2, true, true, false, true},
      {"math, no channel", 110, 1, 1554, 0, 2, false, false, true, true},
      {"math, channel 1", 110, 1, 1552, 0, 2, true, false, true, true},
      {"math, channel 2", 110, 1, 1553, 0, 2, false, true, true, true},
      {"roll", 112, 1, 1551, 0, 2, true, true, false, false},
      {"TDC check", 110, 0, 1551, 1, 2, false, false, false, false},
      {"first acquisition", 110, 0, 1551, 0, 1, false, false, false, false},
  };
  const auto has = [](int y, uint16_t pixel) {
    for (int x = 41; x < CHardwareOverlay::kWidth - 1; ++x)
      if (At(Frame(), x, y) == pixel) return true;
    return false;
  };
  const auto markerShown = [] {
    for (int y = 0; y < 25; ++y)
      for (int x = 40; x < CHardwareOverlay::kWidth; ++x)
        if (At(Frame(), x, y) == Pixel(20)) return true;
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLayout(c.mode, 115);
    Settings().m_nMathMode = c.analyser;
    Settings().m_nAnalyzerChannel = c.shown;
    Settings().m_bTdcCalDone = c.tdc;
    GetHardware().m_nAcquisitionsSinceChannelOn = static_cast<uint16_t>(c.acquisitions);
    Compose();
    EXPECT_EQ(has(148, Pixel(13)), c.ch1);
    EXPECT_EQ(has(248, Pixel(14)), c.ch2);
    EXPECT_EQ(has(98, Pixel(15)), c.math);
    EXPECT_EQ(markerShown(), c.markers);
  }
  Settings().m_bTdcCalDone = 0;
}

TEST_F(OverlayFrameTest, TheLabelEditorShowsTheChosenCharacters) {
  CScopeView& view = GetScopeView();
  const std::string wanted = "SLOT 7 Probe";
  const std::string_view table(view.m_szNameChars, sizeof view.m_szNameChars);
  for (int i = 0; i < CScopeView::kNameLength; ++i)
    view.m_nNameChar[i] = static_cast<uint8_t>(table.find(wanted[static_cast<size_t>(i)]));
  view.m_bLabelEditing = 1;
  Compose();
  EXPECT_EQ(view.LabelText(), wanted);
  // The white-bordered box stands from (150, 120).
  int white = 0;
  for (int y = 110; y < 200; ++y)
    for (int x = 140; x < CHardwareOverlay::kWidth; ++x) white += At(Frame(), x, y) == 0x7FFF;
  EXPECT_GT(white, 100);
}

TEST_F(OverlayFrameTest, PersistenceShowsUnderTheTracesAndAClearEmptiesIt) {
  GetHardware().m_nAcquisitionsSinceChannelOn = 0;
  At(Image(), 100, 100) = 0x0101;
  At(Image(), 40, 0) = 0x0202;  // over a grid pixel
  Settings().m_nPersistence = 1;
  Compose();
  EXPECT_EQ(At(Frame(), 100, 100), 0x0101);
  EXPECT_EQ(At(Frame(), 40, 0), 0x0202);
  EXPECT_EQ(Settings().m_nPersistence, 1);
  Settings().m_nPersistence = 2;  // "Unbegrenzt": running from this frame
  Compose();
  EXPECT_EQ(Settings().m_nPersistence, 3);
  Settings().m_nPersistence = 10000;
  Compose();
  EXPECT_EQ(Settings().m_nPersistence, 10000);
  EXPECT_EQ(At(Frame(), 100, 100), 0x0101);

  const int toggle = GetHardware().m_nClearToggle;
  Settings().m_nPersistence = 1;
  Settings().m_bClearRequest = 1;
  Compose();
  EXPECT_EQ(Settings().m_nPersistence, 0);
  EXPECT_EQ(Settings().m_bClearRequest, 0);
  EXPECT_EQ(Settings().m_bTraceHidden, 0);  // cleared again at the end of the frame
  EXPECT_NE(GetHardware().m_nClearToggle, toggle);
  EXPECT_EQ(At(Image(), 100, 100), Pixel(10));
  EXPECT_EQ(At(Frame(), 100, 100), Pixel(10));
}

// Stopped, a frame is drawn only when something it shows changed since the last one:
// the settings, a trace, a word of the scope view, the recalled-trace layer, the colours
// or the clock's second (which times the notices). Running, every frame is drawn.
TEST_F(OverlayFrameTest, StoppedFramesAreDrawnOnlyWhenWhatTheyShowChanged) {
  constexpr uint16_t kStale = 0x1234;
  FillTraces();
  const auto drawn = [&] {
    Scribble(kStale);
    Compose();
    return At(Frame(), 20, 100) != kStale;
  };
  // Frames a little after a change of second, so that the next ones share its second.
  const WORD second = platform::GetLocalTime().wSecond;
  while (platform::GetLocalTime().wSecond == second) m_clock.Advance(5);
  EXPECT_TRUE(drawn());
  EXPECT_TRUE(drawn());
  Settings().m_bRunning = 0;
  EXPECT_TRUE(drawn());
  EXPECT_FALSE(drawn());
  EXPECT_FALSE(drawn());
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"setting", [&] { Settings().m_nCursorY1 = static_cast<int16_t>(Settings().m_nCursorY1 + 1); }},
      {"trace", [&] { ++Overlay().m_pTraceCh2[5000]; }},
      {"zoom trace", [&] { ++Overlay().m_pZoomTraceCh1[11999]; }},
      {"busy", [] { GetScopeView().m_bCopyBusy = 1; }},
      {"popup", [&] { Overlay().m_bPopupShown = 1; }},
      {"recalled layer", [&] { Overlay().ClearDisplay(); }},
      {"colours", [] { GetColorScheme().SetOutdoorColors(); }},
      // A pass that finds every readout saying a word ends the markers: shown until the
      // next second, they stood beside "No Signal" in the dumps of a loaded machine.
      {"markers' reading", [] { GetMeasurement().m_bMarkersFollowAReading = false; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    EXPECT_TRUE(drawn());
    EXPECT_FALSE(drawn());
  }
  m_clock.Advance(1000);
  EXPECT_TRUE(drawn());
  EXPECT_FALSE(drawn());
  GetColorScheme().SetIndoorColors();
  GetScopeView().m_bCopyBusy = 0;
  GetMeasurement().m_bMarkersFollowAReading = true;
}

// A frame puts the backdrop back only under what the frame before drew: whatever that
// frame showed, the next one is the frame an overlay draws on a fresh buffer.
TEST_F(OverlayFrameTest, AFrameAfterAnyOtherIsTheFrameDrawnOnAFreshBuffer) {
  FillTraces();
  const platform::SystemTime now = platform::GetLocalTime();
  struct Scene {
    const char* name;
    std::function<void(CSettingArchive&)> set;
  };
  const Scene scenes[] = {
      {"cursors", [](CSettingArchive& s) { s.m_bCursorReadout = 1, s.m_nCursorSource = 1, s.m_dCursorX1 = 37; }},
      {"zoom", [this](CSettingArchive&) { SetLayout(111, 115); }},
      {"x-y", [this](CSettingArchive&) { SetLayout(114, 116); }},
      {"notices", [&](CSettingArchive& s) { s.SetCursorNoticeTime(now), s.SetTriggerLevelNoticeTime(now); }},
      {"math", [](CSettingArchive& s) { s.SetMathMode(1), s.m_nMathOffset = 40; }},
      {"holes", [this](CSettingArchive&) { Overlay().m_bPopupShown = 1, GetScopeView().m_bSaveBusy = 1; }},
      {"positions", [](CSettingArchive& s) { s.m_Channel1.m_nPosition = 90, s.m_Channel2.m_nPosition = -120; }},
  };
  const auto plainFrame = [&] {
    ResetRecord();
    Overlay().m_bPopupShown = 0;
    GetScopeView().m_bSaveBusy = 0;
    Compose();
    return std::vector<uint16_t>(Frame(), Frame() + CHardwareOverlay::kPixels);
  };
  for (const Scene& before : scenes) {
    for (const Scene& after : scenes) {
      SCOPED_TRACE(std::string(before.name) + " then " + after.name);
      plainFrame();
      before.set(Settings());
      Compose();
      plainFrame();
      after.set(Settings());
      Compose();
      const std::vector<uint16_t> drawn(Frame(), Frame() + CHardwareOverlay::kPixels);
      EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), platform::Screen::Instance().Overlay().FrameMemory()));
      m_overlay = std::make_unique<CHardwareOverlay>();
      m_overlay->OpenOverlay();
      FillTraces();
      after.set(Settings());  // again, for what lies on the overlay object
      Compose();
      EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), Frame()));
    }
  }
  plainFrame();
}

TEST_F(OverlayFrameTest, TheTemperaturesAreReadAtTheFirstSecondChangeThenEveryTenSeconds) {
  GetHardware().OpenDevices();
  GetHardware().OpenSerialLinks();
  m_board.I2c().SetSensorRegister(0x00, 41);
  m_board.I2c().SetSensorRegister(0x01, 52);
  m_board.I2c().SetSensorRegister(0x10, 0xA0);  // 0.5 + 0.125
  auto& power = m_board.PowerController();
  const auto queries = [&] {
    int n = 0;
    for (const std::string& w : power.Writes()) n += w == std::string("\x16\x08", 2);
    return n;
  };
  // Composes frames until the local-time second changes.
  const auto toNextSecond = [&] {
    const WORD second = platform::GetLocalTime().wSecond;
    while (platform::GetLocalTime().wSecond == second) Compose();
  };
  for (bool battery : {true, false}) {
    SCOPED_TRACE(battery ? "battery" : "no battery");
    Settings().m_bBatteryIn = battery;
    Overlay().m_nTemperatureDivider = 10;
    GetHardware().SetBoardTemperature(0);
    m_board.I2c().SetSensorRegister(0x00, 41);
    Compose();
    Overlay().m_LastSecond = platform::GetLocalTime();
    power.ClearWrites();
    Compose();
    EXPECT_EQ(GetHardware().GetBoardTemperature(), 0);  // no change of second yet
    toNextSecond();
    EXPECT_EQ(GetHardware().GetBoardTemperature(), 41);
    EXPECT_EQ(Overlay().m_byAdcTemperatureFraction, 0xA0);
    EXPECT_EQ(queries(), battery ? 1 : 0);
    m_board.I2c().SetSensorRegister(0x00, 43);
    for (int second = 1; second < 10; ++second) toNextSecond();
    EXPECT_EQ(GetHardware().GetBoardTemperature(), 41);
    toNextSecond();
    EXPECT_EQ(GetHardware().GetBoardTemperature(), 43);
    EXPECT_EQ(queries(), battery ? 2 : 0);
    EXPECT_GE(Overlay().m_nFrameRate, 60);
  }
  GetHardware().CloseSerialLinks();
}

// Frame buffer pixels as an RGB picture.
platform::Surface FrameSurface() {
  platform::Surface surface(CHardwareOverlay::kWidth, CHardwareOverlay::kHeight);
  for (int y = 0; y < CHardwareOverlay::kHeight; ++y)
    for (int x = 0; x < CHardwareOverlay::kWidth; ++x) {
      const uint16_t p = OverlayTest::At(CHardwareOverlay::GetFrameBuffer(), x, y);
      surface.SetPixel(x, y, platform::RGB(static_cast<BYTE>((p >> 10 & 31) << 3), static_cast<BYTE>((p >> 5 & 31) << 3),
                                           static_cast<BYTE>((p & 31) << 3)));
    }
  return surface;
}

// Whole frames of the three layouts against the pictures kept with the tests. Set
// QUORLIN_UPDATE_REFERENCE=1 to write new pictures after an intended change.
TEST_F(OverlayFrameTest, WholeFramesMatchTheirReferencePictures) {
  const platform::test::TempRoot root;
  const std::filesystem::path source = platform::test::TestScript("x").parent_path().parent_path().parent_path();
  const std::filesystem::path folder = source / "display" / "tests" / "reference";
  FillTraces();
  Settings().m_bCursorReadout = 1;
  Settings().m_nSelectedXCursor = 0;
  Settings().m_nSelectedYCursor = 2;
  Settings().m_dCursorX1 = 37.0;  // off the grid lines
  Settings().m_nCursorY1 = 30;
  Settings().m_nMenuCurrent = 1;
  const struct {
    const char* name;
    int mode, format;
  } cases[] = {{"frame_yt.png", 110, 115}, {"frame_zoom.png", 111, 115}, {"frame_xy.png", 114, 116}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLayout(c.mode, c.format);
    Compose();
    const std::string actual = root.Host(c.name).string();
    ASSERT_TRUE(platform::WritePngHostFile(FrameSurface(), actual));
    if (std::getenv("QUORLIN_UPDATE_REFERENCE")) std::filesystem::copy_file(actual, folder / c.name,
                                                                             std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(platform::test::RunCommand("python3 '" + (source / "display" / "tests" / "compare_png.py").string() +
                                         "' '" + (folder / c.name).string() + "' '" + actual + "'"),
              "same\n");
  }
}

TEST_F(OverlayFrameTest, ProgressPercentStaysWithin0To100) {
  const struct {
    int secondPhase, paused, count, progress;
    uint32_t length;
    int percent;
  } cases[] = {
      {1, 1, 0, 100, 1200, 100},   // second phase: 100 / 2 + 50
      {1, 0, 0, 0, 1200, 50},
      {0, 1, 0, 0, 1200, 0},       // (0 + 1) / 2
      {0, 1, 1, 0, 20000, 25},     // (1,000,000 / 20,000 + 1) / 2
      {0, 1, 30000, 0, 1200, 100}, // 30,000 x 1,000,000 needs 64 bits; clamped
      {0, 1, 5, 0, 0, 0},          // no record length
      {0, 0, 5, 0, 1200, 0},       // neither flag
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHardwareOverlay::ProgressPercent(c.secondPhase, c.paused, c.count, c.progress, c.length), c.percent)
        << c.secondPhase << " " << c.paused << " " << c.count << " " << c.length;
}

TEST_F(OverlayFrameTest, TheProgressBoxGoesOverTheLastFrameWithTheBusyBandOpen) {
  Compose();
  GetHardware().m_bDrawPaused = 1;
  Overlay().DrawProgress();
  GetHardware().m_bDrawPaused = 0;
  EXPECT_EQ(At(Frame(), 80, 166), CHardwareOverlay::kTransparent);
  EXPECT_EQ(At(Frame(), 599, 215), CHardwareOverlay::kTransparent);
  EXPECT_EQ(At(Frame(), 20, 100), Pixel(10));  // the frame around stays
}

// The DC-tuning readout of a record without a step (its top level on its base, so the
// shares divide by zero) reads the text without a value; a share of a stepped record
// keeps its number.
TEST_F(OverlayFrameTest, TheFlatnessReadoutOfARecordWithoutAStepHasNoNumber) {
  const platform::test::TempRoot root;
  const std::string log = root.Host("texts.log").string();
  ASSERT_TRUE(platform::StartTextRecording(log));
  CHardwareOverlay& o = Overlay();
  o.m_fFlatMaxCh1 = std::numeric_limits<float>::quiet_NaN();
  o.m_fFlatMinCh1 = -std::numeric_limits<float>::infinity();
  o.m_fFlatMaxCh2 = 12.5f;
  o.m_fFlatMinCh2 = std::numeric_limits<float>::infinity();
  Settings().m_bDcTuning = 1;
  Compose();
  Settings().m_bDcTuning = 0;
  platform::StopTextRecording();
  std::stringstream texts;
  texts << std::ifstream(log).rdbuf();
  const std::string drawn = texts.str();
  for (const char* line : {"\tCh 1: ", "\tFlat Max - - - \n", "\tFlat Min - - -\n", "\tCh 2: ",
                           "\tFlat Max 12.500000 \n"})
    EXPECT_NE(drawn.find(line), std::string::npos) << line << " in\n" << drawn;
  EXPECT_EQ(drawn.find("nan"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("inf"), std::string::npos) << drawn;
}

// The hidden ADC panel lists, below each channel's front-end words, its rising-edge
// comparator words: zero (averaged with the falling zero word), positive, negative.
TEST_F(OverlayFrameTest, TheAdcPanelShowsEachChannelsRisingEdgeComparatorWords) {
  CSettingArchive& s = Settings();
  s.SetCh1TrigZeroRise(1000), s.SetCh1TrigZeroFall(3000), s.SetCh1TrigPosRise(4660), s.SetCh1TrigNegRise(3333);
  s.SetCh2TrigZeroRise(5000), s.SetCh2TrigZeroFall(7000), s.SetCh2TrigPosRise(4444), s.SetCh2TrigNegRise(5555);
  for (int c = 0; c < 2; ++c) s.m_nCalCompTrigZero[0][c] = s.m_nCalCompTrigPos[0][c] = s.m_nCalCompTrigNeg[0][c] = 1;
  s.m_bShowAdcSetting = 1;
  Compose();
  s.m_bShowAdcSetting = 0;
  // The digit ink of one panel line: five glyphs from x = 5.
  const auto line = [](int y) {
    std::string art;
    for (int r = 5; r < 10; ++r)
      for (int x = 5; x < 35; ++x) art += At(Frame(), x, y + r) == 0x07E0 ? '#' : '.';
    return art;
  };
  const struct {
    int y, value;
  } lines[] = {{140, 2000}, {150, 4660}, {160, 3333}, {240, 6000}, {250, 4444}, {260, 5555}};
  std::vector<std::string> shown;
  for (const auto& l : lines) shown.push_back(line(l.y));
  ClearBuffer(Frame());
  for (size_t i = 0; i < std::size(lines); ++i) {
    Overlay().DrawDebugNumber(5, static_cast<int16_t>(lines[i].y), lines[i].value);
    EXPECT_EQ(shown[i], line(lines[i].y)) << "y " << lines[i].y;
  }
}

}  // namespace
}  // namespace display_test
