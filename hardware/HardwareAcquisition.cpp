#include "hardware/Hardware.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hardware/Channel.h"
#include "hardware/ClockDividers.h"
#include "hardware/HardwareInternal.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

using namespace hardware_area;

// ===== Acquisition arithmetic: sample clock, record length, read-out ratios, trigger
// ===== address and column, FPGA control, command and timing registers

namespace {

constexpr int kLastIndex = 31;

// Indexes read from the settings record (which a loaded settings file can fill with
// any value) are brought into the tables' range before any lookup or walk.
int ClampIndex(int index) { return std::clamp(index, 0, kLastIndex); }

// The acquisition type; a type outside 0..4 is taken as Normal (0).
int AcquisitionType() {
  const int type = Settings().m_nAcquireType;
  return type >= 0 && type <= 4 ? type : 0;
}
// Types whose display record has 1200 points: Normal, Peak detect and Average.
bool IsShortRecordType(int type) { return type == 0 || type == 2 || type == 4; }
// Types read at the fine ratio: 1 and High resolution.
bool IsFineType(int type) { return type == 1 || type == 3; }

bool Is2G() { return Settings().GetModelFlag() != 0; }
bool IsRunning() { return Settings().m_bRunning != 0; }
bool IsLatchedSingle() { return Settings().m_nRunTriggerMode == kSweepSingle; }
int TimeBaseIndex() { return Settings().m_nTimeBaseIndex; }
int RecordIndex() { return IsRunning() ? Settings().m_nTimeBaseIndex : Settings().m_nStopTimeBaseIndex; }

// No value read from the settings makes a conversion undefined.
using platform::TruncToInt32;
using platform::TruncToInt64;

// A column value limited to 0..600, truncated toward zero.
int32_t ToColumn(double c) {
  if (!(c > 0.0)) return 0;
  if (c >= 600.0) return 600;
  return static_cast<int32_t>(c);
}

// Time-base step factors: a step up to index k multiplies a time by 2.5 when k mod 3 is 1
// and by 2 otherwise; a step down to index k by 0.4 when k mod 3 is 0 and by 0.5 otherwise.
template <typename Real>
Real StepUp(int k) {
  return k % 3 == 1 ? Real(2.5) : Real(2.0);
}
template <typename Real>
Real StepDown(int k) {
  return k % 3 == 0 ? Real(0.4) : Real(0.5);
}

// Walks value from index `from` to index `to` one step at a time (value x T(to)/T(from));
// an upward step from an index below `threshold` is left out.
template <typename Real>
Real Walk(Real value, int from, int to, int threshold = 0) {
  from = ClampIndex(from);
  to = ClampIndex(to);
  for (int k = from; k < to; ++k) {
    if (k >= threshold) value *= StepUp<Real>(k + 1);
  }
  for (int k = from; k > to; --k) value *= StepDown<Real>(k - 1);
  return value;
}

// Record addresses per screen division by record index; the zoom window's copy holds
// 2.0 at index 1 of the 1 GS/s models.
double BaseAddresses(int index, bool zoomCopy) {
  static constexpr double k2G[] = {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000};
  static constexpr double k1G[] = {1, 2.5, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000};
  index = ClampIndex(index);
  const bool single = IsLatchedSingle();
  if (Is2G()) return index < 14 ? k2G[index] : (single ? 100000.0 : 50000.0);
  if (zoomCopy && index == 1) return 2.0;
  return index < 12 ? k1G[index] : (single ? 10000.0 : 5000.0);
}

// The time reference as a column offset: -250 left (0), +250 right (2), 0 centre.
int ReferenceOffset(int reference) { return reference == 0 ? -250 : reference == 2 ? 250 : 0; }

// The read-out kind whose multi-phase read matches a fractional skip.
int KindOfSkip(double skip) {
  switch (TruncToInt64(skip * 100.0)) {
    case 1250:
      return 1;
    case 250:
      return 2;
    case 125:
      return 3;
    default:
      return 0;
  }
}

// Start-address offset of a phase of the multi-phase read-outs.
int PhaseOffset(int kind, int phase) {
  if (kind == 1 && phase == 1) return 12;
  if (kind == 2 && phase == 1) return 2;
  if (kind == 3 && phase >= 1 && phase <= 3) return phase;
  return 0;
}

// A start address as the FPGA takes it: a negative address reads from 0.
WORD AddressHalf(int64_t s, int kind, int phase, int selector) {
  s += PhaseOffset(kind, phase);
  const uint32_t address = s < 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(s, UINT32_MAX));
  return static_cast<WORD>(selector == 0 ? address >> 16 : address & 0xFFFF);
}

