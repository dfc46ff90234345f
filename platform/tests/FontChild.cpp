// A child process for the font tests: the program the launcher becomes, which finds the
// session's font files in the environment it was started with and draws in a face.
//   platform_font_child ROOT FACE
// Writes the font file that draws "A" in that face on the first line, then its log.
#include <cstdio>
#include <string>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Font.h"

int main(int argc, char** argv) {
  if (argc != 3 || !platform::SetDeviceRoot(argv[1], false)) return 2;
  platform::DebugCapture log;
  const std::string file = platform::FontFace::Get(argv[2], 14, 400)->FileFor(U'A');
  std::printf("%s\n%s", file.c_str(), log.Text().c_str());
  return 0;
}
