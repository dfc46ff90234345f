// The probe-compensation output switch of the channel menu.
#pragma once
#include <atomic>
#include <cstdint>

#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"

// placeholder: the channel menu's probe-compensation channel (0 off, 1, 2); it moves to
// the channel menu actions when they are built.
inline std::atomic<int32_t> g_nProbeCompChannel{0};

// placeholder: lives here until the channel menu actions are built. Switches the
// probe-compensation output to channel 1 or 2, or off (0), and wakes the acquisition.
inline void SetProbeCompensation(int channel) {
  g_nProbeCompChannel = channel;
  GetSettingArchive().ApplyTriggerPathBits(channel);
  GetHardware().m_bProbeCompOutput = channel;
  GetHardware().NotifySettingChanged();
}
