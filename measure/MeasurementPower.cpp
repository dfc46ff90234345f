/*
 * Turns two channel traces into active, apparent and reactive power and power factor, for either
 * the main or the zoom record. The prepare step stores signed voltage and current samples and
 * clears the results, AC RMS values and period bounds. The calculation step later reads those
 * samples with the RMS values and bounds, so these must be filled in between; preparing again
 * after that would wipe them.
 */
#include "measure/Measurement.h"

#include <algorithm>
#include <cmath>

#include "settings/SettingArchive.h"

// ===== Power =====

void CMeasurement::PreparePower(bool zoom, const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position,
                                int ch2Position) {
  MeasureResult& r = Record(zoom);
  KeptValues& kept = Kept(zoom);
  PowerTraces& power = Power(zoom);
  r.m_fDelay = r.m_fPhase = 0.0f;
  // Setting 1500 makes channel 1 the voltage and channel 2 the current; any other value swaps
  // them.
  const bool ch1IsVoltage = GetSettingArchive().m_nPowerVoltAmp == 1500;
  for (int i = 0; i < kWorkPoints; ++i) {
    // Adding the position and subtracting 256 makes the code signed: 300 at position 100 gives
    // 144.
    const auto c1 = static_cast<int16_t>(ch1[i] + ch1Position - 256);
    const auto c2 = static_cast<int16_t>(ch2[i] + ch2Position - 256);
    power.m_nVoltage[i] = ch1IsVoltage ? c1 : c2;
    power.m_nCurrent[i] = ch1IsVoltage ? c2 : c1;
  }
  kept.m_fAcRmsCh1 = kept.m_fAcRmsCh2 = 0.0f;
  // With equal bounds, CalcPowerOf finds no period and reports zeros instead of using an earlier
  // record's period.
  r.m_fPeriodStartCh1 = r.m_fPeriodEndCh1 = r.m_fPeriodStartCh2 = r.m_fPeriodEndCh2 = 0.0f;
  r.m_fActivePower = r.m_fApparentPower = r.m_fReactivePower = r.m_fPowerFactor = 0.0f;
}

void CMeasurement::PreparePowerTraces(const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position, int ch2Position) {
  PreparePower(false, ch1, ch2, ch1Position, ch2Position);
}

void CMeasurement::PrepareZoomPowerTraces(const WorkTrace& ch1, const WorkTrace& ch2, int ch1Position,
                                          int ch2Position) {
  PreparePower(true, ch1, ch2, ch1Position, ch2Position);
}

void CMeasurement::CalcPowerOf(bool zoom, float ch1VoltsPerCode, float ch2VoltsPerCode) {
  MeasureResult& r = Record(zoom);
  const KeptValues& kept = Kept(zoom);
  const PowerTraces& power = Power(zoom);
  const CSettingArchive& settings = GetSettingArchive();

  // Amperes per volt of the current sensitivity.
  double currentFactor = 0.0;
  // An unlisted sensitivity leaves the factor at 0, so all four results become 0.
  switch (settings.m_nPowerSensitivity) {
    case 1509: currentFactor = 1.0; break;
    case 1510: currentFactor = 10.0; break;
    case 1511: currentFactor = 100.0; break;
    case 1512: currentFactor = 1000.0; break;
    default: break;
  }
  const double probe =
      (settings.m_nPowerVoltAmp == 1500 ? settings.m_Channel1 : settings.m_Channel2).m_nProbe;

  // One period of the channel with the longer one (zoom: channel 1's whenever it has one).
  const auto toPoint = [](float point) { return std::clamp(static_cast<int>(point), 0, kWorkPoints - 1); };
  // Clamping keeps both ends valid as indexes into the sample arrays.
  const int start1 = toPoint(r.m_fPeriodStartCh1), end1 = toPoint(r.m_fPeriodEndCh1);
  const int start2 = toPoint(r.m_fPeriodStartCh2), end2 = toPoint(r.m_fPeriodEndCh2);
  // In the main record a tie goes to channel 2.
  const bool useCh1 = zoom ? end1 - start1 > 0 : end1 - start1 > end2 - start2;
  const int start = useCh1 ? start1 : start2;
  const int end = useCh1 ? end1 : end2;
  if (end - start <= 0) {
    // No period on either channel: nothing to average over.
    r.m_fActivePower = r.m_fApparentPower = r.m_fReactivePower = r.m_fPowerFactor = 0.0f;
    return;
  }
  double sum = 0.0;
  for (int i = start; i <= end; ++i) sum += power.m_nVoltage[i] * power.m_nCurrent[i];

  const double f1 = ch1VoltsPerCode;
  const double f2 = ch2VoltsPerCode;
  // Both volts-per-code factors are multiplied in, so it does not matter which channel carries the
  // voltage.
  const double active = f1 / (end - start) * f2 * sum * probe * currentFactor;
  const double apparent = probe * kept.m_fAcRmsCh2 * kept.m_fAcRmsCh1 * currentFactor * f1 * f2;
  r.m_fActivePower = static_cast<float>(active);
  r.m_fApparentPower = static_cast<float>(apparent);
  // Active 3 and apparent 5 give reactive 4 and factor 0.6; fabs keeps the root real, since the
  // difference is negative whenever apparent is larger.
  r.m_fReactivePower = static_cast<float>(std::sqrt(std::fabs(active * active - apparent * apparent)));
  r.m_fPowerFactor = apparent != 0.0 ? static_cast<float>(active / apparent) : 0.0f;
}

void CMeasurement::CalcPower(float ch1VoltsPerCode, float ch2VoltsPerCode) {
  CalcPowerOf(false, ch1VoltsPerCode, ch2VoltsPerCode);
}

void CMeasurement::CalcZoomPower(float ch1VoltsPerCode, float ch2VoltsPerCode) {
  CalcPowerOf(true, ch1VoltsPerCode, ch2VoltsPerCode);
}
