// The 1,024-point recurrence FFT as first written: every block of a block size starts
// the twiddle recurrence again from sin and cos of -delta and -2 delta, which climbs to
// e^(+i n delta). For a real input it gives the exact complex conjugate of fft_double:
// the tests hold fft_double to it bit for bit and the benchmark times it.
#pragma once
#include <cmath>
#include <numbers>

inline void BlockwiseFft(const double* realIn, double* re, double* im) {
  constexpr unsigned kN = 1024;
  for (unsigned i = 0; i < kN; ++i) {
    unsigned r = 0;
    for (int bit = 0; bit < 10; ++bit) r |= ((i >> bit) & 1u) << (9 - bit);
    re[r] = realIn[i];
    im[r] = 0.0;
  }
  unsigned blockEnd = 1;
  for (unsigned block = 2; block <= kN; block <<= 1) {
    const double delta = 2.0 * std::numbers::pi / block;
    const double sm2 = std::sin(-2 * delta), sm1 = std::sin(-delta), cm2 = std::cos(-2 * delta);
    const double cm1 = std::cos(-delta), w = 2 * cm1;
    for (unsigned i = 0; i < kN; i += block) {
      double ar[3] = {0, cm1, cm2}, ai[3] = {0, sm1, sm2};
      for (unsigned j = i, n = 0; n < blockEnd; ++j, ++n) {
        ar[0] = w * ar[1] - ar[2];
        ar[2] = ar[1];
        ar[1] = ar[0];
        ai[0] = w * ai[1] - ai[2];
        ai[2] = ai[1];
        ai[1] = ai[0];
        const unsigned k = j + blockEnd;
        const double tr = ar[0] * re[k] - ai[0] * im[k];
        const double ti = ar[0] * im[k] + ai[0] * re[k];
        re[k] = re[j] - tr;
        im[k] = im[j] - ti;
        re[j] += tr;
        im[j] += ti;
      }
    }
    blockEnd = block;
  }
}
