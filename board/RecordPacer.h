// Completes the FPGA's armed record when its time has come on the platform clock: one
// thread that sleeps until the time of the record last scheduled and then runs the
// completion with the record's token. Scheduling a new record replaces the one pending.
//
// The thread waits on the platform clock up to the record's time, so that on a virtual
// clock a test's Advance moves it. On a virtual clock that moves by its sleeps a record completes
// at once, unless the test asked the pacer to move that clock to the record's time (a
// test that drives the sampling loop itself). It then moves the clock only while a thread
// waits on the completion's channel (the event the completion sets), as the sampling loop
// does for its record: the loop's passes read the same times on every run, however the
// two threads are scheduled. Destroying the pacer wakes and ends the thread; no
// completion runs afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace board {

class RecordPacer {
 public:
  RecordPacer(std::function<void(int token)> complete, const void* channel);
  ~RecordPacer();
  RecordPacer(const RecordPacer&) = delete;
  RecordPacer& operator=(const RecordPacer&) = delete;

  // Runs the completion with `token` once the platform clock reads dueMs or later.
  void Schedule(uint64_t dueMs, int token);
  // Drops the record pending, if any: its completion does not run.
  void Cancel();
  // On a virtual clock that moves by its sleeps: move it to each record's time.
  void MoveSleepingClock(bool move);
  // True unless a record is scheduled whose time the clock has reached (its completion
  // has yet to run on the pacer's thread).
  bool Settled() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
  std::thread m_thread;
};

}  // namespace board
