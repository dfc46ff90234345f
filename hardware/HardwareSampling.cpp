// The sampling thread: programs the acquisition FPGA from the settings, arms it, waits
// for the acquisition or a setting change, reads the record out of the data port into
// the trace store and hands it to the processing.
//
// Threading: everything here runs on the sampling thread, except WaitAcquisitionIdle and
// ReadRawBlock, which other threads call; they only poll the shared atomic words. The
// trace store and the FPGA's read-out registers change only while g_csHardware is held.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <span>
#include <type_traits>
#include <utility>

#include "hardware/Channel.h"
#include "hardware/Hardware.h"
#include "hardware/HardwareInternal.h"
#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/ThreadName.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"
#include "shell/UsbManager.h"
#include "trace/TraceSteps.h"

using namespace hardware_area;

namespace {

// Window A registers written here.
constexpr DWORD kControl = 0x10, kClockHigh = 0x20, kClockLow = 0x24, kTriggerPosHigh = 0x30, kTriggerPosLow = 0x34,
                kHoldoffHigh = 0x50, kHoldoffLow = 0x54, kCommand = 0x60, kDecimation = 0x64, kStartHigh = 0x70,
                kStartLow = 0x74, kTmsr = 0x90;
// Window C registers read here.
constexpr DWORD kDataPort = 0x10, kCounterHigh = 0x24, kCounterLow = 0x26, kTdc = 0x50, kTrigAddrHigh = 0x58,
                kTrigAddrLow = 0x5C, kStatus = 0x60;
// Status bits.
constexpr WORD kPreLocked = 0x100, kTriggered = 0x400, kDataReady = 0x800, kRecordFull = 0x1000;
constexpr WORD kLockPulse = 0x4000, kStartPulse = 0x2000;
constexpr WORD kTdcLimit = 65500;
constexpr int kLockPolls = 1000, kLockTries = 3;
constexpr int kRawBlock = 10000;
constexpr int kFillingIndex = 22;  // 50 ms/div and slower: a record is read as it fills

bool Is2G() { return Settings().GetModelFlag() != 0; }
bool IsRunning() { return Settings().m_bRunning != 0; }
bool IsRoll() { return Settings().GetAcquisitionMode() == kModeRoll; }
bool IsShortRecordType() {
  const int type = Settings().m_nAcquireType;
  return type == 0 || type == 2 || type == 4;
}
WORD Low16(double value) { return static_cast<WORD>(static_cast<int64_t>(value) & 0xFFFF); }

// The points of a record still filling, 12000 a record (1000 a division), as many as the
// trigger address says: the record's finest points.
int32_t FineFilledPoints(int32_t address) { return address / (Is2G() ? 50 : 5); }
constexpr int32_t kFinePointsPerDivision = 1000;

// The display points of a record still filling.
int32_t FilledPoints(int32_t address) {
  int32_t points = FineFilledPoints(address);
  if (IsShortRecordType()) points /= 10;
  return static_cast<int16_t>(points);
}

// n words of the data port, read in blocks, into store(i, channel 1 byte, channel 2 byte)
// word by word, or into store(first, words) a block at a time.
template <typename Store>
void ReadDataPort(CDaqDevice& daq, int n, Store store) {
  constexpr int kBlock = 1024;
  std::array<WORD, kBlock> words;
  for (int first = 0; first < n; first += kBlock) {
    const int count = std::min(kBlock, n - first);
    const std::span<WORD> block(words.data(), static_cast<size_t>(count));
    daq.ReadWindowC(kDataPort, block);
    if constexpr (std::is_invocable_v<Store&, int, std::span<const WORD>>) {
      store(first, std::span<const WORD>(block));
    } else {
      for (int i = 0; i < count; ++i) store(first + i, static_cast<uint8_t>(words[i] & 0xFF), static_cast<uint8_t>(words[i] >> 8));
    }
  }
}

// One read-out of the data port: start address, decimation and the read-out command,
// then the data-ready check.
class ReadOutFrame {
 public:
  ReadOutFrame(CHardware& hw, WORD startHigh, WORD startLow, WORD decimation) : m_hw(hw) {
    hw.Daq().WriteWindowA(kStartHigh, startHigh);
    hw.Daq().WriteWindowA(kStartLow, startLow);
    hw.Daq().WriteWindowA(kDecimation, decimation);
    hw.Daq().WriteWindowA(kCommand, hw.BuildAcquisitionCommand(TRUE));
  }
  ~ReadOutFrame() { m_hw.Daq().WriteWindowA(kCommand, m_hw.BuildAcquisitionCommand(FALSE)); }
  ReadOutFrame(const ReadOutFrame&) = delete;
  ReadOutFrame& operator=(const ReadOutFrame&) = delete;

  // True when the data-ready bit came within the poll count; else the failure line is
  // logged (and, with `dot`, a "." for every poll without it).
  bool DataReady(const char* failLine, bool dot = false) {
    const int polls = m_hw.GetReadyPollCount();
    for (int i = 0; i < polls; ++i) {
      if (m_hw.Daq().ReadWindowC(kStatus) & kDataReady) return true;
      if (dot) platform::DebugWrite(".");
    }
    platform::DebugWrite(failLine);
    return false;
  }
  // n points of the data port into store(i, channel 1 byte, channel 2 byte), when at
  // least one channel is shown.
  template <typename Store>
  void ReadPoints(int n, Store store) {
    if (m_hw.GetShownChannelCount() > 0) ReadDataPort(m_hw.Daq(), n, store);
  }

