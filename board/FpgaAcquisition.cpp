#include "board/FpgaAcquisition.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <string_view>
#include <utility>

#include "board/DaqDriver.h"
#include "hardware/ClockDividers.h"
#include "platform/Clock.h"

namespace board {

namespace {

constexpr DWORD kControl = 0x10, kClockHigh = 0x20, kClockLow = 0x24, kTriggerPosHigh = 0x30, kTriggerPosLow = 0x34,
                kCommand = 0x60, kDecimation = 0x64, kStartHigh = 0x70, kStartLow = 0x74, kTmsr = 0x90;
constexpr DWORD kGainCh1 = 0x10, kGainCh2 = 0x14, kFrontCh1 = 0x20, kFrontCh2 = 0x24;
constexpr DWORD kCounterHigh = 0x24, kCounterLow = 0x26, kTdc = 0x50, kFilledHigh = 0x58, kFilledLow = 0x5C,
                kStatus = 0x60;
constexpr WORD kAdcBusy = 0x0200;
constexpr DWORD kInterleave = 0x0200;
constexpr WORD kPreLock = 0x0100, kLock = 0x01F0, kTriggered = 0x0400, kDataReady = 0x0800, kComplete = 0x1000;
constexpr DWORD kLockPulse = 0x4000, kStartPulse = 0x2000;
constexpr DWORD kFastSamplingMode = 0x0001;
constexpr DWORD kAutoCommand = 0x4000, kRollCommand = 0x8000, kReadOutCommand = 0x0020, kFastSampling = 0x0040,
                kPeakDetect = 0x0800;
// Raw codes: 24 codes per division, rising voltage falling code (the program mirrors the
// codes to 512 - 2 x code); 0 V sits where the front end puts it, 128 when ideal.
constexpr double kCodesPerDivision = 24.0;
// The TDC window the instrument expects (counts over 8 sample periods).
constexpr double kTdcLow = 5505.0, kTdcSpan = 845.0;
// The sample periods from the trigger address's sample to the TDC's reference edge, by
// the converters' pipeline.
constexpr double kTdcLead2G = 17.5, kTdcLead1G = 22.5;

// Volts per division of each front-end gain code of an attenuator group, as the
// program's default calibration sets them; a code between two entries takes the nearer.
struct GainStep {
  int code;
  double volts;
  int range;  // the instrument's range index of these volts per division
};
struct AttenuatorGroup {
  DWORD bits;  // control word bits 15..9
  GainStep steps[4];
  int count;
};
constexpr AttenuatorGroup kGroups[] = {
    {0x8600, {{2, 50, 0}, {5, 20, 1}, {10, 10, 2}}, 3},
    {0x4600, {{5, 5, 3}, {12, 2, 4}}, 2},
    {0x2400, {{5, 1, 5}, {11, 0.5, 6}}, 2},
    {0x1200, {{6, 0.2, 7}, {11, 0.1, 8}, {23, 0.05, 9}}, 3},
    {0x0800, {{5, 0.02, 10}, {9, 0.01, 11}, {19, 0.005, 12}, {45, 0.002, 13}}, 4},
};

// The nominal step nearest the code; `scale` is the gain of the code against the
// step's (the amplifier's gain grows with its code).
GainStep GroupStep(DWORD control, int code, double& scale) {
  scale = 1.0;
  for (const AttenuatorGroup& group : kGroups) {
    if ((control & 0xFE00) != (group.bits & 0xFE00)) continue;
    const GainStep* best = &group.steps[0];
    for (int i = 1; i < group.count; ++i) {
      if (std::abs(group.steps[i].code - code) < std::abs(best->code - code)) best = &group.steps[i];
    }
    if (code > 0) scale = static_cast<double>(code) / best->code;
    return *best;
  }
  return {0, 1.0, 5};  // front end not programmed yet: 1 V/div
}

// Record length in addresses from the command word's length code.
DWORD RecordLength(bool is2G, DWORD command) {
  const DWORD code = command & 0x000C;
  if (!is2G) return code == 0x000C ? 120000 : 60000;
  switch (code) {
    case 0x0004: return 1000000;
    case 0x0008: return 1200000;
    case 0x000C: return 2000000;
    default: return 600000;
  }
}

// Seconds per record address. With divider 0 the memory takes one address per ns on the
// 2 GS/s model and per 2 ns on the others; the dividers of the slow time bases are the
// FPGA's clock table, whose entry k serves time-base index first + k (2 ns/div at
// index 0, in 1-2-5 steps) with 50000 addresses per division on the 2 GS/s model and
// 5000 on the others (twice that in the Single sweep's long record).
double AddressSeconds(bool is2G, bool single, DWORD divider) {
  const double base = is2G ? 1e-9 : 2e-9;
  if (divider == 0) return base;
  const clock_dividers::Table table = clock_dividers::For(is2G, single);
  const int first = table.first;
  const auto found = std::find(table.values.begin(), table.values.end(), divider);
  if (found == table.values.end()) return (divider + 1.0) * base;
  const int index = first + static_cast<int>(found - table.values.begin());
  static constexpr double kMantissa[] = {2e-9, 5e-9, 10e-9};
  const double perDivision = kMantissa[index % 3] * std::pow(10.0, index / 3);
  const double addresses = (is2G ? 50000.0 : 5000.0) * (single ? 2.0 : 1.0);
  return perDivision / addresses;
}

bool IsSingleLength(bool is2G, DWORD command) {
  const DWORD code = command & 0x000C;
  return is2G ? code == 0x0008 || code == 0x000C : code == 0x000C;
}

// The clock millisecond at which a time in ms is reached; a time that rounding puts a
// hair below a whole millisecond counts as that millisecond.
uint64_t DueMs(double ms) { return static_cast<uint64_t>(std::max(0.0, std::floor(ms + 1e-6))); }

// Phase of t in a period, 0..1. (The whole periods by a conversion rather than a call of
// floor, which the sample words would pay twice each: the same value in range.)
double Phase(double t, double frequency) {
  const double periods = t * frequency;
  if (!(std::abs(periods) < 9e18)) return periods - std::floor(periods);
  double whole = static_cast<double>(static_cast<int64_t>(periods));
  if (whole > periods) whole -= 1.0;
  return periods - whole;
}

// sin(2 pi p) for a phase 0..1 from a table, linearly between its entries (within 3e-7 of
// the amplitude: a code rounds otherwise only where it lies that close to a half).
double UnitSine(double p) {
  constexpr int kSteps = 4096;
  static const std::array<double, kSteps + 1> kTable = [] {
    std::array<double, kSteps + 1> table{};
    for (int i = 0; i <= kSteps; ++i) table[i] = std::sin(2.0 * std::numbers::pi * i / kSteps);
    return table;
  }();
  const double x = p * kSteps;
  const int i = std::clamp(static_cast<int>(x), 0, kSteps - 1);
  return kTable[i] + (x - i) * (kTable[i + 1] - kTable[i]);
}

// The standard normal deviates a noisy sample draws from: 4,096 of them drawn once, so
// that a noisy sample costs a table read rather than a logarithm and a root.
constexpr int kDeviateBits = 12;
using Deviates = std::array<float, 1 << kDeviateBits>;
const Deviates& DeviateTable() {
  static const Deviates kTable = [] {
    Deviates table{};
    std::mt19937 generator(12345);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (float& value : table) value = static_cast<float>(normal(generator));
    return table;
  }();
  return kTable;
}

// The deviate of a 32-bit random word.
double Deviate(const Deviates& table, uint32_t random) { return table[random >> (32 - kDeviateBits)]; }
double StandardNormal(uint32_t random) { return Deviate(DeviateTable(), random); }

// The lowest and the highest deviate StandardNormal gives.
std::pair<double, double> DeviateRange() {
  static const std::pair<double, double> kRange = [] {
    double low = 0.0, high = 0.0;
    for (uint32_t i = 0; i < (1u << 12); ++i) {
      const double z = StandardNormal(i << 20);
      low = std::min(low, z);
      high = std::max(high, z);
    }
    return std::pair{low, high};
  }();
  return kRange;
}

// The same deviates in ascending order: a draw takes each index as often as any other.
constexpr int kDeviates = 1 << kDeviateBits;
const Deviates& SortedDeviates() {
  static const Deviates kSorted = [] {
    Deviates table = DeviateTable();
    std::sort(table.begin(), table.end());
    return table;
  }();
  return kSorted;
}

// The deviates of the noise that the extreme of a long step most often lies near.
constexpr double kNearDeviates = 2.5;

// One of n things that a random word picks.
int64_t Pick(uint32_t random, int64_t n) {
  return static_cast<int64_t>((static_cast<uint64_t>(random) * static_cast<uint64_t>(n)) >> 32);
}

// u^(1/n) of the uniform number u of a random word, as e^(ln(u) / n): the logarithm from
// the number's binary exponent and a series in (m - 1) / (m + 1) of its mantissa m, the
// power from its whole multiple of ln 2 and a series of the rest; both within 1e-8, far
// finer than the 4,096 ranks it scales, and cheaper than the library's two calls.
double RootOf(uint32_t random, int64_t n) {
  constexpr double kLn2 = std::numbers::ln2;
  const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(random) + 0.5);
  int exponent = static_cast<int>(bits >> 52) - 1023 - 32;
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

// The highest of n draws of the sorted deviates' indices for a random word:
// P(highest <= i) = ((i + 1) / kDeviates)^n.
int HighestOf(int64_t n, uint32_t random) {
  return std::min(kDeviates - 1, static_cast<int>(kDeviates * RootOf(random, n)));
}

// The highest and the second highest of n draws of the sorted deviates' indices and the
// places among the n where they came, from four random words (`random(i)`, i 0..3); the
// highest (HighestOf of the first word) is `highest`.
struct Ranked {
  int count = 0;
  int index[2] = {};
  int64_t at[2] = {};
};
template <typename Random>
Ranked HighestTwoOf(int64_t n, int highest, const Random& random) {
  Ranked r;
  r.count = n > 1 ? 2 : 1;
  r.index[0] = highest;
  r.at[0] = Pick(random(1), n);
  if (n > 1) {
    // the other n - 1 lie at the highest or below, each index as likely as another
    r.index[1] = std::min(r.index[0], static_cast<int>((r.index[0] + 1) * RootOf(random(2), n - 1)));
    const int64_t at = Pick(random(3), n - 1);
    r.at[1] = at < r.at[0] ? at : at + 1;
  }
  return r;
}

// The random word of the noise of a channel at a record address: a mix (splitmix64) of
// the record's noise seed, the address and the channel. A record's memory holds what it
// sampled, so its noise is a function of the address rather than of the read. The mix's
// input steps by kNoiseStep from one position to the next, so that a run of addresses can
// draw its words by adding to it.
constexpr uint64_t kNoiseStep = 0x9E3779B97F4A7C15ull;
uint64_t NoisePosition(int64_t address, int channel) {
  return static_cast<uint64_t>(address) * 2 + static_cast<uint64_t>(channel) + 1;
}
uint32_t NoiseMix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return static_cast<uint32_t>(x >> 32);
}
uint32_t NoiseWord(uint64_t seed, int64_t address, int channel) {
  return NoiseMix(seed + NoisePosition(address, channel) * kNoiseStep);
}
// The position of the words that draw the extremes of the part [first, end) of a channel's
// samples on one ADC half (lane: 2 x channel + half); word i mixes the position + i x kNoiseStep.
uint64_t PartPosition(uint64_t seed, int64_t first, int64_t end, int lane) {
  const uint64_t part = static_cast<uint64_t>(first) * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(end) * 0xAEF17502108EF2D9ull;
  return seed ^ (part + static_cast<uint64_t>(lane + 1) * 0xF1357AEA2E62A9C5ull);
}

// A code value rounded to the nearest code (halves away from zero) and held to the ADC's range.
uint8_t ToCode(double code) {
  if (!(code >= 0.5)) return 0;
  return code >= 254.5 ? 255 : static_cast<uint8_t>(code + 0.5);
}

enum class Wave { kNone, kSquare, kSine, kTriangle, kDc };

Wave WaveOf(const SignalSource& s) {
  static constexpr std::pair<std::string_view, Wave> kNames[] = {
      {"square", Wave::kSquare}, {"sine", Wave::kSine}, {"triangle", Wave::kTriangle}, {"dc", Wave::kDc}};
  for (const auto& [name, wave] : kNames) {
    if (s.waveform == name) return wave;
  }
  return Wave::kNone;
}

// Whether a comparator level x amplitudes from the mid-level is crossed by the wave. A
// square's edges run from one of its levels to the other, so each edge reaches a level at
// either end of its swing as well (the probe-compensation square's low level is 0 V, the
// default trigger level); a sine or a triangle only touches the level of its peak for an
// instant, which does not switch the comparator. A level outside the swing is never crossed.
// (A level that rounding puts a hair past a square's level still counts as that level.)
bool Crosses(Wave wave, double x) {
  constexpr double kRounding = 1e-9;
  return wave == Wave::kSquare ? std::abs(x) <= 1.0 + kRounding : std::abs(x) < 1.0;
}

// The first time at or after t where the source crosses a level on the slope (rising
// unless `falling`); x is the level's distance from the mid-level in amplitudes (0: the
// mid-level, where sine and square rise at phase 0 and fall at 0.5 (the square at its
// duty), the triangle at 0.25 and 0.75).
bool NextCrossing(const SignalSource& s, double t, bool falling, double& crossing, double x = 0.0) {
  const Wave wave = WaveOf(s);
  const bool periodic = wave == Wave::kSquare || wave == Wave::kSine || wave == Wave::kTriangle;
  if (!periodic || !(s.frequency > 0.0) || !(s.amplitude > 0.0) || !Crosses(wave, x)) return false;
  double rise = 0.0;
  if (wave == Wave::kSine) rise = std::asin(x) / (2.0 * std::numbers::pi);
  if (wave == Wave::kTriangle) rise = (x + 1.0) / 4.0;
  const double fall = wave == Wave::kSquare ? s.duty : 0.5;
  const double at = falling ? (wave == Wave::kTriangle ? 1.0 - rise : fall - rise) : rise;
  // (a crossing that rounding puts a hair before t still counts as at t)
  const double cycles = std::ceil(t * s.frequency - at - 1e-9);
  crossing = (cycles + at) / s.frequency;
  return true;
}

// The number of crossings of a level on a slope (as NextCrossing finds them) in (from, to].
double CountCrossings(const SignalSource& s, double from, double to, bool falling, double x) {
  double first = 0.0;
  if (!(to > from) || !NextCrossing(s, from, falling, first, x) || first > to) return 0.0;
  return std::floor((to - first) * s.frequency) + 1.0;
}

}  // namespace

