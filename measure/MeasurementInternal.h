// What the area files of the measurement engine share.
#pragma once

namespace measurement {

// The work-trace point of the trigger.
constexpr int kTriggerPoint = 300;

}  // namespace measurement
