// Requested saves and prints served by the next frame, notices handed to the scope
// view, and the cursor lines and readout.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "display/tests/OverlayFixture.h"
#include "measure/Measurement.h"
#include "platform/Files.h"
#include "platform/TextRecord.h"
#include "menu/MenuManager.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"
#include "platform/testing/TestSupport.h"
#include "storage/ImageSave.h"

namespace display_test {
namespace {

// The picture every screenshot starts from: one grey 24-bit pixel.
void InstallScreenshotHeader(const platform::test::TempRoot& root) {
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                               1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               128, 128, 128, 0};
  std::filesystem::create_directories(root.Host("NAND Flash/ImgSrc"));
  std::filesystem::create_directories(root.Host("Temp"));
  std::ofstream(root.Host("NAND Flash/ImgSrc/ScreenShotHeader.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

// Files below a folder of the root, all levels.
int FilesBelow(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder)) return 0;
  int n = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) n += entry.is_regular_file();
  return n;
}

class OverlayRequestTest : public OverlayTest {
 protected:
  OverlayRequestTest() {
    GetHardware().m_nAcquisitionsSinceChannelOn = 2;
    CScopeView& v = GetScopeView();
    v.m_nPrints = 0;
    v.m_nMessage2Shown = 0;
    v.ClearInfoText();
    v.ClearInfoText2();
    v.ClearInfoTextLines();
  }
  ~OverlayRequestTest() override {
    CScopeView& v = GetScopeView();
    v.m_bSaveBusy = 0;
    v.m_bQuickCaptureRequest = v.m_bImageSaveRequest = v.m_bPrintRequest = v.m_bSetupSaveRequest = 0;
  }
  void Compose() {
    m_clock.Advance(15);
    Overlay().Draw();
  }
};

TEST_F(OverlayRequestTest, AQuickCaptureToAnOccupiedSlotAsksBeforeOverwriting) {
  const platform::test::TempRoot root;
  InstallScreenshotHeader(root);
  std::filesystem::create_directories(root.Host("Hard Disk"));
  Settings().m_nUsbMode = 1218;  // host: the stick is mounted
  GetUsbManager().m_iStorageState = kUsbStorageMounted;
  CScopeView& view = GetScopeView();
  const struct {
    int format;
    const char* file;
  } formats[] = {{2181, "NAND Flash/PNG/Slot_3/Slot_3.png"},
                 {2182, "NAND Flash/BMP8/Slot_3/Slot_3.bmp"},
                 {2183, "NAND Flash/BMP24/Slot_3/Slot_3.bmp"}};
  Settings().m_nSaveSlot = 3;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.file);
    Settings().m_nPrintFormat = f.format;
    for (int destination : {1539, 1520}) {
      for (bool exists : {false, true}) {
        std::filesystem::remove(root.Host(f.file));
        if (exists) {
          std::filesystem::create_directories(root.Host(f.file).parent_path());
          std::ofstream(root.Host(f.file)) << "x";
        }
        Settings().m_nQuickPrint = destination;
        Settings().m_nMenuCurrent = 15;
        Settings().m_nMenuPrevious = 0;
        const int presses = GetMenuManager().m_nButtonPresses, questions = view.m_nMessage2Shown;
        const int usbFiles = FilesBelow(root.Host("Hard Disk/QuickPrint"));
        m_clock.Advance(1000);  // a USB file of its own second
        view.m_bQuickCaptureRequest = 1;
        view.m_bSaveBusy = 1;
        Compose();
        const bool asks = exists && destination == 1539;
        const bool slotSaved = std::filesystem::exists(root.Host(f.file)) && std::filesystem::file_size(root.Host(f.file)) > 1;
        EXPECT_EQ(slotSaved, destination == 1539 && !asks) << destination << " " << exists;
        EXPECT_EQ(FilesBelow(root.Host("Hard Disk/QuickPrint")) - usbFiles, destination == 1520 ? 1 : 0);
        EXPECT_EQ(view.m_nMessage2Shown - questions, asks ? 1 : 0);
        EXPECT_EQ(GetMenuManager().m_nButtonPresses - presses, asks ? 1 : 0);
        EXPECT_EQ(Settings().m_nMenuCurrent, asks ? 58 : 15);
        EXPECT_EQ(Settings().m_nMenuPrevious, asks ? 15 : 0);
        EXPECT_EQ(view.m_bQuickCaptureRequest, 0);
        EXPECT_EQ(view.m_bSaveBusy, 0);
      }
    }
  }
  EXPECT_EQ(view.m_nLastMessage2Text, 1560);
  EXPECT_EQ(view.m_nLastMessage2Caption, 3208);
  EXPECT_TRUE(m_log.Contains("imgDateSavePath: \\NAND Flash\\BMP24\\Slot_3\\Slot_3.bmp"));
  GetUsbManager().m_iStorageState = kUsbStorageNone;
}

