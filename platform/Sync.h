// Threads, events and critical sections. Every wait runs on the platform clock, so
// time-outs follow virtual time in tests.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/Types.h"

namespace platform {

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// A manual- or auto-reset event. An auto-reset event releases one waiter and resets.
class Event {
 public:
  Event(bool manualReset, bool initialState, std::string name = {});
  void Set();
  void Reset();
  bool IsSet() const;
  const std::string& Name() const { return m_name; }
  // True when signalled within timeoutMs (INFINITE waits for ever).
  bool Wait(DWORD timeoutMs = INFINITE);

 private:
  friend DWORD WaitForMultipleObjects(std::span<const std::shared_ptr<Event>>, bool, DWORD);
  bool TryConsumeLocked();  // caller holds the clock's wait lock
  const bool m_manualReset;
  bool m_signalled;  // guarded by the clock's wait lock
  const std::string m_name;
};

using EventHandle = std::shared_ptr<Event>;

// Creates an event; a non-empty name returns the existing event of that name while
// anyone holds it, so two parts of the program share it by name.
EventHandle CreateEvent(bool manualReset, bool initialState, const std::string& name = {});
inline void SetEvent(const EventHandle& e) { e->Set(); }
inline void ResetEvent(const EventHandle& e) { e->Reset(); }
DWORD WaitForSingleObject(const EventHandle& event, DWORD timeoutMs);
// WAIT_OBJECT_0 + index of the first signalled event (any), or WAIT_OBJECT_0 when all
// are signalled (waitAll); WAIT_TIMEOUT otherwise.
DWORD WaitForMultipleObjects(std::span<const EventHandle> events, bool waitAll, DWORD timeoutMs);

// Recursive lock, entered and left by the same thread.
class CriticalSection {
 public:
  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }
  bool TryEnter() { return m_mutex.try_lock(); }
  // For std::lock_guard / std::scoped_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex m_mutex;
};

// A thread that runs one function; joined on destruction.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body) { Start(std::move(body)); }
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  void Start(std::function<void()> body);
  void Join();
  bool Running() const { return m_thread.joinable(); }
  bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

 private:
  std::thread m_thread;
};

// The count of worker threads that each carry one piece of work to its end on their own
// (a save, a copy) and that the program's end waits for. A worker is counted in before
// its thread starts and out when it ends; it looks at Stopping() at its safe points and
// ends there. Stop raises that word for good (no worker starts after it); Resume lowers
// it for a new start.
class WorkerCount {
 public:
  // Counts a worker in; false (not counted) once stopping: the work must not start.
  bool Enter();
  void Leave() { --m_running; }
  bool Stopping() const { return m_stopping; }
  int Running() const { return m_running; }
  void Stop() { m_stopping = true; }

 private:
  std::atomic<int> m_running{0};
  std::atomic<bool> m_stopping{false};
};

}  // namespace platform
