// Result texts: a table of values, units and clip flags against the expected texts.
#include "measure/tests/MeasureTestSupport.h"

namespace measure_test {
namespace {

// The zoom formatters stand after the others because Run picks the record with a single comparison
// against kZoomCh1; a formatter for the main record must be added before that one.
enum Formatter { kCh1, kCh2, kMath, kZoomCh1, kZoomCh2, kZoomMath };
// One bit for each level, so a case can join several with |; the result is a plain int, which is
// why FormatCase holds the flags as one.
enum Clip { kNoClip = 0, kMax = 1, kMin = 2, kTop = 4, kBase = 8 };

// One row of the tables below: which formatter to call, the value to plant, the settings it runs
// under and the text it must give. Rows are positional initializers, so the order of the members
// matters: {kCh2, 26, 0.25f, "250.000 mA", kNoClip, 0, 1} sets channel 2's probe unit to 1, and a
// row needing a late member must spell out those before it.
struct FormatCase {
  Formatter formatter;
  int index;
  float value;
  const char* expected;
  int clip = kNoClip;
  // Unit 0 is expected to read volts and 1 amperes; a channel case with 2 expects the bare number.
  int probeUnit1 = 0;
  int probeUnit2 = 0;
  int operation = 1080;  // math operation (setting and argument)
  // The spectrum cases pass 2 here, which turns the third trace's level texts into decibels.
  int mathMode = 1;
  int fftSource = 1090;
};

// Puts the value into the record field that result index names.
void SetValue(MeasureResult& r, int index, float value) {
  // The slot is the result index plus 2, since the indexes begin at -2: Max, index 18, sits in
  // slot 20. Index 0 has no field, and its null entry keeps the later slots aligned.
  float* fields[35] = {&r.m_fPreshootCopy, &r.m_fCycleLength, nullptr,           &r.m_fDelay,
                       &r.m_fPosDuty,      &r.m_fNegDuty,     &r.m_fFall,        &r.m_fFrequency,
                       &r.m_fPeriod,       &r.m_fPhase,       &r.m_fRise,        &r.m_fTMax,
                       &r.m_fTMin,         &r.m_fNegWidth,    &r.m_fPosWidth,    &r.m_fAmplitude,
                       &r.m_fAverage,      &r.m_fBase,        &r.m_fCrest,       &r.m_fCycleMean,
                       &r.m_fMax,          &r.m_fMin,         &r.m_fOvershoot,   &r.m_fPeakToPeak,
                       &r.m_fPreshoot,     &r.m_fStdDeviation, &r.m_fTop,        &r.m_fRmsAc,
                       &r.m_fRmsDc,        &r.m_fActivePower, &r.m_fApparentPower, &r.m_fReactivePower,
                       &r.m_fPowerFactor,  &r.m_fPairDelay,   &r.m_fPairPhase};
  // The range is tested before the table is read, so index 33 never reaches past the 35 slots. For
  // 0 and 33 nothing is stored and the record stays as Run zeroed it.
  if (index >= -2 && index <= 32 && fields[index + 2]) *fields[index + 2] = value;
}

// Cases within a test run one after another on the same engine and settings, so Run writes afresh
// each setting and record field that a case depends on.
class FormatTest : public MeasureTest {
 protected:
  // Plants one value in an otherwise zero record and returns the text of the chosen formatter. The
  // five settings are written even when a case leaves them at their defaults, or the previous
  // row's units and math mode would carry over.
  std::string Run(const FormatCase& c) {
    Settings().m_Channel1.m_nProbeUnit = c.probeUnit1;
    Settings().m_Channel2.m_nProbeUnit = c.probeUnit2;
    Settings().m_nMathFunction = c.operation;
    Settings().m_nMathMode = c.mathMode;
    Settings().m_nFFTSource = c.fftSource;
    const bool zoom = c.formatter >= kZoomCh1;
    MeasureResult& r = zoom ? engine->m_Zoom : engine->m_Main;
    // Clearing has to come before the value and the clip flags are stored, as it covers the whole
    // record; it also removes what an earlier case left there.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    SetValue(r, c.index, c.value);
    r.m_bMaxClipped = (c.clip & kMax) != 0;
    r.m_bMinClipped = (c.clip & kMin) != 0 ? -1 : 0;  // below the screen
    r.m_bTopClipped = (c.clip & kTop) != 0;
    r.m_bBaseClipped = (c.clip & kBase) != 0 ? -1 : 0;
    std::string text;
    switch (c.formatter) {
      case kCh1: return engine->FormatResult(text, c.index);
      case kCh2: return engine->FormatResultCh2(text, c.index);
      // The operation goes in both as an argument and, above, as a setting, so the two agree in
      // these cases.
      case kMath: return engine->FormatResultMath(text, c.index, c.operation);
      case kZoomCh1: return engine->FormatZoomResult(text, c.index);
      case kZoomCh2: return engine->FormatZoomResultCh2(text, c.index);
      case kZoomMath: return engine->FormatZoomResultMath(text, c.index, c.operation);
    }
    return text;
  }
  // Rows are checked with EXPECT_EQ, so a mismatch is reported and the rest still run. The message
  // prints the formatter as its number in the enum, for example 3 for kZoomCh1.
  void Check(std::initializer_list<FormatCase> cases) {
    for (const FormatCase& c : cases) {
      EXPECT_EQ(Run(c), c.expected) << "formatter " << c.formatter << " index " << c.index << " value " << c.value;
    }
  }
};

TEST_F(FormatTest, ChannelLevelsInVoltsAmperesOrWithoutUnit) {
  Check({
      {kCh1, 18, 0.0234f, "23.400 mV"},
      {kCh1, 18, 0.0234f, ">23.400 mV", kMax},
      {kCh1, 18, 0.0000005f, "0.500 uV"},
      {kCh1, 18, 2.5f, "2.500 V"},
      {kCh1, 18, 1500.0f, "1.500 kV"},
      {kCh1, 19, -0.5f, "-500.000 mV"},
      {kCh1, 19, -0.5f, "<-500.000 mV", kMin},
      {kCh1, 24, 0.25f, "250.000 mA", kNoClip, 1},
      {kCh1, 13, 0.0005f, "500.000 uA", kNoClip, 1},
      {kCh1, 23, 5.0f, "5.000 A", kNoClip, 1},
      {kCh1, 17, 2000.0f, "2.000 kA", kNoClip, 1},
      {kCh1, 14, 0.25f, "0.250 ", kNoClip, 2},  // an unknown probe unit prints no unit
      {kCh2, 26, 0.25f, "250.000 mA", kNoClip, 0, 1},
      {kCh1, 26, 0.25f, "250.000 mV", kNoClip, 0, 1},
      {kZoomCh2, 25, 1.5f, "1.500 V", kNoClip, 1, 0},
  });
}

// Times are planted in milliseconds and frequencies in kilohertz, so 2500 reads 2.500 s at index 4
// but 2.500 MHz at index 5. A frequency of 20000000 (20 GHz) prints question marks, whereas
// 5000000 still reads 5.000 GHz.
TEST_F(FormatTest, TimesFrequenciesAndTheOtherUnits) {
  Check({
      {kCh1, 6, 0.0009995f, "1.000 us"},  // 999.5 ns is within 1 of 1000
      {kCh1, 6, 0.0005f, "500.000 ns"},
      {kCh1, 6, 0.5f, "500.000 us"},
      {kCh1, 12, 12.5f, "12.500 ms"},
      {kCh1, 4, 2500.0f, "2.500 s"},
      {kCh1, -1, 0.002f, "2.000 us"},
      {kCh1, 1, -0.003f, "-3.000 us"},
      {kCh1, 31, 0.25f, "250.000 us"},
      {kCh1, 5, 0.5f, "500.000 Hz"},
      {kCh1, 5, 0.0005f, "500.000 mHz"},
      {kCh1, 5, 0.0f, "0.000 mHz"},
      {kCh1, 5, 1.5f, "1.500 kHz"},
      {kCh1, 5, 2500.0f, "2.500 MHz"},
      {kCh1, 5, 5000000.0f, "5.000 GHz"},
      {kCh1, 5, 20000000.0f, "???.???Hz"},
      {kCh1, 2, 50.05f, "50.050  %"},
      {kCh1, 3, 49.95f, "49.950  %"},
      {kCh1, 20, 3.25f, "3.250  %"},
      {kCh1, 22, 1.5f, "1.500  %"},
      {kCh1, -2, 1.5f, "1.500  %"},
      {kCh1, 7, 90.0f, "90.000 \u00B0"},
      {kCh1, 32, -45.0f, "-45.000 \u00B0"},
      {kCh1, 27, 1.25f, "1.250 W"},
      {kCh1, 28, 1.5f, "1.500 VA"},
      {kCh1, 29, 0.75f, "0.750 var"},
      {kCh1, 30, 0.998f, "0.998 "},
      {kCh1, 16, 1.414f, "1.414  "},
      {kCh1, 0, 0.0f, "0.000 "},
      {kCh1, 33, 0.0f, "0.000 "},
  });
}

// Max and Min carry the sign of the side they left, > or <. Results that measure a spread, such as
// Pk-Pk, amplitude, RMS, rise and fall, read > even when the low level was cut, because the true
// spread can only be larger. A flag of another level changes nothing: Max with kTop and kMin set
// has no prefix.
TEST_F(FormatTest, ClipPrefixesOfTheResultsThatRestOnAClippedLevel) {
  Check({
      {kCh1, 16, 1.414f, ">1.414  ", kMax},
      {kCh1, 24, 0.25f, ">250.000 mV", kTop},
      {kCh1, 15, -0.25f, "<-250.000 mV", kBase},
      {kCh1, 4, 0.5f, ">500.000 us", kMin},
      {kCh1, 8, 0.5f, ">500.000 us", kMax},
      {kCh1, 21, 2.0f, ">2.000 V", kMin},
      {kCh1, 13, 2.0f, ">2.000 V", kBase},
      {kCh1, 26, 2.0f, ">2.000 V", kTop},
      {kCh1, 25, 2.0f, ">2.000 V", kBase},
      {kCh1, 14, 2.0f, "2.000 V", kMax | kMin | kTop | kBase},  // the average rests on no extreme
      {kCh1, 18, 2.0f, "2.000 V", kTop | kMin},
      {kZoomCh1, 18, 2.0f, ">2.000 V", kMax},
      {kMath, 19, -2.0f, "<-2.000 V", kMin},
  });
}

// The unit comes from the operation and both probe units: a sum of volts and amperes reads U,
// their product W. Operations 1174 and 1175 take the unit of channel 1 and channel 2 in turn, and
// 1183 that of channel 2. A derivative of 1 stands for 1 MV/s, so 0.5 reads 500.000 kV/s; an
// integral of 1 stands for 1 uVs, so 0.5 reads 500.000 nVs.
TEST_F(FormatTest, ThirdTraceUnitsOfTheMathOperations) {
  Check({
      // Sums and differences, and any other operation.
      {kMath, 14, 0.25f, "250.000 mV"},
      {kMath, 14, 0.25f, "250.000 mU", kNoClip, 0, 1},
      {kMath, 14, 0.25f, "250.000 mA", kNoClip, 1, 1, 1081},
      {kMath, 14, 2500.0f, "2.500 kU", kNoClip, 1, 0, 1099},
      // Products.
      {kMath, 18, 0.002f, "2.000 mV^2", kNoClip, 0, 0, 1083},
      {kMath, 18, 1500.0f, "1.500 kV^2", kNoClip, 0, 0, 1083},
      {kMath, 18, 5.0f, "5.000 A^2", kNoClip, 1, 1, 1083},
      {kMath, 18, 0.0005f, "500.000 uA^2", kNoClip, 1, 1, 1083},
      {kMath, 18, 0.002f, "2.000 mW", kNoClip, 0, 1, 1083},
      // Quotients: a bare prefix.
      {kMath, 21, 0.25f, "250.000 m", kNoClip, 0, 0, 1084},
      {kMath, 21, 0.0000005f, "500.000 n", kNoClip, 0, 0, 1084},
      {kMath, 21, 0.0005f, "500.000 u", kNoClip, 0, 0, 1085},
      {kMath, 21, 5.0f, "5.000 ", kNoClip, 0, 0, 1085},
      {kMath, 21, 2500.0f, "2.500 k", kNoClip, 0, 0, 1085},
      // Derivatives: per second, the prefix two steps up.
      {kMath, 24, 0.5f, "500.000 kV/s", kNoClip, 0, 0, 1182},
      {kMath, 24, 0.0000005f, "0.500 V/s", kNoClip, 0, 0, 1182},
      {kMath, 24, 5.0f, "5.000 MV/s", kNoClip, 0, 0, 1182},
      {kMath, 24, 1500.0f, "1.500 GV/s", kNoClip, 0, 0, 1182},
      {kMath, 24, 0.5f, "500.000 kA/s", kNoClip, 0, 1, 1183},
      {kMath, 24, 0.5f, "500.000 kV/s", kNoClip, 1, 0, 1183},
      // Integrals: seconds, the prefix two steps down.
      {kMath, 24, 0.5f, "500.000 nVs", kNoClip, 0, 0, 1174},
      {kMath, 24, 0.0005f, "500.000 pVs", kNoClip, 0, 0, 1174},
      {kMath, 24, 5.0f, "5.000 uVs", kNoClip, 0, 0, 1174},
      {kMath, 24, 1500.0f, "1.500 mVs", kNoClip, 0, 0, 1174},
      {kMath, 24, 0.5f, "500.000 nAs", kNoClip, 0, 1, 1175},
      {kZoomMath, 24, 0.5f, "500.000 nAs", kNoClip, 1, 0, 1174},
      // Times and the other classes as for the channels.
      {kMath, 6, 0.5f, "500.000 us", kNoClip, 0, 0, 1083},
      {kMath, 2, 25.05f, "25.050  %", kNoClip, 0, 0, 1174},
      {kMath, 5, 20000000.0f, "???.???Hz"},
  });
}

// The source setting picks the channel whose probe unit counts: with channel 1 in amperes and
// channel 2 in volts, 1090 gives plain dB and 1091 gives dBV. Indexes 9 and 10, times on the
// channels, read as frequencies here, and 20000000 at index 5 prints 20.000 GHz instead of
// question marks.
TEST_F(FormatTest, SpectrumLevelsInDecibelsAndFrequenciesAtTheExtremes) {
  constexpr int kFft = 2;
  Check({
      {kMath, 14, 3.5f, "3.500 dBV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 18, 0.0004f, "0.000 dBV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 18, 0.5f, "0.500 dBmV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 19, -20.0f, "-20.000 dBV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 19, -0.0004f, "-0.000 dBuV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 19, -0.5f, "-0.500 dBmV", kNoClip, 0, 0, 1080, kFft},
      {kMath, 21, 1500.0f, "1500.000 dBkV", kNoClip, 0, 0, 1080, kFft},  // dB values are not rescaled
      {kMath, 21, 12.0f, "12.000 dB", kNoClip, 1, 0, 1080, kFft, 1090},  // the source reads amperes
      {kMath, 21, 12.0f, "12.000 dBV", kNoClip, 1, 0, 1080, kFft, 1091},
      {kMath, 21, 12.0f, "12.000 dB", kNoClip, 1, 1, 1080, kFft, 1091},
      {kMath, 9, 10.0f, "10.000 kHz", kNoClip, 0, 0, 1080, kFft},
      {kMath, 10, 0.5f, "500.000 Hz", kNoClip, 0, 0, 1080, kFft},
      {kMath, 5, 20000000.0f, "20.000 GHz", kNoClip, 0, 0, 1080, kFft},
      {kZoomMath, 14, 3.5f, "3.500 dBV", kNoClip, 0, 0, 1080, kFft},
  });
}

// Calls the unit choosers directly, without a number or a record. The settings changed midway stay
// in force for the calls after them, so the order of the lines matters.
TEST_F(FormatTest, UnitChoosersByMagnitudeAndSign) {
  std::string unit;
  EXPECT_EQ(engine->GetResultUnit(unit, -0.5f, 19), "mV");
  // By magnitude 0.5 would give Hz; the negative sign puts it below the smallest step instead.
  EXPECT_EQ(engine->GetResultUnit(unit, -0.5f, 5), "mHz");  // frequencies by the signed value
  // This value and the next lie either side of the step to GHz, which begins at exactly 1000000
  // kHz; a float holds both whole numbers exactly.
  EXPECT_EQ(engine->GetResultUnit(unit, 999999.0f, 5), "MHz");
  EXPECT_EQ(engine->GetResultUnit(unit, 1000000.0f, 5), "GHz");
  EXPECT_EQ(engine->GetResultUnit(unit, -2000.0f, 6), "s");
  Settings().m_Channel2.m_nProbeUnit = 1;
  EXPECT_EQ(engine->GetResultUnitCh2(unit, 0.5f, 25), "mA");
  Settings().m_nMathMode = 2;
  EXPECT_EQ(engine->GetResultUnitMath(unit, 0.5f, 9), "Hz");
  // The spectrum mode turns index 9 into a frequency but leaves the period, index 6, a time.
  EXPECT_EQ(engine->GetResultUnitMath(unit, 0.5f, 6), "us");
}

}  // namespace
}  // namespace measure_test
