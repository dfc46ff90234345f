// The trace store: every waveform buffer of the oscilloscope (raw samples read from the
// acquisition FPGA, display traces of both channels and of the math/FFT result for the
// main and the zoom window, recalled traces, backups kept while stopped, and the work
// buffers of interpolation, averaging and the flatness measurement), with the stores
// that take raw samples, the clears and the backups. The overlay renderer derives from
// it; the hardware object owns that one instance.
//
// Sample codes: a raw sample is the ADC byte, 0 meaning "no sample"; every store that
// takes samples from the acquisition (all but PutRawCh1/PutRawCh2) stores an ADC 0 as
// 1. A display code is twice the raw byte (0 V of a centred channel at 256, the visible
// area 64..448), 0 still meaning an empty point. A display trace holds m_nRecordLength
// points (1200 or 12000) shown in 600 columns; every trace buffer has room for 12000.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>

// The samples of a stopped record over a window (main or zoom) shown at another time
// base than the record was taken at, read again at the record's own spacing: a coarser
// screen's points are read many samples apart and hold too few of them to measure the
// signal by; a finer one draws lines between its samples. The raw bytes as the last
// read-out left them, the display codes as the last conversion made them, and where each
// set stands on the window's screen.
struct OwnSamples {
  static constexpr int kPoints = 12000;
  struct Placement {
    int points = 0;                // 0: the window is shown at its own time base, or holds none
    double firstWorkPoint = 0.0;   // the screen's work point (0..600) of the first sample
    double workPoints = 1.0;       // the screen's work points from one sample to the next
    int group = 1;                 // samples in a work point
    // Shown finer than taken: the samples give the levels, the times stay the screen's
    // (its lines cross where the signal does between two samples).
    bool finer = false;
  };
  std::array<uint8_t, kPoints> raw[2]{};     // channel 1, channel 2
  std::array<uint16_t, kPoints> codes[2]{};  // display codes
  Placement read, converted;
};

class CScopeGraph {
 public:
  // Element counts of the buffers.
  static constexpr int kRawSize = 12032;           // m_pRawCh1, m_pRawCh2 (bytes)
  static constexpr int kZoomRawSize = 24032;       // m_pZoomRawCh1, m_pZoomRawCh2 (bytes)
  static constexpr int kTraceSize = 24000;         // main and zoom channel traces, interpolation output
  static constexpr int kPaddedTraceSize = 12032;   // math and interleave traces
  static constexpr int kTracePoints = 12000;       // the points of a full display trace
  static constexpr int kFftBytes = 16384;          // m_pFftWork, m_pFftMagnitude
  static constexpr int kAverageSize = 1200;        // average sums (int32) and misses, m_pTdcCalData (bytes)
  static constexpr int kPersistenceBytes = 57750;  // 600 x 385 pixels at 2 bits

  CScopeGraph();
  virtual ~CScopeGraph();
  CScopeGraph(const CScopeGraph&) = delete;
  CScopeGraph& operator=(const CScopeGraph&) = delete;

  // Composes one frame of the waveform area (the overlay renderer).
  virtual void Draw() = 0;

  // Raw-sample stores: i is the sample's place in the read-out, b the byte. The phase
  // stores write position phase + stride(kind) x i, stride 2 for the read-out kinds 1
  // and 2, 4 for kind 3 and 1 otherwise. StoreSampleCh1/Ch2 leave the record as it is
  // while a raw-data transfer is requested. A position outside the buffer is not written.
  void StoreSampleCh1(int i, uint8_t b);
  void StoreSampleCh2(int i, uint8_t b);
  // The same for a block of data-port words from place `first` on: channel 1 in the low
  // byte of each word, channel 2 in the high byte.
  void StoreSamples(int first, std::span<const uint16_t> words);
  void PutRawCh1(int i, uint8_t b);
  void PutRawCh2(int i, uint8_t b);
  void PutRawCh1Phase(int i, uint8_t b, int kind, int16_t phase);
  void PutRawCh2Phase(int i, uint8_t b, int kind, int16_t phase);
  void PutZoomRawCh1(int i, uint8_t b);
  void PutZoomRawCh2(int i, uint8_t b);
  // Place i of both zoom records without a sample (a point beyond the record's end).
  void PutZoomNoSample(int i);
  void PutZoomRawCh1Phase(int i, uint8_t b, int kind, int16_t phase);
  void PutZoomRawCh2Phase(int i, uint8_t b, int kind, int16_t phase);
  // Data-port words of the own samples of window 0 (main) or 1 (zoom) from place `first` on.
  void StoreOwnSamples(int window, int first, std::span<const uint16_t> words);

