// A single shot at every delay a person can set, through the whole chain: the record the
// simulated board takes, read out by the hardware object, placed on the screen by the
// trace store and measured by the engine, as the sampling loop runs them pass by pass on
// virtual time. On both models, in every acquisition type and at several time bases, the
// sweep armed once and then re-armed after each shot (as RUN/STOP arms the next one), the
// delay walked from the record's pre-trigger limit through its middle and past its
// post-trigger half to the post-trigger limit: the stopped shot draws, at every point
// whose time the record holds, a code the board sampled within a column of that time,
// draws nothing where the record holds no sample, and its Avg(1) reads the mean of those
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/FpgaAcquisition.h"
#include "hardware/tests/SamplingFixture.h"
#include "measure/Measurement.h"
#include "measure/tests/ReadoutNumber.h"
#include "platform/testing/TestSupport.h"
#include "shell/ScopeView.h"

namespace hwtest {
namespace {

constexpr int kSingle = 1155;
constexpr int kAverageEntry = 14;  // Avg in the result table

struct ModelCase {
  const char* name;
  int boardModel;
  WORD modelFlag;
};
constexpr ModelCase kModels[] = {{"2 GS/s", 0, 1}, {"1 GS/s", 2, 0}};

struct TypeCase {
  const char* name;
  int16_t type;
  int points;  // the display record's points
};
constexpr TypeCase kTypes[] = {{"Normal", 0, 1200}, {"Peak detect", 2, 1200}, {"Average", 4, 1200}, {"Hi-Res", 3, 12000}};

// A sine of 1.5 V at 1 V/div whose period (1.31 divisions of the time base) is no whole
// fraction of the record, so that a shot shown at another time than its columns say draws
// other codes.
board::BoardConfig SineOf(const ModelCase& model) {
  board::BoardConfig config;
  config.model = model.boardModel;
  config.ch1 = {"sine", 1000.0, 1.5, 0.0, 0.0};
  return config;
}

class SingleShot : public SamplingFixture, public ::testing::WithParamInterface<int> {
 protected:
  SingleShot() : SamplingFixture(SineOf(kModels[GetParam()])), m_model(kModels[GetParam()]) {
    CopyShippedCalibration(m_root);
    s.m_nModelFlag = m_model.modelFlag;
    s.ReloadCalibration();
    s.m_nTimeReference = 1;  // centre
    s.SetChannelProbeValue(0, 1);
    s.SetChannelShow(0, 1);
    s.SetVoltDivisionHw(0, 5, 0);  // 1 V/div
    s.SetChannelPosition(0, 0, 1);
    s.SetEdgeTriggerSource(1);
    GetMeasurement().m_strNoSignal = "No signal";
    CScopeView& view = GetScopeView();
    view.DeleteMeasureReadouts();
    view.CreateMeasureReadout(0, 0, kAverageEntry, 0);
    s.m_bMeasureOn = 1;
  }
  ~SingleShot() override { GetScopeView().DeleteMeasureReadouts(); }

  // The sweep armed in Single at a time base and type, the delay 0, its first shot taken.
  void ArmSingle(int index, int16_t type) {
    m_board.Acquisition().SetSignal(0, {"sine", 1.0 / (1.31 * SecondsPerDivision(index)), 1.5, 0.0, 0.0});
    s.SetTriggerMode(kSingle);
    s.m_nSavedTriggerMode = kSingle;
    s.m_nAcquireType = type;
    s.m_nRecordLength = type == 3 ? 12000 : 1200;
    s.SetRunStop(1);
    s.SetTimeBaseHw(index);
    s.SetDelay(0.0);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    hw.NotifySettingChanged();
    g_nSkipCount = 0;
    ASSERT_TRUE(ShotTaken());
  }

  // Moves the stopped screen to a delay (as the position keys do) and arms the next shot
  // (as RUN/STOP does in a stopped Single sweep); false when no shot stopped the sweep.
  bool ShootAt(double delay) {
    s.SetDelay(delay);
    s.SetHorizontalDelay(s.m_nTimeBaseIndex, s.m_dDelay);
    s.SetRunStop(1);
    hw.ForceTriggerPositionSetting();
    hw.m_Overlay.ClearBuffers();
    hw.NotifySettingChanged();
    return ShotTaken();
  }

  // Runs passes until the shot stops the sweep, then the stopped passes that show and
  // measure it.
  bool ShotTaken() {
    for (int pass = 0; pass < 20 && s.m_bRunning; ++pass) Passes(1);
    if (s.m_bRunning) return false;
    m_clock.Advance(400);  // past the readouts' interval
    const int before = GetMeasurement().m_nMeasurePasses;
    for (int pass = 0; pass < 10 && GetMeasurement().m_nMeasurePasses == before; ++pass) Passes(1);
    return GetMeasurement().m_nMeasurePasses != before;
  }

