/*
 * Turns a channel's volts/div range, coupling and stored calibration values into window B register
 * writes: a gain code, two potentiometer values and a control word. The gain and potentiometer
 * setters that take no argument read the settings record when called, so the record has to hold
 * the new range first. The rest limits temperature readings to their valid range, blocks charging
 * and shows battery messages, and switches GPIO lines when the scope, logger or meter view takes
 * over.
 */
#include "hardware/Hardware.h"

#include <algorithm>
#include <cstdint>

#include "hardware/Channel.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

// ===== Front-end gain, potentiometers and control words (window B)

namespace {

// Window B registers of the front end.
constexpr DWORD kCh1Gain = 0x10, kCh2Gain = 0x14, kCh1Control = 0x20, kCh2Control = 0x24, kCh1Pot = 0x30,
                kCh2Pot = 0x34;

// The first range of the potentiometer group of a range; 13 for any range past 12.
int PotGroup(int range) {
  // Range 9 gives 7, so ranges 7 to 9 share the potentiometer values stored under range 7, while
  // range 13 has a group of its own.
  static constexpr int kGroupOf[kRangeCount] = {0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10, 10, 13};
  return range >= 0 && range < kRangeCount ? kGroupOf[range] : 13;
}

// Front-end control word of a range: attenuator group in bits 15..9, DC coupling in bit 8.
struct ControlWord {
  // The last range the entry covers, inclusive; the first range is one past the previous entry's
  // last.
  int lastRange;
  DWORD ac;
  DWORD dc;
};
// Has to stay in ascending order of lastRange, because the lookup takes the first entry that
// reaches the range. The groups are 0-2, 3-4, 5-6, 7-9 and 10-13, so range 13 shares its word with
// 10 to 12 although its potentiometer group is separate.
constexpr ControlWord kControlWords[] = {
    {2, 0x8600, 0x8700}, {4, 0x4600, 0x4700}, {6, 0x2400, 0x2500}, {9, 0x1200, 0x1300}, {13, 0x0800, 0x0900},
};

}  // namespace

int CHardware::GetPotAValue(const CSettingArchive& settings, int channel, int range) {
  // A channel without a record reads 0. Any range may be passed, since PotGroup maps those outside
  // its table to 13.
  const CChannel* record = settings.ChannelRecord(channel);
  return record ? record->GetPotA(PotGroup(range)) : 0;
}

int CHardware::GetPotBValue(const CSettingArchive& settings, int channel, int range) {
  const CChannel* record = settings.ChannelRecord(channel);
  return record ? record->GetPotB(PotGroup(range)) : 0;
}

namespace {
// The range of a channel record as an index into its tables: a range outside the
// tables (a damaged settings image) is logged and taken as the nearest range.
int CurrentRange(const CChannel& record, const char* where) {
  if (IsValidRange(record.m_nVoltIndex)) return record.m_nVoltIndex;
  LOG_EXCEPTION(where);
  return ClampRange(record.m_nVoltIndex);
}
}  // namespace

void CHardware::SetCh1AD8370() {
  platform::DebugPrintf("===============Ch1AD8370==================\r\n");
  const CChannel& record = GetSettingArchive().m_Channel1;
  // The range is brought inside the tables before the lookup, so a damaged setting still writes a
  // gain code, that of the nearest range.
  SetCh1AD8370Raw(record.GetActiveGainCode(CurrentRange(record, "CHardware::SetCh1AD8370")));
}

void CHardware::SetCh2AD8370() {
  platform::DebugPrintf("===============Ch2AD8370==================\r\n");
  const CChannel& record = GetSettingArchive().m_Channel2;
  SetCh2AD8370Raw(record.GetActiveGainCode(CurrentRange(record, "CHardware::SetCh2AD8370")));
}

