/*
 * Opens a serial port, sets its line format and runs one background thread that turns received
 * characters into notices for the owner. An open stores the handle and then starts the thread,
 * which fetches the handle anew each round through Port(). The owner answers a notice by calling
 * Read, while sends pass through WriteLocked under their own lock. The owner window must be set
 * before the first successful open, because the thread keeps the copy it started with.
 */
#include "hardware/SerialPort.h"

#include <algorithm>

#include "hardware/DriverHandle.h"
#include "meter/MeterView.h"
#include "platform/Comm.h"
#include "platform/Debug.h"

namespace {
constexpr DWORD kQueueSize = 2048;
constexpr DWORD kWriteTimeout = 3000;
constexpr DWORD kReaderIdle = 100;  // ms between looks at a port that is not open
constexpr DWORD kEventSettle = 20;  // ms after an event before the bytes are counted
constexpr size_t kMaxLoggedChars = 2048;
}  // namespace

CSerialPort::CSerialPort() = default;

// The join comes last: the flag ends both loops, the event cuts pauses short, and the handle is
// closed first because the reader may be blocked waiting on it.
CSerialPort::~CSerialPort() {
  m_bStop = 1;
  platform::SetEvent(m_hStopEvent);
  if (auto port = Port()) platform::CloseHandle(port);
  m_reader.Join();
}

// Callers work on a copy, so m_portMutex is not held through a blocking device call.
platform::DeviceHandle CSerialPort::Port() const {
  std::lock_guard lock(m_portMutex);
  return m_hPort;
}

void CSerialPort::SetOwnerWindow(platform::HWND window) {
  m_hOwnerWnd = [window](UINT message, DWORD wParam, LONG lParam) {
    platform::PostMessage(window, message, wParam, lParam);
  };
}

BOOL CSerialPort::OpenDmmPort(DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity) {
  return Open("COM4:", WM_USER_METER_DATA, baudRate, byteSize, stopBits, parity);
}

BOOL CSerialPort::OpenPowerPort(DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity) {
  return Open("COM2:", WM_USER_POWER_DATA, baudRate, byteSize, stopBits, parity);
}

BOOL CSerialPort::Open(const char* name, UINT message, DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity) {
  using namespace platform;
  // A port admits one open: opening again replaces the handle this object holds.
  if (auto previous = Port()) CloseHandle(previous);
  auto port = OpenDriver(name, 0);
  {
    std::lock_guard lock(m_portMutex);
    m_hPort = port;
  }
  if (!port) return FALSE;

  SetCommMask(port, EV_RXCHAR);
  SetupComm(port, kQueueSize, kQueueSize);
  PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  // A read returns at once with what is waiting.
  const COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, kWriteTimeout};
  // With no per-byte part, a write gets 3000 ms in total, whatever its length.
  if (!SetCommTimeouts(port, &timeouts)) return FALSE;

  DCB dcb{};
  // The driver's current settings are loaded first, so the fields not assigned below keep their
  // values.
  if (!GetCommState(port, &dcb)) return FALSE;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = baudRate;
  dcb.ByteSize = byteSize;
  dcb.Parity = parity;
  dcb.StopBits = stopBits;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (!SetCommState(port, &dcb)) return FALSE;

  // Failed opens return earlier and leave the flag set, so a later success can still start the
  // reader. Reopening keeps the running thread and its first message number.
  if (m_bReaderNotStarted.exchange(0)) {
    // The owner window is read once, as the reader starts.
    m_reader.Start([this, message, owner = m_hOwnerWnd] { ReaderLoop(message, owner); });
  }
  return TRUE;
}

void CSerialPort::Pause(DWORD milliseconds) { platform::WaitForSingleObject(m_hStopEvent, milliseconds); }

void CSerialPort::ReaderLoop(UINT message, OwnerWindow owner) {
  using namespace platform;
  while (!m_bStop) {
    Pause(kReaderIdle);
    if (auto port = Port()) SetCommMask(port, EV_RXCHAR);
    for (auto port = Port(); port && !m_bStop; port = Port()) {
      DWORD events = 0;
      WaitCommEvent(port, &events);
      // Bytes of one burst gather here and share a notice: at 9600 baud with ten bits a character,
      // 20 ms is about 19 bytes. Pausing before the event test also keeps a wait that fails at
      // once from spinning.
      Pause(kEventSettle);
      if (!(events & EV_RXCHAR)) continue;
      DWORD errors = 0;
      COMSTAT status{};
      ClearCommError(port, &errors, &status);
      // The count covers the whole queue, not just new arrivals: 5 unread bytes followed by 3 more
      // are announced as 8.
      if (owner) owner(message, 0, static_cast<LONG>(status.cbInQue));
    }
  }
}

DWORD CSerialPort::Read(DWORD count, std::span<BYTE> buffer) {
  if (count == 0) return 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, buffer.size()));
  DWORD read = 0;
  std::lock_guard lock(m_deviceMutex);
  if (!platform::ReadFile(Port(), buffer.data(), wanted, &read)) return 0;
  return read;
}

void CSerialPort::Purge(DWORD flags) {
  std::lock_guard lock(m_deviceMutex);
  platform::PurgeComm(Port(), flags);
}

// Callers detect a short write by comparing written with count: count 10 with 6 bytes given writes
// at most 6, so they return FALSE.
BOOL CSerialPort::WriteLocked(DWORD count, std::string_view bytes, DWORD& written) {
  written = 0;
  auto port = Port();
  if (!port || count == 0) return FALSE;
  platform::PurgeComm(port, platform::PURGE_TXABORT | platform::PURGE_TXCLEAR);
  // Never more than the caller's bytes; a count beyond them makes a short write.
  const DWORD length = static_cast<DWORD>(std::min<size_t>(count, bytes.size()));
  return platform::WriteFile(port, bytes.data(), length, &written);
}

BOOL CSerialPort::SendToDmm(DWORD count, std::string_view text) {
  DWORD written = 0;
  {
    std::lock_guard lock(m_sendMutex);
    if (!WriteLocked(count, text, written)) return FALSE;
  }
  // The module's calibration security code never reaches the debug output.
  const std::string shown = MaskDmmCommand(text.substr(0, std::min({text.find('\0'), text.size(), kMaxLoggedChars})));
  platform::DebugPrintf("Dmm SEND : %s", shown.c_str());
  GetMeterView()->m_bAwaitingReply = 1;
  return written == count;
}

BOOL CSerialPort::SendToPowerController(DWORD count, std::string_view bytes) {
  DWORD written = 0;
  std::lock_guard lock(m_sendMutex);
  return WriteLocked(count, bytes, written) && written == count;
}

BOOL CSerialPort::SendFrameToPowerController(std::string_view frame) {
  std::lock_guard lock(m_sendMutex);
  BOOL sent = TRUE;
  for (size_t i = 0; i < frame.size(); ++i) {
    DWORD written = 0;
    // The write stands before "&& sent", so the remaining bytes still go out after one fails, and
    // the result stays FALSE. An empty frame gives TRUE.
    sent = WriteLocked(1, frame.substr(i, 1), written) && written == 1 && sent;
  }
  return sent;
}
