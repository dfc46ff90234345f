// The simulated board of the benchmarks: its records complete at their start pulse (the
// board setting "pace = 0"), so that a benchmark times the program's work rather than
// the records' real duration.
#pragma once
#include <string>

#include "board/BoardConfig.h"

inline board::BoardConfig BenchBoardConfig() {
  board::BoardConfig config;
  std::string error;
  board::ApplyBoardSetting(config, "pace", "0", error);
  return config;
}
