// A stopped record viewed at finer time bases on the simulated board: every point the
// read-out stores holds the sample of the record address where the point's time falls,
// whatever the spacing of the view's points (a whole number of addresses or not).
// A read-out of two points a decimation step at an odd decimation keeps the pairs'
// spacing on average: the board steps through the record by whole decimations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "hardware/tests/SamplingFixture.h"

namespace hwtest {
namespace {


// One model's board with a fast sine on channel 1 and the record's geometry: one address
// a sample clock period (1 ns, or 2 ns on the 1 GS/s model) up to the first divided
// clock, from there on a fixed number of addresses per division; and the record's length.
// The sine's period is about seven addresses of a 200 us/div record, so that neighbouring
// addresses read different codes.
struct ModelCase {
  const char* name;
  int boardModel;
  WORD modelFlag;
  double frequency;
  double addressSeconds;
  int firstDivided;
  double dividedAddresses;
  int64_t length;

  double AddressesPerDivision(int record) const {
    return record < firstDivided ? SecondsPerDivision(record) / addressSeconds : dividedAddresses;
  }
};

board::BoardConfig FastSine(const ModelCase& m) {
  board::BoardConfig config;
  config.model = m.boardModel;
  config.ch1 = {"sine", m.frequency, 1.0, 0.0, 0.0};
  return config;
}

constexpr ModelCase kOneGiga{"1 GS/s", 2, 0, 1.0 / (7.31234 * 40e-9), 2e-9, 12, 5000.0, 60000};
constexpr ModelCase kTwoGiga{"2 GS/s", 0, 1, 1.0 / (7.31234 * 4e-9), 1e-9, 14, 50000.0, 1000000};

template <const ModelCase& M>
class StoppedReadOut : public SamplingFixture {
 protected:
  StoppedReadOut() : SamplingFixture(FastSine(M)) { s.m_nModelFlag = M.modelFlag; }

  // Records at `record`, stops and views the record at `view`; returns the points whose
  // codes are not those of the samples at their time (in Peak detect, of the extremes of
  // their step), as "point: got, expected" texts.
  // With a `delay` (in columns of the view) the screen moves by as many fiftieths of a
  // division.
  std::vector<std::string> Misplaced(int type, int record, int view, double delay = 0.0) {
    s.SetRunStop(1);
    s.m_nAcquireType = static_cast<int16_t>(type);
    s.SetTimeBaseHw(record);
    s.SetDelay(0.0);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(3);
    s.SetRunStop(0);
    s.SetTimeBaseHw(view);
    s.SetDelay(delay);
    EXPECT_EQ(s.GetDelay(), delay);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(2);  // the pass that sees the change programs the view; the next one reads it
    // The view's points: 100 a division of the record's addresses at the view's time
    // base, from six divisions left of the record's middle (delay 0, centre reference).
    const double perDivision = M.AddressesPerDivision(record) * SecondsPerDivision(view) / SecondsPerDivision(record);
    const double spacing = perDivision / 100.0;
    const double first = static_cast<double>(M.length / 2) - (6.0 + delay / 50.0) * perDivision;
    board::FpgaAcquisition& fpga = m_board.Acquisition();
    // Peak detect outside the fast-sampling range: each pair of points holds the highest
    // and the lowest sample of the addresses its step spans, in the order they came.
    const bool peaks = type == 2 && !s.IsFastSamplingRange();
    std::vector<std::string> wrong;
    for (int j = 0; j < 1200; ++j) {
      // The address the point's time falls in (the sample at the start of it).
      const auto address = static_cast<int64_t>(std::floor(first + j * spacing));
      int code = fpga.SampleAt(address) & 0xFF;
      if (peaks) {
        const auto step = static_cast<int64_t>(std::floor(first + (j - j % 2) * spacing));
        const auto end = static_cast<int64_t>(std::floor(first + (j - j % 2 + 2) * spacing));
        int high = -1, low = 256;
        int64_t highAt = 0, lowAt = 0;
        for (int64_t a = step; a < end; ++a) {
          const int c = fpga.SampleAt(a) & 0xFF;
          if (c > high) high = c, highAt = a;
          if (c < low) low = c, lowAt = a;
        }
        code = (j % 2 == 0) == (highAt <= lowAt) ? high : low;
      }
      const int expected = code == 0 ? 1 : code;  // the store keeps 0 for "no sample"
      const int got = hw.m_Overlay.m_pRawCh1[j];
      if (got != expected) wrong.push_back(std::to_string(j) + ": " + std::to_string(got) + ", " + std::to_string(expected));
    }
    return wrong;
  }

