/*
 * Opens the acquisition driver and maps the register windows on construction, then sends later
 * traffic through three helpers: Control for driver requests, WriteWindow for windows A and B, and
 * the block form of ReadWindowC for reads. Each helper takes m_deviceMutex itself; the mutex is
 * not recursive, so code holding it must not call them. The identification methods build on these
 * reads and store their formatted texts in members.
 */
#include "hardware/DaqDevice.h"

#include <algorithm>
#include <cstring>

#include "hardware/DriverHandle.h"
#include "platform/Debug.h"
#include "platform/Text.h"

namespace {
constexpr DWORD kArm = 2, kDisarm = 3, kStart = 7, kRollOn = 8, kRollOff = 9;
constexpr DWORD kRegDesign = 0x00, kRegModel = 0x54;
}  // namespace

CDaqDevice::CDaqDevice() { AllocResource(); }

CDaqDevice::~CDaqDevice() = default;

void CDaqDevice::AllocResource() {
  m_hDaq = OpenDriverLogged("DAQ1:");
  const std::pair<platform::RegisterWindowPtr*, DWORD> windows[] = {
      {&m_pWindowA, kPhysWindowA}, {&m_pWindowB, kPhysWindowB}, {&m_pWindowC, kPhysWindowC}};
  for (const auto& [window, physical] : windows) {
    *window = platform::MapRegisterWindow(physical, kWindowSize);
    // The first failure ends the loop, so windows later in the list are not attempted: if B fails,
    // A stays mapped and C is left as it was.
    if (!*window) {
      platform::DebugPrintf("[DAQ FPGA:ERR] AllocResource() : m_hwCursorVirtualBase VirtualCopy() Failed : %x\n\r",
                            platform::GetLastError());
      return;
    }
  }
}

BOOL CDaqDevice::Control(DWORD code, DWORD inSize, DWORD outSize) {
  DWORD returned = 0;
  std::lock_guard lock(m_deviceMutex);
  return platform::DeviceIoControl(m_hDaq, code, nullptr, inSize, nullptr, outSize, &returned);
}

void CDaqDevice::ArmAcquisition(bool start) { Control(start ? kArm : kDisarm, 4, 4); }

void CDaqDevice::StartDevice() { Control(kStart, 4, 4); }

BOOL CDaqDevice::SetRollMode(bool roll) { return Control(roll ? kRollOn : kRollOff, 0, 0); }

void CDaqDevice::GetFpgaDesignString() {
  static const char* const kForms[] = {"Design%d_V%d.%d_R%d_A", "Design%d_V%d.%d_R%d_B", "Design%d_V%d.%d_R%d_C",
                                       "Design%d_V%d.%d_R%d_C"};
  const WORD w = ReadWindowC(kRegDesign);
  // The top two bits pick the suffix and the rest are the numbers: 0x5213 gives form 1 and
  // "Design1_V2.1_R3_B".
  m_strFpgaDesign = platform::Format(kForms[w >> 14], (w >> 12) & 3, (w >> 8) & 0xF, (w >> 4) & 0xF, w & 0xF);
}

int CDaqDevice::GetModelCode() {
  static const char* const kModels[] = {"MODEL  A , V%d.%d ", "MODEL  B , V%d.%d ", "MODEL  C , V%d.%d ",
                                        "MODEL  D , V%d.%d "};
  const WORD m = ReadWindowC(kRegModel);
  // Bits 6 and 7 hold the code, so it stays within the four texts: 0x00A3 gives code 2 and "MODEL
  // C , V2.3 ".
  const int code = (m >> 6) & 3;
  m_strModel = platform::Format(kModels[code], (m >> 4) & 3, m & 0xF);
  return code;
}

void CDaqDevice::GetKernelVersion() {
  BoardArgs args{};
  DWORD returned = 0;
  DWORD version = 0;
  if (platform::KernelIoControl(kKernelBoardArgs, nullptr, 0, &args, sizeof args, &returned)) {
    version = args.dwKernelVersion;
    platform::DebugPrintf(">>>>BSPArg::KERNEL VERSION 0x%X \r\n", version);
  } else {
    platform::DebugPrintf(">>>> Non >>>> \r\n");
  }
  // A failed request leaves version at 0, so the text becomes "0X0" rather than staying empty.
  m_strKernelVersion = platform::Format("0X%X", version);
}

void CDaqDevice::WriteWindow(const platform::RegisterWindowPtr& window, DWORD offset, DWORD value) {
  if (window) {
    std::lock_guard lock(m_deviceMutex);
    window->Write32(offset, value);
  } else if (!m_bWriteFailureLogged.exchange(true)) {
    LOG_EXCEPTION("CDaqDevice::WriteWindow");
  }
}

void CDaqDevice::WriteWindowA(DWORD offset, DWORD value) { WriteWindow(m_pWindowA, offset, value); }

void CDaqDevice::WriteWindowB(DWORD offset, DWORD value) { WriteWindow(m_pWindowB, offset, value); }

WORD CDaqDevice::ReadWindowC(DWORD offset) {
  WORD word = 0;
  ReadWindowC(offset, std::span(&word, 1));
  return word;
}

void CDaqDevice::ReadWindowC(DWORD offset, std::span<WORD> words) {
  if (m_pWindowC) {
    std::lock_guard lock(m_deviceMutex);
    m_pWindowC->ReadBlock16(offset, words);
    return;
  }
  if (!m_bReadFailureLogged.exchange(true)) LOG_EXCEPTION("CDaqDevice::ReadWindowC");
  // Zeros give callers a defined word; GetModelCode then returns 0, the same as for a real model
  // code 0.
  std::fill(words.begin(), words.end(), WORD{0});
}
