// Markers: placement of the left-edge icons, the rows each drawer gives them, the
// trigger-level line, the trigger-position and time-reference triangles, the zoom
// frame and the X-Y figure.
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <utility>

#include "display/tests/OverlayFixture.h"
#include "platform/Clock.h"

namespace display_test {
namespace {

constexpr int kIcon = 25;

// Test icons that show which icon rows land where: the normal icon has ink on its
// diagonal (column = row), the above icon in column 0, the below icon in column 24.
struct TestIcons {
  std::array<uint8_t, kIcon * kIcon> normal, above, below;
  TestIcons() {
    normal.fill(255);
    above.fill(255);
    below.fill(255);
    for (int r = 0; r < kIcon; ++r) {
      normal[r * kIcon + r] = 0;
      above[r * kIcon] = 0;
      below[r * kIcon + 24] = 0;
    }
  }
};

TEST_F(OverlayTest, MarkerIconPlacement) {
  enum Kind { kNormal, kAbove, kBelow };
  const struct {
    int mode, pane, y;
    Kind kind;
    int top, firstIconRow = 0, rows = kIcon;
  } cases[] = {
      // Whole plot.
      {110, 0, -13, kAbove, 0},
      {110, 0, -10, kAbove, 0},
      {110, 0, -9, kNormal, 0, 9, 16},
      {110, 0, -1, kNormal, 0, 1, 24},
      {110, 0, 0, kNormal, 0},
      {110, 0, 200, kNormal, 200},
      {110, 0, 358, kNormal, 358},
      {110, 0, 359, kNormal, 359, 0, 23},  // cut at row 381
      {110, 0, 370, kNormal, 370, 0, 12},
      {110, 0, 371, kBelow, 358},
      {110, 0, 500, kBelow, 358},
      // Upper zoom pane.
      {111, 0, -10, kAbove, 0},
      {111, 0, -3, kNormal, 0, 3, 22},
      {111, 0, 166, kNormal, 166},
      {111, 0, 167, kNormal, 167, 0, 24},  // cut at row 190
      {111, 0, 178, kNormal, 178, 0, 13},
      {111, 0, 179, kBelow, 165},
      // Lower zoom pane: 192 rows lower, cut at row 382.
      {111, 1, -10, kAbove, 192},
      {111, 1, -3, kNormal, 192, 3, 22},
      {111, 1, 0, kNormal, 192},
      {111, 1, 166, kNormal, 358},
      {111, 1, 167, kNormal, 359, 0, 24},
      {111, 1, 178, kNormal, 370, 0, 13},
      {111, 1, 179, kBelow, 358},
  };
  const TestIcons icons;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pane " << c.pane << " y " << c.y);
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    ClearBuffer(Frame());
    Overlay().DrawMarkerIcon(c.y, 0x0ABC, c.pane, icons.normal.data(), icons.above.data(), icons.below.data());
    std::set<Point> expected;
    for (int r = 0; r < c.rows; ++r) {
      const int icon = c.firstIconRow + r;
      const int column = c.kind == kNormal ? 15 + icon : c.kind == kAbove ? 15 : 39;
      expected.insert({column, c.top + r});
    }
    EXPECT_EQ(Written(Frame()), expected);
  }
}

class OverlayMarkerTest : public OverlayTest {
 protected:
  OverlayMarkerTest() {
    Settings().m_bDisplayCleared = 1;  // markers only
    Settings().m_Channel2.m_bShow = 0;
  }
  // Where the markers of one colour stand: the rows of their arrowhead points in column
  // 39 (the marker's level row), and the rows of the left-edge columns they cover.
  static std::vector<int> Points(uint16_t pixel) {
    std::vector<int> rows;
    for (int y = 0; y < CHardwareOverlay::kHeight; ++y)
      if (At(Frame(), 39, y) == pixel) rows.push_back(y);
    return rows;
  }
  static std::pair<int, int> RowSpan(uint16_t pixel, int fromRow, int toRow) {
    int first = -1, last = -1;
    for (int y = fromRow; y <= toRow; ++y)
      for (int x = 15; x < 40; ++x)
        if (At(Frame(), x, y) == pixel) {
          if (first < 0) first = y;
          last = y;
        }
    return {first, last};
  }
  void NoticeAge(int seconds) {
    Settings().m_nTriggerLevelNoticeTime = CSettingArchive::MakeTimeStamp(platform::GetLocalTime()) - seconds;
  }
};

// Which rows each drawer gives its markers. Normal icons point at their level with the
// arrowhead's tip in column 39 (icon row 12); an above or below icon has no tip there
// and covers 25 rows from the top the marker table gives.
TEST_F(OverlayMarkerTest, DrawersPlaceTheirMarkers) {
  enum Drawer { kCh1, kCh2, kMath, kFft };
  // Settings that differ from a new record: horizontal mode, channel position, trigger
  // level and inversion (channel 1, or channel 2 for its drawer), trigger type and
  // source, math and FFT offsets; then the drawer and its pane.
  struct Case {
    const char* name;
    int mode = 110, position = 0, level = 0, invert = 0, type = 1103, source = 1, math = 0, fft = 0;
    Drawer drawer = kCh1;
    int pane = 0;
    std::vector<int> points;    // arrowhead tips in column 39
    std::vector<int> iconTops;  // above or below icons
  };
  const auto at = [](const char* name, std::vector<int> points, std::vector<int> tops = {}) {
    return Case{.name = name, .points = std::move(points), .iconTops = std::move(tops)};
  };
  std::vector<Case> cases;
  const auto add = [&](Case c, const std::function<void(Case&)>& set) {
    set(c);
    cases.push_back(c);
  };
  // Ground markers alone (the trigger source is the other channel).
  add(at("ground at 0", {192}), [](Case& c) { c.source = 0; });
  add(at("ground above", {}, {0}), [](Case& c) { c.source = 0, c.position = -192; });
  add(at("ground cut", {372}), [](Case& c) { c.source = 0, c.position = 180; });
  add(at("ground below", {}, {358}), [](Case& c) { c.source = 0, c.position = 192; });
  add(at("zoom ground at 0: tops 84 and 276", {96, 288}), [](Case& c) { c.source = 0, c.mode = 111; });
  add(at("zoom ground below", {}, {165, 358}), [](Case& c) { c.source = 0, c.mode = 111, c.position = 192; });
  add(at("zoom pane 1 draws no markers", {}), [](Case& c) { c.mode = 111, c.pane = 1; });
  // Trigger markers, with the ground at 96 (tip on row 288).
  const auto trigger = [](Case& c) { c.position = 96, c.level = 48; };
  add(at("trigger level", {144, 288}), trigger);
  add(at("inverted trigger level", {240, 288}), [&](Case& c) { trigger(c), c.invert = 1; });
  add(at("trigger far above", {288}, {0}), [&](Case& c) { trigger(c), c.level = 1000; });
  add(at("trigger far below", {288}, {358}), [&](Case& c) { trigger(c), c.level = -1000; });
  add(at("zoom trigger level", {72, 144, 264, 336}), [&](Case& c) { trigger(c), c.mode = 111; });
  add(at("TV trigger", {288}), [&](Case& c) { trigger(c), c.type = 1105; });
  add(at("roll mode", {288}), [&](Case& c) { trigger(c), c.mode = 112; });
  add(at("glitch source channel 1", {144, 288}), [&](Case& c) { trigger(c), c.type = 1104; });
  add(at("glitch source channel 2", {288}), [&](Case& c) { trigger(c), c.type = 1104, c.source = 0; });
  add(at("channel 2 with the edge source", {144, 192}), [](Case& c) { c.drawer = kCh2, c.source = 0, c.level = 48; });
  // Math and FFT markers.
  add(at("math offset 0", {192}), [](Case& c) { c.drawer = kMath; });
  add(at("math offset below", {}, {358}), [](Case& c) { c.drawer = kMath, c.math = 192; });
  add(at("zoom math, pane 0 call", {96, 288}), [](Case& c) { c.drawer = kMath, c.mode = 111; });
  add(at("zoom math, pane 1 call", {288}), [](Case& c) { c.drawer = kMath, c.mode = 111, c.pane = 1; });
  add(at("FFT offset 0", {192}), [](Case& c) { c.drawer = kFft; });
  add(at("FFT offset -100", {92}), [](Case& c) { c.drawer = kFft, c.fft = -100; });
  add(at("zoom FFT offset 0 is not halved", {}, {165, 358}),
      [](Case& c) { c.drawer = kFft, c.mode = 111, c.pane = 1; });
  add(at("zoom FFT offset -100", {92, 284}), [](Case& c) { c.drawer = kFft, c.mode = 111, c.pane = 1, c.fft = -100; });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecord();
    CSettingArchive& s = Settings();
    s.m_bDisplayCleared = 1;
    s.m_Channel2.m_bShow = c.drawer == kCh2;
    CChannel& channel = c.drawer == kCh2 ? s.m_Channel2 : s.m_Channel1;
    s.m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    channel.m_nPosition = c.position;
    channel.m_nTriggerLevel = c.level;
    channel.m_bInvert = c.invert;
    s.m_nTriggerType = c.type;
    s.m_nEdgeTriggerSource = c.source;
    s.m_nGlitchTriggerSource = static_cast<int16_t>(c.source);
    s.m_nMathOffset = c.math;
    s.m_nFFTOffset = c.fft;
    ClearBuffer(Frame());
    const int colour[] = {13, 14, 15, 15};
    switch (c.drawer) {
      case kCh1:
        Overlay().DrawChannel1(c.pane);
        break;
      case kCh2:
        Overlay().DrawChannel2(c.pane);
        break;
      case kMath:
        Overlay().DrawMathTrace(c.pane);
        break;
      case kFft:
        Overlay().DrawFFTTrace(c.pane);
        break;
    }
    const uint16_t pixel = Pixel(colour[c.drawer]);
    EXPECT_EQ(Points(pixel), c.points);
    for (const int top : c.iconTops) {
      const auto [first, last] = RowSpan(pixel, top, top + 24);
      EXPECT_GE(first, top);
      EXPECT_LE(last, top + 24);
      EXPECT_GE(last - first, 10);  // an arrow and a glyph, not a stray pixel
    }
    // Nothing outside the left margin, and nothing outside the icons' rows.
    for (const Point& p : Written(Frame())) {
      EXPECT_TRUE(p.first >= 15 && p.first < 40) << p.first << "," << p.second;
      const bool nearPoint =
          std::any_of(c.points.begin(), c.points.end(), [&](int y) { return std::abs(p.second - y) <= 12; });
      const bool inIcon = std::any_of(c.iconTops.begin(), c.iconTops.end(),
                                      [&](int top) { return p.second >= top && p.second <= top + 24; });
      EXPECT_TRUE(nearPoint || inIcon) << p.first << "," << p.second;
    }
  }
}

