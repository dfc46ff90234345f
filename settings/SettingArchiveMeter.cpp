// The settings of the multimeter that live outside the settings record.
#include <algorithm>

#include "meter/MeterViewCore.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "settings/SettingArchive.h"

namespace {
constexpr const char* kMeterKey = "\\Software\\Quorlin\\Meter";
constexpr const char* kCalSecurityCode = "CalSecurityCode";
}  // namespace

std::string CSettingArchive::GetMeterCalSecurityCode() const {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(kMeterKey, &key) != platform::ERROR_SUCCESS) return DMM_CAL_SECURITY_CODE;
  std::string code;
  const bool found = platform::RegQueryString(key, kCalSecurityCode, code) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  if (!found) return DMM_CAL_SECURITY_CODE;
  // The code goes into a command line of the module: four digits and nothing else.
  if (code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return code;
  LOG_EXCEPTION("CSettingArchive::GetMeterCalSecurityCode");
  return DMM_CAL_SECURITY_CODE;
}
