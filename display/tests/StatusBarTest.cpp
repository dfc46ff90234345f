// Status bar texts (time/div, volts/div, amps/div, sample rate) and what the status bar
// and the information line paint and hand to the remote copies.
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "display/ScopeStatusBar.h"
#include "display/StatusIcons.h"
#include "platform/BitmapResource.h"
#include "display/tests/OverlayFixture.h"
#include "measure/Measurement.h"
#include "platform/Gdi.h"
#include "shell/BatteryStatus.h"
#include "shell/ScopeView.h"

namespace display_test {
namespace {

using Texts = CScreenTexts;

class StatusBarTest : public OverlayTest {
 protected:
  static std::string Copy(Texts::Kind kind) { return GetHardware().m_ScreenTexts.Get(kind); }
  static CScreenTexts& Copies() { return GetHardware().m_ScreenTexts; }
};

TEST_F(StatusBarTest, TimeDivTextsFollowTheLadderAndAnIndexOutsideGivesTheFastestWithALog) {
  const char* expected[] = {"2 ns/",   "5 ns/",   "10 ns/",  "20 ns/",  "50 ns/",  "100 ns/", "200 ns/", "500 ns/",
                            "1 us/",   "2 us/",   "5 us/",   "10 us/",  "20 us/",  "50 us/",  "100 us/", "200 us/",
                            "500 us/", "1 ms/",   "2 ms/",   "5 ms/",   "10 ms/",  "20 ms/",  "50 ms/",  "100 ms/",
                            "200 ms/", "500 ms/", "1 s/",    "2 s/",    "5 s/",    "10 s/",   "20 s/",   "50 s/"};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(CScopeStatusBar::GetStrTimeDiv(i), expected[i]) << i;
  EXPECT_FALSE(m_log.Contains("Exception"));
  for (int bad : {32, -1}) {
    m_log.Clear();
    EXPECT_EQ(CScopeStatusBar::GetStrTimeDiv(bad), "2 ns/");
    EXPECT_TRUE(m_log.Contains("CScopeStatusBar::GetStrTimeDiv")) << bad;
  }
}

// Factors 20 and 200 count 1.25 times at ranges 1, 4, 7 and 10: their columns are those of
// factors 10 and 100 moved down one range, and only range 13 carries the exact product.
TEST_F(StatusBarTest, ScaleTextsFollowTheProbeColumns) {
  const struct {
    int range, probe;
    const char *volts, *amps;
  } cases[] = {
      {0, 1, "50V/", "50A/"},         {6, 1, "500mV/", "500mA/"},  {13, 1, "2mV/", "2mA/"},
      {9, 10, "500mV/", "500mA/"},    {6, 10, "5V/", "5A/"},       {0, 20, "1kV/", "1kA/"},
      {1, 20, "500V/", "500A/"},      {2, 20, "200V/", "200A/"},   {4, 20, "50V/", "50A/"},
      {7, 20, "5V/", "5A/"},          {10, 20, "500mV/", "500mA/"}, {11, 20, "200mV/", "200mA/"},
      {12, 20, "100mV/", "100mA/"},   {13, 20, "40mV/", "40mA/"},  {0, 200, "10kV/", "10kA/"},
      {1, 200, "5kV/", "5kA/"},       {4, 200, "500V/", "500A/"},  {7, 200, "50V/", "50A/"},
      {10, 200, "5V/", "5A/"},        {11, 200, "2V/", "2A/"},     {13, 200, "400mV/", "400mA/"},
      {3, 100, "500V/", "500A/"},     {0, 1000, "50kV/", "50kA/"}, {13, 1000, "2V/", "2A/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CScopeStatusBar::GetStrVolt(c.range, c.probe), c.volts) << c.range << " x" << c.probe;
    EXPECT_EQ(CScopeStatusBar::GetStrAmps(c.range, c.probe), c.amps) << c.range << " x" << c.probe;
  }
  EXPECT_FALSE(m_log.Contains("Exception"));
  // A factor or a range from a damaged settings image: empty text and one line each.
  const struct {
    int range, probe;
  } bad[] = {{5, 50}, {14, 1}, {-1, 10}};
  for (const auto& b : bad) {
    m_log.Clear();
    EXPECT_EQ(CScopeStatusBar::GetStrVolt(b.range, b.probe), "");
    EXPECT_EQ(CScopeStatusBar::GetStrAmps(b.range, b.probe), "");
    EXPECT_TRUE(m_log.Contains("CScopeStatusBar::GetStrVolt"));
    EXPECT_TRUE(m_log.Contains("CScopeStatusBar::GetStrAmps"));
  }
}

TEST_F(StatusBarTest, SettersStoreTheChannelsUnitAndTheModelsZoomFloor) {
  CScopeStatusBar bar;
  Settings().m_Channel2.m_nProbeUnit = 1;
  Settings().m_Channel2.m_nProbe = 10;
  bar.SetCh1ScaleText(6);
  bar.SetCh2ScaleText(6);
  EXPECT_EQ(bar.Ch1Scale(), "500mV/");
  EXPECT_EQ(bar.Ch2Scale(), "5A/");
  Settings().m_Channel2.m_nProbeUnit = 2;  // neither unit: the text stays
  bar.SetCh2ScaleText(0);
  EXPECT_EQ(bar.Ch2Scale(), "5A/");

  const struct {
    int model, index;
    const char* text;
  } cases[] = {{0, -1, "5 ns/"}, {0, 0, "5 ns/"}, {1, -1, "2 ns/"}, {1, 0, "2 ns/"}, {0, 17, "1 ms/"}};
  for (const auto& c : cases) {
    Settings().m_nModelFlag = static_cast<uint16_t>(c.model);
    bar.SetTimeDivText(c.index);
    EXPECT_EQ(bar.ZoomTimeDiv(), c.text) << c.model << " " << c.index;
  }
}

TEST_F(StatusBarTest, SampleRateFollowsModelSweepChannelsAndTheStoppedRecord) {
  CSettingArchive& s = Settings();
  const struct {
    int model, sweep, index;
    bool ch1, ch2;
    const char* text;
  } cases[] = {
      {1, 1156, 13, true, false, "2GSa/s"},   {1, 1156, 13, true, true, "1GSa/s"},
      {1, 1156, 14, true, true, "500MSa/s"},  {1, 1155, 14, true, true, "1GSa/s"},
      {1, 1155, 20, false, false, "5MSa/s"},  {1, 1155, 16, false, true, "400MSa/s"},
      {1, 1156, 31, true, true, "1kSa/s"},    {1, 1155, 31, true, false, "4kSa/s"},
      {0, 1156, 11, true, true, "500MSa/s"},  {0, 1156, 12, true, true, "250MSa/s"},
      {0, 1156, 12, false, true, "500MSa/s"}, {0, 1155, 12, true, true, "500MSa/s"},
      {0, 1155, 13, true, false, "400MSa/s"}, {0, 1156, 18, true, true, "2.5MSa/s"},
      {0, 1156, 31, true, true, "100Sa/s"},   {0, 1155, 31, false, true, "400Sa/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.sweep << " " << c.index << " " << c.ch1 << c.ch2);
    s.m_nModelFlag = static_cast<uint16_t>(c.model);
    s.m_nRunTriggerMode = c.sweep;
    s.m_bRunning = 1;
    s.m_nTimeBaseIndex = c.index;
    s.m_Channel1.m_bShow = c.ch1;
    s.m_Channel2.m_bShow = c.ch2;
    EXPECT_EQ(CScopeInfoLine::GetStrSampleRate(), c.text);
  }
  // Stopped: the index and channels of the record on screen, not the current settings.
  s.m_nModelFlag = 0;
  s.m_nRunTriggerMode = 1156;
  s.m_bRunning = 0;
  s.m_nStopTimeBaseIndex = 20;
  s.m_bCh1Running = 1;
  s.m_bCh2Running = 0;
  s.m_nTimeBaseIndex = 5;
  s.m_Channel1.m_bShow = 1;
  s.m_Channel2.m_bShow = 1;
  EXPECT_EQ(CScopeInfoLine::GetStrSampleRate(), "1MSa/s");
  s.m_Channel1.m_bShow = 0;
  EXPECT_EQ(CScopeInfoLine::GetStrSampleRate(), "1MSa/s");
  // An index from a damaged image gives an empty text and the exception line.
  s.m_nStopTimeBaseIndex = 40;
  EXPECT_EQ(CScopeInfoLine::GetStrSampleRate(), "");
  EXPECT_TRUE(m_log.Contains("CScopeInfoLine::GetStrSampleRate"));
}

class PaintTest : public StatusBarTest {
 protected:
  PaintTest() : m_surface(std::make_shared<platform::Surface>(640, 480)), m_dc(m_surface, {0, 0}, {0, 0, 640, 480}) {}
  // The line as the scope view paints it beside a frame composed with the settings as they
  // are: its dX and 1/dX are those of the frame's cursors.
  void PaintBesideFrame(CScopeInfoLine& line) {
    m_clock.Advance(15);
    GetHardware().m_Overlay.Draw();
    GetHardware().ShowHeldFrame([&] { line.DrawInfoLine(&m_dc, platform::CRect(0, 409, 640, 430)); });
  }
  platform::SurfacePtr m_surface;
  platform::CDC m_dc;
};

TEST_F(PaintTest, TheInformationLineShowsCursorReadoutsOnlyInTheListedMenus) {
  CScopeInfoLine line;
  CSettingArchive& s = Settings();
  s.m_bCursorReadout = 1;
  s.m_nCursorSource = 1;
  for (int menu = 0; menu < 60; ++menu) {
    s.m_nMenuCurrent = static_cast<int16_t>(menu);
    PaintBesideFrame(line);
    const bool listed = menu == 20 || menu == 19 || menu == 14 || menu == 15 || menu == 22 || menu == 8 ||
                        menu == 9 || menu == 12 || menu == 10 || menu == 11 || menu == 13 || menu == 31 ||
                        menu == 29 || menu == 30;
    EXPECT_EQ(Copy(Texts::kDeltaX) != "  ", listed) << menu;
    EXPECT_EQ(Copy(Texts::kSampleRate).rfind("Sample Rate = ", 0), 0u) << menu;
  }
  // FFT cursor: no 1/dX box, its copy takes the dX line, label "F".
  s.m_nMenuCurrent = 20;
  s.m_nCursorSource = 3;
  s.m_nMathMode = 2;
  PaintBesideFrame(line);
  EXPECT_EQ(Copy(Texts::kInverseDeltaX), Copy(Texts::kDeltaX));
  EXPECT_EQ(Copy(Texts::kDeltaYLabel), "F");
  // Source 5: every readout shows the "none" text.
  s.m_nCursorSource = 5;
  s.m_nMathMode = 0;
  PaintBesideFrame(line);
  EXPECT_EQ(Copy(Texts::kDeltaX), "ΔX = " + s.GetStringNone());
  EXPECT_EQ(Copy(Texts::kInverseDeltaX), "1/ΔX = " + s.GetStringNone());
  EXPECT_EQ(Copy(Texts::kDeltaY), "ΔY(  ) = " + s.GetStringNone());
  // In the X-Y display source 5 is the figure's cursors: the texts of both axes, label 2.
  s.m_nAcquisitionMode = 114;
  s.m_nXYMode = 116;
  Copies().Set(Texts::kDeltaYLabel, "");
  PaintBesideFrame(line);
  EXPECT_EQ(Copy(Texts::kDeltaX), "ΔX = " + s.GetCursorOffsetYString(2, 0));
  EXPECT_EQ(Copy(Texts::kDeltaY), "ΔY(  ) = " + s.GetCursorOffsetYString(2, 1));
  EXPECT_EQ(Copy(Texts::kInverseDeltaX), Copy(Texts::kDeltaX));
  EXPECT_EQ(Copy(Texts::kDeltaYLabel), "2");
  EXPECT_NE(Copy(Texts::kDeltaY), "ΔY(  ) = " + s.GetStringNone());
}

// Beside the measurement markers the information line reads a time only where they mark
// one: not for a level result, nor where the time markers of the followed readout measured
// nothing in the record shown (Avg(1) on a trace without a cycle); the level's box stays.
// The user's cursors read their time whatever the markers measured.
TEST_F(PaintTest, TheInformationLineReadsNoTimeBesideMarkersThatMarkNone) {
  CSettingArchive& s = Settings();
  CMeasurement& engine = GetMeasurement();
  s.m_bCursorReadout = 1;
  s.m_nCursorSource = 1;
  s.m_nMenuCurrent = 19;  // Display: the information line reads the cursors
  const struct {
    const char* name;
    int marker, timeKind;
    bool measured, time;
  } cases[] = {
      {"Freq.(1): its period", 1, 0, true, true},
      {"Avg(1) without a cycle", 1, 10, false, false},
      {"Pk-Pk(1): a level result", 1, 9, true, false},
      {"the user's cursors", 0, 10, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_bMeasureOn = c.marker;
    s.m_nMarkerTimeKind = static_cast<int16_t>(c.timeKind);
    engine.PublishTimeMarkers(c.measured ? std::optional(MarkerViewOf(s)) : std::nullopt);
    CScopeInfoLine line;  // painted afresh, not from a strip kept from the last case
    PaintBesideFrame(line);
    // The boxes' face beyond their texts: dX (2-211), 1/dX (215-424), dY (428-637).
    const COLORREF face = GetColorScheme().m_Colors[4];
    EXPECT_EQ(m_surface->GetPixel(190, 425) == face, c.time) << "the dX box";
    EXPECT_EQ(m_surface->GetPixel(410, 425) == face, c.time) << "the 1/dX box";
    EXPECT_EQ(m_surface->GetPixel(625, 425), face) << "the dY box";
    EXPECT_EQ(Copy(Texts::kDeltaX).rfind("ΔX = ", 0) == 0, c.time) << Copy(Texts::kDeltaX);
    EXPECT_EQ(Copy(Texts::kInverseDeltaX).rfind("1/ΔX = ", 0) == 0, c.time) << Copy(Texts::kInverseDeltaX);
  }
  engine.PublishTimeMarkers(std::nullopt);  // back to a start's: no pass has told
  engine.m_bTimeMarkersMeasured = true;
  s.m_bMeasureOn = 0;
}

TEST_F(PaintTest, TheStatusBarPaintsTagsScalesAndModeFields) {
  CScopeStatusBar bar;
  CSettingArchive& s = Settings();
  bar.SetCh1ScaleText(6);
  bar.SetCh2ScaleText(5);
  bar.SetMainTimeDivText(CScopeStatusBar::GetStrTimeDiv(17));
  s.m_Channel1.m_bShow = 0;
  s.m_Channel2.m_bShow = 1;
  const int batteryIcons = GetBatteryStatus().m_nIconDraws;
  bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
  EXPECT_EQ(GetBatteryStatus().m_nIconDraws, batteryIcons + 1);
  // Both tags are painted even with channel 1 off; only channel 2's scale is copied.
  EXPECT_EQ(m_surface->GetPixel(11, 1), GetColorScheme().m_Colors[13]);
  EXPECT_EQ(m_surface->GetPixel(123, 1), GetColorScheme().m_Colors[14]);
  EXPECT_EQ(Copy(Texts::kCh1Scale), "");
  EXPECT_EQ(Copy(Texts::kCh2Scale), "1V/");
  EXPECT_EQ(Copy(Texts::kMainTimeDiv), "1 ms/");
  EXPECT_EQ(bar.m_nLastTriggerIcon, 148);  // edge, rising
  EXPECT_EQ(bar.m_nLastPositionIcon, 133);

  // Roll and X-Y draw no trigger-type icon.
  for (auto [mode, format] : {std::pair{112, 115}, std::pair{114, 116}}) {
    s.m_nAcquisitionMode = static_cast<int16_t>(mode);
    s.m_nXYMode = static_cast<int16_t>(format);
    bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
    EXPECT_EQ(bar.m_nLastTriggerIcon, 0) << mode;
  }
  // Zoom: the zoom text is recomputed from the time base and the zoom steps.
  s.m_nAcquisitionMode = 111;
  s.m_nXYMode = 115;
  s.m_nTimeBaseIndex = 17;
  s.m_nZoomSteps = 2;
  bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
  EXPECT_EQ(Copy(Texts::kZoomTimeDiv), "100 us/");
}

TEST_F(PaintTest, TheTriggerTagFollowsTheSourceOfTheTriggerType) {
  CScopeStatusBar bar;
  CSettingArchive& s = Settings();
  const COLORREF ground = GetColorScheme().m_Colors[0];
  const struct {
    int type, edgeSource, glitchSource;
    COLORREF tag;
    int logs;
  } cases[] = {
      {1103, 0, 1, GetColorScheme().m_Colors[14], 0},  // channel 2
      {1103, 1, 0, GetColorScheme().m_Colors[13], 0},  // channel 1
      {1104, 1, 0, GetColorScheme().m_Colors[14], 0},  // the glitch source counts
      {1103, 2, 0, ground, 0},                          // external: "E" without a fill
      {9999, 0, 0, GetColorScheme().m_Colors[13], 0},  // an unknown type counts as channel 1
      {1103, 5, 0, ground, 2},                          // a damaged source word: no tag, two lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.edgeSource);
    s.m_nTriggerType = c.type;
    s.m_nEdgeTriggerSource = c.edgeSource;
    s.m_nGlitchTriggerSource = static_cast<int16_t>(c.glitchSource);
    m_log.Clear();
    bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
    EXPECT_EQ(m_surface->GetPixel(497, 1), c.tag);
    size_t logs = 0;
    for (size_t at = m_log.Text().find("CScopeStatusBar::Draw"); at != std::string::npos;
         at = m_log.Text().find("CScopeStatusBar::Draw", at + 1))
      ++logs;
    EXPECT_EQ(logs, static_cast<size_t>(c.logs));
  }
}

// The sampling thread replaces the zoom text while the paint reads it, and the draw
// thread hands notice texts to the view: every read sees a whole text.
TEST_F(StatusBarTest, TextsSharedBetweenThreadsAreReadWhole) {
  CScopeStatusBar bar;
  CScopeView& view = GetScopeView();
  std::set<std::string> ladder, notices = {"", "Die Begrenzung der Steuerung ist erreicht.", "USB-Laufwerk nicht gefunden"};
  for (int i = 0; i < 32; ++i) ladder.insert(CScopeStatusBar::GetStrTimeDiv(i));
  ladder.insert("");  // before the first store
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      bar.SetTimeDivText(i % 32);
      view.SetInfoText(i % 2 ? "Die Begrenzung der Steuerung ist erreicht." : "USB-Laufwerk nicht gefunden");
    }
    done = true;
  });
  int reads = 0, torn = 0;
  while (!done || reads < 1000) {
    torn += ladder.count(bar.ZoomTimeDiv()) == 0;
    torn += notices.count(view.InfoText()) == 0;
    ++reads;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  view.ClearInfoText();
}

// The status bar copies the position icon at x 314 in every mode and the trigger-type icon
// at x 476 outside roll and X-Y, from the program's bitmaps of the scheme.
TEST_F(PaintTest, TheStatusBarCopiesItsIconsFromTheProgramsBitmaps) {
  CScopeStatusBar bar;
  CSettingArchive& s = Settings();
  const struct {
    const char* name;
    bool night;
    int mode, format, type;
    UINT position, trigger;  // trigger 0: none drawn
  } cases[] = {
      {"main, edge", false, 110, 115, 0, 133, 148},
      {"main, negative glitch, night vision", true, 110, 115, 1, 162, 203},
      {"zoom, TV", false, 111, 115, 2, 133, 198},
      {"roll", false, 112, 115, 0, 133, 0},
      {"X-Y, night vision", true, 114, 116, 0, 162, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.night)
      GetColorScheme().SetNightVisionColors();
    else
      GetColorScheme().SetIndoorColors();
    s.m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    s.m_nXYMode = static_cast<int16_t>(c.format);
    s.m_nTriggerSetting = static_cast<int16_t>(c.type);
    s.m_nGlitchTriggerPolarity = 1127;
    m_surface->Fill(platform::RGB(1, 2, 3));
    bar.Draw(&m_dc, platform::CRect(0, 0, 640, 25));
    const auto matches = [this](UINT id, int left, int width) {
      const platform::SurfacePtr picture = platform::FindBitmapResource(id);
      if (!picture || picture->Width() != width || picture->Height() != 25) return false;
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < width; ++x)
          if (m_surface->GetPixel(left + x, y) != picture->GetPixel(x, y)) return false;
      return true;
    };
    EXPECT_TRUE(matches(c.position, 314, 25));
    if (c.trigger) {
      EXPECT_TRUE(matches(c.trigger, 476, 20));
    } else {
      for (int y = 0; y < 25; ++y)
        for (int x = 476; x < 496; ++x) ASSERT_EQ(m_surface->GetPixel(x, y), GetColorScheme().m_Colors[0]) << x;
    }
  }
  GetColorScheme().SetIndoorColors();
}

// The pictures: every id of the table in both schemes, the day one black on the status
// bar's ground and the night one in the night text colour on black, of one shape each;
// the edge pictures show 3-pixel strokes and 11-column arrowheads, and the falling and
// negative forms are the rising and positive ones upside down.
TEST_F(StatusBarTest, TheIconBitmapsHaveTheirFormInBothSchemes) {
  RegisterStatusIcons();
  const auto picture = [](UINT id) {
    platform::SurfacePtr p = platform::FindBitmapResource(id);
    EXPECT_NE(p, nullptr) << id;
    return p;
  };
  const struct {
    UINT day, night;
    int width;
  } pairs[] = {{133, 162, 25}, {148, 163, 20}, {155, 164, 20}, {157, 165, 20}, {158, 166, 20}, {200, 201, 20},
               {202, 203, 20}, {198, 199, 20}, {250, 247, 20}, {248, 249, 20}, {210, 211, 20}, {212, 213, 20}};
  GetColorScheme().SetIndoorColors();
  const COLORREF dayGround = GetColorScheme().m_Colors[0];
  GetColorScheme().SetNightVisionColors();
  const COLORREF nightGround = GetColorScheme().m_Colors[0], nightInk = GetColorScheme().m_Colors[5];
  GetColorScheme().SetIndoorColors();
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.day);
    const platform::SurfacePtr day = picture(p.day), night = picture(p.night);
    ASSERT_TRUE(day && night);
    ASSERT_EQ(day->Width(), p.width);
    ASSERT_EQ(night->Width(), p.width);
    int ink = 0;
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const bool dayInk = day->GetPixel(x, y) == platform::RGB(0, 0, 0);
        EXPECT_TRUE(dayInk || day->GetPixel(x, y) == dayGround);
        EXPECT_EQ(night->GetPixel(x, y), dayInk ? nightInk : nightGround);
        ink += dayInk ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 40);
  }
  const auto inkAt = [&](UINT id, int x, int y) { return picture(id)->GetPixel(x, y) == platform::RGB(0, 0, 0); };
  const auto inkRun = [&](UINT id, int y) {
    int run = 0;
    for (int x = 0; x < 20; ++x) run += inkAt(id, x, y) ? 1 : 0;
    return run;
  };
  // Rising edge: the stroke of the edge below its arrowhead, the arrowhead's widest row.
  EXPECT_EQ(inkRun(148, 16), 3);
  EXPECT_EQ(inkRun(148, 14), 11);
  EXPECT_TRUE(inkAt(148, 2, 19) && !inkAt(148, 2, 6) && inkAt(148, 17, 6) && !inkAt(148, 17, 19));
  for (auto [upright, flipped] : {std::pair{250u, 248u}, std::pair{200u, 202u}})
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(inkAt(upright, x, y), inkAt(flipped, x, 24 - y)) << upright;
  // The position icon: below the triangle, a 13-row arrowhead at each end of the double arrow.
  int left = 0, right = 0;
  for (int y = 8; y < 25; ++y) {
    left += inkAt(133, 6, y) ? 1 : 0;
    right += inkAt(133, 18, y) ? 1 : 0;
  }
  EXPECT_EQ(left, 13);
  EXPECT_EQ(right, 13);
}