  // The drawn trace against the board's record: "point: what" texts for the points that
  // hold no sample of their time, or one where the record holds none; the mean of the
  // samples at the points' times in `mean`, the points whose times the record holds in
  // `sampled`.
  std::vector<std::string> Misdrawn(int points, double& mean, int& sampled) {
    const board::FpgaAcquisition::Record r = m_board.Acquisition().LastRecord();
    board::FpgaAcquisition& fpga = m_board.Acquisition();
    const double perColumn = SecondsPerDivision(s.m_nTimeBaseIndex) / 50.0 / r.addressSeconds;
    const double reach = 1.5 * perColumn;  // the addresses either side a point may show
    const auto length = static_cast<double>(r.length);
    const uint16_t* trace = hw.m_Overlay.m_pTraceCh1.get();
    // Trace codes: 512 - 2 x the converter's code.
    const auto traceCode = [](int raw) { return 512 - 2 * raw; };
    std::vector<std::string> wrong;
    double sum = 0;
    sampled = 0;
    for (int j = 0; j < points; ++j) {
      // Column x shows the time x - 300 - delay columns after the trigger.
      const double column = (j + 0.5) * 600.0 / points;
      const double address = (column - 300.0 - s.GetDelay()) * perColumn + static_cast<double>(r.triggerAddress);
      const double low = address - reach, high = address + reach;
      std::ostringstream what;
      if (high < 0.0 || low >= length) {
        if (trace[j] != 0) what << "code " << trace[j] << " where the record holds no sample";
      } else if (low >= 0.0 && high < length) {
        int least = 512, most = 0;
        for (int k = 0; k <= 32; ++k) {
          const int code = traceCode(fpga.SampleAt(static_cast<int64_t>(low + (high - low) * k / 32)) & 0xFF);
          least = std::min(least, code);
          most = std::max(most, code);
        }
        const int at = fpga.SampleAt(static_cast<int64_t>(address)) & 0xFF;
        sum += (128 - at) / 24.0;
        ++sampled;
        if (trace[j] == 0) {
          what << "no sample where the record holds " << traceCode(at);
        } else if (trace[j] < least - 2 || trace[j] > most + 2) {
          what << "code " << trace[j] << ", the samples within a column of its time " << least << " to " << most;
        }
      }
      if (!what.str().empty()) wrong.push_back(std::to_string(j) + ": " + what.str());
    }
    mean = sampled ? sum / sampled : 0.0;
    return wrong;
  }

  // The delays walked at the time base shown (columns, the delay setting's sign: the
  // screen's centre `-delay` columns after the trigger): both limits and the columns just
  // inside them, the record's middle, its ends at the post-trigger side (a record of
  // `half` columns each side of its middle) and the delays past them.
  std::vector<double> Delays(double half) const {
    const double most = s.GetMaxDelay(), least = s.GetMinDelay();
    std::set<double> delays = {most,          most - 1.0,   most - 300.0, 300.0,   0.0,     -300.0,        -half + 1.0,
                               -half,         -half - 1.0,  -601.0,       -700.0,  -1000.0, -1001.0,       -1500.0,
                               -2.0 * half,   least + 1.0,  least};
    std::vector<double> walked;
    for (auto it = delays.rbegin(); it != delays.rend(); ++it)
      if (*it <= most && *it >= least) walked.push_back(*it);
    return walked;
  }

  platform::test::TempRoot m_root;
  ModelCase m_model;
};

TEST_P(SingleShot, EveryDelayShowsAndMeasuresTheShotTakenThere) {
  // 10 us/div, 100 us/div and 1 ms/div: the record's middle 5,000, 500 and 500 columns
  // from its ends on the 2 GS/s model, 300 columns on the 1 GS/s one from 100 us/div on.
  for (const int index : {11, 14, 17}) {
    for (const TypeCase& type : kTypes) {
      ArmSingle(index, type.type);
      const double half = static_cast<double>(hw.GetRecordLength() / 2) / (hw.GetAddressesPerDivision() / 50.0);
      for (const double delay : Delays(half)) {
        SCOPED_TRACE(testing::Message() << m_model.name << ", " << type.name << ", " << SecondsPerDivision(index) * 1e6
                                        << " us/div, the screen's centre " << -delay << " columns after the trigger");
        ASSERT_TRUE(ShootAt(delay));
        ASSERT_EQ(s.GetDelay(), delay);
        double mean = 0;
        int sampled = 0;
        const std::vector<std::string> wrong = Misdrawn(type.points, mean, sampled);
        EXPECT_GT(sampled, type.points / 3);  // the screen shows a part of the record at every delay
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " points misdrawn, first " << wrong.front() << ", last "
                                   << wrong.back();
        std::string text;
        {
          CScopeView& view = GetScopeView();
          std::lock_guard lock(view.m_csResults);
          text = view.ResultTable(0).Text(kAverageEntry);
        }
        const std::optional<double> average = measure_test::Number(text);
        EXPECT_TRUE(average && std::fabs(*average - mean) < 0.1)
            << "Avg(1) reads " << text << ", the samples shown " << mean << " V";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SingleShot, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "TwoGiga" : "OneGiga");
                         });

}  // namespace
}  // namespace hwtest
