#include "board/RecordPacer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Clock.h"
#include "platform/ThreadName.h"

namespace board {

struct RecordPacer::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<uint64_t> due;
  int token = 0;
  // Counts the schedules: a pause for an older one ends early. Read inside the clock's
  // waits, which hold the clock's lock, so kept apart from the mutex.
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> moveSleepingClock{false};
  std::function<void(int)> complete;
  const void* channel = nullptr;  // what a thread waiting for the completion waits on

  bool Current(uint64_t of) const { return !stop && generation == of; }

  // Pauses on the platform clock until dueMs, or until the schedule changes. A clock that
  // moves by its sleeps is moved when asked, while a thread waits for the completion
  // (else the pause ends); any other is waited on.
  void PauseUntil(uint64_t dueMs, uint64_t of) {
    platform::Clock& clock = platform::Clock::Instance();
    for (uint64_t now = clock.NowMs(); now < dueMs && Current(of); now = clock.NowMs()) {
      if (clock.AutoSleeps()) {
        if (!moveSleepingClock) return;
        clock.MoveForWaiter(channel, dueMs, [&] { return !Current(of); });
      } else {
        clock.WaitUntil(dueMs, [&] { return !Current(of); });
      }
    }
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || due.has_value(); });
      if (stop) return;
      const uint64_t dueMs = *due, of = generation;
      lock.unlock();
      PauseUntil(dueMs, of);
      lock.lock();
      if (stop) return;
      if (generation != of || !due) continue;
      due.reset();
      complete(token);
    }
  }

  // Changes the schedule under the lock and wakes the thread wherever it waits.
  template <class Change>
  void Update(Change change) {
    {
      std::lock_guard lock(mutex);
      change();
      ++generation;
    }
    changed.notify_all();
    platform::Clock::Instance().Notify([] {});
  }
};

RecordPacer::RecordPacer(std::function<void(int)> complete, const void* channel)
    : m_state(std::make_unique<State>()) {
  m_state->complete = std::move(complete);
  m_state->channel = channel;
  m_thread = std::thread([state = m_state.get()] {
    platform::NameThisThread("pacer");
    state->Run();
  });
}

RecordPacer::~RecordPacer() {
  m_state->Update([this] { m_state->stop = true; });
  m_thread.join();
}

void RecordPacer::MoveSleepingClock(bool move) { m_state->moveSleepingClock = move; }

void RecordPacer::Cancel() {
  m_state->Update([this] { m_state->due.reset(); });
}

bool RecordPacer::Settled() const {
  std::lock_guard lock(m_state->mutex);
  return !m_state->due || platform::Clock::Instance().NowMs() < *m_state->due;
}

void RecordPacer::Schedule(uint64_t dueMs, int token) {
  m_state->Update([&] {
    m_state->due = dueMs;
    m_state->token = token;
  });
}

}  // namespace board
