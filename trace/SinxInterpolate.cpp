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
    -0.0060f, -0.0020f, -0.0036f, -0.0053f, -0.0073f, -0.0094f, -0.0116f, -0.0140f,
    -0.0166f, -0.0193f, -0.0222f, -0.0253f, -0.0284f, -0.0318f, -0.0352f, -0.0387f,
    -0.0424f, -0.0461f, -0.0499f, -0.0537f, -0.0575f, -0.0612f, -0.0649f, -0.0686f,
    -0.0721f, -0.0755f, -0.0786f, -0.0816f, -0.0842f, -0.0866f, -0.0886f, -0.0902f,
    -0.0914f, -0.0921f, -0.0927f, -0.0919f, -0.0909f, -0.0893f, -0.0870f, -0.0839f,
    -0.0801f, -0.0755f, -0.0701f, -0.0638f, -0.0566f, -0.0484f, -0.0394f, -0.0294f,
    -0.0184f, -0.0064f, 0.0066f, 0.0205f, 0.0354f, 0.0514f, 0.0682f, 0.0861f,
    0.1050f, 0.1247f, 0.1454f, 0.1670f, 0.1893f, 0.2126f, 0.2365f, 0.2612f,
    0.2864f, 0.3124f, 0.3388f, 0.3657f, 0.3930f, 0.4206f, 0.4484f, 0.4765f,
    0.5046f, 0.5327f, 0.5608f, 0.5888f, 0.6164f, 0.6437f, 0.6706f, 0.6970f,
    0.7229f, 0.7480f, 0.7723f, 0.7960f, 0.8185f, 0.8401f, 0.8607f, 0.8801f,
    0.8984f, 0.9152f, 0.9309f, 0.9450f, 0.9578f, 0.9692f, 0.9788f, 0.9871f,
    0.9937f, 0.9986f, 1.0020f, 1.0041f,
};
constexpr float kHalf40[] = {
    -0.006045f, -0.002569f, -0.004769f, -0.007097f, -0.009679f, -0.012520f, -0.015620f, -0.018978f,
    -0.022585f, -0.026430f, -0.030495f, -0.034760f, -0.039197f, -0.043773f, -0.048450f, -0.053186f,
    -0.057932f, -0.062633f, -0.067231f, -0.071663f, -0.075861f, -0.079754f, -0.083265f, -0.086318f,
    -0.088830f, -0.090721f, -0.091907f, -0.092531f, -0.091828f, -0.090398f, -0.087932f, -0.084354f,
    -0.079590f, -0.073569f, -0.066228f, -0.057508f, -0.047357f, -0.035732f, -0.022595f, -0.007920f,
    0.008269f, 0.025980f, 0.045254f, 0.066079f, 0.088429f, 0.112273f, 0.137561f, 0.164238f,
    0.192235f, 0.221473f, 0.251859f, 0.283294f, 0.315665f, 0.348854f, 0.382729f, 0.417153f,
    0.451981f, 0.487062f, 0.522238f, 0.557347f, 0.592225f, 0.626703f, 0.660613f, 0.693785f,
    0.726053f, 0.757250f, 0.787215f, 0.815787f, 0.842818f, 0.868160f, 0.891678f, 0.913240f,
    0.932731f, 0.950043f, 0.965078f, 0.977753f, 0.987997f, 0.995751f, 1.000974f, 1.003983f,
};
constexpr float kHalf25[] = {
    -0.006306f, -0.004320f, -0.008356f, -0.012818f, -0.017944f, -0.023714f, -0.030079f, -0.036959f,
    -0.044237f, -0.051762f, -0.059349f, -0.066778f, -0.073796f, -0.080123f, -0.085455f, -0.089467f,
    -0.091819f, -0.091820f, -0.090199f, -0.085549f, -0.077918f, -0.067023f, -0.052614f, -0.034486f,
    -0.012485f, 0.013422f, 0.043269f, 0.077085f, 0.114765f, 0.156128f, 0.200921f, 0.248819f,
    0.299423f, 0.352270f, 0.406837f, 0.462549f, 0.518785f, 0.574891f, 0.630186f, 0.683985f,
    0.735593f, 0.784336f, 0.829558f, 0.870644f, 0.907025f, 0.938193f, 0.963707f, 0.983203f,
    0.996401f, 1.003381f,
};
constexpr float kHalf20[] = {
    -0.006486f, -0.005577f, -0.011067f, -0.017267f, -0.024478f, -0.032604f, -0.041470f, -0.050814f,
    -0.060291f, -0.069472f, -0.077850f, -0.084854f, -0.089859f, -0.091508f, -0.091237f, -0.086287f,
    -0.076741f, -0.062044f, -0.041731f, -0.015451f, 0.016936f, 0.055494f, 0.100201f, 0.150776f,
    0.206762f, 0.267520f, 0.332242f, 0.399964f, 0.469587f, 0.539900f, 0.609613f, 0.677389f,
    0.741879f, 0.801761f, 0.855777f, 0.902769f, 0.941712f, 0.971749f, 0.992209f, 1.002848f,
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
