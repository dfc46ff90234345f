// The screen window of a build without SDL2: there is none.
#include "platform/Screen.h"

namespace platform {

bool ScreenWindowPossible(std::string& error) {
  error = "--window: this build has no SDL2; use --dump FILE to see the screen";
  return false;
}

bool OpenScreenWindow(std::string& error) { return ScreenWindowPossible(error); }

void CloseScreenWindow() {}

}  // namespace platform
