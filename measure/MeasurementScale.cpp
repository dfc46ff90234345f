#include "measure/Measurement.h"

#include "measure/MeasurementInternal.h"
#include "settings/SettingArchive.h"

using namespace measurement;

namespace {

// Volts per division of volts/division index 0..13, before the probe factor.
constexpr float kVoltsPerDivision[kRangeCount] = {50.0f, 20.0f, 10.0f, 5.0f,  2.0f,   1.0f,   0.5f,
                                                  0.2f,  0.1f,  0.05f, 0.02f, 0.01f, 0.005f, 0.002f};
// Time per division of time-base index 0..31 in milliseconds (2 ns .. 50 s).
constexpr double kTimePerDivisionMs[32] = {
    0.000002, 0.000005, 0.00001, 0.00002, 0.00005, 0.0001, 0.0002, 0.0005,  // 2 ns .. 500 ns
    0.001,    0.002,    0.005,   0.01,    0.02,    0.05,   0.1,    0.2,    0.5,  // 1 us .. 500 us
    1.0,      2.0,      5.0,     10.0,    20.0,    50.0,   100.0,  200.0,  500.0,  // 1 ms .. 500 ms
    1000.0,   2000.0,   5000.0,  10000.0, 20000.0, 50000.0};  // 1 s .. 50 s
// FFT scale steps 0..6 in dB per division.
constexpr float kFftPerDivision[7] = {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f};

constexpr int kDivisionCodes = 48;
constexpr int kDivisionPoints = 50;

// Step `step` of a descending sequence that repeats three mantissas per decade, starting
// at mantissas[0] x 10^firstExponent: 5-2-1 from 5e5 is 500000, 200000, 100000, 50000 ...
double DescendingStep(const double (&mantissas)[3], int firstExponent, int step) {
  double value = mantissas[step % 3];
  int exponent = firstExponent - step / 3;
  for (; exponent > 0; --exponent) value *= 10.0;
  for (; exponent < 0; ++exponent) value /= 10.0;
  return value;
}
constexpr double k521[3] = {5.0, 2.0, 1.0};
constexpr double k215[3] = {2.0, 1.0, 0.5};

// The factor of a volts/division index; an index outside 0..13 gives 0.2, not divided.
float VoltsPerCode(int index) {
  if (index < 0 || index >= kRangeCount) return 0.2f;
  return kVoltsPerDivision[index] / static_cast<float>(kDivisionCodes);
}

// Turns the widths, edges, period, cycle and delay from points into milliseconds and
// the frequency into kilohertz (the extremes' points are the caller's: the spectrum
// reads them as frequencies).
void ScaleTimes(MeasureResult& r) {
  const float t = r.m_fTimePerPoint;
  for (float* time : {&r.m_fPeriod, &r.m_fCycleLength, &r.m_fFall, &r.m_fRise, &r.m_fPosWidth, &r.m_fNegWidth,
                      &r.m_fDelay}) {
    *time *= t;
  }
  r.m_fFrequency /= t;
}

// Turns every level result from codes into volts (amperes, or the third trace's unit).
void ScaleLevels(MeasureResult& r, float perCode) {
  for (float* level : {&r.m_fMax, &r.m_fMin, &r.m_fTop, &r.m_fBase, &r.m_fAmplitude, &r.m_fPeakToPeak, &r.m_fAverage,
                       &r.m_fCycleMean, &r.m_fRmsDc, &r.m_fRmsAc, &r.m_fStdDeviation}) {
    *level *= perCode;
  }
}

}  // namespace

// ===== Measurement index spaces =====

namespace {

// The field of a measurement string id's table entry; 0 for an id outside the table.
int MeasureIdLookup(int stringId, int MeasureIndexEntry::*field) {
  for (const MeasureIndexEntry& entry : kMeasureIndexTable) {
    if (entry.stringId == stringId) return entry.*field;
  }
  return 0;
}

}  // namespace

int MeasureIdToIndex(int stringId) { return MeasureIdLookup(stringId, &MeasureIndexEntry::measureIndex); }

int MeasureIdToResultIndex(int stringId) { return MeasureIdLookup(stringId, &MeasureIndexEntry::resultIndex); }

// ===== Scale factors =====

void CMeasurement::SetScaleFactorsOf(MeasureResult& r, int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex) {
  r.m_fVoltsPerCodeCh1 = VoltsPerCode(ch1VoltIndex);
  r.m_fVoltsPerCodeCh2 = VoltsPerCode(ch2VoltIndex);
  if (timeBaseIndex < 0 || timeBaseIndex > 31) return;
  const double timePerPoint = kTimePerDivisionMs[timeBaseIndex] / kDivisionPoints;
  r.m_fTimePerPoint = static_cast<float>(timePerPoint);
  r.m_fFreqPerPoint = static_cast<float>(0.001 / timePerPoint);
}