 private:
  CHardware& m_hw;
};

// The screen's columns (and work points).
constexpr double kWorkColumns = 600.0;
// The decimation register's largest value.
constexpr double kLargestDecimation = 0xFFFF;
// The read-out command's bit of the fast-sampling range, whose read-outs give one point a
// decimation step (two otherwise).
constexpr WORD kFastSamplingRead = 0x0040;

// Whether a read-out gives two points a decimation step.
bool PairedRead(CHardware& hw) { return !(hw.BuildAcquisitionCommand(TRUE) & kFastSamplingRead); }

// n points of a single-phase read-out (kind 0) from the start address halves at
// decimation `skip` into store(i, ch1 byte, ch2 byte) or store(first, words), as
// ReadOutFrame::ReadPoints; missing(i) for a point beyond the record of `length`
// addresses: the acquisition memory past the record's end holds no sample of it (a
// stopped record viewed finer near its end reads there). A skip within the register's 16
// bits is one frame. Beyond them (a stopped record viewed many steps coarser: the 2 GS/s
// model's record at 100 us/div six steps coarser is read at 100,000), written cut to its
// low bits it would read the points a fraction of their spacing apart and draw a part of
// the record as the whole: each point is read in a frame of its own at its address
// instead. False when a frame's data did not come ready.
template <typename Store, typename Missing>
bool ReadSinglePhase(CHardware& hw, WORD startHigh, WORD startLow, double skip, int n, DWORD length,
                     const char* failLine, Store store, Missing missing) {
  const int64_t start = int64_t{startHigh} << 16 | startLow;
  const bool wide = skip > kLargestDecimation;
  // The decimation as the board steps by it: a read-out of two points a step (the fast
  // sampling bit clear) moves half a step a point.
  const int64_t decimation = wide ? static_cast<int64_t>(skip) : std::max<int64_t>(1, Low16(skip));
  const bool paired = PairedRead(hw) && decimation > 1;
  const auto addressOf = [&](int i) { return start + (paired ? i * decimation / 2 : i * decimation); };
  int inside = 0;  // the points within the record
  while (inside < n && addressOf(inside) < static_cast<int64_t>(length)) ++inside;
  for (int i = inside; i < n; ++i) missing(i);
  if (!wide) {
    ReadOutFrame frame(hw, startHigh, startLow, static_cast<WORD>(decimation));
    const bool ready = frame.DataReady(failLine);
    frame.ReadPoints(inside, store);
    return ready;
  }
  bool ready = true;
  for (int i = 0; i < inside; ++i) {
    const int64_t address = addressOf(i);
    ReadOutFrame frame(hw, static_cast<WORD>(address >> 16), static_cast<WORD>(address & 0xFFFF), 1);
    if (!frame.DataReady(failLine)) ready = false;
    if constexpr (std::is_invocable_v<Store&, int, std::span<const WORD>>) {
      frame.ReadPoints(1, [&](int, std::span<const WORD> word) { store(i, word); });
    } else {
      frame.ReadPoints(1, [&](int, uint8_t ch1, uint8_t ch2) { store(i, ch1, ch2); });
    }
  }
  return ready;
}

// Read-out phases of a read-out kind: 1 for kind 0, 2 for kinds 1 and 2, 4 for kind 3.
int PhaseCount(int kind) { return kind == 3 ? 4 : kind == 1 || kind == 2 ? 2 : 1; }

// n points of a single-phase read-out of a record the board still fills, from the start
// address halves at decimation `skip`, as ReadSinglePhase reads them (within 16 bits):
// missing(i) for a point past the record's `length` addresses, the rest into
// store(0, words). `kept` is what the last such read took (see CHardware::KeptRead): of the
// same record, start, decimation and read-out form, its points whose addresses the board
// had all filled then are not read again, and the read-out starts after them (at a step:
// a paired read-out's two points are a step's); `filled` is the board's write address now.
// A read that must not keep (a stopped or a roll record, whose memory still moves) forgets
// what was kept. False when the data did not come ready.
template <typename Store, typename Missing>
bool ReadFillingPoints(CHardware& hw, CHardware::KeptRead& kept, bool keep, WORD startHigh, WORD startLow, WORD skip,
                       int n, int64_t length, int64_t filled, const char* failLine, Store store, Missing missing) {
  const int64_t start = int64_t{startHigh} << 16 | startLow;
  const int64_t decimation = std::max<int64_t>(1, skip);
  const bool paired = PairedRead(hw) && decimation > 1;
  const auto addressOf = [&](int64_t i) { return start + (paired ? i * decimation / 2 : i * decimation); };
  int inside = 0;
  while (inside < n && addressOf(inside) < length) ++inside;
  for (int i = inside; i < n; ++i) missing(i);
  const CHardware::KeptRead::Form form{hw.m_nRecordStarts, start, decimation, hw.BuildAcquisitionCommand(TRUE)};
  const bool shown = hw.GetShownChannelCount() > 0;
  int64_t reused = 0;
  // (a write address behind the last read's: the memory was written again from its start)
  if (keep && shown && kept.form == form && filled >= kept.filled)
    reused = std::min({kept.settled, static_cast<int64_t>(kept.words.size()), int64_t{inside}});
  if (paired) reused -= reused % 2;
  const int64_t first = reused < inside ? addressOf(reused) : start;
  ReadOutFrame frame(hw, static_cast<WORD>(first >> 16 & 0xFFFF), static_cast<WORD>(first & 0xFFFF), skip);
  const bool ready = frame.DataReady(failLine);
  kept.words.resize(static_cast<size_t>(inside));
  if (reused < inside) {
    frame.ReadPoints(inside - static_cast<int>(reused), [&](int at, std::span<const WORD> words) {
      std::copy(words.begin(), words.end(), kept.words.begin() + reused + at);
    });
  }
  if (shown) store(0, std::span<const WORD>(kept.words));
  // A step's points (a Peak-detect step's extremes) stand once its last address is filled.
  const int64_t settledSteps = std::max<int64_t>(0, (filled - start) / decimation);
  kept.form = keep && shown && ready ? form : CHardware::KeptRead::Form{};
  kept.settled = paired ? 2 * settledSteps : settledSteps;
  kept.filled = filled;
  return ready;
}

}  // namespace

// ===== Full programming

void CHardware::WriteProgrammingRegisters(const char* line) {
  const CSettingArchive& s = Settings();
  const WORD control = BuildControlWord();
  m_dwControlWord = control;
  m_Daq.WriteWindowA(kControl, control);
  m_Daq.WriteWindowA(kTmsr, s.m_TriggerModeRegister);
  m_Daq.WriteWindowA(kClockHigh, GetClockDivider(0));
  m_Daq.WriteWindowA(kClockLow, GetClockDivider(1));
  DWORD position = GetTriggerPosition();
  if (!line) {
    // The re-programming on request places the trigger without the interleave correction.
    const DWORD length = GetRecordLength();
    const int64_t p = static_cast<int64_t>(s.GetDelayClamped() * 20.0 * GetReadSkipRatio(TRUE)) + length / 2;
    position = static_cast<DWORD>(s.GetDelay() > 0.0 && static_cast<uint64_t>(p) > length ? length : p);
  } else {
    platform::DebugPrintf(line, static_cast<unsigned>(position >> 16), static_cast<unsigned>(position & 0xFFFF));
  }
  m_Daq.WriteWindowA(kTriggerPosHigh, position >> 16);
  m_Daq.WriteWindowA(kTriggerPosLow, position & 0xFFFF);
  const bool is2G = Is2G();
  const bool slow = s.m_nTimeBaseIndex >= (is2G ? 16 : 13);
  m_I2c.WriteI2CDevice58(is2G ? 70 : 102, slow ? 64 : 144, 4);
}

bool CHardware::RecordStale(const AcquisitionPass& pass) const {
  return !NoteStands(pass.recordChanges, m_nSettingChanges) && IsRunning() && !IsRoll();
}