FpgaAcquisition::FpgaAcquisition(const BoardConfig& config, Fpga& fpga, DaqDriver& daq)
    : m_config(config), m_fpga(fpga), m_daq(daq) {
  SetChannelSignal(0, config.ch1);
  SetChannelSignal(1, config.ch2);
  m_external = config.ext;
  // The pacer's token is the DAQ's arm count when the record started: a record abandoned
  // by a new arm completes nothing.
  if (config.pace)
    m_pacer = std::make_unique<RecordPacer>([&daq](int arm) { daq.CompleteAcquisition(arm); }, daq.SampleChannel());
}

void FpgaAcquisition::SetChannelSignal(int channel, const SignalSource& source) {
  m_channels[channel].source = source;
  m_channels[channel].wave = static_cast<int>(WaveOf(source));
}

void FpgaAcquisition::SetSignal(int input, const SignalSource& source) {
  std::lock_guard lock(m_mutex);
  if (input == 2) {
    m_external = source;
  } else {
    SetChannelSignal(input & 1, source);
  }
}

DWORD FpgaAcquisition::RegisterA(DWORD offset) const { return m_fpga.Register('A', offset); }

void FpgaAcquisition::SetStatusBits(WORD set, WORD clear) {
  const WORD status = m_fpga.Status();
  m_fpga.SetStatus(static_cast<WORD>((status & ~clear) | set));
}

