// The processing of an acquisition: the order and conditions of the trace steps on the
// raw record, the measurement gating and the calibration hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

class ProcessingTest : public SamplingFixture {
 protected:
  void FillRaw(uint8_t raw, int n = 1200) {
    std::fill_n(hw.m_Overlay.m_pRawCh1.get(), n, raw);
    std::fill_n(hw.m_Overlay.m_pRawCh2.get(), n, raw);
  }
  CHardware::AcquisitionPass Triggered() {
    CHardware::AcquisitionPass pass;
    pass.triggered = 0x400;
    return pass;
  }
};

TEST_F(ProcessingTest, RollModeRollsTheRecordByTheTriggerColumn) {
  s.m_nAcquisitionMode = kRoll;
  s.m_nTimeBaseIndex = 25;
  hw.m_nTriggerColumn = 30;  // 30 x 20 / 10 = 60 points of a 1200-point record
  FillRaw(0);
  for (int i = 0; i < 60; ++i) hw.m_Overlay.m_pRawCh1[i] = static_cast<uint8_t>(100 + i);
  hw.ProcessAcquisition(Triggered());
  const uint8_t* raw = hw.m_Overlay.m_pRawCh1.get();
  EXPECT_TRUE(std::all_of(raw, raw + 1140, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(raw[1140], 100);
  EXPECT_EQ(raw[1199], 159);
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[1140], 512 - 200);
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[1139], 0);
}

TEST_F(ProcessingTest, AveragingEightShowsTheMeansThenTheExponentialAverage) {
  struct Step {
    uint8_t raw;
    uint16_t shown;
  };
  const Step steps[] = {
      {200, 112}, {190, 122}, {180, 132}, {170, 142}, {160, 152}, {150, 162}, {140, 172}, {130, 182},
      {100, 198},  // 1456 - 182 + 312 = 1586
      {100, 212},  // 1586 - 198 + 312 = 1700
  };
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_nAverageDone = 5;
  s.m_bRedrawRequest = 1;  // a restart: count 0, sums cleared, this acquisition is sum / 1
  std::fill_n(hw.m_Overlay.m_pAverageSumCh1.get(), 1200, 999);
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++n);
    FillRaw(step.raw);
    hw.ProcessAcquisition(Triggered());
    EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[0], step.shown);
    EXPECT_EQ(hw.m_Overlay.m_pTraceCh2[1199], step.shown);
  }
  EXPECT_EQ(s.m_nAverageDone, 8);
}

// Averaging at 50 ms/div, where a record is read as it fills and then whole, or where it
// filled before its trigger (the delay at its post-trigger limit) whole at once: the trace
// shows the mean of the records read whole so far, each counted once. (Counted only when
// read as it fills, records read whole at once were summed over a count left at 0: the
// second showed the sum of two.)
TEST_F(ProcessingTest, AveragingASlowRecordCountsEachRecordOnce) {
  struct Step {
    bool whole;  // read whole (else as it fills, half the screen)
    uint8_t raw;
    uint16_t shown;  // at point 0
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"read whole at once", {{true, 200, 112}, {true, 190, 122}, {true, 180, 132}, {true, 170, 142}}},
      {"read as it fills, then whole",
       {{false, 200, 0}, {true, 200, 112}, {false, 190, 112}, {true, 190, 122}, {false, 180, 122}, {true, 180, 132}}},
  };
  s.m_nAcquireType = 4;
  s.m_nAverageCount = 8;
  s.m_nTimeBaseIndex = 22;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.m_bRedrawRequest = 1;  // a restart
    hw.m_bPrevRecordComplete = 0;
    int n = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(++n);
      hw.m_bRecordComplete = step.whole ? 1 : 0;
      hw.m_nTriggerColumn = step.whole ? 600 : 300;
      FillRaw(step.raw);
      hw.ProcessAcquisition(Triggered());
      EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[0], step.shown);
    }
  }
}

TEST_F(ProcessingTest, NormalSweepWithoutTriggerKeepsTheTraces) {
  s.m_nTriggerMode = kNormal;
  FillRaw(200);
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[10], 112);
  FillRaw(100);
  hw.ProcessAcquisition(CHardware::AcquisitionPass{});
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[10], 112);
  EXPECT_EQ(hw.m_bNormalRecord, 1);
}

