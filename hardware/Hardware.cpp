#include "hardware/Hardware.h"

#include "hardware/Channel.h"
#include "hardware/DriverHandle.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

std::atomic<int32_t> g_nSkipCount{0};

namespace {

// Window B registers of the front end.
constexpr DWORD kCh1Gain = 0x10, kCh2Gain = 0x14, kCh1Control = 0x20, kCh2Control = 0x24, kCh1Pot = 0x30,
                kCh2Pot = 0x34;

// The first range of the potentiometer group of a range; 13 for any range past 12.
int PotGroup(int range) {
  static constexpr int kGroupOf[kRangeCount] = {0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10, 10, 13};
  return range >= 0 && range < kRangeCount ? kGroupOf[range] : 13;
}

// Front-end control word of a range: attenuator group in bits 15..9, DC coupling in bit 8.
struct ControlWord {
  int lastRange;
  DWORD ac;
  DWORD dc;
};
constexpr ControlWord kControlWords[] = {
    {2, 0x8600, 0x8700}, {4, 0x4600, 0x4700}, {6, 0x2400, 0x2500}, {9, 0x1200, 0x1300}, {13, 0x0800, 0x0900},
};

}  // namespace

// placeholder: creates the wake-up event that the hardware start will create.
CHardware::CHardware() : m_hKeyPadEvent(platform::CreateEvent(false, false, "KeyPad_Event")) {}

// placeholder: opened on first use.
CDaqDevice& CHardware::Daq() {
  std::lock_guard lock(m_deviceMutex);
  if (!m_pDaq) m_pDaq = std::make_unique<CDaqDevice>();
  return *m_pDaq;
}

// placeholder: opened on first use.
CSpiDevice& CHardware::Spi() {
  std::lock_guard lock(m_deviceMutex);
  if (!m_pSpi) m_pSpi = std::make_unique<CSpiDevice>();
  return *m_pSpi;
}

// placeholder: a test's new board replaces the devices.
void CHardware::OpenDevices() {
  std::lock_guard lock(m_deviceMutex);
  m_pDaq = std::make_unique<CDaqDevice>();
  m_pSpi = std::make_unique<CSpiDevice>();
}

void CHardware::NotifySettingChanged() {
  platform::SetEvent(m_hKeyPadEvent);
  GetSettingArchive().m_bSettingChanged = 1;
}

int CHardware::GetPotAValue(const CSettingArchive& settings, int channel, int range) {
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
  Daq().WriteWindowB(kCh1Gain, DWORD{record.GetActiveGainCode(CurrentRange(record, "CHardware::SetCh1AD8370"))} << 8);
}

void CHardware::SetCh2AD8370() {
  platform::DebugPrintf("===============Ch2AD8370==================\r\n");
  const CChannel& record = GetSettingArchive().m_Channel2;
  Daq().WriteWindowB(kCh2Gain, DWORD{record.GetActiveGainCode(CurrentRange(record, "CHardware::SetCh2AD8370"))} << 8);
}

// Potentiometer A or B of a channel's current range group to its register.
void CHardware::WritePotentiometer(int channel, bool potB, const char* banner) {
  platform::DebugPrintf("%s", banner);
  const CSettingArchive& settings = GetSettingArchive();
  const int range = settings.ChannelRecord(channel)->m_nVoltIndex;
  const int value = potB ? GetPotBValue(settings, channel, range) : GetPotAValue(settings, channel, range);
  Daq().WriteWindowB(channel == 0 ? kCh1Pot : kCh2Pot, static_cast<DWORD>(value) << 7);
}

void CHardware::SetCh1AD5260A() { WritePotentiometer(0, false, "===============Ch1AD5260A=================\r\n"); }
void CHardware::SetCh1AD5260B() { WritePotentiometer(0, true, "===============Ch1AD5260B==================\r\n"); }
void CHardware::SetCh2AD5260A() { WritePotentiometer(1, false, "===============Ch2AD5260A==================\r\n"); }
void CHardware::SetCh2AD5260B() { WritePotentiometer(1, true, "===============Ch2AD5260B===================\r\n"); }

namespace {
// The control word of a range and coupling (0 AC, 1 DC); false for either outside its table.
bool ControlWordFor(int range, int coupling, DWORD& word) {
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
  if (ControlWordFor(range, GetSettingArchive().m_Channel1.m_nCoupling, word)) Daq().WriteWindowB(kCh1Control, word);
}

void CHardware::SetSpiDelay2(int range) {
  platform::DebugPrintf("===================SPI Delay2=====================\r\n");
  DWORD word = 0;
  if (ControlWordFor(range, GetSettingArchive().m_Channel2.m_nCoupling, word)) Daq().WriteWindowB(kCh2Control, word);
}

void CHardware::SetCh1AD8370Cal(int code) {
  platform::DebugPrintf("=============Ch1 AD8370 cal==============\r\n");
  Daq().WriteWindowB(kCh1Gain, static_cast<DWORD>(code) << 8);
}

void CHardware::SetCh2AD8370Cal(int code) {
  platform::DebugPrintf("================Ch2 AD8370 cal=============\r\n");
  Daq().WriteWindowB(kCh2Gain, static_cast<DWORD>(code) << 8);
}

// placeholder: only the stop; starting belongs to the self-calibration.
void CHardware::EnableSelfCalibration(BOOL enable) {
  if (enable) return;
  for (CSelfCalibration& engine : m_SelfCal) engine.m_nCalMode = 0;
}

// placeholder: a plain single instance until the hardware object is built.
CHardware& GetHardware() {
  static CHardware hardware;
  return hardware;
}
