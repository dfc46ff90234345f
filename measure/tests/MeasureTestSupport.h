// Helpers shared by the measurement engine tests: a fixture that gives every test the
// settings record of a fresh start and a fresh engine, and synthetic traces built from
// signals with known parameters, independently of the engine's own code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

#include "hardware/Hardware.h"
#include "measure/Measurement.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

namespace measure_test {

class MeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine reads the single settings record: start every test from the defaults.
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    CScopeView& view = GetScopeView();
    for (int table = 0; table < 3; ++table) view.ResultTable(table).Fill(CResultTable::kEntries, std::string());
    engine = std::make_unique<CMeasurement>();
  }

  CSettingArchive& Settings() { return GetSettingArchive(); }

  // Runs the main-window statistics of trace k the way the pass does: the kept extremes
  // come from the trace itself, the zero code from the position.
  MeasureResult& Statistics(const WorkTrace& trace, int k = 0, int position = 0) {
    Keep(engine->m_KeptMain, trace, k);
    engine->CalcLevelStatistics(trace, trace, k, k == 0 ? position : 0, k == 1 ? position : 0,
                                k == 2 ? position : 0);
    return engine->m_Main;
  }
  MeasureResult& ZoomStatistics(const WorkTrace& trace, int k = 0, int position = 0) {
    Keep(engine->m_KeptZoom, trace, k);
    engine->CalcZoomLevelStatistics(trace, trace, k, k == 0 ? position : 0, k == 1 ? position : 0,
                                    k == 2 ? position : 0);
    return engine->m_Zoom;
  }
  static void Keep(KeptValues& kept, const WorkTrace& trace, int k) {
    const auto [low, high] = std::minmax_element(trace.begin(), trace.end());
    kept.m_nMaxCode[k] = static_cast<int16_t>(*high);
    kept.m_nMinCode[k] = static_cast<int16_t>(*low);
  }

  std::unique_ptr<CMeasurement> engine;
  // Keeps the engine's debug lines out of the test output.
  platform::DebugCapture quiet;
};

// The same on a booted instrument, whose acquisition mode the pass reads (it reads the main
// mode before the boot has completed).
class BootedMeasureTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    GetHardware().m_bBootComplete = 1;
  }
  void TearDown() override { GetHardware().m_bBootComplete = 0; }
};

// A signal in volts as a function of time in milliseconds from the trigger point.
using Signal = std::function<double(double)>;

// How a channel looks at a signal: its volts per division, the time per division and the
// vertical position; noise (in codes, seeded) is added before quantisation.
struct Acquisition {
  double voltsPerDivision = 1.0;
  double msPerDivision = 1.0;
  int position = 0;
  double noiseCodes = 0.0;
  unsigned seed = 1;
};

// Samples the signal at the 600 screen columns (50 a division, column 300 at time 0) and
// turns volts into codes (48 a division, 0 V at 256 - position), limited to the 8-bit
// converter's range 0..510.
inline WorkTrace Sample(const Signal& signal, const Acquisition& a) {
  WorkTrace trace{};
  std::mt19937 generator(a.seed);
  std::normal_distribution<double> noise(0.0, a.noiseCodes > 0 ? a.noiseCodes : 1.0);
  for (int i = 0; i < kWorkPoints; ++i) {
    const double t = (i - 300) * a.msPerDivision / 50.0;
    double code = 256 - a.position + signal(t) * 48.0 / a.voltsPerDivision;
    if (a.noiseCodes > 0) code += noise(generator);
    trace[i] = static_cast<uint16_t>(std::clamp(std::lround(code), 0L, 510L));
  }
  return trace;
}

// Phase of t within a period, 0 <= phase < 1.
inline double Phase(double t, double period) {
  const double x = t / period;
  return x - std::floor(x);
}

// A pulse train between low and high volts: high for duty x period from each period start,
// with linear edges of the given durations (0 for a step) that begin at the phase points.
inline Signal Pulses(double period, double duty, double low, double high, double riseTime = 0.0,
                     double fallTime = 0.0) {
  return [=](double t) {
    const double x = Phase(t, period) * period;
    const double highEnd = duty * period;
    if (x < riseTime) return low + (high - low) * x / riseTime;
    if (x < highEnd) return high;
    if (x < highEnd + fallTime) return high - (high - low) * (x - highEnd) / fallTime;
    return low;
  };
}

inline Signal Sine(double period, double amplitude, double offset = 0.0, double phase = 0.0) {
  return [=](double t) { return offset + amplitude * std::sin(2 * std::numbers::pi * t / period + phase); };
}

// Rises linearly from low to high over the period, then drops at once.
inline Signal Sawtooth(double period, double low, double high) {
  return [=](double t) { return low + (high - low) * Phase(t, period); };
}

inline Signal Constant(double volts) {
  return [=](double) { return volts; };
}

}  // namespace measure_test
