// The calibration files of "\NAND Flash" as the program reads them: the channel tables
// ("CalCh1.txt", "CalCh2.txt"), the gain codes ("GAIN_CH1.txt", "GAIN_CH2.txt") and the
// model code in "CalDual.txt". The first input byte picks the file, the rest is its text.
#include "fuzz/FuzzSupport.h"
#include "hardware/Channel.h"
#include "hardware/SplashView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  if (size == 0) return 0;
  static const char* const kFiles[] = {"CalCh1.txt", "CalCh2.txt", "GAIN_CH1.txt", "GAIN_CH2.txt", "CalDual.txt"};
  const size_t file = data[0] % std::size(kFiles);
  fuzz::WriteRootFile(std::string("NAND Flash/") + kFiles[file], data + 1, size - 1);
  CChannel channel;
  const int number = static_cast<int>(file % 2);
  if (file < 2) {
    channel.LoadChannelCal(number);
  } else if (file < 4) {
    channel.LoadChannelGain(number);
  } else {
    ReadModelFromCalDual();
  }
  // Every table entry stays readable whatever the file held.
  for (int range = -1; range <= kRangeCount; ++range) {
    (void)channel.GetZeroOffset(range, 0);
    (void)channel.GetZeroOffset10k(range, 1);
  }
  fuzz::DebugLines().Clear();
  return 0;
}