double FpgaAcquisition::VoltsPerDivision(int channel) const {
  std::lock_guard lock(m_mutex);
  return m_channels[channel & 1].voltsPerDivision;
}

void FpgaAcquisition::Written(char window, DWORD offset, DWORD value) {
  bool complete = false;
  {
    std::lock_guard lock(m_mutex);
    if (window == 'B') {
      const int channel = offset == kGainCh2 || offset == kFrontCh2 ? 1 : 0;
      if (offset == kGainCh1 || offset == kGainCh2 || offset == kFrontCh1 || offset == kFrontCh2) {
        const DWORD control = m_fpga.Register('B', channel == 0 ? kFrontCh1 : kFrontCh2);
        const int code = static_cast<int>(m_fpga.Register('B', channel == 0 ? kGainCh1 : kGainCh2) >> 8);
        const GainStep step = GroupStep(control, code, m_channels[channel].codeScale);
        m_channels[channel].voltsPerDivision = step.volts;
        m_channels[channel].range = step.range;
        m_channels[channel].dc = control == 0 || (control & 0x0100) != 0;
      }
      return;
    }
    switch (offset) {
      case kControl: {
        const DWORD rising = value & ~m_controlWord;
        m_controlWord = value;
        if (rising & kLockPulse) SetStatusBits(kLock, 0);
        // Without pacing the record is complete at once; else the pacer completes it, unless
        // the clock already shows its time.
        if ((rising & kStartPulse) && m_daq.Armed()) complete = MakeRecordLocked() && (!m_pacer || m_bCompleteAtOnce);
        break;
      }
      case kClockHigh:
      case kClockLow:
        SetStatusBits(kPreLock, kLock & ~kPreLock);  // a new clock: the PLL locks again
        break;
      case kCommand:
        if (value & kReadOutCommand) {
          m_readStart = static_cast<int64_t>(RegisterA(kStartHigh) << 16 | (RegisterA(kStartLow) & 0xFFFF));
          m_readDecimation = std::max<int64_t>(1, RegisterA(kDecimation) & 0xFFFF);
          // The Normal and Peak-detect read-outs (bit 6 clear) give two points per step.
          m_readPaired = !(value & kFastSampling) && m_readDecimation > 1;
          m_readPeaks = m_readPaired && (value & kPeakDetect);
          m_peakStep = -1;
          m_readIndex = 0;
          if (!m_bDataReadyFault) SetStatusBits(kDataReady, 0);
        } else {
          SetStatusBits(0, kDataReady);
        }
        break;
      default:
        break;
    }
  }
  if (complete) m_daq.CompleteAcquisition();
}

double FpgaAcquisition::TriggerLevelLocked(int index, bool falling) const {
  if (!m_frontEnd) return 0.0;
  const Channel& channel = m_captured[index];
  const std::optional<double> code = m_frontEnd->ComparatorCode(falling);
  if (!code || !(channel.source.amplitude > 0.0)) return 0.0;
  // The comparator sees the front end's output: its code back to the probe tip's volts.
  const double volts = (channel.front.zeroCode - *code) * channel.voltsPerDivision * channel.source.probe /
                       (kCodesPerDivision * channel.codeScale * channel.front.gain);
  const double mid = channel.dc ? channel.source.offset : 0.0;
  return (volts - mid) / channel.source.amplitude;
}

void FpgaAcquisition::TakeFrontEndLocked() {
  m_bPlansStale = true;
  m_captured[0] = m_channels[0];
  m_captured[1] = m_channels[1];
  if (!m_frontEnd) return;
  const uint64_t now = platform::Clock::Instance().NowMs();
  const bool interleaved = m_frontEnd->SamplesInterleaved();
  for (int i = 0; i < 2; ++i) m_captured[i].front = m_frontEnd->State(i, m_captured[i].range, interleaved);
  m_secondHalf = m_frontEnd->SecondHalf(now);
}

bool FpgaAcquisition::ReachedLocked(double ms) const {
  return !m_pacer || platform::Clock::Instance().NowMs() >= DueMs(ms);
}

bool FpgaAcquisition::MakeRecord() {
  std::lock_guard lock(m_mutex);
  return MakeRecordLocked();
}

bool FpgaAcquisition::MakeRecordLocked() {
  const bool is2G = m_config.model == 0;
  const DWORD command = RegisterA(kCommand);
  const DWORD divider = (RegisterA(kClockHigh) & 0xFFFF) << 16 | (RegisterA(kClockLow) & 0xFFFF);
  TakeFrontEndLocked();
  Record r;
  r.made = true;
  r.arm = m_daq.ArmCount();
  r.length = RecordLength(is2G, command);
  r.addressSeconds = AddressSeconds(is2G, IsSingleLength(is2G, command), divider);
  // The trigger position register is a signed count: from 0 to the record's length the
  // trigger's address, the record holding as many addresses before it; below 0 the record
  // starts as many addresses after the trigger (a post-trigger delay past the record).
  const auto position =
      static_cast<int32_t>((RegisterA(kTriggerPosHigh) & 0xFFFF) << 16 | (RegisterA(kTriggerPosLow) & 0xFFFF));
  r.triggerAddress = std::min<int64_t>(r.length, position);
  // The record follows the last one without a gap when the program re-armed within the
  // clock's millisecond; otherwise (later, or the last one was abandoned) it starts now,
  // at the moment of the arm rather than its millisecond: a free-running record re-armed
  // late starts at any phase of the signal, as on the hardware, not at the same phase of
  // a signal of whole milliseconds.
  platform::Clock& clock = platform::Clock::Instance();
  const double moment = clock.NowMsExact();
  const double now = std::floor(moment);
  r.startMs = m_lastEndMs > now && m_lastEndMs < now + 1.0 ? m_lastEndMs : moment;
  const DWORD tmsr = RegisterA(kTmsr);
  const bool external = (tmsr & 0x0060) != 0;
  const int sourceChannel = m_frontEnd ? m_frontEnd->TriggerChannel() : 0;
  const SignalSource& source = external ? m_external : m_captured[sourceChannel].source;
  const bool falling = ((tmsr >> 7) & 7) == 1;
  const double level = external ? 0.0 : TriggerLevelLocked(sourceChannel, falling);
  const double earliest =
      r.startMs / 1000.0 + static_cast<double>(std::max<int64_t>(0, r.triggerAddress)) * r.addressSeconds;
  double crossing = earliest;
  r.triggered = NextCrossing(source, earliest, falling, crossing, level);
  if (!r.triggered && !(command & (kAutoCommand | kRollCommand))) {
    SetStatusBits(0, kTriggered);
    return false;  // waits for a trigger
  }
  if (!r.triggered) crossing = earliest;
  r.triggerTime = crossing;
  r.triggerMs = crossing * 1000.0;
  r.endMs = (crossing + static_cast<double>(r.length - r.triggerAddress) * r.addressSeconds) * 1000.0;
  r.fillMs = r.triggerAddress < 0 ? r.endMs - static_cast<double>(r.length) * r.addressSeconds * 1000.0 : r.startMs;
  m_lastEndMs = r.endMs;
  m_fpga.SetWindowCWord(kTdc, TdcCountLocked(is2G, r));
  const double end = r.endMs / 1000.0;
  r.edges = static_cast<DWORD>(
      std::clamp(CountCrossings(source, end - kCountGateSeconds, end, falling, level), 0.0, 4e9));
  m_fpga.SetWindowCWord(kCounterHigh, static_cast<WORD>(r.edges >> 16));
  m_fpga.SetWindowCWord(kCounterLow, static_cast<WORD>(r.edges & 0xFFFF));
  // Each acquisition samples new noise; the record keeps it until the next one.
  r.noiseSeed = static_cast<uint64_t>(NextRandom()) << 32 | NextRandom();
  m_record = r;
  ForgetPeaksLocked();
  UpdateStatusLocked();
  if (m_pacer) {
    // A record within the clock's millisecond is complete when started, on the thread that
    // started it: one the pacer's thread completed later would signal while the program
    // goes on, sooner or later than its next arm.
    const bool slow = r.length * r.addressSeconds >= kSlowRecordSeconds;
    const uint64_t due = DueMs(slow ? r.triggerMs : r.endMs);
    m_bCompleteAtOnce = due <= clock.NowMs();
    if (m_bCompleteAtOnce) {
      m_pacer->Cancel();
    } else {
      m_pacer->Schedule(due, r.arm);
    }
  }
  return true;
}

