// A recalled trace record (the layout word, then pixel codes) as it comes from a trace
// slot file, plotted into the recalled-trace layer. The first byte picks the display:
// bits 0-1 the horizontal mode (main, zoom, roll, X-Y state), bit 2 the X-Y format,
// bit 3 vectors, bit 4 the keep-layout flag.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/HardwareOverlay.h"
#include "hardware/Hardware.h"
#include "settings/SettingArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CHardwareOverlay* const overlay = [] {
    auto* o = new CHardwareOverlay;
    o->OpenOverlay();  // no plane without a board; the back buffers are what counts
    GetHardware().m_bBootComplete = 1;
    return o;
  }();
  if (size < 1) return 0;
  static constexpr int16_t kModes[] = {110, 111, 112, 114};
  CSettingArchive& s = GetSettingArchive();
  s.m_nAcquisitionMode = kModes[data[0] & 3];
  s.m_nXYMode = data[0] & 4 ? 116 : 115;
  s.m_bVectors = data[0] & 8 ? 1 : 0;
  std::vector<uint16_t> record((size - 1) / 2);
  if (!record.empty()) std::memcpy(record.data(), data + 1, record.size() * 2);
  overlay->PlotRecalledTrace(record, data[0] & 16);
  return 0;
}