  // The clears below may come from the GUI thread: they take g_csHardware.
  // Zeroes the four raw buffers (the first 12032 bytes of each).
  void ClearRawBuffers();
  // Zeroes the main and the zoom math traces.
  void ClearMathTraces();
  // Zeroes the raw buffers, the main and zoom traces and the backups, and clears the
  // hardware object's Normal-record flag.
  void ClearBuffers();
  // Copies the main traces (and in zoom mode the zoom traces) into the backups and keeps
  // both channels' volts/division index with them.
  void SaveTraceBackup();
  // The reverse copy, so the traces of the last good acquisition return.
  void RestoreTraceBackup();

  // ---- Raw record to display traces (ScopeGraphRecord.cpp)
  // The raw clears and ClearTracesOnChannelOff may come from the GUI thread: they take
  // g_csHardware (recursive, so the sampling thread's calls under it pass straight
  // through). Every other step runs on the sampling thread with g_csHardware held.

  // Raw bytes of the record (and in zoom mode of the zoom record) to display codes:
  // 2 x raw, mirrored to 512 - code unless the chosen invert flag is set; shownCode 0
  // channel 1 only, 1 channel 2 only, 2 both, 3 none.
  void ConvertRawCh1(int32_t timeBaseIndex, int16_t shownCode);
  void ConvertRawCh2(int32_t timeBaseIndex, int16_t shownCode);
  // Moves both main raw records right by (N / 600) x excess points; the head is empty.
  void ShiftRawRecord(double excess, int32_t points);
  // Zeroes the first (N / 600) x excess codes of both main traces; returns that count.
  int32_t ClearRecordHead(double excess, int32_t points);
  // The time bases that place a record by the trigger's phase: the delay asks `codes`
  // addresses past the read window's limit, by which the codes move right (the head
  // repeating the first), and the records built from them show nothing before it.
  void ShiftRawHead(int64_t codes);
  // Whether a record built since shows nothing before its first sample by itself.
  bool HeadPlaced() const { return m_bHeadPlaced; }
  // Zoom mode: moves the zoom traces by the part of the delay the zoom window cannot
  // reach (the excess argument is not used: the shift comes from the zoom geometry).
  void ShiftZoomRecord(double excess, int32_t points);
  // The points ShiftZoomRecord moves an N-point zoom trace right by: (N / 600) x the zoom
  // columns from the window's left edge to where the record starts; 0 where it starts inside.
  static double ZoomHeadPoints(int32_t points);
  // Slow time bases: blanks the raw records after the trigger column.
  void ClearRawAfterColumn();
  // Last step of an acquisition: blanks the traces of the channels not shown.
  void ClearHiddenTraces(int32_t triggered = 0);
  // Single and Normal sweep: blanks at once the traces of a channel switched off.
  void ClearTracesOnChannelOff();

  // ---- High resolution, averaging and flatness levels (ScopeGraphAverage.cpp)
  void ApplyHighResolution(int32_t type);
  // Average (type 4): a complete running record is added to the running sums and the
  // traces show their mean, at each point that of the records holding a sample there; a
  // stopped record shows the mean only at the view the sums were taken at (the stop's delay
  // and time base).
  void AccumulateAverage(int16_t shownCode, int32_t type, int32_t complete);
  // An average starts anew: its sums and the records missed at each point are cleared.
  void ResetAverage();
  void MeasureFlatness();

  // ---- Roll mode (ScopeGraphRoll.cpp)
  // Moves the n samples of a roll read-out to the end of the record.
  void RollRawRecord(int32_t n);
  // While running, blanks the roll gap in front of the newest n samples.
  void ClearRollGap(int16_t n);

  // ===== Stopped records, fast time bases and sparse spreading =====
  // (ScopeGraphStopped.cpp, ScopeGraphFast.cpp, ScopeGraphSpread.cpp)
  //
  // Threading: the re-positioning, the stopped code mapping, the record builders and the
  // spreading run on the sampling thread with g_csHardware held. The key-driven
  // operations (RescaleStoppedChannel, PanZoomStoppedTraces, PanZoomStoppedZoomTraces,
  // InitZoomTraces) come from the GUI thread and take that (recursive) lock themselves,
  // so they never meet a half-processed record or a frame being drawn.

  // Stopped in roll mode: blanks what the roll has not filled, or shifts a full roll
  // record right by the columns a time-base or delay change since the stop leaves empty.
  void ShiftStoppedRawRecord();
  // Stopped in the other modes: shifts the main raw record right by its empty head and
  // blanks its empty tail for the current time base and delay; sets the measurement
  // window to the part that holds samples.
  void RescaleStoppedRawRecord();
  // Zoom mode: the same placement of the zoom raw record and the zoom measurement window.
  void RescaleZoomRawRecord();