TEST_F(OverlayRequestTest, AnImageAndAPrintInOneFrameRunInOrderAndClearTheirFlags) {
  const platform::test::TempRoot root;
  InstallScreenshotHeader(root);
  CScopeView& view = GetScopeView();
  Settings().m_nSaveLocation = 1539;
  Settings().m_nSaveFormat = 2181;
  Settings().m_nEventNoticeTime = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  Settings().m_nEventCode = 5;
  Compose();
  EXPECT_EQ(Overlay().m_bEventNoticeShown, 1);
  view.m_bImageSaveRequest = 1;
  view.m_bPrintRequest = 1;
  view.m_bSetupSaveRequest = 1;
  view.m_bSaveBusy = 1;
  Compose();
  EXPECT_TRUE(std::filesystem::exists(root.Host("NAND Flash/PNG/Slot_1/Slot_1.png")));
  EXPECT_EQ(std::filesystem::file_size(root.Host("Temp/1.bmp")), 892854u);  // the print file
  EXPECT_EQ(view.m_nPrints, 1);
  EXPECT_TRUE(platform::FileExists("\\NAND Flash\\SETUP\\SlotNo01.dat"));
  EXPECT_EQ(view.m_bImageSaveRequest + view.m_bPrintRequest + view.m_bSetupSaveRequest + view.m_bSaveBusy, 0);
  // The print turned the event notice off.
  EXPECT_EQ(Overlay().m_bEventNoticeShown, 0);
  EXPECT_EQ(view.InfoText2(), "");

  // A save kind outside the image kinds saves nothing but still clears its flags.
  m_log.Clear();
  std::filesystem::remove_all(root.Host("NAND Flash/PNG"));
  Settings().m_nSaveFormat = 2179;
  view.m_bImageSaveRequest = 1;
  view.m_bSaveBusy = 1;
  Compose();
  EXPECT_FALSE(std::filesystem::exists(root.Host("NAND Flash/PNG")));
  EXPECT_TRUE(m_log.Contains("CHardwareOverlay::Draw"));
  EXPECT_TRUE(m_log.Contains("HardwareOverlay("));  // the module, not the source file
  EXPECT_EQ(view.m_bImageSaveRequest + view.m_bSaveBusy, 0);

  // A print whose capture fails prints nothing, not even the print file of before.
  std::filesystem::remove(root.Host("NAND Flash/ImgSrc/ScreenShotHeader.bmp"));
  view.m_bPrintRequest = 1;
  Compose();
  EXPECT_EQ(view.m_nPrints, 1);
  EXPECT_EQ(view.m_bPrintRequest, 0);
}

