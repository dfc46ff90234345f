/*
 * Allocates the trace store's buffers once, at fixed sizes, and then only writes into them.
 * Samples enter the raw records through a bounds check, most of them through a mapping that keeps
 * code 0 free to mean an empty place. Display traces are not built here, only cleared, copied to
 * the backups and copied back. The clears take g_csHardware themselves; the stores and the backup
 * copies take no lock, so a caller that can meet a clear on another thread must hold it.
 */
#include "trace/ScopeGraph.h"

#include <algorithm>
#include <mutex>

#include "hardware/Hardware.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

template <typename T>
std::unique_ptr<T[]> Buffer(int count) {
  // Zeroed, so no buffer is ever read before it holds a defined value.
  return std::make_unique<T[]>(static_cast<size_t>(count));
}

// A raw byte as the stores that take samples from the acquisition keep it: 0 (no
// sample) becomes 1.
uint8_t Sample(uint8_t b) { return b == 0 ? 1 : b; }

// Writes b at index when the index lies inside a buffer of size bytes.
void Put(uint8_t* buffer, int size, int64_t index, uint8_t b) {
  // A place outside the buffer is dropped silently. The index is 64 bits wide, so a sum of place
  // and offset arrives here unwrapped and is tested at its true value.
  if (index >= 0 && index < size) buffer[index] = b;
}

// Widened before multiplying, so a large i cannot overflow. Kind 3, phase 2, i = 5 gives 2 + 4 x 5
// = 22; kind 1, phase 1, i = 6016 gives 12033, which Put drops for a main raw record of 12032
// bytes.
int64_t PhaseIndex(int i, int kind, int16_t phase) {
  const int stride = kind == 1 || kind == 2 ? 2 : kind == 3 ? 4 : 1;
  return int64_t{phase} + int64_t{stride} * i;
}

// Asked again for each single sample, but only once for a block in StoreSamples, so a block that
// has begun is stored to its end.
bool RawTransferRequested() { return GetHardware().m_bRawTransferRequest != 0; }

// Decides whether the backup copies include the zoom traces; SaveTraceBackup and
// RestoreTraceBackup must test the same mode.
constexpr int16_t kModeZoom = 111;

}  // namespace

CScopeGraph::CScopeGraph() {
  platform::DebugWrite("---------------Scope Graph Initial----------");
  for (auto& own : m_pOwnSamples) own = std::make_unique<OwnSamples>();
  m_pRawCh1 = Buffer<uint8_t>(kRawSize);
  m_pRawCh2 = Buffer<uint8_t>(kRawSize);
  m_pZoomRawCh1 = Buffer<uint8_t>(kZoomRawSize);
  m_pZoomRawCh2 = Buffer<uint8_t>(kZoomRawSize);
  m_pTraceCh1 = Buffer<uint16_t>(kTraceSize);
  m_pTraceCh2 = Buffer<uint16_t>(kTraceSize);
  m_pTraceMath = Buffer<uint16_t>(kPaddedTraceSize);
  m_pInterleaveTraceCh1 = Buffer<uint16_t>(kPaddedTraceSize);
  m_pInterleaveTraceCh2 = Buffer<uint16_t>(kPaddedTraceSize);
  m_pFlatSumCh1 = Buffer<uint16_t>(kTraceSize);
  m_pFlatSumCh2 = Buffer<uint16_t>(kTraceSize);
  m_pRecallTraceCh1 = Buffer<uint16_t>(kTracePoints);
  m_pRecallTraceCh2 = Buffer<uint16_t>(kTracePoints);
  m_pRecallTraceMath = Buffer<uint16_t>(kTracePoints);
  m_pZoomTraceCh1 = Buffer<uint16_t>(kTraceSize);
  m_pZoomTraceCh2 = Buffer<uint16_t>(kTraceSize);
  m_pZoomTraceMath = Buffer<uint16_t>(kTracePoints);
  // The FFT sizes are given in bytes, so they are divided down to elements: 16384 / 8 = 2048
  // doubles.
  m_pFftWork = Buffer<double>(kFftBytes / static_cast<int>(sizeof(double)));
  m_pFftMagnitude = Buffer<double>(kFftBytes / static_cast<int>(sizeof(double)));
  m_pWorkCh1 = Buffer<uint16_t>(kTracePoints);
  m_pWorkCh2 = Buffer<uint16_t>(kTracePoints);
  m_pInterpCh1 = Buffer<uint16_t>(kTraceSize);
  m_pInterpCh2 = Buffer<uint16_t>(kTraceSize);
  m_pAverageSumCh1 = Buffer<int32_t>(kAverageSize);
  m_pAverageSumCh2 = Buffer<int32_t>(kAverageSize);
  m_pAverageMissedCh1 = Buffer<uint16_t>(kAverageSize);
  m_pAverageMissedCh2 = Buffer<uint16_t>(kAverageSize);
  m_pFastPointsCh1 = Buffer<uint16_t>(kTracePoints);
  m_pFastPointsCh2 = Buffer<uint16_t>(kTracePoints);
  m_pFastPointsAltCh1 = Buffer<uint16_t>(kTracePoints);
  m_pFastPointsAltCh2 = Buffer<uint16_t>(kTracePoints);
  m_pTdcCalData = Buffer<uint8_t>(kAverageSize);
  m_pBackupTraceCh1 = Buffer<uint16_t>(kTracePoints);
  m_pBackupTraceCh2 = Buffer<uint16_t>(kTracePoints);
  m_pBackupTraceMath = Buffer<uint16_t>(kTracePoints);
  m_pBackupZoomTraceCh1 = Buffer<uint16_t>(kTracePoints);
  m_pBackupZoomTraceCh2 = Buffer<uint16_t>(kTracePoints);
  m_pBackupZoomTraceMath = Buffer<uint16_t>(kTracePoints);
  // Four pixels share a byte: 600 x 385 / 4 = 57750.
  m_pPersistenceMap = Buffer<uint8_t>(kPersistenceBytes);
}

