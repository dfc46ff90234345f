// The FPGA's sample-clock table: the clock divider D of each slow time base (the FPGA
// divides its sample clock by D + 1) for the 2 GS/s and the other models, in the Auto or
// Normal sweep and in the Single sweep's long record. Entry k serves time-base index
// first + k and D is 0 below `first`. Shared by the program and the simulated FPGA.
#pragma once
#include <span>

#include "platform/Types.h"

namespace clock_dividers {

struct Table {
  int first;
  std::span<const DWORD> values;
};

inline constexpr DWORD k2GAuto[] = {1,    3,    7,    15,    31,    79,    159,    319,    799,
                                    1599, 3199, 7999, 15999, 31999, 79999, 159999, 319999, 799999};
inline constexpr DWORD k2GSingle[] = {1,    3,    7,    15,    39,    79,    159,    399,   799,
                                      1599, 3999, 7999, 15999, 39999, 79999, 159999, 399999};
inline constexpr DWORD k1GAuto[] = {1,    3,    7,     15,    39,    79,     159,    399,    799,     1599,
                                    3999, 7999, 15999, 39999, 79999, 159999, 399999, 799999, 1599999, 3999999};
inline constexpr DWORD k1GSingle[] = {1,    3,    7,     19,    39,    79,     199,    399,    799,    1999,
                                      3999, 7999, 19999, 39999, 79999, 199999, 399999, 799999, 1999999};

constexpr Table For(bool is2G, bool single) {
  return is2G ? (single ? Table{15, k2GSingle} : Table{14, k2GAuto})
              : (single ? Table{13, k1GSingle} : Table{12, k1GAuto});
}

}  // namespace clock_dividers