// The TDC times the trigger against the sample clock, from the trigger to a reference
// edge the pipeline's lead after the trigger address's sample; one window of counts spans
// 8 sample periods. In fast sampling the FPGA takes the trigger address of the
// converters' word of 8 samples the trigger came in, and the clock runs free of the
// trigger: it falls anywhere in that word. Otherwise the trigger address is the trigger's
// own sample.
WORD FpgaAcquisition::TdcCountLocked(bool is2G, Record& r) {
  const double lead = is2G ? kTdcLead2G : kTdcLead1G;
  double low = kTdcLow, span = kTdcSpan;
  if (m_frontEnd) {
    const auto [min, max] = m_frontEnd->TdcWindow();
    low = min;
    span = max - min;
  }
  if (!m_frontEnd || !(m_controlWord & kFastSamplingMode)) return static_cast<WORD>(std::lround(low + span * lead / 8.0));
  const WORD count = m_frontEnd->NextTdcCount();
  r.triggerPhase = lead - 8.0 * (count - low) / span;
  return count;
}

void FpgaAcquisition::UpdateStatusLocked() {
  if (!m_record.made) return;
  DWORD filled = m_record.length;
  if (!ReachedLocked(m_record.endMs)) {
    const double elapsed = static_cast<double>(platform::Clock::Instance().NowMs()) - m_record.fillMs;
    filled = static_cast<DWORD>(std::clamp(elapsed / (m_record.endMs - m_record.fillMs), 0.0, 1.0) * m_record.length);
  }
  m_fpga.SetWindowCWord(kFilledHigh, static_cast<WORD>(filled >> 16));
  m_fpga.SetWindowCWord(kFilledLow, static_cast<WORD>(filled & 0xFFFF));
  const bool triggered = m_record.triggered && ReachedLocked(m_record.triggerMs);
  const bool complete = filled >= m_record.length;
  SetStatusBits(static_cast<WORD>((triggered ? kTriggered : 0) | (complete ? kComplete : 0)),
                static_cast<WORD>((triggered ? 0 : kTriggered) | (complete ? 0 : kComplete)));
}

void FpgaAcquisition::BeforeRead(DWORD offset) {
  if (offset != kStatus && offset != kFilledHigh && offset != kFilledLow) return;
  std::lock_guard lock(m_mutex);
  if (offset == kStatus && m_frontEnd) {
    // The busy bit of a running interleave calibration, cleared when it ends.
    const bool busy = m_frontEnd->AdcCalibrating(platform::Clock::Instance().NowMs());
    if (busy || m_bAdcBusyShown) SetStatusBits(busy ? kAdcBusy : 0, busy ? 0 : kAdcBusy);
    m_bAdcBusyShown = busy;
  }
  UpdateStatusLocked();
}

void FpgaAcquisition::SetFrontEnd(std::shared_ptr<FrontEndModel> frontEnd) {
  std::lock_guard lock(m_mutex);
  m_frontEnd = std::move(frontEnd);
  m_bPlansStale = true;
}

void FpgaAcquisition::StopPacing() {
  std::unique_ptr<RecordPacer> pacer;
  {
    std::lock_guard lock(m_mutex);
    pacer = std::move(m_pacer);
  }
}  // its thread is joined here, outside the lock

bool FpgaAcquisition::PacerSettled() const {
  std::lock_guard lock(m_mutex);
  return !m_pacer || m_pacer->Settled();
}

void FpgaAcquisition::MoveSleepingClock(bool move) {
  if (m_pacer) m_pacer->MoveSleepingClock(move);
}

void FpgaAcquisition::FailDataReady(bool fail) {
  std::lock_guard lock(m_mutex);
  m_bDataReadyFault = fail;
}

FpgaAcquisition::Record FpgaAcquisition::LastRecord() const {
  std::lock_guard lock(m_mutex);
  return m_record;
}

double FpgaAcquisition::CodeOf(const Channel& channel, const FrontEndModel::Channel& front, double volts) {
  // The probe divides the tip's volts at the input.
  volts /= channel.source.probe;
  const double gain = channel.codeScale * front.gain;
  return front.zeroCode - volts / channel.voltsPerDivision * kCodesPerDivision * gain;
}

FrontEndModel::Channel FpgaAcquisition::FrontLocked(int index, bool secondHalf) const {
  FrontEndModel::Channel front = m_captured[index].front;
  if (secondHalf) {
    front.zeroCode += m_secondHalf.offsetCodes;
    front.gain *= m_secondHalf.gain;
  }
  return front;
}

// Square, dc and no signal take their codes from the exact levels; sine and triangle codes
// are linear in the unit wave.
FpgaAcquisition::CodePlan FpgaAcquisition::PlanLocked(int index, bool secondHalf) const {
  const Channel& channel = m_captured[index];
  const SignalSource& s = channel.source;
  const FrontEndModel::Channel front = FrontLocked(index, secondHalf);
  const double away = channel.dc ? 0.0 : s.offset;
  CodePlan plan;
  plan.wave = channel.wave;
  plan.noisy = s.noise > 0.0;
  plan.noise = CodeOf(channel, front, 0.0) - CodeOf(channel, front, s.noise);
  plan.frequency = s.frequency;
  plan.duty = s.duty;
  plan.shift = secondHalf ? m_secondHalf.phaseSeconds : 0.0;
  plan.mid = CodeOf(channel, front, s.offset - away);
  plan.swing = CodeOf(channel, front, s.offset + s.amplitude - away) - plan.mid;
  switch (static_cast<Wave>(channel.wave)) {
    case Wave::kSquare:
      plan.high = ToCode(CodeOf(channel, front, s.offset + s.amplitude - away));
      plan.low = ToCode(CodeOf(channel, front, s.offset - s.amplitude - away));
      break;
    case Wave::kDc: plan.high = ToCode(plan.mid); break;
    case Wave::kNone:
      plan.mid = CodeOf(channel, front, 0.0 - away);
      plan.high = ToCode(plan.mid);
      break;
    default: break;
  }
  return plan;
}

uint8_t FpgaAcquisition::CodePlan::At(double t) const {
  const double p = Phase(t + shift, frequency);
  switch (static_cast<Wave>(wave)) {
    case Wave::kSquare: return p < duty ? high : low;
    case Wave::kSine: return ToCode(mid + swing * UnitSine(p));
    case Wave::kTriangle: return ToCode(mid + swing * (p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p));
    default: return high;
  }
}

double FpgaAcquisition::CodePlan::ValueAt(double t) const { return ValueAtPhase(Phase(t + shift, frequency)); }

