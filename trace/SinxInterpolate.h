// Sin(x)/x interpolation and trigger-phase mapping: the three stateless routines with
// which the fast time-base record builders turn a short run of samples into a dense
// display record whose points sit at the right sub-sample phase.
#pragma once
#include <cstdint>

// Expands the 16-bit codes of input by factor (50, 40, 25, 20, 10, 8, 5, 4 or 2) with a
// 4-tap interpolation kernel: output point t (t = 0 .. length - 1) stands at the input
// position start + t / factor + (t mod factor + 1/2) / factor and is built from the
// input samples at start + t / factor - 1 .. start + t / factor + 2 (so the input must
// hold samples up to start + (length - 1) / factor + 2). Results are clamped
// to 0..511; offset is added to every output index and only indexes 0 .. length - 1 are
// written. An input index below 0 reads input[0]. Any other factor writes nothing.
void SinxInterpolate(int factor, int length, const uint16_t* input, uint16_t* output, int start, uint16_t offset);

// The TDC count folded into the calibrated window windowBottom .. windowTop and mapped
// to a phase of 0 .. scale display points (scale points span one window).
int MapTriggerPoint(int windowTop, int windowBottom, int scale, uint16_t count);

// Whole windows by which the count lies outside the calibrated window: 0 inside,
// 1..10 below the bottom, -1..-10 at or above the top.
int WindowsOutsideCount(int windowTop, int windowBottom, uint16_t count);

// The 4 x factor kernel values of a supported factor, in four blocks of factor values
// weighting the newest to the oldest input sample; nullptr for any other factor.
const float* SinxKernel(int factor);
