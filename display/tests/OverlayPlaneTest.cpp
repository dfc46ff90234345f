// The overlay plane and the back buffers: opening and mapping "OVR1:", its failures,
// showing and hiding, the display clear, the panel frame, the 5 x 5 digits, the
// message texts and what a screen dump shows.
#include <filesystem>
#include <functional>

#include "display/tests/OverlayFixture.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

namespace display_test {
namespace {

// The control codes the overlay sends to the "OVR1:" driver, written as literals so a changed code
// fails a test. kSetWindow is recorded with its four window values, the other codes with an empty
// argument list.
constexpr DWORD kShow = 0x2000, kHide = 0x2001, kSetWindow = 0x2002, kGetFrame = 0x2003;

// Counts line ends rather than lines: text after the last "\r\n" adds nothing, so "a\r\nb" gives
// 1. The search resumes two characters on, past the pair just found.
int DebugLines(const platform::DebugCapture& log) {
  const std::string text = log.Text();
  int lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

TEST_F(OverlayTest, OpenMapsThePlaneAndPlacesItBelowTheStatusBar) {
  platform::OverlayPlane& plane = platform::Screen::Instance().Overlay();
  EXPECT_EQ(Overlay().m_pOverlayPlane, plane.FrameMemory());
  EXPECT_TRUE(Overlay().m_hOverlay);
  // Left, top, width, height: the plane starts at row 25 and its 385 rows end at row 409.
  EXPECT_EQ(m_board.Overlay().Window(), (board::OverlayWindow{0, 25, 640, 385}));
  EXPECT_FALSE(m_board.Overlay().Visible());
  // Order matters in this comparison: the frame address is requested first, then the window is
  // set. No show request follows, so opening leaves the plane hidden.
  EXPECT_EQ(hwtest::Calls(m_board.Overlay()),
            (std::vector<hwtest::Call>{{kGetFrame, {}}, {kSetWindow, {0, 25, 640, 385}}}));
  ASSERT_TRUE(Frame() && Image() && Recall());
  // The three layers must be separate memory, as the tests fill one and expect the others to stay
  // as they were.
  EXPECT_TRUE(Frame() != Image() && Image() != Recall() && Frame() != Recall());
  EXPECT_EQ(DebugLines(m_log), 0) << m_log.Text();
}

TEST_F(OverlayTest, ThePersistenceLayerStartsInTheBackgroundColour) {
  // The overlay from the fixture was opened under the earlier colours. It is dropped, and a new
  // one is built and opened after the scheme changes, so the fill is seen to follow the scheme.
  // 0x7FFF is white: five set bits for each of the three channels.
  m_overlay.reset();
  GetColorScheme().SetOutdoorColors();
  m_overlay = std::make_unique<CHardwareOverlay>();
  m_overlay->OpenOverlay();
  EXPECT_EQ(Holding(Image(), 0x7FFF).size(), CHardwareOverlay::kPixels);
}

TEST_F(OverlayTest, AnyNonZeroArgumentHidesThePlane) {
  // The argument works inversely: 0 shows the plane, and 1, 5 and -1 all hide it. The repeated 0
  // checks that a hidden plane can be shown again.
  const struct {
    int argument;
    bool visible;
    DWORD code;
  } cases[] = {{0, true, kShow}, {1, false, kHide}, {0, true, kShow}, {5, false, kHide}, {-1, false, kHide}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Requests are dropped before each call, so the comparison below proves that one call sends
    // exactly one request.
    m_board.Overlay().ClearRequests();
    Overlay().ShowOverlay(c.argument);
    EXPECT_EQ(m_board.Overlay().Visible(), c.visible);
    EXPECT_EQ(platform::Screen::Instance().Overlay().IsShown(), c.visible);
    EXPECT_EQ(hwtest::Calls(m_board.Overlay()), (std::vector<hwtest::Call>{{c.code, {}}}));
  }
}

TEST_F(OverlayTest, DestructionHidesThePlaneClosesTheDeviceAndFreesTheBuffers) {
  Overlay().ShowOverlay(0);
  // Forgets the requests from opening and showing; what remains after the reset was sent by the
  // destructor alone.
  m_board.Overlay().ClearRequests();
  m_overlay.reset();
  EXPECT_FALSE(m_board.Overlay().Visible());
  EXPECT_EQ(hwtest::Calls(m_board.Overlay()), (std::vector<hwtest::Call>{{kHide, {}}}));
  // The getters are static and can be called with no overlay alive. Null is how they report that
  // the buffers are gone.
  EXPECT_EQ(CHardwareOverlay::GetFrameBuffer(), nullptr);
  EXPECT_EQ(CHardwareOverlay::GetImageLayerBuffer(), nullptr);
  EXPECT_EQ(CHardwareOverlay::GetRecallLayerBuffer(), nullptr);
}

// An "OVR1:" that refuses the frame address or reports one outside the frame memory.
class FaultyOverlay : public platform::StreamDriver, public platform::DeviceObject {
 public:
  FaultyOverlay(bool answer, DWORD address) : m_answer(answer), m_address(address) {}
  // The driver is its own device object. m_self must be set after make_shared and before the first
  // open, or lock() gives null and the open yields no device.
  std::shared_ptr<platform::DeviceObject> Open(DWORD, DWORD) override { return m_self.lock(); }
  // Only the frame address request can succeed, and only when m_answer is set. Setting the window,
  // showing and hiding are refused in every case.
  BOOL IoControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
    ++m_calls;
    if (code != kGetFrame || !m_answer) return FALSE;
    std::memcpy(out, &m_address, 4);
    if (returned) *returned = 4;
    return TRUE;
  }
  void Close() override { ++m_closes; }
  // Weak on purpose: a shared pointer to itself would keep the object's count above zero and it
  // would never be destroyed.
  std::weak_ptr<FaultyOverlay> m_self;
  bool m_answer;
  DWORD m_address;
  int m_calls = 0, m_closes = 0;
};

TEST_F(OverlayTest, AFailedOpenLogsOnceReleasesTheDeviceAndNeverCopies) {
  // Each row stops the open one step later: no device to open, a device that gives no address, and
  // an address that cannot be mapped. Each must log exactly one line containing the given text.
  const struct {
    const char* name;
    bool registered, answer;
    DWORD address;
    const char* line;
  } cases[] = {
      {"no driver", false, false, 0, "Error 2 opening device 'OVR1:' \r\n"},
      {"no frame address", true, false, 0, "CHardwareOverlay::OpenOverlay"},
      {"unmappable address", true, true, 0x1000, "VirtualCopyCopyPhysical failed! test : addr=0x1000, offset=0x0("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<FaultyOverlay> driver;
    // Removes the driver of the fixture or of the previous case, so the "no driver" row really
    // finds none.
    platform::UnregisterStreamDriver("OVR1:");
    if (c.registered) {
      driver = std::make_shared<FaultyOverlay>(c.answer, c.address);
      driver->m_self = driver;
      platform::RegisterStreamDriver("OVR1:", driver);
    }
    m_overlay = std::make_unique<CHardwareOverlay>();
    platform::Screen::Instance().Reset();
    // The log is cleared after the old overlay has been replaced and the screen reset, so the
    // count below starts at zero for OpenOverlay.
    m_log.Clear();
    Overlay().OpenOverlay();
    EXPECT_EQ(Overlay().m_pOverlayPlane, nullptr);
    EXPECT_FALSE(Overlay().m_hOverlay);
    // Without a registered driver there is no device, hence nothing to close. Otherwise the failed
    // open itself must close it, once, while the overlay object is still alive.
    if (driver) {
      EXPECT_EQ(driver->m_closes, 1);
    }
    EXPECT_TRUE(m_log.Contains(c.line)) << m_log.Text();
    EXPECT_EQ(DebugLines(m_log), 1) << m_log.Text();
    // Frames are still composed off-screen; none reaches the plane, and none is logged.
    ASSERT_NE(Frame(), nullptr);
    // A non-zero fill makes a stray copy visible: the plane memory is expected to stay zero
    // throughout.
    std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1234});
    for (int frame = 0; frame < 3; ++frame) Overlay().Draw();
    const uint16_t* memory = platform::Screen::Instance().Overlay().FrameMemory();
    EXPECT_TRUE(std::all_of(memory, memory + platform::OverlayPlane::kFramePixels, [](uint16_t p) { return p == 0; }));
    EXPECT_EQ(DebugLines(m_log), 1);
    m_overlay.reset();
    // Still the one line from the failed open: neither the three frames nor the destructor added
    // another.
    EXPECT_EQ(DebugLines(m_log), 1);
  }
  // The cases took over the "OVR1:" name, so the simulated board is installed again at the end.
  m_board.Install();
}

TEST_F(OverlayTest, AnUnalignedFrameAddressMapsOneMorePage) {
  char* memory = reinterpret_cast<char*>(platform::Screen::Instance().Overlay().FrameMemory());
  const DWORD base = platform::OverlayPlane::kFramePhysicalAddress;
  // The result points at the requested byte, not at the start of its page. For base + 0x1FFF the
  // page begins at base + 0x1000 and the offset 0xFFF is added back, giving memory + 0x1FFF.
  EXPECT_EQ(VirtualAllocCopyPhysical(CHardwareOverlay::kBufferBytes, "test", base), memory);
  EXPECT_EQ(VirtualAllocCopyPhysical(CHardwareOverlay::kBufferBytes, "test", base + 0x10), memory + 0x10);
  EXPECT_EQ(VirtualAllocCopyPhysical(CHardwareOverlay::kBufferBytes, "test", base + 0x1FFF), memory + 0x1FFF);
  EXPECT_TRUE(m_log.Text().empty());
  // The frame memory holds 614,400 bytes: the extra page does not fit here.
  EXPECT_EQ(VirtualAllocCopyPhysical(614400 - 8, "tag", base + 8), nullptr);
  // 614,400 bytes are exactly 150 pages of 4,096. The 614,392 bytes asked for round up to 150
  // pages, and the offset of 8 adds one more, so the mapping would end a page past the memory
  // although the data itself would fit.
  EXPECT_TRUE(m_log.Contains(platform::Format("VirtualCopyCopyPhysical failed! tag : addr=0x%x, offset=0x8(0x1e7)\r\n",
                                              base + 8)))
      << m_log.Text();
}

TEST_F(OverlayTest, ClearDisplayEmptiesThePlotAreaOfTheRecalledLayerOnly) {
  // The plot area is cleared whether or not a recalled trace was marked as shown, and the flag
  // ends at 0 both times.
  for (const int recalled : {1, 0}) {
    SCOPED_TRACE(recalled);
    std::fill_n(Recall(), CHardwareOverlay::kPixels, uint16_t{5});
    Settings().m_bRecalledTraceShown = recalled;
    Overlay().ClearDisplay();
    EXPECT_EQ(Settings().m_bRecalledTraceShown, 0);
    for (const int y : {0, 1, 192, 384}) {
      for (const int x : {0, 20, 39}) EXPECT_EQ(At(Recall(), x, y), 5) << x << "," << y;
      for (const int x : {40, 41, 339, 639}) EXPECT_EQ(At(Recall(), x, y), 0) << x << "," << y;
    }
    // Columns 0 to 39 left of the plot keep their 5 in all 385 rows, 15,400 pixels; the other 600
    // columns are zero.
    EXPECT_EQ(Written(Recall()).size(), 40u * 385u);
  }
  // Without buffers only the flag changes.
  m_overlay.reset();
  Settings().m_bRecalledTraceShown = 1;
  // A temporary that was never opened. The reset above has to come first, because the layer
  // buffers are reached through static getters and would otherwise still exist.
  CHardwareOverlay().ClearDisplay();
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 0);
}

