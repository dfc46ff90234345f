/*
 * Keeps the calibration words of both input channels and turns screen counts into voltage or
 * current text. Initialize overwrites all sixteen tables with built-in words, so a calibration
 * file loaded before it is lost; LoadChannelCal then replaces as many entries as the file reaches.
 * Saving and loading share one unlabelled sequence of hex values, so position alone tells which
 * table and range a value belongs to. The interleaving state, read from the settings record,
 * decides which of the two table sets the active accessors use.
 */
#include "hardware/Channel.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

namespace {

using WordTable = std::array<uint16_t, kRangeCount>;
using ByteTable = std::array<uint8_t, kRangeCount>;

// Built-in calibration words of one channel, used until a calibration or the
// channel's calibration file replaces them.
struct ChannelDefaults {
  WordTable zeroOffset;       // non-interleaved, with and without the 10 kHz limit
  WordTable interZeroOffset;  // interleaved, with and without the 10 kHz limit
  WordTable offsetTop;        // both sets
  WordTable offsetBottom;     // both sets
};

// The rows are matched to the ChannelDefaults fields by position alone. All four fields have the
// same type, so reordering them there without reordering the rows here would still compile and
// swap the tables.
constexpr ChannelDefaults kDefaults[2] = {
    {{0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x48C0,
      0x492C, 0x48B0, 0x48B0},
     {0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820, 0x4820,
      0x4820, 0x4820, 0x4820},
     {0x44D1, 0x4493, 0x4464, 0x4465, 0x4456, 0x4451, 0x442E, 0x4469, 0x4453, 0x447A, 0x4485,
      0x443D, 0x442C, 0x4431},
     {0x4BAF, 0x4BE3, 0x4C06, 0x4C07, 0x4BF8, 0x4BF5, 0x4BD0, 0x4C0D, 0x4C0B, 0x4BE4, 0x4BBD,
      0x4BDE, 0x4BD0, 0x4BD5}},
    {{0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x88C0,
      0x892C, 0x88B0, 0x88B0},
     {0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820, 0x8820,
      0x8820, 0x8820, 0x8820},
     {0x85B5, 0x8577, 0x8553, 0x8562, 0x857C, 0x85C1, 0x8632, 0x8551, 0x854A, 0x8571, 0x85FD,
      0x8611, 0x86C8, 0x86AA},
     {0x8CA3, 0x8CDA, 0x8D07, 0x8D14, 0x8D30, 0x8D73, 0x8DE7, 0x8D02, 0x8D13, 0x8CEC, 0x8D46,
      0x8DC3, 0x8E7A, 0x8D34}},
};

// Shared by both channels and both sets.
constexpr ByteTable kGainCode = {2, 5, 10, 5, 12, 5, 11, 6, 11, 23, 5, 9, 19, 45};
constexpr ByteTable kFineGain = {120, 120, 110, 130, 120, 100, 128, 100, 110, 130, 150, 100, 110, 128};
constexpr ByteTable kPotA = {145, 145, 145, 170, 170, 165, 165, 158, 158, 158, 155, 155, 155, 170};
constexpr WordTable kPotB = {385, 385, 385, 380, 380, 380, 380, 368, 368, 368, 365, 365, 365, 390};

constexpr double kVoltsPerDivMv[kRangeCount] = {50000, 20000, 10000, 5000, 2000, 1000, 500,
                                                200,   100,   50,    20,   10,   5,    2};

// Taking the table by reference to an array of kRangeCount entries makes a table of another length
// a compile error.
template <typename T>
void Fill(T (&table)[kRangeCount], const std::array<T, kRangeCount>& values) {
  std::copy(values.begin(), values.end(), table);
}

// Writes one table, range 0 first, one value a line.
template <typename T>
void WriteTable(platform::File& file, const T (&table)[kRangeCount]) {
  // The values carry no prefix or padding: 0x4820 becomes "4820" and a byte of 120 becomes "78".
  for (T value : table) file.Printf("%X\n", static_cast<unsigned>(value));
}

// Reads the next values of a table in file order, each cut to the slot's width; false
// once the values have run out.
template <typename T>
bool ReadTable(const std::vector<uint32_t>& values, size_t& next, T (&table)[kRangeCount]) {
  // A table can be filled in part: with 20 values in the file, the first table takes 14, the
  // second takes 6 and keeps its other 8 entries.
  for (T& slot : table) {
    if (next >= values.size()) return false;
    // Surplus high bits are dropped without a log: 1FF read into a byte table becomes 0xFF.
    slot = static_cast<T>(values[next++]);
  }
  // Also true when the values end exactly with this table; the next call then fails at its first
  // slot.
  return true;
}

// Every channel number other than 0 selects the second file.
const char* CalibrationFilePath(int channel) {
  return channel == 0 ? "\\Nand Flash\\CalCh1.txt" : "\\Nand Flash\\CalCh2.txt";
}

}  // namespace

