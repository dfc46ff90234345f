#include "board/HighestDraws.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace board {

// e^(ln(u) / n): the logarithm from the number's binary exponent and a series in
// (m - 1) / (m + 1) of its mantissa m, the power from its whole multiple of ln 2 and a
// series of the rest; both within 1e-8, far finer than the 4,096 ranks it scales, and
// cheaper than the library's two calls.
double RootOf(double u, int64_t n) {
  constexpr double kLn2 = std::numbers::ln2;
  const auto bits = std::bit_cast<uint64_t>(u);
  int exponent = static_cast<int>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  if (m > std::numbers::sqrt2) m *= 0.5, ++exponent;
  const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
  const double ln = 2.0 * t * (1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9))))) + exponent * kLn2;
  const double y = ln / static_cast<double>(n);
  const double whole = std::nearbyint(y / kLn2), r = y - whole * kLn2;
  const double power =
      1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 + r * (1.0 / 5040)))))));
  return power * std::bit_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(whole) + 1023) << 52);
}

const HighestDraws::Table& HighestDraws::TableOf(int64_t n) {
  Table& table = m_tables[(static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull) >> 60];
  if (table.n != n) {
    table.n = n;
    for (int j = 0; j < kTopIndices; ++j)
      table.chance[static_cast<size_t>(j)] = std::pow(static_cast<double>(kLowest + j) / kDeviates, static_cast<double>(n));
    table.chance[kTopIndices] = 1.0;
  }
  return table;
}

int HighestDraws::Search(const Table& table, double w) {
  // (halving without branches, the index a random number gives being no guess for one;
  // a long part's highest most often lies among the top kNear, which are halved alone)
  const bool near = table.chance[kTopIndices - kNear] <= w;
  int low = near ? kTopIndices - kNear : 0;  // chance[low] <= w
  for (int half = (near ? kNear : kTopIndices) / 2; half > 0; half /= 2)
    low = table.chance[static_cast<size_t>(low + half)] <= w ? low + half : low;
  return kLowest + low;
}

// Below the kept chances, or where they leave a double's full precision (the chances of a
// count in the thousands that fall below 1e-300).
bool HighestDraws::Below(const Table& table, double w) { return w < table.chance[0] || w < 0x1p-1000; }

int HighestDraws::Highest(int64_t n, double u) {
  const Table& table = TableOf(n);
  if (Below(table, u)) return std::min(kDeviates - 1, static_cast<int>(kDeviates * RootOf(u, n)));
  return Search(table, u);
}

int HighestDraws::HighestUpTo(int64_t n, int top, double u) {
  const auto byRoot = [&] { return std::min(top, static_cast<int>((top + 1) * RootOf(u, n))); };
  if (top + 1 < kLowest) return byRoot();
  const Table& table = TableOf(n);
  // (the chance that every draw lies at or below top, scaled by u)
  const double w = u * table.chance[static_cast<size_t>(top + 1 - kLowest)];
  if (Below(table, w)) return byRoot();
  return std::min(top, Search(table, w));
}

}  // namespace board