double FpgaAcquisition::CodePlan::ValueAtPhase(double p) const {
  switch (static_cast<Wave>(wave)) {
    case Wave::kSquare: return mid + (p < duty ? swing : -swing);
    case Wave::kSine: return mid + swing * UnitSine(p);
    case Wave::kTriangle: return mid + swing * (p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    default: return mid;
  }
}

uint8_t FpgaAcquisition::CodePlan::NoisyAt(double t, uint32_t random) const {
  return ToCode(ValueAt(t) + noise * StandardNormal(random));
}

WORD FpgaAcquisition::SampleAt(int64_t address) { return PlansReadyLocked() ? PlannedSampleAt(address) : WORD{0x8080}; }

bool FpgaAcquisition::PlansReadyLocked() {
  if (!m_record.made) return false;
  if (m_bPlansStale) {
    ForgetPeaksLocked();
    m_bNoisyPlans = false;
    for (int i = 0; i < 4; ++i) {
      m_plans[i / 2][i % 2] = PlanLocked(i / 2, i % 2 != 0);
      m_bNoisyPlans = m_bNoisyPlans || m_plans[i / 2][i % 2].noisy;
    }
    m_bPlansStale = false;
  }
  return true;
}

void FpgaAcquisition::ForgetPeaksLocked() { m_peakStep = -1; }

// The sample clock runs free of the signals: the samples fall half an address after the
// instants of the trigger's grid, so that a signal whose edges fall on that grid (the
// 1 kHz square at 1 ms/div) keeps every edge on the same side of its sample.
double FpgaAcquisition::AddressTime(int64_t address) const {
  return m_record.triggerTime +
         (static_cast<double>(address - m_record.triggerAddress) - m_record.triggerPhase + 0.5) * m_record.addressSeconds;
}

// One channel alone is sampled by both ADC halves, the second taking the odd addresses.
int FpgaAcquisition::HalfOf(int64_t address) const {
  return m_frontEnd && (m_controlWord & kInterleave) && (address & 1) ? 1 : 0;
}

WORD FpgaAcquisition::PlannedSampleAt(int64_t address) {
  if (m_bNoisyPlans) return NoisySampleAt(address);
  const double t = AddressTime(address);
  const int half = HalfOf(address);
  return static_cast<WORD>(m_plans[0][half].At(t) | m_plans[1][half].At(t) << 8);
}

// Kept out of the noise-free samples' loop, which then holds its words in registers.
[[gnu::noinline]] WORD FpgaAcquisition::NoisySampleAt(int64_t address) const {
  const double t = AddressTime(address);
  const int half = HalfOf(address);
  return static_cast<WORD>(CodeAt(0, address, t, half) | CodeAt(1, address, t, half) << 8);
}

uint8_t FpgaAcquisition::CodeAt(int channel, int64_t address) const {
  return CodeAt(channel, address, AddressTime(address), HalfOf(address));
}

uint8_t FpgaAcquisition::CodeAt(int channel, int64_t address, double t, int half) const {
  const CodePlan& plan = m_plans[channel][half];
  return plan.noisy ? plan.NoisyAt(t, NoiseWord(m_record.noiseSeed, address, channel)) : plan.At(t);
}

WORD FpgaAcquisition::NextSample() {
  WORD word = 0;
  NextSamples(std::span(&word, 1));
  return word;
}

// The record address of the read-out's point `index`. A paired read-out steps through
// the record by whole decimations and gives two points a step, the second half a step on:
// the points keep the decimation's spacing on average however odd the decimation is.
int64_t FpgaAcquisition::ReadAddressLocked(int64_t index) const {
  return m_readStart + (m_readPaired ? index * m_readDecimation / 2 : index * m_readDecimation);
}

void FpgaAcquisition::Extremes::Take(int channel, int code, int64_t address) {
  if (code > high[channel] || (code == high[channel] && address < highAt[channel])) {
    high[channel] = code;
    highAt[channel] = address;
  }
  if (code < low[channel] || (code == low[channel] && address < lowAt[channel])) {
    low[channel] = code;
    lowAt[channel] = address;
  }
}

// The code values (before the noise and the rounding) of the plan's samples from sample
// time `first` to `last`. A sine's or a triangle's unit wave runs monotonically between
// its bottom and its top (the sine's table holds exactly 1 and -1 there), and the samples'
// phases run in order between those of the two ends, which are worked out here as the
// samples' own: the values lie between the ends' and any turning point the phases pass.
// A square holds one level where no edge can come between the two ends; its phases stray
// from the exact ones by some units of their last place, which `stray` covers.
void FpgaAcquisition::CodePlan::Bounds(double first, double last, double& lowest, double& highest) const {
  const double span = last - first;
  switch (static_cast<Wave>(wave)) {
    case Wave::kSine:
    case Wave::kTriangle: {
      const bool sine = static_cast<Wave>(wave) == Wave::kSine;
      const auto unit = [sine](double p) { return sine ? UnitSine(p) : p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p; };
      const double from = Phase(first + shift, frequency), to = Phase(last + shift, frequency);
      // (a span of half a period or more, or phases running backwards, is taken as every phase)
      const bool every = !(frequency >= 0.0) || span * frequency >= 0.5;
      const bool wraps = to < from;
      const auto passes = [&](double turn) { return every || (wraps ? turn >= from || turn <= to : turn >= from && turn <= to); };
      const double a = unit(from), b = unit(to);
      const double top = passes(sine ? 0.25 : 0.5) ? 1.0 : std::max(a, b);
      const double bottom = passes(sine ? 0.75 : 0.0) ? -1.0 : std::min(a, b);
      lowest = std::min(mid + swing * bottom, mid + swing * top);
      highest = std::max(mid + swing * bottom, mid + swing * top);
      return;
    }
    case Wave::kSquare: {
      const double stray = 0x1p-40 * (std::abs((last + shift) * frequency) + 1.0);
      const bool atFirst = Phase(first + shift, frequency) < duty;
      const bool atLast = Phase(last + shift, frequency) < duty;
      const bool one = atFirst == atLast && std::abs(frequency) * span + stray < std::min(duty, 1.0 - duty);
      // the level before the duty's end and the one after it
      const double before = noisy ? mid + swing : high, after = noisy ? mid - swing : low;
      lowest = one ? (atFirst ? before : after) : std::min(before, after);
      highest = one ? (atFirst ? before : after) : std::max(before, after);
      return;
    }
    default:
      lowest = highest = noisy ? mid : high;
      return;
  }
}

// From the same phases as Bounds: a sine's or a triangle's codes run one way between two
// samples whose phases pass no turning point; a square's where they pass one edge at most.
bool FpgaAcquisition::CodePlan::Runs(double first, double last, uint8_t& from, uint8_t& to) const {
  const double span = last - first;
  const double p = Phase(first + shift, frequency), q = Phase(last + shift, frequency);
  switch (static_cast<Wave>(wave)) {
    case Wave::kSine:
    case Wave::kTriangle: {
      const bool sine = static_cast<Wave>(wave) == Wave::kSine;
      const auto code = [&](double phase) {
        return ToCode(mid + swing * (sine ? UnitSine(phase) : phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase));
      };
      from = code(p);
      to = code(q);
      const auto inside = [&](double turn) { return turn > p && turn < q; };
      return frequency >= 0.0 && span * frequency < 0.5 && q >= p && !inside(sine ? 0.25 : 0.5) &&
             !inside(sine ? 0.75 : 0.0);
    }
    case Wave::kSquare: {
      const double stray = 0x1p-40 * (std::abs((last + shift) * frequency) + 1.0);
      from = p < duty ? high : low;
      to = q < duty ? high : low;
      return std::abs(frequency) * span + stray < std::min(duty, 1.0 - duty);
    }
    default:
      from = to = high;
      return true;
  }
}

void FpgaAcquisition::ValueBoundsLocked(int channel, int64_t first, int64_t end, double& low, double& high) const {
  const bool interleaved = m_frontEnd && (m_controlWord & kInterleave);
  const double tFirst = AddressTime(first), tLast = AddressTime(end - 1);
  low = HUGE_VAL;
  high = -HUGE_VAL;
  for (int half = 0; half < (interleaved ? 2 : 1); ++half) {
    double planLow = 0.0, planHigh = 0.0;
    m_plans[channel][half].Bounds(tFirst, tLast, planLow, planHigh);
    low = std::min(low, planLow);
    high = std::max(high, planHigh);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = -HUGE_VAL;
    high = HUGE_VAL;
  }
}

namespace {

// What the rounding of the sums a sample's code is made of may move it by.
constexpr double kSums = 1e-9;

}  // namespace

void FpgaAcquisition::SearchExtremesLocked(int channel, int64_t first, int64_t end, Extremes& e) {
  // A part whose codes run one way holds its extremes at its ends. The later one may come
  // first anywhere after `first`; only its order against the other extreme is read, so
  // the part's last address stands for it.
  uint8_t from = 0, to = 0;
  if (!m_frontEnd || !(m_controlWord & kInterleave)) {
    if (m_plans[channel][0].Runs(AddressTime(first), AddressTime(end - 1), from, to)) {
      e.Take(channel, from, first);
      if (to != from) e.Take(channel, to, end - 1);
      return;
    }
  }
  double low = 0.0, high = 0.0;
  ValueBoundsLocked(channel, first, end, low, high);
  const int highest = ToCode(high + kSums), lowest = ToCode(low - kSums);
  if (highest <= e.high[channel] && lowest >= e.low[channel]) return;
  // (a part of one code: its first address holds it)
  if (highest == lowest) return e.Take(channel, highest, first);
  if (end - first <= kPeakLeaf) {
    for (int64_t a = first; a < end; ++a) e.Take(channel, CodeAt(channel, a), a);
    return;
  }
  const int64_t middle = first + (end - first) / 2;
  SearchExtremesLocked(channel, first, middle, e);
  SearchExtremesLocked(channel, middle, end, e);
}

// A sample's code is ToCode(value + noise): it passes the highest code so far only where
// its noise reaches up by as much as that code lies above the part's highest value, and
// the lowest likewise down. The highest and the lowest are searched for apart, so that
// each leaves out every part that cannot pass its own extreme so far. Each address's noise
// is drawn from its word alone (the mix of a position that steps by kNoiseStep); the value,
// its phase and its rounding are worked out only for the few addresses whose noise passes
// the extreme. A longer part is halved, the half that reaches further toward the extreme
// first, until its signal moves little enough for its extreme to be drawn
// (DrawNoisyExtremesLocked) or it is that short.
void FpgaAcquisition::ScanNoisyExtremesLocked(int channel, int64_t first, int64_t end, Extremes& e) {
  double low = 0.0, high = 0.0;
  ValueBoundsLocked(channel, first, end, low, high);
  for (const bool highest : {true, false}) ScanNoisyPartLocked(channel, first, end, low, high, highest, e);
}

void FpgaAcquisition::ScanNoisyPartLocked(int channel, int64_t first, int64_t end, double low, double high, bool highest,
                                          Extremes& e) {
  const bool interleaved = m_frontEnd && (m_controlWord & kInterleave);
  const double noise[2] = {m_plans[channel][0].noise, m_plans[channel][interleaved ? 1 : 0].noise};
  const auto [deviateLow, deviateHigh] = DeviateRange();
  const double reach = highest ? std::max(noise[0], noise[1]) * deviateHigh : std::max(noise[0], noise[1]) * deviateLow;
  // How far the noise must move a sample of the part to pass the extreme so far.
  const auto beyond = [&](double partLow, double partHigh) {
    return highest ? e.high[channel] + 0.5 - partHigh - kSums : e.low[channel] - 0.5 - partLow + kSums;
  };
  if (highest ? reach < beyond(low, high) : reach > beyond(low, high)) return;
  if (end - first > kNoiseRun) {
    const double spread = std::max(kDrawnSpread, kDrawnShare * std::min(noise[0], noise[1]));
    if (high - low <= spread) return DrawNoisyExtremesLocked(channel, first, end, highest, low, high, e);
    // (the half that may pass the extreme so far by more first: the other is then more
    // often left out)
    const int64_t ends[] = {first, first + (end - first) / 2, end};
    double lows[2] = {}, highs[2] = {};
    for (int h = 0; h < 2; ++h) ValueBoundsLocked(channel, ends[h], ends[h + 1], lows[h], highs[h]);
    const bool secondFirst = highest ? highs[1] > highs[0] : lows[1] < lows[0];
    for (const int h : secondFirst ? std::array{1, 0} : std::array{0, 1})
      ScanNoisyPartLocked(channel, ends[h], ends[h + 1], lows[h], highs[h], highest, e);
    return;
  }
  const Deviates& table = DeviateTable();
  double need = beyond(low, high);
  uint64_t position = m_record.noiseSeed + NoisePosition(first, channel) * kNoiseStep;
  for (int64_t a = first; a < end; ++a, position += 2 * kNoiseStep) {
    const double drawn = noise[a & 1] * Deviate(table, NoiseMix(position));
    if (highest ? drawn < need : drawn > need) continue;
    e.Take(channel, CodeAt(channel, a), a);
    need = beyond(low, high);
  }
}

// The part's highest sample on each ADC half that samples it is the higher of two: its
// values at two addresses picked among the half's with the highest and the second highest
// deviate of as many draws as the half has addresses there (the second lets a part whose
// signal moves within it reach its highest as its samples do); its lowest likewise. Four
// words of the record's noise for each extreme of the part rather than one for each
// address; a part whose values are all `high` (a level) needs no sample's value.
void FpgaAcquisition::DrawNoisyExtremesLocked(int channel, int64_t first, int64_t end, bool highest, double low,
                                              double high, Extremes& e) const {
  const bool interleaved = m_frontEnd && (m_controlWord & kInterleave);
  const int64_t stride = interleaved ? 2 : 1;
  const Deviates& sorted = SortedDeviates();
  for (int half = 0; half < stride; ++half) {
    const int64_t from = interleaved && (first & 1) != half ? first + 1 : first;
    if (from >= end) continue;
    const int64_t n = (end - from + stride - 1) / stride;
    const CodePlan& plan = m_plans[channel][half];
    // (the lowest deviates are the highest of the table read from its top down)
    const uint64_t words = PartPosition(m_record.noiseSeed, first, end, 2 * channel + half) + (highest ? 0 : 4) * kNoiseStep;
    const auto random = [&](int i) { return NoiseMix(words + static_cast<uint64_t>(i) * kNoiseStep); };
    const int top = HighestOf(n, random(0));
    const auto code = [&](int index, double value) {
      return ToCode(value + plan.noise * sorted[static_cast<size_t>(highest ? index : kDeviates - 1 - index)]);
    };
    // (a half whose highest deviate at the part's highest value cannot reach the extreme so
    // far changes nothing)
    if (highest ? code(top, high + kSums) < e.high[channel] : code(top, low - kSums) > e.low[channel]) continue;
    const Ranked two = HighestTwoOf(n, top, random);
    for (int i = 0; i < two.count; ++i) {
      const int64_t address = from + two.at[i] * stride;
      const double value = low == high ? high : plan.ValueAt(AddressTime(address));
      e.Take(channel, code(two.index[i], value), address);
    }
  }
}

namespace {

// A log-chance that stands for that of an impossible code (log 0), keeping sums finite.
constexpr double kNever = -50.0;

// The log of the share of the table's deviates that a count of them makes.
double LogShare(int64_t count) {
  static const std::array<double, kDeviates + 1> kLogs = [] {
    std::array<double, kDeviates + 1> logs{};
    logs[0] = kNever;
    for (int i = 1; i <= kDeviates; ++i) logs[i] = std::max(kNever, std::log(static_cast<double>(i) / kDeviates));
    return logs;
  }();
  return kLogs[static_cast<size_t>(count)];
}

// How far a sine's or a triangle's unit wave moves at most in a period.
double SteepestUnit(int wave) { return static_cast<Wave>(wave) == Wave::kSine ? 2.0 * std::numbers::pi : 4.0; }

// The first of 0..255 where `reached` (false up to some point, then true; true at 255)
// holds, searched for in steps that double outward from `from`, then by halving.
template <typename Reached>
int FirstReached(int from, const Reached& reached) {
  int below = -1, at = 255;  // (reached does not hold at `below`, holds at `at`)
  const int start = std::clamp(from, 0, 255);
  if (reached(start)) {
    at = start;
    for (int step = 1; at > 0; step *= 2) {
      const int i = std::max(0, at - step);
      if (!reached(i)) {
        below = i;
        break;
      }
      at = i;
    }
  } else {
    below = start;
    for (int step = 1; below < 254; step *= 2) {
      const int i = std::min(254, below + step);
      if (reached(i)) {
        at = i;
        break;
      }
      below = i;
    }
  }
  while (at - below > 1) {
    const int middle = below + (at - below) / 2;
    (reached(middle) ? at : below) = middle;
  }
  return at;
}

// The fewest samples, at most `most`, after which samples `perSample` periods apart fall at
// the same phases again, their phases drifting by at most `drift` of a period over
// `samples` samples: 0 where there is none. (The denominators of the continued fraction's
// convergents of perSample are the only counts that can come nearer than those before.)
int CycleOf(double perSample, double samples, int most, double drift) {
  double rest = perSample - std::floor(perSample);
  double before = 0.0, count = 1.0;
  for (int term = 0; term < 64; ++term) {
    const double off = std::abs(perSample * count - std::nearbyint(perSample * count));
    if (off * samples / count <= drift) return static_cast<int>(count);
    if (!(rest > 0.0)) return 0;
    const double inverse = 1.0 / rest, whole = std::floor(inverse);
    rest = inverse - whole;
    const double next = whole * count + before;
    if (!(next <= most)) return 0;
    before = count;
    count = next;
  }
  return 0;
}

// The uniform number (0..1, both ends left out) of a random word.
double Uniform(uint32_t random) { return (static_cast<double>(random) + 0.5) * 0x1p-32; }

}  // namespace

FpgaAcquisition::PhaseSums::PhaseSums(const CodePlan& plan, std::vector<double> values, double anchor, bool highest)
    : m_plan(plan), m_values(std::move(values)), m_cells(static_cast<int>(m_values.size())), m_anchor(anchor),
      m_highest(highest) {}

bool FpgaAcquisition::PhaseSums::For(const CodePlan& plan, int cells, double anchor, bool highest) const {
  return plan.wave == m_plan.wave && plan.mid == m_plan.mid && plan.swing == m_plan.swing &&
         plan.noise == m_plan.noise && plan.frequency == m_plan.frequency && plan.shift == m_plan.shift &&
         cells == m_cells && std::abs(anchor - m_anchor) <= 1e-9 && highest == m_highest;
}

// A sample's code is ToCode(value + noise): at k or below where value + noise < k + 0.5,
// at k or above where value + noise >= k - 0.5; every code lies from 0 to 255.
double FpgaAcquisition::PhaseSums::LogChance(int k, double value) const {
  if (m_highest ? k >= 255 : k <= 0) return 0.0;
  if (k < 0 || k > 255) return kNever;
  const Deviates& sorted = SortedDeviates();
  const double bound = (k + (m_highest ? 0.5 : -0.5) - value) / m_plan.noise;
  const int64_t below = std::lower_bound(sorted.begin(), sorted.end(), bound) - sorted.begin();
  return LogShare(m_highest ? below : kDeviates - below);
}

const std::vector<double>& FpgaAcquisition::PhaseSums::Sums(int k) {
  std::vector<double>& sums = m_logs[k];
  if (!sums.empty()) return sums;
  sums.resize(static_cast<size_t>(m_cells) + 1);
  double sum = 0.0;
  for (int j = 0; j < m_cells; ++j) {
    sum += LogChance(k, m_values[static_cast<size_t>(j)]);
    sums[static_cast<size_t>(j) + 1] = sum;
  }
  return sums;
}

// The sum from the period's start to x cells, whole periods and the cells' sums, linearly
// within a cell.
double FpgaAcquisition::PhaseSums::At(const std::vector<double>& sums, double x) const {
  // (the whole cells by a conversion rather than a call of floor)
  auto whole = static_cast<int64_t>(x);
  if (static_cast<double>(whole) > x) --whole;
  int64_t periods = whole / m_cells, j = whole - periods * m_cells;
  if (j < 0) j += m_cells, --periods;
  const auto cell = static_cast<size_t>(j);
  return static_cast<double>(periods) * sums.back() + sums[cell] +
         (x - static_cast<double>(whole)) * (sums[cell + 1] - sums[cell]);
}

double FpgaAcquisition::PhaseSums::Logs(int k, double x0, double x1, std::span<const double> out, double width) {
  const std::vector<double>& sums = Sums(k);
  double logs = At(sums, x1) - At(sums, x0);
  for (const double x : out) logs -= At(sums, x + width) - At(sums, x);
  return logs;
}

// Given that the highest of the samples has code k, each has it with the chance
// 1 - F(nearer) / F(k), F the chance of a code at k (or one nearer, the code next below)
// or below, one at a time; none from x0 to x has it with the chance e^(G(x0) - G(x)), G the
// sum of log F(k) - log F(nearer) from the grid's start, and the first that has it lies
// where that chance, against the chance that one does, falls to u.
double FpgaAcquisition::PhaseSums::FirstOf(int k, double x0, double x1, double u) {
  const int nearer = m_highest ? k - 1 : k + 1;
  if (nearer < 0 || nearer > 255) return x0;  // (every sample has k)
  const std::vector<double>& at = Sums(k);
  const std::vector<double>& near = Sums(nearer);
  const auto g = [&](size_t j) { return at[j] - near[j]; };
  const double from = At(at, x0) - At(near, x0), whole = At(at, x1) - At(near, x1) - from;
  if (!(whole > 0.0)) return x0 + u * (x1 - x0);
  const double target = from - std::log1p(u * std::expm1(-whole));
  // the period the target falls in, then the last cell whose start it reaches
  const double period = g(static_cast<size_t>(m_cells));
  const double periods = period > 0.0 ? std::floor(target / period) : std::floor(x0 / m_cells);
  const double rest = target - periods * period;
  size_t low = 0, high = static_cast<size_t>(m_cells);
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    (g(middle) <= rest ? low : high) = middle;
  }
  const double width = g(low + 1) - g(low);
  const double x = periods * m_cells + static_cast<double>(low) + (width > 0.0 ? (rest - g(low)) / width : 0.5);
  return std::clamp(x, x0, x1);
}