TEST_F(OverlayRequestTest, ScaleTextsAppearOnlyInFramesThatCarryACapture) {
  Settings().m_nMathMode = 2;
  GetHardware().m_nAcquisitionsSinceChannelOn = 0;
  Compose();
  const std::set<Point> plain = Holding(Frame(), Pixel(19));
  GetScopeView().m_bScaleTextRequest = 1;
  Compose();
  EXPECT_EQ(GetScopeView().m_bScaleTextRequest, 0);
  EXPECT_NE(Holding(Frame(), Pixel(19)), plain);
  Compose();
  EXPECT_EQ(Holding(Frame(), Pixel(19)), plain);
}

TEST_F(OverlayRequestTest, NoticesLastThreeSecondsAndHandTheirTextToTheView) {
  CScopeView& view = GetScopeView();
  Overlay().LoadMessageStrings();
  const int32_t now = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  Settings().m_nCursorNoticeTime = now;
  Compose();
  EXPECT_EQ(view.InfoText(), Overlay().MessageText(0));
  EXPECT_EQ(At(Frame(), 80, 14), CHardwareOverlay::kTransparent);
  m_clock.Advance(2900);
  Compose();
  EXPECT_EQ(view.InfoText(), Overlay().MessageText(0));
  m_clock.Advance(1000);
  Compose();
  EXPECT_EQ(view.InfoText(), "");
  EXPECT_EQ(Overlay().m_bCursorLimitNoticeShown, 0);
  EXPECT_NE(At(Frame(), 80, 14), CHardwareOverlay::kTransparent);

  // A stamp far in the future hides the notice as well.
  Settings().m_nCursorNoticeTime = CSettingArchive::MakeTimeStamp(platform::GetLocalTime()) + 5;
  Compose();
  EXPECT_EQ(view.InfoText(), "");

  // The time-base limit clears the delay notice's stamp while it shows.
  Settings().m_nTimeBaseNoticeTime = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  Settings().m_nDelayNoticeTime = Settings().m_nTimeBaseNoticeTime;
  Compose();
  EXPECT_EQ(Settings().m_nDelayNoticeTime, 0);

  // Event code 2 stays whatever the stamp; the input notice fills the three lines.
  Settings().m_nEventCode = 2;
  Settings().m_nEventNoticeTime = 0;
  Settings().m_nInputNoticeTime = CSettingArchive::MakeTimeStamp(platform::GetLocalTime());
  Compose();
  EXPECT_EQ(view.InfoText2(), Overlay().MessageText(4));
  EXPECT_EQ(view.InfoTextLines(), "Channel 1: Voltage input\nChannel 2: Current input\n"
                                  "Sensitivity/attenuation can be changed in Scope > Channel menu.");
  EXPECT_EQ(At(Frame(), 300, 50), CHardwareOverlay::kTransparent);
  EXPECT_EQ(At(Frame(), 300, 100), CHardwareOverlay::kTransparent);
}

TEST_F(OverlayRequestTest, CursorLinesStayOnScreenAndFollowTheSelection) {
  CSettingArchive& s = Settings();
  s.m_bCursorReadout = 1;
  s.m_nCursorSource = 1;
  s.m_nCursorMode = 1;  // the Y pair is active
  s.m_nSelectedYCursor = 2;
  s.m_Channel1.m_nPosition = 0;
  s.m_nCursorY1 = -500;  // beyond the top
  s.m_nCursorY2 = 500;
  s.m_dCursorX1 = 37;
  s.m_dCursorX2 = -400;
  Compose();
  EXPECT_EQ(Overlay().m_nCursorRowY1, -191);
  EXPECT_EQ(Overlay().m_nCursorRowY2, 191);
  EXPECT_EQ(At(Frame(), 40, 1), Pixel(26));   // Y1 dash starts on plot column 0
  EXPECT_EQ(At(Frame(), 44, 1), Pixel(10));   // 4 off
  EXPECT_EQ(At(Frame(), 46, 383), Pixel(10));  // Y2: 6 on, 6 off
  EXPECT_EQ(At(Frame(), 45, 383), Pixel(26));
  EXPECT_EQ(Overlay().m_nCursorColumnX1, 37);
  EXPECT_EQ(Overlay().m_nCursorColumnX2, -300);
  EXPECT_EQ(At(Frame(), 376, 2), Pixel(27));  // X lines in word 27 while the Y pair is active
  // Source 4: vertical lines only.
  s.m_nCursorY1 = 30;
  s.m_nCursorSource = 4;
  Overlay().m_nCursorRowY1 = 0;
  Compose();
  EXPECT_EQ(Overlay().m_nCursorRowY1, 0);
  EXPECT_EQ(At(Frame(), 376, 2), Pixel(27));
  // While a setup save is pending neither lines nor readout are drawn.
  s.m_nCursorSource = 1;
  GetScopeView().m_bSetupSaveRequest = 1;
  Overlay().m_nCursorColumnX1 = 0;
  m_clock.Advance(15);
  Overlay().Draw();
  EXPECT_EQ(Overlay().m_nCursorColumnX1, 0);
}

}  // namespace
}  // namespace display_test

