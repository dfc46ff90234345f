// Recalled trace slots: copied as stored or re-plotted from the recalled traces into
// the recalled-trace layer.
#include "display/tests/OverlayFixture.h"

namespace display_test {
namespace {

class OverlayRecallTest : public OverlayTest {
 protected:
  OverlayRecallTest() {
    Overlay().m_nRecordLength = 1200;
    std::fill_n(Overlay().m_pRecallTraceCh1.get(), CScopeGraph::kTracePoints, uint16_t{256});  // row 192
    std::fill_n(Overlay().m_pRecallTraceCh2.get(), CScopeGraph::kTracePoints, uint16_t{300});  // row 148
    std::fill_n(Overlay().m_pRecallTraceMath.get(), CScopeGraph::kTracePoints, uint16_t{0});
  }
  // A stored record: its layout word, then pixel codes at three places.
  static std::vector<uint16_t> Record(uint16_t layout) {
    std::vector<uint16_t> record(1 + CHardwareOverlay::kPixels, 0);
    record[0] = layout;
    record[1 + 10 * 640 + 10] = 3;
    record[1 + 50 * 640 + 200] = 1;
    record[1 + 60 * 640 + 300] = 5;
    return record;
  }
  static std::set<Point> Codes(uint16_t code) { return Holding(Recall(), code); }
  static std::set<Point> Row(int y, int first, int last) {
    std::set<Point> points;
    for (int x = first; x <= last; ++x) points.insert({x, y});
    return points;
  }
};

TEST_F(OverlayRecallTest, TheLayoutAndTheDisplayChooseCopyOrReplot) {
  enum Outcome { kCopied, kYT, kXY };
  const struct {
    int mode, format, layout, keep;
    Outcome outcome;
  } cases[] = {
      {110, 115, 1, 0, kCopied}, {110, 115, 2, 0, kYT},    {110, 115, 3, 0, kCopied}, {110, 115, 4, 0, kYT},
      {110, 115, 4, 1, kCopied}, {114, 115, 4, 0, kYT},    {114, 115, 1, 0, kCopied}, {114, 116, 1, 0, kXY},
      {114, 116, 2, 0, kXY},     {114, 116, 4, 0, kCopied}, {114, 116, 1, 1, kCopied}, {111, 115, 4, 0, kCopied},
      {112, 115, 4, 0, kCopied}, {111, 116, 1, 0, kCopied},
  };
  for (const bool vectors : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " format " << c.format << " layout " << c.layout
                                      << " keep " << c.keep << (vectors ? " vectors" : " dots"));
      Settings().m_nAcquisitionMode = static_cast<int16_t>(c.mode);
      Settings().m_nXYMode = static_cast<int16_t>(c.format);
      Settings().m_bVectors = vectors;
      Settings().m_bRecalledTraceShown = 0;
      ClearBuffer(Recall());
      At(Recall(), 400, 300) = 9;  // an earlier code the record does not overwrite
      const std::vector<uint16_t> record = Record(static_cast<uint16_t>(c.layout));
      Overlay().PlotRecalledTrace(record, c.keep);
      EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
      std::set<Point> expected = {{400, 300}};
      if (c.outcome == kCopied) {
        expected.insert({{10, 10}, {200, 50}, {300, 60}});
        EXPECT_EQ(At(Recall(), 10, 10), 3);
        EXPECT_EQ(At(Recall(), 300, 60), 5);
      } else if (c.outcome == kYT) {
        // Channel 1 as code 1, channel 2 as code 2; the first column only seeds vectors.
        const int first = vectors ? 41 : 40;
        EXPECT_EQ(Codes(1), Row(192, first, 639));
        EXPECT_EQ(Codes(2), Row(148, first, 639));
        const auto one = Row(192, first, 639), two = Row(148, first, 639);
        expected.insert(one.begin(), one.end());
        expected.insert(two.begin(), two.end());
      } else {
        expected.insert({340, 148});  // code 3 at column 84 + x, row 448 - y
        EXPECT_EQ(Codes(3), (std::set<Point>{{340, 148}}));
      }
      EXPECT_EQ(Written(Recall()), expected);
      EXPECT_EQ(At(Recall(), 400, 300), 9);
    }
}

TEST_F(OverlayRecallTest, ShortOrEmptyRecordsCopyWhatTheyHold) {
  const std::vector<uint16_t> shortRecord = {1, 0, 7, 0, 8};
  Overlay().PlotRecalledTrace(shortRecord, 0);
  EXPECT_EQ(Written(Recall()), (std::set<Point>{{1, 0}, {3, 0}}));
  Settings().m_bRecalledTraceShown = 0;
  Overlay().PlotRecalledTrace({}, 1);
  EXPECT_EQ(Settings().m_bRecalledTraceShown, 1);
  EXPECT_EQ(Written(Recall()).size(), 2u);
}

TEST_F(OverlayRecallTest, VectorsToCodesSkipHighCodesAndKnowNoScanGap) {
  std::vector<uint16_t> trace(CScopeGraph::kTracePoints, 256);
  trace[2 * 300] = 600;  // plot column 300 (frame 340) holds a code above 512
  // A slow running time base would leave a scan gap at the trigger column with colours.
  Settings().m_nTimeBaseIndex = 22;
  GetHardware().m_nTriggerColumn = 100;
  Settings().m_nPersistence = 3;
  std::vector<uint16_t> plane(CHardwareOverlay::kPixels, 0);
  ClearBuffer(Image());
  Overlay().PlotVectorsToCodes(0, 1200, trace.data(), 2, plane.data());
  EXPECT_EQ(Written(plane.data()), Row(192, 41, 639));
  EXPECT_TRUE(Written(Image()).empty());
  // The colour plotter counts the high code and spans to the top edge.
  Settings().m_nPersistence = 0;
  ClearBuffer(Frame());
  Overlay().DrawTraceVectors(0, 1200, trace.data(), 0x1234, 0x4321);
  EXPECT_EQ(RowsIn(Frame(), 340).front(), 0);
  EXPECT_EQ(RowsIn(Frame(), 141), std::vector<int>{});  // scan gap 140..143
}

}  // namespace
}  // namespace display_test