// Points of one read-out of kinds 1 to 3; 0 for the single-phase kind.
int MultiPhasePointCount(int kind) {
  const bool shortType = AcquisitionType() == 0 || AcquisitionType() == 4;
  if (kind == 1 || kind == 2) return shortType ? 600 : 6000;
  if (kind == 3) return shortType ? 300 : 3000;
  return 0;
}

}  // namespace

// ----- Sample clock, record length and read-out ratios -----

WORD CHardware::GetClockDivider(int selector) {
  const clock_dividers::Table table = clock_dividers::For(Is2G(), IsLatchedSingle());
  const int index = ClampIndex(TimeBaseIndex());
  const DWORD d = index < table.first ? 0 : table.values[index - table.first];
  return static_cast<WORD>(selector == 0 ? d >> 16 : d & 0xFFFF);
}

namespace {
DWORD RecordLengthFor(bool single) {
  if (!Is2G()) return single ? 120000 : 60000;
  if (RecordIndex() < 22) return single ? 2000000 : 1000000;
  return single ? 1200000 : 600000;
}
}  // namespace

DWORD CHardware::GetRecordLength() { return RecordLengthFor(Settings().m_nTriggerMode == kSweepSingle); }

DWORD CHardware::GetLatchedRecordLength() { return RecordLengthFor(IsLatchedSingle()); }

double CHardware::GetAddressesPerDivision() {
  const double base = BaseAddresses(RecordIndex(), false);
  return IsRunning() ? base : Walk(base, Settings().m_nStopTimeBaseIndex, TimeBaseIndex());
}

double CHardware::GetZoomAddressesPerDivision() {
  const int zoom = Settings().CalcOffsetTimeBaseIndex();
  return Walk(BaseAddresses(RecordIndex(), true), RecordIndex(), zoom);
}

double CHardware::GetReadSkipRatio(BOOL bTrigPos) {
  // The ratio table holds single-precision constants, so the fractional entries carry
  // their float rounding into every later product.
  const double divisor = bTrigPos || IsFineType(AcquisitionType()) ? 1000.0 : 100.0;
  const double ratio = static_cast<float>(BaseAddresses(RecordIndex(), false) / divisor);
  return IsRunning() ? ratio : Walk(ratio, Settings().m_nStopTimeBaseIndex, TimeBaseIndex());
}

double CHardware::GetZoomReadSkipRatio(BOOL bTrigPos) {
  const double divisor = bTrigPos || IsFineType(AcquisitionType()) ? 1000.0 : 100.0;
  const double ratio = static_cast<float>(BaseAddresses(RecordIndex(), false) / divisor);
  return Walk(ratio, RecordIndex(), Settings().CalcOffsetTimeBaseIndex());
}

double CHardware::ReadSkipAtRecord(BOOL bTrigPos, int kind) {
  const int raw = Settings().m_nAcquireType;
  if (!bTrigPos && kind == 0 && (raw < 0 || raw > 4) && Settings().IsFastSamplingRange()) {
    platform::DebugWrite(">>> >>> >>> ERROR is in 'CHardware::GetReadSkip(BOOL bTrigPos)' \r\n");
  }
  const int type = AcquisitionType();
  const double divisor = bTrigPos || IsFineType(type) ? 1000.0 : type == 4 ? 100.0 : 50.0;
  return std::max(1.0, BaseAddresses(RecordIndex(), false) / divisor);
}

