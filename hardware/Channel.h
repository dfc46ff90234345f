// One input channel's settings words and its front-end calibration tables. The
// record is embedded twice in the settings record and stored with it in the settings
// file, so its byte layout is fixed (408 bytes, little-endian).
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

// Number of vertical ranges: index 0 = 50 V/div .. 13 = 2 mV/div.
inline constexpr int kRangeCount = 14;
inline constexpr bool IsValidRange(int range) { return range >= 0 && range < kRangeCount; }
// The nearest range of the tables.
inline constexpr int ClampRange(int range) { return std::clamp(range, 0, kRangeCount - 1); }

bool IsInterleavingActive();

class CChannel;
// The two channel records, by channel number (0 = channel 1), set by CChannel::Initialize.
extern CChannel* g_pChannel[2];

class CChannel {
 public:
  // Sets the nine settings words and the fallback words; the tables stay zero until
  // Initialize fills them.
  CChannel() = default;

  // Fills both calibration sets with the built-in defaults of channel 0 or 1 and takes
  // the current offset word from the zero-offset table at the present range.
  void Initialize(int channel);

  // Writes the sixteen tables to "\Nand Flash\CalCh1.txt" (channel 0) or
  // "\Nand Flash\CalCh2.txt", one "%X" value a line in text mode; a file that cannot
  // be opened is skipped.
  void SaveChannelCal(int channel) const;
  // Reads the same file back, slot by slot in file order, each value cut to its slot's
  // width; the first unreadable value ends the read and later slots keep their values.
  // A missing file changes nothing.
  void LoadChannelCal(int channel);
  // Reads the 14 non-interleaved gain codes from "\Nand Flash\GAIN_CH1.txt" (channel 0)
  // or "\Nand Flash\GAIN_CH2.txt"; a missing file changes nothing.
  void LoadChannelGain(int channel);

  // Calibration words of a range 0..13. set 1 reads the interleaved set, any other
  // value the non-interleaved one; a setter of "both" stores into both sets. A range
  // outside the tables is logged: a read then uses the nearest range, a write is
  // dropped, so no access leaves the 14-entry tables.
  uint16_t GetZeroOffset(int range, int set) const {
    const int r = Slot(range);
    return set == 1 ? m_wInterZeroOffset[r] : m_wZeroOffset[r];
  }
  uint16_t GetZeroOffset10k(int range, int set) const {
    const int r = Slot(range);
    return set == 1 ? m_wInterZeroOffset10k[r] : m_wZeroOffset10k[r];
  }
  uint16_t GetOffsetTop(int range) const { return m_wOffsetTop[Slot(range)]; }
  void SetOffsetTop(int range, uint16_t word) { StoreBoth(m_wOffsetTop, m_wInterOffsetTop, range, word); }
  uint16_t GetOffsetBottom(int range) const { return m_wOffsetBottom[Slot(range)]; }
  void SetOffsetBottom(int range, uint16_t word) { StoreBoth(m_wOffsetBottom, m_wInterOffsetBottom, range, word); }
  uint8_t GetGainCode(int range, int set) const {
    const int r = Slot(range);
    return set ? m_byInterGainCode[r] : m_byGainCode[r];
  }
  void SetGainCode(int range, uint8_t code) { StoreBoth(m_byGainCode, m_byInterGainCode, range, code); }
  uint8_t GetFineGain(int range, int set) const {
    const int r = Slot(range);
    return set ? m_byInterFineGain[r] : m_byFineGain[r];
  }
  uint8_t GetPotA(int range) const { return m_byPotA[Slot(range)]; }
  void SetPotA(int range, uint8_t value) { StoreBoth(m_byPotA, m_byInterPotA, range, value); }
  uint16_t GetPotB(int range) const { return m_wPotB[Slot(range)]; }
  void SetPotB(int range, uint16_t word) { StoreBoth(m_wPotB, m_wInterPotB, range, word); }

