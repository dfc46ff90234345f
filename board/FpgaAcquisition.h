// The acquisition model of the FPGA: on each armed acquisition it makes a record from
// the board's signal sources as the front end's programmed range and coupling present
// them, triggers it, drives the status bits and serves the data port.
//
// What it reads of the registers the program writes (window A unless noted):
//   0x10 control word: a rising bit 14 is the lock pulse, a rising bit 13 the start
//        pulse, which makes the record when "DAQ1:" is armed
//   0x20/0x24 clock divider D: its entry in the FPGA's clock table gives the time
//        between record addresses (1 ns on the 2 GS/s model, model 0, and 2 ns on the
//        others for D = 0)
//   0x30/0x34 trigger position: the address of the trigger point in the record
//   0x60 command word: bits 3..2 the record length, bit 14 Auto (an untriggered record
//        completes), bit 15 roll, bit 5 the read-out form (start of a read-out), bit 6
//        fast sampling (clear: the read-out gives two points per decimation step), bit 11
//        peak detect (the two points of a step are the highest and the lowest sample of
//        its addresses, in the order they came)
//   0x64 decimation, 0x70/0x74 read start address of a read-out
//   0x90 tmsr: bits 6..5 external source, bits 9..7 edge slope (0 rising, 1 falling)
//   window B 0x10/0x14 gain codes, 0x20/0x24 front-end control words (attenuator group
//        in bits 15..9, DC coupling in bit 8)
// What it drives (window C): 0x60 status (0x100 pre-lock, 0x1F0 lock, 0x400 triggered,
// 0x800 data ready, 0x1000 record complete), 0x58/0x5C the addresses filled so far,
// 0x50 the TDC count, 0x24/0x26 the edge count; and "SampleAPP_Event" through "DAQ1:".
//
// Each record is a function of its address: samples are computed as the data port is
// read, so a record of any length costs only the points read out. Gain, range, coupling
// and signal writes take effect at the next start pulse, and each record draws its noise
// once: a stopped record read out again, from any start address at any decimation, gives
// the samples it was captured with. A noisy Peak-detect step's extremes where the signal
// moves little are those of as many noise draws, drawn for the step's parts from the
// record's noise rather than read from each address's; a noisy sine's or triangle's over a
// step of many samples are drawn for the whole step from the chances of its samples'
// phases, however many periods it spans. They hold the samples that a Normal read-out at
// the same start and decimation takes, and read again, they are the same.
// Records take their real time on the platform clock: the record starts at the start
// pulse (or where the previous one ended, when the program re-arms within the clock's
// millisecond), fills its
// pre-trigger part, waits for the trigger and fills the rest; the event comes when it is
// full, or for a slow record (longer than kSlowRecordSeconds, which the program reads
// while it fills) at its trigger. The status bits "triggered" and "record complete" and
// the filled addresses follow the clock. With the board setting "pace = 0" every record is
// complete at its start pulse. Every trigger type triggers as an edge of the source
// (channel 1 or 2 as the relay words route it, or the external input when tmsr selects
// it) at the level of its comparator.
//
// The edge count is the FPGA's frequency counter: the edges of the trigger source in the
// counting gate (kCountGateSeconds) before the record's end. The instrument's count table
// gives time base i for the count 12.5 ms / T(i), one period per division.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "board/BoardConfig.h"
#include "board/Fpga.h"
#include "board/FrontEndModel.h"
#include "board/RecordPacer.h"

namespace board {

class DaqDriver;

class FpgaAcquisition : public SampleSource, public FpgaObserver {
 public:
  static constexpr double kSlowRecordSeconds = 0.5;
  static constexpr double kCountGateSeconds = 0.0125;

  FpgaAcquisition(const BoardConfig& config, Fpga& fpga, DaqDriver& daq);

  void Written(char window, DWORD offset, DWORD value) override;
  void BeforeRead(DWORD offset) override;
  WORD NextSample() override;
  // Successive data-port words under one lock.
  void NextSamples(std::span<WORD> words) override;

