// Raw data slots: the acquisition memory of the last acquisition, before any display
// processing, as a raw-data file in an internal slot (with its date record) or as a
// date-named file on the USB stick, and the copy of an internal slot's file to the
// stick's transfer folder.
//
// File ("Raw_Slot_%d.bin" or "<month>_<day>_<year>-<hour>_<minute>_<second>.bin"): the
// 100-byte RawDataHeader, then the channel 1 block (when channel 1 is on), then the
// channel 2 block (when channel 2 is on). Each sample byte is (224 - r) mod 256 of the
// byte r read from the acquisition memory.
//
// Threading: each procedure runs on its own worker thread, one transfer at a time (the
// scope view ignores the front-panel keys while m_bRawTransferBusy is set). The
// transfer parks the overlay draw thread (m_bDrawPaused) and gets the memory from the
// sampling thread in blocks of 10000 samples through the hardware object's atomic
// handshake words, each wait bounded. Whatever way either thread ends, its finish step
// runs: acquisition restarted, drawing unpaused, the running word cleared, timer 4
// killed and a message shown. The program's end (the scope view's workers stopping)
// stops a transfer between its reads, before it touches a file; a transfer that is
// writing completes its file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace storage {

#pragma pack(push, 1)
struct RawDataHeader {
  uint8_t timeBase;           // +0 time-base index
  uint8_t range[2];           // +1 volts/div index of channel 1 and 2, 0xFF when off
  char sampleRate[15];        // +3 the archive's rate text, form 2, space padded
  uint8_t probeCode[2];       // +18 1 -> 0, 10 -> 1, 100 -> 2, 1000 -> 3, else 0xFF
  char statusRate[10];        // +20 the status line's rate text, padded with 0x1E
  uint8_t position[2];        // +30 (192 - position) / 2
  uint8_t probeUnit[2];       // +32 0 volt, 1 ampere
  uint8_t reserved[66];       // +34 zero
};
#pragma pack(pop)
static_assert(sizeof(RawDataHeader) == 100);
static_assert(offsetof(RawDataHeader, sampleRate) == 3);
static_assert(offsetof(RawDataHeader, probeCode) == 18);
static_assert(offsetof(RawDataHeader, statusRate) == 20);
static_assert(offsetof(RawDataHeader, position) == 30);
static_assert(offsetof(RawDataHeader, probeUnit) == 32);
static_assert(offsetof(RawDataHeader, reserved) == 34);

// The header of the present settings.
RawDataHeader MakeRawDataHeader();

// How long the transfer waits for the sampling thread to serve one block.
constexpr DWORD kRawBlockTimeoutMs = 2000;

}  // namespace storage

// Thread procedures; the parameter is not used. Both return 0.
DWORD RawDataTransferThread(void* parameter);
DWORD CopyRawSlotsThread(void* parameter);
