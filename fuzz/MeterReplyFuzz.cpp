// Reply lines of the multimeter module as the meter view reads them from the port.
// Byte 0 picks the meter function, byte 1 the poll step (bits 0-1) and the calibration
// mode (bit 2); the rest is what the port holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "meter/MeterViewCore.h"
#include "platform/Debug.h"
#include "settings/SettingArchive.h"

namespace {

class PortCore : public CMeterViewCore {
 public:
  std::string_view m_bytes;

 protected:
  DWORD ReadFromModule(DWORD count, std::span<BYTE> buffer) override {
    const size_t n = std::min({static_cast<size_t>(count), buffer.size(), m_bytes.size()});
    std::memcpy(buffer.data(), m_bytes.data(), n);
    return static_cast<DWORD>(n);
  }
};

constexpr int kFunctions[] = {1171, 1172, 1173, 1176, 1177, 1178, 1179, 1180,
                              1181, 1184, 1185, 1186, 1187, 1188, 1189, 2234};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::DebugCapture quiet;
  static PortCore core;
  if (size < 2) return 0;
  quiet.Clear();
  CSettingArchive& settings = GetSettingArchive();
  settings.m_nMeterFunction = kFunctions[data[0] % std::size(kFunctions)];
  settings.m_MeterData.m_nRelative = data[0] & 0x80 ? 1192 : 1191;
  core.m_nPollState = data[1] & 3;
  core.m_bCalibration = (data[1] >> 2) & 1;
  core.m_bPhaseStep = 0;
  core.m_bytes = std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2);
  core.OnSerialReceive(0, static_cast<platform::LPARAM>(size - 2));
  core.PollStep();
  return 0;
}