// The highest code of a step's n samples on one ADC half is at k or below with the chance
// e^(sum of their log-chances). Where the half's samples fall at the same phases in every
// period, the sums are over those samples themselves, in the order they come, and exact;
// elsewhere, where the value moves little from one sample to the next, the sum is that of
// their phases' cells times the samples a cell. One uniform number u draws the highest as
// the lowest code whose chance reaches u (searched for from a code kNearDeviates of the
// noise's RMS above the step's highest value, which only saves steps: the chances grow
// with the code). Given the code, a second number draws the first sample that has it
// (FirstOf). The lowest likewise, from words of its own. The two samples a Normal read-out
// takes are already in `e`, exactly: the sums count the others' samples.
bool FpgaAcquisition::DrawStepExtremesLocked(int channel, int64_t first, int64_t end, int64_t second, Extremes& e) {
  const bool interleaved = m_frontEnd && (m_controlWord & kInterleave);
  const int64_t stride = interleaved ? 2 : 1;
  struct Half {
    int64_t from = 0, n = 0;
    int cells = 0;
    bool cycle = false;      // the cells are the samples of a cycle
    double perSample = 0.0;  // periods from one of its samples to the next
  } halves[2];
  for (int half = 0; half < stride; ++half) {
    const CodePlan& plan = m_plans[channel][half];
    const auto wave = static_cast<Wave>(plan.wave);
    const bool periodic = wave == Wave::kSine || wave == Wave::kTriangle;
    if (!plan.noisy || !periodic || !(plan.frequency > 0.0) || !(plan.noise > 0.0)) return false;
    Half& h = halves[half];
    h.from = interleaved && (first & 1) != half ? first + 1 : first;
    h.n = (end - h.from + stride - 1) / stride;
    h.perSample = plan.frequency * m_record.addressSeconds * static_cast<double>(stride);
    if (h.n < kDrawnRun) return false;
    Cycle& cycle = m_cycles[channel][half];
    const double recordSamples = static_cast<double>(m_record.length / stride);
    if (cycle.perSample != h.perSample || cycle.recordSamples != recordSamples)
      cycle = {h.perSample, recordSamples, CycleOf(h.perSample, recordSamples, kMostCycle, kCycleDrift)};
    if (cycle.samples > 0) {
      h.cells = cycle.samples;
      h.cycle = true;
      continue;
    }
    const double steepest = std::abs(plan.swing) * SteepestUnit(plan.wave) / (kDrawnMove * plan.noise);
    // (a step whose value moves less is searched for its extremes at less cost)
    const double periods = h.perSample * static_cast<double>(h.n);
    const double moves = std::min(2.0, SteepestUnit(plan.wave) * periods) * std::abs(plan.swing);
    if (!(moves >= kDrawnWidth * plan.noise) || !(steepest * h.perSample <= 1.0) || !(steepest <= kMostCells))
      return false;
    h.cells = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(64.0, std::ceil(steepest)))));
  }
  for (int half = 0; half < stride; ++half) {
    const Half& h = halves[half];
    const CodePlan& plan = m_plans[channel][half];
    // The step's place on the cells' grid and the cells' values: in a cycle each sample is
    // a cell, counted from the half's first address; otherwise each sample stands at the
    // middle of its own run of phase cells.
    const int64_t anchor = interleaved ? half : 0;
    const double cellsPerSample = h.cycle ? 1.0 : h.perSample * h.cells;
    const double anchorPhase = h.cycle ? Phase(AddressTime(anchor) + plan.shift, plan.frequency) : -1.0;
    const double x0 = h.cycle ? static_cast<double>((h.from - anchor) / stride)
                              : (Phase(AddressTime(h.from) + plan.shift, plan.frequency) - 0.5 * h.perSample) * h.cells;
    const double x1 = x0 + static_cast<double>(h.n) * cellsPerSample;
    const auto values = [&] {
      std::vector<double> v(static_cast<size_t>(h.cells));
      for (int j = 0; j < h.cells; ++j)
        v[static_cast<size_t>(j)] = h.cycle ? plan.ValueAt(AddressTime(anchor + j * stride)) : plan.ValueAtPhase((j + 0.5) / h.cells);
      return v;
    };
    // (the cells of the Normal read-out's samples on this half, which are left out)
    double taken[2] = {};
    int takenCount = 0;
    for (const int64_t a : {first, second}) {
      if (a >= end || (takenCount > 0 && a == first) || HalfOf(a) != half) continue;
      taken[takenCount++] = x0 + static_cast<double>((a - h.from) / stride) * cellsPerSample;
    }
    double low = 0.0, high = 0.0;
    plan.Bounds(AddressTime(h.from), AddressTime(end - 1), low, high);
    for (const bool highest : {true, false}) {
      std::unique_ptr<PhaseSums>& sums = m_phaseSums[channel][half][highest ? 0 : 1];
      if (!sums || !sums->For(plan, h.cells, anchorPhase, highest))
        sums = std::make_unique<PhaseSums>(plan, values(), anchorPhase, highest);
      const uint64_t words =
          PartPosition(m_record.noiseSeed, first, end, 2 * channel + half) + (highest ? 0 : 4) * kNoiseStep;
      const double reach = std::log(Uniform(NoiseMix(words)));
      const auto reaches = [&](int k) {
        if (highest ? k >= 255 : k <= 0) return true;
        return sums->Logs(k, x0, x1, std::span(taken, static_cast<size_t>(takenCount)), cellsPerSample) / cellsPerSample >=
               reach;
      };
      // (searched for from where the last step's extreme stood against its own guess)
      const int near = ToCode(highest ? high + kNearDeviates * plan.noise : low - kNearDeviates * plan.noise);
      int& lead = m_drawnLead[channel][half][highest ? 0 : 1];
      int k = FirstReached(highest ? near + lead : 255 - near - lead, [&](int i) { return reaches(highest ? i : 255 - i); });
      if (!highest) k = 255 - k;
      lead = k - near;
      const double x = sums->FirstOf(k, x0, x1, Uniform(NoiseMix(words + kNoiseStep)));
      const int64_t place = std::clamp(static_cast<int64_t>((x - x0) / cellsPerSample), int64_t{0}, h.n - 1);
      e.Take(channel, k, h.from + place * stride);
    }
  }
  return true;
}