  // Every view from the record's own time base down to the finest whose points are at
  // least one address apart, for the acquisition types that read 1200 points: Normal and
  // Peak detect (two points a decimation step outside the fast-sampling range: every
  // whole decimation, odd ones too; Peak detect's two are the step's extremes) and
  // Average.
  void EveryFinerView(int record) {
    for (int type : {0, 2, 4}) {
      for (int view = record; view >= 0; --view) {
        const double spacing =
            M.AddressesPerDivision(record) * SecondsPerDivision(view) / SecondsPerDivision(record) / 100.0;
        if (spacing < 1.0) break;
        // Two points a step at 1.25 addresses would need a decimation of 2.5: the register
        // takes whole numbers, and the read-out kinds read that skip as one point a step.
        if (type != 4 && std::fabs(2.0 * spacing - std::round(2.0 * spacing)) > 1e-9) continue;
        SCOPED_TRACE(std::string(M.name) + ", type " + std::to_string(type) + ", record " + std::to_string(record) +
                     ", view " + std::to_string(view) + ", " + std::to_string(spacing) + " addresses a point");
        const std::vector<std::string> wrong = Misplaced(type, record, view);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " points misplaced, first " << wrong.front();
        EXPECT_FALSE(m_log.Contains("CHECKING FAIL"));
      }
    }
  }

