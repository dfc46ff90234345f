// Completes the FPGA's armed record when its time has come on the platform clock: one
// thread that sleeps until the time of the record last scheduled and then runs the
// completion. Scheduling a new record replaces the one pending.
//
// The thread waits on the platform clock in short slices, so that on a virtual clock a
// test's Advance moves it (a virtual clock whose sleeps move the time is moved by its
// sleeps). Destroying the pacer wakes and ends the thread; no completion runs afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace board {

class RecordPacer {
 public:
  explicit RecordPacer(std::function<void()> complete);
  ~RecordPacer();
  RecordPacer(const RecordPacer&) = delete;
  RecordPacer& operator=(const RecordPacer&) = delete;

  // Runs the completion once the platform clock reads dueMs or later.
  void Schedule(uint64_t dueMs);

 private:
  struct State;
  std::unique_ptr<State> m_state;
  std::thread m_thread;
};

}  // namespace board
