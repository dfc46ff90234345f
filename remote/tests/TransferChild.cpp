// A child process for the transfer kill test: receives a firmware package through the
// dispatcher as the port hands it over (start, 500-byte packets, end with the join),
// the package read from a host file. "loop" receives the two packages in turn until it
// is killed, writing one byte to its standard output before each end ('j') and one
// after it ('d').
//   remote_transfer_child ROOT PACKAGE0 PACKAGE1 0|1|loop
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "menu/MenuManager.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "remote/CorvantaSock.h"

namespace {

std::string HostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Request(CCorvantaSock& server, const std::string& bytes) {
  char request[CCorvantaSock::kRequestSize] = {};
  std::memcpy(request, bytes.data(), bytes.size());
  server.CollectReplies(request, bytes.size());
}

// The whole transfer; with announce, the bytes around its end.
void Receive(CCorvantaSock& server, const std::string& package, bool announce) {
  Request(server, "$XQVRS,FWST," + std::to_string(package.size()));
  for (size_t at = 0; at < package.size(); at += 500) Request(server, "$XQVRS,FWUP" + package.substr(at, 500));
  if (announce && ::write(STDOUT_FILENO, "j", 1) != 1) ::_exit(1);
  Request(server, "$XQVRS,FWND");
  if (announce && ::write(STDOUT_FILENO, "d", 1) != 1) ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  platform::SetDeviceRoot(argv[1], false);
  // Sleeps pass at once.
  platform::Clock::Instance().UseVirtual(platform::SystemTime{2026, 12, 13, 0, 12}, true);
  platform::WindowSystem::BindGuiThread();
  GetMenuManager().SetLanguage();
  RemoteOptions none;
  none.port = 0;
  CCorvantaSock server(none);
  const std::string packages[] = {HostFile(argv[2]), HostFile(argv[3])};
  if (std::strcmp(argv[4], "loop") != 0) {
    Receive(server, packages[argv[4][0] == '1' ? 1 : 0], false);
    return 0;
  }
  for (int version = 0;; version ^= 1) Receive(server, packages[version], true);
}
