// The simulated board's configuration: "Board.cfg" at the top of the device root, and
// the same settings as --board options (the input split at NUL bytes into arguments).
#include <vector>

#include "board/BoardConfig.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::WriteRootFile("Board.cfg", data, size);
  board::BoardConfig config;
  std::string error;
  board::LoadBoardConfig(board::kBoardConfigPath, config, error);

  std::vector<std::string> words{"quorlin"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  board::BoardConfig options;
  board::ParseBoardOptions(static_cast<int>(words.size()), argv.data(), options, error);
  return 0;
}
