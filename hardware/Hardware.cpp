#include "hardware/Hardware.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "hardware/Channel.h"
#include "hardware/ClockDividers.h"
#include "menu/PopupManager.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Numeric.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

platform::CriticalSection g_csHardware;
std::atomic<int32_t> g_nSkipCount{0};

namespace {

// Sweep ids and acquisition modes of the settings record.
constexpr int32_t kSweepSingle = 1155, kSweepAuto = 1156, kSweepNormal = 1157;
constexpr int16_t kModeZoom = 111, kModeRoll = 112;

CSettingArchive& Settings() { return GetSettingArchive(); }

}  // namespace

// ===== The hardware object and its start-up

namespace {

constexpr DWORD kSerialBaud = 19200;
constexpr BYTE kSerialByteSize = 8, kSerialStopBits = 1, kSerialParity = 0;
// Power lines switched on at the start, in this order; line 35 follows the FPGA start.
constexpr DWORD kPowerLines[] = {51, 64, 50, 66, 65, 17, 37, 32, 36, 48, 18};
constexpr DWORD kFpgaStartLine = 35;
constexpr int32_t kUsbOff = 1217;
constexpr UINT kRestartMessage = 3109, kFirmwareUpdateTitle = 3206;
constexpr DWORD kRebootWait = 3000, kStartSettle = 500;

// Replaces an object in place: the device members are opened again by building them anew.
template <typename T>
void Rebuild(T& object) {
  std::destroy_at(&object);
  std::construct_at(&object);
}

}  // namespace

CHardware::CHardware() {
  for (auto& buffer : m_pSampleBuf) buffer = std::make_unique<uint8_t[]>(kSampleBufBytes);
  m_SelfCal[1].m_Channel = 1;
  ConnectBuzzerGates();
}

void CHardware::ConnectBuzzerGates() {
  m_Gpio.SetBuzzerGates([] { return GetSettingArchive().m_bKeySound != 0; },
                        [] { return GetSettingArchive().m_bMeterBuzzer != 0; });
}

CHardware::~CHardware() { StopThreads(); }

CHardware& GetHardware() {
  static CHardware hardware;
  return hardware;
}

void CHardware::OpenDevices() {
  Rebuild(m_Gpio);
  ConnectBuzzerGates();
  Rebuild(m_Daq);
  Rebuild(m_I2c);
  Rebuild(m_Spi);
}

void CHardware::NotifySettingChanged() {
  // Before the start-up has created the event it is set by its name, which reaches
  // whoever already holds it.
  platform::EventHandle event = m_hKeyPadEvent.load();
  platform::SetEvent(event ? event : platform::CreateEvent(false, false, "KeyPad_Event"));
  GetSettingArchive().m_bSettingChanged = 1;
}

void CHardware::SetTriggeredFlag(int32_t flag) {
  GetScopeView().m_dwLastAcquisitionTick = platform::GetTickCount();
  m_bTriggered = flag;
}

int32_t CHardware::GetTriggeredFlag() {
  const int32_t sweep = GetSettingArchive().m_nTriggerMode;
  if (sweep == kSweepNormal || sweep == kSweepSingle) return m_bTriggeredLatch;
  std::lock_guard lock(g_csHardware);
  return m_bTriggered;
}

int CHardware::CheckModel(int modelCode) {
  const int expected = GetSettingArchive().GetModelFlag() != 0 ? 0 : 2;
  if (modelCode == expected) {
    platform::DebugPrintf(">>>> MODEL MATCHED : %d \r\n", modelCode);
    return 1;
  }
  platform::DebugPrintf(">>>> MODEL UNMATCHED -> PCB_MODEL:%d \r\n", modelCode);
  return 0;
}

BOOL CHardware::OpenSerialLinks() {
  m_PowerPort.OpenPowerPort(kSerialBaud, kSerialByteSize, kSerialStopBits, kSerialParity);
  return m_DmmPort.OpenDmmPort(kSerialBaud, kSerialByteSize, kSerialStopBits, kSerialParity);
}

void CHardware::CloseSerialLinks() {
  Rebuild(m_PowerPort);
  Rebuild(m_DmmPort);
}

