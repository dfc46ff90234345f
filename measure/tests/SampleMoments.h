// The level statistics of a set of samples, computed here on their own for the sweeps'
// oracles (no helper of the engine is used): mean, RMS, standard deviation and extremes.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace measure_test {

struct Moments {
  double mean = 0, rms = 0, deviation = 0, max = 0, min = 0;
};

// The statistics of `count` values (at least one) from their sum, the sum of their
// squares and their extremes.
inline Moments MomentsOf(int count, double sum, double squares, double max, double min) {
  Moments m;
  const double n = count;
  m.max = max;
  m.min = min;
  m.mean = sum / n;
  m.rms = std::sqrt(squares / n);
  m.deviation = std::sqrt(std::max(0.0, squares / n - m.mean * m.mean));
  return m;
}

// The statistics of at least one value.
inline Moments MomentsOf(const std::vector<double>& values) {
  double sum = 0, squares = 0, max = -1e300, min = 1e300;
  for (const double v : values) {
    sum += v;
    squares += v * v;
    max = std::max(max, v);
    min = std::min(min, v);
  }
  return MomentsOf(static_cast<int>(values.size()), sum, squares, max, min);
}

}  // namespace measure_test
