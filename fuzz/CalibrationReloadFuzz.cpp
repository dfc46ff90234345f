// The calibration files that the calibration reload reads besides the channel tables:
// "CalDual.txt", "CalInfo.txt", "NonInterTrigCal.txt" and the serial record
// "SysInfo.txt". The first input byte picks the file, the rest is its content.
#include <cstdlib>

#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "hardware/Hardware.h"
#include "platform/Text.h"
#include "settings/SettingArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  if (size == 0) return 0;
  static const char* const kFiles[] = {"CalDual.txt", "CalInfo.txt", "NonInterTrigCal.txt", "SysInfo.txt"};
  const size_t file = data[0] % std::size(kFiles);
  fuzz::WriteRootFile(std::string("NAND Flash/") + kFiles[file], data + 1, size - 1);
  GetSettingArchive().ReloadCalibration();
  // At most ten characters, each of one byte.
  if (platform::Utf8ToUtf16(GetHardware().GetSerialNumber()).size() > 10) std::abort();
  std::filesystem::remove(platform::DeviceRoot() / "NAND Flash" / kFiles[file]);
  fuzz::DebugLines().Clear();
  return 0;
}