bool CHardware::FreeRecordDropped(AcquisitionPass& pass) {
  const CSettingArchive& s = Settings();
  // Records that only the screen and its readouts take: no calibration or auto-scale reads
  // each of them, and the record is whole at every pass (below 50 ms/div).
  const bool calibrating = s.m_bSelfCalRunning || s.m_bTdcCalDone || m_SelfCal[0].m_nCalMode != 0 ||
                           m_SelfCal[1].m_nCalMode != 0 || m_SelfCalCheck.m_nCalMode != 0;
  const bool screenOnly = !calibrating && !s.m_bAutoScaleTracking && !s.m_bAutoScaleBusy && !m_bDrawPaused &&
                          g_nForceRefresh == 0 &&
                          s.m_nTimeBaseIndex < kFillingIndex && m_bRecordComplete == 1;
  if (!IsRunning() || IsRoll() || s.m_nTriggerMode != kSweepAuto || !screenOnly || !ReadoutsShown()) return false;
  {
    std::lock_guard lock(g_csHardware);
    if (m_Daq.ReadWindowC(kStatus) & kTriggered) return false;
  }
  if (!MeasurementDue()) return true;
  pass.freeRunning = true;
  return false;
}

void CHardware::ProgramAcquisition() {
  // Read before the settings are: a change that comes while they are read makes the
  // records of this programming stale.
  m_nProgrammedChanges = m_nSettingChanges;
  m_bMeasureFirstRecord = IsRunning();
  m_bRecordComplete = 1;
  m_bPrevRecordComplete = 0;
  if (IsRunning() || m_b2GSCalRequest) {
    WriteProgrammingRegisters(">>> 5. Start TriggerPosition SETTING[0x%x 0x%x]\r\n");
  }
  if (!m_bUsbStarted) {
    GetUsbManager().StartNotifyThreads();
    platform::Sleep(500);
    Settings().SetUsbMode(m_nUsbModeAtStart);
    m_bUsbStarted = 1;
  }
  if (m_b2GSCalRequest == 1) Run2GSCalibration();
}

void CHardware::Run2GSCalibration() {
  CSettingArchive& s = Settings();
  platform::DebugWrite(">>> 1 TIME 2GS CAL \r\n");
  const int shown1 = s.m_Channel1.m_bShow, shown2 = s.m_Channel2.m_bShow;
  const int index = s.m_nTimeBaseIndex;
  if (!shown1) s.SetChannelShow(0, 1);
  if (shown2) s.SetChannelShow(1, 0);
  s.SetTimeBaseHw(0);
  const uint8_t fine1 = s.m_Channel1.GetActiveFineGain(s.m_Channel1.m_nVoltIndex);
  const uint8_t fine2 = s.m_Channel2.GetActiveFineGain(s.m_Channel2.m_nVoltIndex);
  s.SetChannelGainFineHw(0, 156);
  s.SetChannelGainFineHw(1, 156);
  m_SelfCalCheck.Calibrate2GS();
  m_b2GSCalRequest = 0;
  platform::Sleep(50);
  s.SetChannelGainFineHw(0, fine1);
  s.SetChannelGainFineHw(1, fine2);
  s.SetChannelShow(0, shown1);
  s.SetChannelShow(1, shown2);
  s.SetTimeBaseHw(index);
  GetScopeView().UpdateStatusBar();
}

// ===== Arming

void CHardware::WriteAdcRegisters() {
  const CSettingArchive& s = Settings();
  m_Spi.WriteAdcRegister(0, GetAdcModeWord(), 1);
  const bool fast = s.m_nTimeBaseIndex <= (Is2G() ? 15 : 12);
  m_Spi.WriteAdcRegister(7, static_cast<WORD>((fast ? s.m_nDrdaFast : s.m_nDrdaSlow) & 0xFFFF), 1);
}

void CHardware::PulseControlBit(WORD bit) {
  uint32_t word = m_dwControlWord & ~uint32_t{bit};
  m_Daq.WriteWindowA(kControl, word);
  m_Daq.WriteWindowA(kControl, word | bit);
  m_Daq.WriteWindowA(kControl, word);
  m_dwControlWord = word;
}

void CHardware::PreLockWait() {
  for (int i = 0; i < kLockPolls; ++i) {
    if (m_Daq.ReadWindowC(kStatus) & kPreLocked) return;
    platform::Sleep(0);
  }
  platform::DebugWrite("Pre Locking Fail, Please check hardware!\r\n");
}

void CHardware::LockWait() {
  const WORD mask = Settings().m_nTimeBaseIndex < 10 ? 0x01B0 : 0x0170;
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    PulseControlBit(kLockPulse);
    platform::Sleep(0);
    for (int i = 0; i < kLockPolls; ++i) {
      if ((m_Daq.ReadWindowC(kStatus) & mask) == mask) return;
      platform::Sleep(0);
    }
  }
  platform::DebugWrite("Locking Fail, Please check hardware!\r\n");
}

// ===== Single arms

CHardware::SingleArmSetup::SingleArmSetup(CHardware& hw) : m_hw(hw) { m_hw.m_nSingleArms += kStepBegun + 1; }

CHardware::SingleArmSetup::~SingleArmSetup() { --m_hw.m_nSingleArms; }

bool CHardware::OfStandingArm(uint64_t stamp) const {
  return NoteStands(stamp, m_nSingleArms);
}

void CHardware::StartSingleShot() {
  SingleArmSetup arm(*this);
  Settings().SetRunStop(1);
  ForceTriggerPositionSetting();
  m_Overlay.ClearBuffers();
}

void CHardware::ArmAndStart() {
  // A completion signalled before this arming is that of an acquisition no wait took (one
  // a setting change abandoned, completing while the registers were written anew): left
  // set, it would end the coming wait at once, and the pass would read this acquisition
  // before it has completed (in Normal sweep, untriggered: the screen kept the last trace
  // taken at the old delay and its readouts read it). Disarmed first, the abandoned
  // acquisition signals nothing more.
  m_Daq.ArmAcquisition(false);
  platform::WaitForSingleObject(m_hSampleEvent, 0);
  m_Daq.ArmAcquisition(true);
  platform::Sleep(0);
  m_Daq.WriteWindowA(kCommand, BuildAcquisitionCommand(FALSE));
  PulseControlBit(kStartPulse);
  ++m_nRecordStarts;
}

// ===== One pass

std::vector<unsigned char> CHardware::StoppedPassInputs() const {
  const auto* settings = reinterpret_cast<const unsigned char*>(&Settings());
  std::vector<unsigned char> inputs(settings, settings + sizeof(CSettingArchive));
  const double doubles[] = {m_dStoppedPan, m_dZoomPan, m_dZoomPanSteps};
  const int32_t words[] = {m_nStoppedShiftCh1, m_nStoppedShiftCh2, m_nStoppedPanSteps, m_nStoppedVoltStepsCh1,
                           m_nStoppedVoltStepsCh2, m_bKeyAdjusting, m_bSingleRestart, m_bNormalRecord,
                           m_bSlowRunToggle, m_bRollKeyApply, m_bHorizCalRunning, m_nClearToggle};
  const auto append = [&](const auto& values) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&values);
    inputs.insert(inputs.end(), bytes, bytes + sizeof values);
  };
  append(doubles);
  append(words);
  return inputs;
}

