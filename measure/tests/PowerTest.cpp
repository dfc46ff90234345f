// Power measurements: the known powers of sine voltages and currents, the settings that
// steer them, the window rule and the sound result of a window without period.
#include <cmath>
#include <numbers>

#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

class PowerTest : public MeasureTest {
 protected:
  // Runs what the pass runs for the power results: the traces, both channels' statistics,
  // then the power, with both channels at volts/division index `voltIndex`.
  MeasureResult& Measure(const Signal& ch1, const Signal& ch2, int voltIndex = 6, bool zoom = false) {
    static constexpr double kVoltsPerDiv[] = {50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1};
    Acquisition a;
    a.voltsPerDivision = kVoltsPerDiv[voltIndex];
    const WorkTrace trace1 = Sample(ch1, a);
    const WorkTrace trace2 = Sample(ch2, a);
    const float voltsPerCode = static_cast<float>(a.voltsPerDivision / 48.0);
    if (zoom) {
      engine->PrepareZoomPowerTraces(trace1, trace2, 0, 0);
      ZoomStatistics(trace1, 0);
      ZoomStatistics(trace2, 1);
      engine->CalcZoomPower(voltsPerCode, voltsPerCode);
      return engine->m_Zoom;
    }
    engine->PreparePowerTraces(trace1, trace2, 0, 0);
    Statistics(trace1, 0);
    Statistics(trace2, 1);
    engine->CalcPower(voltsPerCode, voltsPerCode);
    return engine->m_Main;
  }
};

// 500 Hz at 1 ms/div: 100 points a period, six periods on the screen.
constexpr double kPeriodMs = 2.0;

TEST_F(PowerTest, SinesInPhaseAndShifted) {
  for (double degrees : {0.0, 30.0, 60.0, -45.0}) {
    SCOPED_TRACE(degrees);
    const double phi = degrees * std::numbers::pi / 180.0;
    // 1.5 V peak of voltage, 1.2 V across a 1 V/A shunt: 1.2 A peak.
    const MeasureResult& r = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2, 0.0, -phi));
    const double apparent = 1.5 * 1.2 / 2.0;
    const double active = apparent * std::cos(phi);
    // Codes of 1/96 V on peaks of 144 and 115 codes: within 2 %.
    EXPECT_NEAR(r.m_fApparentPower, apparent, 0.02 * apparent);
    EXPECT_NEAR(r.m_fActivePower, active, 0.02 * apparent);
    EXPECT_NEAR(r.m_fReactivePower, apparent * std::fabs(std::sin(phi)), 0.03 * apparent + 0.1);
    EXPECT_NEAR(r.m_fPowerFactor, std::cos(phi), 0.03);
  }
}

TEST_F(PowerTest, InPhaseSinesHaveNoReactivePower) {
  const MeasureResult& r = Measure(Sine(kPeriodMs, 1.0), Sine(kPeriodMs, 1.0));
  EXPECT_NEAR(r.m_fPowerFactor, 1.0, 0.02);
  EXPECT_LT(r.m_fReactivePower, 0.1 * r.m_fApparentPower);
  EXPECT_NEAR(r.m_fApparentPower, 0.5, 0.01);
}

TEST_F(PowerTest, SensitivityScalesThePowers) {
  const MeasureResult& base = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2));
  const float active = base.m_fActivePower;
  const float apparent = base.m_fApparentPower;
  struct Case {
    int16_t sensitivity;
    float factor;
  };
  for (const Case& c : {Case{1510, 10.0f}, Case{1511, 100.0f}, Case{1512, 1000.0f}, Case{1513, 0.0f}}) {
    SCOPED_TRACE(c.sensitivity);
    Settings().m_nPowerSensitivity = c.sensitivity;
    const MeasureResult& r = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2));
    EXPECT_FLOAT_EQ(r.m_fActivePower, active * c.factor);
    EXPECT_FLOAT_EQ(r.m_fApparentPower, apparent * c.factor);
    if (c.factor == 0.0f) {
      EXPECT_EQ(r.m_fPowerFactor, 0.0f);
    }
  }
}

TEST_F(PowerTest, VoltageProbeOfTheAssignedChannel) {
  const MeasureResult& base = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2));
  const float active = base.m_fActivePower;
  Settings().m_Channel2.m_nProbe = 10;
  EXPECT_FLOAT_EQ(Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2)).m_fActivePower, active);
  Settings().m_nPowerVoltAmp = 1501;  // channel 2 is the voltage now
  const MeasureResult& r = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2));
  EXPECT_FLOAT_EQ(r.m_fActivePower, 10.0f * active);
  EXPECT_EQ(engine->m_PowerMain.m_nVoltage[325], 115);  // the 1.2 V peak at 96 codes a volt
  EXPECT_EQ(engine->m_PowerMain.m_nCurrent[325], 144);
}