TEST_F(StatusBarTest, TheTriggerIconFollowsTypeAndSlope) {
  CSettingArchive& s = Settings();
  const struct {
    int type, polarity, nthSlope, scheme;
    int icon;
  } cases[] = {
      {1, 1126, 0, 1, 200}, {1, 1127, 0, 1, 202}, {1, 1127, 0, 2, 203}, {2, 0, 0, 1, 198}, {2, 0, 0, 2, 199},
      {3, 0, 2007, 1, 250}, {3, 0, 2008, 2, 249}, {4, 0, 0, 1, 210},    {5, 0, 0, 2, 213}, {1, 999, 0, 2, 148},
      {9, 0, 0, 2, 148},
  };
  for (const auto& c : cases) {
    s.m_nTriggerSetting = static_cast<int16_t>(c.type);
    s.m_nGlitchTriggerPolarity = static_cast<int16_t>(c.polarity);
    s.m_nNthEdgeSlope = static_cast<int16_t>(c.nthSlope);
    if (c.scheme == 2)
      GetColorScheme().SetNightVisionColors();
    else
      GetColorScheme().SetIndoorColors();
    EXPECT_EQ(CScopeStatusBar::TriggerIconId(), c.icon) << c.type << " " << c.polarity << " " << c.nthSlope;
  }
  GetColorScheme().SetIndoorColors();
}

}  // namespace
}  // namespace display_test