TEST_F(ProcessingTest, StoppedInNormalSweepWithoutARecordShowsNothing) {
  s.m_nTriggerMode = kNormal;
  s.m_bRunning = 0;
  s.m_bCh1Running = s.m_bCh2Running = 1;
  hw.m_bNormalRecord = 0;
  std::fill_n(hw.m_Overlay.m_pTraceCh1.get(), 1200, uint16_t{300});
  FillRaw(200);
  hw.ProcessAcquisition(CHardware::AcquisitionPass{});
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[0], 0);
  EXPECT_EQ(hw.m_Overlay.m_pRawCh1[0], 0);
}

TEST_F(ProcessingTest, AStoppedRecordIsPlacedForTheTimeBaseShownNow) {
  // Stopped at 1 ms/div, shown at 2 ms/div, 12,000 points, on the 1 GS/s model, whose
  // record there is the screen's 12 divisions: the record moves right by 3000 points and
  // its last 3000 points are blanked.
  s.m_nModelFlag = 0;
  s.m_bRunning = 0;
  s.m_bCh1Running = s.m_bCh2Running = 1;
  s.m_nAcquireType = 3;
  s.m_nRecordLength = 12000;
  hw.m_Overlay.m_nRecordLength = 12000;
  s.m_nStopTimeBaseIndex = 17;
  s.m_nTimeBaseIndex = 18;
  s.m_nStopCh1VoltDivIndex = static_cast<int16_t>(s.m_Channel1.m_nVoltIndex);
  s.m_nStopCh2VoltDivIndex = static_cast<int16_t>(s.m_Channel2.m_nVoltIndex);
  s.m_nStopCh1Position = s.m_Channel1.m_nPosition;
  s.m_nStopCh2Position = s.m_Channel2.m_nPosition;
  FillRaw(200, 12000);
  hw.ProcessAcquisition(Triggered());
  const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
  EXPECT_EQ(trace[2999], 0);
  EXPECT_EQ(trace[3000], 512 - 400);
  EXPECT_EQ(trace[8999], 512 - 400);
  EXPECT_EQ(trace[9000], 0);
  EXPECT_EQ(s.m_nMeasureWindowStart, 3000);
  EXPECT_EQ(s.m_nMeasureWindowEnd, 9000);
}

TEST_F(ProcessingTest, StoppedCodesFollowTheVoltsPerDivisionTurnedSinceTheStop) {
  s.m_bRunning = 0;
  s.m_bCh1Running = s.m_bCh2Running = 1;
  s.m_nStopTimeBaseIndex = s.m_nTimeBaseIndex = 17;
  s.m_Channel1.m_nVoltIndex = 4;  // 2 V/div now, 1 V/div at the stop
  s.m_nStopCh1VoltDivIndex = 5;
  s.m_nStopCh1Position = s.m_Channel1.m_nPosition = 0;
  FillRaw(80);  // code 512 - 160 = 352
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(hw.m_Overlay.m_pTraceCh1[100], 304);
}

TEST_F(ProcessingTest, TheFastTimeBasesBuildTheRecordOfTheModelInUse) {
  // 2 GS/s, 2 ns/div, both channels: the few converted codes become 1,200 points.
  s.m_nModelFlag = 1;
  s.m_nTimeBaseIndex = 0;
  FillRaw(0);
  FillRaw(100, 64);  // code 312 on the converted points only
  CHardware::AcquisitionPass pass = Triggered();
  pass.tdcCount = 5927;
  hw.ProcessAcquisition(pass);
  EXPECT_NEAR(hw.m_Overlay.m_pTraceCh1[600], 312, 2);
  EXPECT_NEAR(hw.m_Overlay.m_pTraceCh2[1199], 312, 2);
}

TEST_F(ProcessingTest, MeasurementsRunOnlyWhenAReadoutOrAnAutoScaleNeedsThem) {
  CMeasurement& measurement = GetMeasurement();
  const auto passes = [&] { return measurement.m_nMeasurePasses.load(); };
  const int start = passes();
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(passes(), start);  // no slot in use, no markers, no auto-scale
  s.m_nMeasureSlotKind[2] = 0;
  m_clock.Advance(1000);
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(passes(), start + 1);
  m_clock.Advance(333);
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(passes(), start + 1);  // not more than once in 333 ms
  m_clock.Advance(1);
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(passes(), start + 2);
  s.m_bFFTReset = 1;  // an auto-scale measures every pass
  hw.ProcessAcquisition(Triggered());
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(passes(), start + 4);
}

