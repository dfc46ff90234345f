// Conversions of doubles to integers that stay defined for any value: values read from
// a settings file or computed from them may be huge, infinite or not a number.
#pragma once
#include <algorithm>
#include <cstdint>

namespace platform {

// The integer part of v, saturated to the int64 range; NaN gives 0.
inline int64_t TruncToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The integer part of v, saturated to the int32 range; NaN gives 0.
inline int32_t TruncToInt32(double v) {
  return static_cast<int32_t>(std::clamp<int64_t>(TruncToInt64(v), INT32_MIN, INT32_MAX));
}

}  // namespace platform