void CMeasurement::SetScaleFactors(int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex) {
  SetScaleFactorsOf(m_Main, ch1VoltIndex, ch2VoltIndex, timeBaseIndex);
}

void CMeasurement::SetZoomScaleFactors(int ch1VoltIndex, int ch2VoltIndex, int timeBaseIndex) {
  SetScaleFactorsOf(m_Zoom, ch1VoltIndex, ch2VoltIndex, timeBaseIndex);
}

void CMeasurement::SetMathScaleFactor(int mode, int timeBaseIndex) {
  const CSettingArchive& settings = GetSettingArchive();
  float& factor = m_Main.m_fUnitsPerCodeMath;
  // Units per division of a scale step in first..last, else the out-of-range value as it stands.
  auto perCode = [](double perDivision) { return static_cast<float>(perDivision / kDivisionCodes); };
  if (mode == 2) {
    const int step = settings.m_nFFTScale;
    factor = step >= 0 && step <= 6 ? perCode(kFftPerDivision[step]) : 0.2f;
    return;
  }
  if (mode != 1) return;
  switch (settings.m_nMathFunction) {
    case 1080:
    case 1081:
    case 1082: {
      const int step = settings.m_nMathAddScale;
      factor = step >= 12 && step <= 25 ? perCode(kVoltsPerDivision[step - 12]) : 0.2f;
      break;
    }
    case 1083: {
      const int step = settings.m_nMathMulScale;
      if (step >= 0 && step <= 43) factor = perCode(DescendingStep(k521, 5, step));
      break;
    }
    case 1084:
    case 1085: {
      const int step = settings.m_nMathDivScale;
      factor = step >= 0 && step <= 43 ? perCode(DescendingStep(k521, 5, step)) : 0.2f;
      break;
    }
    case 1182:
    case 1183: {
      const int step = settings.m_nMathDiffScale;
      factor = step >= 3 && step <= 43 ? perCode(DescendingStep(k215, 7, step - 3)) : 0.2f;
      break;
    }
    case 1174:
    case 1175: {
      const int step = settings.m_nMathIntegScale;
      factor = step >= 3 && step <= 34 ? perCode(DescendingStep(k521, 4, step - 3)) : 0.2f;
      factor *= 2.0f;
      break;
    }
    default: break;
  }
}

void CMeasurement::ScaleChannelOf(MeasureResult& r, int channel, float voltsPerCode, int activeChannels) {
  ScaleTimes(r);
  r.m_fTMax *= r.m_fTimePerPoint;
  r.m_fTMin *= r.m_fTimePerPoint;

  float factor = voltsPerCode;
  const CSettingArchive& settings = GetSettingArchive();
  const CChannel* record = nullptr;
  if (channel == 1 && (activeChannels == 1 || activeChannels == 3)) record = &settings.m_Channel1;
  if (channel == 2 && (activeChannels == 2 || activeChannels == 3)) record = &settings.m_Channel2;
  if (record) {
    factor = voltsPerCode * static_cast<float>(record->m_nProbe);
    const int index = record->m_nVoltIndex;
    // The 20x and 200x probes step their ranges 1-2.5-5: the 2, 20 ... V ranges read 1.25 times more.
    const bool steppedRange = index == 1 || index == 4 || index == 7 || index == 10;
    if ((record->m_nProbe == 20 || record->m_nProbe == 200) && steppedRange) {
      factor = static_cast<float>(static_cast<double>(factor) * 1.25);
    }
  }
  ScaleLevels(r, factor);
}

void CMeasurement::ScaleMathOf(MeasureResult& r, float unitsPerCode) {
  const float t = r.m_fTimePerPoint;
  ScaleTimes(r);
  if (GetSettingArchive().m_nMathMode == 2) {
    // On the spectrum the point axis is frequency, centred on point 300.
    r.m_fTMax = (r.m_fTMax - kTriggerPoint) * r.m_fFreqPerPoint;
    r.m_fTMin = (r.m_fTMin - kTriggerPoint) * r.m_fFreqPerPoint;
  } else {
    r.m_fTMax *= t;
    r.m_fTMin *= t;
  }
  ScaleLevels(r, unitsPerCode);
}

void CMeasurement::ScaleResults(int channel, float voltsPerCode, int activeChannels) {
  ScaleChannelOf(m_Main, channel, voltsPerCode, activeChannels);
}

void CMeasurement::ScaleZoomResults(int channel, float voltsPerCode, int activeChannels) {
  ScaleChannelOf(m_Zoom, channel, voltsPerCode, activeChannels);
}

void CMeasurement::ScaleMathResults(float unitsPerCode) { ScaleMathOf(m_Main, unitsPerCode); }
void CMeasurement::ScaleZoomMathResults(float unitsPerCode) { ScaleMathOf(m_Zoom, unitsPerCode); }