namespace display_test {
namespace {

TEST_F(OverlayRequestTest, VerticalCursorsFollowTheZoomRatioTheReferenceAndTheMarkerTrace) {
  CSettingArchive& s = Settings();
  s.m_bCursorReadout = 1;
  s.m_nCursorSource = 1;
  s.m_dCursorX1 = 37;
  s.m_dCursorX2 = -400;
  s.m_nTimeBaseIndex = 17;  // zoom index 16: ratio 2
  s.m_nZoomSteps = 0;
  const struct {
    const char* name;
    int mode, format, marker, selector, reference;
    int upper1, lower1;
  } cases[] = {
      {"zoom, centre", 111, 115, 0, 0, 1, 18, 37},
      {"zoom, left", 111, 115, 0, 0, 0, 18, 299},
      {"zoom markers, centre", 111, 115, 1, 0, 1, 18, 37},
      {"zoom markers, left", 111, 115, 1, 0, 0, -232, 37},
      {"main-trace markers, centre", 111, 115, 1, 1, 1, 37, 74},
      {"main-trace markers, left", 111, 115, 1, 1, 0, 37, 299},
      {"X-Y", 114, 116, 0, 0, 1, 37, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    s.m_nXYMode = static_cast<int16_t>(c.format);
    s.m_bMeasureOn = c.marker;
    s.m_bZoomMeasureFlag = c.selector;
    s.m_nMarkerTimeKind = 0;
    s.m_nTimeReference = c.reference;
    Overlay().m_nZoomCursorColumnX1 = 0;
    Compose();
    EXPECT_EQ(Overlay().m_nCursorColumnX1, c.upper1);
    EXPECT_EQ(Overlay().m_nZoomCursorColumnX1, c.lower1);
  }
  EXPECT_EQ(Overlay().m_nCursorColumnX2, -256);  // the X-Y box holds the line
  s.m_bMeasureOn = 0;
}

// The measurement markers' readout reads what the markers mark: the trace and scale of
// the readout they follow (not the cursor menu's source), no time where a level result
// draws no time lines or where the time markers measured nothing in the record shown (a
// trace without the cycle they mark), and nothing at all, lines or texts, while every
// readout says a word.
TEST_F(OverlayRequestTest, MarkerReadoutReadsTheFollowedTraceOrNothing) {
  const platform::test::TempRoot root;
  const std::string log = root.Host("texts.log").string();
  CSettingArchive& s = Settings();
  s.m_bCursorReadout = 1;
  s.m_nCursorSource = 1;             // the cursor menu's source: channel 1
  s.m_Channel1.m_nVoltIndex = 5;     // 1 V/div
  s.m_Channel2.m_nVoltIndex = 6;     // 500 mV/div
  s.m_dCursorX1 = -10;
  s.m_dCursorX2 = 15;
  s.m_nCursorY1 = -96;               // four divisions apart
  s.m_nCursorY2 = 96;
  struct Case {
    const char* name;
    int marker, source, timeKind, levelKind;
    bool reading;
    std::vector<const char*> shown, absent;
    bool timeMeasured = true;
    bool otherView = false;  // measured at another time/div than the one shown
  };
  const Case cases[] = {
      {"Pk-Pk(2): channel 2's levels in its scale, no time", 1, 1, 9, 6, true, {"$Y(2) = 2.00 V"}, {"$X", "$Y(1)"}},
      {"Freq.(2): its period and channel 2", 1, 1, 0, 18, true, {"$X = ", "1/$X = ", "$Y(2) = 2.00 V"}, {"$Y(1)"}},
      {"Pk-Pk(1)", 1, 0, 9, 6, true, {"$Y(1) = 4.00 V"}, {"$X", "$Y(2)"}},
      {"every readout a word", 1, 1, 0, 18, false, {}, {"$X", "$Y("}},
      {"cursors read the cursor source", 0, 1, 9, 6, false, {"$X = ", "$Y(1) = 4.00 V"}, {"$Y(2)"}},
      {"Avg(1) without a cycle: its level, no time", 1, 0, 10, 0, true, {"$Y(1) = "}, {"$X", "$Y(2)"}, false},
      {"cursors whatever the markers measured", 0, 1, 9, 6, false, {"$X = ", "$Y(1) = 4.00 V"}, {"$Y(2)"}, false},
      {"Freq.(2) measured before a time/div step", 1, 1, 0, 18, true, {"$Y(2) = 2.00 V"}, {"$X"}, true, true},
  };
  CMeasurement& engine = GetMeasurement();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_bMeasureOn = c.marker;
    s.m_nMarkerReadout = static_cast<int16_t>(c.source);
    s.m_nMarkerTimeKind = static_cast<int16_t>(c.timeKind);
    s.m_nMarkerLevelKind = static_cast<int16_t>(c.levelKind);
    engine.m_bMarkersFollowAReading = c.reading;
    MarkerView view = MarkerViewOf(s);
    view.timeBase += c.otherView ? 1 : 0;
    engine.PublishTimeMarkers(c.timeMeasured ? std::optional(view) : std::nullopt);
    Overlay().m_nCursorRowY1 = Overlay().m_nCursorColumnX1 = 777;
    ASSERT_TRUE(platform::StartTextRecording(log));
    Compose();
    platform::StopTextRecording();
    std::stringstream texts;
    texts << std::ifstream(log).rdbuf();
    const std::string drawn = texts.str();
    for (const char* text : c.shown) EXPECT_NE(drawn.find(text), std::string::npos) << text << " in\n" << drawn;
    for (const char* text : c.absent) EXPECT_EQ(drawn.find(text), std::string::npos) << text << " in\n" << drawn;
    const bool lines = c.marker == 0 || c.reading;
    EXPECT_EQ(Overlay().m_nCursorRowY1 != 777, lines);
    const bool time = c.marker == 0 || (c.timeKind != 9 && c.timeMeasured && !c.otherView);
    EXPECT_EQ(Overlay().m_nCursorColumnX1 != 777, lines && time);
  }
  engine.m_bMarkersFollowAReading = true;
  engine.PublishTimeMarkers(std::nullopt);  // back to a start's: no pass has told
  engine.m_bTimeMarkersMeasured = true;
  s.m_bMeasureOn = 0;
}

TEST_F(OverlayRequestTest, OhmsInScaleTextsAreSpelledOut) {
  const struct {
    const char *in, *out;
  } cases[] = {{"Scale: 2.00 VΩ/", "Scale: 2.00 VOhm/"}, {"ΩΩ", "OhmOhm"}, {"Ω/div", "Ω/div"}, {"1 V/", "1 V/"}};
  for (const auto& c : cases) EXPECT_EQ(CHardwareOverlay::ScaleTextWithOhm(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace display_test
