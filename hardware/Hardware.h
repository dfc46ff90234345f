// The hardware object: register windows, devices, serial ports, events, threads and
// the self-calibration engines.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/HardwareOverlay.h"
#include "hardware/DaqDevice.h"
#include "hardware/SelfCalibration.h"
#include "hardware/SpiDevice.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CSettingArchive;

// placeholder: only the members the settings archive uses so far; the hardware object
// itself comes with the acquisition hardware.
class CHardware {
 public:
  CHardware();
  CHardware(const CHardware&) = delete;
  CHardware& operator=(const CHardware&) = delete;

  // placeholder: the acquisition FPGA ("DAQ1:" and its register windows) and the front
  // end's SPI bus ("SPI1:"), opened on first use. The hardware object will hold them
  // as members opened when it is built.
  CDaqDevice& Daq();
  CSpiDevice& Spi();
  // placeholder: opens both devices again, for a test that has installed a new board.
  void OpenDevices();

  // Sets the acquisition wake-up event and the settings-changed flag.
  void NotifySettingChanged();

  // ---- Front-end gain, potentiometers and control words (FPGA window B)
  // Potentiometer values of the range's group for channel 0 or 1, from the
  // non-interleaved tables.
  static int GetPotAValue(const CSettingArchive& settings, int channel, int range);
  static int GetPotBValue(const CSettingArchive& settings, int channel, int range);
  // The AD8370 gain code of the channel's current range, shifted by 8.
  void SetCh1AD8370();
  void SetCh2AD8370();
  // The potentiometer values of the channel's current range group, shifted by 7.
  void SetCh1AD5260A();
  void SetCh1AD5260B();
  void SetCh2AD5260A();
  void SetCh2AD5260B();
  // The front-end control word of a range and the channel's input coupling.
  void SetSpiDelay1(int range);
  void SetSpiDelay2(int range);
  // A given AD8370 gain code (gain calibration).
  void SetCh1AD8370Cal(int code);
  void SetCh2AD8370Cal(int code);

  // placeholder: FALSE stops both channel engines (mode 0); TRUE changes nothing yet.
  void EnableSelfCalibration(BOOL enable);

  // placeholder: the acquisition wake-up event "KeyPad_Event", created here until the
  // hardware start creates it.
  platform::EventHandle m_hKeyPadEvent;
  // placeholder: the overlay renderer, whose trace store the setters clear.
  CHardwareOverlay m_Overlay;
  // Probe-compensation output channel (0 off, 1, 2), read by the control-word builder.
  std::atomic<int32_t> m_bProbeCompOutput{0};
  // The self-calibration engines of channel 1 and channel 2.
  CSelfCalibration m_SelfCal[2];
  // The third engine: the 2 GS/s interleave calibration.
  CSelfCalibration m_SelfCalCheck;
  // 1 once the boot splash has finished the hardware start.
  std::atomic<int32_t> m_bBootComplete{0};
  // The last ten counter readings, newest first, then their maximum and their minimum;
  // written only by the settings archive's stability test.
  int32_t m_nCountHistory[12]{};

 private:
  void WritePotentiometer(int channel, bool potB, const char* banner);

  std::mutex m_deviceMutex;
  std::unique_ptr<CDaqDevice> m_pDaq;
  std::unique_ptr<CSpiDevice> m_pSpi;
};

// The one hardware object, built on first use.
CHardware& GetHardware();

// Completed acquisitions the sampling thread still discards (after a relay or
// time-base change).
extern std::atomic<int32_t> g_nSkipCount;