void CHardware::OwePass(DWORD tick) {
  const DWORD now = platform::GetTickCount();
  // Ticks are compared as distances from now, so the wrap of the count does no harm.
  if (!m_bPassOwed || tick - now < m_dwPassOwedTick - now) m_dwPassOwedTick = tick;
  m_bPassOwed = true;
}

CHardware::PassEnd CHardware::RestWhileStopped() {
  const bool quiet = std::exchange(m_bQuietPass, true);
  const auto busy = [this] { return IsRunning() || IsRoll() || g_nForceRefresh > 0 || m_bDrawPaused; };
  m_bNewsPass = true;
  if (!quiet || busy()) return PassEnd::kNextPass;
  const platform::EventHandle events[] = {m_hKeyPadEvent.load(), m_hStopThreads, m_hStoppedNews};
  for (;;) {
    if (busy() || StoppedPassInputs() != m_lastPassInputs) return PassEnd::kNextPass;
    const DWORD now = platform::GetTickCount();
    const DWORD sinceLast = now - m_dwLastPassTick;
    DWORD rest = sinceLast < kStoppedRefreshMs ? kStoppedRefreshMs - sinceLast : 0;
    m_bNewsPass = m_bPassOwed;
    if (m_bPassOwed) {
      const DWORD owed = m_dwPassOwedTick - now;
      rest = owed > kStoppedRefreshMs ? 0 : std::min(rest, owed);  // a tick behind now is due
    }
    if (rest == 0) return PassEnd::kNextPass;
    m_bNewsPass = true;
    switch (platform::WaitForMultipleObjects(events, false, rest)) {
      case platform::WAIT_OBJECT_0: return PassEnd::kReprogram;
      case platform::WAIT_OBJECT_0 + 1: return PassEnd::kStop;
      default: break;
    }
  }
}

CHardware::PassEnd CHardware::RestWhileFilling() {
  CSettingArchive& s = Settings();
  const auto filling = [&] {
    return IsRunning() && !IsRoll() && !m_bDrawPaused && g_nForceRefresh == 0 && m_bRecordComplete == 0 &&
           s.m_nTimeBaseIndex >= kFillingIndex;
  };
  const platform::EventHandle events[] = {m_hKeyPadEvent.load(), m_hStopThreads, m_hStoppedNews, m_hFrameAsked};
  // A rest that lets no read go: no frame waits for the loop until it rests here again.
  const auto leave = [this](PassEnd end) {
    AnswerFrameAsks();
    return end;
  };
  while (filling()) {
    // A column of the finest pane shown, in the record's finest points (one at the least),
    // and the time the board takes to fill one of those points.
    const double divisionSeconds = s.GetTimeDivision(s.m_nTimeBaseIndex);
    double step = kFinePointsPerDivision / (kWorkColumns / 12.0);
    if (s.GetAcquisitionMode() == kModeZoom) {
      const double zoomed = s.GetTimeDivision(s.CalcOffsetTimeBaseIndex()) / divisionSeconds;
      if (zoomed > 0.0 && zoomed < 1.0) step *= zoomed;
    }
    const int32_t columnPoints = std::max(1, static_cast<int32_t>(step));
    WORD status = 0;
    int32_t points = 0;
    {
      std::lock_guard lock(g_csHardware);
      status = m_Daq.ReadWindowC(kStatus);
      points = FineFilledPoints(ComposeTriggerAddress(m_Daq.ReadWindowC(kTrigAddrHigh), m_Daq.ReadWindowC(kTrigAddrLow)));
    }
    const bool newColumn = m_nRestPoints < 0 || points / columnPoints != m_nRestPoints / columnPoints;
    // Frames wait for the loop only while a new column waits for them: one that asks while
    // none has filled draws what the store holds, and wakes no rest.
    if (newColumn) {
      m_bAnswersFrames = true;
    } else {
      AnswerFrameAsks();
    }
    const bool asked = m_nFrameAsks != m_nFrameAnswers;
    const DWORD sinceRead = platform::GetTickCount() - m_dwRestReadTick;
    // (the pass that reads answers the asks)
    const bool readDue = newColumn && (asked || sinceRead >= kUnaskedFillingReadMs);
    if ((status & kRecordFull) || readDue) return PassEnd::kNextPass;
    // Until the board is due to have filled the next column: the point it fills now may be
    // all but full, so the rest ends no later than the column, at the cost of a look more.
    // With a new column waiting for a frame: until the record is due to be full, or a read
    // is due unasked.
    const double pointMs = divisionSeconds * 1000.0 / kFinePointsPerDivision;
    double dueMs = 0.0;
    if (newColumn) {
      const int32_t left = FineFilledPoints(static_cast<int32_t>(GetLatchedRecordLength())) - points;
      dueMs = std::min(static_cast<double>(left) * pointMs, static_cast<double>(kUnaskedFillingReadMs - sinceRead));
    } else {
      dueMs = static_cast<double>((points / columnPoints + 1) * columnPoints - points - 1) * pointMs;
    }
    const double rest = std::isfinite(dueMs) ? std::clamp(std::ceil(dueMs), 1.0, double{kStoppedRefreshMs}) : 1.0;
    switch (platform::WaitForMultipleObjects(events, false, static_cast<DWORD>(rest))) {
      case platform::WAIT_OBJECT_0: return leave(PassEnd::kReprogram);
      case platform::WAIT_OBJECT_0 + 1: return leave(PassEnd::kStop);
      case platform::WAIT_OBJECT_0 + 2: return PassEnd::kNextPass;
      default: break;
    }
  }
  return leave(PassEnd::kNextPass);
}

void CHardware::AnswerFrameAsks() {
  // Stopped answering before the last answer: a frame that asked before it saw the loop
  // answer is answered here; one that asks after it sees that no answer comes.
  m_bAnswersFrames = false;
  const uint32_t asks = m_nFrameAsks;
  if (m_nFrameAnswers.exchange(asks) != asks) platform::SetEvent(m_hFrameAnswered);
}

void CHardware::AwaitFrameRecord() {
  const uint32_t ask = ++m_nFrameAsks;
  if (!m_bAnswersFrames) return;
  platform::SetEvent(m_hFrameAsked);
  const DWORD start = platform::GetTickCount();
  const auto answered = [&] { return static_cast<int32_t>(m_nFrameAnswers - ask) >= 0; };
  while (!answered()) {
    const DWORD waited = platform::GetTickCount() - start;
    if (waited >= CHardwareOverlay::kFrameInterval ||
        platform::WaitForSingleObject(m_hFrameAnswered, CHardwareOverlay::kFrameInterval - waited) !=
            platform::WAIT_OBJECT_0)
      return;
  }
}