  // The record as made at the last start pulse (for tests and benchmarks).
  struct Record {
    bool made = false;
    bool triggered = false;
    DWORD length = 0;          // addresses
    // Where the trigger point sits; below 0, as many addresses before the record's first
    // (a delay past the record).
    int64_t triggerAddress = 0;
    double addressSeconds = 0; // time between two addresses
    double triggerTime = 0;    // signal time (seconds on the platform clock) of the trigger
    // Addresses from the trigger address to the trigger: 0, or in fast sampling, where the
    // trigger address is that of the converters' word the trigger came in, the place
    // within it and the pipeline's lead that the TDC count measures.
    double triggerPhase = 0;
    double startMs = 0;        // platform clock where the record is armed
    double fillMs = 0;         // ... where it starts filling (later than armed past a trigger)
    double triggerMs = 0;      // ... where it triggers (or would, untriggered)
    double endMs = 0;          // ... where it is full
    DWORD edges = 0;           // the edge count reported with it
    int arm = 0;               // the DAQ's arm count when it started
    uint64_t noiseSeed = 0;    // the noise drawn for this record (see NoiseWord)
  };
  Record LastRecord() const;
  // The sample word (channel 1 in bits 7..0, channel 2 in bits 15..8) at an address of
  // the current record.
  WORD SampleAt(int64_t address);
  // Makes a record as a start pulse does (for benchmarks): false when it did not trigger
  // and would not complete.
  bool MakeRecord();
  // Replaces the signal of input 0 (channel 1), 1 (channel 2) or 2 (external trigger).
  void SetSignal(int input, const SignalSource& source);
  // A fault for tests: while set, a read-out command never raises data ready.
  void FailDataReady(bool fail);
  // The volts per division the front end presents channel 0 or 1 with.
  double VoltsPerDivision(int channel) const;
  // On a virtual clock that moves by its sleeps, records complete at once unless this asks
  // the pacer to move that clock to their time while the sampling loop waits for them
  // (tests driving the loop).
  void MoveSleepingClock(bool move);
  // Ends the pacer's thread: records then complete at once, as with pacing off.
  void StopPacing();
  // False while the pacer has yet to complete a record whose time the clock has reached
  // (a test that moved the clock waits for it, as the hardware's record is complete then).
  bool PacerSettled() const;
  // The front end whose offsets, gains and ADC halves shape the codes (none: ideal).
  void SetFrontEnd(std::shared_ptr<FrontEndModel> frontEnd);

 private:
  struct Channel {
    SignalSource source;
    int wave = 0;  // the waveform, resolved once from its name
    double voltsPerDivision = 1.0;
    double codeScale = 1.0;  // the gain code against the range's nominal code
    int range = 5;           // the range the front end is set to
    bool dc = true;
    FrontEndModel::Channel front;  // taken at the record's start (captured copy only)
  };
  // How one channel's codes follow from the sample time on one ADC half, worked out when
  // the record, the range or the signal changes rather than for every sample.
  struct CodePlan {
    int wave = 0;
    bool noisy = false;  // every sample goes through NoisyAt, which adds the noise
    double noise = 0.0;  // the noise's RMS in codes
    double frequency = 0.0;
    double duty = 0.5;            // square: the share of the period at its high level
    double shift = 0.0;           // seconds added to the sample time
    uint8_t high = 0, low = 0;    // square: the codes of its two levels; dc and none: high
    double mid = 0.0, swing = 0.0;  // the mid-level and the amplitude in codes: mid + swing x the unit wave
    uint8_t At(double t) const;
    // The code with the noise that a random word draws.
    uint8_t NoisyAt(double t, uint32_t random) const;
    // The code value of a noisy plan at time t before its noise and its rounding.
    double ValueAt(double t) const;
    // ... at a phase (0..1) of its period.
    double ValueAtPhase(double p) const;
    // Code values no sample at a time from `first` to `last` lies outside, before its noise
    // and its rounding.
    void Bounds(double first, double last, double& lowest, double& highest) const;
    // The codes of the samples at times `first` and `last`, without noise, and whether
    // every sample between has a code from one to the other, in order (a code once passed
    // does not come back).
    bool Runs(double first, double last, uint8_t& from, uint8_t& to) const;
  };
  // A noisy sine's or triangle's samples over the phases of its period, for drawing the
  // highest (or the lowest) code of a step of many samples at once, on a grid of cells:
  // either `cells` phase cells of one period, or, where the samples of an ADC half fall at
  // the same `cells` phases in every period, one cell for each of those samples in the
  // order they come from an anchor sample (whose phase `anchor` keys the grid). For a code
  // k, the sums over the cells from the grid's start of the log of the chance that a
  // sample of the cell's value has a code at k or below (at k or above for the lowest);
  // each code's sums are made when first asked for.
  class PhaseSums {
   public:
    PhaseSums(const CodePlan& plan, std::vector<double> values, double anchor, bool highest);
    bool For(const CodePlan& plan, int cells, double anchor, bool highest) const;
    // Over the cells from x0 to x1 (counted on across periods): the sum of the
    // log-chances of code k, less those of the cells from each of `out` to `width` beyond
    // it; and, given that the highest (lowest) code among them is k, where the first that
    // has it lies for a uniform number u (0..1).
    double Logs(int k, double x0, double x1, std::span<const double> out, double width);
    double FirstOf(int k, double x0, double x1, double u);