FpgaAcquisition::Extremes FpgaAcquisition::ExtremesLocked(int64_t first, int64_t end, int64_t second) {
  Extremes e;
  if (first >= end) return e;
  for (int channel = 0; channel < 2; ++channel) {
    if (m_plans[channel][0].noisy || m_plans[channel][1].noisy) {
      // (those first: the rest is searched for what passes them)
      for (const int64_t a : {first, second}) {
        if (a < end) e.Take(channel, CodeAt(channel, a), a);
      }
      if (!DrawStepExtremesLocked(channel, first, end, second, e)) ScanNoisyExtremesLocked(channel, first, end, e);
    } else {
      SearchExtremesLocked(channel, first, end, e);
    }
  }
  return e;
}

WORD FpgaAcquisition::PeakPointLocked(int64_t index) {
  const int64_t first = m_readStart + index / 2 * m_readDecimation;
  const int64_t end = std::min(first + m_readDecimation, static_cast<int64_t>(m_record.length));
  // Past the record's end the memory holds no step of it: the sample there, as read.
  if (first < 0 || first >= end) return PlannedSampleAt(ReadAddressLocked(index));
  if (m_peakStep != first) {
    m_peakStepExtremes = ExtremesLocked(first, end, first + m_readDecimation / 2);
    m_peakStep = first;
  }
  const Extremes& e = m_peakStepExtremes;
  WORD word = 0;
  for (int i = 0; i < 2; ++i) {
    const bool highFirst = e.highAt[i] <= e.lowAt[i];
    const int code = (index % 2 == 0) == highFirst ? e.high[i] : e.low[i];
    word = static_cast<WORD>(word | code << (8 * i));
  }
  return word;
}

WORD FpgaAcquisition::ReadPointLocked(int64_t index) {
  return m_readPeaks ? PeakPointLocked(index) : PlannedSampleAt(ReadAddressLocked(index));
}

void FpgaAcquisition::NextSamples(std::span<WORD> words) {
  std::lock_guard lock(m_mutex);
  if (!PlansReadyLocked()) {
    std::fill(words.begin(), words.end(), WORD{0x8080});
    m_readIndex += static_cast<int64_t>(words.size());
    return;
  }
  for (WORD& word : words) word = ReadPointLocked(m_readIndex++);
}

}  // namespace board
