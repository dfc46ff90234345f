// The sampling loop's checkpoint word: 0 between passes, 1..27 inside one. The sampling
// thread stores it; any thread reads it, and a thread that must find the loop at certain
// steps waits here for the loop to store one of them. The loop passes most steps within a
// fraction of a millisecond, so a look now and then would rarely land on them: each store
// instead marks the waiters whose steps it meets and wakes them.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Types.h"

class CAcquisitionStep {
 public:
  using Accepts = bool (*)(int step);

  CAcquisitionStep& operator=(int16_t step);
  operator int16_t() const { return m_step; }

  // Waits at most timeoutMs for a step accepts() takes: the current one or one the loop
  // stores meanwhile. True when one came; `reached` then holds it, else the step at the
  // end of the wait.
  bool Await(Accepts accepts, DWORD timeoutMs, int16_t& reached);

  // For tests: a look at every step stored, made by the storing thread once the waiters
  // have been offered it (a test places another thread's moves at the loop's steps with
  // it). Set only while no thread stores.
  void SetStoreHook(std::function<void(int16_t step)> hook) { m_storeHook = std::move(hook); }
  // For tests: called by a thread that begins to wait (counted as a waiter, the current
  // step not one it takes), with what it takes, before it waits: a test lets the loop's
  // steps come there. Set only while no thread waits.
  void SetAwaitHook(std::function<void(Accepts accepts)> hook) { m_awaitHook = std::move(hook); }

 private:
  struct Waiter {
    Accepts accepts;
    std::atomic<bool> met{false};
    std::atomic<int16_t> step{0};
  };
  // Marks the waiter met when it accepts the step; under the clock's wait lock.
  static void OfferLocked(Waiter& waiter, int16_t step);

  std::atomic<int16_t> m_step{0};
  std::atomic<int> m_waiting{0};
  std::vector<Waiter*> m_waiters;  // guarded by the clock's wait lock
  std::function<void(int16_t)> m_storeHook;
  std::function<void(Accepts)> m_awaitHook;
};
