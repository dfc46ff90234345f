// The zoom pane and the main window over a stopped record shown far finer than it was taken, through the
// whole chain: the record the simulated board takes, read out by the hardware object,
// placed in the zoom pane by the trace store and measured by the engine, as the sampling
// loop runs them pass by pass on virtual time. On the 1 GS/s model, in every acquisition
// type, a square and a 10 % pulse recorded at 200 us/div (a sample each 40 ns), stopped,
// viewed at 100 ns/div and zoomed to 50, 20 and 10 ns/div at the trigger point, and the main
// window viewed at 20, 10 and 5 ns/div, where the window holds fifteen to one and a half
// samples and the lines drawn between them: the levels of channel 1 read the board's
// samples whose times the window shows, not the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "hardware/tests/ReadoutSweepChain.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "measure/tests/ReadoutNumber.h"
#include "measure/tests/SampleMoments.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

// What the board's samples at the times of a pane's columns hold, 20 times a column.
struct Levels {
  int samples = 0;
  double mean = 0, rms = 0, deviation = 0, max = 0, min = 0;
};

// The 1 GS/s model, with Std Dev(1) the readout on the screen.
class ZoomReadout : public ChainFixture, public ::testing::WithParamInterface<TypeCase> {
 protected:
  ZoomReadout() : ChainFixture(kModels[1]) {
    CScopeView& view = GetScopeView();
    view.DeleteMeasureReadouts();
    view.CreateMeasureReadout(0, 0, kDeviation, 0);
  }

  // The seconds of a column of the zoom pane or of the main window.
  double ColumnSeconds(bool zoom) const {
    return hwtest::ColumnSeconds(zoom ? s.CalcOffsetTimeBaseIndex() : s.m_nTimeBaseIndex);
  }
  // Channel 1's samples at 20 times of each of the zoom pane's (or the main window's, at
  // delay 0) columns, moved by `shift` of its columns: column c shows the times
  // [c - t, c + 1 - t) columns after the trigger point, t the trigger point's column.
  Levels PaneLevels(bool zoom, double shift) {
    const board::FpgaAcquisition::Record record = m_board.Acquisition().LastRecord();
    const double column = ColumnSeconds(zoom);
    const double trigger =
        (zoom ? kCentre - s.GetHorizontalPosition() + s.GetDelay() * ColumnSeconds(false) / column : kCentre) + shift;
    std::vector<double> volts;
    for (int c = 0; c < 600; ++c) {
      for (int j = 0; j < 20; ++j) {
        const double t = (c + (j + 0.5) / 20.0 - trigger) * column;
        const auto address = static_cast<int64_t>(std::floor(t / record.addressSeconds)) + record.triggerAddress;
        if (address < 0 || address >= static_cast<int64_t>(record.length)) continue;
        volts.push_back((128 - (m_board.Acquisition().SampleAt(address) & 0xFF)) * kCodeVolts);
      }
    }
    Levels l;
    l.samples = static_cast<int>(volts.size());
    if (volts.empty()) return l;
    const measure_test::Moments m = measure_test::MomentsOf(volts);
    l.mean = m.mean;
    l.rms = m.rms;
    l.deviation = m.deviation;
    l.max = m.max;
    l.min = m.min;
    return l;
  }

  static std::string Text(int entry) {
    CScopeView& view = GetScopeView();
    std::lock_guard lock(view.m_csResults);
    return view.ResultTable(0).Text(entry);
  }

  // The level readouts of channel 1 against the samples the zoom pane (or the main
  // window) shows where it stands and moved by a sample either way: "what: read, allowed"
  // texts.
  std::vector<std::string> Misread(bool zoom) {
    const board::FpgaAcquisition::Record record = m_board.Acquisition().LastRecord();
    const double step = std::max(1.0, record.addressSeconds / ColumnSeconds(zoom));
    std::vector<Levels> readings;
    for (const double shift : {0.0, -step, step}) readings.push_back(PaneLevels(zoom, shift));
    std::vector<std::string> wrong;
    if (std::any_of(readings.begin(), readings.end(), [](const Levels& l) { return l.samples == 0; })) return wrong;
    const double tolerance = std::max(0.02 * (readings[0].max - readings[0].min), kCodeVolts) + 1e-3;
    const struct {
      int entry;
      const char* name;
      double (*of)(const Levels&);
    } kLevels[] = {
        {kMax, "Max", [](const Levels& l) { return l.max; }},
        {kMin, "Min", [](const Levels& l) { return l.min; }},
        {kPeakToPeak, "Pk-Pk", [](const Levels& l) { return l.max - l.min; }},
        {kDeviation, "Std Dev", [](const Levels& l) { return l.deviation; }},
        {kRmsDc, "RMS DC", [](const Levels& l) { return l.rms; }},
    };
    for (const auto& level : kLevels) {
      double low = 1e300, high = -1e300;
      for (const Levels& l : readings) {
        low = std::min(low, level.of(l));
        high = std::max(high, level.of(l));
      }
      const std::string text = Text(level.entry);
      const std::optional<double> got = Number(text);
      if (!got || *got < low - tolerance || *got > high + tolerance) {
        std::ostringstream what;
        what << level.name << "(1) reads " << text << ", the samples on the pane " << low << " to " << high << " V";
        wrong.push_back(what.str());
      }
    }
    return wrong;
  }
};

// A window shown finer than its samples draws lines between them, and its levels are the
// samples', not the lines': at 10 ns/div the line from a sample at -1 V to the next at 2 V
// spans a third of the zoom pane and more, and read as levels it gave Std Dev(1)
// 851.760 mV where the samples allow 1.118 V to 1.5 V (RMS DC 1.004 V in Peak detect beside
// samples of 1.118 V and more). The main window shown as fine reads its samples by the
// same rule.
TEST_P(ZoomReadout, LevelsReadTheSamplesOnThePaneOfARecordShownFiner) {
  constexpr int kRecord = 15;  // 200 us/div
  constexpr int kShown = 5;    // 100 ns/div
  for (const int index : {kSquare, kPulse}) {
    // A record of the shape on channel 1, a DC level on channel 2, taken running in Auto,
    // then stopped (as RUN/STOP stops it).
    const Shape& shape = kShapes[index];
    Run(kRecord, GetParam().type, shape, kShapes[kDc]);
    Stop();
    for (const int main : {1, 2, 3}) {  // 5, 10 and 20 ns/div
      SCOPED_TRACE(testing::Message() << GetParam().name << ", " << shape.name
                                      << " recorded at 200 us/div, viewed at time base " << main);
      ViewAt(main);
      ASSERT_TRUE(Measured());
      for (const std::string& wrong : Misread(false)) ADD_FAILURE() << wrong;
    }
    ViewAt(kShown);
    for (const int steps : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << GetParam().name << ", " << shape.name
                                      << " recorded at 200 us/div, viewed at 100 ns/div, zoomed " << steps
                                      << " steps finer at the trigger point");
      ASSERT_TRUE(Zoom(steps) && MoveZoomTo(0.0));
      for (const std::string& wrong : Misread(true)) ADD_FAILURE() << wrong;
      Unzoom();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OneGigasample, ZoomReadout, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace hwtest
