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

// The statistics of at least one value.
inline Moments MomentsOf(const std::vector<double>& values) {
  Moments m;
  double sum = 0, squares = 0;
  m.max = -1e300;
  m.min = 1e300;
  for (const double v : values) {
    sum += v;
    squares += v * v;
    m.max = std::max(m.max, v);
    m.min = std::min(m.min, v);
  }
  const double n = static_cast<double>(values.size());
  m.mean = sum / n;
  m.rms = std::sqrt(squares / n);
  m.deviation = std::sqrt(std::max(0.0, squares / n - m.mean * m.mean));
  return m;
}

}  // namespace measure_test
