// "DAQ1:": control of the acquisition FPGA. The codes carry no data.
//   2 arm an acquisition      3 disarm (the wait for it has ended)
//   7 start the device        8 roll mode on        9 roll mode off
// When an armed acquisition completes the driver signals the named event
// "SampleAPP_Event", on which the sampling thread waits. The acquisition model
// calls CompleteAcquisition when its record is full.
#pragma once
#include <optional>

#include "board/BoardDriver.h"
#include "platform/Sync.h"

namespace board {

class DaqDriver : public BoardDriver {
 public:
  explicit DaqDriver(std::shared_ptr<Sequence> sequence);

  bool Armed() const { return Get(m_armed); }
  bool Started() const { return Get(m_started); }
  bool RollMode() const { return Get(m_roll); }
  int ArmCount() const { return Get(m_armCount); }
  // Ends the armed acquisition: disarms and signals "SampleAPP_Event". False, with
  // nothing signalled, when no acquisition is armed, or when `arm` (the arm count at
  // which the completing record started) names an earlier arm: arming again abandons
  // the record under way, as the hardware's restart does.
  bool CompleteAcquisition(std::optional<int> arm = std::nullopt);
  // What a thread waiting for "SampleAPP_Event" waits on (the clock's channel).
  const void* SampleChannel() const { return m_sampleEvent.get(); }

 protected:
  BOOL Handle(DWORD code, std::span<const BYTE> in, void* out, DWORD outSize, DWORD* returned) override;

 private:
  platform::EventHandle m_sampleEvent;
  bool m_armed = false;
  bool m_started = false;
  bool m_roll = false;
  int m_armCount = 0;
};

}  // namespace board