TEST_F(OverlayMarkerTest, TriggerLevelLineWhileTheNoticeIsActive) {
  const struct {
    int mode, level, age;
    std::vector<int> rows;
  } cases[] = {
      {110, 48, 0, {144}},         {110, 48, 2, {144}},      {110, 48, -2, {144}},   {110, 48, 3, {}},
      {110, 48, -3, {}},           {110, 1000, 0, {0}},      {110, -1000, 0, {384}}, {111, 48, 0, {72, 264}},
      {111, -1000, 0, {192, 384}}, {111, 1000, 0, {0, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " level " << c.level << " age " << c.age);
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    Settings().m_Channel1.m_nTriggerLevel = c.level;
    NoticeAge(c.age);
    ClearBuffer(Frame());
    Overlay().DrawChannel1(0);
    std::vector<int> rows;
    for (int y = 0; y < CHardwareOverlay::kHeight; ++y) {
      int count = 0;
      for (int x = 40; x < 640; ++x) count += At(Frame(), x, y) == Pixel(13);
      if (count) {
        EXPECT_EQ(count, 600) << y;
        rows.push_back(y);
      }
    }
    EXPECT_EQ(rows, c.rows);
  }
  // The TV trigger shows neither marker nor line.
  Settings().m_nAcquisitionMode = 110;
  Settings().m_nTriggerType = 1105;
  NoticeAge(0);
  ClearBuffer(Frame());
  Overlay().DrawChannel1(0);
  EXPECT_EQ(Points(Pixel(13)), std::vector<int>{192});
  for (const Point& p : Written(Frame())) EXPECT_LT(p.first, 40);
}

// The position triangle as its form gives it: icon row i (0..6) inks columns 6 + i ..
// 18 - i (filled) or only those two ends and the whole first row (outline).
std::set<Point> Triangle(int left, int top, bool filled, int fromColumn = 0, int toColumn = 24) {
  std::set<Point> points;
  for (int i = 0; i <= 6; ++i)
    for (int c = 6 + i; c <= 18 - i; ++c)
      if ((filled || i == 0 || c == 6 + i || c == 18 - i) && c >= fromColumn && c <= toColumn)
        points.insert({left + c, top + i});
  return points;
}

std::set<Point> Union(std::set<Point> a, const std::set<Point>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(OverlayMarkerTest, TriggerPositionAndTimeReferenceTriangles) {
  const struct {
    const char* name;
    int mode, timeReference;
    double delay, position;
    std::set<Point> expected;
  } cases[] = {
      {"centre", 110, 1, 0.0, 0.0, Triangle(327, 1, true)},
      {"truncated delay", 110, 1, 10.7, 0.0, Triangle(337, 1, true)},
      {"negative delay truncates towards 0", 110, 1, -10.7, 0.0, Triangle(317, 1, true)},
      {"delay -300: right half", 110, 1, -300.0, 0.0, Triangle(27, 1, true, 12)},
      {"delay below -300", 110, 1, -5000.0, 0.0, Triangle(27, 1, true, 12)},
      {"delay 299: left half", 110, 1, 299.0, 0.0, Triangle(626, 1, true, 0, 12)},
      // Zoom: the second triangle in the lower pane, moved by the time ratio (2 at index
      // 17) and the horizontal position.
      {"zoom centre", 111, 1, 0.0, 0.0, Union(Triangle(327, 1, true), Triangle(327, 193, true))},
      {"zoom delay 10", 111, 1, 10.0, 0.0, Union(Triangle(337, 1, true), Triangle(347, 193, true))},
      {"zoom delay 10, position 5", 111, 1, 10.0, 5.0, Union(Triangle(337, 1, true), Triangle(342, 193, true))},
      {"zoom position held to 300 past the delay", 111, 1, 10.0, 1000.0,
       Union(Triangle(337, 1, true), Triangle(27, 193, true, 12))},
      {"zoom left reference: position held to 200, left half at the right end", 111, 0, 0.0, 0.0,
       Union(Triangle(327, 1, true), Triangle(627, 193, true, 0, 11))},
      {"zoom left reference, position 300", 111, 0, 0.0, 300.0,
       Union(Triangle(327, 1, true), Triangle(527, 193, true))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
    Settings().m_nTimeBaseIndex = 17;
    Settings().m_nZoomSteps = 0;
    Settings().m_nTimeReference = c.timeReference;
    Settings().m_dDelay = c.delay;
    Settings().m_dHorizontalPosition = c.position;
    ClearBuffer(Frame());
    Overlay().DrawTriggerPositionMarker();
    EXPECT_EQ(Holding(Frame(), Pixel(20)), c.expected);
    EXPECT_EQ(Written(Frame()).size(), c.expected.size());
  }
  for (const auto& [reference, left] : {std::pair{0, 77}, {1, 327}, {2, 577}, {3, 626}}) {
    SCOPED_TRACE(reference);
    Settings().m_nTimeReference = reference;
    ClearBuffer(Frame());
    Overlay().DrawTimeReferenceMarker();
    std::set<Point> expected;
    for (const Point& p : Triangle(left, 1, false))
      if (p.first < 640) expected.insert(p);
    EXPECT_EQ(Written(Frame()), expected);
    EXPECT_EQ(At(Frame(), left + 12, 7), Pixel(20));
  }
}

TEST_F(OverlayMarkerTest, ZoomFrameBevelAndBandEdges) {
  GetColorScheme().SetOutdoorColors();  // four distinct bevel colours
  const uint16_t edge = Pixel(19), highlight = Pixel(22), face = Pixel(23), shadow = Pixel(24), none = 0;
  Settings().m_nAcquisitionMode = 111;
  Settings().m_nTimeBaseIndex = 17;  // one step (x 0.5) to the zoom index 16
  Settings().m_nZoomSteps = 0;
  struct Probe {
    int x, y;
    uint16_t pixel;
  };
  const struct {
    const char* name;
    double position;
    int timeReference, w, left, right;
    std::vector<Probe> probes;
  } cases[] = {
      {"centred band", 0.0, 1, 50, 290, 390, {{288, 100, none},   {289, 100, highlight}, {290, 100, face},
                                              {291, 100, face},   {292, 100, shadow},    {293, 100, none},
                                              {385, 100, none},   {386, 100, edge},      {387, 100, face},
                                              {388, 100, face},   {389, 100, shadow},    {390, 100, none},  // sides
                                              {340, 0, edge},     {340, 1, face},        {340, 2, face},
                                              {340, 3, shadow},   {340, 4, none},  // top
                                              {289, 0, edge},     {388, 0, edge},        {389, 0, shadow},
                                              {288, 0, none},     {290, 1, face},        {293, 3, shadow},
                                              {385, 3, shadow},   {386, 3, edge},        {340, 188, edge},
                                              {340, 189, face},   {340, 190, shadow},    {340, 191, none},  // bottom
                                              {289, 188, edge},   {387, 188, edge},      {388, 189, face},
                                              {389, 190, shadow}, {289, 190, shadow},    {289, 191, none},
                                              {340, 187, none}}},
      {"position 400 (200 zoomed columns)",
       400.0,
       1,
       50,
       490,
       590,
       {{489, 100, highlight}, {589, 100, shadow}, {540, 0, edge}}},
      {"left reference held at column 41",
       0.0,
       0,
       50,
       40,
       140,
       {{40, 100, highlight},
        {41, 100, face},
        {43, 100, shadow},
        {40, 188, highlight},
        {41, 188, edge},
        {139, 100, shadow}}},
      {"far right: held at 638 and 640",
       1000.0,
       1,
       50,
       790,
       890,
       {{636, 100, edge}, {637, 100, face}, {639, 100, shadow}, {638, 0, edge}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().m_dHorizontalPosition = c.position;
    Settings().m_nTimeReference = c.timeReference;
    ClearBuffer(Frame());
    Overlay().DrawZoomFrame(c.w);
    EXPECT_EQ(Overlay().GetZoomBand().left, c.left);
    EXPECT_EQ(Overlay().GetZoomBand().right, c.right);
    for (const Probe& p : c.probes) EXPECT_EQ(At(Frame(), p.x, p.y), p.pixel) << p.x << "," << p.y;
    // Only the upper pane, and never column 640 (the first pixel of the next row).
    for (const Point& p : Written(Frame())) {
      EXPECT_LE(p.second, 190);
      EXPECT_GE(p.first, 40);
    }
  }
}

// The band's edges are handed over as a pair: another thread (the port's status reply)
// reading them while the zoom frame is drawn again and again at two widths gets both
// edges of one frame, never the left edge of one and the right edge of the other. Under
// ThreadSanitizer (scripts/test.sh --tsan -R ZoomBand) edges read without the hand-over
// are reported.
TEST_F(OverlayMarkerTest, ZoomBandEdgesAreReadAsOneFrameDrewThem) {
  Settings().m_dHorizontalPosition = 0.0;
  Settings().m_nTimeReference = 1;
  constexpr int kFrames = 20000;
  const std::pair<int, int> drawn[] = {{240, 440}, {290, 390}};  // half widths 100 and 50
  Overlay().DrawZoomFrame(100);
  std::atomic<bool> done{false};
  std::thread draw([&] {
    for (int frame = 0; frame < kFrames; ++frame) Overlay().DrawZoomFrame(frame % 2 ? 50 : 100);
    done = true;
  });
  std::set<std::pair<int, int>> read;
  while (!done) {
    const CHardwareOverlay::ZoomBand band = Overlay().GetZoomBand();
    read.emplace(band.left, band.right);
  }
  draw.join();
  for (const auto& band : read)
    EXPECT_TRUE(band == drawn[0] || band == drawn[1]) << band.first << " " << band.second;
}

TEST_F(OverlayMarkerTest, XYFigureAndItsGroundMarkers) {
  Settings().m_bDisplayCleared = 0;
  Settings().m_Channel2.m_bShow = 1;
  uint16_t* x = Overlay().m_pTraceCh1.get();
  uint16_t* y = Overlay().m_pTraceCh2.get();
  std::fill_n(x, CScopeGraph::kTracePoints, uint16_t{0});
  std::fill_n(y, CScopeGraph::kTracePoints, uint16_t{256});
  // (x, y) pairs: plotted at column 84 + x, row 448 - y when 1 <= x <= 511 and 64 < y < 448.
  const std::pair<uint16_t, uint16_t> points[] = {{256, 256}, {1, 65},   {511, 447}, {0, 300},
                                                  {512, 300}, {300, 64}, {300, 448}, {100, 200}};
  for (size_t i = 0; i < std::size(points); ++i) {
    x[1000 * i + 3] = points[i].first;
    y[1000 * i + 3] = points[i].second;
  }
  Settings().m_nPersistence = 3;
  ClearBuffer(Frame());
  ClearBuffer(Image());
  Overlay().DrawXYTrace();
  const std::set<Point> figure = {{340, 192}, {85, 383}, {595, 1}, {184, 248}};
  EXPECT_EQ(Holding(Frame(), Pixel(15)), figure);
  EXPECT_EQ(Holding(Image(), Pixel(18)), figure);
  // Channel 1's ground marker on the top edge, its tip over the channel's zero
  // (column 340 - position); channel 2's at the figure's left edge (columns 59..83).
  const uint16_t ch1 = Pixel(13), ch2 = Pixel(14);
  for (const auto& [position, tip] : {std::pair{0, 340}, {100, 240}, {300, 97}, {-300, 583}}) {
    SCOPED_TRACE(position);
    Settings().m_Channel1.m_nPosition = position;
    ClearBuffer(Frame());
    Overlay().DrawXYTrace();
    std::vector<int> top;
    for (int c = 0; c < 640; ++c)
      if (At(Frame(), c, 0) == ch1) top.push_back(c);
    EXPECT_EQ(top, std::vector<int>{tip});
    for (const Point& p : Holding(Frame(), ch1)) EXPECT_TRUE(p.second < 25 && std::abs(p.first - tip) <= 14);
  }
  for (const auto& [position, tipRow] : {std::pair{0, 192}, {-100, 92}, {190, 382}}) {
    SCOPED_TRACE(position);
    Settings().m_Channel2.m_nPosition = position;
    ClearBuffer(Frame());
    Overlay().DrawXYTrace();
    std::vector<int> tips;
    for (int r = 0; r < 385; ++r)
      if (At(Frame(), 83, r) == ch2) tips.push_back(r);
    EXPECT_EQ(tips, position == 190 ? std::vector<int>{} : std::vector<int>{tipRow});
    for (const Point& p : Holding(Frame(), ch2)) EXPECT_TRUE(p.first >= 59 && p.first <= 83);
  }
  // Cleared display: the markers stay, the figure goes.
  Settings().m_bDisplayCleared = 1;
  ClearBuffer(Frame());
  Overlay().DrawXYTrace();
  EXPECT_TRUE(Holding(Frame(), Pixel(15)).empty());
  EXPECT_FALSE(Holding(Frame(), ch2).empty());
}

}  // namespace
}  // namespace display_test
