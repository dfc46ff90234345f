// The platform clock: millisecond ticks, the local time with the instrument's own
// offset (the date menu sets the instrument's clock, not the host's), sleeps and
// timed waits. The program runs on real time; tests switch to a virtual clock that
// moves only when they advance it, and every sleep and timed wait follows it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/Types.h"

namespace platform {

struct SystemTime {
  WORD wYear = 0;
  WORD wMonth = 0;      // 1..12
  WORD wDayOfWeek = 0;  // 0 = Sunday
  WORD wDay = 0;        // 1..31
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

class Clock {
 public:
  static Clock& Instance();

  uint64_t NowMs();             // monotonic milliseconds since the clock started
  // The same with the fraction of the millisecond (none on the virtual clock): the moment
  // itself, for a part that times events finer than the clock's milliseconds.
  double NowMsExact();
  DWORD GetTickCount();         // NowMs modulo 2^32
  SystemTime GetLocalTime();
  // Moves the instrument's clock only. A time that does not exist (31 April, hour 24)
  // is refused: false, and the clock stays.
  bool SetLocalTime(const SystemTime& time);
  void Sleep(DWORD ms);

  // Waits until pred() holds or timeoutMs passes on this clock; pred runs under the
  // shared wait lock. Returns pred()'s final value. A waiter that names channels (the
  // objects whose state pred reads, such as events) is woken on the real clock only by
  // a Notify on one of them or by its deadline; a waiter without channels is woken by
  // every Notify without a channel.
  bool WaitFor(DWORD timeoutMs, const std::function<bool()>& pred, std::span<const void* const> channels = {});
  // The same wait on one channel.
  bool WaitOn(const void* channel, DWORD timeoutMs, const std::function<bool()>& pred) {
    const void* const channels[] = {channel};
    return WaitFor(timeoutMs, pred, channels);
  }
  // The same wait up to a point of this clock (NowMs) rather than for a span from the
  // call: a clock moved between a caller's look and its wait shortens the wait.
  bool WaitUntil(uint64_t dueMs, const std::function<bool()>& pred, std::span<const void* const> channels = {});
  // Runs change() under the shared wait lock and wakes the waiters of the channel (see
  // WaitFor). On the virtual clock every Notify wakes every waiter, as tests expect.
  void Notify(const std::function<void()>& change, const void* channel = nullptr);
  // Runs look() under the shared wait lock without waking anyone on the real clock.
  void Read(const std::function<void()>& look);

  // Virtual time for tests. In auto-sleep mode a Sleep moves virtual time forward by
  // its own length at once (single-threaded code that sleeps runs without a helper
  // thread); timed waits still need Advance.
  void UseVirtual(const SystemTime& start, bool autoSleep = false);
  void UseReal();
  bool IsVirtual();
  // True in the virtual mode whose sleeps move the time themselves.
  bool AutoSleeps();
  void Advance(uint64_t ms);
  // Number of threads currently blocked in Sleep or a timed wait (virtual mode helper).
  int Waiters();
  // For a thread that stands for hardware with its own timing, in the virtual mode whose
  // sleeps move the time: waits until another thread waits on `channel`, then moves the
  // time to dueMs, or to that waiter's deadline where it comes first. Returns at once
  // when stop() holds (read under the wait lock), and when the time reached dueMs by
  // other moves. The time then moves only while the program's thread is blocked, so what
  // that thread reads of the clock never depends on when this one runs. The wait is not
  // counted in Waiters().
  void MoveForWaiter(const void* channel, uint64_t dueMs, const std::function<bool()>& stop);

 private:
  struct Waiter {
    std::condition_variable wake;
    std::span<const void* const> channels;
    uint64_t virtualDeadline = UINT64_MAX;  // none for a wait for ever
    bool counted = true;                    // seen by Waiters()
  };

  Clock();
  int64_t LocalMsLocked();  // local epoch milliseconds including the offset
  uint64_t NowMsLocked();
  // A real deadline given (realDue) ends the wait there rather than timeoutMs after the call.
  bool WaitLocked(std::unique_lock<std::mutex>& lock, DWORD timeoutMs, const std::function<bool()>& pred,
                  std::span<const void* const> channels, bool counted = true,
                  std::optional<std::chrono::steady_clock::time_point> realDue = std::nullopt);
  // The earliest deadline of the threads waiting on `channel` that is still ahead, if any.
  std::optional<uint64_t> WaiterDeadlineLocked(const void* channel) const;
  void WakeLocked(const void* channel);
  void WakeAllLocked();

  std::mutex m_mutex;
  std::vector<Waiter*> m_waitList;  // the threads blocked in WaitFor, each with its own wake-up
  bool m_virtual = false;
  bool m_autoSleep = false;
  uint64_t m_virtualNow = 0;
  int64_t m_virtualEpochMs = 0;  // local time at virtual 0
  int64_t m_offsetMs = 0;        // instrument clock minus host clock
  std::chrono::steady_clock::time_point m_start;
};

// Conversions between SystemTime and milliseconds since 1970-01-01 (no time zone).
int64_t SystemTimeToEpochMs(const SystemTime& time);
SystemTime EpochMsToSystemTime(int64_t ms);

// Short forms used throughout the instrument's code.
inline DWORD GetTickCount() { return Clock::Instance().GetTickCount(); }
inline void Sleep(DWORD ms) { Clock::Instance().Sleep(ms); }
inline SystemTime GetLocalTime() { return Clock::Instance().GetLocalTime(); }

}  // namespace platform