  // Maps the codes of one channel's main trace (and in zoom mode its zoom trace) from the
  // volts/division and position at the stop to the current ones; clamped to 63..449.
  void RescaleStoppedCh1(int32_t position, int32_t stopPosition, int16_t voltIndex, int16_t stopVoltIndex);
  void RescaleStoppedCh2(int32_t position, int32_t stopPosition, int16_t voltIndex, int16_t stopVoltIndex);
  // GUI thread: rebuilds channel 0 (or any other: channel 2) from its backups, steps
  // volts/division steps coarser than the backups (negative: finer).
  void RescaleStoppedChannel(int32_t channel, int32_t steps);
  // GUI thread: mode 1 pans the main (zoom) traces by n points (positive: left), mode 2
  // rebuilds them from the backups n time-base steps away; other modes do nothing.
  void PanZoomStoppedTraces(int32_t mode, int32_t n);
  void PanZoomStoppedZoomTraces(int32_t mode, int32_t n);
  // GUI thread: fills the zoom traces and their backups from the main traces.
  void InitZoomTraces();

  // The fast time-base records of one channel: the converted ADC codes become the display
  // record, trigger-aligned from the TDC count (interpolated or as persistent dots) or
  // expanded at the upper fast time bases. shown: 0 channel 1, 1 channel 2, 2 both, 3
  // none; dotMode 0 interpolate, 1 dots, 2 leaves the trigger-aligned range alone;
  // status: the low four bits of the FPGA status word.
  void BuildRecordCh1For2GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc, uint16_t status);
  void BuildRecordCh2For2GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc, uint16_t status);
  void BuildRecordCh1For1GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc, uint16_t status);
  void BuildRecordCh2For1GS(int16_t index, int16_t type, int16_t shown, int16_t dotMode, uint16_t tdc, uint16_t status);
  // The display points each read sample of a 12,000-point type spans once the fast step
  // of the upper fast time bases has expanded the record; 1 where no step expands it.
  static int UpperFastExpansion(bool twoG, int index, int type);

  // A main (zoom) raw record read at fewer samples than display points: the samples are
  // spread to their display spacing, the points between filled (vectors) or emptied
  // (dots), and the record aligned to the delay (the zoom record to the TDC count).
  void SpreadSparseRawRecord();
  void SpreadSparseZoomRecord(uint16_t tdc);

  // ===== FFT spectrum and math traces (ScopeGraphFFT.cpp, ScopeGraphMath.cpp) =====
  //
  // Threading: the computations below take no lock of their own; they run while
  // g_csHardware is held, because the draw thread reads the math traces under it.
  // UpdateMathAndFFT takes that (recursive) lock itself, so the sampling thread, which
  // already holds it, and the soft keys on the GUI thread may both call it.

  // Computes the math trace or the FFT spectrum, as the math mode setting says, on the
  // hardware object's trace store (whatever object it is called on).
  void UpdateMathAndFFT();
  // The spectrum of the FFT source into the main (zoom) math trace. shown: 0 channel 1
  // only, 1 channel 2 only, 2 both, 3 none (the trace is cleared); type: acquisition
  // type (0, 2, 4 read 1,024 consecutive points, others every tenth); the positions are
  // used while running (the stop positions while stopped); source 1090..1097; window
  // 1324..1328; scale index 0..6 (clamped); offset in codes. Returns 0.
  int SetFFTData(int shown, int type, int positionCh1, int positionCh2, int source, int window, double scale,
                 int offset, int timeBase);
  int SetZoomFFTData(int shown, int type, int positionCh1, int positionCh2, int source, int window, double scale,
                     int offset, int timeBase);
  // One math operation (1080..1085, 1174, 1175, 1182, 1183) over the display traces into
  // the main math trace, and in zoom mode into the zoom math trace. ranges are the
  // channels' volts/div indexes + 12, scaleIndex the operation's math scale index,
  // points1200 computes 1,200 points instead of the record length.
  void SetMathData(int32_t shown, int32_t rangeCh1, int32_t rangeCh2, int32_t scaleIndex, int32_t timeBase,
                   int32_t positionCh1, int32_t positionCh2, int32_t mathOffset, int32_t operation,
                   int32_t points1200);

  int32_t m_nRecordLength = kTracePoints;
  // The own samples of the main [0] and the zoom [1] window.
  std::unique_ptr<OwnSamples> m_pOwnSamples[2];
  std::unique_ptr<uint8_t[]> m_pRawCh1;
  std::unique_ptr<uint8_t[]> m_pRawCh2;
  int64_t m_nRawHead = 0;      // codes ShiftRawHead moved the raw records by
  bool m_bHeadPlaced = false;  // a fast record was built showing nothing before them
  bool m_bZoomHeadPlaced = false;  // the zoom spread moved its record by ZoomHeadPoints
  std::unique_ptr<uint8_t[]> m_pZoomRawCh1;
  std::unique_ptr<uint8_t[]> m_pZoomRawCh2;
  std::unique_ptr<uint16_t[]> m_pTraceCh1;
  std::unique_ptr<uint16_t[]> m_pTraceCh2;
  std::unique_ptr<uint16_t[]> m_pTraceMath;
  std::unique_ptr<uint16_t[]> m_pInterleaveTraceCh1;
  std::unique_ptr<uint16_t[]> m_pInterleaveTraceCh2;
  std::unique_ptr<uint16_t[]> m_pFlatSumCh1;
  std::unique_ptr<uint16_t[]> m_pFlatSumCh2;
  std::unique_ptr<uint16_t[]> m_pRecallTraceCh1;
  std::unique_ptr<uint16_t[]> m_pRecallTraceCh2;
  std::unique_ptr<uint16_t[]> m_pRecallTraceMath;
  std::unique_ptr<uint16_t[]> m_pZoomTraceCh1;
  std::unique_ptr<uint16_t[]> m_pZoomTraceCh2;
  std::unique_ptr<uint16_t[]> m_pZoomTraceMath;
  std::unique_ptr<double[]> m_pFftWork;       // 16384 bytes
  std::unique_ptr<double[]> m_pFftMagnitude;  // 16384 bytes; bins 0..599 used
  std::unique_ptr<uint16_t[]> m_pWorkCh1;
  std::unique_ptr<uint16_t[]> m_pWorkCh2;
  std::unique_ptr<uint16_t[]> m_pInterpCh1;
  std::unique_ptr<uint16_t[]> m_pInterpCh2;
  std::unique_ptr<int32_t[]> m_pAverageSumCh1;
  std::unique_ptr<int32_t[]> m_pAverageSumCh2;
  // By point: the records of the average's count that held no sample there (code 0).
  std::unique_ptr<uint16_t[]> m_pAverageMissedCh1;
  std::unique_ptr<uint16_t[]> m_pAverageMissedCh2;
  std::unique_ptr<uint16_t[]> m_pFastPointsCh1;
  std::unique_ptr<uint16_t[]> m_pFastPointsCh2;
  std::unique_ptr<uint16_t[]> m_pFastPointsAltCh1;
  std::unique_ptr<uint16_t[]> m_pFastPointsAltCh2;
  std::unique_ptr<uint8_t[]> m_pTdcCalData;
  std::unique_ptr<uint16_t[]> m_pBackupTraceCh1;
  std::unique_ptr<uint16_t[]> m_pBackupTraceCh2;
  std::unique_ptr<uint16_t[]> m_pBackupTraceMath;
  std::unique_ptr<uint16_t[]> m_pBackupZoomTraceCh1;
  std::unique_ptr<uint16_t[]> m_pBackupZoomTraceCh2;
  std::unique_ptr<uint16_t[]> m_pBackupZoomTraceMath;
  std::unique_ptr<uint8_t[]> m_pPersistenceMap;
  float m_fMathScaleCh1 = 0.0f;
  float m_fMathScaleCh2 = 0.0f;
  int32_t m_nMathScaleIndex = 0;
  // The flatness levels of each channel (top, base, lowest, highest code) and the two
  // percentages; the DC-tuning panel and the remote reply show the percentages, and the
  // debug line the levels, which nothing reads back.
  int32_t m_nFlatTopCh1 = 0, m_nFlatBaseCh1 = 0, m_nFlatLowCh1 = 0, m_nFlatHighCh1 = 0;
  int32_t m_nFlatTopCh2 = 0, m_nFlatBaseCh2 = 0, m_nFlatLowCh2 = 0, m_nFlatHighCh2 = 0;
  float m_fFlatMaxCh1 = 0.0f, m_fFlatMinCh1 = 0.0f;
  float m_fFlatMaxCh2 = 0.0f, m_fFlatMinCh2 = 0.0f;
};

// Forward complex FFT of n = 1024 points without scaling (the only size supported: any
// other n fails like a null buffer). A not-a-number real input is first replaced by 1.0
// and an infinite one by 0.0, in place; a null imaginary input counts as zeros. A null
// real input or output writes "fft_double fail" and leaves every buffer alone.
void fft_double(unsigned n, double* realIn, const double* imagIn, double* realOut, double* imagOut);
