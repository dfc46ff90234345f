// The hardware object: register windows, devices, serial ports, events, threads and
// the self-calibration engines.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "display/HardwareOverlay.h"
#include "hardware/DaqDevice.h"
#include "hardware/HardwareGPIO.h"
#include "hardware/I2CDevice.h"
#include "hardware/SelfCalibration.h"
#include "hardware/SpiDevice.h"
#include "platform/Sync.h"
#include "platform/Types.h"

class CSettingArchive;

// placeholder: only the members the settings archive and the measurement engine use so
// far; the hardware object itself comes with the acquisition hardware.
class CHardware {
 public:
  CHardware();
  CHardware(const CHardware&) = delete;
  CHardware& operator=(const CHardware&) = delete;

  // placeholder: the acquisition FPGA ("DAQ1:" and its register windows), the front
  // end's SPI bus ("SPI1:"), the I2C bus and the GPIO device, each opened on first use.
  // The hardware object will hold them as members opened when it is built.
  CDaqDevice& Daq();
  CSpiDevice& Spi();
  CI2CDevice& I2c();
  CHardwareGPIO& Gpio();
  // placeholder: opens the devices again, for a test that has installed a new board.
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

  // placeholder: while non-zero the sampling thread runs the horizontal position
  // calibration after every acquisition; the calibration clears it when it ends.
  std::atomic<int32_t> m_bHorizCalRunning{0};
  // placeholder: the calibration's skip counter: below 1 the next acquisition is passed
  // over (one acquisition is skipped after every adjustment).
  std::atomic<int32_t> m_bHorizCalAccepted{0};

  // ===== Acquisition arithmetic: sample clock, record length, read-out ratios, trigger
  // ===== address and column, FPGA control, command and timing registers

  // ----- Sample clock, record length and read-out ratios -----
  // Stateless: every result is computed from the settings record on each call. "Record
  // index" is the time-base index while running and the stopped record's index while
  // stopped; Single means the sweep id 1155.

  // Clock divider D for the latched sweep and the time-base index (the FPGA divides the
  // sample clock by D + 1): selector 0 the high half, any other the low half.
  WORD GetClockDivider(int selector);
  // Record length in addresses by the current sweep, and by the latched sweep.
  DWORD GetRecordLength();
  DWORD GetLatchedRecordLength();
  // Record addresses per division of the main and of the zoom window.
  double GetAddressesPerDivision();
  double GetZoomAddressesPerDivision();
  // Addresses per read point, not limited below (bTrigPos: the fine ratio used for
  // trigger positions and addresses).
  double GetReadSkipRatio(BOOL bTrigPos);
  double GetZoomReadSkipRatio(BOOL bTrigPos);
  // Decimation of a read-out, at least 1.0; the phase does not change it.
  double GetReadSkip(BOOL bTrigPos, int kind, int phase);
  double GetZoomReadSkip(BOOL bTrigPos, int kind, int phase);
  // Points of one read-out.
  int GetPointCount(int kind, int phase);
  int GetZoomPointCount(int kind, int phase);
  // Read-out kind 0..3 that matches a fractional skip (12.5, 2.5, 1.25).
  int GetReadKind();
  int GetZoomReadKind();
  // Read start address: selector 0 the high half, any other the low half.
  WORD GetReadStartAddress(int selector, int kind, int phase);
  WORD GetZoomReadStartAddress(int selector, int kind, int phase);
  // Data-ready polls after a read-out command.
  int GetReadyPollCount();

  // ----- Trigger address and trigger column -----

  // Store the trigger address from the FPGA's high and low 16-bit words (halved in
  // Single sweep, limited to one screen of addresses).
  void SetTriggerAddress(int high, int low);
  void SetZoomTriggerAddress(int high, int low);
  // Recompute the trigger column 0..600 of the main and of the zoom window; valid 0
  // means no trigger.
  void CalcTriggerColumn(int valid);
  void CalcZoomTriggerColumn(int valid);
  int32_t GetTriggerColumn() const { return m_nTriggerColumn; }
  int32_t GetZoomTriggerColumn() const { return m_nZoomTriggerColumn; }
  // Left (selector 0) or right (other selector) column of the zoom bracket on the main
  // screen; 0 and 600 outside the zoom mode.
  int GetZoomTimeRatio(int selector);
  // The integer part of x after whole multiples of 1e9 are taken from its magnitude.
  static int DoubleToIntMod1e9(double x);