// Potentiometer A or B of a channel's current range group to its register.
void CHardware::WritePotentiometer(int channel, bool potB, const char* banner) {
  platform::DebugPrintf("%s", banner);
  const CSettingArchive& settings = GetSettingArchive();
  // The record is used without a null test, so the channel has to be one that has a record; the
  // four wrappers below pass 0 or 1.
  const int range = settings.ChannelRecord(channel)->m_nVoltIndex;
  const int value = potB ? GetPotBValue(settings, channel, range) : GetPotAValue(settings, channel, range);
  // The value sits from bit 7 upwards, unlike the gain code, which starts at bit 8: 128 is written
  // as 0x4000.
  Daq().WriteWindowB(channel == 0 ? kCh1Pot : kCh2Pot, static_cast<DWORD>(value) << 7);
}

void CHardware::SetCh1AD5260A() { WritePotentiometer(0, false, "===============Ch1AD5260A=================\r\n"); }
void CHardware::SetCh1AD5260B() { WritePotentiometer(0, true, "===============Ch1AD5260B==================\r\n"); }
void CHardware::SetCh2AD5260A() { WritePotentiometer(1, false, "===============Ch2AD5260A==================\r\n"); }
void CHardware::SetCh2AD5260B() { WritePotentiometer(1, true, "===============Ch2AD5260B===================\r\n"); }

namespace {
// The control word of a range and coupling (0 AC, 1 DC); false for either outside its table.
bool ControlWordFor(int range, int coupling, DWORD& word) {
  // On false the word is left untouched, and the callers then skip the write, so the register
  // keeps its previous contents.
  if (range < 0 || range >= kRangeCount || (coupling != 0 && coupling != 1)) return false;
  for (const ControlWord& entry : kControlWords) {
    if (range <= entry.lastRange) {
      word = coupling == 0 ? entry.ac : entry.dc;
      return true;
    }
  }
  return false;
}
}  // namespace

void CHardware::SetSpiDelay1(int range) {
  platform::DebugPrintf("===============SPI Delay1=====================\r\n");
  DWORD word = 0;
  // The range comes from the caller but the coupling from the settings record: range 5 with
  // coupling 1 writes 0x2500.
  if (ControlWordFor(range, GetSettingArchive().m_Channel1.m_nCoupling, word)) Daq().WriteWindowB(kCh1Control, word);
}

void CHardware::SetSpiDelay2(int range) {
  platform::DebugPrintf("===================SPI Delay2=====================\r\n");
  DWORD word = 0;
  if (ControlWordFor(range, GetSettingArchive().m_Channel2.m_nCoupling, word)) Daq().WriteWindowB(kCh2Control, word);
}

// Writes the given code directly, without looking at the channel's range or changing the settings
// record; the next SetCh1AD8370 replaces it.
void CHardware::SetCh1AD8370Cal(int code) {
  platform::DebugPrintf("=============Ch1 AD8370 cal==============\r\n");
  SetCh1AD8370Raw(code);
}

void CHardware::SetCh2AD8370Cal(int code) {
  platform::DebugPrintf("================Ch2 AD8370 cal=============\r\n");
  SetCh2AD8370Raw(code);
}

void CHardware::SetCh1AD8370Raw(int code) { m_Daq.WriteWindowB(kCh1Gain, static_cast<DWORD>(code) << 8); }

void CHardware::SetCh2AD8370Raw(int code) { m_Daq.WriteWindowB(kCh2Gain, static_cast<DWORD>(code) << 8); }

// ===== Battery warnings, temperatures and view power control

namespace {
// Two thresholds keep the block from toggling around one value: at 50 degrees charging stays
// blocked after a reading of 55, but is still allowed while warming up from below.
constexpr int kChargeBlockTemperature = 55, kChargeReleaseTemperature = 45;
constexpr UINT kCoolDownText = 3022, kBatteryChargeCaption = 3202;
constexpr UINT kCriticalText = 3020, kCriticalCaption = 3203;
constexpr UINT kLowText = 3021, kLowCaption = 3204;
int16_t Degrees(int v) { return static_cast<int16_t>(std::clamp(v, 0, 127)); }
}  // namespace