  // The same words from the set that IsInterleavingActive picks.
  uint16_t GetActiveZeroOffset(int range) const { return GetZeroOffset(range, IsInterleavingActive() ? 1 : 0); }
  void SetActiveZeroOffset(int range, uint16_t word) {
    StoreOne(IsInterleavingActive() ? m_wInterZeroOffset : m_wZeroOffset, range, word);
  }
  uint16_t GetActiveZeroOffset10k(int range) const;
  void SetActiveZeroOffset10k(int range, uint16_t word) {
    StoreOne(IsInterleavingActive() ? m_wInterZeroOffset10k : m_wZeroOffset10k, range, word);
  }
  uint8_t GetActiveGainCode(int range) const { return GetGainCode(range, IsInterleavingActive() ? 1 : 0); }
  uint8_t GetActiveFineGain(int range) const { return GetFineGain(range, IsInterleavingActive() ? 1 : 0); }
  void SetActiveFineGain(int range, uint8_t value) {
    StoreOne(IsInterleavingActive() ? m_byInterFineGain : m_byFineGain, range, value);
  }

  // ---- Settings words (+0..+35)
  int32_t m_bShow = 1;         // +0 channel displayed (1) or off (0)
  int32_t m_nVoltIndex = 5;    // +4 vertical range index 0..13 (5 = 1 V/div)
  int32_t m_nPosition = 0;     // +8 vertical position in screen codes, -192..192
  int32_t m_nCoupling = 1;     // +12 0 AC (option 1006), 1 DC (1007)
  int32_t m_nTriggerLevel = 0; // +16 trigger level of this channel as trigger source
  int32_t m_nBandwidth = 0;    // +20 0 off (1017), 1 10 kHz (1018), 2 20 MHz (1019)
  int32_t m_bInvert = 0;       // +24 trace inverted
  int32_t m_nProbe = 1;        // +28 probe factor 1, 10, 20, 100, 200 or 1000
  int32_t m_nProbeUnit{};      // +32 0 volts, 1 amperes

  // ---- Non-interleaved calibration set (+36..+217), one entry per range
  uint16_t m_wZeroOffset[kRangeCount]{};     // +36 offset DAC word for 0 V at the screen centre
  uint16_t m_wZeroOffset10k[kRangeCount]{};  // +64 the same with the 10 kHz bandwidth limit
  uint16_t m_wOffsetTop[kRangeCount]{};      // +92 offset DAC word at the +192 end of the position range
  uint16_t m_wOffsetBottom[kRangeCount]{};   // +120 offset DAC word at the -192 end
  uint8_t m_byGainCode[kRangeCount]{};       // +148 gain amplifier code
  uint8_t m_byFineGain[kRangeCount]{};       // +162 ADC fine-gain byte
  uint8_t m_byPotA[kRangeCount]{};           // +176 potentiometer A byte
  uint16_t m_wPotB[kRangeCount]{};           // +190 potentiometer B word

  // ---- Interleaved calibration set (+218..+399): one channel alone at a fast time base
  uint16_t m_wInterZeroOffset[kRangeCount]{};     // +218
  uint16_t m_wInterZeroOffset10k[kRangeCount]{};  // +246
  uint16_t m_wInterOffsetTop[kRangeCount]{};      // +274
  uint16_t m_wInterOffsetBottom[kRangeCount]{};   // +302
  uint8_t m_byInterGainCode[kRangeCount]{};       // +330
  uint8_t m_byInterFineGain[kRangeCount]{};       // +344
  uint8_t m_byInterPotA[kRangeCount]{};           // +358
  uint16_t m_wInterPotB[kRangeCount]{};           // +372

  // ---- Words in effect (+400..+407)
  uint8_t m_byCurGainCode = 0;     // +400 fallback gain code after a failed gain calibration
  // +401 potentiometer-A working copy: the interleaved DC-gain set-up stores the channel's
  // potentiometer-A byte of its range here; no calibration step reads it back.
  uint8_t m_byCurPotA = 0;
  uint8_t m_Reserved402[2]{};  // +402
  uint8_t m_byCurFineGain = 0x81;  // +404 fallback ADC fine-gain byte after a failed fine-gain calibration
  uint8_t m_Reserved405{};         // +405
  uint16_t m_wCurOffset = 0x4820;  // +406 offset DAC word last written for this channel