int CHardware::ReadSkipThreshold(BOOL bTrigPos) {
  const int type = AcquisitionType();
  const int model = Is2G() ? 0 : 1;  // the 1 GS/s thresholds are one index higher
  if (bTrigPos || IsFineType(type)) return 8 + model;
  if (Settings().IsFastSamplingRange() && (type == 0 || type == 4)) return 5 + model;
  return 4 + model;
}

double CHardware::GetReadSkip(BOOL bTrigPos, int kind, int phase) {
  if (kind == 1) return 25.0;
  if (kind == 2 || kind == 3) return 5.0;
  const double skip = ReadSkipAtRecord(bTrigPos, kind);
  if (IsRunning()) return skip;
  return std::max(1.0, Walk(skip, Settings().m_nStopTimeBaseIndex, TimeBaseIndex(), ReadSkipThreshold(bTrigPos)));
}

double CHardware::GetZoomReadSkip(BOOL bTrigPos, int kind, int phase) {
  if (kind == 1) return 25.0;
  if (kind == 2 || kind == 3) return 5.0;
  const double skip = ReadSkipAtRecord(bTrigPos, kind);
  const int zoom = Settings().CalcOffsetTimeBaseIndex();
  return std::max(1.0, Walk(skip, RecordIndex(), zoom, ReadSkipThreshold(bTrigPos)));
}

int CHardware::GetPointCount(int kind, int phase) {
  if (Settings().m_bTdcCalDone) return 1;
  if (const int count = MultiPhasePointCount(kind)) return count;
  static constexpr int kFastest2G[] = {88, 124, 184, 304, 664};
  static constexpr int kFastest1G[] = {76, 94, 124, 184, 364, 664};
  const bool is2G = Is2G();
  const int index = ClampIndex(TimeBaseIndex());
  const int fastest = is2G ? 5 : 6;
  if (index < fastest) {
    if (Settings().GetDelay() < Settings().GetMinDelay() + 300.0) return 1200;
    return is2G ? kFastest2G[index] : kFastest1G[index];
  }
  if (!IsFineType(AcquisitionType())) return 1200;
  static constexpr int kLong[] = {1201, 2401, 6001};    // 2 GS/s, indexes 5, 6, 7
  static constexpr int kLong1G[] = {1201, 3001, 6001};  // 1 GS/s, indexes 6, 7, 8
  const int step = index - fastest;
  if (step > 2) return 12000;
  return is2G ? kLong[step] : kLong1G[step];
}

int CHardware::GetZoomPointCount(int kind, int phase) {
  if (Settings().m_bTdcCalDone) return 1;
  if (const int count = MultiPhasePointCount(kind)) return count;
  static constexpr int kFastest[] = {88, 124, 184, 304, 664};
  const int zoom = ClampIndex(Settings().CalcOffsetTimeBaseIndex());
  int count;
  if (zoom < 5) {
    count = kFastest[zoom];
  } else if (!IsFineType(AcquisitionType()) || zoom == 5) {
    count = 1200;
  } else {
    count = zoom == 6 ? 2400 : zoom == 7 ? 6000 : 12000;
  }
  if (!Is2G() && zoom >= 1 && zoom <= 5) count += 64;
  return count;
}

int CHardware::GetReadKind() {
  if (Is2G() && IsRunning()) return 0;
  return KindOfSkip(GetReadSkip(FALSE, 0, 0));
}

int CHardware::GetZoomReadKind() { return KindOfSkip(GetZoomReadSkip(FALSE, 0, 0)); }