// Both entries are null until Initialize has run for that channel.
CChannel* g_pChannel[2] = {nullptr, nullptr};

int CChannel::Slot(int range) {
  if (IsValidRange(range)) return range;
  LOG_EXCEPTION("CChannel::Slot");
  // For example, -3 reads range 0 and 20 reads range 13.
  return ClampRange(range);
}

// A write is refused rather than clamped, because clamping would overwrite the calibration of
// range 0 or 13.
bool CChannel::Writable(int range) {
  if (IsValidRange(range)) return true;
  LOG_EXCEPTION("CChannel::Writable");
  return false;
}

void CChannel::Initialize(int channel) {
  if (channel != 0 && channel != 1) {
    LOG_EXCEPTION("CChannel::Initialize");
    // Leaves the tables and g_pChannel as they were.
    return;
  }
  const ChannelDefaults& d = kDefaults[channel];
  Fill(m_wZeroOffset, d.zeroOffset);
  Fill(m_wZeroOffset10k, d.zeroOffset);
  Fill(m_wOffsetTop, d.offsetTop);
  Fill(m_wOffsetBottom, d.offsetBottom);
  Fill(m_byGainCode, kGainCode);
  Fill(m_byFineGain, kFineGain);
  Fill(m_byPotA, kPotA);
  Fill(m_wPotB, kPotB);
  Fill(m_wInterZeroOffset, d.interZeroOffset);
  Fill(m_wInterZeroOffset10k, d.interZeroOffset);
  Fill(m_wInterOffsetTop, d.offsetTop);
  Fill(m_wInterOffsetBottom, d.offsetBottom);
  Fill(m_byInterGainCode, kGainCode);
  Fill(m_byInterFineGain, kFineGain);
  Fill(m_byInterPotA, kPotA);
  Fill(m_wInterPotB, kPotB);
  // A range index out of 0..13 (a damaged record) keeps the current word.
  if (m_nVoltIndex >= 0 && m_nVoltIndex < kRangeCount) m_wCurOffset = m_wZeroOffset[m_nVoltIndex];
  // The pointer is to this very object and does not own it, so the record must stay in place for
  // as long as g_pChannel is used.
  g_pChannel[channel] = this;
}

void CChannel::SaveChannelCal(int channel) const {
  platform::ReplacingFile replacing;
  if (replacing.Open(CalibrationFilePath(channel), platform::kOpenText) != platform::FileResult::Ok) return;
  platform::File& file = *replacing;
  // This order is the file format and must match LoadChannelCal. With 14 lines a table,
  // m_byGainCode, the fifth, starts after 56 lines.
  WriteTable(file, m_wZeroOffset);
  WriteTable(file, m_wZeroOffset10k);
  WriteTable(file, m_wOffsetTop);
  WriteTable(file, m_wOffsetBottom);
  WriteTable(file, m_byGainCode);
  WriteTable(file, m_byFineGain);
  WriteTable(file, m_byPotA);
  WriteTable(file, m_wPotB);
  WriteTable(file, m_wInterZeroOffset);
  WriteTable(file, m_wInterZeroOffset10k);
  WriteTable(file, m_wInterOffsetTop);
  WriteTable(file, m_wInterOffsetBottom);
  WriteTable(file, m_byInterGainCode);
  WriteTable(file, m_byInterFineGain);
  WriteTable(file, m_byInterPotA);
  WriteTable(file, m_wInterPotB);
  // Reached only after all sixteen tables are written.
  replacing.Commit();
}