   private:
    double LogChance(int k, double value) const;
    const std::vector<double>& Sums(int k);
    double At(const std::vector<double>& sums, double x) const;
    CodePlan m_plan;
    std::vector<double> m_values;  // each cell's code value
    int m_cells;
    double m_anchor;  // below 0 for phase cells
    bool m_highest;
    std::vector<double> m_logs[256];
  };
  void SetChannelSignal(int channel, const SignalSource& source);
  CodePlan PlanLocked(int index, bool secondHalf) const;
  // Brings the code plans up to date: false while no record is made.
  bool PlansReadyLocked();
  // Forgets the peak-detect extremes of the read-out's step (a new record, or new plans).
  void ForgetPeaksLocked();
  // SampleAt of a made record whose plans are up to date.
  WORD PlannedSampleAt(int64_t address);
  // The sample time of a record address, the ADC half that samples it, and the code of one
  // channel there (each noisy channel's noise is the record's own at that address, so
  // that reading the record again gives the same samples).
  double AddressTime(int64_t address) const;
  int HalfOf(int64_t address) const;
  uint8_t CodeAt(int channel, int64_t address) const;
  // ... at its time and half, when they are known.
  uint8_t CodeAt(int channel, int64_t address, double t, int half) const;
  // The highest and the lowest code of each channel over some addresses, and where each
  // came: the first address that holds it, or one that stands in the same order against
  // the other extreme's.
  struct Extremes {
    int high[2] = {-1, -1}, low[2] = {256, 256};
    int64_t highAt[2] = {}, lowAt[2] = {};
    void Take(int channel, int code, int64_t address);
  };
  // The extremes of the current record's addresses [first, end); a noisy channel's hold its
  // samples at `first` and `second`, those a Normal read-out of the step takes.
  Extremes ExtremesLocked(int64_t first, int64_t end, int64_t second);
  // Takes into `e` a noise-free channel's samples of [first, end) in address order, leaving
  // out each part whose bounds show that none of its samples changes `e`.
  void SearchExtremesLocked(int channel, int64_t first, int64_t end, Extremes& e);
  // Takes into `e` a noisy channel's samples of [first, end), making whole only those whose
  // noise could change `e`, and drawing the extremes of its parts where the signal moves
  // little.
  void ScanNoisyExtremesLocked(int channel, int64_t first, int64_t end, Extremes& e);
  // ... of a part whose values lie from `low` to `high`, for its highest sample (`highest`)
  // or its lowest.
  void ScanNoisyPartLocked(int channel, int64_t first, int64_t end, double low, double high, bool highest, Extremes& e);
  // Takes into `e` the highest (`highest`) or the lowest sample of a noisy channel's part
  // [first, end) whose signal, from `low` to `high`, moves little, drawn for the part as a
  // whole.
  void DrawNoisyExtremesLocked(int channel, int64_t first, int64_t end, bool highest, double low, double high,
                               Extremes& e) const;
  // Takes into `e` the highest and the lowest sample of a noisy sine's or triangle's step
  // [first, end), each drawn at once for the many samples of each ADC half: false where the
  // signal moves too far between two samples for that, or the step is short.
  bool DrawStepExtremesLocked(int channel, int64_t first, int64_t end, int64_t second, Extremes& e);
  // Code values, before the noise and the rounding, that no sample of a channel at
  // [first, end) lies outside.
  void ValueBoundsLocked(int channel, int64_t first, int64_t end, double& low, double& high) const;
  // The peak-detect read-out's point `index`: of the step it belongs to, the extreme that
  // came first (even index) or last (odd index), for each channel.
  WORD PeakPointLocked(int64_t index);
  // The word of the read-out's point `index`.
  WORD ReadPointLocked(int64_t index);
  int64_t ReadAddressLocked(int64_t index) const;
  // PlannedSampleAt when a plan adds noise.
  WORD NoisySampleAt(int64_t address) const;
  FrontEndModel::Channel FrontLocked(int index, bool secondHalf) const;
  // The code value of volts (after the coupling) at the input of a channel.
  static double CodeOf(const Channel& channel, const FrontEndModel::Channel& front, double volts);
  bool MakeRecordLocked();
  // The TDC count of a record being made, and where it puts its trigger (triggerPhase).
  WORD TdcCountLocked(bool is2G, Record& r);
  void TakeFrontEndLocked();
  void UpdateStatusLocked();
  void SetStatusBits(WORD set, WORD clear);
  // The next word of the generator that draws each record's noise (xorshift).
  uint32_t NextRandom() {
    m_noise ^= m_noise << 13;
    m_noise ^= m_noise >> 17;
    m_noise ^= m_noise << 5;
    return m_noise;
  }
  // Where the trigger source channel's comparator switches, in amplitudes from the
  // signal's mid-level (0 without a front end or a comparator word).
  double TriggerLevelLocked(int channel, bool falling) const;
  DWORD RegisterA(DWORD offset) const;
  // True once the platform clock has reached a time of the current record (within the
  // clock's millisecond); always with pacing off.
  bool ReachedLocked(double ms) const;