TEST_F(OverlayTest, PanelFrameIsLightOutsideTopLeftAndInsideBottomRight) {
  std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
  // Right and bottom are exclusive: the inside covers columns 100 to 549 and rows 40 to 59, and
  // the two-pixel border lies wholly around it.
  Overlay().DrawPanelFrame(100, 40, 550, 60);
  // Both are greys with equal five-bit channels: 17 in each for the dark line, 25 for the light
  // one.
  constexpr uint16_t D = 0x4631, L = 0x6739;
  const struct {
    int x, y;
    uint16_t pixel;
  } probes[] = {
      {300, 38, L},  {300, 39, D},  {98, 50, L},     {99, 50, D},    // top and left: light outside dark
      {300, 60, L},  {300, 61, D},  {550, 50, L},    {551, 50, D},   // bottom and right: light inside dark
      {98, 38, L},   {99, 39, D},   {551, 61, D},    {551, 38, L},   // corners
      {300, 50, 0x1111}, {100, 40, 0x1111}, {549, 59, 0x1111},       // the inside is left alone
      {97, 50, 0x1111}, {552, 50, 0x1111}, {300, 37, 0x1111}, {300, 62, 0x1111},
  };
  for (const auto& p : probes) EXPECT_EQ(At(Frame(), p.x, p.y), p.pixel) << p.x << "," << p.y;
}

