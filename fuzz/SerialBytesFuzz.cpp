// The byte layer of a serial port below the frame handlers: bytes arrive from the far
// end in bursts of any size and are read in pieces of any size. Every byte read is the
// next one sent, in order; what the receive queue cannot hold is dropped and reported as
// an overrun, never written past the queue.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/Comm.h"
#include "platform/Device.h"

namespace {

class Peer : public platform::SerialPeer {
 public:
  void OnBytesFromPort(std::string_view) override {}
};

constexpr platform::COMMTIMEOUTS kImmediate{platform::MAXDWORD, 0, 0, 0, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  static const auto peer = [] {
    auto p = std::make_shared<Peer>();
    platform::ConnectSerialPeer("COM9:", p);
    return p;
  }();
  auto port = platform::CreateFile("COM9:", platform::GENERIC_READ | platform::GENERIC_WRITE, 0);
  if (!port) __builtin_trap();
  platform::SetCommTimeouts(port, &kImmediate);
  // Each step: a control byte (low bit: send or read; the rest: a length), then for a
  // send that many bytes of the input.
  std::string sent, received;
  bool overrun = false;
  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    const size_t length = control >> 1;
    if (control & 1) {
      const size_t n = std::min(length * 8, size - at);
      peer->SendToPort(std::string_view(reinterpret_cast<const char*>(data + at), n));
      sent.append(reinterpret_cast<const char*>(data + at), n);
      at += n;
    } else {
      char buffer[1024];
      DWORD read = 0;
      platform::ReadFile(port, buffer, static_cast<DWORD>(std::min(length * 8, sizeof buffer)), &read);
      received.append(buffer, read);
    }
    DWORD errors = 0;
    platform::COMSTAT status{};
    platform::ClearCommError(port, &errors, &status);
    overrun = overrun || (errors & platform::CE_RXOVER);
    if (status.cbInQue > 2048) __builtin_trap();
  }
  // Without an overrun the bytes read are a prefix of the bytes sent.
  if (!overrun && sent.compare(0, received.size(), received) != 0) __builtin_trap();
  if (received.size() > sent.size()) __builtin_trap();
  platform::CloseHandle(port);
  return 0;
}
