#include "board/HighestDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// floor(scale x u^(1/n)) held to `most`, or -1 where it lies too near a whole number for
// the draw's root, good to 1e-8, to be held to one side.
int Expected(long double scale, long double u, int64_t n, int most) {
  const long double x = scale * std::pow(u, 1.0L / static_cast<long double>(n));
  if (std::abs(x - std::round(x)) < 1e-6L * scale) return -1;
  return std::min(most, static_cast<int>(std::floor(x)));
}

// The uniform numbers drawn: both ends of the kept top indices' chances for each n, the
// extremes of a random word's number, and a seeded sample.
std::vector<double> Uniforms(int64_t n) {
  std::vector<double> u = {0x1p-33, 1.0 - 0x1p-33, 0.5};
  for (const int index : {board::kDeviates - board::HighestDraws::kTopIndices, board::kDeviates - 1})
    for (const double by : {1.0 - 1e-6, 1.0 + 1e-6})
      u.push_back(std::min(1.0 - 0x1p-33, std::pow(static_cast<double>(index) / board::kDeviates, static_cast<double>(n)) * by));
  std::mt19937_64 random(static_cast<uint64_t>(n));
  std::uniform_real_distribution<double> uniform(0x1p-33, 1.0 - 0x1p-33);
  for (int i = 0; i < 400; ++i) u.push_back(uniform(random));
  return u;
}

// The counts of a record's parts and the few far from them; drawn in turn, so that the
// kept tables are replaced as the counts change.
const int64_t kCounts[] = {1, 2, 17, 63, 64, 100, 499, 500, 999, 1000, 1001, 4096, 100000, int64_t{1} << 40};

TEST(HighestDrawsTest, TheHighestOfNDrawsIsTheRootOfAUniformNumber) {
  board::HighestDraws draws;
  for (int round = 0; round < 2; ++round) {
    for (const int64_t n : kCounts) {
      for (const double u : Uniforms(n)) {
        const int expected = Expected(board::kDeviates, u, n, board::kDeviates - 1);
        if (expected >= 0) {
          EXPECT_EQ(draws.Highest(n, u), expected) << "n " << n << ", u " << u;
        }
      }
    }
  }
}

TEST(HighestDrawsTest, DrawsAtOrBelowATopScaleTheRootToIt) {
  board::HighestDraws draws;
  const int lowestKept = board::kDeviates - board::HighestDraws::kTopIndices;
  for (const int top : {board::kDeviates - 1, 4000, lowestKept, lowestKept - 1, 100, 0}) {
    for (const int64_t n : kCounts) {
      for (const double u : Uniforms(n + top)) {
        const int expected = Expected(top + 1, u, n, top);
        if (expected >= 0) {
          EXPECT_EQ(draws.HighestUpTo(n, top, u), expected) << "top " << top << ", n " << n << ", u " << u;
        }
      }
    }
  }
}

}  // namespace
