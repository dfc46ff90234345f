// The remote-control port over loopback with the program's own server on the simulated
// board: WAVE replies of a 12,000-point channel-1 trace (24,017 bytes each) and RESC
// replies (the 57,767-byte persistence map), each a request and its whole reply as a PC
// program sees them. A GUI thread runs the requests as in the program. Counters report
// replies per second.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "board/Board.h"
#include "hardware/Hardware.h"
#include "hardware/tests/SamplingLoop.h"
#include "platform/Debug.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "remote/CorvantaSock.h"
#include "settings/SettingArchive.h"

namespace {

// The board with a 12,000-point record acquired, a server on a free port of 127.0.0.1,
// a GUI thread running its message loop and one client connected.
class RemoteInstrument {
 public:
  RemoteInstrument() {
    m_board.Install();
    const auto fresh = std::make_unique<CSettingArchive>();
    std::memcpy(static_cast<void*>(&GetSettingArchive()), fresh.get(), sizeof(CSettingArchive));
    GetSettingArchive().m_nRecordLength = 12000;
    CHardware& hw = GetHardware();
    hw.OpenDevices();
    hwtest::PrepareSamplingLoop(hw);
    hw.RunSamplingPass();
    std::atomic<bool> bound{false};
    m_gui = std::thread([&bound] {
      platform::WindowSystem::BindGuiThread();
      bound = true;
      platform::WindowSystem::RunMessageLoop();
    });
    while (!bound) std::this_thread::yield();
    RemoteOptions options;
    options.port = RemoteOptions::kAnyFreePort;
    m_server = std::make_unique<CCorvantaSock>(options);
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_server->ListeningPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RemoteInstrument() {
    close(m_socket);
    m_server.reset();
    platform::WindowSystem::PostToGuiThread([] { platform::PostQuitMessage(0); });
    m_gui.join();
    CHardware& hw = GetHardware();
    hw.CloseSerialLinks();
    hw.m_hKeyPadEvent = platform::EventHandle();
    hw.m_hSampleEvent = platform::EventHandle();
  }
  bool Connected() const { return m_connected; }

  // Sends the request and reads its whole reply; false when it did not come whole.
  bool Ask(const std::string& request, size_t length) {
    if (send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return false;
    size_t got = 0;
    while (got < length) {
      const ssize_t n = recv(m_socket, m_buffer, std::min(sizeof m_buffer, length - got), 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  platform::DebugCapture m_quiet;
  board::Board m_board;
  std::thread m_gui;
  std::unique_ptr<CCorvantaSock> m_server;
  int m_socket = -1;
  bool m_connected = false;
  char m_buffer[65536];
};

void Replies(benchmark::State& state, const std::string& request, size_t length) {
  RemoteInstrument instrument;
  if (!instrument.Connected()) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    if (!instrument.Ask(request, length)) {
      state.SkipWithError("reply cut short");
      break;
    }
  }
  state.counters["replies/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}

void BM_Wave12000Points(benchmark::State& state) { Replies(state, std::string("$XQVRQ,WAVE,\0", 13), 24017); }
BENCHMARK(BM_Wave12000Points)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PersistenceMap(benchmark::State& state) { Replies(state, "$XQVRQ,RESC,", 57767); }
BENCHMARK(BM_PersistenceMap)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