TEST_F(PowerTest, WindowOfTheLongerPeriodAndOfChannelTwoWhenEqual) {
  // Hand-made traces: voltage 1 at every point, current 1 before point 100 and 2 from it on.
  WorkTrace ch1, ch2;
  ch1.fill(257);
  ch2.fill(257);
  for (int i = 100; i < kWorkPoints; ++i) ch2[i] = 258;
  engine->PreparePowerTraces(ch1, ch2, 0, 0);
  MeasureResult& r = engine->m_Main;
  engine->m_KeptMain.m_fAcRmsCh1 = engine->m_KeptMain.m_fAcRmsCh2 = 1.0f;
  struct Case {
    float start1, end1, start2, end2;
    float active;  // sum over the window / its length
  };
  for (const Case& c : {Case{0, 50, 100, 150, 102.0f / 50}, Case{0, 60, 100, 150, 61.0f / 60},
                        Case{100, 140, 0, 20, 82.0f / 40}}) {
    r.m_fPeriodStartCh1 = c.start1;
    r.m_fPeriodEndCh1 = c.end1;
    r.m_fPeriodStartCh2 = c.start2;
    r.m_fPeriodEndCh2 = c.end2;
    engine->CalcPower(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.m_fActivePower, c.active) << c.start1 << ".." << c.end1;
  }
  // The zoom window takes channel 1's whenever it has one.
  engine->PrepareZoomPowerTraces(ch1, ch2, 0, 0);
  engine->m_KeptZoom.m_fAcRmsCh1 = engine->m_KeptZoom.m_fAcRmsCh2 = 1.0f;
  engine->m_Zoom.m_fPeriodStartCh1 = 100;
  engine->m_Zoom.m_fPeriodEndCh1 = 110;
  engine->m_Zoom.m_fPeriodStartCh2 = 0;
  engine->m_Zoom.m_fPeriodEndCh2 = 50;
  engine->CalcZoomPower(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(engine->m_Zoom.m_fActivePower, 22.0f / 10);
}

TEST_F(PowerTest, WindowWithoutPeriodGivesZeroPowers) {
  // Flat traces have no period; AC RMS left from elsewhere must not leak into the results.
  WorkTrace flat;
  flat.fill(300);
  for (bool zoom : {false, true}) {
    SCOPED_TRACE(zoom);
    if (zoom) engine->PrepareZoomPowerTraces(flat, flat, 0, 0);
    else engine->PreparePowerTraces(flat, flat, 0, 0);
    KeptValues& kept = zoom ? engine->m_KeptZoom : engine->m_KeptMain;
    kept.m_fAcRmsCh1 = kept.m_fAcRmsCh2 = 5.0f;
    if (zoom) engine->CalcZoomPower(0.02f, 0.02f);
    else engine->CalcPower(0.02f, 0.02f);
    const MeasureResult& r = zoom ? engine->m_Zoom : engine->m_Main;
    EXPECT_EQ(r.m_fActivePower, 0.0f);
    EXPECT_EQ(r.m_fApparentPower, 0.0f);
    EXPECT_EQ(r.m_fReactivePower, 0.0f);
    EXPECT_EQ(r.m_fPowerFactor, 0.0f);
  }
}

TEST_F(PowerTest, PrepareClearsWhatThePassFillsLater) {
  MeasureResult& r = engine->m_Main;
  r.m_fDelay = r.m_fPhase = 3.0f;
  r.m_fActivePower = r.m_fPowerFactor = 3.0f;
  r.m_fPeriodEndCh2 = 40.0f;
  engine->m_KeptMain.m_fAcRmsCh1 = 9.0f;
  WorkTrace ch1, ch2;
  ch1.fill(300);
  ch2.fill(200);
  engine->PreparePowerTraces(ch1, ch2, 10, -20);
  EXPECT_EQ(r.m_fDelay, 0.0f);
  EXPECT_EQ(r.m_fPhase, 0.0f);
  EXPECT_EQ(r.m_fActivePower, 0.0f);
  EXPECT_EQ(r.m_fPowerFactor, 0.0f);
  EXPECT_EQ(r.m_fPeriodEndCh2, 0.0f);
  EXPECT_EQ(engine->m_KeptMain.m_fAcRmsCh1, 0.0f);
  EXPECT_EQ(engine->m_PowerMain.m_nVoltage[0], 300 + 10 - 256);
  EXPECT_EQ(engine->m_PowerMain.m_nCurrent[0], 200 - 20 - 256);
}

TEST_F(PowerTest, ZoomPowerOfSines) {
  const MeasureResult& r = Measure(Sine(kPeriodMs, 1.5), Sine(kPeriodMs, 1.2, 0.0, -std::numbers::pi / 3), 6, true);
  const double apparent = 1.5 * 1.2 / 2.0;
  EXPECT_NEAR(r.m_fApparentPower, apparent, 0.02 * apparent);
  EXPECT_NEAR(r.m_fPowerFactor, 0.5, 0.03);
}

}  // namespace
}  // namespace measure_test