void CChannel::LoadChannelCal(int channel) {
  std::string text;
  if (platform::ReadFileBytes(CalibrationFilePath(channel), text, platform::kMaxValueFileBytes) !=
      platform::FileResult::Ok)
    return;
  const std::vector<uint32_t> values = platform::ScanHexValues(text, 16 * kRangeCount);
  // Carried from table to table, so each one starts where the previous one stopped.
  size_t next = 0;
  // Record order; the && chain stops at the first table the values do not reach.
  ReadTable(values, next, m_wZeroOffset) && ReadTable(values, next, m_wZeroOffset10k) &&
      ReadTable(values, next, m_wOffsetTop) && ReadTable(values, next, m_wOffsetBottom) &&
      ReadTable(values, next, m_byGainCode) && ReadTable(values, next, m_byFineGain) &&
      ReadTable(values, next, m_byPotA) && ReadTable(values, next, m_wPotB) &&
      ReadTable(values, next, m_wInterZeroOffset) && ReadTable(values, next, m_wInterZeroOffset10k) &&
      ReadTable(values, next, m_wInterOffsetTop) && ReadTable(values, next, m_wInterOffsetBottom) &&
      ReadTable(values, next, m_byInterGainCode) && ReadTable(values, next, m_byInterFineGain) &&
      ReadTable(values, next, m_byInterPotA) && ReadTable(values, next, m_wInterPotB);
}

void CChannel::LoadChannelGain(int channel) {
  std::string text;
  const char* path = channel == 0 ? "\\Nand Flash\\GAIN_CH1.txt" : "\\Nand Flash\\GAIN_CH2.txt";
  if (platform::ReadFileBytes(path, text, platform::kMaxValueFileBytes) != platform::FileResult::Ok) return;
  const std::vector<uint32_t> values = platform::ScanHexValues(text, kRangeCount);
  // The loop has no bound of its own and relies on the limit of kRangeCount passed to
  // ScanHexValues. A file with 5 values changes ranges 0 to 4 only.
  for (size_t range = 0; range < values.size(); ++range) {
    m_byGainCode[range] = static_cast<uint8_t>(values[range]);
    platform::DebugPrintf("%X\r\n", m_byGainCode[range]);
  }
  platform::DebugWrite("\r\n");
}

double GetVoltsPerDiv(int range) {
  if (!IsValidRange(range)) LOG_EXCEPTION("GetVoltsPerDiv");
  return kVoltsPerDivMv[ClampRange(range)];
}

uint16_t CChannel::GetActiveZeroOffset10k(int range) const {
  if (IsInterleavingActive()) return GetZeroOffset10k(range, 1);
  // The record's address, cut to 32 bits, tells the two channels apart in the debug output.
  platform::DebugPrintf("zero NON INTERLEAVING %X\r\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  return GetZeroOffset10k(range, 0);
}

// One answer serves both channels: if either is in interleaving mode, both records use their
// interleaved set.
bool IsInterleavingActive() {
  const CSettingArchive& settings = GetSettingArchive();
  return settings.IsInterleavingMode(0) || settings.IsInterleavingMode(1);
}

void FormatUnitValue(std::string& out, int range, int value, unsigned probe, int16_t channel) {
  const CChannel* record = GetSettingArchive().ChannelRecord(channel);
  // These ranges are 20 V, 2 V, 200 mV and 20 mV per division; range 13, 2 mV, is not among them.
  if (record && (record->m_nProbe == 20 || record->m_nProbe == 200) &&
      (range == 1 || range == 4 || range == 7 || range == 10)) {
    // The record's probe setting decides whether to scale, but the argument is what gets scaled,
    // with any fraction cut off. Probe 20 becomes 25, so 48 counts at range 4 give 50.00 V instead
    // of 40.00 V.
    probe = static_cast<unsigned>(probe * 1.25);
  }
  const bool amperes = record && record->m_nProbeUnit == 1;
  // 48 counts make one division. Converting probe to double first keeps a negative value negative;
  // int times unsigned would wrap to a large positive number.
  const double mv = value * static_cast<double>(probe) * GetVoltsPerDiv(range) / 48;
  double amount = mv;
  const char* unit = amperes ? "mA" : "mV";
  const double x = mv * 0.001;
  // The cast truncates toward zero, so the larger unit is taken from a magnitude of 1 up, for
  // negative amounts too. 1500 mV prints as 1.50 V and -999 mV stays in mV. The test comes before
  // rounding, so 999.999 mV prints as 1000.00 mV.
  if (static_cast<int64_t>(x) != 0) {
    amount = x;
    unit = amperes ? "A" : "V";
    const double y = x * 0.001;
    if (static_cast<int64_t>(y) != 0) {
      amount = y;
      unit = amperes ? "kA" : "kV";
    }
  }
  out = platform::Format("%.2f %s", amount, unit);
}