CHardware::PassEnd CHardware::RunSamplingPass() {
  CSettingArchive& s = Settings();
  // However the pass ends, the frames that asked for its record are answered; the next
  // rest on a filling record answers again.
  struct Answer {
    CHardware& hw;
    ~Answer() { hw.AnswerFrameAsks(); }
  } const answer{*this};
  // What a stopped pass starts from: what it changes itself (a math or FFT fit's scale, a
  // tracking step) makes the next pass.
  if (!IsRunning()) {
    m_lastPassInputs = StoppedPassInputs();
    m_nArmingStamp = kNoArming;
  }
  AcquisitionPass pass;
  std::unique_lock lock(g_csHardware);
  dAcquisitionStep = 1;
  bool armed = false;
  const auto arm = [&] {
    // (the count read before the arming: an arm set up after this look makes the arming
    // one of the time before it)
    m_nArmingStamp = m_nSingleArms;
    m_nArmedChanges = m_nProgrammedChanges;
    ArmAndStart();
    armed = true;
  };
  if (m_bReprogram.exchange(0) && IsRunning()) {
    WriteProgrammingRegisters(nullptr);
    WriteAdcRegisters();
    LockWait();
    arm();
  }
  if (IsRunning() && m_bRecordComplete == 1) {
    WriteAdcRegisters();
    dAcquisitionStep = 2;
    if (s.m_nTimeBaseIndex < 5) PreLockWait();
    LockWait();
    dAcquisitionStep = 3;
    arm();
    if (s.m_nTimeBaseIndex >= 25) m_bLongAcquisition = 1;
  }
  lock.unlock();
  dAcquisitionStep = 8;

  // A pass waits only for an acquisition it armed: one that started stopped and finds the
  // sweep running now (a new single shot) has none to wait for, and would wait for ever.
  DWORD woken = platform::WAIT_OBJECT_0 + 1;  // as if the acquisition had completed
  if (armed && !IsRoll() && !m_bDrawPaused && IsRunning() && m_bRecordComplete) {
    const platform::EventHandle events[] = {m_hKeyPadEvent.load(), m_hSampleEvent.load(), m_hStopThreads};
    woken = platform::WaitForMultipleObjects(events, false, INFINITE);
  }
  if (platform::WaitForSingleObject(m_hStopThreads, 0) == platform::WAIT_OBJECT_0) return PassEnd::kStop;
  lock.lock();
  dAcquisitionStep = 9;
  const bool forced = g_nForceRefresh > 0;
  if (forced) m_bQuietPass = false;
  if (woken == platform::WAIT_OBJECT_0 && !forced) return PassEnd::kReprogram;
  bool completed = true;
  if (woken != platform::WAIT_OBJECT_0 && woken != platform::WAIT_OBJECT_0 + 1 && !forced) {
    platform::DebugPrintf("Exception / %s(%d) / %s\r\n", "Hardware", 3188, "SamplingThread");
    completed = false;
  }
  if (completed) {
    m_Daq.ArmAcquisition(false);
    m_bLongAcquisition = 0;
    if (platform::WaitForSingleObject(m_hKeyPadEvent.load(), 0) == platform::WAIT_OBJECT_0) return PassEnd::kReprogram;
    dAcquisitionStep = 10;
    if (s.m_bSettingChanged) {
      s.m_bSettingChanged = 0;
      const bool holdoff = s.m_nHoldoff > 6;
      if (holdoff) {
        m_Daq.WriteWindowA(kHoldoffHigh, static_cast<DWORD>(s.m_nHoldoff) >> 16);
        m_Daq.WriteWindowA(kHoldoffLow, static_cast<DWORD>(s.m_nHoldoff) & 0xFFFF);
      }
      m_Daq.WriteWindowA(kTmsr, holdoff ? s.m_TriggerModeRegister | 0x400u : s.m_TriggerModeRegister & ~0x400u);
      s.SetTmsrBit10(holdoff);
    }
  }
  lock.unlock();
  if (completed && g_nSkipCount > 0 && g_nForceRefresh == 0) {
    --g_nSkipCount;
    completed = false;
    if (!IsRunning()) OwePass(platform::GetTickCount());  // the stopped record waits for no acquisition
  }
  // A free-running record the measurement would not read is dropped unread (see HoldFrame).
  if (completed && FreeRecordDropped(pass)) completed = false;
  if (completed) {
    m_bPassOwed = false;
    dAcquisitionStep = 11;
    lock.lock();
    if (g_nForceRefresh > 0) platform::DebugPrintf(">>> g_nForceRefresh : %d \r\n", static_cast<int>(--g_nForceRefresh));
    m_Overlay.m_nRecordLength = s.m_nRecordLength;
    if (IsRoll()) platform::Sleep(10);
    ReadOut(pass);
    lock.unlock();
    m_nStatusFlag2000 = m_Daq.ReadWindowC(kStatus) & 0x2000;
    dAcquisitionStep = 23;
    ServeRawTransfer();
    EndSingleSweep(pass);
    TriggerColumnBookkeeping(pass);
    // A record read while its settings changed is left to the programming that follows.
    const bool processed = !s.m_bTdcCalDone && !m_bDrawPaused && ProcessAcquisition(pass);
    RunFollowUpControllers(processed);
    // A math or FFT fit takes a step a pass (and waits a pass after each change): a stopped
    // record is processed until the fit ends.
    if (!IsRunning() && (s.m_bMathScaleAuto || s.m_bFFTReset)) OwePass(platform::GetTickCount());
    if (!m_bDrawPaused) {
      m_Overlay.ClearHiddenTraces(pass.triggered);
    } else {
      platform::Sleep(11);
    }
    ++m_nPassCount;
    dAcquisitionStep = 0;
  }
  if (!IsRunning()) {
    m_dwLastPassTick = platform::GetTickCount();
    if (completed) NotifyFrameInputs();
  }
  if (s.m_bTdcCalDone == 1) m_SelfCalCheck.CheckCalibrationResult(std::min(m_Daq.ReadWindowC(kTdc), kTdcLimit));
  return PassEnd::kNextPass;
}

// ===== Read-out

void CHardware::ReadOut(AcquisitionPass& pass) {
  CSettingArchive& s = Settings();
  pass.status = m_Daq.ReadWindowC(kStatus);
  pass.tdcCount = std::min(m_Daq.ReadWindowC(kTdc), kTdcLimit);
  s.m_nSamplingResult = pass.tdcCount;
  if (pass.tdcCount != 0) {
    s.m_nSamplingScratch = static_cast<int16_t>(pass.tdcCount);
  } else {
    pass.tdcCount = static_cast<WORD>(s.m_nSamplingScratch);
  }
  pass.triggered = pass.status & kTriggered;
  SetTriggeredFlag(pass.triggered);
  m_wCounterHigh = m_Daq.ReadWindowC(kCounterHigh);
  m_wCounterLow = m_Daq.ReadWindowC(kCounterLow);
  s.m_nSampledHardwareWord = static_cast<int32_t>(uint32_t{m_wCounterHigh} << 16 | m_wCounterLow);
  dAcquisitionStep = 12;
  pass.singleRestart = m_bSingleRestart != 0;
  pass.recordChanges = m_nArmedChanges;
  // A record of settings changed since its arming is not read: its samples would stay in
  // the raw buffers past the part the first record of the new settings fills as it comes.
  if (s.m_bTdcCalDone == 1 || m_bDrawPaused == 1 || pass.singleRestart || RecordStale(pass)) return;
  pass.recordArm = m_nArmingStamp;
  ReadMainRecord(pass);
  dAcquisitionStep = 22;
  if (s.GetAcquisitionMode() == kModeZoom && !s.m_bTriggerModeChanged) {
    ReadZoomRecord();
  } else {
    m_Overlay.m_pOwnSamples[1]->read = {};
  }
}

