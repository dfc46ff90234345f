// The relay override files "GPIO_CH1.txt" and "GPIO_CH2.txt": the next relay update
// after a request reads one, replaces the rows it completes and logs the table. The
// first input byte picks the channel, the rest is the file.
#include "fuzz/FuzzSupport.h"
#include "settings/SettingArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  if (size == 0) return 0;
  const int channel = data[0] & 1;
  fuzz::WriteRootFile(channel == 0 ? "NAND Flash/GPIO_CH1.txt" : "NAND Flash/GPIO_CH2.txt", data + 1, size - 1);
  ResetRelayShiftRegister();
  CSettingArchive& settings = GetSettingArchive();
  settings.RequestRelayTableFile(channel);
  settings.SetHC595(0, 0);
  fuzz::DebugLines().Clear();
  return 0;
}
