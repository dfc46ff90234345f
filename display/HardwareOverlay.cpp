#include "display/HardwareOverlay.h"

#include "platform/Debug.h"
#include "platform/Screen.h"

namespace {
constexpr DWORD kFrameAddressCode = 0x2003;
}  // namespace

void CHardwareOverlay::OpenOverlay() {
  m_hOverlay = platform::CreateFile("OVR1:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  if (!m_hOverlay) {
    platform::DebugPrintf("Error %d opening device '%s' \r\n", static_cast<int>(platform::GetLastError()), "OVR1:");
    return;
  }
  DWORD address = 0, returned = 0;
  if (!platform::DeviceIoControl(m_hOverlay, kFrameAddressCode, nullptr, 0, &address, sizeof address, &returned)) {
    LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
    return;
  }
  const size_t bytes = platform::OverlayPlane::kFramePixels * sizeof(uint16_t);
  m_pOverlayFrame = static_cast<uint16_t*>(platform::MapPhysicalMemory(address, bytes));
  if (!m_pOverlayFrame) LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
}