WORD CHardware::GetReadStartAddress(int selector, int kind, int phase) {
  if (IsRunning()) return AddressHalf(RunningReadPlace().start, kind, phase, selector);
  CSettingArchive& s = Settings();
  const DWORD length = GetRecordLength();
  const double perDivision = GetAddressesPerDivision();
  int64_t start = 0;
  if (s.GetAcquisitionMode() != kModeRoll) return AddressHalf(StoppedReadPlace().start, kind, phase, selector);
  const double zoomOfRecord = Walk(1.0, TimeBaseIndex(), s.m_nStopTimeBaseIndex);  // T(stopped) / T(shown)
  const int type = AcquisitionType();
  // Roll: the record fills from the left; read the part the roll has reached.
  const bool shortType = IsShortRecordType(type);
  int64_t column = int64_t{m_nTriggerColumn} * 20;
  int64_t points = m_nTriggerAddress / (Is2G() ? 50 : 5);
  if (shortType) {
    column /= 10;
    points /= 10;
  }
  const int64_t limit = shortType ? 1200 : 12000;
  if (points >= limit) {
    start = TruncToInt64(static_cast<double>(length & ~DWORD{1}) - 12.0 * perDivision);
  } else if (zoomOfRecord > 1.0 && column >= limit) {
    start =
        TruncToInt64((static_cast<double>(points) * zoomOfRecord - static_cast<double>(limit)) * perDivision * 0.01);
  }
  return AddressHalf(start, kind, phase, selector);
}

bool CHardware::PlacedByPhase() { return RecordIndex() < (Is2G() ? 5 : 6); }

double CHardware::DelayAddressesPerColumn() {
  return PlacedByPhase() ? GetAddressesPerDivision() / 50.0 : 20.0 * GetReadSkipRatio(TRUE);
}

CHardware::RunningRead CHardware::RunningReadPlace() {
  const CSettingArchive& s = Settings();
  const DWORD length = GetRecordLength();
  const int64_t half = length / 2;
  int64_t start = TruncToInt64(static_cast<double>(half) - 6.0 * GetAddressesPerDivision());
  const bool placedByPhase = PlacedByPhase();
  const double perColumn = DelayAddressesPerColumn();
  const auto addresses = [&](double delay) { return TruncToInt64(delay * perColumn); };
  const int64_t limit = addresses(s.GetDelayClamped());
  // The trigger position register was limited to the record length; the read window
  // moves with it.
  if (limit + half > static_cast<int64_t>(length)) start -= limit + half - length;
  if (!placedByPhase) return {start, 0};
  // Past the limit the record moves right by the addresses the delay asks beyond it.
  return {start, std::max<int64_t>(0, addresses(s.GetDelay()) - limit)};
}

CHardware::StoppedRead CHardware::StoppedReadPlace() {
  CSettingArchive& s = Settings();
  const int64_t half = GetRecordLength() / 2;
  const double perDivision = GetAddressesPerDivision();
  const double zoomOfRecord = Walk(1.0, TimeBaseIndex(), s.m_nStopTimeBaseIndex);  // T(stopped) / T(shown)
  // The delay as it stands: a record taken at a coarser time base holds more than the
  // current time base's delay limit reaches, and the placement blanks the head it lacks.
  const double shift = s.GetDelay() - s.GetStopDelayClamped() * zoomOfRecord;
  // High resolution reads a record it places by its samples' times from left of the
  // screen: a sparse record's samples are spread from the one a step (or half a group) on.
  // The fast time bases' builders draw a record from its first sample on, at the screen's
  // left edge: read from left of the screen, a shot was drawn as many columns right of its
  // samples' times (20 columns at 50 ns/div on the 2 GS/s model, 80 on the 1 GS/s).
  double leadColumns = 0.0;
  if (AcquisitionType() == 3 && s.m_nStopTimeBaseIndex >= StoppedLimitIndex(3)) {
    const int threshold = Is2G() ? 8 : 9;
    const double ratio = GetReadSkipRatio(FALSE);
    if (ratio < 0.1 || s.m_nStopTimeBaseIndex <= threshold) {
      const double spread = 600.0 / (ratio * 12000.0);
      leadColumns = spread * spread * 20.0;
    } else if (ratio < 1.0 && s.m_nStopTimeBaseIndex >= threshold) {
      leadColumns = static_cast<double>(std::min<int64_t>(12000, TruncToInt64(1.0 / ratio + 0.5)) / 2);
    }
  }
  const double perColumn = DelayAddressesPerColumn();
  const double first = static_cast<double>(half) - 6.0 * perDivision;
  const int64_t start =
      TruncToInt64(first - static_cast<double>(TruncToInt64((shift + leadColumns) * perColumn))) + s.m_nStopTriggerOverrun;
  return {first - shift * perColumn + s.m_nStopTriggerOverrun, start};
}

