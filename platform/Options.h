// The screen and keypad options of the instrument's command line, and starting what
// they ask for. The program's main calls both; other options (--root, ...) are left
// to their own readers.
//   --window              show the screen in a window (only when built with SDL2)
//   --keys FILE           run a scripted key feed (see Keyboard.h for its format)
//   --dump FILE           write the composed screen to FILE (PNG) on SIGUSR1 ...
//   --dump-interval MS    ... and every MS milliseconds
//   --text-log FILE       record the texts drawn on the screen in FILE, with the visible
//                         ones at every dump (see TextRecord.h)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Keyboard.h"

namespace platform {

struct DisplayOptions {
  bool window = false;
  std::string keysFile;
  std::vector<KeyFeedStep> keySteps;  // the feed's steps, read with the options
  std::string dumpFile;
  uint32_t dumpIntervalMs = 0;
  std::string textLogFile;
};

// False with a message in error for a missing or bad value (the option table has checked
// each value on its own), a key feed it cannot read, or --window where no window can be
// shown. It reads the key feed; it creates or writes nothing.
bool ParseDisplayOptions(int argc, char** argv, DisplayOptions& options, std::string& error);
// Starts the PNG dumps, loads and starts the key feed and opens the window.
bool StartDisplay(const DisplayOptions& options, std::string& error);
// Stops the dumps and closes the window.
void StopDisplay();

}  // namespace platform