int64_t CHardware::ReadFilledAddresses(const std::function<void(WORD, WORD)>& take) {
  const WORD high = m_Daq.ReadWindowC(kTrigAddrHigh), low = m_Daq.ReadWindowC(kTrigAddrLow);
  take(high, low);
  return int64_t{high} << 16 | low;
}

void CHardware::ReadMainRecord(AcquisitionPass& pass) {
  CSettingArchive& s = Settings();
  const bool running = IsRunning();
  const auto storeSample = [this](int first, std::span<const WORD> words) { m_Overlay.StoreSamples(first, words); };
  // A point past the record's end holds no sample (raw 0).
  const auto noSample = [this](int i) {
    m_Overlay.PutRawCh1(i, 0);
    m_Overlay.PutRawCh2(i, 0);
  };
  if (s.m_nTimeBaseIndex >= kFillingIndex) m_bRecordComplete = pass.status & kRecordFull ? 1 : 0;
  if (m_bRecordComplete == 0 && !m_bKeyAdjusting) {
    // A slow record still filling: the part filled so far.
    m_bTailClear = 0;
    const WORD startHigh = GetReadStartAddress(0, 0, 0), startLow = GetReadStartAddress(1, 0, 0);
    const WORD skip = Low16(GetReadSkip(0, 0, 0));
    const int64_t filled = ReadFilledAddresses([this](WORD high, WORD low) { SetTriggerAddress(high, low); });
    const int points = running ? FilledPoints(m_nTriggerAddress) : GetPointCount(0, 0);
    m_nRestPoints = FineFilledPoints(m_nTriggerAddress);
    m_dwRestReadTick = platform::GetTickCount();
    if (!ReadFillingPoints(*this, m_keptMain, running && !IsRoll(), startHigh, startLow, skip, points, INT64_MAX, filled,
                           "\r\n      ...... 1CHECKING FAIL ......\r\n", storeSample, [](int) {}))
      pass.readOutPassed = false;
    m_nFilledPoints = running && !IsRoll() ? points : -1;
  } else if (m_bRecordComplete == 1) {
    m_nFilledPoints = -1;
  }
  if (!running || (!IsRoll() && m_bRecordComplete == 1)) m_Spi.WriteAdcRegister(0, m_bNewAdc ? 0x740F : 0x340F, 1);
  dAcquisitionStep = 17;
  if (m_bRecordComplete != 1) return;
  if (running) {
    if (s.m_nTriggerMode == kSweepSingle) {
      SetTriggerAddress(18, 20352);
    } else {
      SetTriggerAddress(9, 10176);
    }
  }
  const int kind = GetReadKind();
  dAcquisitionStep = 18;
  const char* const failLine = "\r\n      ...... 2CHECKING FAIL ......\r\n";
  for (int phase = 0; phase < PhaseCount(kind); ++phase) {
    int n = GetPointCount(kind, phase);
    // A stopped High-resolution record with fewer samples than points is placed by the
    // samples' times from its 12,000 read (the read-out starts left of the screen).
    if (kind == 0 && s.m_nAcquireType == 3 && !running &&
        (GetReadSkipRatio(0) < 1.0 || s.m_nStopTimeBaseIndex <= (Is2G() ? 8 : 9))) {
      n = 12000;
    }
    dAcquisitionStep = 19;
    if (kind == 0) {
      if (!ReadSinglePhase(*this, GetReadStartAddress(0, 0, 0), GetReadStartAddress(1, 0, 0), GetReadSkip(0, 0, 0), n,
                           GetLatchedRecordLength(), failLine, storeSample, noSample)) {
        pass.readOutPassed = false;
      }
      dAcquisitionStep = 21;
      continue;
    }
    ReadOutFrame frame(*this, GetReadStartAddress(0, kind, phase), GetReadStartAddress(1, kind, phase),
                       Low16(GetReadSkip(0, kind, phase)));
    if (!frame.DataReady(failLine)) pass.readOutPassed = false;
    dAcquisitionStep = 20;
    frame.ReadPoints(n, [&](int i, uint8_t ch1, uint8_t ch2) {
      m_Overlay.PutRawCh1Phase(i, ch1, kind, static_cast<int16_t>(phase));
      m_Overlay.PutRawCh2Phase(i, ch2, kind, static_cast<int16_t>(phase));
    });
    dAcquisitionStep = 21;
  }
  ReadOwnSamples(0);
}

