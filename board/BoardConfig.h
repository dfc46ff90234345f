// The simulated board's configuration: what the board reports about itself and
// what its inputs carry. Read from "\Board.cfg" under the device root (lines
// "key = value", "#" starts a comment) and then from command-line options
// "--board key=value", which win over the file.
#pragma once
#include <string>
#include <string_view>

#include "board/FrontEndModel.h"
#include "board/MultimeterInputs.h"
#include "platform/Options.h"
#include "platform/Types.h"

namespace board {

// One input of the front end (channel 1, channel 2, external trigger).
struct SignalSource {
  std::string waveform = "none";  // square, sine, triangle, dc or none
  double frequency = 0;           // Hz
  double amplitude = 0;           // volts, peak
  double offset = 0;              // volts
  double noise = 0;               // volts, RMS
  double probe = 1;               // the attached probe's division (the volts above are at its tip)
  double duty = 0.5;              // the share of a square's period at its high level (a pulse train below 0.5)
};

struct BoardConfig {
  int model = 0;                 // model code 0..3 that the FPGA reports (model word bits 7..6)
  WORD modelVersion = 0x10;      // model word bits 5..0: version 1.0
  WORD design = 0x1123;          // FPGA design and version word (window C 0x00)
  int temperature = 35;          // degrees Celsius of the temperature sensor
  DWORD kernelVersion = 0x0106;  // the word the board argument block carries
  // What a shipped unit reports: the serial number of its production record (two letters,
  // eight digits) and the kernel's version string in the registry.
  std::string serial = "SG52340117";
  std::string kernelString = "1.06 Build 20110614";
  // The probe-compensation signal on channel 1 (1 kHz, 0 V to 3 V) and a 10 kHz sine of
  // 1 V amplitude on channel 2, at the tips of 10:1 probes.
  SignalSource ch1{"square", 1000, 1.5, 1.5, 0, 10};
  SignalSource ch2{"sine", 10000, 1.0, 0, 0, 10};
  SignalSource ext{};
  // The analogue front end's trims: a fresh unit by default.
  FrontEndConfig frontEnd;
  // Serial lines: empty for the simulated controller, "pty" for a pseudo-terminal,
  // otherwise the host serial device to use.
  std::string com2;
  std::string com4;
  // The multimeter module's inputs ("dmm.resistance", "dmm.sensor", ...).
  MultimeterInputs dmm;
  // The kernel-image writer "M2K0:": "present", "absent" or "stall" (stops halfway).
  std::string kernelWriter = "present";
  // The USB printer: "present" or "absent"; its pages go to the spool folder of the root.
  std::string printer = "present";
  // The host print queue that also gets each page (lp -d QUEUE); empty: none.
  std::string printerQueue;
  // Records take their real time on the clock; false (setting "pace = 0") completes each
  // at its start pulse, for benchmarks.
  bool pace = true;

  WORD ModelWord() const { return static_cast<WORD>(((model & 3) << 6) | (modelVersion & 0x3F)); }
};

inline constexpr std::string_view kBoardConfigPath = "\\Board.cfg";

// Sets one field by its key ("model", "design", "temperature", "kernel_version",
// "kernel_string", "serial", "model_version" as "1.0", "com2", "com4", "ch1.waveform", "ext.noise", "ch1.probe", "pace",
// "dmm.resistance", ...).
// False, with the reason in `error`, for an unknown key or a bad value.
bool ApplyBoardSetting(BoardConfig& config, std::string_view key, std::string_view value, std::string& error);
// Reads the configuration file; a missing file leaves the defaults and succeeds.
bool LoadBoardConfig(std::string_view devicePath, BoardConfig& config, std::string& error);
// Applies every "--board key=value" option; other options are left to their owners.
bool ParseBoardOptions(int argc, char** argv, BoardConfig& config, std::string& error);
// What a program on the simulated board reads at its start: the device root (--root or
// QUORLIN_ROOT, which must exist and hold the device's layout), the board configuration
// (Board.cfg, then the --board options, whose host serial devices must exist) and the
// display options with the key feed.
// False, with the reason in `error`, when any of them is unusable. It writes nothing.
bool ReadHostStartOptions(int argc, char** argv, BoardConfig& config, platform::DisplayOptions& display,
                          std::string& error);
// The same reading as a check before the device root is laid out: a root that is not
// there yet or is an empty folder is taken as one about to be laid out (the options are
// checked over the default configuration). It writes nothing.
bool CheckHostStartOptions(int argc, char** argv, std::string& error);

}  // namespace board
