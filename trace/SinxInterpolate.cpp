#include "trace/SinxInterpolate.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/Debug.h"
#include "platform/Numeric.h"

namespace {

// Blocks 0 and 1 of each kernel (the weights of the newest and the next older input
// sample); blocks 2 and 3 are the same values in reverse order. Each kernel is a
// symmetric sin(x)/x interpolator sampled at half-point offsets, with its zeros one input
// sample from the centre; the values of a phase add up to 1 within 0.3 %.
constexpr float kHalf50[] = {
    -0.0060f, -0.0025f, -0.0041f, -0.0058f, -0.0077f, -0.0098f, -0.0120f, -0.0144f, -0.0170f, -0.0197f,
    -0.0226f, -0.0256f, -0.0288f, -0.0321f, -0.0355f, -0.0391f, -0.0427f, -0.0465f, -0.0502f, -0.0540f,
    -0.0578f, -0.0616f, -0.0653f, -0.0689f, -0.0724f, -0.0758f, -0.0790f, -0.0819f, -0.0846f, -0.0869f,
    -0.0890f, -0.0906f, -0.0918f, -0.0925f, -0.0926f, -0.0923f, -0.0913f, -0.0897f, -0.0873f, -0.0843f,
    -0.0805f, -0.0759f, -0.0704f, -0.0641f, -0.0569f, -0.0488f, -0.0397f, -0.0297f, -0.0187f, -0.0067f,
    0.0064f,  0.0204f,  0.0353f,  0.0512f,  0.0682f,  0.0861f,  0.1050f,  0.1249f,  0.1456f,  0.1672f,
    0.1897f,  0.2129f,  0.2369f,  0.2616f,  0.2870f,  0.3129f,  0.3394f,  0.3663f,  0.3936f,  0.4213f,
    0.4492f,  0.4772f,  0.5054f,  0.5335f,  0.5616f,  0.5895f,  0.6171f,  0.6444f,  0.6713f,  0.6977f,
    0.7235f,  0.7486f,  0.7730f,  0.7965f,  0.8191f,  0.8407f,  0.8612f,  0.8806f,  0.8987f,  0.9156f,
    0.9311f,  0.9453f,  0.9580f,  0.9692f,  0.9789f,  0.9870f,  0.9936f,  0.9985f,  1.0018f,  1.0034f,
};
constexpr float kHalf40[] = {
    -0.006045f, -0.003028f, -0.005110f, -0.007438f, -0.010020f, -0.012861f, -0.015962f, -0.019319f, -0.022926f,
    -0.026771f, -0.030837f, -0.035102f, -0.039538f, -0.044114f, -0.048792f, -0.053528f, -0.058273f, -0.062974f,
    -0.067573f, -0.072005f, -0.076203f, -0.080095f, -0.083607f, -0.086659f, -0.089172f, -0.091063f, -0.092249f,
    -0.092645f, -0.092170f, -0.090739f, -0.088274f, -0.084696f, -0.079931f, -0.073911f, -0.066570f, -0.057849f,
    -0.047699f, -0.036073f, -0.022937f, -0.008262f, 0.007968f,  0.025763f,  0.045121f,  0.066027f,  0.088458f,
    0.112378f,  0.137742f,  0.164490f,  0.192555f,  0.221856f,  0.252302f,  0.283791f,  0.316213f,  0.349445f,
    0.383358f,  0.417814f,  0.452668f,  0.487768f,  0.522957f,  0.558073f,  0.592951f,  0.627422f,  0.661319f,
    0.694473f,  0.726715f,  0.757880f,  0.787806f,  0.816335f,  0.843316f,  0.868603f,  0.892061f,  0.913561f,
    0.932984f,  0.950223f,  0.965184f,  0.977781f,  0.987945f,  0.995619f,  1.000759f,  1.003336f,
};
constexpr float kHalf25[] = {
    -0.006306f, -0.004858f, -0.008664f, -0.013127f, -0.018252f, -0.024023f, -0.030388f, -0.037267f, -0.044545f,
    -0.052071f, -0.059658f, -0.067086f, -0.074105f, -0.080432f, -0.085763f, -0.089775f, -0.092131f, -0.092489f,
    -0.090507f, -0.085857f, -0.078227f, -0.067332f, -0.052923f, -0.034795f, -0.012794f, 0.013175f,  0.043149f,
    0.077087f,  0.114883f,  0.156357f,  0.201253f,  0.249242f,  0.299926f,  0.352841f,  0.407462f,  0.463213f,
    0.519472f,  0.575585f,  0.630874f,  0.684648f,  0.736218f,  0.784906f,  0.830061f,  0.871067f,  0.907357f,
    0.938423f,  0.963826f,  0.983204f,  0.996280f,  1.002866f,
};
constexpr float kHalf20[] = {
    -0.006486f, -0.006190f, -0.011355f, -0.017556f, -0.024767f, -0.032893f, -0.041758f, -0.051102f,
    -0.060580f, -0.069760f, -0.078139f, -0.085142f, -0.090147f, -0.092498f, -0.091525f, -0.086575f,
    -0.077029f, -0.062332f, -0.042019f, -0.015740f, 0.016725f,  0.055435f,  0.100288f,  0.151000f,
    0.207110f,  0.267976f,  0.332789f,  0.400580f,  0.470251f,  0.540588f,  0.610301f,  0.678053f,
    0.742495f,  0.802308f,  0.856233f,  0.903117f,  0.941936f,  0.971836f,  0.992150f,  1.002422f,
};
constexpr float kHalf10[] = {
    -0.007480f, -0.012959f, -0.026915f, -0.044202f, -0.062705f, -0.079068f, -0.088872f,
    -0.087043f, -0.068470f, -0.028761f, 0.034966f,  0.123375f,  0.234428f,  0.363213f,
    0.502163f,  0.641660f,  0.770977f,  0.879437f,  0.957645f,  0.998612f,
};
constexpr float kHalf8[] = {
    -0.008039f, -0.017338f, -0.036787f, -0.059583f, -0.079839f, -0.089016f, -0.077141f, -0.034800f,
    0.044489f,  0.162044f,  0.312542f,  0.483784f,  0.657939f,  0.814156f,  0.932076f,  0.995514f,
};
constexpr float kHalf5[] = {
    -0.010002f, -0.032986f, -0.068139f, -0.086832f, -0.050335f, 0.075035f, 0.294395f, 0.569794f, 0.826728f, 0.982343f,
};
constexpr float kHalf4[] = {
    -0.011585f, -0.044980f, -0.082797f, -0.058681f, 0.097108f, 0.393370f, 0.737168f, 0.970396f,
};
constexpr float kHalf2[] = {
    -0.023975f,
    -0.081243f,
    0.229046f,
    0.876171f,
};

constexpr int kFactors[] = {50, 40, 25, 20, 10, 8, 5, 4, 2};
constexpr int kKernelValues = 4 * (50 + 40 + 25 + 20 + 10 + 8 + 5 + 4 + 2);

// The nine kernels one behind the other, in the order of kFactors.
constexpr std::array<float, kKernelValues> BuildKernels() {
  const float* halves[] = {kHalf50, kHalf40, kHalf25, kHalf20, kHalf10, kHalf8, kHalf5, kHalf4, kHalf2};
  std::array<float, kKernelValues> all{};
  size_t at = 0;
  for (size_t i = 0; i < std::size(kFactors); ++i) {
    const int half = 2 * kFactors[i];
    for (int n = 0; n < half; ++n) all[at + n] = halves[i][n];
    for (int n = 0; n < half; ++n) all[at + half + n] = halves[i][half - 1 - n];
    at += 2 * half;
  }
  return all;
}

constexpr std::array<float, kKernelValues> kKernels = BuildKernels();

static_assert(std::size(kHalf50) == 100 && std::size(kHalf40) == 80 && std::size(kHalf25) == 50 &&
              std::size(kHalf20) == 40 && std::size(kHalf10) == 20 && std::size(kHalf8) == 16 &&
              std::size(kHalf5) == 10 && std::size(kHalf4) == 8 && std::size(kHalf2) == 4);

// The calibrated window used when the calibration words are equal or in the wrong order.
constexpr int kDefaultTop = 6350, kDefaultBottom = 5505;

void UsableWindow(int& top, int& bottom) {
  if (top > bottom) return;
  top = kDefaultTop;
  bottom = kDefaultBottom;
}

}  // namespace

