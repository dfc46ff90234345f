#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/testing/TestSupport.h"

using namespace platform;

namespace {

TEST(SyncTest, NamedEventsAreSharedByName) {
  EventHandle a = CreateEvent(false, false, "KeyPad_Event");
  EventHandle b = CreateEvent(false, false, "KeyPad_Event");
  EventHandle other = CreateEvent(false, false, "SampleAPP_Event");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);  // auto reset
  EXPECT_NE(CreateEvent(false, false), CreateEvent(false, false));  // unnamed events are distinct
}

TEST(SyncTest, ManualResetStaysSignalledUntilReset) {
  EventHandle e = CreateEvent(true, true);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(SyncTest, TimedWaitEndsWhenTheVirtualClockIsAdvanced) {
  test::VirtualClock clock;
  EventHandle e = CreateEvent(false, false);
  std::atomic<DWORD> result{12345};
  Thread waiter([&] { result = WaitForSingleObject(e, 500); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(499);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_EQ(result.load(), 12345u);  // still waiting at 499 ms
  clock.Advance(1);
  waiter.Join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  EXPECT_EQ(Clock::Instance().NowMs(), 500u);
}

TEST(SyncTest, WaitOnTwoEventsReportsWhichOneFired) {
  test::VirtualClock clock;
  std::vector<EventHandle> events{CreateEvent(false, false), CreateEvent(false, false)};
  std::atomic<DWORD> result{12345};
  Thread waiter([&] { result = WaitForMultipleObjects(events, false, INFINITE); });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(100000);  // an infinite wait does not time out
  ASSERT_TRUE(clock.AwaitWaiters(1));
  events[1]->Set();
  waiter.Join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(events[1]->IsSet());

  events[0]->Set();
  EXPECT_EQ(WaitForMultipleObjects(events, true, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(events[0]->IsSet());  // a failed wait-all consumes nothing
  events[1]->Set();
  EXPECT_EQ(WaitForMultipleObjects(events, true, 0), WAIT_OBJECT_0);
}

TEST(ClockTest, SleepFollowsVirtualTime) {
  test::VirtualClock clock;
  std::atomic<bool> woke{false};
  Thread sleeper([&] {
    Sleep(150);
    woke = true;
  });
  ASSERT_TRUE(clock.AwaitWaiters(1));
  clock.Advance(149);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(woke);
  clock.Advance(1);
  sleeper.Join();
  EXPECT_TRUE(woke);
}

// A wait up to a point of the clock ends there, however far the clock moved between the
// caller's look at it and the wait; a wait for a span counts from its own start.
TEST(ClockTest, AWaitUntilAPointEndsThereEvenWhenTheClockMovedBeforeIt) {
  test::VirtualClock clock;
  const uint64_t due = Clock::Instance().NowMs() + 12;  // the caller's look
  clock.Advance(11);                                       // the clock moves before the wait
  std::atomic<bool> until{false}, span{false};
  Thread untilWaiter([&] { until = !Clock::Instance().WaitUntil(due, [] { return false; }); });
  Thread spanWaiter([&] { span = !Clock::Instance().WaitFor(12, [] { return false; }); });
  ASSERT_TRUE(clock.AwaitWaiters(2));
  clock.Advance(1);
  untilWaiter.Join();
  EXPECT_TRUE(until);
  ASSERT_TRUE(clock.AwaitWaiters(1));
  EXPECT_FALSE(span);
  clock.Advance(11);
  spanWaiter.Join();
  EXPECT_TRUE(span);
  EXPECT_FALSE(Clock::Instance().WaitUntil(due, [] { return false; }));  // a point passed: no wait
}

// On the real clock a wait up to a point ends as the clock turns to it, not a whole number
// of milliseconds after the call, which overruns the point by the part of the millisecond
// the call came in (a record's completion came up to a millisecond late). Called late in
// a millisecond, every overrun wait ends that late at least; a wait that ends on time does
// so unless the machine kept the thread from running, so a few tries find one on time.
TEST(ClockTest, AWaitUntilAPointOnTheRealClockEndsAsTheClockTurnsToIt) {
  Clock& clock = Clock::Instance();
  ASSERT_FALSE(clock.IsVirtual());
  double best = 1.0;
  for (int attempt = 0; attempt < 50 && best >= 0.3; ++attempt) {
    double moment = clock.NowMsExact();
    while (moment - std::floor(moment) < 0.6) moment = clock.NowMsExact();
    const auto due = static_cast<uint64_t>(std::floor(moment)) + 1;
    EXPECT_FALSE(clock.WaitUntil(due, [] { return false; }));
    const double ended = clock.NowMsExact();
    EXPECT_GE(ended, static_cast<double>(due));
    best = std::min(best, ended - static_cast<double>(due));
  }
  EXPECT_LT(best, 0.3);
}

// The exact moment is the clock's own: its whole milliseconds are NowMs's.
TEST(ClockTest, TheExactMomentLiesWithinTheClocksMillisecond) {
  Clock& clock = Clock::Instance();
  ASSERT_FALSE(clock.IsVirtual());
  for (int i = 0; i < 1000; ++i) {
    const uint64_t before = clock.NowMs();
    const double moment = clock.NowMsExact();
    const uint64_t after = clock.NowMs();
    ASSERT_GE(moment, static_cast<double>(before));
    ASSERT_LT(moment, static_cast<double>(after + 1));
  }
}

TEST(ClockTest, AutoSleepMovesTimeByTheSleep) {
  test::VirtualClock clock(test::VirtualClock::DefaultStart(), true);
  const DWORD before = GetTickCount();
  Sleep(150);
  Sleep(500);
  EXPECT_EQ(GetTickCount() - before, 650u);
}

TEST(ClockTest, LocalTimeFollowsVirtualTimeAndTheInstrumentOffset) {
  test::VirtualClock clock;  // 2024-03-15 10:30:00.000, a Friday
  clock.Advance(90061001);      // one day, 1 h, 1 min, 1 s, 1 ms
  SystemTime t = GetLocalTime();
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMonth, 3);
  EXPECT_EQ(t.wDay, 16);
  EXPECT_EQ(t.wDayOfWeek, 6);
  EXPECT_EQ(t.wHour, 11);
  EXPECT_EQ(t.wMinute, 31);
  EXPECT_EQ(t.wSecond, 1);
  EXPECT_EQ(t.wMilliseconds, 1);

  SystemTime set{};
  set.wYear = 2025;
  set.wMonth = 1;
  set.wDay = 1;
  Clock::Instance().SetLocalTime(set);
  clock.Advance(1000);
  t = GetLocalTime();
  EXPECT_EQ(t.wYear, 2025);
  EXPECT_EQ(t.wSecond, 1);
  EXPECT_EQ(t.wDayOfWeek, 3);  // 2025-01-01 was a Wednesday
}

TEST(ClockTest, TimesThatDoNotExistAreRefused) {
  test::VirtualClock clock;
  const SystemTime before = GetLocalTime();
  struct Case {
    WORD year, month, day, hour, minute;
    bool accepted;
  } cases[] = {
      {2025, 4, 31, 0, 0, false}, {2025, 2, 29, 0, 0, false}, {2024, 2, 29, 0, 0, true}, {2100, 2, 29, 0, 0, false},
      {2000, 2, 29, 0, 0, true},  {2025, 13, 1, 0, 0, false}, {2025, 0, 1, 0, 0, false}, {2025, 5, 0, 0, 0, false},
      {2025, 5, 1, 24, 0, false}, {2025, 5, 1, 23, 60, false},
  };
  for (const Case& c : cases) {
    SystemTime set = before;
    set.wYear = c.year, set.wMonth = c.month, set.wDay = c.day, set.wHour = c.hour, set.wMinute = c.minute;
    EXPECT_EQ(Clock::Instance().SetLocalTime(set), c.accepted) << c.year << "-" << c.month << "-" << c.day;
    if (!c.accepted) {
      EXPECT_EQ(SystemTimeToEpochMs(GetLocalTime()), SystemTimeToEpochMs(before));
    }
    Clock::Instance().SetLocalTime(before);
  }
}

TEST(ClockTest, CivilDateConversionRoundTrips) {
  for (int64_t ms : {int64_t{0}, int64_t{951782400000}, int64_t{4107542399999}, int64_t{-86400001}}) {
    EXPECT_EQ(SystemTimeToEpochMs(EpochMsToSystemTime(ms)), ms) << ms;
  }
  SystemTime leap{};
  leap.wYear = 2000;
  leap.wMonth = 2;
  leap.wDay = 29;
  EXPECT_EQ(EpochMsToSystemTime(SystemTimeToEpochMs(leap)).wDay, 29);
}

TEST(SyncTest, CriticalSectionIsRecursive) {
  CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
  std::atomic<bool> entered{false};
  Thread other([&] { entered = cs.TryEnter(); if (entered) cs.Leave(); });
  other.Join();
  EXPECT_TRUE(entered);
}

}  // namespace
