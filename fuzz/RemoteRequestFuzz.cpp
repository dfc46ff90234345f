// Requests of the remote-control port as the connection thread hands them to the
// dispatcher: one received run of at most 511 bytes, a zero byte after it, in the
// connection's 512-byte buffer that keeps what earlier requests left behind. Every
// keyword family runs, on the GUI thread as in the program; the replies are collected.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "platform/Window.h"
#include "remote/CorvantaSock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  static CCorvantaSock& server = [] () -> CCorvantaSock& {
    platform::WindowSystem::BindGuiThread();
    GetMenuManager().SetLanguage();
    RemoteOptions none;
    none.port = 0;
    static CCorvantaSock s(none);
    return s;
  }();
  static char request[CCorvantaSock::kRequestSize];
  fuzz::DebugLines().Clear();
  const size_t n = std::min(size, CCorvantaSock::kRequestSize - 1);
  std::memcpy(request, data, n);
  request[n] = 0;
  const std::string reply = server.CollectReplies(request);
  // The largest reply is the persistence map.
  if (reply.size() > 57767 * 2) __builtin_trap();
  platform::WindowSystem::PumpPending();
  return 0;
}