  const BoardConfig m_config;
  Fpga& m_fpga;
  DaqDriver& m_daq;
  mutable std::mutex m_mutex;
  // The channels as programmed, and as they stood at the current record's start pulse: the
  // record stays as captured (gain, range, coupling, front end and signal) until the next
  // acquisition starts, as the acquisition memory keeps what it sampled.
  Channel m_channels[2];
  Channel m_captured[2];
  SignalSource m_external;
  Record m_record;
  double m_lastEndMs = 0;  // where the last record ended
  DWORD m_controlWord = 0;
  // The read-out: its start address, decimation, whether it gives two points a step, and
  // the index of its next point.
  int64_t m_readStart = 0;
  int64_t m_readDecimation = 1;
  bool m_readPaired = false;
  bool m_readPeaks = false;  // peak detect: a step's two points are its extremes
  int64_t m_readIndex = 0;
  // Peak detect: a noise-free channel's extremes are searched for rather than read at every
  // address (the search walks down to parts of kPeakLeaf addresses only where the signal's
  // bounds and its slope allow a new extreme). A noisy channel's step is halved down to
  // parts whose signal moves by at most kDrawnSpread codes or kDrawnShare of the noise's
  // RMS, whichever is more, whose extremes are drawn for the part as a whole, or to parts of
  // at most kNoiseRun addresses, scanned address by address.
  static constexpr int64_t kPeakLeaf = 16;
  static constexpr int64_t kNoiseRun = 16;
  static constexpr double kDrawnSpread = 0.5;
  static constexpr double kDrawnShare = 0.5;
  // The step the read-out's last point belonged to and its extremes (its two points).
  int64_t m_peakStep = -1;
  Extremes m_peakStepExtremes;
  // A step of at least kDrawnRun samples on each ADC half of a noisy sine or triangle whose
  // code value moves by at most kDrawnMove of the noise's RMS from one sample to the next,
  // and may move by kDrawnWidth of it or more over the step, has its extremes drawn from
  // the sums over its phases, on a grid of at most kMostCells cells a period whose value
  // moves as little from one cell to the next. (Samples further apart would be summed as
  // the cells' phases, which those at the same few phases in each period are not; a step
  // that moves less costs less searched.) The sums by channel, ADC half and extreme
  // (highest first).
  static constexpr int64_t kDrawnRun = 64;
  static constexpr double kDrawnMove = 0.25;
  static constexpr double kDrawnWidth = 4.0;
  static constexpr int kMostCells = 4096;
  // A step whose samples on an ADC half fall at the same phases in every period of at most
  // kMostCycle samples (their phases drifting by less than kCycleDrift of a period over the
  // record) has its extremes drawn from the sums over those samples themselves, exactly,
  // however far the signal moves from one to the next; its cycle is worked out once for
  // each spacing of the samples in periods (by channel and ADC half).
  static constexpr int kMostCycle = 512;
  static constexpr double kCycleDrift = 1e-6;
  struct Cycle {
    double perSample = -1.0, recordSamples = 0.0;
    int samples = 0;  // 0: none
  };
  Cycle m_cycles[2][2];
  // How far above (or below) its first guess the last drawn extreme stood, a guess for the
  // next step's (by channel, ADC half and extreme).
  int m_drawnLead[2][2][2] = {};
  std::unique_ptr<PhaseSums> m_phaseSums[2][2][2];
  bool m_bDataReadyFault = false;
  bool m_bAdcBusyShown = false;
  uint32_t m_noise = 12345;
  std::shared_ptr<FrontEndModel> m_frontEnd;
  FrontEndModel::AdcHalf m_secondHalf;  // taken at the record's start
  std::unique_ptr<RecordPacer> m_pacer;  // none with pacing off
  bool m_bCompleteAtOnce = false;         // the last record's time had come when it started
  CodePlan m_plans[2][2];       // by channel and ADC half
  bool m_bPlansStale = true;
  bool m_bNoisyPlans = false;  // a plan adds noise (the plans' own flags, gathered)
};

}  // namespace board