double CHardware::GetStoppedReadLead() {
  if (Settings().GetAcquisitionMode() == kModeRoll) return 0.0;  // read from the screen's first point
  const StoppedRead read = StoppedReadPlace();
  return read.screen - static_cast<double>(std::max<int64_t>(0, read.start));
}

WORD CHardware::GetZoomReadStartAddress(int selector, int kind, int phase) {
  return AddressHalf(ZoomReadPlace().start, kind, phase, selector);
}

double CHardware::GetZoomReadLead() {
  if (!IsRunning()) return 0.0;
  const ZoomRead read = ZoomReadPlace();
  return read.start > 0 ? read.lead : 0.0;
}

CHardware::ZoomRead CHardware::ZoomReadPlace() {
  CSettingArchive& s = Settings();
  const DWORD length = GetLatchedRecordLength();
  const double perDivision = GetZoomAddressesPerDivision();
  const int zoom = s.CalcOffsetTimeBaseIndex();
  const double magnification = Walk(1.0, zoom, TimeBaseIndex());  // T(shown) / T(zoom)
  const double reference = ReferenceOffset(s.m_nTimeReference) * magnification;
  double position = s.GetHorizontalPosition();
  if (!IsRunning()) {
    position -= s.GetDelay() * magnification - s.m_dStopDelay * Walk(1.0, zoom, s.m_nStopTimeBaseIndex);
  }
  // The six divisions left of the zoom window's middle are counted with their fraction of
  // an address: a zoom window finer than the record's samples spans less than one address
  // a division, and that whole part would start the window up to six addresses late.
  const double first = (position + reference) * 20.0 * GetZoomReadSkipRatio(TRUE) - 6.0 * perDivision;
  // A running window finer than its samples starts at the address that holds its first
  // column, the rest of an address its lead (the spread moves its samples by it): read from
  // the address its first column comes to, it moved in whole addresses, not at all for a
  // column of the position key, and an address too far on either side of the trigger.
  const double whole = IsRunning() ? std::floor(first) : static_cast<double>(TruncToInt64(first));
  ZoomRead read{IsRunning() ? first - whole : 0.0, TruncToInt64(whole) + length / 2};
  int64_t& start = read.start;
  if (s.GetDelay() > s.GetMaxDelayShown() - 300.0 && position <= 300.0 - 300.0 * magnification) start = 0;
  if (IsRunning()) {
    // A running record's trigger position is limited to its length: the trigger then
    // stands at the record's end, and the zoom window moves back by what the delay asks
    // beyond it (its trace is shifted right where that reaches past the record's start).
    const DWORD main = GetRecordLength();
    const int64_t asked = TruncToInt64(s.GetDelay() * 20.0 * GetReadSkipRatio(TRUE)) + main / 2;
    if (s.GetDelay() > 0.0 && asked > static_cast<int64_t>(main)) start -= asked - main;
  }
  return read;
}

CHardware::ShownAddresses CHardware::GetShownAddresses(bool zoom) {
  CSettingArchive& s = Settings();
  const double recordColumn = BaseAddresses(RecordIndex(), false) / 50.0;
  if (!zoom) {
    // Where the stopped read-out places the screen's first point: without the
    // high-resolution filter's lead, and at the delay the screen shows beyond the
    // acquisition's range too.
    return {StoppedReadPlace().screen, 12.0 * GetAddressesPerDivision(), recordColumn};
  }
  const double perDivision = GetZoomAddressesPerDivision();
  const int index = s.CalcOffsetTimeBaseIndex();
  const double magnification = Walk(1.0, index, TimeBaseIndex());  // T(shown) / T(zoom)
  const double position = s.GetHorizontalPosition() - s.GetDelay() * magnification +
                          s.m_dStopDelay * Walk(1.0, index, s.m_nStopTimeBaseIndex);
  const double reference = ReferenceOffset(s.m_nTimeReference) * magnification;
  const double first =
      (position + reference) * perDivision / 50.0 - 6.0 * perDivision + static_cast<double>(GetLatchedRecordLength() / 2);
  return {first, 12.0 * perDivision, recordColumn};
}

