#include "platform/OwnTime.h"

#include <filesystem>
#include <fstream>

#include "platform/Clock.h"

namespace platform {

uint64_t ThreadsReadyMs() {
  if (Clock::Instance().IsVirtual()) return 0;
  // The second field of a thread's schedstat: nanoseconds spent on a run queue.
  uint64_t ns = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    uint64_t running = 0, waiting = 0;
    if (std::ifstream(task.path() / "schedstat") >> running >> waiting) ns += waiting;
  }
  return ns / 1000000;
}

void OwnTime::Start() {
  m_at = Clock::Instance().NowMs();
  m_ready = m_readyMs();
  m_ms = 0;
}

// A look's span counts less what the threads waited for a processor within it, never
// below nothing (several threads wait at once); a thread that ended takes its waits
// with it, so the sum may drop.
uint64_t OwnTime::Ms() {
  const uint64_t at = Clock::Instance().NowMs(), ready = m_readyMs();
  const uint64_t span = at - m_at, waited = ready > m_ready ? ready - m_ready : 0;
  m_ms += span > waited ? span - waited : 0;
  m_at = at;
  m_ready = ready;
  return m_ms;
}

}  // namespace platform
