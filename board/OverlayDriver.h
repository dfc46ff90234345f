// "OVR1:": the display controller's overlay plane; on/off and the window reach the
// screen's overlay plane, so the composed picture shows what the driver was told.
//   0x2000 plane on     0x2001 plane off
//   0x2002 window: four 32-bit words x, y, width, height
//   0x2003 out: the 32-bit physical address of the plane's frame memory
#pragma once
#include "board/BoardDriver.h"
#include "platform/Screen.h"

namespace board {

struct OverlayWindow {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const OverlayWindow&) const = default;
};

class OverlayDriver : public BoardDriver {
 public:
  // Where the platform maps the overlay plane's frame memory.
  static constexpr DWORD kFrameAddress = platform::OverlayPlane::kFramePhysicalAddress;

  using BoardDriver::BoardDriver;
  bool Visible() const { return Get(m_visible); }
  OverlayWindow Window() const { return Get(m_window); }

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;

 private:
  bool m_visible = false;
  OverlayWindow m_window;
};

}  // namespace board
