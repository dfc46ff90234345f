// The number a readout text says, read the way a person reads it off the screen: in its
// base unit (V, Hz, s, %), a clip mark ("<", ">") aside; nothing for a word.
#pragma once
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace measure_test {

inline std::optional<double> Number(const std::string& text) {
  std::istringstream in(text.substr(std::min(text.find_first_not_of("<>"), text.size())));
  double value = 0;
  if (!(in >> value)) return std::nullopt;
  std::string unit;
  in >> unit;
  const size_t base = unit.size() >= 2 && unit.ends_with("Hz") ? 2 : 1;
  if (unit.size() <= base) return value;
  constexpr std::pair<char, double> kPrefixes[] = {{'n', 1e-9}, {'u', 1e-6}, {'m', 1e-3}, {'k', 1e3}, {'M', 1e6}};
  for (const auto& [prefix, factor] : kPrefixes)
    if (unit[0] == prefix) return value * factor;
  return value;
}

}  // namespace measure_test