int CHardware::GetReadyPollCount() { return Settings().m_nTriggerMode == kSweepAuto ? 33920 : 50880; }

// ----- Trigger address and trigger column -----

int32_t CHardware::ComposeTriggerAddress(int high, int low) {
  // Composed as an unsigned word, so a high word of 0x8000 or more gives a negative
  // address rather than an overflow.
  int32_t address = static_cast<int32_t>((static_cast<uint32_t>(high) << 16) + static_cast<uint32_t>(low));
  if (Settings().m_nTriggerMode == kSweepSingle) address /= 2;  // the Single record is twice as long
  return std::min(address, Is2G() ? 600000 : 60000);
}

void CHardware::ResetTriggerPosition() {
  std::lock_guard lock(g_csHardware);
  SetTriggerAddress(0, 1);
  CalcTriggerColumn(1);
  SetZoomTriggerAddress(0, 1);
  CalcZoomTriggerColumn(1);
}

void CHardware::SetTriggerAddress(int high, int low) { m_nTriggerAddress = ComposeTriggerAddress(high, low); }

void CHardware::SetZoomTriggerAddress(int high, int low) {
  m_nZoomTriggerAddress = ComposeTriggerAddress(high, low);
  if (!IsRunning()) m_nZoomTriggerAddress = m_nTriggerAddress;
}

void CHardware::CalcTriggerColumn(int valid) {
  CSettingArchive& s = Settings();
  const int32_t column = m_nTriggerAddress / (Is2G() ? 1000 : 100);
  if (IsRunning()) {
    // A negative address (no lower limit is applied to it) gives column 0.
    m_nTriggerColumn = valid ? std::max(0, column) : 0;
    m_dTriggerTime = valid ? column : 0.0;
    return;
  }
  m_dTriggerTime = valid ? column : 0.0;
  if (m_dTriggerTime != 600.0) {
    // The column scales with the held record about the screen centre (the left edge in
    // roll mode) and follows the delay change since the stop.
    const double zoomOfRecord = Walk(1.0, TimeBaseIndex(), s.m_nStopTimeBaseIndex);
    const double moved = static_cast<double>(TruncToInt64(s.GetDelay() - s.m_dStopDelay));
    const double pivot = s.GetAcquisitionMode() == kModeRoll ? 0.0 : 300.0;
    m_nTriggerColumn = ToColumn((m_dTriggerTime - pivot) * zoomOfRecord + moved + pivot);
    return;
  }
  if (s.m_nTriggerMode == kSweepSingle) {
    m_nTriggerColumn = 600;
    return;
  }
  m_nTriggerColumn = std::clamp<int32_t>(m_nTriggerColumn, 0, 600);
}

void CHardware::CalcZoomTriggerColumn(int valid) {
  CSettingArchive& s = Settings();
  const int32_t divisor = Is2G() ? 1000 : 100;
  if (IsRunning()) {
    const int32_t column = m_nZoomTriggerAddress / divisor;
    m_nZoomTriggerColumn = valid ? std::max(0, column) : 0;
    m_dZoomTriggerTime = valid ? column : 0.0;
    return;
  }
  const int32_t column = m_nTriggerAddress / divisor;
  m_dZoomTriggerTime = column;
  m_nZoomTriggerAddress = m_nTriggerAddress;
  const float f = Walk(1.0f, s.CalcOffsetTimeBaseIndex(), s.m_nStopTimeBaseIndex);  // T(stopped) / T(zoom)
  double x = (ReferenceOffset(s.m_nTimeReference) + 300) * static_cast<double>(f) + s.GetHorizontalPosition() + 300.0 -
             (s.GetDelay() - s.m_dStopDelay) * static_cast<double>(f);
  if (x < 0.0) x = 0.0;
  float m = static_cast<float>(column) * f;
  if (m < 0.0f) m = 0.0f;
  const double distance = x - static_cast<double>(m);
  m_nZoomTriggerColumn = ToColumn(600.0 - std::clamp(distance, 0.0, 600.0));
}

