/*
 * Keeps the state that the control codes switch, and ends an armed acquisition by signalling the
 * sample event.
 */
#include "board/DaqDriver.h"

namespace board {

namespace {
constexpr DWORD kArm = 2, kDisarm = 3, kStart = 7, kRollOn = 8, kRollOff = 9;
}  // namespace

DaqDriver::DaqDriver(std::shared_ptr<Sequence> sequence)
    : BoardDriver(std::move(sequence)), m_sampleEvent(platform::CreateEvent(false, false, "SampleAPP_Event")) {}

BOOL DaqDriver::Handle(DWORD code, std::span<const BYTE>, void*, DWORD, DWORD*) {
  switch (code) {
    case kArm:
      m_armed = true;
      ++m_armCount;
      return TRUE;
    case kDisarm:
      m_armed = false;
      return TRUE;
    case kStart:
      m_started = true;
      return TRUE;
    case kRollOn:
    case kRollOff:
      m_roll = code == kRollOn;
      return TRUE;
    default:
      return Refuse();
  }
}

bool DaqDriver::CompleteAcquisition(std::optional<int> arm) {
  {
    std::lock_guard lock(m_mutex);
    // A record begun at arm 4 that completes after arm 5 is dropped here and leaves the newer arm
    // standing.
    if (!m_armed || (arm && *arm != m_armCount)) return false;
    m_armed = false;
  }
  // Disarming comes before the signal, so a woken thread can arm again without losing that arm.
  platform::SetEvent(m_sampleEvent);
  return true;
}

}  // namespace board
