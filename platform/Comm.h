// Serial ports ("COM2:", "COM4:"): opened with CreateFile by name, configured and
// read with the communication calls below. Each port name is connected to one line:
//   - a SerialPeer in this process (the simulated controllers of the board),
//   - a host serial device (termios; the control block gives speed and framing),
//   - or a pseudo-terminal whose other end an outside program opens.
// A port admits one open at a time. The receive queue holds at most its set-up size
// (2048 bytes unless SetupComm says otherwise); bytes beyond it are dropped and
// reported as CE_RXOVER, so a peer that floods the line cannot overrun anything.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Device.h"
#include "platform/Types.h"

namespace platform {

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;
constexpr DWORD CE_RXOVER = 0x0001;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;

// The device control block, 28 bytes as the instrument's code sets its length.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};

struct COMSTAT {
  DWORD fFlags;
  DWORD cbInQue;
  DWORD cbOutQue;
};

// The queue sizes a port currently uses.
struct COMMPROP {
  DWORD dwCurrentTxQueue;
  DWORD dwCurrentRxQueue;
};

// Sets the events a wait watches; pending events outside the new mask are dropped.
BOOL SetCommMask(const DeviceHandle& port, DWORD mask);
BOOL GetCommMask(const DeviceHandle& port, DWORD* mask);
// Blocks until an event of the mask occurs (TRUE, the events in *events), the mask
// is changed (TRUE, 0) or the port is closed (FALSE).
BOOL WaitCommEvent(const DeviceHandle& port, DWORD* events);
BOOL SetupComm(const DeviceHandle& port, DWORD rxQueue, DWORD txQueue);
BOOL GetCommProperties(const DeviceHandle& port, COMMPROP* properties);
BOOL PurgeComm(const DeviceHandle& port, DWORD flags);
BOOL SetCommTimeouts(const DeviceHandle& port, const COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(const DeviceHandle& port, COMMTIMEOUTS* timeouts);
BOOL GetCommState(const DeviceHandle& port, DCB* dcb);
BOOL SetCommState(const DeviceHandle& port, const DCB* dcb);
// Reports and clears the error bits and gives the receive-queue count. The pending
// receive event of the bytes it counts is consumed with it: a notice built on this
// count already covers those bytes, so one burst gives one notice.
BOOL ClearCommError(const DeviceHandle& port, DWORD* errors, COMSTAT* status);
// ReadFile and WriteFile (Device.h) read the receive queue and send on the line.
// With the read interval time-out MAXDWORD and both read totals 0 a read returns at
// once with what is waiting; otherwise it waits up to the total read time-out
// (for ever when that is 0) for the count asked.

// The far end of a line, living in this process. The port calls OnBytesFromPort
// on the writing thread with every write, in order.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  virtual void OnBytesFromPort(std::string_view bytes) = 0;
  // Puts bytes into the port's receive queue; false (bytes lost) while no port is open.
  bool SendToPort(std::string_view bytes);
  bool PortOpen() const;
  // How many times a port has been opened onto this peer.
  int OpenCount() const;

 private:
  friend class SerialPeerAccess;
  mutable std::mutex m_mutex;
  int m_opens = 0;
  std::function<void(std::string_view)> m_sink;
};

// Connects a port name to a line; the last connection of a name wins.
void ConnectSerialPeer(std::string_view portName, std::shared_ptr<SerialPeer> peer);
// The host device (such as "/dev/ttyUSB0") is opened when the port is opened.
void ConnectSerialHost(std::string_view portName, const std::string& hostDevice);
// Creates a pseudo-terminal now and returns the path of the end an outside program
// opens ("/dev/pts/N"), or an empty text when none can be made.
std::string ConnectSerialPty(std::string_view portName);
void DisconnectSerialPort(std::string_view portName);

}  // namespace platform