int CHardware::GetZoomTimeRatio(int selector) {
  CSettingArchive& s = Settings();
  if (s.GetAcquisitionMode() != kModeZoom) return selector == 0 ? 0 : 600;
  // Half the zoom window's width in main columns; the factor 0.4 is a float constant.
  double width = 300.0;
  const int zoom = ClampIndex(s.CalcOffsetTimeBaseIndex());
  for (int k = ClampIndex(TimeBaseIndex()); k > zoom; --k) {
    width *= (k - 1) % 3 == 0 ? static_cast<double>(0.4f) : 0.5;
  }
  const int centre = static_cast<int16_t>(TruncToInt32(s.GetHorizontalPosition() * width * 0.0033333333333333335)) +
                     ReferenceOffset(s.m_nTimeReference);
  const int half = std::max(4, TruncToInt32(width));
  const int edge = selector == 0 ? centre - half + 300 : centre + half + 300;
  return std::clamp<int>(static_cast<int16_t>(edge), 0, 600);
}

int CHardware::DoubleToIntMod1e9(double x) {
  // Taking 1e9 away while the magnitude is at least 1e9 is exact in double arithmetic, so
  // the remainder is the same as fmod's; an infinite or undefined x gives 0.
  if (x == 0.0 || !std::isfinite(x)) return 0;
  const int magnitude = static_cast<int>(std::fmod(std::fabs(x), 1e9));
  return x > 0.0 ? magnitude : -magnitude;
}

// ----- FPGA control, command and timing registers -----

int CHardware::GetShownChannelCount() {
  const CSettingArchive& s = Settings();
  return (s.m_Channel1.m_bShow ? 1 : 0) + (s.m_Channel2.m_bShow ? 1 : 0);
}

WORD CHardware::BuildControlWord() {
  CSettingArchive& s = Settings();
  const int shown = GetShownChannelCount();
  const int index = TimeBaseIndex();
  const int zoom = s.CalcOffsetTimeBaseIndex();
  const bool zoomMode = s.GetAcquisitionMode() == kModeZoom;
  const bool running = IsRunning();
  const int fast = Is2G() ? (shown == 2 ? 5 : 4) : (shown == 2 ? 6 : 5);

  WORD word = 0x8000 | 0x0800 | 0x0100 | 0x0020;
  if (m_bProbeCompOutput) word |= 0x1000;
  // Bit 9: one channel sampled by both ADCs.
  const bool interleave = shown == 1 && !s.m_bAutoScaleTracking &&
                          (running ? index < 8 || (zoomMode && zoom < 8) : index < 14 || (zoomMode && zoom < 5));
  if (interleave) word |= 0x0200;
  Gpio().WriteLineNoWait(37, interleave ? 1 : 0);
  bool bit4;
  if (!running && !s.m_bAutoScaleBusy) {
    bit4 = index < 16;
  } else {
    const int type = AcquisitionType();
    bit4 = type == 0 || type == 4 ? index < 7 : index < 10;
  }
  if (bit4) word |= 0x0010;
  if (shown < 2 && (index <= 13 || zoom <= 13)) word |= 0x0008;
  if (s.m_bTdcCalDone || (running && index < fast)) word |= 0x0001;
  const bool fastLine = shown >= 1 && running && (index < fast || (zoomMode && zoom < fast));
  Gpio().WriteLineNoWait(17, fastLine ? 1 : 0);
  return word;
}

