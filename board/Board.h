// The simulated board: the acquisition FPGA, the stream drivers "DAQ1:", "GPX1:",
// "I2C1:", "SPI1:" and "OVR1:", the board argument block of the kernel, and the two
// controllers on the serial lines. Install() registers all of it with the platform
// (drivers by name, register windows at their physical addresses, kernel requests,
// serial lines), which is how the programs and tests wire the board in at start;
// the platform itself never links against the board.
#pragma once
#include <memory>
#include <string>

#include "board/BoardConfig.h"
#include "board/DaqDriver.h"
#include "board/Fpga.h"
#include "board/FpgaAcquisition.h"
#include "board/GpioDriver.h"
#include "board/I2cDriver.h"
#include "board/KernelWriter.h"
#include "board/MultimeterModule.h"
#include "board/OverlayDriver.h"
#include "board/PowerController.h"
#include "board/ScriptedPeer.h"
#include "board/SpiDriver.h"

namespace board {

class Board {
 public:
  // The kernel request for the board argument block: 608 bytes whose 32-bit word
  // at byte 600 is the kernel version.
  static constexpr DWORD kBoardArgsRequest = 0x01013E80;
  static constexpr DWORD kBoardArgsSize = 608;
  static constexpr DWORD kKernelVersionOffset = 600;

  explicit Board(BoardConfig config = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  void Install();
  void Uninstall();
  // What a shipped unit carries from its factory and its kernel, in the device root: the
  // production record "\NAND Flash\SysInfo.txt" with the serial number (a record already
  // there, such as one the remote port's production command wrote, stays) and the
  // kernel's version string, registry value "Version" under "\TARV\Kernel", which the
  // kernel sets at every start. The instrument program calls it once the root is chosen.
  void ProvideUnitRecords();

  const BoardConfig& Config() const { return m_config; }
  Fpga& GetFpga() { return *m_fpga; }
  FpgaAcquisition& Acquisition() { return *m_acquisition; }
  DaqDriver& Daq() { return *m_daq; }
  GpioDriver& Gpio() { return *m_gpio; }
  I2cDriver& I2c() { return *m_i2c; }
  SpiDriver& Spi() { return *m_spi; }
  FrontEndModel& FrontEnd() { return *m_frontEnd; }
  OverlayDriver& Overlay() { return *m_overlay; }
  PowerControllerPeer& PowerController() { return *m_powerController; }
  MultimeterModule& Multimeter() { return *m_multimeter; }
  // "M2K0:"; null when the board setting "kernel_writer" makes it absent.
  KernelWriter* GetKernelWriter() { return m_kernelWriter.get(); }
  // The path an outside program opens for a port set to "pty" (empty otherwise).
  std::string PtyPath(std::string_view port) const;

 private:
  void ConnectLine(std::string_view port, const std::string& setting, std::shared_ptr<ScriptedPeer> peer,
                   std::string& ptyPath);

  BoardConfig m_config;
  std::shared_ptr<Sequence> m_sequence = std::make_shared<Sequence>();
  std::shared_ptr<Fpga> m_fpga;
  std::shared_ptr<DaqDriver> m_daq;
  std::shared_ptr<FpgaAcquisition> m_acquisition;
  std::shared_ptr<GpioDriver> m_gpio;
  std::shared_ptr<I2cDriver> m_i2c;
  std::shared_ptr<SpiDriver> m_spi;
  std::shared_ptr<FrontEndModel> m_frontEnd;
  std::shared_ptr<OverlayDriver> m_overlay;
  std::shared_ptr<KernelWriter> m_kernelWriter;
  std::shared_ptr<PowerControllerPeer> m_powerController = std::make_shared<PowerControllerPeer>();
  std::shared_ptr<MultimeterModule> m_multimeter;
  std::string m_com2Pty;
  std::string m_com4Pty;
  bool m_installed = false;
};

}  // namespace board