void CHardware::ReadZoomRecord() {
  CSettingArchive& s = Settings();
  const bool running = IsRunning();
  const int32_t d = Is2G() ? 1000 : 100;
  const double delayMoved = s.GetDelay() - s.m_dStopDelay;
  const int32_t e = std::isfinite(delayMoved) ? static_cast<int32_t>(std::clamp(delayMoved, -1e9, 1e9)) : 0;
  const bool slow = s.m_nTimeBaseIndex >= kFillingIndex;
  const auto reached = [&](int32_t address) { return slow && address / d + e >= GetZoomTimeRatio(0); };
  const auto storeZoom = [this](int i, uint8_t ch1, uint8_t ch2) {
    m_Overlay.PutZoomRawCh1(i, ch1);
    m_Overlay.PutZoomRawCh2(i, ch2);
  };
  const auto storeZoomWords = [&](int first, std::span<const WORD> words) {
    for (const WORD word : words) storeZoom(first++, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8));
  };
  const bool keep = running && !IsRoll();
  if (reached(m_nTriggerAddress)) {
    m_bRecordComplete = m_Daq.ReadWindowC(kStatus) & kRecordFull ? 1 : 0;
    if (m_bRecordComplete == 0 && !m_bKeyAdjusting) {
      const WORD startHigh = GetZoomReadStartAddress(0, 0, 0), startLow = GetZoomReadStartAddress(1, 0, 0);
      const WORD skip = Low16(GetZoomReadSkip(0, 0, 0));
      const int64_t filled = ReadFilledAddresses([this](WORD high, WORD low) { SetZoomTriggerAddress(high, low); });
      ReadFillingPoints(*this, m_keptZoomFilled, keep, startHigh, startLow, skip, FilledPoints(m_nZoomTriggerAddress),
                        INT64_MAX, filled, "\r\n      ...... 3CHECKING FAIL ......\r\n", storeZoomWords, [](int) {});
    }
  }
  if (!IsRoll() && m_bRecordComplete == 1) m_Spi.WriteAdcRegister(0, m_bNewAdc ? 0x740F : 0x340F, 1);
  if (m_bRecordComplete != 1 && !reached(m_nZoomTriggerAddress)) return;
  if (!running) {
    SetZoomTriggerAddress(m_Daq.ReadWindowC(kTrigAddrHigh), m_Daq.ReadWindowC(kTrigAddrLow));
  } else if (s.m_nTriggerMode == kSweepSingle) {
    SetZoomTriggerAddress(18, 20352);
  } else {
    SetZoomTriggerAddress(9, 10176);
  }
  const int kind = GetZoomReadKind();
  const char* const failLine = "\r\n      ...... 4CHECKING FAIL ......\r\n";
  for (int phase = 0; phase < PhaseCount(kind); ++phase) {
    const int n = GetZoomPointCount(kind, phase);
    if (kind == 0) {
      const WORD startHigh = GetZoomReadStartAddress(0, 0, 0), startLow = GetZoomReadStartAddress(1, 0, 0);
      const double skip = GetZoomReadSkip(0, 0, 0);
      const auto noSample = [this](int i) { m_Overlay.PutZoomNoSample(i); };
      // The window of a record still filling, read at every pass: what the board had
      // filled of it at the last read is not read again.
      if (m_bRecordComplete != 1 && skip <= kLargestDecimation) {
        const int64_t filled = ReadFilledAddresses([](WORD, WORD) {});
        ReadFillingPoints(*this, m_keptZoomWindow, keep, startHigh, startLow, Low16(skip), n, GetLatchedRecordLength(),
                          filled, failLine, storeZoomWords, noSample);
      } else {
        ReadSinglePhase(*this, startHigh, startLow, skip, n, GetLatchedRecordLength(), failLine, storeZoom, noSample);
      }
      continue;
    }
    ReadOutFrame frame(*this, GetZoomReadStartAddress(0, kind, phase), GetZoomReadStartAddress(1, kind, phase),
                       Low16(GetZoomReadSkip(0, kind, phase)));
    frame.DataReady(failLine);
    frame.ReadPoints(n, [&](int i, uint8_t ch1, uint8_t ch2) {
      m_Overlay.PutZoomRawCh1Phase(i, ch1, kind, static_cast<int16_t>(phase));
      m_Overlay.PutZoomRawCh2Phase(i, ch2, kind, static_cast<int16_t>(phase));
    });
  }
  ReadOwnSamples(1);
}

void CHardware::ReadOwnSamples(int window) {
  CSettingArchive& s = Settings();
  OwnSamples& own = *m_Overlay.m_pOwnSamples[window == 0 ? 0 : 1];
  own.read = {};
  const int shown = window == 0 ? s.m_nTimeBaseIndex : s.CalcOffsetTimeBaseIndex();
  if (IsRunning() || IsRoll() || shown == s.m_nStopTimeBaseIndex || GetShownChannelCount() == 0) return;
  const ShownAddresses at = GetShownAddresses(window != 0);
  if (shown < s.m_nStopTimeBaseIndex) {
    ReadHeldSamples(own, window, at);
    return;
  }
  const double first = std::max(0.0, std::ceil(at.first));
  const double end = std::min(static_cast<double>(GetLatchedRecordLength()), at.first + at.span);
  if (!std::isfinite(at.first) || !(at.span > 0.0) || !(end > first)) return;
  // The record's own decimation; a window wider than the samples' room is read at a
  // multiple of it, every sample standing for as many. High resolution shows each ten
  // samples as their mean, as the record's own view does: its own samples are those means
  // (the last of fewer, where the window ends), each standing in the middle of its ten.
  const int per = s.m_nAcquireType == 3 ? trace_steps::kHighResolutionGroup : 1;
  const bool paired = PairedRead(*this);
  const double recordSkip = ReadSkipAtRecord(FALSE, 0);
  const auto spacingOf = [paired](double skip) { return paired && skip > 1.0 ? skip / 2.0 : skip; };
  const auto samplesOf = [&](double skip) { return std::floor((end - first - 1.0) / spacingOf(skip)) + 1.0; };
  const auto countOf = [&](double skip) { return std::ceil(samplesOf(skip) / per); };
  double skip = recordSkip;
  if (countOf(skip) > OwnSamples::kPoints) skip *= std::ceil(countOf(skip) / OwnSamples::kPoints);
  skip = std::min(skip, kLargestDecimation);
  const int samples = static_cast<int>(std::min(samplesOf(skip), double{OwnSamples::kPoints} * per));
  const int count = (samples + per - 1) / per;
  if (count < 1) return;
  const auto address = static_cast<uint32_t>(first);
  ReadOutFrame frame(*this, static_cast<WORD>(address >> 16), static_cast<WORD>(address & 0xFFFF), Low16(skip));
  // Samples that did not come ready are none: the window is measured on its points.
  if (!frame.DataReady("\r\n      ...... 5CHECKING FAIL ......\r\n")) return;
  int taken = 0, held = 0, sum1 = 0, sum2 = 0;
  frame.ReadPoints(samples, [&](int, std::span<const WORD> words) {
    for (const WORD word : words) {
      sum1 += word & 0xFF;
      sum2 += word >> 8;
      ++taken;
      if (++held < per && taken < samples) continue;
      const WORD mean = static_cast<WORD>((sum1 + held / 2) / held | (sum2 + held / 2) / held << 8);
      m_Overlay.StoreOwnSamples(window, (taken - 1) / per, std::span<const WORD>(&mean, 1));
      held = sum1 = sum2 = 0;
    }
  });
  const double spacing = spacingOf(skip) * per;
  const double middle = (per - 1) / 2.0 * spacingOf(skip);
  own.read = {count, (first + middle - at.first) / at.span * kWorkColumns, spacing / at.span * kWorkColumns,
              std::max(1, static_cast<int>(std::lround(at.recordColumn / spacing)))};
}

void CHardware::ReadHeldSamples(OwnSamples& own, int window, const ShownAddresses& at) {
  // A sample a column or more: the screen's points are the samples.
  if (!std::isfinite(at.first) || !(at.span > 0.0) || at.span >= kWorkColumns) return;
  const double length = GetLatchedRecordLength();
  const double from = std::max(0.0, std::floor(at.first));
  const double end = std::min(length, std::ceil(at.first + at.span));
  if (!(end > from)) return;
  const auto address = static_cast<uint32_t>(from);
  ReadOutFrame frame(*this, static_cast<WORD>(address >> 16), static_cast<WORD>(address & 0xFFFF), 1);
  if (!frame.DataReady("\r\n      ...... 5CHECKING FAIL ......\r\n")) return;
  std::array<WORD, static_cast<size_t>(kWorkColumns) + 2> words{};
  int read = 0;
  frame.ReadPoints(static_cast<int>(end - from), [&](int, std::span<const WORD> taken) {
    for (const WORD word : taken)
      if (read < static_cast<int>(words.size())) words[static_cast<size_t>(read++)] = word;
  });
  // Each column shows the sample taken last before its time (the one before the window's
  // start too), each sample standing for the share of the window it is shown in.
  int stored = 0;
  for (int column = 0; column < static_cast<int>(kWorkColumns); ++column) {
    const double sample = std::floor(at.first + (column + 0.5) * at.span / kWorkColumns) - from;
    if (sample < 0.0 || sample >= read) continue;
    m_Overlay.StoreOwnSamples(window, stored++, std::span<const WORD>(&words[static_cast<size_t>(sample)], 1));
  }
  own.read = {stored, 0.0, 1.0, 1, true};
}

