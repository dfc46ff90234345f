// Requests of the remote-control port as the connection thread hands them to the
// dispatcher: received runs of at most 511 bytes, each with a zero byte after it, in the
// connection's 512-byte buffer that keeps what earlier requests left behind. An input
// holds one request, or several separated by "\n~~\n" (a setting and then the reply
// that reads it). Every keyword family runs, on the GUI thread as in the program; the
// replies are collected.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  constexpr std::string_view kSeparator = "\n~~\n";
  fuzz::DebugLines().Clear();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (true) {
    const size_t cut = std::min(rest.find(kSeparator), rest.size());
    const size_t n = std::min(cut, CCorvantaSock::kRequestSize - 1);
    rest.copy(request, n);  // an empty input has no data to copy from
    request[n] = 0;
    const std::string reply = server.CollectReplies(request, n);
    // The largest reply is the persistence map.
    if (reply.size() > 57767 * 2) __builtin_trap();
    platform::WindowSystem::PumpPending();
    if (cut == rest.size()) break;
    rest.remove_prefix(cut + kSeparator.size());
  }
  return 0;
}
