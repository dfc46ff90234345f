// A settings file as the loader takes it at start-up, from a setup slot or from the PC:
// the first input byte's bit 0 is the start-up flag, the rest is the file. Whatever the
// file held, every enumerated and index field of the record stays in its range.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  if (size == 0) return 0;
  static const bool ready = [] {
    GetHardware();
    return true;
  }();
  (void)ready;
  fuzz::WriteRootFile("NAND Flash/QuorlinEnv.dat", data + 1, size - 1);
  CSettingArchive& s = GetSettingArchive();
  s.Load(kSettingsFilePath, data[0] & 1);
  Require(IsValidRange(s.m_Channel1.m_nVoltIndex) && IsValidRange(s.m_Channel2.m_nVoltIndex));
  Require(s.m_nTimeBaseIndex >= 0 && s.m_nTimeBaseIndex <= 31);
  Require(s.m_nSaveSlot >= 1 && s.m_nSaveSlot <= 10 && s.m_nRecallSlot >= 1 && s.m_nRecallSlot <= 10);
  for (int16_t index : s.m_nMeasureSlotFlags) Require(index >= 0 && index <= 32);
  Require(s.m_nLanguage >= 1206 && s.m_nLanguage <= 1215);
  fuzz::DebugLines().Clear();
  return 0;
}