  int32_t m_nTriggerAddress = 0;
  std::atomic<int32_t> m_nTriggerColumn{0};
  double m_dTriggerTime = 0.0;
  int32_t m_nZoomTriggerAddress = 0;
  std::atomic<int32_t> m_nZoomTriggerColumn{0};
  double m_dZoomTriggerTime = 0.0;

  // ----- FPGA control, command and timing registers -----

  // Channels shown now: 0, 1 or 2.
  int GetShownChannelCount();
  // The control word (window A 0x10); also sets GPIO lines 37 and 17.
  WORD BuildControlWord();
  // The acquisition command word (window A 0x60), acquire (0) or read-out (1) form.
  WORD BuildAcquisitionCommand(BOOL readOut);
  void WriteAcquisitionCommand();
  // The value for ADC register 0.
  WORD GetAdcModeWord();
  // The delay plus 0, 1, 2 or 4 columns at the time bases where the ADCs interleave.
  double GetInterleaveDelayCorrection(double delay);
  // The trigger position for window A 0x30 (high half) and 0x34 (low half).
  DWORD GetTriggerPosition();
  // Writes control word, tmsr, clock divider, trigger position and the I2C device at
  // 0x58 outside the sampling loop.
  void ForceTriggerPositionSetting();
  // Reads the ADC version from the FPGA and programs ADC registers 4, 7 and 0.
  void DetectAdcVersion();

  // 1 when the FPGA reports the newer ADC; set once at start-up.
  std::atomic<uint16_t> m_bNewAdc{0};
  // The last control word written to window A 0x10; the sampling thread pulses bits 14
  // and 13 of this copy and writes it back whole.
  std::atomic<uint32_t> m_dwControlWord{0};

  // placeholder: words of the hardware object that these operations and the trace store
  // read; the hardware object issue owns them.
  std::atomic<int32_t> m_bDrawPaused{0};
  std::atomic<int32_t> m_bRawTransferRequest{0};
  std::atomic<int32_t> m_bNormalRecord{0};
  std::atomic<int32_t> m_nBackupVoltIndexCh1{0};
  std::atomic<int32_t> m_nBackupVoltIndexCh2{0};

  // The third engine: the 2 GS/s interleave calibration.
  CSelfCalibration m_SelfCalCheck;
  // 1 once the boot splash has finished the hardware start.
  std::atomic<int32_t> m_bBootComplete{0};
  // placeholder: the auto-track range flag, the last result of the settings' range check
  // during the auto-scale tracking.
  std::atomic<int32_t> m_bAutoTrackRange{0};
  // placeholder: the four sample buffers of the acquisition, zeroed when an acquisition
  // restarts.
  static constexpr int kSampleBufBytes = 24000;
  std::unique_ptr<uint8_t[]> m_pSampleBuf[4];
  // The last ten counter readings, newest first, then their maximum and their minimum;
  // written only by the settings archive's stability test.
  int32_t m_nCountHistory[12]{};

 private:
  void WritePotentiometer(int channel, bool potB, const char* banner);

  double ReadSkipAtRecord(BOOL bTrigPos, int kind);
  int ReadSkipThreshold(BOOL bTrigPos);
  int32_t ComposeTriggerAddress(int high, int low);

  // placeholder: the devices opened on first use by the accessors above.
  std::mutex m_deviceMutex;
  std::unique_ptr<CDaqDevice> m_pDaq;
  std::unique_ptr<CSpiDevice> m_pSpi;
  std::unique_ptr<CI2CDevice> m_pI2c;
  std::unique_ptr<CHardwareGPIO> m_pGpio;
};

// The one hardware object, built on first use.
CHardware& GetHardware();

// Completed acquisitions the sampling thread still discards (after a relay or
// time-base change).
extern std::atomic<int32_t> g_nSkipCount;
