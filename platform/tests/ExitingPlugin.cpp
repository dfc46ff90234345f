// Loaded by the dynamic-library tests: a library whose start-up code ends the process
// that loads it, as damaged start-up code under a sanitizer does (its report, then an
// exit). EXITING_PLUGIN_END gives how: an exit status, or "fault".
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void EndTheLoader() {
  const char* end = std::getenv("EXITING_PLUGIN_END");
  if (!end) return;
  if (std::strcmp(end, "fault") == 0) std::raise(SIGSEGV);
  std::_Exit(std::atoi(end));
}

}  // namespace

extern "C" int PluginAnswer() { return 42; }
