// The probe-compensation output switch of the channel menu. The channel menu actions
// (ButtonActionChannel.cpp) own it; the trigger-source setters of the settings archive
// and the default setup switch the output off through it as well.
//
// Threads: GUI thread (key actions, setters called from them).
#pragma once
#include <atomic>
#include <cstdint>

// The channel that drives the probe-compensation output: 0 none, 1 channel 1, 2 channel 2.
extern std::atomic<int32_t> g_nProbeCompChannel;

// Switches the probe-compensation output to channel 1 or 2, or off (0): stores the
// channel, pulses the front-end relay word (mode 2 on, mode 1 off), hands the channel
// to the hardware object's control word and wakes the acquisition. Neither the status
// bar nor the soft keys are refreshed.
void SetProbeCompensation(int channel);
