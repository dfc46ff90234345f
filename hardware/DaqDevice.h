// CDaqDevice: the hardware object's access to the acquisition FPGA: the driver
// "DAQ1:" and the three register windows.
//   A (physical 0x14000000): acquisition control, timing, read-out and trigger
//     registers, 32-bit, written only
//   B (physical 0x14100000): front-end registers, 32-bit, written only
//   C (physical 0x14400000): identification, status, trigger address and the
//     sample data port, 16-bit, read only
// Registers are addressed by byte offset. When the driver cannot be opened or a
// window cannot be mapped the device keeps running without acquisition: reads of a
// missing window give 0 and writes to it are dropped, each logged once.
//
// Threads: the sampling thread programs, arms and reads the FPGA; the GUI thread's
// calibration and tuning keys write window B and read the status, and the remote thread
// writes the gain registers. Every register access and driver call holds the device
// lock, so one thread at a time uses the FPGA. The lock is the innermost one (callers
// may hold g_csHardware); the texts are written once at start-up.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>

#include "platform/Device.h"
#include "platform/RegisterWindow.h"
#include "platform/Types.h"

// The board argument block that the kernel request 0x01013E80 fills.
struct BoardArgs {
  BYTE reserved[600];
  DWORD dwKernelVersion;
  BYTE tail[4];
};
static_assert(sizeof(BoardArgs) == 608);
static_assert(offsetof(BoardArgs, dwKernelVersion) == 600);

class CDaqDevice {
 public:
  static constexpr DWORD kPhysWindowA = 0x14000000;
  static constexpr DWORD kPhysWindowB = 0x14100000;
  static constexpr DWORD kPhysWindowC = 0x14400000;
  static constexpr DWORD kWindowSize = 0x100000;
  static constexpr DWORD kKernelBoardArgs = 0x01013E80;

  CDaqDevice();
  ~CDaqDevice();
  CDaqDevice(const CDaqDevice&) = delete;
  CDaqDevice& operator=(const CDaqDevice&) = delete;

  void AllocResource();
  void ArmAcquisition(bool start);
  void StartDevice();
  BOOL SetRollMode(bool roll);
  void GetFpgaDesignString();
  int GetModelCode();
  void GetKernelVersion();

  // Register accesses of the windows (byte offsets).
  void WriteWindowA(DWORD offset, DWORD value);
  void WriteWindowB(DWORD offset, DWORD value);
  WORD ReadWindowC(DWORD offset);
  // Successive reads of one window C register (the data port's next words) under one
  // hold of the device lock; zeros when the window is missing.
  void ReadWindowC(DWORD offset, std::span<WORD> words);
  // True when the driver is open and all three windows are mapped.
  bool IsAvailable() const { return m_hDaq && m_pWindowA && m_pWindowB && m_pWindowC; }

  platform::RegisterWindowPtr m_pWindowC;
  platform::RegisterWindowPtr m_pWindowA;
  platform::RegisterWindowPtr m_pWindowB;
  platform::DeviceHandle m_hDaq;
  std::string m_strFpgaDesign;
  std::string m_strSerialNumber;
  std::string m_strKernelVersion;
  std::string m_strModel;

 private:
  void WriteWindow(const platform::RegisterWindowPtr& window, DWORD offset, DWORD value);
  BOOL Control(DWORD code, DWORD inSize, DWORD outSize);
  std::mutex m_deviceMutex;
  std::atomic<bool> m_bReadFailureLogged{false};
  std::atomic<bool> m_bWriteFailureLogged{false};
};
