// The highest of n independent draws of kDeviates equally likely indices (0..kDeviates - 1),
// as a noisy part's extreme is drawn: for a uniform number u (0..1), the index i with
// (i / kDeviates)^n <= u < ((i + 1) / kDeviates)^n. The chances of the top kTopIndices
// indices are kept for the few counts a record's parts have, so that a draw is a search
// among them rather than a root of u; u below them (at most a few in a thousand where
// n >= 100) takes the root.
#pragma once
#include <array>
#include <cstdint>

namespace board {

inline constexpr int kDeviateBits = 12;
inline constexpr int kDeviates = 1 << kDeviateBits;

// u^(1/n), within 1e-8.
double RootOf(double u, int64_t n);

class HighestDraws {
 public:
  // The highest of n draws.
  int Highest(int64_t n, double u);
  // The highest of n draws that all lie at or below `top`: (top + 1) u^(1/n), whole.
  int HighestUpTo(int64_t n, int top, double u);

  static constexpr int kTopIndices = 256;

 private:
  static constexpr int kLowest = kDeviates - kTopIndices;
  static constexpr int kNear = 16;
  struct Table {
    int64_t n = -1;
    // chance[j]: all n draws below kLowest + j, j = 0..kTopIndices (the last 1)
    std::array<double, kTopIndices + 1> chance{};
  };
  const Table& TableOf(int64_t n);
  static bool Below(const Table& table, double w);
  // The highest index whose chance is at most w (chance[0] <= w < 1).
  static int Search(const Table& table, double w);

  std::array<Table, 16> m_tables;
};

}  // namespace board