// ===== After the read-out

void CHardware::ServeRawTransfer() {
  if (!m_bRawTransferRequest || m_nSramAccessState != 0) return;
  m_nSramAccessState = 1;
  platform::DebugPrintf("ACCESSING : dAccessSRAMCount:[%d]\r\n", static_cast<int>(dAccessSRAMCount));
  const uint32_t start = static_cast<uint32_t>(static_cast<int32_t>(dAccessSRAMCount) * kRawBlock);
  {
    ReadOutFrame frame(*this, static_cast<WORD>(start >> 16), static_cast<WORD>(start & 0xFFFF), 1);
    frame.DataReady("\r\n      ...... CHECKING FAIL ......\r\n", true);
    ReadDataPort(m_Daq, kRawBlock, [this](int i, uint8_t ch1, uint8_t ch2) {
      m_Overlay.PutRawCh1(i, ch1);
      m_Overlay.PutRawCh2(i, ch2);
    });
  }
  m_bRawTransferRequest = 0;
  m_nSramAccessState = 2;
  platform::DebugPrintf("COMPLETE : dAccessSRAMCount:[%d]\r\n", static_cast<int>(dAccessSRAMCount));
  platform::Sleep(10);
}

void CHardware::EndSingleSweep(const AcquisitionPass& pass) {
  CSettingArchive& s = Settings();
  if (!IsRunning() || s.m_nTriggerMode != kSweepSingle) return;
  // (the read-out's word stands where the follow-up timer has cleared the flag since: the
  // pass read no record)
  const bool restart = m_bSingleRestart.exchange(0) || pass.singleRestart;
  if (restart || (pass.recordArm && !OfStandingArm(*pass.recordArm))) {
    // The acquisition that completed belongs to the time before the arm: the sweep is
    // armed anew (and the record, stale now, is not shown).
    g_nForceRefresh = 0;
    NotifySettingChanged();
    return;
  }
  // Only a record this pass read out ends the sweep.
  if (!pass.triggered || m_bRecordComplete != 1 || !pass.recordArm) return;
  if (!pass.readOutPassed) {
    platform::DebugWrite(">>>>>>>>>>>>>>>ERRORv\r\n");
    return;
  }
  s.m_bCh1Running = s.m_Channel1.m_bShow;
  s.m_bCh2Running = s.m_Channel2.m_bShow;
  if (IsRoll()) s.m_nStopRollTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
  s.SetRunStop(0);
  GetMenuManager().RedrawSoftKeyBar();
}

void CHardware::TriggerColumnBookkeeping(AcquisitionPass& pass) {
  CSettingArchive& s = Settings();
  // The trigger words are shared with RUN/STOP, which resets them from the GUI thread.
  std::lock_guard lock(g_csHardware);
  CalcTriggerColumn(m_nTriggerAddress / 1000);
  if (IsRunning() && m_bTriggeredLatch && m_bRecordComplete) {
    if (s.m_Channel1.m_bShow) s.m_bCh1TraceValid = 1;
    if (s.m_Channel2.m_bShow) s.m_bCh2TraceValid = 1;
  }
  // A key's preview stands on the backup traces, which a pass under it leaves as they are
  // (see ProcessAcquisition): its steps stay, for the next step of the hold.
  if (m_bKeyAdjusting == 0) StartPreviewsFromBackup();
  const bool ch1 = s.m_Channel1.m_bShow != 0, ch2 = s.m_Channel2.m_bShow != 0;
  pass.shownCode = s.m_bAutoScaleTracking || (ch1 && ch2) ? 2 : ch1 ? 0 : ch2 ? 1 : 3;
  pass.dotMode = IsRunning() && !s.m_bSinc ? 1 : 0;
}

void CHardware::StartPreviewsFromBackup() {
  CSettingArchive& s = Settings();
  m_dStoppedPan = 0.0;
  m_dZoomPan = 0.0;
  m_nStoppedShiftCh1 = 0;
  m_nStoppedShiftCh2 = 0;
  m_nStoppedPanSteps = 0;
  m_dZoomPanSteps = 0.0;
  m_nStoppedVoltStepsCh1 = 0;
  m_nStoppedVoltStepsCh2 = 0;
  m_nLastTimeBaseIndex = static_cast<int16_t>(s.m_nTimeBaseIndex);
  m_nLastOffsetTimeBaseIndex = s.CalcOffsetTimeBaseIndex();
}

// ===== The thread

void CHardware::SamplingThread() {
  platform::NameThisThread("sampling");
  platform::DebugWrite("Thread Start\r\n");
  m_bReprogram = 0;
  m_bSingleRestart = 0;
  for (;;) {
    ProgramAcquisition();
    PassEnd end;
    m_bQuietPass = false;
    do {
      end = RestWhileStopped();
      if (end == PassEnd::kNextPass) end = RestWhileFilling();
      if (end == PassEnd::kNextPass) end = RunSamplingPass();
    } while (end == PassEnd::kNextPass);
    if (end == PassEnd::kStop) return;
  }
}

// ===== Waits of other threads

namespace {
// Polls done() every millisecond for at most timeoutMs of the platform clock.
bool PollFor(DWORD timeoutMs, const std::function<bool()>& done) {
  const DWORD start = platform::GetTickCount();
  while (!done()) {
    if (platform::GetTickCount() - start >= timeoutMs) return done();
    platform::Sleep(1);
  }
  return true;
}
}  // namespace

BOOL CHardware::WaitAcquisitionIdle(DWORD timeoutMs) {
  const bool idle = PollFor(timeoutMs, [this] {
    const int16_t step = dAcquisitionStep;
    return step == 0 || step == 8;
  });
  if (!idle) platform::DebugPrintf(">>> Acquisition step %d: no idle moment\r\n", static_cast<int>(dAcquisitionStep));
  return idle ? TRUE : FALSE;
}

BOOL CHardware::ReadRawBlock(int16_t block, DWORD timeoutMs) {
  dAccessSRAMCount = block;
  m_nSramAccessState = 0;
  m_bRawTransferRequest = 1;
  NotifyViewChanged();  // a stopped loop may be resting
  const bool served = PollFor(timeoutMs, [this] { return m_nSramAccessState == 2; });
  if (!served) {
    m_bRawTransferRequest = 0;
    platform::DebugPrintf(">>> Memory block %d not served\r\n", static_cast<int>(block));
  }
  m_nSramAccessState = 0;
  return served ? TRUE : FALSE;
}