CScopeGraph::~CScopeGraph() = default;

void CScopeGraph::StoreSampleCh1(int i, uint8_t b) {
  if (!RawTransferRequested()) Put(m_pRawCh1.get(), kRawSize, i, Sample(b));
}

void CScopeGraph::StoreSampleCh2(int i, uint8_t b) {
  if (!RawTransferRequested()) Put(m_pRawCh2.get(), kRawSize, i, Sample(b));
}

// Clips the block once up front instead of testing each sample as Put does. With first = -3 and 10
// words, j runs from 3 to 9 and fills places 0 to 6.
void CScopeGraph::StoreSamples(int first, std::span<const uint16_t> words) {
  if (RawTransferRequested()) return;
  // The words that land inside the buffers.
  const int64_t from = std::max<int64_t>(0, -int64_t{first});
  // With first = 12030 only two words fit. A first beyond the buffer makes this bound negative, so
  // the loop does not run.
  const int64_t to = std::min<int64_t>(static_cast<int64_t>(words.size()), int64_t{kRawSize} - first);
  uint8_t* ch1 = m_pRawCh1.get();
  uint8_t* ch2 = m_pRawCh2.get();
  for (int64_t j = from; j < to; ++j) {
    ch1[first + j] = Sample(static_cast<uint8_t>(words[j] & 0xFF));
    ch2[first + j] = Sample(static_cast<uint8_t>(words[j] >> 8));
  }
}

// Stores the byte unchanged, so a 0 empties the place, and writes even while a raw transfer is
// requested.
void CScopeGraph::PutRawCh1(int i, uint8_t b) { Put(m_pRawCh1.get(), kRawSize, i, b); }

void CScopeGraph::PutRawCh2(int i, uint8_t b) { Put(m_pRawCh2.get(), kRawSize, i, b); }

// Unlike StoreSampleCh1, does not look at the raw transfer request. Successive calls with
// different phases interleave: with kind 1, phase 0 fills the even places and phase 1 the odd
// ones.
void CScopeGraph::PutRawCh1Phase(int i, uint8_t b, int kind, int16_t phase) {
  Put(m_pRawCh1.get(), kRawSize, PhaseIndex(i, kind, phase), Sample(b));
}

void CScopeGraph::PutRawCh2Phase(int i, uint8_t b, int kind, int16_t phase) {
  Put(m_pRawCh2.get(), kRawSize, PhaseIndex(i, kind, phase), Sample(b));
}

void CScopeGraph::PutZoomRawCh1(int i, uint8_t b) { Put(m_pZoomRawCh1.get(), kZoomRawSize, i, Sample(b)); }

void CScopeGraph::PutZoomRawCh2(int i, uint8_t b) { Put(m_pZoomRawCh2.get(), kZoomRawSize, i, Sample(b)); }

// Goes to Put directly, because Sample would turn the 0 into 1 and the place would count as
// holding a sample.
void CScopeGraph::PutZoomNoSample(int i) {
  Put(m_pZoomRawCh1.get(), kZoomRawSize, i, 0);
  Put(m_pZoomRawCh2.get(), kZoomRawSize, i, 0);
}

// Any window other than 0 selects the zoom set. Only raw bytes change: the placements and the
// display codes keep their values, so they must be brought up to date separately.
void CScopeGraph::StoreOwnSamples(int window, int first, std::span<const uint16_t> words) {
  OwnSamples& own = *m_pOwnSamples[window == 0 ? 0 : 1];
  for (size_t i = 0; i < words.size(); ++i) {
    const int64_t at = int64_t{first} + static_cast<int64_t>(i);
    Put(own.raw[0].data(), OwnSamples::kPoints, at, Sample(static_cast<uint8_t>(words[i] & 0xFF)));
    Put(own.raw[1].data(), OwnSamples::kPoints, at, Sample(static_cast<uint8_t>(words[i] >> 8)));
  }
}

void CScopeGraph::PutZoomRawCh1Phase(int i, uint8_t b, int kind, int16_t phase) {
  Put(m_pZoomRawCh1.get(), kZoomRawSize, PhaseIndex(i, kind, phase), Sample(b));
}

