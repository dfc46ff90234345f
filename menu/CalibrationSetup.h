// The small set-ups that the factory calibration keys, the self-calibration key and the
// remote calibration commands make before a calibration engine runs: the channels shown,
// their couplings, the sweep, the time base, the engine modes, the probe words and the
// calibration files. GUI thread only.
#pragma once
#include "platform/Types.h"

class CChannel;

namespace cal_setup {

inline constexpr int kSweepAuto = 1156;
inline constexpr int kSlopeRising = 1116, kSlopeFalling = 1117;
inline constexpr int kTypeEdge = 1103;
inline constexpr int kSourceCh1 = 1, kSourceCh2 = 0, kSourceExternal = 2;
// The trigger DAC word the external trigger search starts from.
inline constexpr unsigned kExtTriggerStartWord = 18600;

// How the relays are latched after a set-up changed a front-end word: the menu keys
// always pulse the shift register, the remote commands only when a latch changed.
enum class Latch { Always, OnChange };

// A calibration table and its backup, in the order the backups are refreshed.
struct CalFile {
  const char* current;
  const char* backup;
};
inline constexpr CalFile kCalFiles[3] = {
    {"\\NAND Flash\\CalCh1.txt", "\\NAND Flash\\CalCh1_bk.txt"},
    {"\\NAND Flash\\CalDual.txt", "\\NAND Flash\\CalDual_bk.txt"},
    {"\\NAND Flash\\CalCh2.txt", "\\NAND Flash\\CalCh2_bk.txt"},
};

// The settings record of a channel (0 or 1) and its volts/div index.
CChannel& Record(int channel);
int Range(int channel);
bool AnyShown();
// The edge source word of a channel.
int EdgeSourceOf(int channel);

// Wakes the sampling thread for the changed settings.
void WakeUp();
void StatusBar();
void Relays(Latch latch);

// The time base index and its hardware words.
void SetTimeBase(int index);
// Auto sweep, also as the mode restored after a single acquisition.
void SweepAuto();
// Shows the channel and hides the other.
void ShowOnly(int channel);
void DcCoupling(int channel, Latch latch);
void EdgeCoupling(int coupling, Latch latch);
// Edge trigger on the channel with its level at 0.
void TriggerOn(int channel);

// The engine mode on the channels shown, or on one channel (the other idle).
void ModeOnShownChannels(int mode);
void ModeOnChannel(int channel, int mode);
// The working gain words the gain calibration starts from.
void CopyGainWorkingWords(int channel);
// The DC-gain step of a channel started: its kind word (1 without interleaving, 0
// interleaved), the working copies it starts from (without interleaving the fine gains of
// both channels, interleaved the channel's potentiometer-A byte of its range) and mode 20
// (without interleaving on the channel alone, interleaved on the channels shown).
void StartDcGain(int channel, bool interleaved);
// The time-base check back to its start: the check sample count, the check histogram and
// the 1,200-byte calibration buffer cleared.
void ClearTimeCheck();
// The interleave engine back to a clean state for its next run.
void ClearInterleaveEngine();

// The horizontal trigger-position search: channel 1 alone (interleaved) or both channels
// shown, channel 1 at range 7; the edge trigger on channel 1, rising, auto sweep, both
// levels at 0; the search's direction, retries and attempts back to their start.
void ShowForHorizontalCalibration(bool interleaved);
void RisingEdgeOnChannel1(Latch latch);
void ResetHorizontalSearch();

// The external trigger calibration: time base 15, a rising edge on the external input
// at level 0 and the search words at their start; after the DAC is written, the engines'
// mode on the channels shown.
void PrepareExternalTrigger(Latch latch);
void StartExternalTriggerSearch();

// The probe factor of both channels and the power measurement's probe word of a
// calibration run.
void SetProbes(int factor, int voltProbe, int sensitivity);

// The attributes of the three calibration tables and their backups, or of the tables only.
void SetCalFileAttributes(DWORD attributes);
void SetCalTableAttributes(DWORD attributes);

// The self-calibration's input set-up: persistence, math and auto-scale off, the main
// acquisition out of X-Y, the pop-up closed, both channels shown with DC coupling.
void PrepareSelfCalibrationInputs(Latch latch);
// Starts the calibration passes: the hardware in calibration, the run flag set and the
// self-calibration keys disabled.
void StartSelfCalibrationPasses();
// The sampling counter cleared and the progress frame with its animation timer.
void ShowSelfCalibrationProgress();

}  // namespace cal_setup