  // The record of 200 us/div viewed at 50 us/div at each delay, in the types that read
  // 1,200 points: every point holds the sample at its time, the screen's first columns
  // too, not the record read at the delay limit and its first columns emptied.
  void BeyondTheDelayLimit(std::initializer_list<double> delays) {
    for (const int type : {0, 2, 4}) {
      for (const double delay : delays) {
        SCOPED_TRACE(testing::Message() << M.name << ", type " << type << ", delay " << delay);
        const std::vector<std::string> wrong = Misplaced(type, 15, 13, delay);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " points misplaced, first " << wrong.front();
        const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
        EXPECT_EQ(std::count(trace, trace + 1200, uint16_t{0}), 0);
      }
    }
  }
};

using OneGigaStoppedReadOut = StoppedReadOut<kOneGiga>;
using TwoGigaStoppedReadOut = StoppedReadOut<kTwoGiga>;

// 200 us/div and 2 ms/div viewed down to 5 us/div and 50 us/div: points 25, 12.5, 5, 2.5
// and 1.25 addresses apart; 500 ns/div and 1 us/div, records of the undivided clock.
TEST_F(OneGigaStoppedReadOut, EveryPointOfAFinerViewHoldsTheSampleAtItsTime) {
  for (int record : {15, 18, 7, 8}) EveryFinerView(record);
}

// 200 us/div viewed down to 500 ns/div: points from 250 down to 1.25 addresses apart.
TEST_F(TwoGigaStoppedReadOut, EveryPointOfAFinerViewHoldsTheSampleAtItsTime) { EveryFinerView(15); }

// Records of 200 us/div viewed at 50 us/div with the screen moved further left than the
// delay limit of 50 us/div lets a record taken there reach (450 columns on the 2 GS/s
// model, 50 on the 1 GS/s one): the stopped record holds those times (its start lies 1,700
// and 900 columns left).
TEST_F(TwoGigaStoppedReadOut, AViewBeyondItsTimeBasesDelayLimitReadsTheRecordThere) {
  BeyondTheDelayLimit({600.0, 750.0});
}
TEST_F(OneGigaStoppedReadOut, AViewBeyondItsTimeBasesDelayLimitReadsTheRecordThere) {
  BeyondTheDelayLimit({200.0, 350.0});
}

// A stopped 2 GS/s record of 200 us/div viewed at 100 ns/div near its end: half an
// address a column, four points an address in the types that keep 1,200 points, forty in
// High resolution (which reads from 40 addresses left of the screen and places each point
// by its time). The acquisition memory past the record's end holds no sample of it: the
// trace shows the record's samples up to its last address and nothing after it, and the
// measurement window ends there.
TEST_F(TwoGigaStoppedReadOut, AFinerViewShowsNothingPastTheRecordsEnd) {
  constexpr int kRecord = 15, kView = 5;
  struct Case {
    int type;
    // Column 0 at address 999,850 for -1,000,000: the half-record's address 500,000 less
    // six divisions of 25 addresses, moved by half an address a column of the delay.
    double delay;
    int holds;  // the points before this hold a sample (the last one's gap stays empty)
    int end;    // the point of address 1,000,000, the first past the record
  };
  const Case cases[] = {
      {0, -1000000.0, 596, 600}, {2, -1000000.0, 596, 600}, {4, -1000000.0, 596, 600},
      {3, -1000000.0, 6000, 6000},
      // Column 0 at address 999,999.5: the record's last address covers the first column.
      {3, -1000299.0, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", delay " << c.delay);
    s.SetRunStop(1);
    s.m_nAcquireType = static_cast<int16_t>(c.type);
    s.SetTimeBaseHw(kRecord);
    s.SetDelay(0.0);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(3);
    s.SetRunStop(0);
    s.SetTimeBaseHw(kView);
    s.SetDelay(c.delay);
    ASSERT_EQ(s.GetDelay(), c.delay);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(2);
    ASSERT_EQ(m_board.Acquisition().LastRecord().length, 1000000u);
    const int points = c.type == 3 ? 12000 : 1200;
    const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    const uint16_t* empty = std::find(trace, trace + c.holds, uint16_t{0});
    EXPECT_EQ(empty, trace + c.holds) << "point " << empty - trace << " before the record's end holds no sample";
    const uint16_t* drawn = std::find_if(trace + c.end, trace + points, [](uint16_t code) { return code != 0; });
    EXPECT_EQ(drawn, trace + points) << "point " << drawn - trace << " past the record's end holds code " << *drawn;
    EXPECT_EQ(s.m_nMeasureWindowEnd, c.end);
  }
}

// A stopped 2 GS/s record taken at 100 us/div (a million addresses, 2 ms) of a 250 Hz
// sine: the record holds half a period.
board::BoardConfig SlowSine() {
  board::BoardConfig config;
  config.model = 0;
  config.ch1 = {"sine", 250.0, 1.0, 0.0, 0.0};
  return config;
}

class CoarseReadOut : public SamplingFixture {
 protected:
  CoarseReadOut() : SamplingFixture(SlowSine()) {}
  ~CoarseReadOut() override {
    hw.m_bBootComplete = 0;
    hw.m_bKeyAdjusting = 0;
  }