void CHardware::StartHardware() {
  CSettingArchive& settings = GetSettingArchive();
  for (DWORD line : kPowerLines) m_Gpio.WriteLine(line, 1);
  m_Daq.StartDevice();
  m_Gpio.WriteLine(kFpgaStartLine, 1);
  // The FPGA reports ready once its image is loaded; a board that never does stops
  // the boot here, with the splash screen shown.
  while (!m_Gpio.ReadStatusByte()) platform::Sleep(1);

  m_Daq.GetFpgaDesignString();
  m_Daq.GetKernelVersion();
  const int matched = CheckModel(m_Daq.GetModelCode());
  settings.m_nModelCode = static_cast<int16_t>(m_Daq.GetModelCode());
  if (!matched) {
    // The next start begins with default settings for the model the board has.
    settings.SaveEnv(kSettingsFilePath);
    platform::DeleteFile(kSettingsFilePath);
    GetScopeView().ShowMessage(kRestartMessage, kFirmwareUpdateTitle);
    platform::Sleep(kRebootWait);
    platform::KernelIoControl(platform::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  }

  SetCh1AD5260A();
  SetCh1AD5260B();
  SetCh2AD5260A();
  SetCh2AD5260B();
  m_Daq.SetRollMode(settings.GetAcquisitionMode() == kModeRoll);

  // The driver finds the completion event by its name.
  m_hKeyPadEvent = platform::CreateEvent(false, false, "KeyPad_Event");
  m_hSampleEvent = platform::CreateEvent(false, false, "SampleAPP_Event");
  m_Overlay.OpenOverlay();
  // USB stays off until the sampling thread has started the USB notification threads;
  // it then restores the stored mode, so the mode is stored before the thread starts.
  m_nUsbModeAtStart = settings.m_nUsbMode;
  settings.SetUsbMode(kUsbOff);
  // The popups are windows of this (the GUI) thread; the acquisition threads only
  // update their choices, so they exist before those threads start.
  GetPopupManager();
  {
    std::lock_guard lock(m_threadMutex);
    platform::ResetEvent(m_hStopThreads);
    if (!m_hDrawThread.Running()) m_hDrawThread.Start([this] { DrawThread(); });
    if (!m_hSamplingThread.Running()) m_hSamplingThread.Start([this] { SamplingThread(); });
  }
  DetectAdcVersion();

  // The first wait of the sampling thread ends at once and programs the registers with
  // the settings as they now stand.
  platform::SetEvent(m_hKeyPadEvent.load());
  settings.m_bSettingChanged = 1;

  platform::Sleep(kStartSettle);
}

void CHardware::StopThreads() {
  std::lock_guard lock(m_threadMutex);
  platform::SetEvent(m_hStopThreads);
  m_hDrawThread.Join();
  m_hSamplingThread.Join();
}

// ===== Front-end gain, potentiometers and control words (window B)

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
constexpr int kChargeBlockTemperature = 55, kChargeReleaseTemperature = 45;
constexpr UINT kCoolDownText = 3022, kBatteryChargeCaption = 3202;
constexpr UINT kCriticalText = 3020, kCriticalCaption = 3203;
constexpr UINT kLowText = 3021, kLowCaption = 3204;
int16_t Degrees(int v) { return static_cast<int16_t>(std::clamp(v, 0, 127)); }
}  // namespace

void CHardware::SetBoardTemperature(int v) { m_nBoardTemperature = Degrees(v); }

void CHardware::SetAdcTemperature(int v) { m_nAdcTemperature = Degrees(v); }

void CHardware::SetAdcTemperatureFraction(int raw) {
  m_nAdcTemperatureFraction = static_cast<int16_t>(std::clamp(raw * 100 / 256, 0, 99));
}

void CHardware::CheckBatteryWarnings() {
  CSettingArchive& settings = GetSettingArchive();
  CScopeView& view = GetScopeView();
  const int temperature = settings.m_nBatteryTemperature;
  if (!m_bCoolingMessageShown) {
    if (temperature >= kChargeBlockTemperature) {
      settings.m_bChargeBlocked = 1;
      view.ShowMessage(kCoolDownText, kBatteryChargeCaption);
      m_bCoolingMessageShown = true;
      return;
    }
    settings.m_bChargeBlocked = 0;
  } else if (temperature <= kChargeReleaseTemperature) {
    m_bCoolingMessageShown = false;
    settings.m_bChargeBlocked = 0;
  }

  const bool onBattery = !settings.m_bAdapterIn && m_bBootComplete;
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
  for (const LineWrite& w : kMeterLinesOff) m_Gpio.WriteLine(w.line, w.value);
}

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
  CSettingArchive& s = Settings();
  const DWORD length = GetRecordLength();
  const int64_t half = length / 2;
  const double perDivision = GetAddressesPerDivision();
  int64_t start = 0;
  if (IsRunning()) {
    start = TruncToInt64(static_cast<double>(half) - 6.0 * perDivision);
    const int64_t position = TruncToInt64(s.GetDelayClamped() * 20.0 * GetReadSkipRatio(TRUE)) + half;
    // The trigger position register was limited to the record length; the read window
    // moves with it.
    if (position > static_cast<int64_t>(length)) start -= position - length;
    return AddressHalf(start, kind, phase, selector);
  }
  const double zoomOfRecord = Walk(1.0, TimeBaseIndex(), s.m_nStopTimeBaseIndex);  // T(stopped) / T(shown)
  const int type = AcquisitionType();
  if (s.GetAcquisitionMode() != kModeRoll) {
    double shift = s.GetDelayClamped() - s.GetStopDelayClamped() * zoomOfRecord;
    if (type == 3) {
      const int threshold = Is2G() ? 8 : 9;
      const double ratio = GetReadSkipRatio(FALSE);
      if (ratio < 0.1 || s.m_nStopTimeBaseIndex <= threshold) {
        const double spread = 600.0 / (ratio * 12000.0);
        shift += spread * spread * 20.0;
      } else if (ratio < 1.0 && s.m_nStopTimeBaseIndex >= threshold) {
        shift += std::min<int64_t>(12000, TruncToInt64(1.0 / ratio + 0.5)) / 2;
      }
    }
    start = TruncToInt64(static_cast<double>(half) - 6.0 * perDivision -
                         static_cast<double>(TruncToInt64(shift * 20.0 * GetReadSkipRatio(TRUE)))) +
            s.m_nStopTriggerOverrun;
    return AddressHalf(start, kind, phase, selector);
  }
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

WORD CHardware::GetZoomReadStartAddress(int selector, int kind, int phase) {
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
  int64_t start = TruncToInt64((position + reference) * 20.0 * GetZoomReadSkipRatio(TRUE)) -
                  6 * TruncToInt64(perDivision) + length / 2;
  if (s.GetDelay() > s.GetMaxDelayShown() - 300.0 && position <= 300.0 - 300.0 * magnification) start = 0;
  return AddressHalf(start, kind, phase, selector);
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

