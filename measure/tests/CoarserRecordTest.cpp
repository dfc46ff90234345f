// A stopped record viewed one, two and three time-base steps coarser reads the levels,
// extremes and times it read at its own time base: the display traces are built as the
// stopped record's placement leaves them (the record's samples about the screen's middle,
// spanning its half-width shrunk by the step, nothing elsewhere), on both models' record
// widths, in both record lengths, for a square, a sine and a DC level.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "hardware/Hardware.h"
#include "measure/MeasurementInternal.h"
#include "measure/tests/MeasureTestSupport.h"
#include "trace/TraceSteps.h"

namespace measure_test {
namespace {

// A signal in codes over the time in divisions of the record's own time base from the
// trigger point.
using CodeSignal = double (*)(double);

double SquareCodes(double t) { return Phase(t, 4.0) < 0.5 ? 352.0 : 160.0; }
double SineCodes(double t) { return 256.0 + 80.0 * std::sin(2.0 * std::numbers::pi * t / 2.5); }
double DcCodes(double) { return 300.0; }

struct Signal {
  const char* name;
  CodeSignal codes;
  bool periodic;
};
constexpr Signal kSignals[] = {{"square", SquareCodes, true}, {"sine", SineCodes, true}, {"DC", DcCodes, false}};

// The stopped record's half-width in screen columns at its own time base (index `stop`):
// the 1 GS/s model's record fills the screen, the 2 GS/s model's spans 20 divisions from
// 50 us/div on and 50 divisions at 20 us/div.
int HalfWidth(int stop, bool twoG) {
  if (!twoG) return 300;
  return stop == 12 ? 1250 : 500;
}

// How the stopped record is shown: its display trace of `points` codes and the window
// that holds its samples, for `spacing` own display points per shown one.
struct Shown {
  std::vector<uint16_t> trace;
  int start, stop;
};

Shown Show(CodeSignal signal, int points, int halfWidth, double spacing) {
  const int perColumn = points / kWorkPoints;
  const double half = halfWidth / spacing;  // shown columns either side of the middle
  Shown shown{std::vector<uint16_t>(12000, 0), 0, points};
  shown.start = std::max(0, static_cast<int>(std::lround((300.0 - half) * perColumn)));
  shown.stop = std::min(points, static_cast<int>(std::lround((300.0 + half) * perColumn)));
  for (int i = shown.start; i < shown.stop; ++i) {
    const double ownDivisions = (static_cast<double>(i) / perColumn - 300.0) * spacing / 50.0;
    shown.trace[i] = static_cast<uint16_t>(std::lround(signal(ownDivisions)));
  }
  return shown;
}

class CoarserRecordTest : public BootedMeasureTest {
 protected:
  // Measures the record taken at index `stop` shown `steps` steps coarser (in the zoom
  // window: the zoom pane that many steps coarser, the main window one more); the results
  // of channel 2, which carries the signal as channel 1 does, scaled to volts and ms.
  MeasureResult Measure(CodeSignal signal, int stop, int steps, bool twoG, int points, bool zoom) {
    MeasureTest::SetUp();
    CSettingArchive& s = Settings();
    s.m_bRunning = 0;
    s.m_nStopTimeBaseIndex = static_cast<int16_t>(stop);
    const int shownIndex = stop + steps;
    const auto spacingAt = [stop](int index) { return index > stop ? 1.0 / trace_steps::TimeRatio(stop, index) : 1.0; };
    const Shown shown = Show(signal, points, HalfWidth(stop, twoG), spacingAt(shownIndex));
    if (!zoom) {
      s.m_nTimeBaseIndex = static_cast<int16_t>(shownIndex);
      s.m_nMeasureWindowStart = static_cast<int16_t>(shown.start);
      s.m_nMeasureWindowEnd = static_cast<int16_t>(shown.stop);
      engine->CalcMeasure(points, shown.trace.data(), shown.trace.data(), shown.trace.data(), 0, 0, 0, 0, 2, 0);
      return engine->m_Main;
    }
    const Shown main = Show(signal, points, HalfWidth(stop, twoG), spacingAt(shownIndex + 1));
    s.SetAcquisitionMode(111);
    s.m_nTimeBaseIndex = static_cast<int16_t>(shownIndex + 1);
    s.m_nZoomSteps = 0;
    s.m_nMeasureWindowStart = static_cast<int16_t>(main.start);
    s.m_nMeasureWindowEnd = static_cast<int16_t>(main.stop);
    s.m_nZoomMeasureWindowStart = static_cast<int16_t>(shown.start);
    s.m_nZoomMeasureWindowEnd = static_cast<int16_t>(shown.stop);
    engine->ZoomCalcMeasureOn(points, shown.trace.data(), shown.trace.data(), shown.trace.data(), main.trace.data(),
                              main.trace.data(), main.trace.data(), 0, 0, 0, 0, 2, 0);
    return engine->m_Zoom;
  }
};

// Record bases one step below the magnification at which the window used to narrow (20
// and 50 us/div: ratios 50 and 100 one step coarser) and above it (100 us/div, 1 ms/div),
// each 1 to 3 steps coarser (x2, x2.5, x5 and x2, x5, x10 ...).
TEST_F(CoarserRecordTest, ReadsWhatTheRecordReadAtItsOwnTimeBase) {
  for (const bool zoom : {false, true}) {
    for (const bool twoG : {false, true}) {
      for (const int points : {1200, 12000}) {
        for (const int stop : {12, 13, 14, 17}) {
          for (const Signal& signal : kSignals) {
            const MeasureResult own = Measure(signal.codes, stop, 0, twoG, points, zoom);
            const double voltsPerCode = own.m_fVoltsPerCodeCh2;
            const double swing = signal.periodic ? (signal.codes == SquareCodes ? 192.0 : 160.0) * voltsPerCode : 0.0;
            if (signal.periodic) {
              ASSERT_GT(own.m_fPeriod, 0.0f) << signal.name;
            }
            for (int steps = 1; steps <= 3; ++steps) {
              SCOPED_TRACE(std::string(zoom ? "zoom, " : "main, ") + (twoG ? "2 GS/s, " : "1 GS/s, ") +
                           std::to_string(points) + " points, record index " + std::to_string(stop) + ", " +
                           signal.name + ", " + std::to_string(steps) + " steps coarser");
              const MeasureResult r = Measure(signal.codes, stop, steps, twoG, points, zoom);
              // Levels: within 3 % of the swing and two codes (a part period at the ends).
              const double levels = 0.03 * swing + 2.0 * voltsPerCode;
              const std::pair<const char*, float MeasureResult::*> levelFields[] = {
                  {"Average", &MeasureResult::m_fAverage},     {"RMS DC", &MeasureResult::m_fRmsDc},
                  {"Std Dev", &MeasureResult::m_fStdDeviation}, {"Max", &MeasureResult::m_fMax},
                  {"Min", &MeasureResult::m_fMin},             {"Pk-Pk", &MeasureResult::m_fPeakToPeak},
              };
              for (const auto& [name, field] : levelFields) EXPECT_NEAR(r.*field, own.*field, levels) << name;
              // Times: the period the record read at its own time base, within less than
              // one work point of the shown screen (the 1200-point trace holds the record
              // at twice the work points' spacing, and no finer).
              if (!signal.periodic) {
                EXPECT_EQ(r.m_fPeriod, 0.0f);
                continue;
              }
              EXPECT_NEAR(r.m_fPeriod, own.m_fPeriod, 0.6 * r.m_fTimePerPoint) << "period";
              EXPECT_NEAR(1.0 / r.m_fFrequency, 1.0 / own.m_fFrequency, 0.6 * r.m_fTimePerPoint) << "frequency";
              // The width, quantised as finely as the period, in percent of the period.
              EXPECT_NEAR(r.m_fPosDuty, own.m_fPosDuty, 110.0 * r.m_fTimePerPoint / own.m_fPeriod) << "duty";
            }
          }
        }
      }
    }
  }
}

// The levels sum every work point whose codes are all samples and no other: a record of
// 60 points three steps coarser (the 1 GS/s model's record taken at 50 us/div shown at
// 500 us/div) whose first or last two points lie at the square's other level reads the
// average, RMS and deviation of all its points (a margin of two points left out at its
// start read 2.069 V for 2.000 V). A window starting inside a work point counts the
// samples it holds there and no other code of that point.
TEST_F(CoarserRecordTest, TheLevelsSumEveryPointThatHoldsASampleAndNoOther) {
  struct Case {
    int first, end;         // work points holding samples
    int highHead, highTail;  // of them, at the upper level
    int startInside;        // codes of the record's first work point that are no sample
  };
  constexpr Case kCases[] = {
      {270, 330, 2, 0, 0}, {270, 330, 0, 2, 0}, {150, 450, 3, 3, 0}, {270, 330, 0, 0, 0}, {269, 330, 1, 0, 7},
  };
  for (const int points : {1200, 12000}) {
    for (const Case& c : kCases) {
      const int perPoint = points / kWorkPoints;
      if (c.startInside >= perPoint) continue;
      SCOPED_TRACE(std::to_string(points) + " points, samples at work points " + std::to_string(c.first) + " to " +
                   std::to_string(c.end) + ", " + std::to_string(c.startInside) + " codes of the first missing");
      MeasureTest::SetUp();
      CSettingArchive& s = Settings();
      s.m_bRunning = 0;
      s.m_nStopTimeBaseIndex = 12;
      s.m_nTimeBaseIndex = 15;
      s.m_nMeasureWindowStart = static_cast<int16_t>(c.first * perPoint + c.startInside);
      s.m_nMeasureWindowEnd = static_cast<int16_t>(c.end * perPoint);
      std::vector<uint16_t> trace(12000, 0);
      double sum = 0.0, squares = 0.0;
      int samples = 0;
      for (int point = c.first; point < c.end; ++point) {
        const bool high = point < c.first + c.highHead || point >= c.end - c.highTail;
        const uint16_t code = high ? 352 : 160;
        const int from = point == c.first ? c.startInside : 0;
        for (int j = from; j < perPoint; ++j) trace[static_cast<size_t>(point * perPoint + j)] = code;
        const int count = perPoint - from;  // a work point part empty: only its samples
        sum += (code - 256.0) * count;
        squares += (code - 256.0) * (code - 256.0) * count;
        samples += count;
      }
      engine->CalcMeasure(points, trace.data(), trace.data(), trace.data(), 0, 0, 0, 0, 2, 0);
      const MeasureResult& r = engine->m_Main;
      const double mean = sum / samples, voltsPerCode = r.m_fVoltsPerCodeCh2;
      EXPECT_NEAR(r.m_fAverage, mean * voltsPerCode, 0.2 * voltsPerCode);
      EXPECT_NEAR(r.m_fRmsDc, std::sqrt(squares / samples) * voltsPerCode, 0.2 * voltsPerCode);
      // The deviation sums whole codes of each point's distance from the mean: within a code.
      EXPECT_NEAR(r.m_fStdDeviation, std::sqrt(squares / samples - mean * mean) * voltsPerCode, voltsPerCode);
    }
  }
}

// The power measurements read each channel's period as a pair of the screen's work points:
// a record viewed one step coarser, the square on channel 1 (2 divisions a period there) and
// the sine on channel 2 (1.25 divisions), measured together. Channel 2's times, measured on
// the record's own samples, leave channel 1's pair as its own measurement placed it (it
// was taken for a pair of the record's samples and halved).
TEST_F(CoarserRecordTest, EachChannelsPeriodPairStaysOnTheScreensPoints) {
  for (const bool twoG : {false, true}) {
    for (const int points : {1200, 12000}) {
      SCOPED_TRACE(std::string(twoG ? "2 GS/s, " : "1 GS/s, ") + std::to_string(points) + " points");
      MeasureTest::SetUp();
      CSettingArchive& s = Settings();
      s.m_bRunning = 0;
      s.m_nStopTimeBaseIndex = 14;
      s.m_nTimeBaseIndex = 15;
      const Shown square = Show(SquareCodes, points, HalfWidth(14, twoG), 2.0);
      const Shown sine = Show(SineCodes, points, HalfWidth(14, twoG), 2.0);
      s.m_nMeasureWindowStart = static_cast<int16_t>(square.start);
      s.m_nMeasureWindowEnd = static_cast<int16_t>(square.stop);
      engine->CalcMeasure(points, square.trace.data(), sine.trace.data(), square.trace.data(), 0, 0, 0, 0, 3, 0);
      const MeasureResult& r = engine->m_Main;
      const double first = static_cast<double>(square.start) * kWorkPoints / points;
      const double end = static_cast<double>(square.stop) * kWorkPoints / points;
      EXPECT_NEAR(r.m_fPeriodEndCh1 - r.m_fPeriodStartCh1, 100.0, 1.5);
      EXPECT_NEAR(r.m_fPeriodEndCh2 - r.m_fPeriodStartCh2, 62.5, 1.5);
      for (const float point : {r.m_fPeriodStartCh1, r.m_fPeriodEndCh1, r.m_fPeriodStartCh2, r.m_fPeriodEndCh2}) {
        EXPECT_GE(point, first);
        EXPECT_LE(point, end);
      }
    }
  }
}

}  // namespace
}  // namespace measure_test