// The 5 x 5 font as the glyph table gives it.
const char* const kSmallGlyphs[] = {
    "##### #...# #...# #...# #####", "..#.. ..#.. ..#.. ..#.. ..#..", "##### ....# ##### #.... #####",
    "##### ....# ##### ....# #####", "#..#. #..#. #..#. ##### ...#.", "##### #.... ##### ....# #####",
    "##### #.... ##### #...# #####", "##### ....# ....# ...#. ...#.", "##### #...# ##### #...# #####",
    "##### #...# ##### ....# ...#.", ".#..# #.### .###. .##.# #..#.", "#.### ..#.. ..#.. ..#.. ..###",
};

// The 5 x 5 block at (x, y) in the art's notation, '#' where the frame holds the pixel.
std::string Block(const uint16_t* frame, int x, int y, uint16_t pixel) {
  // Five rows joined by single spaces, 29 characters, so the result compares directly with an
  // entry of kSmallGlyphs. A pixel of any other value reads as '.'.
  std::string art;
  for (int r = 0; r < 5; ++r) {
    if (r) art += ' ';
    for (int k = 0; k < 5; ++k) art += OverlayTest::At(frame, x + k, y + r) == pixel ? '#' : '.';
  }
  return art;
}

TEST_F(OverlayTest, DigitGroupsShowTheirGlyphsAtTheirPlaces) {
  struct Glyph {
    int x, y, glyph;
  };
  // Digits sit six columns apart, five of glyph and one of gap, and are padded with zeros.
  // Progress counts tenths: 1000 shows as 100.0 and 5 as 000.5, with the point in the wider gap at
  // column 618. DrawDebugNumber puts its glyphs five rows below the y it is given.
  const struct {
    const char* name;
    std::function<void(CHardwareOverlay&)> draw;
    std::vector<Glyph> glyphs;
    std::vector<Point> points;  // single point pixels
  } cases[] = {
      {"progress 1000", [](CHardwareOverlay& o) { o.DrawCalProgressDigits(1000); },
       {{600, 30, 1}, {606, 30, 0}, {612, 30, 0}, {620, 30, 0}, {626, 30, 10}}, {{618, 35}}},
      {"progress 5", [](CHardwareOverlay& o) { o.DrawCalProgressDigits(5); },
       {{600, 30, 0}, {606, 30, 0}, {612, 30, 0}, {620, 30, 5}, {626, 30, 10}}, {{618, 35}}},
      {"max 1234", [](CHardwareOverlay& o) { o.DrawCalMaxDigits(1234); },
       {{600, 10, 1}, {606, 10, 2}, {612, 10, 3}, {618, 10, 4}}, {}},
      {"min 9876", [](CHardwareOverlay& o) { o.DrawCalMinDigits(9876); },
       {{600, 20, 9}, {606, 20, 8}, {612, 20, 7}, {618, 20, 6}}, {}},
      {"debug 42", [](CHardwareOverlay& o) { o.DrawDebugNumber(5, 0, 42); },
       {{5, 5, 0}, {11, 5, 0}, {17, 5, 0}, {23, 5, 4}, {29, 5, 2}}, {}},
      {"debug 98765", [](CHardwareOverlay& o) { o.DrawDebugNumber(100, 200, 98765); },
       {{100, 205, 9}, {106, 205, 8}, {112, 205, 7}, {118, 205, 6}, {124, 205, 5}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill_n(Frame(), CHardwareOverlay::kPixels, uint16_t{0x1111});
    c.draw(Overlay());
    size_t ink = 0;
    for (const Glyph& g : c.glyphs) {
      const std::string art = kSmallGlyphs[g.glyph];
      EXPECT_EQ(Block(Frame(), g.x, g.y, 0x07E0), art) << g.x << "," << g.y;
      // Summing the ink lets the total below catch stray pixels outside the checked blocks.
      // "progress 5" has 48 for three zeros, 17 for the 5 and 14 for glyph 10: 79, plus the point
      // makes 80.
      ink += std::count(art.begin(), art.end(), '#');
    }
    for (const Point& p : c.points) EXPECT_EQ(At(Frame(), p.first, p.second), 0x07E0);
    // Only ink is written: everything else keeps the frame's content.
    EXPECT_EQ(Holding(Frame(), 0x07E0).size(), ink + c.points.size());
    EXPECT_EQ(Holding(Frame(), 0x1111).size(), CHardwareOverlay::kPixels - ink - c.points.size());
  }
  // The point glyph and the degree sign for the temperature readout, in any colour.
  ClearBuffer(Frame());
  // Glyph 12 has no entry in kSmallGlyphs, so its single pixel is given as a point: column 2, row
  // 4 of the block at (23, 45), which is (25, 49).
  Overlay().DrawSmallGlyph(12, 23, 45, 0x7C00);
  Overlay().DrawSmallGlyph(11, 41, 45, 0x7C00);
  EXPECT_EQ(Holding(Frame(), 0x7C00), (std::set<Point>{{25, 49}, {41, 45}, {43, 45}, {44, 45}, {45, 45}, {43, 46},
                                                        {43, 47}, {43, 48}, {43, 49}, {44, 49}, {45, 49}}));
}

TEST_F(OverlayTest, MessageTextsAreEmptyUntilLoadedAndAllReplacedOnEachLoad) {
  for (int i = 0; i < CHardwareOverlay::kMessages; ++i) EXPECT_EQ(Overlay().MessageText(i), "");
  Overlay().LoadMessageStrings();
  // The order is part of the contract, since messages are fetched by index. The loops run to
  // kMessages, so a new message needs its entry here too.
  const char* const german[] = {"Die Begrenzung der Steuerung ist erreicht.",
                                "Diese Auswahl wird in der aktuellen Konfiguration nicht verwendet.",
                                "Standard-Setup geladen.",
                                "USB-Gerät entfernt.",
                                "Erkennung des USB-Geräts...",
                                "USB-Speicher bereit.",
                                "USB-Drucker bereit.",
                                "USB-Laufwerk nicht gefunden"};
  for (int i = 0; i < CHardwareOverlay::kMessages; ++i) {
    EXPECT_EQ(Overlay().MessageText(i), german[i]) << i;
    // Overwriting every text shows that the second load replaces strings already filled instead of
    // skipping them.
    Overlay().m_strMessage[i] = "old";
  }
  Overlay().LoadMessageStrings();
  for (int i = 0; i < CHardwareOverlay::kMessages; ++i) EXPECT_EQ(Overlay().MessageText(i), german[i]) << i;
}

TEST_F(OverlayTest, AScreenDumpShowsTheFrameOverTheWindowsExceptWhereTransparent) {
  const platform::test::TempRoot root;
  GetColorScheme().SetOutdoorColors();
  std::fill_n(Frame(), CHardwareOverlay::kPixels, Pixel(10));
  Overlay().DrawPanelFrame(100, 40, 550, 60);
  At(Frame(), 300, 200) = CHardwareOverlay::kTransparent;
  At(Frame(), 600, 10) = Pixel(13);
  // A trace value v is drawn on frame row 448 - v: 300 gives row 148, which is screen row 173 in
  // the probe list.
  std::fill_n(Overlay().m_pTraceCh2.get(), CScopeGraph::kTracePoints, uint16_t{300});  // channel 2 on row 148
  Overlay().DrawChannel2(0);
  {
    const auto& display = platform::Screen::Instance().Display();
    std::lock_guard lock(display->Lock());
    // The three values are multiples of 8, so cutting a channel to five bits would leave them
    // unchanged.
    display->Fill(platform::RGB(0x10, 0x20, 0x30));
  }
  // Drawing so far went to the back buffer only. It must be copied to the plane, and the plane
  // shown, before the dump can contain it.
  Overlay().CopyFrameToPlane();
  Overlay().ShowOverlay(0);
  const std::string png = root.Host("dump.png").string();
  ASSERT_TRUE(platform::Screen::Instance().DumpPng(png));
  // Frame row y is screen row y + 25; channels keep their top five bits.
  const std::string pixels = platform::test::RunCommand(
      "python3 '" + platform::test::TestScript("read_png.py").string() + "' '" + png +
      "' 0,0 0,24 0,25 300,85 300,86 300,225 600,35 450,173 0,409 0,410");
  // The script's output is the picture size followed by one "R G B" line for each probe, in the
  // order of the command line; adding a probe means adding its line at the same place.
  EXPECT_EQ(pixels,
            "640 480\n"
            "16 32 48\n16 32 48\n"     // the status bar rows belong to the windows
            "248 248 248\n"            // background (word 10, white)
            "200 200 200\n"            // light panel line 0x6739 at frame (300, 60)
            "136 136 136\n"            // dark panel line 0x4631 at frame (300, 61)
            "16 32 48\n"               // the transparent hole
            "240 160 96\n"             // word 13 (0x60A4F4: R 0xF4, G 0xA4, B 0x60)
            "24 128 0\n"               // channel 2's trace, word 14 (0x008019)
            "248 248 248\n16 32 48\n");  // the plane ends at screen row 409
}

}  // namespace
}  // namespace display_test
