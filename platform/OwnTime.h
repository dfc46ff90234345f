// The program's own time: the time the platform clock moved, less the time the program's
// threads stood ready to run while the machine ran other work. A bound in it gives a
// program on a machine busy with other work the time it has on an idle one; a program
// that hangs or idles has all the time there is.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

// Milliseconds this program's threads have stood ready to run while the machine ran other
// work, summed over the threads that live (/proc/self/task/*/schedstat); none on the
// virtual clock, which moves only as a test moves it.
uint64_t ThreadsReadyMs();

class OwnTime {
 public:
  // readyMs: the threads' time ready to run (ThreadsReadyMs; a test gives its own).
  explicit OwnTime(std::function<uint64_t()> readyMs = ThreadsReadyMs) : m_readyMs(std::move(readyMs)) {}
  void Start();
  // The program's milliseconds since Start, as of this look.
  uint64_t Ms();

 private:
  std::function<uint64_t()> m_readyMs;
  uint64_t m_at = 0;
  uint64_t m_ready = 0;
  uint64_t m_ms = 0;
};

}  // namespace platform
