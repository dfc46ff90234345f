/*
 * Fills a DisplayOptions from the command line, then switches on what it asks for and later
 * switches it off. Parsing ends with the checks that reach beyond the argument text, so an
 * unreadable key feed or an impossible window shows up before StartDisplay begins. The record
 * carries the parsed key steps from one call to the other.
 */
#include "platform/Options.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/Keyboard.h"
#include "platform/Screen.h"
#include "platform/TextRecord.h"

namespace platform {

namespace {

bool ReadKeyFeed(DisplayOptions& options, std::string& error) {
  std::ifstream file(options.keysFile);
  if (!file) {
    error = "cannot read the key feed " + options.keysFile;
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  if (!ParseKeyFeed(text.str(), options.keySteps, error)) {
    error = options.keysFile + ": " + error;
    return false;
  }
  return true;
}

}  // namespace

// Arguments it does not know are passed over without an error.
bool ParseDisplayOptions(int argc, char** argv, DisplayOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--window") {
      options.window = true;
    } else if (arg == "--keys") {
      if (!value(options.keysFile)) return false;
    } else if (arg == "--text-log") {
      if (!value(options.textLogFile)) return false;
    } else if (arg == "--dump") {
      if (!value(options.dumpFile)) return false;
    } else if (arg == "--dump-interval") {
      if (!value(text)) return false;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.dumpIntervalMs);
      // The whole text must be a number: for "250ms" the conversion stops at the "m", so end falls
      // short and the value is refused.
      if (ec != std::errc() || end != text.data() + text.size()) {
        error = "--dump-interval needs milliseconds, not \"" + text + "\"";
        return false;
      }
    }
  }
  // Checked after the loop, since the two options may come in either order.
  if (options.dumpIntervalMs && options.dumpFile.empty()) {
    error = "--dump-interval needs --dump FILE";
    return false;
  }
  return (!options.window || ScreenWindowPossible(error)) && (options.keysFile.empty() || ReadKeyFeed(options, error));
}

bool StartDisplay(const DisplayOptions& options, std::string& error) {
  if (!options.textLogFile.empty() && !StartTextRecording(options.textLogFile)) {
    error = "cannot write the text log " + options.textLogFile;
    return false;
  }
  if (!options.dumpFile.empty() && !Screen::Instance().StartDumping(options.dumpFile, options.dumpIntervalMs)) {
    error = "cannot start the screen dumps";
    return false;
  }
  if (!options.keysFile.empty()) StartKeyFeed(options.keySteps);
  if (options.window && !OpenScreenWindow(error)) return false;
  return true;
}

// Undoes StartDisplay in reverse order, whichever of the parts were started.
void StopDisplay() {
  CloseScreenWindow();
  Screen::Instance().StopDumping();
  StopTextRecording();
}

}  // namespace platform