void CScopeGraph::PutZoomRawCh2Phase(int i, uint8_t b, int kind, int16_t phase) {
  Put(m_pZoomRawCh2.get(), kZoomRawSize, PhaseIndex(i, kind, phase), Sample(b));
}

// The same length serves all four records, so zoom bytes from 12032 on keep their values;
// ClearBuffers zeroes the zoom records in full.
void CScopeGraph::ClearRawBuffers() {
  std::lock_guard lock(g_csHardware);  // also called from the GUI thread
  // The list holds addresses because a unique_ptr cannot be copied into it.
  for (auto* raw : {&m_pRawCh1, &m_pRawCh2, &m_pZoomRawCh1, &m_pZoomRawCh2}) std::fill_n(raw->get(), kRawSize, 0);
}

// The math backups are untouched, so a later RestoreTraceBackup brings the saved math trace back.
void CScopeGraph::ClearMathTraces() {
  std::lock_guard lock(g_csHardware);  // also called from the GUI thread
  std::fill_n(m_pTraceMath.get(), kTracePoints, 0);
  std::fill_n(m_pZoomTraceMath.get(), kTracePoints, 0);
}

// Clears the backups too, so a RestoreTraceBackup afterwards yields empty traces. The average
// sums, recalled traces and own samples are kept; ResetAverage clears the sums.
void CScopeGraph::ClearBuffers() {
  std::lock_guard lock(g_csHardware);  // also called from the GUI thread
  platform::DebugWrite(">>> Deleted SrcData & PrintData\r\n");
  std::fill_n(m_pRawCh1.get(), kRawSize, 0);
  std::fill_n(m_pRawCh2.get(), kRawSize, 0);
  std::fill_n(m_pZoomRawCh1.get(), kZoomRawSize, 0);
  std::fill_n(m_pZoomRawCh2.get(), kZoomRawSize, 0);
  for (auto* trace : {&m_pTraceCh1, &m_pTraceCh2, &m_pTraceMath, &m_pZoomTraceCh1, &m_pZoomTraceCh2, &m_pZoomTraceMath,
                      &m_pBackupTraceCh1, &m_pBackupTraceCh2, &m_pBackupTraceMath, &m_pBackupZoomTraceCh1,
                      &m_pBackupZoomTraceCh2, &m_pBackupZoomTraceMath}) {
    // Only the 12000 display points are zeroed, though the channel traces are allocated with 24000
    // codes.
    std::fill_n(trace->get(), kTracePoints, 0);
  }
  // Still under the lock, so another holder of it never finds the buffers emptied with the flag
  // still set.
  GetHardware().m_bNormalRecord = 0;
}

// Copies all 12000 points whatever the record length in use.
void CScopeGraph::SaveTraceBackup() {
  std::copy_n(m_pTraceCh1.get(), kTracePoints, m_pBackupTraceCh1.get());
  std::copy_n(m_pTraceCh2.get(), kTracePoints, m_pBackupTraceCh2.get());
  std::copy_n(m_pTraceMath.get(), kTracePoints, m_pBackupTraceMath.get());
  CSettingArchive& settings = GetSettingArchive();
  CHardware& hardware = GetHardware();
  // The codes mean voltages and times only at the scale they were taken at, so these indexes have
  // to be stored together with the traces.
  hardware.m_nBackupVoltIndexCh1 = settings.m_Channel1.m_nVoltIndex;
  hardware.m_nBackupVoltIndexCh2 = settings.m_Channel2.m_nVoltIndex;
  hardware.m_nBackupTimeBaseIndex = settings.m_nTimeBaseIndex;
  // Outside zoom mode the zoom backups keep whatever an earlier save or clear left there.
  if (settings.GetAcquisitionMode() != kModeZoom) return;
  std::copy_n(m_pZoomTraceCh1.get(), kTracePoints, m_pBackupZoomTraceCh1.get());
  std::copy_n(m_pZoomTraceCh2.get(), kTracePoints, m_pBackupZoomTraceCh2.get());
  std::copy_n(m_pZoomTraceMath.get(), kTracePoints, m_pBackupZoomTraceMath.get());
}

// Returns the codes only: the volts/division and time-base indexes kept by the save are not
// written back to the settings.
void CScopeGraph::RestoreTraceBackup() {
  std::copy_n(m_pBackupTraceCh1.get(), kTracePoints, m_pTraceCh1.get());
  std::copy_n(m_pBackupTraceCh2.get(), kTracePoints, m_pTraceCh2.get());
  std::copy_n(m_pBackupTraceMath.get(), kTracePoints, m_pTraceMath.get());
  // Tests the mode as it is now, not as it was at the save. If zoom mode was entered in between,
  // the zoom traces receive an older zoom backup, or zeros if none was made.
  if (GetSettingArchive().GetAcquisitionMode() != kModeZoom) return;
  std::copy_n(m_pBackupZoomTraceCh1.get(), kTracePoints, m_pZoomTraceCh1.get());
  std::copy_n(m_pBackupZoomTraceCh2.get(), kTracePoints, m_pZoomTraceCh2.get());
  std::copy_n(m_pBackupZoomTraceMath.get(), kTracePoints, m_pZoomTraceMath.get());
}