TEST_F(ProcessingTest, TheSelfCalibrationCountsItsPassesAndIdleChannels) {
  CScopeView& view = GetScopeView();
  view.m_nSelfCalPassCount = 0;
  view.m_nSelfCalIdle[0] = view.m_nSelfCalIdle[1] = 0;
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(view.m_nSelfCalPassCount, 0);
  s.m_bSelfCalRunning = 1;
  hw.ProcessAcquisition(Triggered());
  hw.ProcessAcquisition(Triggered());
  EXPECT_EQ(view.m_nSelfCalPassCount, 2);
  EXPECT_EQ(view.m_nSelfCalIdle[0], 2);
  EXPECT_EQ(view.m_nSelfCalIdle[1], 2);
}

}  // namespace
}  // namespace hwtest

namespace hwtest {
namespace {

// The board's default signals at the tips of 10:1 probes: channel 1 carries the 1 kHz,
// 0-3 V probe-compensation square, channel 2 a 10 kHz sine of 1 V amplitude. The
// instrument starts with 10:1 probes too.
// The channels' calibration tables are those the board ships.
class DefaultSignalTest : public SamplingFixture {
 protected:
  DefaultSignalTest() : SamplingFixture(board::BoardConfig{}) {
    std::filesystem::create_directories(m_root.Host("NAND Flash"));
    for (const char* name : {"CalCh1.txt", "CalCh2.txt"}) {
      std::filesystem::copy_file(std::filesystem::path(SHIPPED_CALIBRATION_DIR) / name,
                                 m_root.Host(std::string("NAND Flash/") + name));
    }
    s.m_Channel1.LoadChannelCal(0);
    s.m_Channel2.LoadChannelCal(1);
    s.SetChannelProbeValue(0, 10);
    s.SetChannelProbeValue(1, 10);
  }
  // The result texts of a channel after six passes 400 ms apart at these settings, the
  // measurement slots holding `readouts` of that channel.
  std::vector<std::string> Measure(int channel, int timeBase, int range, int position,
                                   std::initializer_list<int16_t> readouts) {
    int16_t slot = 0;
    for (int16_t readout : readouts) s.SetMeasureSlot(slot++, static_cast<int16_t>(channel), 1388, readout);
    s.SetTimeBaseHw(timeBase);
    s.SetVoltDivisionHw(channel, range, 0);
    s.SetChannelPosition(channel, position, 1);
    hw.NotifySettingChanged();
    for (int i = 0; i < 6; ++i) {
      Passes(1);
      m_clock.Advance(400);
    }
    CScopeView& view = GetScopeView();
    std::lock_guard lock(view.m_csResults);
    std::vector<std::string> texts;
    for (int index = 0; index < CResultTable::kEntries; ++index) texts.push_back(view.ResultTable(channel).Text(index));
    return texts;
  }
  platform::test::TempRoot m_root;
};

// The number of a result text in its base unit ("1.000 kHz" -> 1000, "34.7 uV" -> 3.47e-5).
double ValueOf(const std::string& text) {
  size_t end = 0;
  const double value = std::stod(text, &end);
  const std::string unit = text.substr(text.find_first_not_of(' ', end));
  const double scale = unit.starts_with("k") ? 1e3 : unit.starts_with("m") ? 1e-3 : unit.starts_with("u") ? 1e-6 : 1.0;
  return value * scale;
}

// Frequency, peak-to-peak, average and amplitude of both signals agree with the board's
// signals within 1% (of the peak-to-peak for the average) at three volts per division.
TEST_F(DefaultSignalTest, TheFourReadoutsOfBothSignalsAreTrueAtThreeScales) {
  struct Signal {
    int channel, timeBase;
    double frequency, peakToPeak, average, amplitude;
  };
  const Signal signals[] = {
      {0, 17, 1000.0, 3.0, 1.5, 3.0},   // the square at 1 ms/div
      {1, 13, 10000.0, 2.0, 0.0, 2.0},  // the sine at 50 us/div
  };
  struct Scale {
    int range;                           // 2 V/div, 1 V/div, 500 mV/div at the 10:1 probe
    int squarePosition, sinePosition;    // screen units, 48 a division
  };
  const Scale scales[] = {{7, 48, 0}, {8, 72, 0}, {9, 144, 0}};  // a positive position moves down
  constexpr int16_t kFrequency = 5, kAmplitude = 13, kAverage = 14, kPeakToPeak = 21;
  GetScopeView();
  for (const Signal& signal : signals) {
    for (const Scale& scale : scales) {
      SCOPED_TRACE(signal.channel * 100 + scale.range);
      const std::vector<std::string> texts =
          Measure(signal.channel, signal.timeBase, scale.range,
                  signal.channel == 0 ? scale.squarePosition : scale.sinePosition,
                  {kFrequency, kAmplitude, kAverage, kPeakToPeak});
      const struct {
        int index;
        double expected, tolerance;
      } readouts[] = {{kFrequency, signal.frequency, signal.frequency * 0.01},
                      {kPeakToPeak, signal.peakToPeak, signal.peakToPeak * 0.01},
                      {kAverage, signal.average, signal.peakToPeak * 0.01},
                      {kAmplitude, signal.amplitude, signal.amplitude * 0.01}};
      for (const auto& readout : readouts) {
        const std::string& text = texts[readout.index];
        ASSERT_FALSE(text.empty()) << readout.index;
        EXPECT_NEAR(ValueOf(text), readout.expected, readout.tolerance) << readout.index << ": " << text;
      }
    }
  }
}

// At the start's scale (range 5, 10 V/div with the 10:1 probe) the signals are a few ADC
// codes high (0.417 V a code): the peak-to-peak readouts are true only to a code, and the
// frequency readouts give the no-edges word, as the edge finder wants a span of 20 trace
// codes (10 ADC codes). A readout true to 1% needs a finer scale (the test above).
TEST_F(DefaultSignalTest, AtTheStartScaleTheSignalsAreTooSmallForEdgesAndTrueOnlyToACode) {
  struct Signal {
    int channel, timeBase;
    double peakToPeak;
  };
  const Signal signals[] = {{0, 15, 3.0}, {1, 15, 2.0}};  // 200 us/div, as the measuring person has it
  constexpr int16_t kFrequency = 5, kPeakToPeak = 21;
  constexpr double kCode = 10.0 / 24;
  CMeasurement& measurement = GetMeasurement();
  measurement.m_strNoEdges = "No Edges";
  GetScopeView();
  for (const Signal& signal : signals) {
    SCOPED_TRACE(signal.channel);
    const std::vector<std::string> texts = Measure(signal.channel, signal.timeBase, 5, 0, {kFrequency, kPeakToPeak});
    EXPECT_EQ(texts[kFrequency], "No Edges");
    ASSERT_FALSE(texts[kPeakToPeak].empty());
    const double peakToPeak = ValueOf(texts[kPeakToPeak]);
    EXPECT_NEAR(peakToPeak, signal.peakToPeak, kCode) << texts[kPeakToPeak];
    EXPECT_GT(std::abs(peakToPeak - signal.peakToPeak), 0.01 * signal.peakToPeak) << "a whole number of codes";
  }
}

// The automatic fits of the math trace and the spectrum on the default signals, with
// passes as fast as the host runs them: each ends with its trace inside the plot area,
// not coarser than it needs.
TEST_F(DefaultSignalTest, TheMathAndFFTFitsEndWithTheTraceInsideThePlot) {
  GetScopeView();
  s.SetChannelShow(0, 1);
  s.SetChannelShow(1, 1);
  const auto fit = [&](const int32_t& running) {
    for (int pass = 0; pass < 200 && running; ++pass) {
      Passes(1);
      m_clock.Advance(15);
    }
    EXPECT_EQ(running, 0) << "the fit ends";
    Passes(4);
    std::lock_guard lock(g_csHardware);
    const uint16_t* trace = hw.m_Overlay.m_pTraceMath.get();
    struct Span {
      int low = 512, high = 0;
      long sum = 0;
    } span;
    for (int i = 0; i < s.m_nRecordLength; ++i) {
      span.low = std::min<int>(span.low, trace[i]);
      span.high = std::max<int>(span.high, trace[i]);
      span.sum += trace[i];
    }
    return span;
  };

  s.m_nMathFunction = 1080;  // channel 1 + channel 2
  s.SetMathMode(1);
  s.SetMathAddScale(44);
  s.m_bMathScaleAuto = 1;
  const auto math = fit(s.m_bMathScaleAuto);
  EXPECT_GE(math.low, 64);
  EXPECT_LE(math.high, 448);
  EXPECT_GE(math.high - math.low, 48) << "at least a division high at scale " << s.m_nMathAddScale;

  s.SetMathMode(2);
  s.SetFFTScale(0);
  s.SetFFTOffset(0);
  s.m_bFFTReset = 1;
  const auto spectrum = fit(s.m_bFFTReset);
  const long mean = spectrum.sum / s.m_nRecordLength;
  EXPECT_GE(mean, 64);
  EXPECT_LE(mean, 448);
  EXPECT_GT(s.m_nFFTScale, 0) << "the spectrum does not fit at 1 dB/div";
}

}  // namespace
}  // namespace hwtest
