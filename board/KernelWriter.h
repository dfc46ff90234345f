// "M2K0:": the kernel-image writer. The launcher names an image file and starts the
// write; the writer copies the image into the board's kernel store (a file of the
// device root, "\Board\Kernel.img", so tests can compare it) on a thread of its own
// and reports its progress to a window.
//   0x4E4B4656 set file: input = the image's device path as 8-bit characters, input
//              length = the number of characters (no terminator needed)
//   0x4E4B4655 start: input = the address of the window handle that gets the progress
//              messages (the input length is 0)
//              A start is refused (FALSE, ERROR_INVALID_PARAMETER) for an image that can
//              never be written: one that cannot be opened or is empty; the reason goes
//              to the debug output.
//   0x4E4B4657 stored digest: output = the SHA-256 (32 bytes) of the image the store
//              holds, read back from the store; refused (ERROR_FILE_NOT_FOUND) when the
//              store holds none or cannot be read, and while a write is in progress. A
//              write replaces the store whole or not at all, so the store holds the last
//              image whose write completed (the launcher tells a completed write by it).
// Progress: WM_KERNEL_UPDATE_PROGRESS (0x5248) posted to that window, wParam = total
// and lParam = done, both in 512-byte sectors, after every block of 64 KiB. done
// equals total only once every byte of the image was read and stored: a short read or
// a failed store write ends the write without that report.
// The board setting "kernel_writer" makes the writer absent (the device cannot be
// opened) or stall halfway (it stops reporting, as a failing flash part does).
#pragma once
#include <atomic>
#include <string>
#include <string_view>

#include "board/BoardDriver.h"
#include "platform/Sync.h"
#include "platform/Window.h"

namespace board {

class KernelWriter : public BoardDriver {
 public:
  static constexpr DWORD kSetFile = 0x4E4B4656;
  static constexpr DWORD kStart = 0x4E4B4655;
  static constexpr DWORD kStoredDigest = 0x4E4B4657;
  static constexpr DWORD kDigestBytes = 32;
  static constexpr UINT kProgressMessage = 0x5248;
  static constexpr DWORD kSectorBytes = 512;
  static constexpr DWORD kBlockBytes = 64 * 1024;
  static constexpr size_t kMaxPathChars = 200;
  static constexpr std::string_view kStorePath = "\\Board\\Kernel.img";

  enum class State { Idle, Writing, Done, Failed };

  KernelWriter(std::shared_ptr<Sequence> sequence, bool stall);
  ~KernelWriter() override;

  std::string ImagePath() const { return Get(m_imagePath); }
  State GetState() const { return m_state; }
  // Waits (in real time) for a write in progress to end.
  void Join();

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;

 private:
  void WriteImage(std::string imagePath, platform::HWND window);

  const bool m_stall;
  std::string m_imagePath;
  std::atomic<State> m_state{State::Idle};
  platform::Thread m_thread;
};

}  // namespace board
