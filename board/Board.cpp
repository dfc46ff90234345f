/*
 * Builds the models of one simulated board and plugs them into the platform layer, where the
 * program meets them as stream drivers, register windows, a kernel control request, serial lines
 * and a printer. The constructor only creates and wires the models; Install makes them reachable
 * and Uninstall withdraws them, with m_installed turning a repeated call into a no-op. Inside the
 * board, the FPGA takes samples from the acquisition model and reports to it, while SPI requests
 * are passed on to the front-end model. Most models are given the same m_sequence.
 * ProvideUnitRecords stands apart from this cycle and writes the unit's file and registry records.
 */
#include "board/Board.h"

#include <cstring>
#include <iterator>

#include "platform/Clock.h"
#include "platform/Comm.h"
#include "platform/Debug.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "platform/RegisterWindow.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace board {

namespace {

// The stream drivers' names, in the order Install lists the drivers.
constexpr const char* kDriverNames[] = {"DAQ1:", "GPX1:", "I2C1:", "SPI1:", "OVR1:"};
// Kept out of kDriverNames because this driver is optional, while that table must pair one for one
// with the drivers in Install.
constexpr const char* kKernelWriterName = "M2K0:";

constexpr std::pair<char, DWORD> kWindows[] = {{'A', Fpga::kWindowA}, {'B', Fpga::kWindowB}, {'C', Fpga::kWindowC}};

constexpr const char* kProductionRecordPath = "\\NAND Flash\\SysInfo.txt";
constexpr const char* kKernelKey = "\\TARV\\Kernel";


}  // namespace

// The argument is moved into m_config, so the other initializers read m_config and never the
// emptied parameter. Members are initialized in the order the class declares them, so m_config,
// m_sequence, the FPGA and the DAQ driver must be declared before whatever uses them. A
// kernelWriter setting of "absent" leaves a null pointer, "stall" passes true to the writer, and
// other text passes false.
Board::Board(BoardConfig config)
    : m_config(std::move(config)),
      m_fpga(std::make_shared<Fpga>(m_config, m_sequence)),
      m_daq(std::make_shared<DaqDriver>(m_sequence)),
      m_acquisition(std::make_shared<FpgaAcquisition>(m_config, *m_fpga, *m_daq)),
      m_gpio(std::make_shared<GpioDriver>(m_sequence)),
      m_i2c(std::make_shared<I2cDriver>(m_sequence, m_config.temperature)),
      m_spi(std::make_shared<SpiDriver>(m_sequence)),
      m_frontEnd(std::make_shared<FrontEndModel>(m_config.frontEnd)),
      m_overlay(std::make_shared<OverlayDriver>(m_sequence)),
      m_kernelWriter(m_config.kernelWriter == "absent"
                         ? nullptr
                         : std::make_shared<KernelWriter>(m_sequence, m_config.kernelWriter == "stall")),
      m_multimeter(std::make_shared<MultimeterModule>(m_config)) {
  m_fpga->SetSampleSource(m_acquisition);
  m_fpga->SetObserver(m_acquisition);
  m_acquisition->SetFrontEnd(m_frontEnd);
  // The listener captures the shared pointer rather than the board, so it keeps the front end
  // alive by itself; each request is stamped with the clock's current time.
  m_spi->SetListener([frontEnd = m_frontEnd](DWORD code, DWORD a, DWORD b) {
    frontEnd->SpiRequest(code, a, b, platform::Clock::Instance().NowMs());
  });
}

Board::~Board() {
  Uninstall();
  // The pacer's thread completes records on the DAQ driver, which may go first.
  m_acquisition->StopPacing();
}

