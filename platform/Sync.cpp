/*
 * Builds events on the platform clock and wraps threads and worker counting. An event's flag is
 * touched, once constructed, only in callbacks run by the clock, which tests a wait's condition
 * and consumes the signal as one step. Set notifies on the event's own address, the channel its
 * waiters name.
 */
#include "platform/Sync.h"

#include <pthread.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/Clock.h"
#include "platform/ThreadName.h"

namespace platform {

Event::Event(bool manualReset, bool initialState, std::string name)
    : m_manualReset(manualReset), m_signalled(initialState), m_name(std::move(name)) {}

// An event wakes only the threads that wait on it; nobody waits for a reset.
void Event::Set() {
  Clock::Instance().Notify([this] { m_signalled = true; }, this);
}

void Event::Reset() {
  Clock::Instance().Read([this] { m_signalled = false; });
}

bool Event::IsSet() const {
  bool set = false;
  Clock::Instance().Read([&] { set = m_signalled; });
  return set;
}

// One Set lets at most one waiter through an auto-reset event; several Sets before a wait count as
// one.
bool Event::TryConsumeLocked() {
  if (!m_signalled) return false;
  if (!m_manualReset) m_signalled = false;
  return true;
}

bool Event::Wait(DWORD timeoutMs) {
  return Clock::Instance().WaitOn(this, timeoutMs, [this] { return TryConsumeLocked(); });
}

EventHandle CreateEvent(bool manualReset, bool initialState, const std::string& name) {
  if (name.empty()) return std::make_shared<Event>(manualReset, initialState);
  static std::mutex mutex;
  // Weak pointers, so the table keeps no event alive. While one lives, a second call ignores its
  // manualReset and initialState.
  static std::map<std::string, std::weak_ptr<Event>> named;
  std::lock_guard lock(mutex);
  if (auto existing = named[name].lock()) return existing;
  auto event = std::make_shared<Event>(manualReset, initialState, name);
  named[name] = event;
  return event;
}

DWORD WaitForSingleObject(const EventHandle& event, DWORD timeoutMs) {
  // A null handle gives WAIT_TIMEOUT at once, without waiting.
  return event && event->Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForMultipleObjects(std::span<const EventHandle> events, bool waitAll, DWORD timeoutMs) {
  DWORD which = WAIT_TIMEOUT;
  std::vector<const void*> channels;
  for (const auto& e : events) channels.push_back(e.get());
  Clock::Instance().WaitFor(
      timeoutMs,
      [&] {
    if (waitAll) {
      // All are tested before one is consumed, so an incomplete set leaves its auto-reset events
      // signalled.
      for (const auto& e : events)
        if (!e->m_signalled) return false;
      for (const auto& e : events) e->TryConsumeLocked();
      which = WAIT_OBJECT_0;
      return true;
    }
    // The lowest index wins: with events 1 and 2 signalled the result is WAIT_OBJECT_0 + 1, and
    // event 2 stays signalled.
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i]->TryConsumeLocked()) {
        which = WAIT_OBJECT_0 + static_cast<DWORD>(i);
        return true;
      }
    }
    return false;
      },
      channels);
  return which;
}

void NameThisThread(const char* name) {
  // Linux refuses names over 15 characters plus the terminator; the zeroed last byte ends a cut
  // name.
  char kept[16] = {};
  std::strncpy(kept, name, sizeof kept - 1);
  pthread_setname_np(pthread_self(), kept);
}

void Thread::Start(std::function<void()> body) {
  // Assigning over a joinable std::thread would terminate the program.
  Join();
  m_thread = std::thread(std::move(body));
}

void Thread::Join() {
  // A thread cannot join itself, so when called from its own body it is detached instead.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  else if (m_thread.joinable()) m_thread.detach();
}

bool WorkerCount::Enter() {
  // Counted first, then the word read: a Stop that raised it sees this worker or this
  // worker sees the word.
  ++m_running;
  if (!m_stopping) return true;
  --m_running;
  return false;
}

}  // namespace platform