void CHardware::SetBoardTemperature(int v) { m_nBoardTemperature = Degrees(v); }

void CHardware::SetAdcTemperature(int v) { m_nAdcTemperature = Degrees(v); }

void CHardware::SetAdcTemperatureFraction(int raw) {
  // Converts 256ths into whole hundredths, rounding down: 128 gives 50 and 255 gives 99. The clamp
  // keeps the result at two digits.
  m_nAdcTemperatureFraction = static_cast<int16_t>(std::clamp(raw * 100 / 256, 0, 99));
}

void CHardware::CheckBatteryWarnings() {
  CSettingArchive& settings = GetSettingArchive();
  CScopeView& view = GetScopeView();
  const int temperature = settings.m_nBatteryTemperature;
  // The flag serves as both the memory of the blocked state and the guard that shows the cool-down
  // message once per overheating.
  if (!m_bCoolingMessageShown) {
    if (temperature >= kChargeBlockTemperature) {
      settings.m_bChargeBlocked = 1;
      view.ShowMessage(kCoolDownText, kBatteryChargeCaption);
      m_bCoolingMessageShown = true;
      // Leaves the low and critical checks to the next call, so one call shows at most one
      // message.
      return;
    }
    settings.m_bChargeBlocked = 0;
  } else if (temperature <= kChargeReleaseTemperature) {
    m_bCoolingMessageShown = false;
    settings.m_bChargeBlocked = 0;
  }

  // Battery messages wait for the end of the boot and are withheld while the adapter is in.
  const bool onBattery = !settings.m_bAdapterIn && m_bBootComplete;
  // Critical is tested first, so when both flags are set only the critical message appears.
  if (settings.m_bBatteryCritical == 1 && onBattery) {
    view.ShowMessage(kCriticalText, kCriticalCaption);
    view.m_bCriticalBatteryShown = 1;
  } else if (settings.m_bBatteryLow == 1 && onBattery) {
    view.ShowMessage(kLowText, kLowCaption);
    view.m_bLowBatteryShown = 1;
  }
  if (settings.m_bBatteryCritical || settings.m_bBatteryLow) {
    platform::DebugPrintf("Crit %d\t Low %d\t Adapt %d\r\n", settings.m_bBatteryCritical, settings.m_bBatteryLow,
                          settings.m_bAdapterIn);
  }
}

namespace {
struct LineWrite {
  DWORD line;
  DWORD value;
};
constexpr LineWrite kScopeLines[] = {{48, 0}, {64, 1}, {50, 1}};
constexpr LineWrite kMeterLinesOff[] = {{64, 0}, {50, 0}, {37, 0}, {17, 0}};
}  // namespace

void CHardware::PowerControlScopeView() {
  platform::DebugWrite(">>>> [POWER_CONTROL_SCOPE_VIEW] \r\n");
  for (const LineWrite& w : kScopeLines) m_Gpio.WriteLine(w.line, w.value);
}

void CHardware::PowerControlLoggerView() {
  platform::DebugWrite(">>>> [POWER_CONTROL_LOGGER_VIEW] \r\n");
  for (const LineWrite& w : kScopeLines) m_Gpio.WriteLine(w.line, w.value);
}

void CHardware::PowerControlMeterView() {
  platform::DebugWrite(">>>> [POWER_CONTROL_METER_VIEW] \r\n");
  m_Gpio.WriteLine(48, 1);
  // The acquisition parks: the command word in its stopped form, then the end of the
  // acquisition.
  m_Daq.WriteWindowA(0x60, BuildAcquisitionCommand(FALSE) | 0x10u);
  m_Daq.ArmAcquisition(false);
  // These lines go to 0 only after the acquisition has been stopped above.
  for (const LineWrite& w : kMeterLinesOff) m_Gpio.WriteLine(w.line, w.value);
}
