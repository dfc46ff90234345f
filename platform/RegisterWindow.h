// Memory-mapped register windows. On the board the program maps a physical range
// (such as the FPGA's windows at 0x14000000) into its address space and reads and
// writes registers at byte offsets. Here a window is an object with 16- and 32-bit
// accesses; the provider of the hardware publishes it at its physical address and
// the program maps it from there.
#pragma once
#include <memory>
#include <span>

#include "platform/Types.h"

namespace platform {

class RegisterWindow {
 public:
  virtual ~RegisterWindow() = default;
  virtual WORD Read16(DWORD offset) = 0;
  virtual DWORD Read32(DWORD offset) = 0;
  // Successive 16-bit reads of one register (a data port that gives the next word on
  // every read fills the block with its stream); by default one Read16 each.
  virtual void ReadBlock16(DWORD offset, std::span<WORD> words) {
    for (WORD& word : words) word = Read16(offset);
  }
  virtual void Write16(DWORD offset, WORD value) = 0;
  virtual void Write32(DWORD offset, DWORD value) = 0;
};

using RegisterWindowPtr = std::shared_ptr<RegisterWindow>;

// Publishes a window covering [physicalAddress, physicalAddress + size); publishing
// at the same address again replaces it.
void PublishRegisterWindow(DWORD physicalAddress, DWORD size, RegisterWindowPtr window);
void WithdrawRegisterWindow(DWORD physicalAddress);

// Maps `size` bytes at a physical address: the window published exactly there when
// it is at least that large, else null with ERROR_INVALID_ADDRESS as the last error.
RegisterWindowPtr MapRegisterWindow(DWORD physicalAddress, DWORD size);

}  // namespace platform