const float* SinxKernel(int factor) {
  size_t at = 0;
  for (int f : kFactors) {
    if (f == factor) return kKernels.data() + at;
    at += 4 * static_cast<size_t>(f);
  }
  return nullptr;
}

void SinxInterpolate(int factor, int length, const uint16_t* input, uint16_t* output, int start, uint16_t offset) {
  const float* kernel = SinxKernel(factor);
  if (!kernel) {
    LOG_EXCEPTION("SinxInterpolate");
    return;
  }
  // Round j builds the f output points from offset + (j - 2) x f on, from the input
  // samples start + j - 3 .. start + j; rounds whose points all lie before index 0 are
  // passed over, and the rounds end with the last output point.
  const int f = factor;
  for (int j = 0;; ++j) {
    const int base = offset + (j - 2) * f;  // output index of phase 0 in this round
    if (base >= length) break;
    if (base + f <= 0) continue;
    const int p = start + j;
    const float newest = input[std::max(p, 0)];
    const float older1 = input[std::max(p - 1, 0)];
    const float older2 = input[std::max(p - 2, 0)];
    const float oldest = input[std::max(p - 3, 0)];
    for (int k = 0; k < f; ++k) {
      const int t = base + k;
      if (t < 0 || t >= length) continue;
      float sum = kernel[f + k] * older1 + kernel[2 * f + k] * older2 + kernel[3 * f + k] * oldest + kernel[k] * newest;
      sum = std::clamp(sum, 0.0f, 511.0f);
      output[t] = static_cast<uint16_t>(sum);
    }
  }
}

int MapTriggerPoint(int windowTop, int windowBottom, int scale, uint16_t count) {
  UsableWindow(windowTop, windowBottom);
  // The calibration words may be any int: widths and folds are taken in 64 bits.
  const int64_t width = int64_t{windowTop} - windowBottom;
  const int64_t step = std::max<int64_t>(width, 20);
  int64_t p = std::min<int>(count, 65500);
  for (int i = 0; i < 10000; ++i) {
    if (p >= windowTop) {
      p -= step;
    } else if (p < windowBottom) {
      p += step;
    } else {
      break;
    }
  }
  const float pointsPerStep = static_cast<float>(width) / static_cast<float>(scale);
  const double phase = static_cast<double>(static_cast<float>(p - windowBottom) / pointsPerStep) + 0.5;
  return platform::TruncToInt32(phase);
}

int WindowsOutsideCount(int windowTop, int windowBottom, uint16_t count) {
  UsableWindow(windowTop, windowBottom);
  if (count < windowTop && count >= windowBottom) return 0;
  const float width = static_cast<float>(int64_t{windowTop} - windowBottom);
  // A window only a few counts wide makes the quotient exceed the int range.
  const auto windows = [width](int64_t distance) {
    return std::min(10, platform::TruncToInt32(static_cast<float>(distance) / width + 1.0f));
  };
  if (count < windowBottom) return windows(int64_t{windowBottom} - count);
  return -windows(int64_t{count} - windowTop);
}
