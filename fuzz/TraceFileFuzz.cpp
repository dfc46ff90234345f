// The trace files of a recall slot: the first input byte's bits 0-1 pick the kind (the
// channel 1, channel 2 or math trace, or the persistence map) and bit 2 the force flag
// of the map's plot; the rest is the file. No code outside its range reaches the
// recalled traces or the trace layer.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare();
  if (size == 0) return 0;
  static CHardwareOverlay& overlay = [] () -> CHardwareOverlay& {
    CHardware& hardware = GetHardware();
    hardware.m_Overlay.OpenOverlay();  // no plane without a board; the back buffers are what counts
    hardware.m_bBootComplete = 1;
    std::filesystem::create_directories(platform::DeviceRoot() / "NAND Flash/TRACE/Slot_1");
    return hardware.m_Overlay;
  }();
  static const char* const kSuffixes[] = {"_CH1.dat", "_CH2.dat", "_MATH.dat", "_PERSIST.dat"};
  const int kind = data[0] & 3;
  CSettingArchive& s = GetSettingArchive();
  s.m_nSaveLocation = 1539;
  s.m_nRecallSlot = 1;
  s.m_nAcquisitionMode = data[0] & 8 ? 114 : 110;
  s.m_nXYMode = data[0] & 16 ? 116 : 115;
  fuzz::WriteRootFile(std::string("NAND Flash/TRACE/Slot_1/WAVENo01") + kSuffixes[kind], data + 1, size - 1);
  s.RecallWave(kind, data[0] & 4 ? 1 : 0);
  for (const uint16_t* trace : {overlay.m_pRecallTraceCh1.get(), overlay.m_pRecallTraceCh2.get(),
                                overlay.m_pRecallTraceMath.get()}) {
    if (std::any_of(trace, trace + CScopeGraph::kTracePoints, [](uint16_t c) { return c > 512; })) std::abort();
  }
  const uint16_t* layer = CHardwareOverlay::GetRecallLayerBuffer();
  if (layer && std::any_of(layer, layer + CHardwareOverlay::kPixels, [](uint16_t c) { return c > 6; })) std::abort();
  fuzz::DebugLines().Clear();
  return 0;
}