 private:
  // The table index of a range to read: the range itself, or the nearest one (logged).
  static int Slot(int range);
  // False (logged) for a range outside the tables.
  static bool Writable(int range);
  template <typename T>
  static void StoreOne(T (&table)[kRangeCount], int range, T value) {
    if (Writable(range)) table[range] = value;
  }
  template <typename T>
  static void StoreBoth(T (&first)[kRangeCount], T (&second)[kRangeCount], int range, T value) {
    if (Writable(range)) first[range] = second[range] = value;
  }
};

static_assert(std::is_standard_layout_v<CChannel> && std::is_trivially_copyable_v<CChannel>);
static_assert(sizeof(CChannel) == 408);
static_assert(offsetof(CChannel, m_nVoltIndex) == 4);
static_assert(offsetof(CChannel, m_nPosition) == 8);
static_assert(offsetof(CChannel, m_nCoupling) == 12);
static_assert(offsetof(CChannel, m_nTriggerLevel) == 16);
static_assert(offsetof(CChannel, m_nBandwidth) == 20);
static_assert(offsetof(CChannel, m_bInvert) == 24);
static_assert(offsetof(CChannel, m_nProbe) == 28);
static_assert(offsetof(CChannel, m_nProbeUnit) == 32);
static_assert(offsetof(CChannel, m_wZeroOffset) == 36);
static_assert(offsetof(CChannel, m_wZeroOffset10k) == 64);
static_assert(offsetof(CChannel, m_wOffsetTop) == 92);
static_assert(offsetof(CChannel, m_wOffsetBottom) == 120);
static_assert(offsetof(CChannel, m_byGainCode) == 148);
static_assert(offsetof(CChannel, m_byFineGain) == 162);
static_assert(offsetof(CChannel, m_byPotA) == 176);
static_assert(offsetof(CChannel, m_wPotB) == 190);
static_assert(offsetof(CChannel, m_wInterZeroOffset) == 218);
static_assert(offsetof(CChannel, m_wInterZeroOffset10k) == 246);
static_assert(offsetof(CChannel, m_wInterOffsetTop) == 274);
static_assert(offsetof(CChannel, m_wInterOffsetBottom) == 302);
static_assert(offsetof(CChannel, m_byInterGainCode) == 330);
static_assert(offsetof(CChannel, m_byInterFineGain) == 344);
static_assert(offsetof(CChannel, m_byInterPotA) == 358);
static_assert(offsetof(CChannel, m_wInterPotB) == 372);
static_assert(offsetof(CChannel, m_byCurGainCode) == 400);
static_assert(offsetof(CChannel, m_byCurPotA) == 401);
static_assert(offsetof(CChannel, m_byCurFineGain) == 404);
static_assert(offsetof(CChannel, m_wCurOffset) == 406);

// Volts per division of a range in millivolts, without the probe factor; a range
// outside 0..13 is logged and answered with the nearest range's value.
double GetVoltsPerDiv(int range);

// True when one channel alone is shown at a time base fast enough for both ADCs to
// sample it; the interleaved calibration set is then in use. Reads the settings record.
bool IsInterleavingActive();

// "%.2f %s" of value x probe x GetVoltsPerDiv(range) / 48 in mV, V or kV (mA, A or kA
// for a channel 0 or 1 whose probe unit is amperes). Channel 0 or 1 with the probe
// setting 20 or 200 counts the factor 1.25 times at ranges 1, 4, 7 and 10; channel 2
// means volts of no channel (the external trigger level). A range outside 0..13 counts
// as the nearest range.
void FormatUnitValue(std::string& out, int range, int value, unsigned probe, int16_t channel);
