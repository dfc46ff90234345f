/*
 * Keeps one time source that is either the host's steady clock or a counter moved by hand, and
 * builds ticks, local time, sleeps and timed waits on it. Sleeps that really block and all timed
 * waits end up in WaitLocked, which puts a Waiter on a shared list and rechecks its condition and
 * deadline after each wake-up. Code that changes the mode, the virtual time or a waited-for state
 * does so under m_mutex and then wakes waiters from that list. Functions ending in Locked expect
 * the caller to hold that mutex.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

namespace platform {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year: 1 March gives 0, 29 February gives (153 * 11 + 2) / 5 + 28 =
  // 365.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kMsPerDay = 86400000;

// The mode and the instrument's offset are written under the wait lock but read without
// it on the real clock: every access to them goes through these.
template <class T>
T Shared(T& word) {
  return std::atomic_ref<T>(word).load();
}
template <class T>
void SetShared(T& word, T value) {
  std::atomic_ref<T>(word).store(value);
}

uint64_t RealNowMs(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Local epoch milliseconds of the host plus the instrument's offset.
int64_t RealLocalMs(int64_t offsetMs) {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Adding the zone offset turns UTC seconds into local wall time, which the conversions then
  // treat as having no zone.
  return (static_cast<int64_t>(secs) + local.tm_gmtoff) * 1000 + ms + offsetMs;
}

// Rounds towards minus infinity where plain division rounds towards zero, so times before 1970
// fall on the right day: -1 ms is day -1 with 86399999 ms left over.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t SystemTimeToEpochMs(const SystemTime& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kMsPerDay +
         ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * int64_t{1000} + t.wMilliseconds;
}

SystemTime EpochMsToSystemTime(int64_t ms) {
  int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term matters on day 146096, the end
  // of the 400-year cycle: it keeps the result at 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  SystemTime t;
  t.wYear = static_cast<WORD>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  // The floor division makes this a remainder of 0 to 6 for negative days too: day -5 gives 7 - 5
  // + 4 = 6, a Saturday.
  t.wDayOfWeek = static_cast<WORD>(FloorDiv(days + 4, 7) * -7 + days + 4);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<WORD>(rest / 3600000);
  t.wMinute = static_cast<WORD>(rest / 60000 % 60);
  t.wSecond = static_cast<WORD>(rest / 1000 % 60);
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  return t;
}

Clock& Clock::Instance() {
  // Never destroyed: threads that run for the program's life (the device notification
  // threads) may still wait on it while the program exits.
  static Clock* const clock = new Clock;
  return *clock;
}

Clock::Clock() : m_start(std::chrono::steady_clock::now()) {}

// The real clock is read without the lock: its start never changes, and a mode switch
// racing with the read gives the time of one mode or the other, as a read just before or
// after the switch would.
uint64_t Clock::NowMs() {
  if (!Shared(m_virtual)) return RealNowMs(m_start);
  std::lock_guard lock(m_mutex);
  // The mode is read again under the lock, so a switch to the real clock since the first look
  // still gives a matching time.
  return NowMsLocked();
}

uint64_t Clock::NowMsLocked() { return Shared(m_virtual) ? m_virtualNow : RealNowMs(m_start); }

double Clock::NowMsExact() {
  if (!Shared(m_virtual))
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
  std::lock_guard lock(m_mutex);
  return static_cast<double>(NowMsLocked());
}

DWORD Clock::GetTickCount() { return static_cast<DWORD>(NowMs()); }

int64_t Clock::LocalMsLocked() {
  if (Shared(m_virtual)) return m_virtualEpochMs + static_cast<int64_t>(m_virtualNow) + Shared(m_offsetMs);
  return RealLocalMs(Shared(m_offsetMs));
}

SystemTime Clock::GetLocalTime() {
  if (!Shared(m_virtual)) return EpochMsToSystemTime(RealLocalMs(Shared(m_offsetMs)));
  std::lock_guard lock(m_mutex);
  return EpochMsToSystemTime(LocalMsLocked());
}

bool Clock::SetLocalTime(const SystemTime& time) {
  static constexpr WORD kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = time.wYear % 4 == 0 && (time.wYear % 100 != 0 || time.wYear % 400 == 0);
  // The month range is tested first because it guards the index into kMonthDays. wDayOfWeek is not
  // looked at.
  const bool valid = time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
                     time.wDay <= (time.wMonth == 2 && !leap ? 28 : kMonthDays[time.wMonth - 1]) && time.wHour < 24 &&
                     time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
  if (!valid) return false;
  std::lock_guard lock(m_mutex);
  // The old offset is taken out so that the new one replaces it: with the host at 10:00 and an
  // offset of one hour, setting 12:00 stores two hours, not one more.
  int64_t current = LocalMsLocked() - Shared(m_offsetMs);
  SetShared(m_offsetMs, SystemTimeToEpochMs(time) - current);
  return true;
}

void Clock::Sleep(DWORD ms) {
  if (Shared(m_virtual)) {
    std::lock_guard lock(m_mutex);
    // The mode may have changed before the lock was taken, so it is tested again before the time
    // is moved.
    if (Shared(m_virtual) && m_autoSleep) {
      m_virtualNow += ms;
      WakeAllLocked();
      return;
    }
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // The condition never holds, so only the deadline ends this wait; a wake-up before it just goes
  // round the loop in WaitLocked. INFINITE sleeps for ever.
  WaitFor(ms, [] { return false; }, std::span<const void* const>{});
}

void Clock::WakeAllLocked() {
  for (Waiter* waiter : m_waitList) waiter->wake.notify_one();
}

void Clock::WakeLocked(const void* channel) {
  if (Shared(m_virtual)) return WakeAllLocked();
  for (Waiter* waiter : m_waitList) {
    const auto& channels = waiter->channels;
    // A Notify without a channel reaches the waiters that named none, and a waiter with channels
    // needs a match.
    const bool listens = channels.empty() ? channel == nullptr
                                          : std::find(channels.begin(), channels.end(), channel) != channels.end();
    if (listens) waiter->wake.notify_one();
  }
}

bool Clock::WaitFor(DWORD timeoutMs, const std::function<bool()>& pred, std::span<const void* const> channels) {
  std::unique_lock lock(m_mutex);
  return WaitLocked(lock, timeoutMs, pred, channels);
}

bool Clock::WaitUntil(uint64_t dueMs, const std::function<bool()>& pred, std::span<const void* const> channels) {
  std::unique_lock lock(m_mutex);
  const uint64_t now = NowMsLocked();
  // The cap keeps a distant dueMs from turning into INFINITE, so such a wait can return false
  // before dueMs is reached.
  const uint64_t left = dueMs > now ? std::min<uint64_t>(dueMs - now, INFINITE - 1) : 0;
  // On the real clock the wait ends as the clock turns to dueMs, not whole milliseconds
  // from the call, which would overrun it by the fraction of the millisecond the call
  // came in. (A virtual clock's points are no moments of the real one.)
  if (left == 0 || left == INFINITE - 1 || Shared(m_virtual))
    return WaitLocked(lock, static_cast<DWORD>(left), pred, channels);
  // Called at 10.7 ms for dueMs 15, a 5 ms span would end at 15.7; the absolute deadline ends it
  // at 15.0.
  return WaitLocked(lock, static_cast<DWORD>(left), pred, channels, true,
                    m_start + std::chrono::milliseconds(static_cast<int64_t>(dueMs)));
}

bool Clock::WaitLocked(std::unique_lock<std::mutex>& lock, DWORD timeoutMs, const std::function<bool()>& pred,
                       std::span<const void* const> channels, bool counted,
                       std::optional<std::chrono::steady_clock::time_point> realDue) {
  // A condition that already holds succeeds even with a timeout of 0, which makes a zero timeout a
  // plain poll that never joins the list.
  if (pred()) return true;
  if (timeoutMs == 0) return false;
  const bool forever = timeoutMs == INFINITE;
  const uint64_t virtualDeadline = m_virtualNow + timeoutMs;
  const auto realDeadline = realDue.value_or(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  // The waiter lives on this thread's stack and the list holds a bare pointer to it, so it must be
  // erased before returning. The channels span must outlive the call as well.
  Waiter self{.wake = {}, .channels = channels, .virtualDeadline = forever ? UINT64_MAX : virtualDeadline,
              .counted = counted};
  m_waitList.push_back(&self);
  if (Shared(m_virtual) && counted) WakeAllLocked();  // lets a test see that a waiter has arrived
  bool result = false;
  for (;;) {
    // The condition is tested before the deadline, so a change that arrives together with the
    // timeout still counts as success.
    if (pred()) {
      result = true;
      break;
    }
    if (!forever) {
      // The mode can change while waiting; each pass checks the deadline of the current mode.
      if (Shared(m_virtual) ? m_virtualNow >= virtualDeadline : std::chrono::steady_clock::now() >= realDeadline) break;
    }
    // Virtual time has no real moment to wait for, so the thread sleeps until it is woken. Mode
    // switches wake every waiter, which lets this choice be made afresh.
    if (forever || Shared(m_virtual))
      self.wake.wait(lock);
    else
      self.wake.wait_until(lock, realDeadline);
  }
  std::erase(m_waitList, &self);
  return result;
}

void Clock::Notify(const std::function<void()>& change, const void* channel) {
  std::lock_guard lock(m_mutex);
  // Changing the state under the lock stops a waiter from testing its condition just before the
  // change and falling asleep just after the wake-up. change() must not call Clock methods that
  // take this mutex, as it is not recursive.
  change();
  WakeLocked(channel);
}

void Clock::Read(const std::function<void()>& look) {
  std::lock_guard lock(m_mutex);
  look();
  if (Shared(m_virtual)) WakeAllLocked();
}

void Clock::UseVirtual(const SystemTime& start, bool autoSleep) {
  std::lock_guard lock(m_mutex);
  SetShared(m_virtual, true);
  m_autoSleep = autoSleep;
  m_virtualNow = 0;
  m_virtualEpochMs = SystemTimeToEpochMs(start);
  SetShared(m_offsetMs, int64_t{0});
  WakeAllLocked();
}

void Clock::UseReal() {
  std::lock_guard lock(m_mutex);
  SetShared(m_virtual, false);
  m_autoSleep = false;
  // The instrument's clock falls back to host time, and ticks again count from m_start, not from
  // the virtual time reached.
  SetShared(m_offsetMs, int64_t{0});
  WakeAllLocked();
}

bool Clock::IsVirtual() { return Shared(m_virtual); }

bool Clock::AutoSleeps() {
  if (!Shared(m_virtual)) return false;
  std::lock_guard lock(m_mutex);
  return Shared(m_virtual) && m_autoSleep;
}

void Clock::Advance(uint64_t ms) {
  std::lock_guard lock(m_mutex);
  m_virtualNow += ms;
  WakeAllLocked();
}

int Clock::Waiters() {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(std::ranges::count_if(m_waitList, [](const Waiter* waiter) { return waiter->counted; }));
}

std::optional<uint64_t> Clock::WaiterDeadlineLocked(const void* channel) const {
  std::optional<uint64_t> earliest;
  for (const Waiter* waiter : m_waitList) {
    // A wait for ever has the deadline UINT64_MAX and so still counts as a waiter here; waiters
    // without channels never match.
    if (waiter->virtualDeadline <= m_virtualNow || std::ranges::find(waiter->channels, channel) == waiter->channels.end())
      continue;
    earliest = std::min(earliest.value_or(UINT64_MAX), waiter->virtualDeadline);
  }
  return earliest;
}

void Clock::MoveForWaiter(const void* channel, uint64_t dueMs, const std::function<bool()>& stop) {
  std::unique_lock lock(m_mutex);
  const auto moving = [&] { return Shared(m_virtual) && m_autoSleep; };
  const uint64_t left = dueMs > m_virtualNow ? std::min<uint64_t>(dueMs - m_virtualNow, INFINITE - 1) : 0;
  const auto ready = [&] { return stop() || !moving() || WaiterDeadlineLocked(channel).has_value(); };
  // After this line the lock has been held since ready() last held, so the look-up below finds a
  // deadline.
  if (!WaitLocked(lock, static_cast<DWORD>(left), ready, {}, false) || stop() || !moving()) return;
  // One call makes one move: at time 100 with dueMs 150 and a waiter due at 120, the time goes to
  // 120 and the call returns. A waiter without a deadline lets it go to 150.
  const uint64_t to = std::min(dueMs, *WaiterDeadlineLocked(channel));
  if (to <= m_virtualNow) return;
  m_virtualNow = to;
  WakeAllLocked();
}

}  // namespace platform
