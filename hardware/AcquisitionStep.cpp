#include "hardware/AcquisitionStep.h"

#include <algorithm>

#include "platform/Clock.h"

void CAcquisitionStep::OfferLocked(Waiter& waiter, int16_t step) {
  if (waiter.met || !waiter.accepts(step)) return;
  waiter.step = step;
  waiter.met = true;
}

// A store costs one atomic look while nobody waits. The waiter counts itself before it
// looks at the current step, and the store writes the step before it looks at the count:
// either the waiter sees the new step or the store sees the waiter.
CAcquisitionStep& CAcquisitionStep::operator=(int16_t step) {
  m_step = step;
  if (m_waiting > 0) {
    platform::Clock::Instance().Notify([&] {
      for (Waiter* waiter : m_waiters) OfferLocked(*waiter, step);
    }, this);
  }
  if (m_storeHook) m_storeHook(step);
  return *this;
}

bool CAcquisitionStep::Await(Accepts accepts, DWORD timeoutMs, int16_t& reached) {
  platform::Clock& clock = platform::Clock::Instance();
  Waiter self{accepts};
  ++m_waiting;
  clock.Read([&] {
    m_waiters.push_back(&self);
    OfferLocked(self, m_step);
  });
  if (m_awaitHook && !self.met) m_awaitHook(accepts);
  if (clock.AutoSleeps()) {
    // A virtual clock that moves by its sleeps moves only when slept.
    for (DWORD slept = 0; !self.met && slept < timeoutMs; ++slept) clock.Sleep(1);
  } else {
    clock.WaitOn(this, timeoutMs, [&] { return self.met.load(); });
  }
  clock.Read([&] { std::erase(m_waiters, &self); });
  --m_waiting;
  reached = self.met ? self.step.load() : m_step.load();
  return self.met;
}