void Board::Install() {
  if (m_installed) return;
  const std::shared_ptr<BoardDriver> drivers[] = {m_daq, m_gpio, m_i2c, m_spi, m_overlay};
  // Catches a driver added without a name, or the reverse, but compares only the counts: the order
  // of the two lists must be kept by hand.
  static_assert(std::size(drivers) == std::size(kDriverNames));
  for (size_t i = 0; i < std::size(drivers); ++i) platform::RegisterStreamDriver(kDriverNames[i], drivers[i]);
  if (m_kernelWriter) platform::RegisterStreamDriver(kKernelWriterName, m_kernelWriter);
  for (const auto& [window, address] : kWindows)
    platform::PublishRegisterWindow(address, Fpga::kWindowSize, m_fpga->Window(window));

  // Copied into a local so that the handler captures the value and holds no reference to the
  // board.
  const DWORD version = m_config.kernelVersion;
  platform::RegisterKernelIoControl(
      kBoardArgsRequest, [version](const void*, DWORD, void* out, DWORD outSize, DWORD* returned) -> BOOL {
        // A missing or short buffer fails with the error code set, leaving both the buffer and the
        // returned size untouched.
        if (!out || outSize < kBoardArgsSize) {
          platform::SetLastError(platform::ERROR_INSUFFICIENT_BUFFER);
          return FALSE;
        }
        // Apart from the version at its offset, the whole block reads as zero.
        std::memset(out, 0, kBoardArgsSize);
        std::memcpy(static_cast<BYTE*>(out) + kKernelVersionOffset, &version, sizeof version);
        if (returned) *returned = kBoardArgsSize;
        return TRUE;
      });

  ConnectLine("COM2:", m_config.com2, m_powerController, m_com2Pty);
  ConnectLine("COM4:", m_config.com4, m_multimeter, m_com4Pty);
  platform::SetPrinterSettings({m_config.printer == "present", m_config.printerQueue});
  m_installed = true;
}

void Board::ProvideUnitRecords() {
  // An existing record is kept as it is; the configured serial is written only when the file is
  // missing. A failed write is logged and the registry step still runs.
  if (!platform::FileExists(kProductionRecordPath) &&
      platform::ReplaceFileBytes(kProductionRecordPath, m_config.serial) != platform::FileResult::Ok)
    platform::DebugPrintf("Board: cannot write the production record\r\n");
  platform::HKEY key = nullptr;
  if (platform::RegCreateKey(kKernelKey, &key) != platform::ERROR_SUCCESS) return;
  std::string current;
  // Writes when the value is missing or differs, so an up-to-date registry is left alone.
  if (platform::RegQueryString(key, "Version", current) != platform::ERROR_SUCCESS || current != m_config.kernelString)
    platform::RegSetString(key, "Version", m_config.kernelString);
  platform::RegCloseKey(key);
}

// An empty setting attaches the scripted peer, "pty" makes a pseudo-terminal, and other text goes
// to the platform as the host connection. The peer is used only in the first case, and ptyPath is
// written only in the second, where an empty result means failure.
void Board::ConnectLine(std::string_view port, const std::string& setting, std::shared_ptr<ScriptedPeer> peer,
                        std::string& ptyPath) {
  if (setting.empty()) {
    platform::ConnectSerialPeer(port, std::move(peer));
  } else if (setting == "pty") {
    ptyPath = platform::ConnectSerialPty(port);
    // A string_view need not end in a null character, hence the explicit length with %.*s.
    if (ptyPath.empty())
      platform::DebugPrintf("%.*s no pseudo-terminal could be made\r\n", static_cast<int>(port.size()), port.data());
    else
      platform::DebugPrintf("%.*s pseudo-terminal %s\r\n", static_cast<int>(port.size()), port.data(), ptyPath.c_str());
  } else {
    platform::ConnectSerialHost(port, setting);
  }
}

void Board::Uninstall() {
  if (!m_installed) return;
  for (const char* name : kDriverNames) platform::UnregisterStreamDriver(name);
  // Runs even when the writer is absent and Install registered nothing under this name.
  platform::UnregisterStreamDriver(kKernelWriterName);
  for (const auto& [window, address] : kWindows) platform::WithdrawRegisterWindow(address);
  platform::UnregisterKernelIoControl(kBoardArgsRequest);
  platform::DisconnectSerialPort("COM2:");
  platform::DisconnectSerialPort("COM4:");
  platform::SetPrinterSettings({});
  m_installed = false;
}

// Case is ignored but the colon counts: "com2:" matches, "COM2" does not. The result is empty for
// other ports and for a line that was never given a pseudo-terminal.
std::string Board::PtyPath(std::string_view port) const {
  if (platform::EqualsNoCase(port, "COM2:")) return m_com2Pty;
  if (platform::EqualsNoCase(port, "COM4:")) return m_com4Pty;
  return {};
}

}  // namespace board
