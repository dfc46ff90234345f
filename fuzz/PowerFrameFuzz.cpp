// Frames of the power controller as the scope view reads them from "COM2:": whatever
// the line holds, up to the handler's buffer, NUL-terminated after the bytes read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "settings/SettingArchive.h"
#include "shell/ScopeView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  fuzz::DebugLines().Clear();
  std::array<char, 2048> text{};
  std::memcpy(text.data(), data, std::min(size, text.size() - 1));
  CSettingArchive& settings = GetSettingArchive();
  settings.HighTemperature = 0;
  GetScopeView().HandlePowerControllerText(text.data());
  return 0;
}
