// The simulated board of the benchmarks: its records complete at their start pulse (the
// board setting "pace = 0"), so that a benchmark times the program's work rather than
// the records' real duration. With `noise` (volts RMS at the probe tip) on both channels
// every record differs from the last, as a live signal's do.
#pragma once
#include <string>

#include "board/BoardConfig.h"

inline board::BoardConfig BenchBoardConfig(double noise = 0.0) {
  board::BoardConfig config;
  std::string error;
  board::ApplyBoardSetting(config, "pace", "0", error);
  config.ch1.noise = config.ch2.noise = noise;
  return config;
}

// The noise of a live signal in the benchmarks that vary their records.
constexpr double kLiveNoise = 0.2;
