// CSerialPort: a serial link to one of the board's two controllers, the multimeter
// module on "COM4:" and the power/battery controller on "COM2:". Each open port has
// one reader thread that waits for received characters and tells the port's owner
// how many bytes wait; the owner then reads them on its own thread.
//
// Threads: the GUI thread reads the power controller's frames and sends its answers and
// power-off frames, the draw thread sends the battery queries, the sampling thread and
// the views send to the multimeter module. Read, Purge and every Send hold the port's
// device lock for the whole transfer, so one thread at a time uses the port and the
// bytes of one frame are never split by another thread's. The lock is the innermost
// one: nothing else is taken while it is held (callers may hold g_csHardware). The
// reader thread only waits and counts; it does not take the lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/Comm.h"
#include "platform/Device.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "platform/Window.h"

// Data notices of the two ports: wParam 0, lParam the number of bytes waiting.
constexpr UINT WM_USER_POWER_DATA = platform::WM_USER + 15;
constexpr UINT WM_USER_METER_DATA = platform::WM_USER + 16;

class CSerialPort {
 public:
  // The owner window of a port, as the reader sees it: called with the message,
  // wParam and lParam. The views set it when they are created; the shell makes it
  // post the message to the view's window.
  using OwnerWindow = std::function<void(UINT message, DWORD wParam, LONG lParam)>;

  CSerialPort();
  // Stops the reader and closes the port.
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Makes the reader post its notices to a window (PostMessage of the port's message).
  void SetOwnerWindow(platform::HWND window);

  BOOL OpenDmmPort(DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity);
  BOOL OpenPowerPort(DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity);
  // Reads up to `count` bytes, never more than the buffer holds; 0 when count is 0
  // or the read fails.
  DWORD Read(DWORD count, std::span<BYTE> buffer);
  // Discards what waits on the receive side, or what the purge flags name.
  void Purge(DWORD flags = platform::PURGE_RXABORT | platform::PURGE_RXCLEAR);
  BOOL SendToDmm(DWORD count, std::string_view text);
  BOOL SendToPowerController(DWORD count, std::string_view bytes);
  // Sends a frame to the power controller one byte per write, as the controller reads
  // it, with no other thread's bytes between them; TRUE when every byte went out.
  BOOL SendFrameToPowerController(std::string_view frame);

  platform::DeviceHandle Port() const;

  std::atomic<int32_t> m_bReaderNotStarted{1};
  std::atomic<int32_t> m_bStop{0};
  OwnerWindow m_hOwnerWnd;

 private:
  BOOL Open(const char* name, UINT message, DWORD baudRate, BYTE byteSize, BYTE stopBits, BYTE parity);
  // Discards the transmit side and writes; FALSE when closed, empty or failed. The
  // caller holds m_sendMutex.
  BOOL WriteLocked(DWORD count, std::string_view bytes, DWORD& written);
  void ReaderLoop(UINT message, OwnerWindow owner);
  void Pause(DWORD milliseconds);

  // The device lock: held for each read and purge. Sends (a whole frame at a time) take
  // their own lock, so a reader on the GUI thread never waits for a write.
  std::mutex m_deviceMutex;
  std::mutex m_sendMutex;
  mutable std::mutex m_portMutex;
  platform::DeviceHandle m_hPort;  // guarded by m_portMutex
  // Set on destruction; ends the reader's pauses at once.
  platform::EventHandle m_hStopEvent = platform::CreateEvent(true, false);
  platform::Thread m_reader;
};