WORD CHardware::BuildAcquisitionCommand(BOOL readOut) {
  CSettingArchive& s = Settings();
  const bool roll = s.GetAcquisitionMode() == kModeRoll;
  const bool paused = m_bDrawPaused == 1;
  unsigned word = 0x0003;
  if (roll) word |= 0x8000;
  if (!roll && s.m_nTriggerMode == kSweepAuto) word |= 0x4000;
  if (s.m_bAutoScaleTracking) word |= 0x2000;
  if (AcquisitionType() == 2) word |= 0x0800;
  if (s.m_Channel2.m_bShow) word |= 0x0400;
  if (s.m_Channel1.m_bShow) word |= 0x0200;
  if (s.m_bAntiAliasing) word |= 0x0100;
  if (!paused && s.IsFastSamplingRange()) word |= 0x0040;
  if (readOut) word |= 0x0020;
  if (paused || !IsRunning()) word |= 0x0010;
  // Record-length code: 1000000 (01), 600000 (00), 2000000 (11), 1200000 (10) on the
  // 2 GS/s model; 60000 (00) and 120000 (11) on the others.
  const bool single = IsLatchedSingle();
  if (Is2G()) {
    const bool longRecord = TimeBaseIndex() < 22;
    word |= single ? (longRecord ? 0x000C : 0x0008) : (longRecord ? 0x0004 : 0x0000);
  } else if (single) {
    word |= 0x000C;
  }
  return static_cast<WORD>(word);
}

void CHardware::WriteAcquisitionCommand() { Daq().WriteWindowA(0x60, BuildAcquisitionCommand(FALSE)); }

WORD CHardware::GetAdcModeWord() {
  const CSettingArchive& s = Settings();
  WORD word = m_bNewAdc ? 0x70BC : 0x30BC;
  const bool interleaved = GetShownChannelCount() == 1 && TimeBaseIndex() <= (Is2G() ? 13 : 11);
  if (!interleaved) return word;
  word = static_cast<WORD>((word & ~0x00D0) | 0x0400);
  return s.m_Channel1.m_bShow ? static_cast<WORD>(word | 0x0020) : static_cast<WORD>(word & ~0x0020);
}

double CHardware::GetInterleaveDelayCorrection(double delay) {
  const CSettingArchive& s = Settings();
  const bool running = IsRunning();
  const bool ch1 = running ? s.m_Channel1.m_bShow != 0 : s.m_bCh1Running != 0;
  const bool ch2 = running ? s.m_Channel2.m_bShow != 0 : s.m_bCh2Running != 0;
  const int index = ClampIndex(RecordIndex());
  const int first = ch1 && ch2 ? 5 : ch1 || ch2 ? 4 : -1;  // index that gets 4 more columns
  if (first < 0) return delay;
  static constexpr double kCorrection[] = {4.0, 2.0, 1.0};
  const int step = index - first;
  return step >= 0 && step < 3 ? delay + kCorrection[step] : delay;
}

DWORD CHardware::GetTriggerPosition() {
  const CSettingArchive& s = Settings();
  const DWORD length = GetRecordLength();
  int64_t position =
      TruncToInt64(GetInterleaveDelayCorrection(s.GetDelayClamped()) * 20.0 * GetReadSkipRatio(TRUE)) + length / 2;
  if (s.GetDelay() > 0.0 && position > static_cast<int64_t>(length)) position = length;
  return static_cast<DWORD>(position);
}

void CHardware::ForceTriggerPositionSetting() {
  WriteProgrammingRegisters(">>> 5. Force TriggerPosition SETTING[0x%x 0x%x]\r\n");
}

void CHardware::DetectAdcVersion() {
  Spi().WriteAdcRegister(0, 0x34B8, 1);
  platform::Sleep(50);
  const WORD status = Daq().ReadWindowC(0x60);
  platform::DebugPrintf(">>>>>>>>>>>>>>>>> Info_ADC_Version_Resister : %d\r\n", status);
  m_bNewAdc = (status & 0x200) ? 1 : 0;
  platform::DebugWrite(m_bNewAdc ? ">>>>>>>>>>>>>>>>> Used ADC : NEW Version\r\n"
                                 : ">>>>>>>>>>>>>>>>> Used ADC : OLD Version\r\n");
  Spi().WriteAdcRegister(4, m_bNewAdc ? 0x8412 : 0x841B, 1);
  platform::Sleep(50);
  Spi().WriteAdcRegister(7, 0, 1);
  platform::Sleep(50);
  Spi().WriteAdcRegister(0, GetAdcModeWord(), 1);
  platform::Sleep(50);
}
