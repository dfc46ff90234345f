#include "display/HardwareOverlay.h"

#include "hardware/DriverHandle.h"
#include "platform/Debug.h"
#include "platform/Screen.h"

namespace {
constexpr DWORD kFrameAddressCode = 0x2003;
}  // namespace

void CHardwareOverlay::OpenOverlay() {
  m_hOverlay = OpenDriverLogged("OVR1:", 0);
  if (!m_hOverlay) return;
  DWORD address = 0, returned = 0;
  if (!platform::DeviceIoControl(m_hOverlay, kFrameAddressCode, nullptr, 0, &address, sizeof address, &returned)) {
    LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
    return;
  }
  const size_t bytes = platform::OverlayPlane::kFramePixels * sizeof(uint16_t);
  m_pOverlayFrame = static_cast<uint16_t*>(platform::MapPhysicalMemory(address, bytes));
  if (!m_pOverlayFrame) LOG_EXCEPTION("CHardwareOverlay::OpenOverlay");
}
