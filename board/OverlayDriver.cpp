/*
 * Turns overlay requests into stored state and calls on the screen's overlay plane, refusing
 * unknown codes, missing input words and output buffers under four bytes.
 */
#include "board/OverlayDriver.h"

#include <cstring>

namespace board {

namespace {
constexpr DWORD kShow = 0x2000, kHide = 0x2001, kSetWindow = 0x2002, kGetFrame = 0x2003;
}  // namespace

BOOL OverlayDriver::Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) {
  switch (code) {
    case kShow:
    case kHide:
      m_visible = code == kShow;
      platform::Screen::Instance().Overlay().Show(m_visible);
      return TRUE;
    case kSetWindow: {
      // All four words are read before m_window changes, so a short request leaves the old window
      // in place.
      DWORD w[4];
      for (size_t i = 0; i < 4; ++i)
        if (!InputWord(in, i, w[i])) return Refuse();
      m_window = {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]),
                  static_cast<int32_t>(w[3])};
      platform::Screen::Instance().Overlay().SetWindow(m_window.x, m_window.y, m_window.width, m_window.height);
      return TRUE;
    }
    case kGetFrame:
      if (!out || outSize < 4) return Refuse();
      // The caller's buffer may not be aligned for a DWORD, hence the byte copy.
      std::memcpy(out, &kFrameAddress, 4);
      if (returned) *returned = 4;
      return TRUE;
    default:
      return Refuse();
  }
}

}  // namespace board
