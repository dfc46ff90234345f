#include "hardware/Hardware.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "hardware/Channel.h"
#include "hardware/ClockDividers.h"
#include "hardware/HardwareInternal.h"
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

using namespace hardware_area;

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
  // Counted before the event is set: the programming the event brings starts from it.
  m_nSettingChanges += kStepBegun;
  platform::SetEvent(event ? event : platform::CreateEvent(false, false, "KeyPad_Event"));
  GetSettingArchive().m_bSettingChanged = 1;
}

CHardware::SettingChange::SettingChange(CHardware& hw) : m_hw(hw) {
  // Under the trace lock: a pass that is putting a record into the traces or the average
  // ends first, and every later one finds its record stale.
  std::lock_guard lock(g_csHardware);
  m_hw.m_nSettingChanges += kStepBegun + 1;
}

CHardware::SettingChange::~SettingChange() {
  --m_hw.m_nSettingChanges;
  m_hw.NotifySettingChanged();
}

void CHardware::NotifyViewChanged() {
  platform::SetEvent(m_hStoppedNews);
  platform::SetEvent(m_hFrameNews);
}

void CHardware::NotifyFrameInputs() { platform::SetEvent(m_hFrameNews); }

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