  // The codes of the points that hold a sample, in their order.
  static std::vector<int> Sampled(const uint8_t* raw, int n) {
    std::vector<int> codes;
    for (int i = 0; i < n; ++i)
      if (raw[i] != 0) codes.push_back(raw[i]);
    return codes;
  }
};

// Viewed six and seven steps coarser, the main window's points stand 50,000 and 100,000
// addresses apart and the zoom window's as far when it shows those time bases: a
// decimation beyond the register's 16 bits. Each window holds the whole record in 20 and
// 10 points, the samples of every 50,000th and 100,000th address from the first on, not a
// part of the record read at the skip's low 16 bits (58 and 29 points a third and a sixth
// of their spacing apart). The sine's half period runs free, so it may start anywhere in
// its swing.
TEST_F(CoarseReadOut, AViewBeyondTheDecimationRegisterReadsTheWholeRecordAtItsSpacing) {
  constexpr int kRecord = 14;  // 100 us/div
  struct View {
    const char* name;
    bool zoom;
    int shown, zoomSteps, points;
  };
  constexpr View kViews[] = {{"main at 10 ms/div", false, 20, 0, 20}, {"main at 20 ms/div", false, 21, 0, 10},
                             {"zoom at 10 ms/div", true, 22, 1, 20}, {"zoom at 20 ms/div", true, 23, 1, 10}};
  for (const View& v : kViews) {
    SCOPED_TRACE(v.name);
    s.SetRunStop(1);
    s.m_nAcquisitionMode = 110;
    hw.m_bBootComplete = 0;
    s.SetTimeBaseHw(kRecord);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    Passes(3);
    s.SetRunStop(0);
    if (v.zoom) {
      hw.m_bBootComplete = 1;
      s.m_nAcquisitionMode = 111;
      s.m_nZoomSteps = static_cast<int16_t>(v.zoomSteps);
    }
    s.SetTimeBaseHw(v.shown);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    // As while a scale key is held: the points stay where the read-out put them, not
    // placed on the screen.
    hw.m_bKeyAdjusting = 1;
    Passes(2);
    hw.m_bKeyAdjusting = 0;
    board::FpgaAcquisition& fpga = m_board.Acquisition();
    const std::vector<int> codes = v.zoom ? Sampled(hw.m_Overlay.m_pZoomRawCh1.get(), CScopeGraph::kZoomRawSize)
                                          : Sampled(hw.m_Overlay.m_pRawCh1.get(), 12000);
    const int64_t spacing = 1000000 / v.points;
    std::vector<int> samples;
    for (int64_t a = 0; a < 1000000; a += spacing) samples.push_back(fpga.SampleAt(a) & 0xFF);
    EXPECT_EQ(codes, samples);
    EXPECT_FALSE(m_log.Contains("CHECKING FAIL"));
  }
}

// A 1 GS/s record at 200 us/div (60,000 addresses of 40 ns) in Hi-Res, its zoom window at
// 20 us/div moved to the record's end: the read-out of 12,000 points at one address each
// runs past the record's last address, where the memory holds none of its samples. The
// window's 240 us hold the record's last 6,000 samples and nothing after them (the spread
// of those points to the screen would join the last sample to what lies past it).
TEST_F(OneGigaStoppedReadOut, AZoomWindowAtTheRecordsEndReadsNothingPastIt) {
  s.SetRunStop(1);
  s.m_nAcquisitionMode = 110;
  hw.m_bBootComplete = 0;
  s.m_nAcquireType = 3;
  s.m_nTimeReference = 1;  // centre
  s.SetTimeBaseHw(15);
  s.SetDelay(0.0);
  s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
  hw.NotifySettingChanged();
  g_nSkipCount = 0;
  Passes(3);
  s.SetRunStop(0);
  hw.WriteAcquisitionCommand();
  hw.m_bBootComplete = 1;
  s.SetZoomSteps(2);
  s.SetAcquisitionMode(111);
  hw.NotifySettingChanged();
  Passes(2);
  s.SetZoomPosition(2700.0, s.m_nZoomSteps, 1);
  if (s.GetHorizontalPosition() != 2700.0) GTEST_SKIP() << "the zoom window stops at " << s.GetHorizontalPosition();
  hw.NotifySettingChanged();
  g_nSkipCount = 0;
  // As while a scale key is held: the points stay where the read-out put them.
  hw.m_bKeyAdjusting = 1;
  Passes(2);
  hw.m_bKeyAdjusting = 0;
  hw.m_bBootComplete = 0;
  board::FpgaAcquisition& fpga = m_board.Acquisition();
  const int64_t length = static_cast<int64_t>(fpga.LastRecord().length);
  ASSERT_EQ(length, kOneGiga.length);
  const uint8_t* raw = hw.m_Overlay.m_pZoomRawCh1.get();
  std::vector<std::string> wrong;
  int sampled = 0;
  for (int i = 0; i < 12000; ++i) {
    if (raw[i] == 0) continue;
    ++sampled;
    const int code = fpga.SampleAt(length - 6000 + i) & 0xFF;
    if (i >= 6000 || raw[i] != (code == 0 ? 1 : code))
      wrong.push_back(std::to_string(i) + ": " + std::to_string(raw[i]) + (i >= 6000 ? ", past the record" : ""));
  }
  EXPECT_EQ(sampled, 6000);
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " points wrong, first " << wrong.front();
  EXPECT_FALSE(m_log.Contains("CHECKING FAIL"));
}

}  // namespace
}  // namespace hwtest
