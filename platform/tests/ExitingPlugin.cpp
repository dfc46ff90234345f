// Loaded by the dynamic-library tests: a library whose start-up code ends the process
// that loads it, as damaged start-up code under a sanitizer does (its report, then an
// exit). EXITING_PLUGIN_END gives how: an exit status, or "fault"; or "hang": it writes
// its process number to the file EXITING_PLUGIN_PID names and never comes back.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void EndTheLoader() {
  const char* end = std::getenv("EXITING_PLUGIN_END");
  if (!end) return;
  if (std::strcmp(end, "fault") == 0) std::raise(SIGSEGV);
  if (std::strcmp(end, "hang") == 0) {
    if (FILE* pid = std::fopen(std::getenv("EXITING_PLUGIN_PID"), "w")) {
      std::fprintf(pid, "%d\n", static_cast<int>(::getpid()));
      std::fclose(pid);
    }
    for (;;) ::pause();
  }
  std::_Exit(std::atoi(end));
}

}  // namespace

extern "C" int PluginAnswer() { return 42; }
